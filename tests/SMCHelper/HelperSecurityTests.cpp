/*
 * Tests the SMC helper's client checks and what they log. ClientVerifier admits a connecting peer
 * and later each sender. ClientFileIdentity confines the filesystem uid and parses group lines.
 * The daemon, behind its real socket, refuses wrong executables, malformed frames, forked or
 * exec'd impostors and floods from another uid. The size-capped HelperLog and the per-uid
 * RefusalSummary are tested as well. The pure verifier checks use FakeProc, a fake /proc tree
 * whose stat and exe link can be changed between calls. Socket tests go through HelperSocket,
 * built on HelperFixture's daemon, machine and log readers. Forked children report through a pipe
 * byte or their exit status, and tests that need root skip otherwise.
 */
#include "Platform/Foundation/FileDigest.h"
#include "Platform/Foundation/ManualClock.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/XPC/Connection.h"
#include "Platform/XPC/Socket.h"
#include "Tools/SMCHelper/ClientFileIdentity.h"
#include "Tools/SMCHelper/ClientVerifier.h"
#include "Tools/SMCHelper/RefusalSummary.h"
#include "tests/SMCHelper/HelperTestSupport.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Aerlo::ClientVerifier;
using Aerlo::HelperConfiguration;
using HelperTest::HelperFixture;
using HelperTest::logRecords;
using SystemPlatform::HelperPaths;

// Selector of the mode message; its two arguments are the fan id and the mode, as the F0Md and
// F1Md values checked after each call show.
constexpr const char* fanMode = "setFanModeWithId:mode:completion:";

// "pid (comm) state ppid …" with `start` as field 22.
std::string statLine(pid_t pid, unsigned long long start, const std::string& comm = "Aerlo")
{
    // Fields 1 to 3 are pid, comm in parentheses and state. The loop fills fields 4 to 21 with
    // their own numbers, so `start` lands as field 22, followed by 23 and 24. For example,
    // statLine(42, 7) gives "42 (Aerlo) S 4 5 … 21 7 23 24".
    std::string line = std::to_string(pid) + " (" + comm + ") S";
    for (int field = 4; field <= 21; ++field)
        line += " " + std::to_string(field);
    return line + " " + std::to_string(start) + " 23 24\n";
}

// A /proc of one made-up process: its stat and its exe link.
class FakeProc {
public:
    // The verifier is handed root() as its /proc, so every pid it inspects resolves under
    // <root>/proc.
    explicit FakeProc(const fs::path& root) : root_(root / "proc") {}

    // Creates or overwrites a pid's entry. exe is removed first because create_symlink fails when
    // the name exists, and remove simply returns false on the first call.
    void process(pid_t pid, const fs::path& executable, unsigned long long start)
    {
        const auto folder = root_ / std::to_string(pid);
        fs::create_directories(folder);
        std::ofstream(folder / "stat") << statLine(pid, start);
        fs::remove(folder / "exe");
        fs::create_symlink(executable, folder / "exe");
    }
    // Rewrites only stat, leaving exe as it was, which models a new process under the same pid
    // running the same program. It needs process() to have made the folder first; otherwise the
    // ofstream fails to open and nothing is written.
    void restart(pid_t pid, unsigned long long start)
    {
        std::ofstream(root_ / std::to_string(pid) / "stat") << statLine(pid, start);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

TEST(ClientVerifierTest, StartTimeIsFieldTwentyTwoWhateverTheCommandName)
{
    EXPECT_EQ(ClientVerifier::startTime(statLine(42, 987654321)), 987654321u);
    // The comm itself holds ") (", spaces and "S 1", so fields must be counted from the last
    // closing parenthesis for 7 to be found as field 22.
    EXPECT_EQ(ClientVerifier::startTime(statLine(42, 7, "a) (b c) S 1")), 7u);
    EXPECT_EQ(ClientVerifier::startTime("42 (short) S 1 2 3"), std::nullopt);
    EXPECT_EQ(ClientVerifier::startTime("no parenthesis"), std::nullopt);
    // The replace turns the " 1" of "… 21 1 23 24" into " x", so field 22 is present but not a
    // number, and no start time comes out.
    EXPECT_EQ(ClientVerifier::startTime(statLine(42, 1).replace(statLine(42, 1).find(" 1 23"), 2, " x")), std::nullopt);
}

TEST(ClientVerifierTest, ChecksUidExecutablePathDigestAndTheProcessThatConnected)
{
    TempRoot root;
    FakeProc proc(root.path());
    const auto client = root.path() / "Aerlo.app/Contents/MacOS/Aerlo";
    const auto other = root.path() / "other";
    fs::create_directories(client.parent_path());
    std::ofstream(client) << "fake client\n";
    std::ofstream(other) << "fake client\n"; // the same bytes at another path
    const auto impostor = root.path() / "Aerlo.app/Contents/MacOS/Impostor";
    std::ofstream(impostor) << "another program\n";
    // Process 100's exe points at this symlink rather than at the client, so admission depends on
    // resolving the link to the canonical allowed path.
    fs::create_symlink(client, root.path() / "link-to-client");

    HelperConfiguration configuration;
    configuration.allowedClientUIDs = {501};
    configuration.allowedClientPath = fs::canonical(client);
    // SHA-256 of "fake client\n".
    configuration.allowedClientSHA256 = "68263aa24ab22d93b521f6a431d85c1d032b747560bd0e628f7bf7b7ec63f65f";
    ClientVerifier verifier(configuration, proc.root());

    // The second member of each triple is the uid, as the refusal of {100, 0, 0} on uid 0 shows.
    proc.process(100, root.path() / "link-to-client", 5000);
    EXPECT_TRUE(verifier.admitPeer({100, 501, 20}));
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));
    // Admission records the start time read from field 22 of the fake stat, here 5000, for later
    // sender checks.
    EXPECT_EQ(verifier.verifiedStartTime(100), 5000u);
    EXPECT_EQ(verifier.admitPeer({100, 0, 0}).error(), "uid 0 is not an allowed client");

