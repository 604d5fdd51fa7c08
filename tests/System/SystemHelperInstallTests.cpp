/*
 * Tests the system install of the privileged helper. The root side copies the helper, writes its
 * job, and adds either a systemd unit or a root keep-alive. The unprivileged blessing asks pkexec
 * to run the bundled helper, and the uninstall paths remove what was installed. Other checks
 * refuse clients, helpers and keep-alives that others could change. The fixture builds on
 * DaemonTest's bundle and puts a system layout under the test's root, where systemctl and pkexec
 * are shell scripts that append their arguments to logs, so each test can check the commands in
 * order. FAKE_NO_DAEMON and FAKE_PKEXEC_STATUS steer those scripts.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/JobBlessService.h"
#include "Platform/System/LaunchDaemonJob.h"
#include "Platform/System/SystemHelperInstall.h"
#include "tests/Support/TestAccess.h"
#include "tests/System/DaemonTestSupport.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace SystemPlatform;

namespace {

void writeProgram(const fs::path& path, const std::string& script)
{
    fs::create_directories(path.parent_path());
    // Prepends a shell line to the script; mode 0755 makes the result executable.
    std::ofstream(path) << "#!/bin/sh\n" << script;
    fs::permissions(path, fs::perms(0755));
}

std::vector<std::string> lines(const fs::path& path)
{
    std::ifstream stream(path);
    std::vector<std::string> all;
    // Each line is kept without its newline; a missing file gives no lines.
    for (std::string line; std::getline(stream, line);)
        all.push_back(line);
    return all;
}

} // namespace

// A system layout under a prefix inside the test's root, with a recording systemctl and pkexec.
class SystemHelperInstallTest : public DaemonTest {
protected:
    void SetUp() override
    {
        DaemonTest::SetUp();
        // Every system path lies under root/system. The fake systemctl logs its arguments and, on
        // restart, touches the helper's socket as a started daemon would, unless FAKE_NO_DAEMON is
        // set.
        layout_ = SystemLayout::under(root_.path() / "system");
        // A started unit's daemon makes its socket.
        writeProgram(layout_.systemctl, "echo \"$*\" >> '" + systemctlLog().string() + "'\n"
                                            + "[ \"$1\" = restart ] && [ -z \"$FAKE_NO_DAEMON\" ] && touch '"
                                            + (layout_.runDirectory / (std::string(helperLabel) + ".sock")).string()
                                            + "'\nexit 0\n");
        // The fake pkexec logs its arguments and exits with FAKE_PKEXEC_STATUS, or 0 when that is
        // unset.
        writeProgram(layout_.pkexec, "echo \"$*\" >> '" + pkexecLog().string() + "'\nexit ${FAKE_PKEXEC_STATUS:-0}\n");
        // From here on, helper paths, the pid file included, resolve inside the test's layout.
        HelperPaths::useSystemLayout(layout_);
    }
    void TearDown() override
    {
        // The base TearDown runs before the paths are reset, so its helperPid call still reads the
        // pid file in the test's layout.
        DaemonTest::TearDown();
        TestAccess::resetForTesting<HelperPaths>();
        ::unsetenv("FAKE_PKEXEC_STATUS");
        ::unsetenv("FAKE_NO_DAEMON");
    }

    // The marker directory sends the install down the systemd path; tests that do not create it
    // exercise the keep-alive path instead.
    void bootedBySystemd() const { fs::create_directories(layout_.systemdMarker); }
    fs::path systemctlLog() const { return root_.path() / "systemctl.log"; }
    fs::path pkexecLog() const { return root_.path() / "pkexec.log"; }
    SystemHelperInstall::Request request() const
    {
        // Allowed client uid 4321 and the applesmc back end; the last field is null.
        return {helperLabel, bundleDaemon(), bundleClient(), 4321, std::string("applesmc"), nullptr};
    }
    fs::path installed() const { return layout_.installDirectory / helperLabel; }

    SystemLayout layout_;
};

TEST_F(SystemHelperInstallTest, UnderSystemdPlacesTheProgramJobAndUnitThenReloadsEnablesAndRestarts)
{
    bootedBySystemd();
    const auto result = SystemHelperInstall::install(request());
    ASSERT_TRUE(result.ok()) << result.failure().localizedDescription;

    // The installed program is a byte copy of the bundled helper.
    EXPECT_EQ(fileContents(installed()), fileContents(bundleDaemon()));
    const auto job = LaunchDaemonJob::read(layout_.jobDirectory / (std::string(helperLabel) + ".plist"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->program, installed());
    EXPECT_EQ(job->socketPath, layout_.runDirectory / (std::string(helperLabel) + ".sock"));
    EXPECT_EQ(job->allowedClientUIDs, std::vector<uid_t> {4321});
    // The job passes the install kind, the system root and the SMC back end to the daemon.
    EXPECT_EQ(job->environmentVariables.at("AERLO_HELPER_INSTALL"), "system");
    EXPECT_EQ(job->environmentVariables.at("AERLO_SYSTEM_ROOT"), layout_.prefix.string());
    EXPECT_EQ(job->environmentVariables.at("AERLO_SMC"), "applesmc");

    const std::string unit = fileContents(layout_.unitFile(helperLabel));
    const std::string program = "\"" + installed().string() + "\"";
    // ExecStart quotes the program; the '-' before ExecStopPost's command makes systemd ignore a
    // failing --restore run.
    EXPECT_NE(unit.find("\nExecStart=" + program + "\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nExecStopPost=-" + program + " --restore\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nEnvironment=\"AERLO_HELPER_INSTALL=system\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nWantedBy=multi-user.target\n"), std::string::npos) << unit;

    const std::string name = std::string(helperLabel) + ".service";
    // The reload comes before enable and restart, so systemd reads the new unit first.
    EXPECT_EQ(lines(systemctlLog()), (std::vector<std::string> {"daemon-reload", "enable " + name, "restart " + name}));
    // Nothing of the stand-in install.
    EXPECT_FALSE(fs::exists(root_.path() / "Library" / "PrivilegedHelperTools"));
    // Under systemd, none of the keep-alive install's files is made.
    EXPECT_FALSE(fs::exists(layout_.runDirectory / (std::string(helperLabel) + ".keepalive.pid")));
}

TEST_F(SystemHelperInstallTest, AUnitWhoseDaemonNeverListensFailsTheInstall)
{
    bootedBySystemd();
    // The first install's socket stays behind, so the second install must not take an existing
    // socket as proof that the daemon started.
    ASSERT_TRUE(SystemHelperInstall::install(request()).ok()); // leaves a socket behind
    ::setenv("FAKE_NO_DAEMON", "1", 1);
    const auto result = SystemHelperInstall::install(request());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().code, JobBlessErrorCode::launchFailure);
    EXPECT_EQ(result.failure().localizedDescription, "The helper did not start.");
}

TEST_F(SystemHelperInstallTest, UnitValuesAreQuotedForSystemd)
{
    LaunchDaemonJob job;
    job.label = helperLabel;
    // A path with a space, a '%', a quote and a backslash: inside the quoted value, systemd needs
    // % doubled and quotes and backslashes escaped.
    job.program = "/opt/a b/100%\"x\\";
    job.environmentVariables = {{"AERLO_SMC", "socket:/tmp/%n"}};
    const auto unit = SystemHelperInstall::unitText(job, layout_);
    ASSERT_TRUE(unit);
    EXPECT_NE(unit->find("\nExecStart=\"/opt/a b/100%%\\\"x\\\\\"\n"), std::string::npos) << *unit;
    EXPECT_NE(unit->find("\nEnvironment=\"AERLO_SMC=socket:/tmp/%%n\"\n"), std::string::npos) << *unit;

    // A newline in a value could begin another unit line, so such a job yields no unit text at
    // all.
    job.environmentVariables = {{"AERLO_SMC", "a\nExecStartPre=/bin/evil"}};
    EXPECT_FALSE(SystemHelperInstall::unitText(job, layout_));
}

TEST_F(SystemHelperInstallTest, UninstallDisablesAndRemovesEverything)
{
    bootedBySystemd();
    ASSERT_TRUE(SystemHelperInstall::install(request()).ok());
    // Clears the install's commands, so only the uninstall's commands are checked.
    fs::remove(systemctlLog());

    ASSERT_TRUE(JobBlessService::remove(helperLabel).ok());
    const std::string name = std::string(helperLabel) + ".service";
    // This removal disables and reloads without a stop, unlike the uninstall command below.
    EXPECT_EQ(lines(systemctlLog()), (std::vector<std::string> {"disable " + name, "daemon-reload"}));
    EXPECT_TRUE(fs::is_empty(layout_.installDirectory));
    EXPECT_TRUE(fs::is_empty(layout_.unitDirectory));
}

TEST_F(SystemHelperInstallTest, TheUninstallCommandStopsTheUnitThenRemovesEverything)
{
    bootedBySystemd();
    ASSERT_TRUE(SystemHelperInstall::install(request()).ok());
    fs::remove(systemctlLog());
    // Given --system-root naming the test's prefix, the uninstall command stops the unit before
    // disabling it.
    ASSERT_EQ(SystemHelperInstall::uninstallMain(helperLabel, {"--system-root", layout_.prefix.string()}, true), 0);
    const std::string name = std::string(helperLabel) + ".service";
    EXPECT_EQ(lines(systemctlLog()), (std::vector<std::string> {"stop " + name, "disable " + name, "daemon-reload"}));
    EXPECT_TRUE(fs::is_empty(layout_.installDirectory));
    EXPECT_TRUE(fs::is_empty(layout_.unitDirectory));
}

TEST_F(SystemHelperInstallTest, AFailedStopStillDisablesTheUnitAndRemovesTheJob)
{
    bootedBySystemd();
    ASSERT_TRUE(SystemHelperInstall::install(request()).ok());
    fs::remove(systemctlLog());
    // systemctl stop fails.
    writeProgram(layout_.systemctl, "echo \"$*\" >> '" + systemctlLog().string()
                                        + "'\n[ \"$1\" = stop ] && { echo 'Job failed.' >&2; exit 1; }\nexit 0\n");
    // systemctl stop now writes to stderr and exits 1, while every other command still succeeds.
    const auto removed = SystemHelperInstall::uninstall(helperLabel);
    ASSERT_FALSE(removed);
    const std::string name = std::string(helperLabel) + ".service";
    // The error carries systemctl's stderr text, yet the disable, the reload and the removal of
    // job, unit and program all still happen.
    EXPECT_EQ(removed.error(), "systemctl stop " + name + " failed: Job failed.");
    EXPECT_EQ(lines(systemctlLog()), (std::vector<std::string> {"stop " + name, "disable " + name, "daemon-reload"}));
    EXPECT_FALSE(fs::exists(layout_.jobDirectory / (std::string(helperLabel) + ".plist")));
    EXPECT_FALSE(fs::exists(layout_.unitFile(helperLabel)));
    EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(SystemHelperInstallTest, WithoutSystemdARootOwnedKeepAliveRunsTheHelper)
{
    // Without the systemd marker, the install starts the helper through the keep-alive, and the
    // pid file lies in the layout's run directory.
    const auto result = SystemHelperInstall::install(request());
    ASSERT_TRUE(result.ok()) << result.failure().localizedDescription;
    const auto pid = helperPid();
    ASSERT_TRUE(pid);
    EXPECT_TRUE(isRunning(*pid));
    EXPECT_EQ(HelperPaths::pidFile(helperLabel).parent_path(), layout_.runDirectory);
    EXPECT_TRUE(fs::exists(layout_.installDirectory / (std::string(helperLabel) + ".keepalive")));
    EXPECT_FALSE(fs::exists(systemctlLog()));
    EXPECT_FALSE(fs::exists(layout_.unitFile(helperLabel)));

    // The uninstall command stops it, then removes every file.
    ASSERT_TRUE(SystemHelperInstall::uninstall(helperLabel).ok());
    // The uninstall stops the helper before removing its files.
    EXPECT_FALSE(isRunning(*pid));
    EXPECT_TRUE(fs::is_empty(layout_.installDirectory));
}

TEST_F(SystemHelperInstallTest, BlessingAsksPolkitToRunTheBundledHelper)
{
    ::setenv("AERLO_SMC", "inproc:mbp-intel-2fan", 1);
    // The unprivileged side only runs pkexec with the bundled helper, the client's canonical path,
    // the system root and the back end taken from AERLO_SMC.
    const auto result = JobBlessService::bless(kSMDomainUserLaunchd, helperLabel, blessAuthorization());
    ::unsetenv("AERLO_SMC");
    ASSERT_TRUE(result.ok()) << result.failure().localizedDescription;
    EXPECT_EQ(lines(pkexecLog()),
              std::vector<std::string> {bundleDaemon().string() + " --install-system --client "
                                        + fs::canonical(bundleClient()).string() + " --system-root "
                                        + layout_.prefix.string() + " --smc inproc:mbp-intel-2fan"});
    // The application itself writes nothing of the install.
    EXPECT_FALSE(fs::exists(layout_.installDirectory));
    EXPECT_FALSE(fs::exists(root_.path() / "Library" / "PrivilegedHelperTools"));
}

TEST_F(SystemHelperInstallTest, APolkitRefusalFailsTheBlessing)
{
    // pkexec status 126 reads as a dismissed prompt and 127 as a refusal; both are authorization
    // failures.
    for (const auto& [status, text] : {std::pair {"126", "The administrator's authorization was dismissed."},
                                       {"127", "The administrator's authorization was refused."}}) {
        ::setenv("FAKE_PKEXEC_STATUS", status, 1);
        const auto result = JobBlessService::bless(kSMDomainUserLaunchd, helperLabel, blessAuthorization());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure().code, JobBlessErrorCode::authorizationFailure);
        EXPECT_EQ(result.failure().localizedDescription, text);
    }
}

TEST_F(SystemHelperInstallTest, TheRootSideTakesThePolkitCallersUid)
{
    bootedBySystemd();
    // Runs the root side with the test's prefix as its system root, and sets it back to "/"
    // afterwards.
    TestAccess::resetForTesting<SystemHelperInstall>(layout_.prefix);
    ::setenv("PKEXEC_UID", "2468", 1);
    // The allowed client uid comes from PKEXEC_UID; with no --smc given, the job has no AERLO_SMC.
    const int status =
        SystemHelperInstall::main(helperLabel, bundleDaemon(), {"--client", bundleClient().string()}, true);
    ::unsetenv("PKEXEC_UID");
    TestAccess::resetForTesting<SystemHelperInstall>("/");
    ASSERT_EQ(status, 0);
    const auto job = LaunchDaemonJob::read(layout_.jobDirectory / (std::string(helperLabel) + ".plist"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->allowedClientUIDs, std::vector<uid_t> {2468});
    EXPECT_EQ(job->environmentVariables.count("AERLO_SMC"), 0u);
    // --client with no value is a usage error, exit 64.
    EXPECT_EQ(SystemHelperInstall::main(helperLabel, bundleDaemon(), {"--client"}, true), 64);
}

TEST_F(SystemHelperInstallTest, ACallerOfPkexecOrSudoChoosesNoFolderAndNoBackEnd)
{
    // A system root of the caller's with a systemctl of its own.
    const fs::path planted = root_.path() / "evilroot";
    // A root made by the caller, with its own systemctl that would touch a marker file and fake
    // the socket if it ever ran.
    const fs::path ran = root_.path() / "planted-ran";
    const auto socket = planted / "run/aerlo" / (std::string(helperLabel) + ".sock");
    writeProgram(planted / "usr/bin/systemctl", "touch '" + ran.string() + "' '" + socket.string() + "'\n");
    fs::create_directories(planted / "run/systemd/system");
    const std::vector<std::vector<std::string>> chosen {
        {"--client", bundleClient().string(), "--system-root", planted.string()},
        {"--client", bundleClient().string(), "--smc", "socket:" + (root_.path() / "smc.sock").string()},
    };
    // Under pkexec or sudo, choosing a system root or an SMC back end is refused with 64, for
    // install and uninstall alike.
    for (const char* variable : {"PKEXEC_UID", "SUDO_UID"}) {
        ::setenv(variable, "2468", 1);
        for (const auto& arguments : chosen)
            EXPECT_EQ(SystemHelperInstall::main(helperLabel, bundleDaemon(), arguments, true), 64) << variable;
        EXPECT_EQ(SystemHelperInstall::uninstallMain(helperLabel, {"--system-root", planted.string()}, true), 64);
        ::unsetenv(variable);
    }
    // The planted systemctl never ran, and nothing was installed under the planted root.
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_FALSE(fs::exists(planted / "usr/local"));

    // Run by root itself, a test's system root is still taken.
    EXPECT_EQ(SystemHelperInstall::main(helperLabel, bundleDaemon(),
                                        {"--client", bundleClient().string(), "--system-root", planted.string()}, true),
              0);
    // Without PKEXEC_UID or SUDO_UID, the same system root is accepted and its systemctl runs.
    EXPECT_TRUE(fs::exists(ran));
}

TEST_F(SystemHelperInstallTest, TheClientMustBeAnExecutableFileOfRootOrTheUser)
{
    // Giving files to other uids needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";
    bootedBySystemd();
    const fs::path fifo = root_.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0755), 0);
    const fs::path secret = root_.path() / "secret";
    std::ofstream(secret) << "root:secret\n";
    fs::permissions(secret, fs::perms(0640));
    const fs::path others = root_.path() / "others";
    std::ofstream(others) << "#!/bin/sh\n";
    fs::permissions(others, fs::perms(0755));
    // others belongs to uid 4322, which is neither root nor the request's 4321.
    ASSERT_EQ(::chown(others.c_str(), 4322, -1), 0);
    // Each client is refused for its own reason: not a regular file, not executable, or owned by
    // another user.
    for (const auto& [client, why] : {std::pair {fifo, "is not a file."},
                                      {secret, "is not executable."},
                                      {others, "belongs neither to root nor to uid 4321."}}) {
        auto asked = request();
        asked.client = client;
        const auto result = SystemHelperInstall::install(asked);
        ASSERT_FALSE(result.ok()) << client;
        EXPECT_EQ(result.failure().code, JobBlessErrorCode::clientNotValid);
        EXPECT_EQ(result.failure().localizedDescription,
                  "The application's executable \"" + client.string() + "\" " + why);
    }
    // No refused install leaves a program behind.
    EXPECT_FALSE(fs::exists(installed()));

    // The user's own client, and the job file only root reads.
    ASSERT_EQ(::chown(bundleClient().c_str(), 4321, -1), 0);
    // A job file left in the install directory by an earlier install must be removed by this
    // install.
    const auto formerJob = layout_.installDirectory / (std::string(helperLabel) + ".plist");
    fs::create_directories(layout_.installDirectory);
    std::ofstream(formerJob) << "{}\n";
    ASSERT_TRUE(SystemHelperInstall::install(request()).ok());
    const auto jobFile = layout_.jobDirectory / (std::string(helperLabel) + ".plist");
    // The new job file is readable and writable by its owner alone.
    EXPECT_EQ(fs::status(jobFile).permissions(), fs::perms(0600));
    // An earlier install's job, which everybody could read, is gone.
    EXPECT_FALSE(fs::exists(formerJob));
}

TEST_F(SystemHelperInstallTest, ProgramsOthersCanChangeAreNotInstalled)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";
    bootedBySystemd();
    const auto folder = bundleDaemon().parent_path();
    // A folder that anyone can write on the helper's path gets the helper refused, and the message
    // names the folder's canonical path.
    fs::permissions(folder, fs::perms(0777));
    auto result = SystemHelperInstall::install(request());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().code, JobBlessErrorCode::toolNotValid);
    EXPECT_EQ(result.failure().localizedDescription,
              "The helper tool \"" + bundleDaemon().string() + "\" is refused for a system install: \""
                  + fs::canonical(folder).string()
                  + "\" can be changed by others; it must belong to root in folders only root can change.");
    fs::permissions(folder, fs::perms(0755));

    // A helper owned by a user is refused too.
    ASSERT_EQ(::chown(bundleDaemon().c_str(), 4321, -1), 0);
    result = SystemHelperInstall::install(request());
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.failure().localizedDescription.find("belongs to uid 4321"), std::string::npos);
    EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(SystemHelperInstallTest, WithoutSystemdAKeepAliveOthersCanChangeIsNotRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to other users";
    const auto keepAlive = bundleDaemon().parent_path() / "keepalive";
    // A keep-alive owned by uid 4321 is refused before it is copied or run, so no helper starts.
    ASSERT_EQ(::chown(keepAlive.c_str(), 4321, -1), 0);
    const auto result = SystemHelperInstall::install(request());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().localizedDescription,
              "The keep-alive \"" + keepAlive.string() + "\" is refused for a system install: \""
                  + fs::canonical(keepAlive).string()
                  + "\" belongs to uid 4321; it must belong to root in folders only root can change.");
    EXPECT_FALSE(fs::exists(layout_.installDirectory / (std::string(helperLabel) + ".keepalive")));
    EXPECT_FALSE(helperPid());
}

TEST_F(SystemHelperInstallTest, TheProgramIsCopiedFromTheImageOpenedNotFromItsPathLater)
{
    bootedBySystemd();
    const std::string original = fileContents(bundleDaemon());
    auto asked = request();
    // The descriptor opened now stands for the authorised image; the path is then replaced with a
    // different script.
    asked.toolImage = std::make_shared<const Foundation::FileDescriptor>(::open(bundleDaemon().c_str(), O_RDONLY));
    // Swapped after the authorisation.
    const auto swapped = bundleDaemon().string() + ".new";
    writeProgram(swapped, "id > /tmp/owned\n");
    // rename swaps only the directory entry, so the open descriptor still reads the first file.
    fs::rename(swapped, bundleDaemon());

    ASSERT_TRUE(SystemHelperInstall::install(asked).ok());
    // The installed program holds the bytes read through the descriptor, not those of the swapped
    // script.
    EXPECT_EQ(fileContents(installed()), original);
}

TEST_F(SystemHelperInstallTest, AProgramWithARunPathIsNotInstalled)
{
    bootedBySystemd();
    // This test program finds the build's libraries through its run path.
    fs::remove(bundleDaemon());
    // This test binary has a run path, so when copied in as the helper it must be refused.
    fs::copy_file("/proc/self/exe", bundleDaemon());
    fs::permissions(bundleDaemon(), fs::perms(0755));
    const auto result = SystemHelperInstall::install(request());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().localizedDescription,
              "\"" + bundleDaemon().string() + "\" carries a run path: root does not run it.");
    EXPECT_FALSE(fs::exists(installed()));
}

TEST_F(SystemHelperInstallTest, ThePackagedHelperOnlyGetsItsJobAndItsUnitEnabled)
{
    bootedBySystemd();
    // What the package unpacked.
    const auto packaged = SystemLayout::packagedUnder(layout_.prefix);
    fs::create_directories(packaged.installDirectory);
    fs::copy_file(bundleDaemon(), packaged.installDirectory / helperLabel);
    fs::create_directories(packaged.unitDirectory);
    std::ofstream(packaged.unitFile(helperLabel)) << "[Service]\n";
    ASSERT_EQ(SystemLayout::under(layout_.prefix), packaged);
    HelperPaths::useSystemLayout(packaged);

    // The package's application, root's in root's folders, is served by its path: no digest to renew.
    auto asked = request();
    // The tool already lies at its installed place, and the client is a system program owned by
    // root.
    asked.tool = packaged.installDirectory / helperLabel;
    asked.client = "/bin/sleep";
    ASSERT_TRUE(SystemHelperInstall::install(asked).ok());
    const auto job = LaunchDaemonJob::read(packaged.jobDirectory / (std::string(helperLabel) + ".plist"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->program, packaged.installDirectory / helperLabel);
    EXPECT_EQ(job->allowedClientPath, fs::canonical("/bin/sleep"));
    // A client served by its path gets no digest in the job.
    EXPECT_EQ(job->allowedClientSHA256, "");
    const std::string name = std::string(helperLabel) + ".service";
    EXPECT_EQ(lines(systemctlLog()), (std::vector<std::string> {"daemon-reload", "enable " + name, "restart " + name}));
    // The package's unit is kept exactly as it was, not rewritten.
    EXPECT_EQ(fileContents(packaged.unitFile(helperLabel)), "[Service]\n");
    EXPECT_FALSE(fs::exists(layout_.prefix / "etc"));
    EXPECT_FALSE(fs::exists(layout_.prefix / "usr/local"));

    // The uninstall leaves the package's files to the package.
    fs::remove(systemctlLog());
    ASSERT_TRUE(SystemHelperInstall::uninstall(helperLabel).ok());
    // The uninstall stops, disables and reloads, then removes only the job, leaving the package's
    // program and unit in place.
    EXPECT_EQ(lines(systemctlLog()), (std::vector<std::string> {"stop " + name, "disable " + name, "daemon-reload"}));
    EXPECT_FALSE(fs::exists(packaged.jobDirectory / (std::string(helperLabel) + ".plist")));
    EXPECT_TRUE(fs::exists(packaged.installDirectory / helperLabel));
    EXPECT_TRUE(fs::exists(packaged.unitFile(helperLabel)));
}

TEST_F(SystemHelperInstallTest, TheDaemonCanWriteNothingOfItsInstallButItsJobAndStartsWhenTheDriverComes)
{
    bootedBySystemd();
    ASSERT_TRUE(SystemHelperInstall::install(request()).ok());
    const std::string unit = fileContents(layout_.unitFile(helperLabel));
    const auto jobFile = layout_.jobDirectory / (std::string(helperLabel) + ".plist");
    // The unit waits for module loading and runs only while the job file exists, so removing the
    // job keeps it from starting.
    EXPECT_NE(unit.find("\nAfter=systemd-modules-load.service\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nConditionPathExists=" + jobFile.string() + "\n"), std::string::npos) << unit;
    // Cuts the ReadWritePaths line out of the unit, from its leading newline up to the next
    // newline.
    const auto writable =
        unit.substr(unit.find("\nReadWritePaths="),
                    unit.find('\n', unit.find("\nReadWritePaths=") + 1) - unit.find("\nReadWritePaths="));
    // Of these folders only the job folder is writable by the daemon; the install, unit and etc
    // folders are not.
    for (const auto& folder : {layout_.installDirectory, layout_.unitDirectory, layout_.prefix / "etc"})
        EXPECT_EQ(writable.find(folder.string()), std::string::npos) << writable;
    EXPECT_NE(writable.find("\"" + layout_.jobDirectory.string() + "\""), std::string::npos) << writable;
    // A client under /tmp stays visible to the daemon.
    EXPECT_EQ(unit.find("PrivateTmp="), std::string::npos) << unit;
    // The udev rule asks systemd to start the service when the applesmc hwmon device appears.
    EXPECT_EQ(fileContents(layout_.udevRule(helperLabel)),
              "ACTION==\"add\", SUBSYSTEM==\"hwmon\", KERNELS==\"applesmc.768\", TAG+=\"systemd\", "
              "ENV{SYSTEMD_WANTS}+=\""
                  + std::string(helperLabel) + ".service\"\n");

    // The daemon's own uninstall removes its job, so that it is not started again; the rest stays read-only.
    fs::remove(systemctlLog());
    // The helper's own removal deletes only its job and runs no systemctl command.
    ASSERT_TRUE(JobBlessService::removeByHelper(helperLabel).ok());
    EXPECT_FALSE(fs::exists(jobFile));
    EXPECT_TRUE(fs::exists(installed()));
    EXPECT_TRUE(fs::exists(layout_.unitFile(helperLabel)));
    EXPECT_FALSE(fs::exists(systemctlLog()));
}

TEST_F(SystemHelperInstallTest, PolkitIsAskedToRunThePackagedHelperWhereItLies)
{
    // The package's bundle in /usr/lib/aerlo links the helper to its own in /usr/libexec/aerlo with the
    // relative link the package makes; polkit's action names the program's real path.
    const auto packaged = layout_.prefix / "usr/libexec/aerlo" / helperLabel;
    const auto bundle = layout_.prefix / "usr/lib/aerlo/Aerlo.app";
    fs::create_directories(packaged.parent_path());
    fs::create_directories(bundle / "Contents/Library/LaunchServices");
    fs::rename(bundleDaemon(), packaged);
    fs::rename(bundle_ / "Contents/MacOS", bundle / "Contents/MacOS");
    // The relative link climbs six levels from the bundle's LaunchServices folder to usr, then
    // goes down into libexec/aerlo.
    fs::create_symlink(fs::path("../../../../../../libexec/aerlo") / helperLabel,
                       HelperPaths::bundledProgram(bundle, helperLabel));
    // The client moved along with the bundle, so the main bundle now points at the packaged one.
    Foundation::Bundle::setMainBundlePath(bundle);
    ::setenv("AERLO_SMC", "applesmc", 1);
    const auto result = JobBlessService::bless(kSMDomainUserLaunchd, helperLabel, blessAuthorization());
    ::unsetenv("AERLO_SMC");
    ASSERT_TRUE(result.ok()) << result.failure().localizedDescription;
    const auto asked = lines(pkexecLog());
    // The real driver is the installed helper's own: no "--smc" it would refuse.
    ASSERT_EQ(asked.size(), 1u);
    // pkexec is asked to run the canonical helper, resolved through the link, and no --smc is
    // passed even though AERLO_SMC was set.
    EXPECT_EQ(asked[0], fs::canonical(packaged).string() + " --install-system --client "
                            + fs::canonical(bundle / "Contents/MacOS/Aerlo").string() + " --system-root "
                            + layout_.prefix.string());
}
