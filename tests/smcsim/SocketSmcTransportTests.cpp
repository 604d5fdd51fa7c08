/*
 * Exercises the socket transport between SMC clients and the simulator server end to end. Each
 * test runs a server on the default socket path under its own temporary root, builds a client
 * through a registry spec or a SocketSmcTransport, then checks both what the client returned and
 * what the simulated device recorded. Privilege comes from the token file beside the socket or
 * from the server's privileged uid, and only for a transport created asking for it. The tests also
 * cover one connection per concurrent thread, reconnecting after the simulator restarts, a single
 * time-out for a silent server, connection cleanup, malformed peers and stale sockets.
 */
#include "Classes/Sensors/SMC.h"
#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/SMC/SMCEndpoint.h"
#include "Platform/SMC/ServiceRegistry.h"
#include "Platform/SMC/SocketSmcProtocol.h"
#include "Platform/SMC/SocketSmcReader.h"
#include "Platform/SMC/SocketSmcTransport.h"
#include "Platform/SMC/ValueCodec.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/TempRoot.h"
#include "tests/smcsim/SmcsimTestSupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using IOKit::SocketSmcProtocol;
using IOKit::SocketSmcTransport;
using SmcsimTest::RunningServer;

// A uid no test runs as, so that only the token grants privilege.
constexpr uid_t nobody = static_cast<uid_t>(-2);

