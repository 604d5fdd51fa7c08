/*
 * Runs the privileged helper daemon. The constructor connects the listener's admission, message
 * and rejection callbacks, and the client watch's end callback, to the methods here. handle()
 * dispatches each request by selector: a version reply, a path check, fan writes through
 * FanWriter, uninstall or update. `owners_` maps each forced fan to the client process that forced
 * it, under `mutex_`. setMode fills it, and restoreFansOf empties it when that client ends or is
 * refused. Exit goes through requestExit, which sets `exit_` and wakes waitForExit on the main
 * thread; start() settles any leftover forced fans before it listens.
 */
#include "Tools/SMCHelper/HelperDaemon.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileDigest.h"
#include "Platform/Foundation/JSONObjectReader.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/JobBlessService.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace Aerlo {

using SystemPlatform::HelperPaths;

namespace {

// Matched exactly against Request::sel in handle(); any other text is an unknown selector and
// closes the connection.
constexpr std::string_view versionSelector = "versionWithCompletion:";
constexpr std::string_view smcPathSelector = "setSMCPath:";
constexpr std::string_view fanModeSelector = "setFanModeWithId:mode:completion:";
constexpr std::string_view fanSpeedSelector = "setFanSpeedWithId:value:completion:";
constexpr std::string_view uninstallSelector = "uninstall";
constexpr std::string_view updateSelector = "update";

// A "q" argument: a whole number that fits a signed 64-bit integer.
std::optional<std::int64_t> int64Argument(const XPC::Message& value)
{
    // Floats, strings and booleans are not integers here, so they give nothing rather than being
    // converted.
    if (!value.is_number_integer())
        return std::nullopt;
    // A value stored as unsigned can exceed the signed range: 2^63 gives nothing instead of
    // wrapping to a negative id.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    return value.get<std::int64_t>();
}

// [q, q], or nothing.
std::optional<std::pair<std::int64_t, std::int64_t>> int64Pair(const XPC::Message& args)
{
    // Exactly two elements; either one failing int64Argument fails the pair.
    if (!args.is_array() || args.size() != 2)
        return std::nullopt;
    const auto first = int64Argument(args[0]);
    const auto second = int64Argument(args[1]);
    if (!first || !second)
        return std::nullopt;
    return std::pair {*first, *second};
}

// A missing or null argument list is not an array, so it counts as wrong, like a non-empty one.
bool noArguments(const XPC::Message& args) { return args.is_array() && args.empty(); }

// pid is logged as signed and uid as unsigned, following their types.
nlohmann::ordered_json peerFields(const XPC::PeerCredentials& peer)
{
    nlohmann::ordered_json fields;
    fields["pid"] = static_cast<std::int64_t>(peer.pid);
    fields["uid"] = static_cast<std::uint64_t>(peer.uid);
    return fields;
}

// A digest that could not be taken is logged as JSON null rather than omitted.
nlohmann::ordered_json digestOrNull(const std::optional<std::string>& digest)
{
    return digest ? nlohmann::ordered_json(*digest) : nlohmann::ordered_json(nullptr);
}

// Whether `program` may be run as this process's new image: it must be a regular file of this
// process's user, writable by nobody else.
Foundation::Result<void> checkProgram(const std::filesystem::path& program)
{
    using Foundation::Error;
    // lstat does not follow a symbolic link, so a link at the path is not S_ISREG and is refused
    // here.
    struct stat info {};
    if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Error("the installed program is not a regular file");
    // The file must belong to the effective user, and any group or other write bit is refused.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Error("the installed program may be written by another user");
    // Only the owner's execute bit is checked, since the process runs as that owner.
    if ((info.st_mode & S_IXUSR) == 0)
        return Error("the installed program is not executable");
    return {};
}

} // namespace