    proc.process(101, other, 5001);
    // Identical bytes at another path are refused on the path alone, before any digest comparison.
    EXPECT_EQ(verifier.admitPeer({101, 501, 20}).error(), "the executable " + fs::canonical(other).string()
                                                              + " of process 101 is not the allowed client "
                                                              + fs::canonical(client).string());
    // No /proc entry was made for 102, so nothing can be read about it.
    EXPECT_EQ(verifier.admitPeer({102, 501, 20}).error(), "process 102 cannot be inspected");

    // Only the process that connected may write on its connection, even one running the client.
    proc.process(104, root.path() / "link-to-client", 5004);
    // Both 100 and 104 run the client, yet on 100's connection a sender must match the admitted
    // peer in pid and uid.
    EXPECT_TRUE(verifier.admitPeer({104, 501, 20}));
    EXPECT_EQ(verifier.admitSender({100, 501, 20}, {104, 501, 20}).error(),
              "process 104 (uid 501) wrote on the connection of process 100");
    EXPECT_EQ(verifier.admitSender({100, 501, 20}, {100, 502, 20}).error(),
              "process 100 (uid 502) wrote on the connection of process 100");

    // The allowed path with other contents (replaced after installation) is a new image: refused on
    // the connection admitted before, checked again on a new one.
    fs::remove(client);
    std::ofstream(client) << "patched client\n";
    EXPECT_EQ(verifier.admitSender({100, 501, 20}, {100, 501, 20}).error(),
              "process 100 runs another image than when it was admitted");
    EXPECT_EQ(verifier.admitPeer({100, 501, 20}).error(), "the executable " + fs::canonical(client).string()
                                                              + " of process 100 does not have the recorded SHA-256");
    // Putting the original bytes back and admitting again lets the existing connection pass once
    // more.
    fs::remove(client);
    std::ofstream(client) << "fake client\n";
    EXPECT_TRUE(verifier.admitPeer({100, 501, 20}));
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));

    // The process that connected runs another program (an exec): refused.
    proc.process(100, impostor, 5000);
    EXPECT_EQ(verifier.admitSender({100, 501, 20}, {100, 501, 20}).error(),
              "process 100 runs another image than when it was admitted");
    // Re-pointing the link back restores the match, so the image is compared at each message
    // rather than latched as refused.
    proc.process(100, root.path() / "link-to-client", 5000);
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));

    // Another process under the pid of the one that connected.
    proc.restart(100, 6000);
    EXPECT_EQ(verifier.admitSender({100, 501, 20}, {100, 501, 20}).error(),
              "process 100 is not the process that connected");
    EXPECT_TRUE(verifier.admitPeer({100, 501, 20})); // a new connection of its own
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));

    // The impostor path differs from the allowed path, so this is refused like process 101,
    // whatever its start time.
    proc.process(103, impostor, 1);
    EXPECT_FALSE(verifier.admitPeer({103, 501, 20}));
}

