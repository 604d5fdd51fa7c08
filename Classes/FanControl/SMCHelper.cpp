/*
 * Drives the privileged fan helper daemon from the main thread. One lazily made connection is
 * handed out through proxies, and each proxy first sends the SMC resource path. When the
 * connection is invalidated, it is retired on the main queue. If a reconnection handler is set, a
 * watch then looks at the daemon's socket every 0.5 s until the daemon serves again, refuses this
 * program (asked again with a doubling back-off) or is no longer installed. Version checks,
 * reinstall, job-blessing install and uninstall all share these proxies. Deferred work holds the
 * instance weakly, and one PendingReplies counter lets flush wait for replies.
 */
#include "Classes/FanControl/SMCHelper.h"

#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/StringExtension.h"
#include "Classes/Sensors/FanMode.h"
#include "Classes/Sensors/SMC.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/SharedInstance.h"
#include "Platform/System/AuthorizationProvider.h"
#include "Platform/System/DaemonProcess.h"
#include "Platform/System/EmbeddedInfo.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/JobBlessService.h"
#include "Platform/XPC/Connection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sys/stat.h>

namespace Aerlo {

namespace {

// The most fans an "F<i>Md" key can name.
constexpr double maximumFanCount = 10;

Foundation::SharedInstance<std::shared_ptr<SMCHelper>>& sharedInstance()
{
    // Built on first use by make with no factory, so the shared instance talks over the socket
    // connection.
    static Foundation::SharedInstance<std::shared_ptr<SMCHelper>> instance([] { return SMCHelper::make(); });
    return instance;
}

void printReply(std::optional<std::string> reply)
{
    // An absent or empty reply prints nothing.
    if (reply && !reply->empty())
        Foundation::Console::print(*reply);
}

// The daemon's socket file as (device, inode), while there is one.
std::optional<std::pair<std::uint64_t, std::uint64_t>> socketIdentity()
{
    struct stat info {};
    // lstat does not follow a symbolic link, so only a real socket file counts. Device and inode
    // together tell a recreated socket from the old one at the same path.
    if (::lstat(SystemPlatform::HelperPaths::socket(SMCHelper::label).c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t> {info.st_dev, info.st_ino};
}

bool fileExists(const std::filesystem::path& path)
{
    std::error_code error;
    // symlink_status with an error code never throws. A dangling link still counts as present, and
    // a path that cannot be examined counts as absent.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

} // namespace

std::shared_ptr<SMCHelper> SMCHelper::shared() { return sharedInstance().get(); }

void SMCHelper::resetForTesting(TransportFactory factory)
{
    // An empty factory restores the default maker; otherwise every later instance builds its
    // transports with the given factory.
    if (!factory)
        return sharedInstance().resetForTesting();
    sharedInstance().resetForTesting([factory = std::move(factory)] { return make(factory); });
}

std::shared_ptr<SMCHelper> SMCHelper::make(TransportFactory factory)
{
    // The constructor is private, so make_shared cannot reach it. The instance must still be owned
    // by a shared_ptr for weak_from_this to work.
    return std::shared_ptr<SMCHelper>(new SMCHelper(std::move(factory)));
}

std::shared_ptr<XPC::Transport> SMCHelper::makeSocketConnection()
{
    return std::make_shared<XPC::Connection>(std::string(label), SystemPlatform::HelperPaths::socket(label));
}

SMCHelper::SMCHelper(TransportFactory factory)
    : factory_(std::move(factory)), pending_(std::make_shared<HelperProtocol::PendingReplies>())
{
}

SMCHelper::~SMCHelper()
{
    // Unhooks the handler, so a later invalidation of that transport queues nothing for this
    // object.
    if (connection_)
        connection_->setInvalidationHandler(nullptr);
}

bool SMCHelper::isInstalled() const
{
    struct stat attributes {};
    const auto program = SystemPlatform::HelperPaths::installedProgram(label);
    // A missing file, or anything other than a regular file, counts as not installed.
    if (::stat(program.c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode))
        return false;
    // A system install the helper removed itself from keeps its program until the authorised uninstall.
    const auto job = SystemPlatform::HelperPaths::jobFile(label);
    // Outside the system layout the program file alone decides; inside it, the job file must exist
    // too.
    return !SystemPlatform::HelperPaths::systemLayout() || ::stat(job.c_str(), &attributes) == 0;
}

void SMCHelper::setFanSpeed(std::int64_t id, std::int64_t value)
{
    // Without a proxy (no connection, or the daemon refuses) the request is dropped, and the reply
    // is only printed.
    if (auto proxy = helperProxy())
        proxy->setFanSpeedWithId(id, value, printReply);
}

void SMCHelper::setFanMode(std::int64_t id, std::int64_t mode)
{
    if (auto proxy = helperProxy())
        proxy->setFanModeWithId(id, mode, printReply);
}

bool SMCHelper::isConnected() const { return connection_ != nullptr; }

void SMCHelper::checkHelperVersion()
{
    // The bundled version comes from the Info dictionary embedded in the program inside the app
    // bundle; without it, the check stops silently.
    const auto program = SystemPlatform::HelperPaths::bundledProgram(Foundation::Bundle::main().bundlePath(), label);
    const auto info = SystemPlatform::EmbeddedInfo::infoDictionary(program);
    if (!info)
        return;
    const auto version = info->find("CFBundleShortVersionString");
    if (version == info->end() || !version->is_string())
        return;
    auto proxy = helperProxy();
    if (!proxy)
        return;
    proxy->versionWithCompletion(
        [weak = weak_from_this(), bundled = version->get<std::string>()](std::optional<std::string> reply) {
            // A reply equal to the bundled version means nothing to do; any other reply starts a
            // reinstall.
            if (reply.value_or(std::string()) == bundled)
                return;
            Foundation::Console::print("New version of SMC helper is detected, going to update...");
            // The removal reads the SMC and uses the connection, and the installation may ask the user:
            // both belong to the main thread.
            Foundation::DispatchQueue::main().async([weak] {
                if (auto self = weak.lock())
                    self->reinstall();
            });
        });
}

void SMCHelper::reinstall()
{
    // Read before the uninstall, so the old process can still be checked after its pid file is
    // gone.
    const auto daemon = SystemPlatform::DaemonProcess::readPidFile(SystemPlatform::HelperPaths::pidFile(label));
    uninstall(true);
    // Gives the old daemon reinstallWaitSeconds (3 s) to disappear.
    installWhenOldDaemonIsGone(Foundation::DispatchTime::now().seconds + reinstallWaitSeconds, daemon);
}

void SMCHelper::installWhenOldDaemonIsGone(double deadline, std::optional<pid_t> daemon)
{
    using SystemPlatform::HelperPaths;
    // Gone: its socket and pid file removed, and its process ended.
    const bool gone = !fileExists(HelperPaths::socket(label)) && !fileExists(HelperPaths::pidFile(label))
                      && !(daemon && SystemPlatform::DaemonProcess::isAlive(*daemon));
    // Looks again every reinstallPollSeconds, about 30 times at most within the 3 s; each queued
    // look holds the instance only weakly.
    if (!gone && Foundation::DispatchTime::now().seconds < deadline) {
        Foundation::DispatchQueue::main().asyncAfter(Foundation::DispatchTime::now() + reinstallPollSeconds,
                                                     [weak = weak_from_this(), deadline, daemon] {
                                                         if (auto self = weak.lock())
                                                             self->installWhenOldDaemonIsGone(deadline, daemon);
                                                     });
        return;
    }
    // Past the bound, the installation stops a daemon that its pid file still names.
    installHelper([](bool installed) {
        if (installed) {
            Foundation::Console::print("The new version of SMC helper was successfully installed.");
            return;
        }
        Foundation::Console::print("Error when installing a new version of the SMC helper.");
        // Only a failure is broadcast, as a fanHelperState notification carrying false.
        Foundation::NotificationCenter::defaultCenter().post(NotificationName::fanHelperState, nullptr,
                                                             {{"state", false}});
    });
}

void SMCHelper::installHelper(const std::function<void(bool)>& completion)
{
    using namespace SystemPlatform;
    // The lambda captures the completion by reference, which holds only because finish is called
    // before this function returns.
    const auto finish = [&](bool installed) {
        if (completion)
            completion(installed);
    };
    const auto provider = AuthorizationProvider::shared();
    // A pre-authorized reference with no rights must be obtainable before the bless right is
    // requested.
    const AuthorizationResult empty = provider->create({}, kAuthorizationFlagPreAuthorize);
    if (empty.status != errAuthorizationSuccess) {
        Foundation::Console::print("Unable to get a valid empty authorization reference to load Helper daemon");
        finish(false);
        return;
    }
    const AuthorizationRights rights {AuthorizationItem {std::string(kSMRightBlessPrivilegedHelper), {}, 0}};
    // Interaction is allowed, so this request may prompt the user for administrator credentials.
    const AuthorizationResult loading = provider->create(
        rights, kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize);
    if (loading.status != errAuthorizationSuccess) {
        Foundation::Console::print("Unable to get a valid loading authorization reference to load Helper daemon");
        if (authorizationRefusedHandler)
            authorizationRefusedHandler();
        finish(false);
        return;
    }
    const JobBlessResult blessed = JobBlessService::bless(kSMDomainUserLaunchd, label, loading.authorization);
    if (!blessed) {
        Foundation::Console::print("Error while installing the Helper: " + blessed.failure().localizedDescription);
        // Of the bless failures, only an authorization failure reaches the refused handler; the
        // others only print.
        if (blessed.failure().code == JobBlessErrorCode::authorizationFailure && authorizationRefusedHandler)
            authorizationRefusedHandler();
        finish(false);
        return;
    }
    provider->free(loading.authorization, kAuthorizationFlagDefaults);
    finish(true);
}

void SMCHelper::uninstall(bool silent)
{
    // FNum is read straight from the SMC. A missing or non-finite count skips the fan resets but
    // still sends the uninstall.
    const auto count = SMC::shared().getValue("FNum");
    if (count && std::isfinite(*count)) {
        // Clamped to 0–10 and truncated: a count of 2.0 resets fans 0 and 1, a negative count
        // resets none, and 15 resets ten.
        const auto fans = static_cast<std::int64_t>(std::clamp(*count, 0.0, maximumFanCount));
        for (std::int64_t fan = 0; fan < fans; ++fan)
            if (auto proxy = helperProxy())
                proxy->setFanModeWithId(fan, static_cast<std::int64_t>(FanMode::automatic), printReply);
    }
    auto proxy = helperProxy();
    if (!proxy)
        return;
    proxy->uninstall();
    // reinstall passes silent; it reports only when the new installation fails.
    if (!silent)
        Foundation::NotificationCenter::defaultCenter().post(NotificationName::fanHelperState, nullptr,
                                                             {{"state", false}});
}

void SMCHelper::update()
{
    if (auto proxy = helperProxy())
        proxy->update();
}

std::shared_ptr<XPC::Transport> SMCHelper::makeConnection()
{
    if (connection_)
        return connection_;
    // A test factory replaces the socket connection. A null transport means no connection this
    // time, and the next call tries again.
    auto transport = factory_ ? factory_() : makeSocketConnection();
    if (!transport)
        return nullptr;
    // The handler is set before resume, so an early invalidation is not missed; it reaches the
    // main queue through a weak reference.
    transport->setInvalidationHandler([weak = weak_from_this()] { queueConnectionClearing(weak); });
    connection_ = transport;
    transport->resume();
    return transport;
}

std::optional<HelperProtocol> SMCHelper::helperProxy(const std::function<void()>& errorHandler)
{
    // It would be refused: the daemon is asked again instead, once that may be.
    if (refused_) {
        // Records that a message wanted to go, so the watch asks at its next look instead of
        // waiting out the back-off (still at least minimumAskInterval apart).
        messageWaiting_ = true;
        if (errorHandler)
            errorHandler();
        return std::nullopt;
    }
    auto transport = makeConnection();
    if (!transport) {
        if (errorHandler)
            errorHandler();
        return std::nullopt;
    }
    // One line per proxy, however many of its messages fail; a refusal is told once by the watch for
    // the daemon's return, when there is one.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    // Whether anyone watches is fixed when the proxy is made, not when its error arrives.
    const bool watched = static_cast<bool>(reconnectionHandler);
    return proxyOn(std::move(transport), [reported, watched, refused = messageRefused_](const XPC::Error& error) {
        if (error.code == XPC::Error::Code::connectionRefused) {
            // Set on the transport's queue; clearConnection reads and clears it on the main thread
            // so that the next question waits minimumAskInterval from the loss.
            refused->store(true);
            if (watched)
                return;
        }
        // exchange lets only the first failing message of this proxy print, even when errors come
        // from several messages.
        if (!reported->exchange(true))
            Foundation::Console::print(error.description);
    });
}

HelperProtocol SMCHelper::proxyOn(std::shared_ptr<XPC::Transport> transport, HelperProtocol::ErrorHandler errors)
{
    HelperProtocol proxy(std::move(transport), std::move(errors), pending_);
    // Every proxy sends the SMC resource path first. Without the resource the proxy still works,
    // and the missing path is printed only once per instance.
    if (const auto path = Foundation::Bundle::main().path("SMC")) {
        proxy.setSMCPath(path->string());
    } else if (!missingResourceReported_) {
        missingResourceReported_ = true;
        Foundation::Console::print(
            "The application's resource \"SMC\" is missing; messages go to the helper without its path.");
    }
    return proxy;
}

void SMCHelper::connectionInvalidated() { queueConnectionClearing(weak_from_this()); }

void SMCHelper::queueConnectionClearing(const std::weak_ptr<SMCHelper>& helper)
{
    // Static and weak: a queued clearing neither keeps the instance alive nor touches a destroyed
    // one.
    Foundation::DispatchQueue::main().async([helper] {
        if (auto self = helper.lock())
            self->clearConnection();
    });
}

void SMCHelper::clearConnection()
{
    if (!connection_)
        return;
    // Unhooked so that the retired transport queues no second clearing.
    connection_->setInvalidationHandler(nullptr);
    // Only the latest retired connection is kept; this assignment releases the one before it.
    retired_ = std::move(connection_);
    // Without a reconnection handler nobody watches, and a watch already running is not restarted.
    if (!reconnectionHandler || watching_)
        return;
    // Forgetting the last socket makes any socket found count as a restart, so the first look asks
    // at once, subject to minimumAskInterval.
    lostSocket_.reset();
    lostAt_ = Foundation::DispatchTime::now().seconds;
    watching_ = true;
    toldGone_ = false;
    asking_ = false;
    // A new watch number ends the looks still queued by an earlier watch.
    ++watches_;
    // A message it refused was a question too: the next one waits its turn. (Its error ran before the
    // loss that queued this.)
    if (messageRefused_->exchange(false))
        askedAt_ = lostAt_;
    watchForReturn();
}

void SMCHelper::watchForReturn()
{
    if (!watching_ || !reconnectionHandler)
        return;
    // Removed (an uninstall says so itself): nothing to wait for.
    if (!isInstalled()) {
        // refused_ is dropped too, so messages are sent again once the helper is reinstalled.
        watching_ = false;
        refused_ = false;
        return;
    }
    const double now = Foundation::DispatchTime::now().seconds;
    // After 15 s with neither an answer nor a refusal, the handler hears false once per watch; a
    // refusal is told through the refusal handler instead.
    if (!refused_ && !toldGone_ && now - lostAt_ >= returnWaitSeconds) {
        toldGone_ = true;
        reconnectionHandler(false);
    }
    const auto socket = socketIdentity();
    // A (device, inode) pair different from the last one probed means a new daemon created its
    // socket.
    const bool restarted = socket && socket != lostSocket_;
    // While the daemon refuses, asking is due once a message wanted to go or the back-off time has
    // come.
    const bool due = refused_ && (messageWaiting_ || now >= askAgainAt_);
    // At most one question is in flight, and questions are at least minimumAskInterval (1 s)
    // apart.
    if (socket && (restarted || due) && !asking_ && now - askedAt_ >= minimumAskInterval)
        ask(*socket);
    // One look at a time: a look queued by an earlier watch ends there.
    Foundation::DispatchQueue::main().asyncAfter(Foundation::DispatchTime::now() + returnPollSeconds,
                                                 [weak = weak_from_this(), watch = watches_] {
                                                     if (auto self = weak.lock(); self && self->watches_ == watch)
                                                         self->watchForReturn();
                                                 });
}

void SMCHelper::ask(std::pair<std::uint64_t, std::uint64_t> socket)
{
    auto transport = makeConnection();
    if (!transport)
        return;
    asking_ = true;
    askedAt_ = Foundation::DispatchTime::now().seconds;
    messageWaiting_ = false;
    // Remembered so that this same socket does not count as a restart again.
    lostSocket_ = socket;
    // Quiet: a daemon that is gone says nothing, and the next socket is asked in turn. The path and the
    // version request may both fail: the first answer to this question counts.
    const auto answered = [weak = weak_from_this(), question = ++questions_](Answer answer) {
        Foundation::DispatchQueue::main().async([weak, question, answer] {
            if (auto self = weak.lock())
                self->lostDaemonAnswered(question, answer);
        });
    };
    const HelperProtocol probe = proxyOn(std::move(transport), [answered](const XPC::Error& error) {
        // Any send error answers the question, and a refusal is told apart from an unreachable
        // daemon.
        answered(error.code == XPC::Error::Code::connectionRefused ? Answer::refused : Answer::unreachable);
    });
    // Any version reply counts as served, whatever its text.
    probe.versionWithCompletion([answered](std::optional<std::string>) { answered(Answer::served); });
}

void SMCHelper::lostDaemonAnswered(std::uint64_t question, Answer answer)
{
    // Only the first answer to the latest question counts, because that answer clears asking_.
    if (!asking_ || question != questions_)
        return;
    asking_ = false;
    if (!watching_)
        return;
    // Served ends the watch, lifts the refusal and resets the back-off to 1 s before the handler
    // hears true.
    if (answer == Answer::served) {
        watching_ = false;
        refused_ = false;
        refusalBackOff_ = firstRefusalBackOff;
        if (reconnectionHandler)
            reconnectionHandler(true);
        return;
    }
    const double now = Foundation::DispatchTime::now().seconds;
    if (refused_) {
        // Still refused, or gone meanwhile: asked again later, and not told again.
        refusalBackOff_ = std::min(refusalBackOff_ * 2, longestRefusalBackOff);
        askAgainAt_ = now + refusalBackOff_;
        return;
    }
    // An unreachable daemon that has not refused leaves the watch to keep looking.
    if (answer != Answer::refused)
        return;
    refused_ = true;
    refusalBackOff_ = firstRefusalBackOff;
    askAgainAt_ = now + refusalBackOff_;
    if (refusalHandler)
        refusalHandler();
    else
        Foundation::Console::print("The helper refused this program's connection.");
}

// Waits on the counter shared with every proxy this instance made, across all its connections.
bool SMCHelper::flush(double timeoutSeconds) { return pending_->waitUntilIdle(timeoutSeconds); }

std::string SMCHelper::shell(const std::string& cmd)
{
    Foundation::ProcessOptions options;
    options.standardInput = Foundation::ProcessInput::inherit;
    options.standardOutput = Foundation::ProcessOutput::pipe;
    options.standardError = Foundation::ProcessOutput::inherit;
    // Reads the pipe to its end before reaping the child, so a long output never blocks it.
    const auto result = Foundation::Process::run("/bin/sh", {"-c", cmd}, options);
    // The exit status is not returned; only the captured output is, decoded as UTF-8 text.
    return decodingUTF8(result.stdout_);
}

} // namespace Aerlo