// Members are built in declaration order, so options_ is moved in before log_, verifier_, fans_
// and clients_ read from it.
HelperDaemon::HelperDaemon(Options options)
    : options_(std::move(options)),
      log_(options_.clock ? *options_.clock : Foundation::Clock::system(), options_.logLimit),
      verifier_(options_.configuration, options_.procRoot), fans_(options_.smcRegistry),
      clients_([this](const ClientProcess& process) { clientEnded(process); }, options_.procRoot)
{
    // Built last, after every member its callbacks use; ~HelperDaemon resets it first for the same
    // reason.
    listener_ = std::make_unique<XPC::Listener>(HelperPaths::socket(label), options_.listener);
    listener_->setPeerAdmission([this](const XPC::PeerCredentials& peer) { return admitPeer(peer); });
    // A refused sender also cuts off its process: clientRefused returns the fans it forced to
    // automatic.
    listener_->setSenderAdmission([this](const XPC::PeerCredentials& peer, const XPC::PeerCredentials& sender) {
        auto admitted = verifier_.admitSender(peer, sender);
        if (!admitted)
            clientRefused(peer.pid);
        return admitted;
    });
    listener_->setMessageHandler(
        [this](XPC::PeerConnection& peer, const XPC::Request& request) { return handle(peer, request); });
    listener_->setRejectionHandler([this](const XPC::PeerCredentials& peer, std::string_view reason) {
        // These two reasons go through the per-uid limited refusal log and are counted. Any other
        // rejection is logged as "closed" every time and is not counted.
        if (reason == XPC::Listener::tooManyConnections || reason == XPC::Listener::writtenBeforeAdmission) {
            refuseAtTheDoor(peer, reason);
            return;
        }
        auto fields = peerFields(peer);
        fields["reason"] = std::string(reason);
        log_.record("closed", fields);
    });
}

// The listener goes first: its thread runs handlers that use every other member.
HelperDaemon::~HelperDaemon() { listener_.reset(); }

// The same choice of clock that log_ was built with, so logged times and refusal intervals agree.
const Foundation::Clock& HelperDaemon::clock() const
{
    return options_.clock ? *options_.clock : Foundation::Clock::system();
}

Foundation::Result<void> HelperDaemon::start()
{
    // A failed log open is only printed; the daemon still starts, and records are then given to a
    // log that is not open.
    if (!log_.isOpen())
        if (const auto opened = log_.open(HelperPaths::logFile(label)); !opened)
            Foundation::Console::printError(opened.error());

    const auto& configuration = options_.configuration;
    nlohmann::ordered_json fields;
    fields["version"] = options_.version;
    fields["pid"] = static_cast<std::int64_t>(::getpid());
    fields["development"] = configuration.development;
    fields["allowedClientUIDs"] = configuration.allowedClientUIDs;
    fields["allowedClientPath"] = configuration.allowedClientPath.string();
    log_.record("start", fields);
    // allowedClientUIDs.at(0) throws std::out_of_range on an empty list, so a development
    // configuration needs at least one uid.
    if (configuration.development) {
        const std::string warning =
            "No job file at " + HelperPaths::jobFile(label).string() + ": development run, serving only uid "
            + std::to_string(configuration.allowedClientUIDs.at(0)) + " and not checking the client's executable.";
        Foundation::Console::printError(warning);
        nlohmann::ordered_json note;
        note["warning"] = warning;
        log_.record("development", note);
    }
    // This runs before the listener starts, so fans left forced by an earlier run are settled
    // before any client can claim one.
    restoreUnowned();
    auto started = listener_->start();
    if (!started) {
        nlohmann::ordered_json failure;
        failure["problem"] = started.error();
        log_.record("failed", failure);
    }
    // On failure the problem is logged and returned, but restoreUnowned has already run.
    return started;
}

void HelperDaemon::restoreUnowned()
{
    // Owners handed over by this very process before it re-executed are kept while they live;
    // anything else (a daemon that died, another process's word) is not trusted.
    std::map<int, ClientProcess> handedOver;
    // With no handover text, no fan is kept, and every forced fan is treated as unowned.
    if (!options_.handover.empty()) {
        // A handover that fails to parse, or that names another pid, is logged and ignored
        // entirely; no single owner from it is kept.
        if (auto owners = parseHandover(options_.handover, ::getpid())) {
            handedOver = std::move(*owners);
        } else {
            nlohmann::ordered_json fields;
            fields["problem"] = owners.error();
            log_.record("handover", fields);
        }
    }

    std::vector<int> unowned;
    bool owned = false;
    // forcedFans also lists fans whose mode cannot be read, so those are restored unless a
    // handed-over owner still lives.
    for (const int fan : fans_.forcedFans()) {
        const auto owner = handedOver.find(fan);
        // A fan is kept only when the handover names an owner and the watch accepts that process;
        // otherwise the fan is restored.
        if (owner != handedOver.end() && clients_.watch(owner->second)) {
            std::lock_guard lock(mutex_);
            owners_[fan] = owner->second;
            owned = true;
        } else {
            unowned.push_back(fan);
        }
    }
    // When every forced fan has a living owner, nothing is written and no "restore" record is
    // made.
    if (unowned.empty())
        return;
    nlohmann::ordered_json fields;
    fields["reason"] = "start";
    // With no fan to keep, every fan is set automatic, whether its mode reads or not.
    fields["fans"] = owned ? fans_.setAutomatic(unowned) : fans_.restoreAutomatic(false);
    log_.record("restore", fields);
}