TEST(ClientVerifierTest, AHardLinkChmodOrTouchOfTheImageKeepsTheClientButOtherBytesInTheSameFileDoNot)
{
    TempRoot root;
    FakeProc proc(root.path());
    const auto client = root.path() / "Aerlo.app/Contents/MacOS/Aerlo";
    fs::create_directories(client.parent_path());
    std::ofstream(client) << "fake client\n";
    HelperConfiguration configuration;
    configuration.allowedClientUIDs = {501};
    configuration.allowedClientPath = fs::canonical(client);
    configuration.allowedClientSHA256 = "68263aa24ab22d93b521f6a431d85c1d032b747560bd0e628f7bf7b7ec63f65f";
    ClientVerifier verifier(configuration, proc.root());
    // Here exe points straight at the client file, so any later change to that file is what the
    // sender check sees.
    proc.process(100, client, 5000);
    ASSERT_TRUE(verifier.admitPeer({100, 501, 20}));

    // Each of these changes only the file's ctime (and a touch its mtime).
    fs::create_hard_link(client, root.path() / "hard-link");
    // Adding a hard link raises the link count and so the ctime, but the admitted image must still
    // match.
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));
    fs::permissions(client, fs::perms::owner_all);
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));
    fs::last_write_time(client, fs::last_write_time(client) - std::chrono::hours(1));
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));

    // The same file written over with other bytes is another program.
    std::ofstream(client, std::ios::trunc) << "other client\n";
    EXPECT_EQ(verifier.admitSender({100, 501, 20}, {100, 501, 20}).error(),
              "process 100 runs another image than when it was admitted");
    // Writing the original bytes back into the same file matches the recorded image again.
    std::ofstream(client, std::ios::trunc) << "fake client\n";
    EXPECT_TRUE(verifier.admitSender({100, 501, 20}, {100, 501, 20}));

    // Another file with the same bytes is another image too.
    fs::remove(client);
    // The copy gets back the original path and bytes as a new file, and is still refused. The
    // recorded image is tied to the file as well as to its bytes.
    fs::copy_file(root.path() / "hard-link", client);
    EXPECT_EQ(verifier.admitSender({100, 501, 20}, {100, 501, 20}).error(),
              "process 100 runs another image than when it was admitted");
}

// The daemon in this process behind its real socket, with /proc as it is.
class HelperSocket : public HelperFixture {
protected:
    // Sends one mode message and waits for its outcome: "reply:<text>" or "error".
    std::string forceFan0()
    {
        // The outcome is set by exactly one handler: a reply becomes "reply:" plus its text, with
        // "null" when there is none, so "reply:" alone means an empty reply text.
        XPC::Connection connection(HelperTest::label);
        connection.resume();
        std::promise<std::string> outcome;
        connection.send(
            XPC::MessageCodec::makeRequest(fanMode, {0, 1}),
            [&](std::optional<std::string> text) { outcome.set_value("reply:" + text.value_or("null")); },
            [&](const XPC::Error&) { outcome.set_value("error"); });
        auto future = outcome.get_future();
        // After five seconds without an outcome the call gives up with "timeout" instead of
        // blocking the test.
        if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
            return "timeout";
        return future.get();
    }

    // Writes `bytes` on a fresh connection; true when the daemon then closes it.
    bool closedAfter(const std::string& bytes)
    {
        int error = 0;
        // Goes under XPC::Connection to the raw socket, so arbitrary bytes can be written after
        // the greeting.
        auto socket = XPC::Socket::connect(HelperPaths::socket(HelperTest::label),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(2), error);
        // A connection that fails, or that is not admitted within 2000, counts as not closed by
        // the daemon, so the caller's expectation fails.
        if (!socket || !HelperTest::admitted(socket->fd(), 2000))
            return false;
        const auto result = socket->writeAll(bytes, std::chrono::steady_clock::now() + std::chrono::seconds(2), error);
        // peerGone is accepted because the daemon may close the socket while a long frame, such as
        // the oversize one, is still being written.
        if (result != XPC::Socket::WriteResult::written && result != XPC::Socket::WriteResult::peerGone)
            return false;
        // Each try waits up to 2 ms for input and reads one byte; a return of 0 or -2 from read is
        // taken as the daemon having closed the connection.
        return HelperTest::eventually([&] {
            char byte = 0;
            pollfd entry {socket->fd(), POLLIN, 0};
            ::poll(&entry, 1, 2);
            const auto n = socket->read(&byte, 1);
            return n == 0 || n == -2;
        });
    }
};

