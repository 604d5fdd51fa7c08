/*
 * End-to-end checks of the running application's lifecycle, built on the RunningApplicationTest
 * fixture's simulator, daemon and log helpers. One test lets a scheduled relaunch run twice and
 * requires the same process to rewrite the start-up mode entries and the saved speed each time.
 * The other starts the login-item helper from its autostart entry and requires exactly one
 * application. Both find the live copy by connecting to its instance socket and asking the kernel
 * which process listens there.
 */
#include "Classes/Configure/Global/SettingsKey.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/AppService.h"
#include "Platform/System/DesktopEntry.h"
#include "Platform/System/ProcessApplicationLauncher.h"
#include "tests/KitX11/X11TestSupport.h"
#include "tests/Support/TestAccess.h"
#include "tests/e2e/RunningApplicationTest.h"

#include <QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using X11TestSupport::waitUntil;
namespace fs = std::filesystem;

namespace {

std::string textOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The process listening on the application's instance socket, when one answers.
std::optional<pid_t> instanceProcess()
{
    const std::string path = SystemPlatform::ProcessApplicationLauncher::registrationSocket("com.norvane.AerloOffline");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copying at most the buffer size minus one leaves the last byte of the zero-initialized
    // address as a terminator, so an over-long path is cut short rather than left unterminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::optional<pid_t> pid;
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED is read only after connect succeeds, that is, only when some process listens.
    // Its pid is that of the process that set the socket listening. Any failure leaves the result
    // empty, and the descriptor is closed either way.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
        pid = credentials.pid;
    ::close(fd);
    return pid;
}

} // namespace

// The scheduled relaunch (every 4 s here) replaces the image in place: the same process, which the
// daemon keeps serving, writes the start-up's mode-0 pair and then its saved manual mode again.
TEST_F(RunningApplicationTest, TheRelaunchReplacesTheProcessInPlaceAndTheSavedModeComesBack)
{
    startSimulator("mbp-m1pro-2fan");
    installHelper();
    TestAccess::resetForTesting<Foundation::UserDefaults>();
    // The settings are saved before launch so the started application finds a left-fan speed of
    // 3000 and a selected mode segment of 2.
    ASSERT_TRUE(
        Foundation::UserDefaults::standard().set(std::int64_t {3000}, Aerlo::SettingsKey::leftFanSpeedAfterDrag));
    ASSERT_TRUE(Foundation::UserDefaults::standard().set(std::int64_t {2}, Aerlo::SettingsKey::fanModeSelectedSegment));
    ASSERT_TRUE(Foundation::UserDefaults::standard().synchronize());
    ::setenv("AERLO_RELAUNCH_SECONDS", "4", 1);
    // The interval variable is set only around this launch, so the application inherits it and
    // programs started later do not.
    launchApplication();
    ::unsetenv("AERLO_RELAUNCH_SECONDS");

    // The helper-log entries expected after each start, in this order: fan 0 and fan 1 set to mode
    // 0, then both set to mode 1, then fan 0 set to speed 3000.
    const std::vector<std::string> start {modeEntry(0, 0), modeEntry(1, 0), modeEntry(0, 1), modeEntry(1, 1),
                                          speedEntry(0, 3000)};
    ASSERT_TRUE(awaitLogEntry(speedEntry(0, 3000), 0, 10)) << applicationOutput() << helperLogText();
    const pid_t pid = application_->processIdentifier();
    for (int relaunch = 1; relaunch <= 2; ++relaunch) {
        // The log size before this relaunch is where the search starts, so only entries written
        // after it can match.
        const std::size_t before = helperLog().size();
        // The counted text appears once at the first start and once more after each relaunch, so
        // relaunch n waits for more than n occurrences.
        ASSERT_TRUE(
            waitUntil([&] { return occurrences(applicationOutput(), "守护进程已安装") > std::size_t(relaunch); }, 10))
            << applicationOutput();
        EXPECT_TRUE(application_->isRunning());
        std::optional<std::size_t> at = before;
        QElapsedTimer sincePair;
        for (const std::string& entry : start) {
            // Each entry is searched from just past the previous match, which enforces the order.
            // The first entry allows 10 s for the relaunch to arrive, and each later one 2 s.
            at = awaitLogEntry(entry, *at, entry == modeEntry(0, 0) ? 10 : 2);
            ASSERT_TRUE(at) << entry << " after relaunch " << relaunch << "\n" << helperLogText();
            // The timer starts at fan 1's mode-0 entry, so the limit below covers the span from
            // the end of that pair to the restored speed.
            if (entry == modeEntry(1, 0))
                sincePair.start();
        }
        EXPECT_LT(sincePair.elapsed(), 2000) << "the saved mode is in force again within 2 s";
    }
    // An unchanged pid shows that the relaunch replaced the program image rather than starting a
    // new process.
    EXPECT_EQ(application_->processIdentifier(), pid);
    EXPECT_EQ(instanceProcess(), pid) << "the same process answers as the running copy";
    EXPECT_EQ(helperLogText().find(R"("reason":"client ended")"), std::string::npos) << helperLogText();
    EXPECT_EQ(applicationOutput().find("重启应用失败"), std::string::npos) << applicationOutput();

    application_->terminate();
    ASSERT_TRUE(application_->waitUntilExit(10.0));
    EXPECT_TRUE(everyFanAutomatic(fansAfterASecond()));
}