Foundation::Result<std::map<int, ClientProcess>> HelperDaemon::parseHandover(std::string_view text, pid_t self)
{
    using Reader = Foundation::JSONObjectReader<nlohmann::json>;
    // Parsed with exceptions off, so malformed text does not throw out of this function.
    const auto handover = nlohmann::json::parse(text, nullptr, false);
    constexpr auto pidMaximum = static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max());
    Reader reader(handover);
    const nlohmann::json* pidValue = reader.find("pid");
    const auto pid = pidValue ? Reader::asUnsigned(*pidValue, pidMaximum) : std::nullopt;
    const nlohmann::json& list = reader.array("owners");
    // size() == 2 rejects any key besides "pid" and "owners"; the pid must fit pid_t.
    if (!reader.ok() || handover.size() != 2 || !pid)
        return Foundation::Error("the handover is not {\"pid\": <pid>, \"owners\": [...]}");
    // For example, a handover naming process 412 is refused when read by process 413.
    if (*pid != static_cast<std::uint64_t>(self))
        return Foundation::Error("the handover names process " + std::to_string(*pid) + ", not this one");
    std::map<int, ClientProcess> owners;
    for (const auto& owner : list) {
        // Each owner must be [fan, pid, startTime] with fan in 0…9 and a nonzero pid. A duplicate
        // fan or one bad entry rejects the whole handover.
        const bool triple = owner.is_array() && owner.size() == 3;
        const auto fan = triple ? Reader::asUnsigned(owner[0], FanWriter::maximumFanCount - 1) : std::nullopt;
        const auto ownerPid = triple ? Reader::asUnsigned(owner[1], pidMaximum) : std::nullopt;
        const auto startTime = triple ? Reader::asUnsigned(owner[2], UINT64_MAX) : std::nullopt;
        if (!fan || !ownerPid || *ownerPid == 0 || !startTime || owners.count(static_cast<int>(*fan)))
            return Foundation::Error("the handover holds a malformed owner: " + owner.dump());
        owners[static_cast<int>(*fan)] = ClientProcess {static_cast<pid_t>(*ownerPid), *startTime};
    }
    return owners;
}

// Written in the form parseHandover reads. exec keeps the pid, so the re-executed image's getpid()
// matches "pid".
std::string HelperDaemon::handover() const
{
    nlohmann::ordered_json text;
    text["pid"] = static_cast<std::int64_t>(::getpid());
    text["owners"] = nlohmann::ordered_json::array();
    // fanOwners() copies the map under the lock, so the JSON is built without holding mutex_.
    for (const auto& [fan, owner] : fanOwners())
        text["owners"].push_back({fan, owner.pid, owner.startTime});
    return text.dump();
}

std::map<int, ClientProcess> HelperDaemon::fanOwners() const
{
    std::lock_guard lock(mutex_);
    return owners_;
}

void HelperDaemon::stop() { listener_->stop(); }

// exit_ is cleared under the lock before listening again, so waitForExit does not return the exit
// request that led to the failed re-execution.
Foundation::Result<void> HelperDaemon::resume()
{
    {
        std::lock_guard lock(mutex_);
        exit_.reset();
    }
    return listener_->start();
}

bool HelperDaemon::isListening() const { return listener_->isListening(); }

std::size_t HelperDaemon::clientCount() const { return listener_->connectionCount(); }

void HelperDaemon::refuse(const XPC::PeerCredentials& peer, const std::string& reason, const XPC::Request* request)
{
    auto fields = peerFields(peer);
    if (request) {
        fields["id"] = request->id;
        fields["sel"] = request->sel;
    }
    fields["reason"] = reason;
    log_.record("refused", fields);
}