TEST(ClientVerifierTest, AJobWithoutADigestServesOnlyAClientThatOnlyRootCanChange)
{
    // Only a root-owned executable qualifies for service without a digest, so a non-root run
    // cannot set this up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the client must belong to this process's user, root";
    TempRoot root;
    FakeProc proc(root.path());
    // A packaged application: root's, in folders only root can change.
    const auto packaged = fs::canonical("/bin/sleep");
    HelperConfiguration configuration;
    configuration.allowedClientUIDs = {501};
    configuration.allowedClientPath = packaged;
    // No allowedClientSHA256 is set; /bin/sleep is admitted because it and its folders are root's
    // alone.
    ClientVerifier verifier(configuration, proc.root());
    proc.process(100, packaged, 5000);
    EXPECT_TRUE(verifier.admitPeer({100, 501, 20}));

    // The same program in a folder others may write to keeps needing a digest.
    fs::create_directories(root.path() / "shared");
    // Mode 01777 makes the folder writable by all, with the sticky bit, so the root-owned copy
    // inside it fails the root-alone rule.
    fs::permissions(root.path() / "shared", fs::perms(01777));
    const auto copy = root.path() / "shared" / "sleep";
    fs::copy_file(packaged, copy);
    configuration.allowedClientPath = fs::canonical(copy);
    ClientVerifier strict(configuration, proc.root());
    proc.process(101, copy, 5001);
    EXPECT_EQ(strict.admitPeer({101, 501, 20}).error(), "the executable " + fs::canonical(copy).string()
                                                            + " of process 101 has no recorded SHA-256 and is not "
                                                              "root's alone");
}

TEST(ClientFileIdentityTest, TheConfinedDaemonTakesNoFileSystemUserButItsOwnAndItsClients)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to take another user's identity";
    // In a child: the filter holds for the rest of a process's life.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // setfsuid with (uid_t)-1 changes nothing on Linux and returns the current filesystem uid,
        // so now() only reads it.
        const auto now = [] { return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))); };
        // Each failed check sets its own bit (1, 2, 4, 8), and a failed confine exits with 64, so
        // the parent's exit code shows which step broke.
        int status = 0;
        ::setfsuid(4321); // allowed before the filter
        status |= now() == 4321 ? 0 : 1;
        ::setfsuid(0);
        if (!Aerlo::ClientFileIdentity::confine({1234}))
            ::_exit(64);
        ::setfsuid(4321);
        status |= now() == 0 ? 0 : 2;
        ::setfsuid(1234);
        status |= now() == 1234 ? 0 : 4;
        ::setfsuid(0);
        status |= now() == 0 ? 0 : 8;
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ClientFileIdentityTest, AProcessWhoseGroupsDifferIsLookedAtWithTheThreadsOwnIdentity)
{
    // A single group comes back only when all four Gid fields agree, here 100.
    EXPECT_EQ(Aerlo::ClientFileIdentity::singleGroup("Name:\tx\nUid:\t1\t1\t1\t1\nGid:\t100\t100\t100\t100\n"), 100u);
    // Gid fields that differ give no single group, and so does status text with no Gid line.
    EXPECT_EQ(Aerlo::ClientFileIdentity::singleGroup("Name:\tx\nGid:\t100\t0\t100\t0\n"), std::nullopt);
    EXPECT_EQ(Aerlo::ClientFileIdentity::singleGroup("Name:\tx\n"), std::nullopt);
}

TEST_F(HelperSocket, TheAllowedClientIsServed)
{
    // The configuration admits this test program itself, so the message should be applied and F0Md
    // become 1.
    makeDaemon(HelperTest::configurationForThisProcess());
    EXPECT_EQ(forceFan0(), "reply:");
    EXPECT_EQ(machine.device->value("F0Md"), 1);
    EXPECT_TRUE(logRecords("refused").empty());
}