// The login item: its autostart entry's Exec starts the helper, which starts Aerlo once, quits after
// ten seconds, and started again finds Aerlo running.
TEST_F(RunningApplicationTest, TheHelperFromItsAutostartEntryStartsTheApplicationOnce)
{
    startSimulator("mbp-m1pro-2fan");
    // Enabling the login item writes the autostart entry read back next. Its Exec must hold
    // exactly one word, the helper program that is run below.
    ASSERT_TRUE(SystemPlatform::AppService::setLoginItemEnabled("com.norvane.AerloOfflineHelper", true));
    const auto entry = SystemPlatform::DesktopEntry::read(SystemPlatform::AppService::autostartFolder()
                                                          / "com.norvane.AerloOfflineHelper.desktop");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->execArguments().size(), 1u);
    const fs::path output = root_.path() / "helper.log";
    // Each run goes through a shell that execs the helper with both output streams appended to one
    // file, so the output of both runs is counted together.
    const auto runHelper = [&] {
        auto helper = std::make_unique<Foundation::Process>(
            "/bin/sh",
            std::vector<std::string> {"-c", "exec \"$0\" >>\"$1\" 2>&1", entry->execArguments()[0], output.string()});
        EXPECT_EQ(helper->run().error(), "");
        return helper;
    };

    QElapsedTimer elapsed;
    elapsed.start();
    auto helper = runHelper();
    std::optional<pid_t> aerlo;
    ASSERT_TRUE(waitUntil([&] { return (aerlo = instanceProcess()).has_value(); }, 10)) << textOf(output);
    std::error_code error;
    // The process answering on the socket must be the built application, identified by its /proc
    // exe link.
    ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(*aerlo) + "/exe", error), fs::path(AERLO_APP));
    ASSERT_TRUE(helper->waitUntilExit(15.0));
    EXPECT_EQ(helper->terminationStatus(), 0);
    // The helper must have lived about ten seconds before exiting; 9900 ms leaves room for timer
    // slack.
    EXPECT_GE(elapsed.elapsed(), 9900);

    helper = runHelper();
    ASSERT_TRUE(helper->waitUntilExit(15.0));
    EXPECT_EQ(helper->terminationStatus(), 0);
    // The combined output of both helper runs holds the counted text once, and the same pid still
    // answers, so the second run started no new copy.
    EXPECT_EQ(occurrences(textOf(output), "守护进程未安装。。。"), 1u) << textOf(output);
    EXPECT_EQ(instanceProcess(), aerlo);

    // The exe link is checked again just before the kill, so the signal goes to the application
    // and not to an unrelated process that took over the pid.
    ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(*aerlo) + "/exe", error), fs::path(AERLO_APP));
    ASSERT_EQ(::kill(*aerlo, SIGTERM), 0);
    EXPECT_TRUE(waitUntil([&] { return !instanceProcess(); }, 10));
}