std::uint64_t HelperDaemon::refusedCount() const
{
    std::lock_guard lock(mutex_);
    return refusedCount_;
}

// Every refusal at the door is counted, but a full record is written only when refusals_.note says
// so for this uid and interval.
void HelperDaemon::refuseAtTheDoor(const XPC::PeerCredentials& peer, std::string_view reason)
{
    bool inFull = false;
    {
        std::lock_guard lock(mutex_);
        ++refusedCount_;
        inFull = refusals_.note(peer.uid, clock().now());
    }
    if (inFull)
        refuse(peer, std::string(reason), nullptr);
}

// terminate() passes true so that counts of intervals not yet ended are logged before exit; tick()
// passes false.
void HelperDaemon::summariseRefusals(bool everything)
{
    std::vector<RefusalSummary::Count> counts;
    {
        std::lock_guard lock(mutex_);
        counts = refusals_.take(clock().now(), everything);
    }
    for (const auto& count : counts) {
        nlohmann::ordered_json fields;
        // A uid of (uid_t)-1 is logged as -1 rather than as its unsigned value.
        fields["uid"] = static_cast<std::int64_t>(count.uid == static_cast<uid_t>(-1) ? -1 : count.uid);
        fields["count"] = count.refusals;
        fields["intervalSeconds"] = refusals_.intervalSeconds();
        log_.record("refusals", fields);
    }
}

// A refused peer is logged through the per-uid limit, and any fans forced by its pid return to
// automatic.
Foundation::Result<void> HelperDaemon::admitPeer(const XPC::PeerCredentials& peer)
{
    auto admitted = verifier_.admitPeer(peer);
    if (!admitted) {
        refuseAtTheDoor(peer, admitted.error());
        clientRefused(peer.pid);
    }
    return admitted;
}

// The lambda copies id, sel and text because it runs only once the reply has been fully delivered.
// The result is false when the reply cannot be queued.
bool HelperDaemon::reply(XPC::PeerConnection& peer, const XPC::Request& request, const std::string& text)
{
    // Logged once the client has it all, not before.
    return peer.reply(request.id, text, [this, id = request.id, sel = request.sel, text] {
        nlohmann::ordered_json fields;
        fields["id"] = id;
        fields["sel"] = sel;
        fields["reply"] = text;
        log_.record("reply", fields);
    });
}

// Ownership changes only after FanWriter accepted the write; a failed write leaves owners_ as it
// was and replies with the reason.
bool HelperDaemon::setMode(XPC::PeerConnection& peer, const XPC::Request& request, std::int64_t id, std::int64_t mode)
{
    const auto set = fans_.setMode(id, mode);
    if (set) {
        // setMode succeeds only for an id in 0…9, so the narrowing cast keeps its value.
        const int fan = static_cast<int>(id);
        // When the client process cannot be identified, a forced write still stands, but no owner
        // is recorded for the fan.
        const auto client = clients_.process(peer.credentials().pid);
        std::optional<ClientProcess> released;
        bool ended = false;
        {
            std::lock_guard lock(mutex_);
            const auto previous = owners_.find(fan);
            if (previous != owners_.end())
                released = previous->second;
            // A fan forced by a known client gets that client as owner; mode 0, or an unknown
            // client, drops any ownership of the fan.
            if (mode == 1 && client) {
                owners_[fan] = *client;
                // watch returning false means the client has already ended; clientEnded runs after
                // the lock is released because restoreFansOf locks the same non-recursive mutex_.
                ended = !clients_.watch(*client);
            } else {
                owners_.erase(fan);
            }
            // The earlier owner is unwatched only when it owns no other fan; if the same client
            // forced the fan again, it is still in owners_ and stays watched.
            if (released && std::none_of(owners_.begin(), owners_.end(), [&](const auto& owner) {
                    return owner.second == *released;
                }))
                clients_.forget(*released);
        }
        if (ended)
            clientEnded(*client);
    }
    return reply(peer, request, set ? "" : set.error());
}