// Each test gets a fresh TempRoot, so the socket and token files of one test never meet another's.
class SocketSmcTransportTest : public ::testing::Test {
protected:
    // Every machine uses the Apple silicon test profile, whose F0Mx is 5800 and F0Mn 1200, the
    // values the reads below expect.
    std::shared_ptr<Aerlo::SimulatedMachine> makeMachine()
    {
        return std::make_shared<Aerlo::SimulatedMachine>(SmcsimTest::profile(SmcsimTest::appleSiliconProfile), true);
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function returning
    // a value; a server that failed to start still fails the test.
    std::unique_ptr<RunningServer> serve(std::shared_ptr<Aerlo::SimulatedMachine> machine, uid_t privilegedUid = nobody)
    {
        auto server =
            std::make_unique<RunningServer>(std::move(machine), Aerlo::SmcsimServer::Options {path, privilegedUid});
        EXPECT_TRUE(server->started());
        return server;
    }
    // The "socket:" spec is the same form specFromEnvironment yields by default, so this builds
    // the registry an app would get.
    std::shared_ptr<IOKit::ServiceRegistry> registry(bool privileged)
    {
        return IOKit::SMCEndpoint::makeRegistry("socket:" + path.string(), privileged);
    }

    TempRoot root;
    // Declared after root, so it is computed once the temporary root exists; the first test shows
    // it lies under that root.
    std::filesystem::path path = SocketSmcProtocol::defaultSocketPath();
};

TEST_F(SocketSmcTransportTest, DefaultEndpointIsTheRootsSimulatorSocket)
{
    ::unsetenv("AERLO_SMC");
    EXPECT_EQ(path, root.path() / "var/run/smcsim.sock");
    EXPECT_EQ(IOKit::SMCEndpoint::specFromEnvironment(), "socket:" + path.string());
    EXPECT_EQ(SocketSmcProtocol::tokenPath(path), root.path() / "var/run/smcsim.token");
}

TEST_F(SocketSmcTransportTest, AppReadsTheSharedDeviceTwoExchangesPerKey)
{
    auto machine = makeMachine();
    auto server = serve(machine);
    Aerlo::SMC app(registry(false));
    // A nonzero handle shows the open over the socket succeeded.
    ASSERT_NE(app.conn, 0u);
    EXPECT_EQ(app.getValue("F0Mx"), 5800);
    // One value read costs exactly one key-information exchange and one read exchange on the
    // device.
    EXPECT_EQ(machine->device()->exchangeCount(SMCSim::SimSmcDevice::kCommandKeyInfo), 1u);
    EXPECT_EQ(machine->device()->exchangeCount(SMCSim::SimSmcDevice::kCommandReadBytes), 1u);

    // Enumeration must return the device's keys in its own entry order, not sorted.
    std::vector<std::string> expected;
    for (const auto& entry : machine->device()->entries())
        expected.push_back(entry.key);
    EXPECT_EQ(app.getAllKeys(), expected);
}

TEST_F(SocketSmcTransportTest, WritesNeedTheTokenOrThePrivilegedUid)
{
    enum class Token { valid, wrong, missing };
    const struct {
        const char* name;
        bool asks;
        Token token;
        uid_t privilegedUid;
        bool privileged;
    } cases[] = {
        {"the app never asks", false, Token::valid, ::getuid(), false},
        {"token", true, Token::valid, nobody, true},
        {"wrong token", true, Token::wrong, nobody, false},
        {"no token", true, Token::missing, nobody, false},
        {"privileged uid", true, Token::missing, ::getuid(), true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto machine = makeMachine();
        auto server = serve(machine, item.privilegedUid);
        const auto tokenFile = SocketSmcProtocol::tokenPath(path);
        // Starting the server writes a fresh token readable and writable by its owner only; the
        // cases then overwrite it with a wrong one or delete it.
        ASSERT_TRUE(SocketSmcProtocol::readToken(tokenFile));
        EXPECT_EQ(std::filesystem::status(tokenFile).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (item.token == Token::wrong)
            std::ofstream(tokenFile) << std::string(64, 'a') << "\n";
        if (item.token == Token::missing)
            std::filesystem::remove(tokenFile);

        auto transport = std::make_shared<SocketSmcTransport>(path, item.asks);
        Aerlo::SMC smc(IOKit::ServiceRegistry::withSMC(transport));
        ConsoleCapture console;
        smc.setFanSpeed(0, 3000);
        EXPECT_EQ(transport->privileged(), item.privileged);
        if (item.privileged) {
            EXPECT_EQ(console.output(), "");
            EXPECT_EQ(machine->device()->value("F0Tg"), 3000);
        } else {
            // A refused write leaves F0Tg at its starting 0 and prints the client's write-error
            // line.
            EXPECT_EQ(console.output(), "写入时出错: (iokit/common) privilege violation\n");
            EXPECT_EQ(machine->device()->value("F0Tg"), 0);
        }
        // Control commands need the same privilege as writes; an unprivileged transport gets an
        // error reply rather than a snapshot.
        const auto reply = transport->control(R"({"command":"snapshot"})");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->starts_with(R"({"ok":true,"snapshot":{"profile":"test-apple-silicon")"), item.privileged)
            << *reply;
        if (!item.privileged) {
            EXPECT_EQ(*reply,
                      R"json({"ok":false,"error":"control needs privilege (the token next to the socket)"})json");
        }
    }
}

TEST_F(SocketSmcTransportTest, ExchangesStayWholeUnderManyThreads)
{
    auto machine = makeMachine();
    auto server = serve(machine);
    auto transport = std::make_shared<SocketSmcTransport>(path, false);
    Aerlo::SMC smc(IOKit::ServiceRegistry::withSMC(transport));
    const std::vector<std::pair<std::string, double>> keys {{"F0Mx", 5800}, {"F1Mn", 1200}, {"Tp01", 42},
                                                            {"Tp05", 43.5}, {"Tg05", 38},   {"TB1T", 30},
                                                            {"TaLP", 27},   {"VD0R", 20}};
    constexpr int reads = 250;
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    // Eight threads read eight different keys 250 times each through one transport; a reply
    // belonging to another thread's key would show as a wrong value.
    for (const auto& [key, value] : keys)
        threads.emplace_back([&smc, &wrong, key = key, value = value] {
            for (int i = 0; i < reads; ++i)
                if (smc.getValue(key) != value)
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // One exchange a read, but for the keys' information: asked again (and a read under way made again)
    // at most once per key whenever a thread's new connection might have reached another simulator.
    EXPECT_LE(machine->device()->exchangeCount(),
              keys.size() * reads + 2 * keys.size() * SocketSmcTransport::maxConnections);
    EXPECT_EQ(transport->reconnects(), 0u);
}

TEST_F(SocketSmcTransportTest, ThreadsReadingAtOnceEachHaveAConnection)
{
    // A simulator that answers a call only while another call waits too: over one shared socket the
    // second call could not be sent before the first was answered.
    using Op = SocketSmcProtocol::Op;
    // A hand-written server replaces the simulator so the test controls when calls are answered.
    const auto listening = SocketSmcProtocol::listenOn(path);
    ASSERT_TRUE(listening) << listening.error();
    const int listener = *listening;
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    std::atomic<int> answeredTogether {0};
    std::vector<std::thread> serving;
    std::thread accepting([&] {
        // Stops accepting after two connections; shutting the listener down below also makes a
        // waiting accept fail so this thread ends.
        for (int fd; serving.size() < 2 && (fd = ::accept(listener, nullptr, nullptr)) >= 0;)
            serving.emplace_back([&, fd] {
                IOKit::SocketSmcReader reader(fd);
                SocketSmcProtocol::Frame frame;
                while (reader.receive(frame) == SocketSmcProtocol::Status::ok) {
                    std::string reply;
                    // Every reply starts with a success status; hello adds one byte, open adds the
                    // connection handle 7, and call adds a zeroed SMC record.
                    SocketSmcProtocol::putU32(reply, IOKit::kIOReturnSuccess);
                    if (frame.op == Op::hello)
                        reply.push_back(0);
                    if (frame.op == Op::open)
                        SocketSmcProtocol::putU32(reply, 7);
                    if (frame.op == Op::call) {
                        std::unique_lock lock(mutex);
                        ++waiting;
                        arrived.notify_all();
                        // A call is counted only if another call arrives within 3 seconds; two
                        // calls queued on one connection would never both wait here, and
                        // answeredTogether would stay below 2.
                        if (arrived.wait_for(lock, std::chrono::seconds(3), [&] { return waiting >= 2; }))
                            ++answeredTogether;
                        reply.append(IOKit::kSMCRecordSize, '\0');
                    }
                    (void)SocketSmcProtocol::send(fd, frame.op, reply);
                }
                ::close(fd);
            });
    });
    {
        // Scoped so the transport is destroyed before the listener is shut down, closing its
        // sockets and ending each serving thread's receive loop.
        SocketSmcTransport transport(path, false);
        std::uint32_t connection = 0;
        ASSERT_EQ(transport.open(0, connection), IOKit::kIOReturnSuccess);
        std::vector<std::thread> readers;
        for (int i = 0; i < 2; ++i)
            readers.emplace_back([&] {
                IOKit::SMCRecord input {};
                IOKit::SMCRecord output {};
                EXPECT_EQ(transport.call(connection, IOKit::kSMCUserClientSelector, input, output),
                          IOKit::kIOReturnSuccess);
            });
        for (auto& reader : readers)
            reader.join();
        EXPECT_EQ(answeredTogether, 2);
        // Two calls at once made the transport open a second connection.
        EXPECT_EQ(transport.connections(), 2u);
    }
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    accepting.join();
    for (auto& thread : serving)
        thread.join();
}

TEST_F(SocketSmcTransportTest, ReconnectsAndReopensAfterTheSimulatorRestarts)
{
    auto server = serve(makeMachine());
    auto app = std::make_shared<SocketSmcTransport>(path, false);
    // The app transport does not ask for privilege and the daemon's does, so the restart is
    // checked for plain reads and for writes that need the token.
    auto daemon = std::make_shared<SocketSmcTransport>(path, true);
    Aerlo::SMC appSMC(IOKit::ServiceRegistry::withSMC(app));
    Aerlo::SMC daemonSMC(IOKit::ServiceRegistry::withSMC(daemon));
    const IOKit::io_connect_t connection = appSMC.conn;
    EXPECT_EQ(appSMC.getValue("F0Mx"), 5800);
    // Stopping removes both the socket and the token, so the restarted server writes a new token.
    server->stop();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(SocketSmcProtocol::tokenPath(path)));

    {
        ConsoleCapture console;
        EXPECT_FALSE(appSMC.getValue("F0Mx"));
        // The simulator gone is an outage of the SMC: one line for it, none per key.
        EXPECT_FALSE(appSMC.getValue("F0Mn"));
        // The first failed read prints one outage line and the second read prints nothing more.
        EXPECT_EQ(console.output(), "The SMC cannot be read: (iokit/common) no such device\n");
    }

    auto restarted = makeMachine();
    // The restarted machine's different F0Mx proves the next read reached the new simulator rather
    // than a cached value.
    EXPECT_TRUE(restarted->device()->setValue("F0Mx", 5000));
    server = serve(restarted);
    EXPECT_EQ(appSMC.getValue("F0Mx"), 5000);
    EXPECT_EQ(appSMC.conn, connection) << "the caller's handle survives";
    EXPECT_GE(app->reconnects(), 1u);

    ConsoleCapture console;
    daemonSMC.setFanSpeed(0, 2500);
    // No error line shows the daemon read the new token when it reconnected, since the old token
    // went with the stopped server.
    EXPECT_EQ(console.output(), "") << "the new token is read on reconnecting";
    EXPECT_EQ(restarted->device()->value("F0Tg"), 2500);
    // Both clients reopened their connections on the new simulator.
    EXPECT_EQ(restarted->device()->openConnections(), 2u);
}

TEST_F(SocketSmcTransportTest, AReadAfterTheSimulatorRestartsTakesTheKeysNewInformation)
{
    // Adds the test key "XTST" with the size the codec assigns to its type, so the same key can
    // come back in another type and size.
    const auto withKey = [&](const std::string& type, double value) {
        auto machine = makeMachine();
        SMCKeys::KeyEntry key;
        key.key = "XTST";
        key.type = type;
        key.size = *SMCKeys::ValueCodec::defaultSize(type);
        key.bytes = *SMCKeys::ValueCodec::encode(type, value);
        machine->device()->upsertKey(key);
        return machine;
    };
    auto server = serve(withKey("ui8 ", 7));
    Aerlo::SMC smc(registry(false));
    EXPECT_EQ(smc.getValue("XTST"), 7);
    // The second read shows the key's information is reused while the server stays the same.
    EXPECT_EQ(smc.getValue("XTST"), 7);
    server->stop();
    // Back before the client noticed it gone, with the key in another type and size.
    const auto restarted = withKey("flt ", 42.5);
    server = serve(restarted);
    EXPECT_EQ(smc.getValue("XTST"), 42.5);
    // The restarted device got one key-information request, so the client asked again instead of
    // decoding the float with the old one-byte information.
    EXPECT_EQ(restarted->device()->exchangeCount(SMCSim::SimSmcDevice::kCommandKeyInfo), 1u);
}

TEST_F(SocketSmcTransportTest, ASimulatorThatDoesNotAnswerCostsOneTimeOutNotOnePerExchange)
{
    // Listening but never answering, as a stopped simulator.
    const auto listening = SocketSmcProtocol::listenOn(path);
    ASSERT_TRUE(listening);
    // The listener never accepts, so connections only queue in its backlog until the check below.
    const Foundation::FileDescriptor listener(*listening);
    SocketSmcTransport transport(path, false);
    std::uint32_t connection = 0;
    for (int exchange = 0; exchange < 4; ++exchange)
        EXPECT_EQ(transport.open(0, connection), IOKit::kIOReturnNoDevice) << exchange;

    // Only the first exchange reached it and waited; the others failed at once.
    ASSERT_EQ(::fcntl(listener.get(), F_SETFL, O_NONBLOCK), 0);
    int reached = 0;
    while (Foundation::FileDescriptor(::accept(listener.get(), nullptr, nullptr)))
        ++reached;
    // One queued connection means the later opens failed without trying to connect again.
    EXPECT_EQ(reached, 1);
}

TEST_F(SocketSmcTransportTest, NobodyServingGivesNoDevice)
{
    ConsoleCapture console;
    Aerlo::SMC smc(registry(false));
    EXPECT_EQ(smc.conn, 0u);
    // A client opened with nobody serving keeps handle 0 and prints one open error.
    EXPECT_EQ(console.output(), "Error IOServiceOpen(): (iokit/common) no such device\n");
    SocketSmcTransport transport(path, true);
    // With no server a control command yields no reply at all, even for a transport asking for
    // privilege.
    EXPECT_FALSE(transport.control(R"({"command":"snapshot"})"));
}

TEST_F(SocketSmcTransportTest, AnSMCGoneAtTheOpenIsOpenedByALaterReadThatSaysSo)
{
    ConsoleCapture console;
    Aerlo::SMC app(registry(false));
    EXPECT_EQ(app.conn, 0u);
    EXPECT_EQ(app.outage(), IOKit::kIOReturnNoDevice);
    // Still gone at the next read: it fails with no line of its own.
    EXPECT_FALSE(app.getValue("F0Mx"));
    EXPECT_EQ(app.outage(), IOKit::kIOReturnNoDevice);
    EXPECT_EQ(console.output(), "Error IOServiceOpen(): (iokit/common) no such device\n");

    auto server = serve(makeMachine());
    EXPECT_EQ(app.getValue("F0Mx"), 5800);
    EXPECT_NE(app.conn, 0u);
    EXPECT_FALSE(app.outage());
    // Recovery is announced once, after the earlier open error.
    EXPECT_EQ(console.output(), "Error IOServiceOpen(): (iokit/common) no such device\nThe SMC can be read again.\n");
    // A connection closed on purpose is not opened again.
    EXPECT_EQ(app.close(), IOKit::kIOReturnSuccess);
    // After an explicit close a read fails and leaves the handle at 0 instead of reconnecting.
    EXPECT_FALSE(app.getValue("F0Mx"));
    EXPECT_EQ(app.conn, 0u);
}

TEST_F(SocketSmcTransportTest, ClientConnectionsCloseWhenTheClientGoes)
{
    auto machine = makeMachine();
    auto server = serve(machine);
    auto transport = std::make_unique<SocketSmcTransport>(path, false);
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_EQ(transport->open(0, first), IOKit::kIOReturnSuccess);
    ASSERT_EQ(transport->open(0, second), IOKit::kIOReturnSuccess);
    // Only service 0 can be opened; asking for 1 is unsupported.
    EXPECT_EQ(transport->open(1, second), IOKit::kIOReturnUnsupported);
    EXPECT_EQ(machine->device()->openConnections(), 2u);
    EXPECT_EQ(transport->close(first), IOKit::kIOReturnSuccess);
    // A closed handle is unknown to the transport, so a second close and a call on it both fail
    // with the same code.
    EXPECT_EQ(transport->close(first), IOKit::MACH_SEND_INVALID_DEST);
    IOKit::SMCRecord input {};
    IOKit::SMCRecord output {};
    EXPECT_EQ(transport->call(first, IOKit::kSMCUserClientSelector, input, output), IOKit::MACH_SEND_INVALID_DEST);
    EXPECT_EQ(machine->device()->openConnections(), 1u);

    transport.reset();
    // The server sees the dropped socket on its own thread, so the test polls for up to 5 seconds
    // instead of checking at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (machine->device()->openConnections() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(machine->device()->openConnections(), 0u);
}

TEST_F(SocketSmcTransportTest, MalformedPeerIsDroppedOthersAreServed)
{
    auto server = serve(makeMachine());
    const int raw = SocketSmcProtocol::connectTo(path, std::chrono::seconds(5));
    ASSERT_GE(raw, 0);
    // Bytes that do not form a frame the server accepts; the server must close this peer.
    const char garbage[] = {99, 0, 0, 0, 1, 0, 0, 0, 7};
    ASSERT_EQ(::send(raw, garbage, sizeof garbage, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof garbage));
    char byte;
    // recv returning 0 means the server closed the connection.
    EXPECT_EQ(::recv(raw, &byte, 1, 0), 0) << "the server hangs up";
    ::close(raw);

    Aerlo::SMC smc(registry(false));
    // A new client is still served after the bad peer was dropped.
    EXPECT_EQ(smc.getValue("F0Mn"), 1200);
}

TEST_F(SocketSmcTransportTest, OneSimulatorPerSocketAndLeftoversAreReplaced)
{
    auto server = serve(makeMachine());
    {
        // A second server on a live socket refuses to start, and destroying it must leave the
        // first one's socket and token in place.
        Aerlo::SmcsimServer second(makeMachine(), {path, nobody});
        ConsoleCapture console;
        EXPECT_FALSE(second.start());
        EXPECT_EQ(console.errors(), "smcsim: another simulator is serving on " + path.string() + "\n");
    }
    Aerlo::SMC smc(registry(false));
    EXPECT_EQ(smc.getValue("F0Mn"), 1200) << "the first one still serves, token intact";
    server->stop();

    // A socket left by a simulator that died: bound, nobody listening.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the field, so the zeroed address keeps its terminating
    // zero.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
    ASSERT_TRUE(std::filesystem::exists(path));
    // A socket nobody listens on is taken over instead of being treated as another simulator.
    server = serve(makeMachine());
    EXPECT_TRUE(server->started());
}

} // namespace
