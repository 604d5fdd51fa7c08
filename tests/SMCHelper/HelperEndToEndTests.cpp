/*
 * End-to-end tests of the installed fan helper daemon. Each test blesses the built daemon into a
 * temporary root over the smcsim simulator, talks to it over an XPC connection or raw socket
 * frames, then checks the simulator's fan state and the daemon's JSON log records. The fixture's
 * SetUp starts smcsim, builds a bundle whose executable is this test program, blesses the helper,
 * reads the daemon and keep-alive pids and waits for the socket; TearDown stops the job and kills
 * and reaps whatever is left. Fan state is always read by advancing the simulator's manual clock
 * one step and taking a snapshot, so every check of `forced()` or `snapshot()` also moves
 * simulated time forward.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Process.h"
#include "Platform/SMC/SocketSmcProtocol.h"
#include "Platform/System/DaemonProcess.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/JobBlessService.h"
#include "Platform/System/KeepAlive.h"
#include "Platform/System/LaunchDaemonJob.h"
#include "Platform/System/SystemLayout.h"
#include "Platform/XPC/Connection.h"
#include "Platform/XPC/Socket.h"
#include "tests/SMCHelper/HelperTestSupport.h"
#include "tests/Support/System/ScriptedAuthorizationProvider.h"
#include "tests/Support/TestAccess.h"
#include "tests/smcsim/SmcsimTestSupport.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Run as the image a write-then-exec attacker replaces itself with (HelperAttacker): holds the
// inherited connection (descriptor 3) until the daemon closes it, at most 2 s, and runs no test.
const bool holdingAConnection = [] {
    // The lambda runs during static initialisation, before any test is set up; without this
    // variable in the environment it yields false and the program runs its tests as usual.
    if (!std::getenv("AERLO_TEST_HOLD_CONNECTION"))
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Descriptor 3 is taken as given by the image that exec'd this program; nothing here opens it.
    pollfd entry {3, POLLIN, 0};
    char buffer[256];
    // Polls in 100 ms slices and reads away whatever arrives; the loop ends when recv reports the
    // peer closed (0) or an error (-1), or when the 2 s deadline passes.
    while (std::chrono::steady_clock::now() < end)
        if (::poll(&entry, 1, 100) == 1 && ::recv(3, buffer, sizeof buffer, 0) <= 0)
            break;
    // _Exit skips static destructors and atexit handlers, so the process always ends with status 0
    // whether the daemon closed the connection or the deadline ran out; the test checks that
    // status.
    std::_Exit(0);
}();

namespace fs = std::filesystem;
using HelperTest::loggedMessages;
using HelperTest::logRecords;
using SystemPlatform::HelperPaths;
using SystemPlatform::JobBlessService;

// The selector strings must match the daemon's logged selector text exactly, since tests compare
// `loggedMessages()` against them.
constexpr const char* label = HelperTest::label;
constexpr const char* fanMode = "setFanModeWithId:mode:completion:";
constexpr const char* fanSpeed = "setFanSpeedWithId:value:completion:";

// The built daemon installed with the job-blessing service into a temporary root, over the smcsim
// program on a manual clock; this test program is the application (the bundle's executable links to
// it, so the installer records it as the allowed client). The daemon is reparented to this process,
// which kills and reaps it at the end.
class HelperEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As a child subreaper this process inherits descendants whose parent exits (the daemon
        // and its keep-alive after blessing), so `waitpid` in `waitForExit` and TearDown can reap
        // them.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        ::setenv("AERLO_SMC", "smcsim", 1); // the root's simulator, even on a real Mac
        // `systemInstall_` is set by the derived fixture's constructor, which runs before SetUp.
        if (systemInstall_) {
            // A pkexec that runs the program as this user; no systemd. It does not say who asked, as polkit's
            // does: the helper takes no system root from a caller of pkexec.
            const auto layout = SystemPlatform::SystemLayout::under(root_.path() / "system");
            fs::create_directories(layout.pkexec.parent_path());
            // The script runs its arguments unchanged, so the helper's polkit path executes as the
            // current user; 0755 makes it executable.
            std::ofstream(layout.pkexec) << "#!/bin/sh\nexec \"$@\"\n";
            fs::permissions(layout.pkexec, fs::perms(0755));
            // The layout must be in place before `connection_` is built below, so socket and file
            // paths resolve inside it.
            HelperPaths::useSystemLayout(layout);
            // The daemon gets no root folder: it is given the simulator's socket itself.
            ::setenv("AERLO_SMC", ("socket:" + IOKit::SocketSmcProtocol::defaultSocketPath().string()).c_str(), 1);
        }
        // The connection is created but not resumed; each test resumes it before its first call.
        connection_.emplace(label, HelperPaths::socket(label));
        // The same environment goes to smcsim and to every `smcsim ctl` command, so all of them
        // share one root and one socket.
        environment_ = {"AERLO_ROOT=" + root_.path().string()};
        const auto profile = root_.path() / "machine.json";
        std::ofstream(profile) << SmcsimTest::appleSiliconProfile;
        smcsim_ = std::make_unique<SmcsimTest::ChildProcess>(
            std::vector<std::string> {SmcsimTest::smcsimPath(), "--profile", profile.string(), "--manual-clock"},
            environment_);
        // The first stdout line is the readiness handshake; an exact match also confirms the
        // profile, the manual clock and the socket path.
        ASSERT_EQ(smcsim_->readLine(), "smcsim: serving " + profile.string() + " (manual clock) on "
                                           + IOKit::SocketSmcProtocol::defaultSocketPath().string());

        bundle_ = root_.path() / "Build/Aerlo.app";
        fs::create_directories(bundle_ / "Contents/MacOS");
        fs::create_directories(bundle_ / "Contents/Library/LaunchServices");
        // The bundle's executable links to this test program, so the installer records it as the
        // allowed client and later tests compare `allowedClientPath` with `testProgram()`.
        fs::create_symlink(HelperTest::testProgram(), bundle_ / "Contents/MacOS/Aerlo");
        // The built helper is placed where the bundle is expected to carry it, which is what
        // `bless` installs from.
        fs::copy_file(AERLO_HELPER_PROGRAM, HelperPaths::bundledProgram(bundle_, label));
        fs::copy_file(SystemPlatform::KeepAlive::standInProgram(),
                      bundle_ / "Contents/Library/LaunchServices/keepalive");
        // `bless` finds the helper and keep-alive through the main bundle path set here.
        Foundation::Bundle::setMainBundlePath(bundle_);

        // The scripted provider grants every request, so the authorization status check below
        // holds unless the provider itself fails.
        SystemPlatform::ScriptedAuthorizationProvider provider(SystemPlatform::ScriptedAuthorization::grant);
        const auto authorization =
            provider.create({{std::string(SystemPlatform::kSMRightBlessPrivilegedHelper), "", 0}}, 0x13);
        ASSERT_EQ(authorization.status, SystemPlatform::errAuthorizationSuccess);
        const auto result =
            JobBlessService::bless(SystemPlatform::kSMDomainUserLaunchd, label, authorization.authorization);
        ASSERT_TRUE(result) << result.failure().localizedDescription;
        // A missing pid file leaves -1 and unreadable content stores 0, so neither passes the
        // `ASSERT_GT` checks.
        std::ifstream(HelperPaths::pidFile(label)) >> pid_;
        std::ifstream(HelperPaths::keepAlivePidFile(label)) >> keepAlive_;
        ASSERT_GT(pid_, 0);
        ASSERT_GT(keepAlive_, 0);
        // Blessing returns once files are written, but the socket may not accept yet; this waits
        // until a connect succeeds.
        ASSERT_TRUE(serving());
    }

    void TearDown() override
    {
        (void)JobBlessService::stop(label, 0.5);
        // The keep-alive is killed first so it cannot start the daemon again once the daemon dies;
        // `kill(pid, 0)` skips pids already reaped (set to -1 by `waitForExit`) or gone.
        for (const pid_t pid : {keepAlive_, pid_})
            if (pid > 0 && ::kill(pid, 0) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        smcsim_.reset();
        // Reaps, without blocking, any orphans inherited as subreaper (for example forked clients
        // or a restarted daemon) so none outlive the test.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {}
        Foundation::Bundle::setMainBundlePath({});
        // The main bundle path and helper path layout are process-wide, so both are reset for the
        // next test.
        TestAccess::resetForTesting<HelperPaths>();
    }

    // True once the daemon accepts connections.
    bool serving()
    {
        // Each attempt connects with a 200 ms deadline; `HelperTest::eventually` repeats it until
        // its own bound.
        return HelperTest::eventually([] {
            int error = 0;
            return XPC::Socket::connect(HelperPaths::socket(label),
                                        std::chrono::steady_clock::now() + std::chrono::milliseconds(200), error)
                .has_value();
        });
    }

    // Sends a message with a completion and waits for its reply ("error" when none comes).
    std::string call(const std::string& sel, XPC::Message args) { return call(*connection_, sel, std::move(args)); }
    // The reply handler yields the reply text, or "null" for a reply without text; the error
    // handler yields "error: " plus the description; after 5 s without either the result is
    // "timeout".
    std::string call(XPC::Connection& connection, const std::string& sel, XPC::Message args)
    {
        std::promise<std::string> outcome;
        connection.send(
            XPC::MessageCodec::makeRequest(sel, std::move(args)),
            [&](std::optional<std::string> text) { outcome.set_value(text.value_or("null")); },
            [&](const XPC::Error& error) { outcome.set_value("error: " + error.description); });
        auto future = outcome.get_future();
        return future.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? future.get() : "timeout";
    }

    // What the application sends before every message.
    void sendPath() { connection_->send(XPC::MessageCodec::makeRequest("setSMCPath:", {smcResource()})); }
    // Tests build the expected `setSMCPath:` log line from this same path.
    std::string smcResource() const { return (bundle_ / "Contents/Resources/SMC").string(); }

    // The daemon's exit status as its keep-alive reports it when it ends for good (0: the daemon
    // exited with 0), -1 when it is still running after `seconds`.
    int waitForExit(double seconds = 5)
    {
        // The keep-alive is reapable here only because this process is its subreaper; a successful
        // `waitpid` consumes its status.
        int status = 0;
        const bool ended =
            HelperTest::eventually([&] { return ::waitpid(keepAlive_, &status, WNOHANG) == keepAlive_; }, seconds);
        if (!ended)
            return -1;
        // Both pids are cleared so TearDown does not signal pids that may since have been reused.
        keepAlive_ = pid_ = -1;
        // A signal death maps to 128 plus the signal, e.g. SIGKILL (9) gives 137, never 0 or -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    nlohmann::json snapshot()
    {
        // The simulator runs on a manual clock, so each snapshot first advances it one step, then
        // reads the state.
        EXPECT_EQ(SmcsimTest::runProgram({SmcsimTest::smcsimPath(), "ctl", "advance", "1"}, environment_).status, 0);
        const auto result = SmcsimTest::runProgram({SmcsimTest::smcsimPath(), "ctl", "snapshot"}, environment_);
        EXPECT_EQ(result.status, 0) << result.output;
        // With exceptions off, unparsable output yields a discarded JSON value instead of
        // throwing; the status check above reports the output.
        return nlohmann::json::parse(result.output, nullptr, false);
    }

    // How long until `condition` holds (a bounded guard of `seconds`), in seconds; -1 when it never does.
    template <typename Condition>
    static double secondsUntil(Condition condition, double seconds)
    {
        // Timing starts at the call, so the result includes the polling interval of `eventually`,
        // and each poll of a `forced()` condition also advances the simulator clock.
        const auto start = std::chrono::steady_clock::now();
        if (!HelperTest::eventually(condition, seconds))
            return -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // One entry per fan in the snapshot's order, e.g. {true, false} when only fan 0 is forced.
    std::vector<bool> forced()
    {
        std::vector<bool> fans;
        const auto state = snapshot();
        for (const auto& fan : state["fans"])
            fans.push_back(fan["forced"].get<bool>());
        return fans;
    }

    TempRoot root_;
    std::vector<std::string> environment_;
    std::unique_ptr<SmcsimTest::ChildProcess> smcsim_;
    fs::path bundle_;
    pid_t pid_ = -1;
    // After blessing, both processes lose their parent and are reparented to this subreaper.
    pid_t keepAlive_ = -1; // this process reaps it: its parent has gone
    std::optional<XPC::Connection> connection_; // to the socket of the layout in use
    // Set only by `HelperSystemEndToEnd`; it switches SetUp to the system layout and the
    // socket-addressed simulator.
    bool systemInstall_ = false; // installed for real into a system layout under the root, through polkit
};

TEST_F(HelperEndToEnd, InstalledDaemonWritesTheFansAndUninstallsItself)
{
    // Exactly one start record is expected: a second would mean the keep-alive restarted the
    // daemon during setup.
    const auto start = logRecords("start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0]["development"], false);
    EXPECT_EQ(start[0]["allowedClientPath"], HelperTest::testProgram().string());
    EXPECT_EQ(start[0]["pid"], pid_);

    // `versionWithCompletion:` goes first without `setSMCPath:`, which is why the logged sequence
    // below starts without a path line.
    connection_->resume();
    EXPECT_EQ(call("versionWithCompletion:", XPC::Message::array()), AERLO_HELPER_VERSION);
    sendPath();
    EXPECT_EQ(call(fanMode, {0, 1}), "");
    sendPath();
    // The requested 9000 is reported and applied as 5800; the snapshot below confirms the target
    // and that fan 1 stays unforced.
    EXPECT_EQ(call(fanSpeed, {0, 9000}), "clamped to 5800");
    const auto state = snapshot();
    EXPECT_EQ(state["fans"][0]["forced"], true);
    EXPECT_EQ(state["fans"][0]["target"], 5800);
    EXPECT_EQ(state["fans"][1]["forced"], false);

    // Both fans go back to automatic before uninstalling, so the `forced()` check after exit
    // cannot rely on leftover state.
    for (const int fan : {0, 1}) {
        sendPath();
        EXPECT_EQ(call(fanMode, {fan, 0}), "");
    }
    sendPath();
    // `uninstall` carries no completion; its end is seen only through the keep-alive's exit
    // status.
    connection_->send(XPC::MessageCodec::makeRequest("uninstall"));
    EXPECT_EQ(waitForExit(), 0);

    // The program, job file, pid file and socket are all removed by the user-domain uninstall.
    for (const auto& path : {HelperPaths::installedProgram(label), HelperPaths::jobFile(label),
                             HelperPaths::pidFile(label), HelperPaths::socket(label)})
        EXPECT_FALSE(fs::exists(path)) << path;
    EXPECT_EQ(forced(), (std::vector<bool> {false, false}));

    const std::string path = "setSMCPath: [\"" + smcResource() + "\"]";
    // The daemon logs each message as its selector and JSON arguments in arrival order, including
    // every `setSMCPath:` sent before a fan message.
    EXPECT_EQ(loggedMessages(), (std::vector<std::string> {
                                    "versionWithCompletion: []",
                                    path,
                                    std::string(fanMode) + " [0,1]",
                                    path,
                                    std::string(fanSpeed) + " [0,9000]",
                                    path,
                                    std::string(fanMode) + " [0,0]",
                                    path,
                                    std::string(fanMode) + " [1,0]",
                                    path,
                                    "uninstall []",
                                }));
    EXPECT_EQ(logRecords().back()["event"], "uninstalled");
    // No message in this test may be refused, since all come from the allowed client.
    EXPECT_TRUE(logRecords("refused").empty());
}

// Installed for real: through polkit, under the root-owned keep-alive where there is no systemd.
class HelperSystemEndToEnd : public HelperEndToEnd {
protected:
    // The flag must be set in the constructor, as SetUp reads it.
    HelperSystemEndToEnd() { systemInstall_ = true; }
};

TEST_F(HelperSystemEndToEnd, TheDaemonServesInTheRunFolderAndUninstallsEverything)
{
    // The system layout was set in SetUp; the socket lives in its run directory and nothing is
    // installed under the user-level tool folder.
    const auto layout = *HelperPaths::systemLayout();
    EXPECT_EQ(HelperPaths::socket(label).parent_path(), layout.runDirectory);
    EXPECT_EQ(logRecords("start").at(0)["allowedClientPath"], HelperTest::testProgram().string());
    EXPECT_FALSE(fs::exists(root_.path() / "Library/PrivilegedHelperTools"));

    connection_->resume();
    EXPECT_EQ(call("versionWithCompletion:", XPC::Message::array()), AERLO_HELPER_VERSION);
    sendPath();
    EXPECT_EQ(call(fanMode, {1, 1}), "");
    EXPECT_EQ(forced(), (std::vector<bool> {false, true}));

    // The unit's step after a stop, in the job's environment, as systemd runs it.
    const auto job = SystemPlatform::LaunchDaemonJob::read(HelperPaths::jobFile(label));
    ASSERT_TRUE(job);
    Foundation::ProcessOptions options;
    options.environment = job->environmentVariables;
    (*options.environment)["SERVICE_RESULT"] = "success";
    const auto restored = Foundation::Process::run(job->program.string(), {"--restore"}, options);
    EXPECT_EQ(restored.status, 0) << restored.stderr_;
    EXPECT_EQ(forced(), (std::vector<bool> {false, false}));
    EXPECT_EQ(logRecords("restore").back()["reason"], "stop");

    // The daemon removes its job, not its program; the authorised uninstall removes the rest.
    sendPath();
    connection_->send(XPC::MessageCodec::makeRequest("uninstall"));
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_FALSE(fs::exists(HelperPaths::jobFile(label)));
    EXPECT_FALSE(fs::exists(HelperPaths::socket(label)));
    EXPECT_TRUE(fs::exists(HelperPaths::installedProgram(label)));
    // The installed program, run with the layout's prefix as system root, removes what the
    // daemon's own uninstall left; the install directory must then be empty.
    const auto removed = Foundation::Process::run(HelperPaths::installedProgram(label).string(),
                                                  {"--uninstall-system", "--system-root", layout.prefix.string()});
    EXPECT_EQ(removed.status, 0) << removed.stderr_;
    EXPECT_TRUE(fs::is_empty(layout.installDirectory));
}

TEST_F(HelperEndToEnd, SigtermReturnsForcedFansToAutomatic)
{
    // A client that leaves before its reply: the reply goes to a closed socket, and the daemon lives on.
    {
        // A raw client is admitted, sends one version request with id 1 and closes at the end of
        // the block without reading, so the daemon's reply goes to a closed socket.
        int error = 0;
        auto client = XPC::Socket::connect(HelperPaths::socket(label),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(2), error);
        ASSERT_TRUE(client);
        ASSERT_TRUE(HelperTest::admitted(client->fd(), 2000));
        const auto frame = XPC::MessageCodec::encode(XPC::MessageCodec::makeRequest(1, "versionWithCompletion:"));
        ASSERT_EQ(client->writeAll(*frame, std::chrono::steady_clock::now() + std::chrono::seconds(2), error),
                  XPC::Socket::WriteResult::written);
    }
    connection_->resume();
    // These calls also prove the daemon survived the closed client's reply.
    for (const int fan : {0, 1})
        ASSERT_EQ(call(fanMode, {fan, 1}), "");
    EXPECT_EQ(forced(), (std::vector<bool> {true, true}));

    ::kill(pid_, SIGTERM);
    // On SIGTERM the daemon restores both forced fans, exits 0, and is not started again by the
    // keep-alive.
    EXPECT_EQ(waitForExit(), 0);
    EXPECT_EQ(forced(), (std::vector<bool> {false, false}));
    EXPECT_EQ(logRecords("signal").at(0)["signal"], "SIGTERM");
    EXPECT_EQ(logRecords("restore").at(0)["fans"], nlohmann::json::array({0, 1}));
    EXPECT_TRUE(fs::exists(HelperPaths::installedProgram(label))); // stopped, not removed
    // Its socket and pid file went with it, and the keep-alive did not start it again.
    EXPECT_FALSE(fs::exists(HelperPaths::socket(label)));
    EXPECT_FALSE(fs::exists(HelperPaths::pidFile(label)));
    EXPECT_EQ(logRecords("start").size(), 1u);
}

TEST_F(HelperEndToEnd, UpdateRunsTheNewlyInstalledProgram)
{
    const std::string objcopy = AERLO_OBJCOPY;
    // The update path rewrites a section with objcopy; without it the test is skipped.
    if (objcopy.empty() || !fs::exists(objcopy))
        GTEST_SKIP() << "objcopy is not installed";
    connection_->resume();
    ASSERT_EQ(call(fanMode, {1, 1}), "");

    // A newer daemon put in place (as an installer would): same program, another version.
    const auto info = root_.path() / "info.json";
    std::ofstream(info) << R"({"CFBundleShortVersionString": "9.9.9"})";
    const auto staged = HelperPaths::privilegedHelperTools() / "staged";
    fs::copy_file(HelperPaths::installedProgram(label), staged);
    const auto result =
        Foundation::Process::run(objcopy, {"--update-section", ".aerlo_info=" + info.string(), staged.string()});
    ASSERT_TRUE(result.launched) << result.launchError;
    ASSERT_EQ(result.status, 0) << result.stderr_;
    // Permissions are set on the staged file before the rename, so the program at the installed
    // path is never in a writable state.
    fs::permissions(staged, fs::perms(0544));
    // On POSIX, rename replaces the installed path in one step, so the daemon never finds a
    // half-written program there.
    fs::rename(staged, HelperPaths::installedProgram(label));

    sendPath();
    connection_->send(XPC::MessageCodec::makeRequest("update"));
    // The update re-execs in place: a second start record appears with the same pid, and the new
    // version string is served.
    ASSERT_TRUE(HelperTest::eventually([] { return logRecords("start").size() == 2; }));
    ASSERT_TRUE(serving());
    EXPECT_EQ(call("versionWithCompletion:", XPC::Message::array()), "9.9.9");
    EXPECT_EQ(logRecords("start").back()["pid"], pid_); // the same process, a new image
    EXPECT_EQ(logRecords("update").at(0)["action"], "re-exec");
    // Fan 1, forced before the update, is still forced afterwards, so the re-exec restores no
    // fans.
    EXPECT_EQ(forced(), (std::vector<bool> {false, true})); // the client's fan stays as it set it
    ASSERT_EQ(call(fanMode, {1, 0}), "");
}

TEST_F(HelperEndToEnd, TheFansOfAKilledClientReturnWithinOneSecondAndADroppedConnectionChangesNothing)
{
    // This process forces fan 1 on a connection it then drops and replaces.
    {
        // This connection forces fan 1 and is destroyed at the end of the block; fan 1 must stay
        // forced through the final check.
        XPC::Connection dropped(label);
        dropped.resume();
        ASSERT_EQ(call(dropped, fanMode, {1, 1}), "");
    }
    connection_->resume();
    ASSERT_EQ(call("versionWithCompletion:", XPC::Message::array()), AERLO_HELPER_VERSION);

    // Another client process (this program, forked) forces fan 0 and is killed.
    int ready[2];
    // The pipe carries one byte from the forked client: 'r' once its fan write was answered, 'x'
    // otherwise.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    // The child speaks raw frames on its own connection and then sleeps forever, so only SIGKILL
    // ends it and the daemon sees the client end abruptly.
    if (client == 0) {
        const int fd = HelperTest::connectAdmitted(HelperPaths::socket(label));
        const std::string force =
            HelperTest::frameOf(R"({"id":1,"sel":"setFanModeWithId:mode:completion:","args":[0,1]})");
        const bool done =
            fd >= 0 && ::send(fd, force.data(), force.size(), MSG_NOSIGNAL) > 0 && HelperTest::replied(fd, 2000);
        (void)!::write(ready[1], done ? "r" : "x", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    // The parent closed its write end, so a child that dies before writing makes `read` return 0
    // and the assertion fails instead of blocking.
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(done, 'r');
    ASSERT_EQ(forced(), (std::vector<bool> {true, true}));

    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    // Polls fan 0 for up to 3 s; the bound checked is 1 s, and fan 1, forced by this process, must
    // stay forced.
    const double seconds = secondsUntil([&] { return !forced().at(0); }, 3);
    EXPECT_GE(seconds, 0);
    EXPECT_LE(seconds, 1.0);
    EXPECT_EQ(forced(), (std::vector<bool> {false, true}));
    const auto restore = logRecords("restore");
    ASSERT_EQ(restore.size(), 1u);
    EXPECT_EQ(restore[0]["reason"], "client ended");
    // The restore is attributed to the killed child's pid and covers only fan 0.
    EXPECT_EQ(restore[0]["pid"], client);
    EXPECT_EQ(restore[0]["fans"], nlohmann::json::array({0}));
    std::cout << "[ figures  ] client killed: fan automatic after " << seconds << " s (snapshot)\n";
}

TEST_F(HelperEndToEnd, AKilledDaemonIsRestartedAndReturnsTheFansWithinTwoSeconds)
{
    connection_->resume();
    ASSERT_EQ(call(fanMode, {0, 1}), "");
    ASSERT_EQ(forced(), (std::vector<bool> {true, false}));
    struct stat before {};
    // The socket's change time before the kill is compared below to prove the restarted daemon
    // created a new socket.
    ASSERT_EQ(::stat(HelperPaths::socket(label).c_str(), &before), 0);
    const pid_t old = pid_;

    ::kill(old, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    pid_t restarted = 0;
    // The restart is detected when the pid file names a different pid and a second start record
    // exists; `pid_` is then updated so TearDown kills the new daemon.
    ASSERT_TRUE(HelperTest::eventually([&] {
        std::ifstream stream(HelperPaths::pidFile(label));
        return (stream >> restarted) && restarted != old && logRecords("start").size() == 2;
    }));
    pid_ = restarted;
    ASSERT_TRUE(HelperTest::eventually([&] { return !forced().at(0); }, 3));
    // Measured from the kill, so it covers the keep-alive's restore and the restart, bounded by 2
    // s.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
    EXPECT_LE(seconds, 2.0);

    EXPECT_EQ(logRecords("start").back()["pid"], restarted);
    // The keep-alive's restore step gave the fan back before the new daemon started.
    const auto restore = logRecords("restore");
    ASSERT_EQ(restore.size(), 1u);
    // A SIGKILLed daemon cannot restore by itself, so the single restore record comes from the
    // keep-alive, with reason "crash".
    EXPECT_EQ(restore[0]["reason"], "crash");
    EXPECT_EQ(restore[0]["fans"], nlohmann::json::array({0}));
    // The dead daemon's socket and pid file were replaced.
    struct stat after {};
    ASSERT_TRUE(serving());
    ASSERT_EQ(::stat(HelperPaths::socket(label).c_str(), &after), 0);
    // A later change time shows the socket file was recreated rather than reused.
    EXPECT_GT(std::chrono::seconds(after.st_ctim.tv_sec) + std::chrono::nanoseconds(after.st_ctim.tv_nsec),
              std::chrono::seconds(before.st_ctim.tv_sec) + std::chrono::nanoseconds(before.st_ctim.tv_nsec));
    std::ifstream pidFile(HelperPaths::pidFile(label));
    pid_t named = 0;
    pidFile >> named;
    EXPECT_EQ(named, restarted);
    // `kill(old, 0)` failing shows the old pid no longer exists.
    EXPECT_NE(::kill(old, 0), 0);
    // The application's next message reaches the new daemon.
    EXPECT_EQ(call("versionWithCompletion:", XPC::Message::array()), AERLO_HELPER_VERSION);
    std::cout << "[ figures  ] daemon killed: restarted as " << restarted << ", fan automatic after " << seconds
              << " s\n";
}

TEST_F(HelperEndToEnd, InACrashLoopEveryCrashGivesTheFanBackWithinOneSecond)
{
    // The restart waits grow (0.1, 0.2, 0.4, 0.8, 1.6 s); the fans must not wait with them.
    connection_->resume();
    std::string figures;
    // Six crashes in a row; each must give fan 0 back within 1 s even as restart waits grow.
    for (int crash = 0; crash < 6; ++crash) {
        SCOPED_TRACE(crash);
        ASSERT_EQ(call(fanMode, {0, 1}), "");
        ASSERT_EQ(forced(), (std::vector<bool> {true, false}));
        const pid_t old = pid_;
        ::kill(old, SIGKILL);
        const double seconds = secondsUntil([&] { return !forced().at(0); }, 3);
        EXPECT_GE(seconds, 0);
        EXPECT_LE(seconds, 1.0);
        // Keeps the first four characters of each time, e.g. 0.213457 becomes "0.21".
        figures += (crash ? ", " : "") + std::to_string(seconds).substr(0, 4);
        // The 10 s bound covers the longest restart wait in the loop.
        ASSERT_TRUE(HelperTest::eventually(
            [&] {
                const auto pid = SystemPlatform::DaemonProcess::readPidFile(HelperPaths::pidFile(label));
                // The comma expression records the new pid in `pid_` before checking it is alive,
                // so TearDown always targets the latest daemon.
                return pid && *pid != old && (pid_ = *pid, SystemPlatform::DaemonProcess::isAlive(*pid));
            },
            10));
        ASSERT_TRUE(serving());
    }
    // One restore record per crash, six in all.
    EXPECT_EQ(logRecords("restore").size(), 6u);
    std::cout << "[ figures  ] crash loop: fan automatic after " << figures << " s\n";
}

TEST_F(HelperEndToEnd, AProcessThatWritesAndThenExecsTheClientIsNeverServed)
{
    connection_->resume();
    ASSERT_EQ(call("versionWithCompletion:", XPC::Message::array()), AERLO_HELPER_VERSION);
    const std::string socket = HelperPaths::socket(label).string();
    const std::string client = HelperTest::testProgram().string();
    std::set<pid_t> attackers;
    int rounds = 0;
    // 50 rounds send a fan write and 50 an uninstall request, 100 forked processes in all.
    for (const std::string request : {R"({"id":1,"sel":"setFanModeWithId:mode:completion:","args":[0,1]})",
                                      R"({"id":1,"sel":"uninstall","args":[]})"}) {
        for (int round = 0; round < 50; ++round, ++rounds) {
            char* const arguments[] = {const_cast<char*>(AERLO_HELPER_ATTACKER), const_cast<char*>(socket.c_str()),
                                       const_cast<char*>(request.c_str()), const_cast<char*>(client.c_str()), nullptr};
            // The only environment variable given makes the exec'd image, this test program named
            // by the last argument, run the hold-connection initialiser at the top instead of the
            // tests.
            char* const environment[] = {const_cast<char*>("AERLO_TEST_HOLD_CONNECTION=1"), nullptr};
            const pid_t attacker = ::fork();
            ASSERT_GE(attacker, 0);
            if (attacker == 0) {
                ::execve(AERLO_HELPER_ATTACKER, arguments, environment);
                ::_exit(127);
            }
            // Every forked pid is kept so log records can be matched against them afterwards.
            attackers.insert(attacker);
            int status = 0;
            ASSERT_TRUE(HelperTest::eventually([&] { return ::waitpid(attacker, &status, WNOHANG) == attacker; }, 5));
            // Status 0 is the hold-connection initialiser's exit; anything else means the exec
            // chain failed.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
    int served = 0;
    // Counts message records whose pid is any of the forked processes; none may have been served.
    for (const auto& record : logRecords("message"))
        served += attackers.count(record["pid"].get<pid_t>()) ? 1 : 0;
    EXPECT_EQ(served, 0);
    // Neither fan was forced and the job was not uninstalled, confirming none of the requests took
    // effect.
    EXPECT_EQ(forced(), (std::vector<bool> {false, false}));
    EXPECT_TRUE(fs::exists(HelperPaths::installedProgram(label)));
    EXPECT_TRUE(fs::exists(HelperPaths::jobFile(label)));

    // The application is still served at once.
    const auto start = std::chrono::steady_clock::now();
    // The allowed client must still be answered within 0.5 s after all those connections.
    EXPECT_EQ(call(fanMode, {0, 1}), "");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(forced(), (std::vector<bool> {true, false}));
    std::cout << "[ figures  ] write-then-exec: " << served << " of " << rounds << " served (fan write and uninstall);"
              << " the client then answered in " << seconds * 1000 << " ms\n";
}

TEST_F(HelperEndToEnd, ASliderDragArrivesWholeAndInOrderAndABurstIsServedWhole)
{
    connection_->resume();
    ASSERT_EQ(call(fanMode, {0, 1}), "");
    ASSERT_EQ(call(fanMode, {1, 1}), "");
    std::atomic<int> errors {0};
    std::atomic<int> replies {0};
    const auto onReply = [&](std::optional<std::string>) { ++replies; };
    const auto onError = [&](const XPC::Error&) { ++errors; };

    // 60 knob changes a second for 10 s, as the panel sends them: four frames per change.
    const int changes = 600;
    // Targets stay within 2000..4999, below the 5800 clamp, so replies are empty; e.g. change 599
    // gives 3163 for fan 0 and 3663 for fan 1.
    const auto speed = [](int change, int fan) { return 2000 + (change * 37 + fan * 500) % 3000; };
    const auto start = std::chrono::steady_clock::now();
    for (int change = 0; change < changes; ++change) {
        // Changes are paced at 1/60 s, change 599 falling 9,983,333 µs after start; each change
        // sends a path and a speed frame per fan, four frames.
        std::this_thread::sleep_until(start + std::chrono::microseconds(change * 1000000 / 60));
        for (const int fan : {0, 1}) {
            sendPath();
            connection_->send(XPC::MessageCodec::makeRequest(fanSpeed, {fan, speed(change, fan)}), onReply, onError);
        }
    }
    // Every speed frame must be answered or fail: 2 × 600 = 1200.
    ASSERT_TRUE(HelperTest::eventually([&] { return replies + errors == 2 * changes; }, 10));
    EXPECT_EQ(errors, 0);
    const auto state = snapshot();
    EXPECT_EQ(state["fans"][0]["target"], speed(changes - 1, 0));
    EXPECT_EQ(state["fans"][1]["target"], speed(changes - 1, 1));
    std::vector<std::string> expected;
    for (int change = 0; change < changes; ++change)
        for (const int fan : {0, 1})
            expected.push_back(std::string(fanSpeed) + " [" + std::to_string(fan) + ","
                               + std::to_string(speed(change, fan)) + "]");
    std::vector<std::string> speeds;
    // `rfind(prefix, 0) == 0` keeps only messages starting with the speed selector, dropping path
    // lines.
    for (const auto& message : loggedMessages())
        if (message.rfind(fanSpeed, 0) == 0)
            speeds.push_back(message);
    EXPECT_EQ(speeds, expected);
    // No "closed" record means the connection was never dropped under the load.
    EXPECT_TRUE(logRecords("closed").empty());

    // 10,000 frames at once from the same client: every one answered, in order.
    std::mutex mutex;
    std::vector<std::string> answers;
    const auto burstStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 10000; ++i)
        connection_->send(
            XPC::MessageCodec::makeRequest(fanSpeed, {0, 2000 + i % 3000}),
            [&, i](std::optional<std::string> text) {
                std::lock_guard lock(mutex);
                answers.push_back(std::to_string(i) + text.value_or("null"));
            },
            onError);
    ASSERT_TRUE(HelperTest::eventually(
        [&] {
            std::lock_guard lock(mutex);
            return answers.size() + errors == 10000;
        },
        30));
    const double burst = std::chrono::duration<double>(std::chrono::steady_clock::now() - burstStart).count();
    EXPECT_EQ(errors, 0);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(answers[i], std::to_string(i)) << i;
    // The last burst frame sets 2000 + 9999 % 3000 = 2999.
    EXPECT_EQ(snapshot()["fans"][0]["target"], 2000 + 9999 % 3000);
    std::cout << "[ figures  ] slider: " << 4 * changes << " frames whole and in order; burst of 10000 served in "
              << burst << " s\n";
}

TEST_F(HelperEndToEnd, SixClientsThatNeverReadDoNotDelayASeventhAnswer)
{
    connection_->resume();
    ASSERT_EQ(call("versionWithCompletion:", XPC::Message::array()), AERLO_HELPER_VERSION);
    std::string requests;
    // 2000 version requests are concatenated into one buffer and pushed at each client in as few
    // sends as possible.
    for (int i = 1; i <= 2000; ++i)
        requests +=
            HelperTest::frameOf(R"({"id":)" + std::to_string(i) + R"(,"sel":"versionWithCompletion:","args":[]})");
    std::vector<int> deaf;
    for (int client = 0; client < 6; ++client) {
        const int fd = HelperTest::connectAdmitted(HelperPaths::socket(label));
        ASSERT_GE(fd, 0);
        // A 4 KiB receive buffer on a client that never reads fills quickly, so the daemon's
        // replies back up.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        std::size_t sent = 0;
        while (sent < requests.size()) {
            // Non-blocking sends stop at the first refused or failed write, so a full socket never
            // stalls the test.
            const ssize_t n = ::send(fd, requests.data() + sent, requests.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        deaf.push_back(fd);
    }
    // Their replies are queued now: the socket buffers of these clients are full.
    ASSERT_TRUE(HelperTest::eventually([] { return logRecords("message").size() > 1000; }));

    double slowest = 0;
    // A fresh connection each round; the slowest of five answers must stay under 100 ms.
    for (int round = 0; round < 5; ++round) {
        XPC::Connection seventh(label);
        seventh.resume();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(call(seventh, "versionWithCompletion:", XPC::Message::array()), AERLO_HELPER_VERSION);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    EXPECT_LT(slowest, 0.1);
    // The never-reading clients are closed only after the measurement, so their backlog lasts
    // through it.
    for (const int fd : deaf)
        ::close(fd);
    std::cout << "[ figures  ] six clients that never read: a seventh answered in at most " << slowest * 1000
              << " ms\n";
}

} // namespace