bool HelperDaemon::setSpeed(XPC::PeerConnection& peer, const XPC::Request& request, std::int64_t id, std::int64_t rpm)
{
    const auto written = fans_.setSpeed(id, rpm);
    if (!written)
        return reply(peer, request, written.error());
    // For example, 9000 rpm on a fan whose maximum is 6000 writes 6000 and replies "clamped to
    // 6000"; an exact write replies "".
    return reply(peer, request, *written == rpm ? "" : "clamped to " + std::to_string(*written));
}

void HelperDaemon::clientEnded(const ClientProcess& process) { restoreFansOf(process, "client ended"); }

// Any fan owned by this pid identifies the process, start time included. That process is then
// unwatched and every fan it forced is restored.
void HelperDaemon::clientRefused(pid_t pid)
{
    std::optional<ClientProcess> owner;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [fan, process] : owners_)
            if (process.pid == pid)
                owner = process;
    }
    if (!owner)
        return;
    clients_.forget(*owner);
    restoreFansOf(*owner, "client refused");
}

// Entries are removed under the lock, and the fans are written outside it. The log gets only the
// ids setAutomatic reports written, and the others stay pending in FanWriter.
void HelperDaemon::restoreFansOf(const ClientProcess& process, const char* reason)
{
    std::vector<int> fans;
    {
        std::lock_guard lock(mutex_);
        for (auto owner = owners_.begin(); owner != owners_.end();) {
            if (owner->second == process) {
                fans.push_back(owner->first);
                owner = owners_.erase(owner);
            } else {
                ++owner;
            }
        }
    }
    if (fans.empty())
        return;
    nlohmann::ordered_json fields;
    fields["reason"] = reason;
    fields["pid"] = static_cast<std::int64_t>(process.pid);
    fields["fans"] = fans_.setAutomatic(fans);
    log_.record("restore", fields);
}

// Every message is logged with its arguments before dispatch, whether or not it is then refused.
bool HelperDaemon::handle(XPC::PeerConnection& peer, const XPC::Request& request)
{
    const auto& credentials = peer.credentials();
    auto fields = peerFields(credentials);
    fields["id"] = request.id;
    fields["sel"] = request.sel;
    fields["args"] = request.args;
    log_.record("message", fields);

    const auto& args = request.args;
    // Returning false closes the client's connection, as the header describes.
    const auto wrongArguments = [&] {
        refuse(credentials, "wrong arguments for " + request.sel, &request);
        return false;
    };
    if (request.sel == versionSelector)
        return noArguments(args) ? reply(peer, request, options_.version) : wrongArguments();
    // A bad path is logged as a refusal, but the connection stays open and no reply is sent.
    if (request.sel == smcPathSelector) {
        if (!args.is_array() || args.size() != 1 || !args[0].is_string())
            return wrongArguments();
        // Only looked at: the daemon never opens or runs what a client names.
        if (const auto checked = checkSMCPath(args[0].get_ref<const std::string&>()); !checked)
            refuse(credentials, checked.error(), &request);
        return true;
    }
    if (request.sel == fanModeSelector || request.sel == fanSpeedSelector) {
        const auto values = int64Pair(args);
        if (!values)
            return wrongArguments();
        const auto [id, value] = *values;
        // The values are passed on unchecked; FanWriter rejects ids and modes outside its ranges
        // and clamps speeds.
        return request.sel == fanModeSelector ? setMode(peer, request, id, value) : setSpeed(peer, request, id, value);
    }
    if (request.sel == uninstallSelector) {
        if (!noArguments(args))
            return wrongArguments();
        // No reply is sent, since the daemon is about to exit.
        uninstall();
        return true;
    }
    if (request.sel == updateSelector) {
        if (!noArguments(args))
            return wrongArguments();
        update();
        return true;
    }
    refuse(credentials, "unknown selector", &request);
    return false;
}

void HelperDaemon::restore(const char* reason, bool everyFan)
{
    const auto fans = fans_.restoreAutomatic(everyFan);
    nlohmann::ordered_json fields;
    fields["reason"] = reason;
    fields["fans"] = fans;
    log_.record("restore", fields);
}