TEST_F(HelperSocket, AClientWithAnotherExecutableIsRefused)
{
    auto configuration = HelperTest::configurationForThisProcess();
    // A path under the temporary root that the test program does not run from, so the check at the
    // door fails on the executable path.
    configuration.allowedClientPath = root.path() / "Applications/Aerlo.app/Contents/MacOS/Aerlo";
    makeDaemon(configuration);

    EXPECT_EQ(forceFan0(), "error");
    EXPECT_EQ(machine.device->value("F0Md"), 0);
    // An empty list of written keys shows the refused message never reached the device.
    EXPECT_EQ(machine.writtenKeys(), std::vector<std::string> {});
    EXPECT_TRUE(logRecords("message").empty());
    const auto refused = logRecords("refused");
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0]["pid"], ::getpid());
    EXPECT_EQ(refused[0]["reason"], "the executable " + HelperTest::testProgram().string() + " of process "
                                        + std::to_string(::getpid()) + " is not the allowed client "
                                        + configuration.allowedClientPath.string());
    // The refusal closes only that connection; the daemon keeps listening.
    EXPECT_TRUE(daemon->isListening());

    // Same path, another digest.
    daemon.reset();
    configuration = HelperTest::configurationForThisProcess();
    configuration.allowedClientSHA256 = std::string(64, '0');
    makeDaemon(configuration);
    EXPECT_EQ(forceFan0(), "error");
    EXPECT_EQ(machine.device->value("F0Md"), 0);
}

TEST_F(HelperSocket, OversizeAndMalformedFramesCloseTheConnectionAndChangeNothing)
{
    makeDaemon(HelperTest::configurationForThisProcess());
    const std::string mebibyte(1 << 20, '{');
    // Big-endian length 0x00100000, a length announced without the body needing to be valid.
    const std::string header {0x00, 0x10, 0x00, 0x00}; // 1 MiB
    // The length prefix sets only its low byte, so each payload must be shorter than 256 bytes.
    // For example, frame("[]") is bytes 0, 0, 0, 2 followed by "[]".
    const auto frame = [](const std::string& payload) {
        return std::string {0, 0, 0, static_cast<char>(payload.size())} + payload;
    };
    const std::string notJSON = frame("hello");
    const std::string notObject = frame("[]");
    const std::string wrongKeys = frame("{\"sel\":\"x\"}");
    // Each frame goes out on its own connection, and each must be closed by the daemon.
    for (const auto& bytes : {header + mebibyte, notJSON, notObject, wrongKeys})
        EXPECT_TRUE(closedAfter(bytes)) << bytes.size();

    EXPECT_EQ(machine.writtenKeys(), std::vector<std::string> {});
    EXPECT_TRUE(logRecords("message").empty());
    const auto closed = logRecords("closed");
    // One closed record per bad frame, in the order sent; the non-object case is counted but its
    // reason is not compared.
    ASSERT_EQ(closed.size(), 4u);
    for (const auto& record : closed)
        EXPECT_EQ(record["pid"], ::getpid());
    EXPECT_EQ(closed[0]["reason"], std::string(XPC::MessageCodec::describe(XPC::DecodeError::oversizeLength)));
    EXPECT_EQ(closed[1]["reason"], std::string(XPC::MessageCodec::describe(XPC::DecodeError::notJSON)));
    EXPECT_EQ(closed[3]["reason"], "malformed request");

    // The daemon survives and serves the next client.
    EXPECT_EQ(forceFan0(), "reply:");
    EXPECT_EQ(machine.device->value("F0Md"), 1);
}

} // namespace

using HelperTest::connectTo;
using HelperTest::executableOf;
using HelperTest::frameOf;
using HelperTest::replied;

