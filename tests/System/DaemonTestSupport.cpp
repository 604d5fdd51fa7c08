/*
 * Builds the scene for each daemon test and cleans it up afterwards. SetUp makes an application
 * bundle under the test's root: a client, the test daemon as the bundled helper with the
 * keep-alive beside it, and a past modification time with nanoseconds. It then points the main
 * bundle at that bundle. TearDown stops the helper job, then kills and reaps every pid that
 * helperPid has read, since helperPid records each pid it returns in seen_. isRunning reads the
 * process state from /proc and counts zombies as stopped.
 */
#include "tests/System/DaemonTestSupport.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/JobBlessService.h"
#include "Platform/System/KeepAlive.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;
using namespace SystemPlatform;

void DaemonTest::SetUp()
{
    // Orphaned descendants, such as a daemon started through the keep-alive, are reparented to
    // this process, so TearDown can kill them and reap them with waitpid.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    bundle_ = root_.path() / "Build" / "Aerlo.app";
    fs::create_directories(bundle_ / "Contents" / "MacOS");
    fs::create_directories(bundle_ / "Contents" / "Library" / "LaunchServices");
    std::ofstream(bundleClient(), std::ios::binary) << "fake client\n";
    fs::permissions(bundleClient(), fs::perms(0755));
    // The daemon built for the tests becomes the bundle's helper, so installs copy a real program.
    fs::copy_file(AERLO_TEST_DAEMON, bundleDaemon());
    fs::permissions(bundleDaemon(), fs::perms(0755));
    // The keep-alive lies beside the helper, as in the build's bundle.
    fs::copy_file(KeepAlive::standInProgram(), bundleDaemon().parent_path() / "keepalive");
    // A modification time with nanoseconds, well in the past.
    const timespec times[2] = {{1500000000, 1}, {1600000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, bundleDaemon().c_str(), times, 0), 0);
    Foundation::Bundle::setMainBundlePath(bundle_);
}

void DaemonTest::TearDown()
{
    // Reads the pid file once more, so a helper started after the test's last helperPid call is
    // still added to seen_ before the kills.
    helperPid();
    (void)JobBlessService::stop(helperLabel, 0.5);
    // A pid may be seen several times; after the first round it is reaped, so later waitpid calls
    // on it just fail.
    for (const pid_t pid : seen_) {
        if (isRunning(pid))
            ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0); // orphans are this process's children
    }
    int status = 0;
    // Reaps any other exited children without blocking, so no zombie outlives the test.
    while (::waitpid(-1, &status, WNOHANG) > 0) {}
    // Drops the bundle path set in SetUp so the next test sets its own.
    Foundation::Bundle::setMainBundlePath({});
}

AuthorizationRef DaemonTest::blessAuthorization()
{
    // An authorization that holds the bless right and nothing else.
    return std::make_shared<Authorization>(std::vector<std::string> {std::string(kSMRightBlessPrivilegedHelper)});
}

fs::path DaemonTest::bundleDaemon() const { return HelperPaths::bundledProgram(bundle_, helperLabel); }

fs::path DaemonTest::bundleClient() const { return bundle_ / "Contents" / "MacOS" / "Aerlo"; }

std::optional<pid_t> DaemonTest::helperPid()
{
    std::ifstream stream(HelperPaths::pidFile(helperLabel));
    long pid = 0;
    // A missing or unreadable file, text that is not a number, and zero or negative values all
    // count as no helper; none of these is recorded.
    if (!(stream >> pid) || pid <= 0)
        return std::nullopt;
    seen_.push_back(static_cast<pid_t>(pid));
    return static_cast<pid_t>(pid);
}

char DaemonTest::processState(pid_t pid)
{
    const std::string stat = fileContents("/proc/" + std::to_string(pid) + "/stat");
    // The command name in /proc/<pid>/stat sits in parentheses and may itself hold ')', so the
    // last ')' is used; the state letter comes after one space, e.g. "12 (a) b) S 1" gives 'S'.
    const auto close = stat.rfind(')');
    // A gone process has no stat file and reads as empty, which gives 0.
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool DaemonTest::isRunning(pid_t pid)
{
    const char state = processState(pid);
    // Zombie ('Z') and dead ('X') states count as not running, and so does a process whose stat
    // could not be read (0).
    return state != 0 && state != 'Z' && state != 'X';
}

std::string DaemonTest::fileContents(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    // Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}