// Fans go automatic first, then the listener stops so no client can force a fan again before the
// job is removed.
void HelperDaemon::uninstall()
{
    restore("uninstall", true);
    listener_->stop();
    const auto removed = SystemPlatform::JobBlessService::removeByHelper(label);
    nlohmann::ordered_json fields;
    fields["problem"] = removed ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(removed.error());
    log_.record("uninstalled", fields);
    // Without override, an exit already requested (for example by a signal) is kept.
    requestExit({ExitRequest::Kind::exit, 0, {}}, false);
}

void HelperDaemon::update()
{
    // Only the installed program is ever run: nothing is copied from the application's folder.
    const auto installed = HelperPaths::installedProgram(label);
    const auto installedDigest = Foundation::FileDigest::sha256(installed);
    const auto runningDigest = Foundation::FileDigest::sha256(options_.runningImage);
    nlohmann::ordered_json fields;
    fields["installed"] = digestOrNull(installedDigest);
    fields["running"] = digestOrNull(runningDigest);
    Foundation::Result<void> runnable;
    // When the installed digest exists, the missing one must be the running image's, which picks
    // the message.
    if (!installedDigest || !runningDigest)
        runnable = Foundation::Error(installedDigest ? "the running program cannot be read"
                                                     : "the installed program cannot be read");
    else if (*installedDigest == *runningDigest)
        runnable = Foundation::Error("the installed program is the running one");
    else
        runnable = checkProgram(installed);
    fields["action"] = runnable ? "re-exec" : "none";
    if (!runnable)
        fields["reason"] = runnable.error();
    log_.record("update", fields);
    if (runnable)
        requestExit({ExitRequest::Kind::reexec, 0, installed}, false);
}

void HelperDaemon::tick()
{
    // Ended clients are found first, so their fans are restored before pending fans are retried in
    // this same tick.
    clients_.check();
    summariseRefusals(false);
    retryRestores();
}

void HelperDaemon::retryRestores(double seconds, const std::function<void(double)>& wait)
{
    // A single retry unless both a positive duration and a wait function are given.
    const auto fans = seconds > 0 && wait ? fans_.retryPendingFor(seconds, wait) : fans_.retryPending();
    if (fans.empty())
        return;
    nlohmann::ordered_json fields;
    fields["reason"] = "retry";
    fields["fans"] = fans;
    log_.record("restore", fields);
}

// Refusal summaries are flushed and forced fans restored before the listener stops; the exit
// overrides any earlier request, such as a pending re-exec.
void HelperDaemon::terminate(int signal)
{
    const std::string name = signalName(signal);
    nlohmann::ordered_json fields;
    fields["signal"] = name;
    log_.record("signal", fields);
    summariseRefusals(true);
    // false: only fans that read forced, read no mode or are pending are written, not every fan.
    restore(name.c_str(), false);
    listener_->stop();
    requestExit({ExitRequest::Kind::exit, 0, {}}, true);
}

void HelperDaemon::requestExit(ExitRequest request, bool override_)
{
    std::lock_guard lock(mutex_);
    // The first request wins unless overridden; notify_all wakes any waitForExit even when the
    // request is unchanged.
    if (!exit_ || override_)
        exit_ = std::move(request);
    exitChanged_.notify_all();
}

std::optional<HelperDaemon::ExitRequest> HelperDaemon::exitRequest() const
{
    std::lock_guard lock(mutex_);
    return exit_;
}

std::optional<HelperDaemon::ExitRequest> HelperDaemon::waitForExit(double seconds)
{
    std::unique_lock lock(mutex_);
    // The predicate returns at once when a request already exists and ignores spurious wakeups; on
    // timeout the result is empty.
    exitChanged_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return exit_.has_value(); });
    return exit_;
}

Foundation::Result<void> HelperDaemon::checkSMCPath(std::string_view path)
{
    using Foundation::Error;
    // Checks run in this order, so "" and "relative/x" both fail only as not absolute, and a path
    // of 4097 bytes fails as too long.
    if (path.find('\0') != std::string_view::npos)
        return Error("the SMC path holds a NUL byte");
    if (!Foundation::UTF8::isValid(path))
        return Error("the SMC path is not UTF-8");
    if (path.size() > maximumSMCPathLength)
        return Error("the SMC path is longer than 4096 bytes");
    if (path.empty() || path.front() != '/')
        return Error("the SMC path is not absolute");
    return {};
}

// Other signals are named by number, as "signal " followed by its value.
std::string HelperDaemon::signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

} // namespace Aerlo