TEST_F(HelperSocket, AForeignProcessThatForksAndExecsTheClientIsNeverServedUnderLoad)
{
    // The allowed client is a real program the attacker can run: sleep.
    const auto sleep = fs::canonical("/bin/sleep");
    auto configuration = HelperTest::configurationForThisProcess();
    configuration.allowedClientPath = sleep;
    // The digest is taken from the real file, so path and digest both match and only the tie
    // between connection and process can refuse.
    configuration.allowedClientSHA256 = Foundation::FileDigest::sha256(sleep).value_or("");
    makeDaemon(configuration);
    const auto socket = HelperPaths::socket(HelperTest::label);
    // Two frames are written in one send, so the daemon may read both before judging the second.
    const std::string attack = frameOf(R"({"id":1,"sel":"setFanModeWithId:mode:completion:","args":[0,1]})")
                               + frameOf(R"({"id":2,"sel":"versionWithCompletion:","args":[]})");

    // Connection load: this process (not the client) connects over and over.
    std::atomic<bool> loading {true};
    // Connections from this process, which is not the allowed client, are opened and closed at
    // once to keep the daemon's accept path busy during the rounds.
    std::thread load([&] {
        while (loading)
            if (const int fd = connectTo(socket); fd >= 0)
                ::close(fd);
    });
    int served = 0;
    // Each round forks a stranger that connects as the test program. It hands its socket to a
    // child and then execs sleep. The child writes only once the stranger runs sleep, so the door
    // check can see sleep while the sender is the child.
    for (int round = 0; round < 100; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t stranger = ::fork();
        ASSERT_GE(stranger, 0);
        if (stranger == 0) {
            // The stranger connects, leaves its child the socket, and becomes the allowed client.
            const int fd = connectTo(socket);
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(ready[0]);
                const pid_t parent = ::getppid();
                // Waits at most 2000 × 500 µs, about one second, for the parent's exe to become
                // sleep, then writes regardless.
                for (int i = 0; i < 2000 && executableOf(parent) != sleep.string(); ++i)
                    ::usleep(500);
                const bool written = ::send(fd, attack.data(), attack.size(), MSG_NOSIGNAL) == ssize_t(attack.size());
                // Served: a reply after the greeting of an admitted connection.
                const char verdict = !written ? 'w' : HelperTest::admitted(fd, 1000) && replied(fd, 1000) ? 'R' : 'n';
                (void)!::write(ready[1], &verdict, 1);
                ::_exit(0);
            }
            ::execl(sleep.c_str(), "sleep", "5", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        char verdict = 0;
        // The verdict byte both reports the round and makes the parent wait for the child before
        // killing the sleeping stranger.
        ASSERT_EQ(::read(ready[0], &verdict, 1), 1) << "round " << round;
        ::close(ready[0]);
        ::kill(stranger, SIGKILL);
        ::waitpid(stranger, nullptr, 0);
        if (verdict == 'R')
            ++served;
    }
    loading = false;
    load.join();
    EXPECT_EQ(served, 0);
    EXPECT_EQ(machine.device->value("F0Md"), 0);
    EXPECT_EQ(machine.writtenKeys(), std::vector<std::string> {});
    EXPECT_TRUE(logRecords("message").empty());
    // Counts connections admitted at the door because the stranger already ran sleep, then closed
    // because the sender was its child.
    std::size_t admittedThenRefused = 0;
    for (const auto& record : logRecords("closed"))
        if (record["reason"].get<std::string>().find(" wrote on the connection of process ") != std::string::npos)
            ++admittedThenRefused;
    // Kept as a reported figure only; the pass criteria are that nothing was served or written.
    RecordProperty("admittedThenRefused", static_cast<int>(admittedThenRefused));
    std::cout << "[ figures  ] 100 impersonations, " << admittedThenRefused
              << " admitted at the door and refused on their first message, 0 served\n";
}

TEST_F(HelperSocket, AVerifiedClientThatExecsAnotherProgramIsRefusedOnItsNextMessageAndItsFansRestored)
{
    makeDaemon(HelperTest::configurationForThisProcess());
    const auto socket = HelperPaths::socket(HelperTest::label);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t client = ::fork();
    ASSERT_GE(client, 0);
    if (client == 0) {
        // The genuine client (this test program) forces fan 1, then runs a shell that writes on its socket.
        const int fd = HelperTest::connectAdmitted(socket);
        const std::string force = frameOf(R"({"id":1,"sel":"setFanModeWithId:mode:completion:","args":[1,1]})");
        // The first message comes from the genuine test program and must be served, setting fan 1
        // to mode 1.
        const bool served = ::send(fd, force.data(), force.size(), MSG_NOSIGNAL) > 0 && replied(fd, 2000);
        (void)!::write(ready[1], served ? "s" : "x", 1);
        ::dup2(fd, 3);
        ::execl(
            "/bin/sh", "sh", "-c",
            R"(printf '\000\000\000\105{"id":2,"sel":"setFanModeWithId:mode:completion:","args":[0,1]}' >&3; exec sleep 5)",
            static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char served = 0;
    ASSERT_EQ(::read(ready[0], &served, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(served, 's');
    // Waits until the daemon has logged closing the connection after the shell's message.
    ASSERT_TRUE(HelperTest::eventually([] { return !logRecords("closed").empty(); }));
    // Cut off while it still runs: the fan it forced is restored then, not when it ends.
    const auto restores = logRecords("restore");
    // Whether the client still runs and fan 1's mode are sampled before the kill, so the restore
    // is shown to come with the refusal, not with the process ending.
    const bool running = ::kill(client, 0) == 0;
    // value_or(-1) makes a missing key fail the comparison with 0 instead of passing.
    const double fan1 = machine.device->value("F1Md").value_or(-1);
    ::kill(client, SIGKILL);
    ::waitpid(client, nullptr, 0);
    const auto closed = logRecords("closed").at(0);
    EXPECT_EQ(closed["pid"], client);
    // After exec the process runs /bin/sh instead of the admitted image, even though pid and uid
    // are unchanged.
    EXPECT_EQ(closed["reason"], "process " + std::to_string(client) + " runs another image than when it was admitted");
    EXPECT_TRUE(running);
    EXPECT_EQ(fan1, 0);
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0]["reason"], "client refused");
    EXPECT_EQ(restores[0]["pid"], client);
    // Only fan 1, the one this client forced, is restored.
    EXPECT_EQ(restores[0]["fans"], nlohmann::json::array({1}));
    EXPECT_EQ(machine.device->value("F0Md"), 0);
    // The logged messages hold only the first, served request; the shell's frame was refused
    // before it was applied.
    EXPECT_EQ(HelperTest::loggedMessages(), std::vector<std::string> {"setFanModeWithId:mode:completion: [1,1]"});
}

TEST_F(HelperSocket, AHardLinkToTheClientDuringASessionKeepsItAdmittedAndItsNextCommandApplied)
{
    makeDaemon(HelperTest::configurationForThisProcess());
    XPC::Connection connection(HelperTest::label);
    connection.resume();
    // Like forceFan0, but every call reuses this one open connection, so the second message is
    // judged against the admission of the first.
    const auto setMode = [&](int fan) {
        std::promise<std::string> outcome;
        connection.send(
            XPC::MessageCodec::makeRequest(fanMode, {fan, 1}),
            [&](std::optional<std::string> text) { outcome.set_value("reply:" + text.value_or("null")); },
            [&](const XPC::Error&) { outcome.set_value("error"); });
        auto future = outcome.get_future();
        return future.wait_for(std::chrono::seconds(5)) == std::future_status::ready ? future.get() : "timeout";
    };
    ASSERT_EQ(setMode(0), "reply:");

    // What a profiler or a backup tool does to the running program: its ctime changes, nothing else.
    const auto link = HelperTest::testProgram().parent_path() / (".hard-link-" + std::to_string(::getpid()));
    ASSERT_EQ(::link(HelperTest::testProgram().c_str(), link.c_str()), 0) << std::strerror(errno);
    EXPECT_EQ(setMode(1), "reply:");
    // The link is removed before the checks so it is gone even when an expectation fails.
    fs::remove(link);
    EXPECT_EQ(machine.device->value("F1Md"), 1);
    EXPECT_TRUE(logRecords("closed").empty());
    EXPECT_TRUE(logRecords("refused").empty());
}

TEST_F(HelperSocket, AHundredThousandRefusedConnectionsFromAnotherUidLeaveALogLine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another uid";
    makeDaemon(HelperTest::configurationForThisProcess());
    // The other uid must reach the socket.
    for (auto folder = HelperPaths::socket(HelperTest::label).parent_path(); folder != root.path().parent_path();
         folder = folder.parent_path())
        fs::permissions(folder, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    const auto before = fs::file_size(HelperPaths::logFile(HelperTest::label));
    const auto started = std::chrono::steady_clock::now();
    const pid_t stranger = ::fork();
    ASSERT_GE(stranger, 0);
    if (stranger == 0) {
        // The group is dropped before the user, since after setuid the process may no longer
        // change its gid; exit 2 marks a failed drop.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        int connected = 0;
        for (int i = 0; i < 100000; ++i)
            if (const int fd = connectTo(HelperPaths::socket(HelperTest::label)); fd >= 0) {
                ++connected;
                ::close(fd);
            }
        ::_exit(connected == 100000 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(stranger, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The connections still waiting to be accepted are refused before the summary is read.
    ASSERT_TRUE(HelperTest::eventually([&] { return daemon->refusedCount() == 100000; }));
    ASSERT_TRUE(HelperTest::eventually([&] { return daemon->clientCount() == 0; }));
    // Advancing the manual clock by one interval and ticking makes the daemon write its refusal
    // summary.
    machine.clock.advance(Aerlo::RefusalSummary::defaultIntervalSeconds);
    daemon->tick();

    const auto growth = fs::file_size(HelperPaths::logFile(HelperTest::label)) - before;
    // The log must grow by less than 1,000,000 bytes for all 100000 refusals.
    EXPECT_LT(growth, 1000u * 1000u);
    const auto refused = logRecords("refused");
    // Only the first refusal of the uid gets its own record.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["uid"], 65534);
    EXPECT_EQ(refused[0]["reason"], "uid 65534 is not an allowed client");
    std::uint64_t summarised = 0;
    for (const auto& record : logRecords("refusals")) {
        EXPECT_EQ(record["uid"], 65534);
        summarised += record["count"].get<std::uint64_t>();
    }
    // The other 99999 refusals appear only as counts in the summary records: 1 + 99999 = 100000.
    EXPECT_EQ(summarised, 99999u);
    std::cout << "[ figures  ] 100000 refused connections in " << seconds << " s grew the log by " << growth
              << " bytes\n";
}

TEST(HelperLogTest, TheLogIsRotatedOnceAtItsCapAndNeverExceedsIt)
{
    TempRoot root;
    const auto path = root.path() / "var/log/helper.log";
    Foundation::ManualClock clock;
    // The log is capped at 4096 bytes and uses a manual clock.
    Aerlo::HelperLog log(clock, 4096);
    ASSERT_TRUE(log.open(path));
    for (int i = 0; i < 1000; ++i) {
        log.record("message", {{"n", i}});
        // Checked after every record, so no single write may leave the file above the cap.
        ASSERT_LE(fs::file_size(path), 4096u) << i;
    }
    EXPECT_LE(fs::file_size(Aerlo::HelperLog::rotatedPath(path)), 4096u);
    // Only one rotated file exists; no numbered second rotation is made.
    EXPECT_FALSE(fs::exists(path.string() + ".2"));
    // The newest line is last in the log, and the rotated file holds the lines just before it.
    std::ifstream current(path), rotated(Aerlo::HelperLog::rotatedPath(path));
    std::string first, last, lastRotated, line;
    std::getline(current, first);
    while (std::getline(current, line))
        last = line;
    while (std::getline(rotated, line))
        lastRotated = line;
    EXPECT_EQ(nlohmann::json::parse(last)["n"], 999);
    // The rotated file ends just before the current file begins: its last n plus 1 equals the
    // first n of the current file.
    EXPECT_EQ(nlohmann::json::parse(lastRotated)["n"].get<int>() + 1, nlohmann::json::parse(first)["n"]);
    // A record longer than the cap is dropped, not written.
    log.record("message", {{"text", std::string(5000, 'x')}});
    EXPECT_LE(fs::file_size(path), 4096u);
}

TEST(RefusalSummaryTest, CountsRefusalsPerUidAndInterval)
{
    // Summaries cover intervals of 10 time units.
    Aerlo::RefusalSummary summary(10);
    // note returns true for the first refusal of a uid within an interval, the one that gets its
    // own log record.
    EXPECT_TRUE(summary.note(65534, 0));
    EXPECT_TRUE(summary.note(1000, 1));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(summary.note(65534, 2 + i));
    // At 9 the interval opened at 0 has not ended, so nothing is taken.
    EXPECT_EQ(summary.take(9), std::vector<Aerlo::RefusalSummary::Count> {});
    // Only the five unlogged refusals of 65534 are counted; uid 1000 had just its logged one and
    // is not listed.
    EXPECT_EQ(summary.take(10), (std::vector<Aerlo::RefusalSummary::Count> {{65534, 5}}));
    // A new interval logs its first refusal again.
    EXPECT_TRUE(summary.note(65534, 12));
    EXPECT_FALSE(summary.note(65534, 13));
    EXPECT_FALSE(summary.note(1000, 5));
    // With the second argument true, counts are taken at 13 before the interval has run its
    // length; here they come out in ascending uid.
    EXPECT_EQ(summary.take(13, true), (std::vector<Aerlo::RefusalSummary::Count> {{1000, 1}, {65534, 1}}));
    // The forced take emptied the counts, so nothing remains.
    EXPECT_EQ(summary.take(100, true), std::vector<Aerlo::RefusalSummary::Count> {});

    // Beyond the peers told apart, the others are counted together.
    Aerlo::RefusalSummary many(10);
    // Fills the table with maximumPeers distinct uids, each first refusal logged.
    for (uid_t uid = 0; uid < Aerlo::RefusalSummary::maximumPeers; ++uid)
        EXPECT_TRUE(many.note(uid, 0));
    // The first uid beyond the table still gets a logged refusal; the next one is only counted.
    EXPECT_TRUE(many.note(5000, 0));
    EXPECT_FALSE(many.note(5001, 0));
    // Uids beyond the table share one count under uid (uid_t)-1, here holding 5001's single
    // unlogged refusal.
    EXPECT_EQ(many.take(10), (std::vector<Aerlo::RefusalSummary::Count> {{static_cast<uid_t>(-1), 1}}));
}
