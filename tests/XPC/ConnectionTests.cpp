/*
 * Tests the client connection to a local socket service under a temporary root. The Service helper
 * runs a listener that echoes requests and counts admitted peers. Bare sockets driven by hand
 * stage greetings, refusals, dropped peers and unread writes. Sends pass reply and error callbacks
 * from Outcomes, whose log the tests wait on. Other tests check the invalidation handler, the
 * thread callbacks run on, ordering, reconnection after a restart, and the SIGPIPE setting.
 */
#include "Platform/XPC/Connection.h"
#include "Platform/XPC/Listener.h"
#include "Platform/XPC/Socket.h"
#include "tests/Support/TempRoot.h"
#include "tests/XPC/XPCTestSupport.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace XPCTest;
using XPC::Connection;
using XPC::Error;
using XPC::Listener;
using XPC::Message;

namespace {

// The socket lies at var/run/<name>.sock under the test's temporary root.
const std::string service = "com.norvane.AerloOffline.SMC.Helper";

// A listener running the echo service, counting the connections it accepts.
struct Service {
    // Admits every peer, counting each one, and answers messages with echoService, which logs each
    // request into received.
    explicit Service(Listener::Options options = {}) : listener(Connection::socketPath(service), options)
    {
        listener.setPeerAdmission([this](const XPC::PeerCredentials&) {
            ++accepted;
            return Foundation::Result<void>();
        });
        listener.setMessageHandler(
            [this](XPC::PeerConnection& peer, const XPC::Request& r) { return echoService(peer, r, received); });
    }
    // Declared before listener, so it is destroyed after it: members go in reverse order, and the
    // listener's thread still writes here until it stops.
    Log received; // outlives the listener's thread
    std::atomic<int> accepted {0};
    Listener listener;
};

// A bare server's side of the admission: accepts the next client and greets it (on a thread of its
// own, since the client's first send waits for the greeting).
std::thread admitNext(const XPC::Socket& server, std::optional<XPC::Socket>& peer)
{
    // Captures both by reference, so the caller must join before server or peer goes away.
    return std::thread([&server, &peer] {
        pollfd ready {server.fd(), POLLIN, 0};
        // Gives up after 2000 ms, leaving peer empty.
        if (poll(&ready, 1, 2000) != 1)
            return;
        peer = server.accept();
        if (peer)
            peer->writeSome(XPC::MessageCodec::greetingFrame());
    });
}

struct ConnectionTest : ::testing::Test {
    TempRoot root;
    Outcomes outcomes;
    Log invalidations;

    // The invalidation handler is set before resume, so an invalidation that comes early is still
    // logged.
    std::unique_ptr<Connection> connect()
    {
        auto connection = std::make_unique<Connection>(service);
        connection->setInvalidationHandler([this] { invalidations.add("invalidated"); });
        connection->resume();
        return connection;
    }
};

} // namespace

TEST_F(ConnectionTest, SocketLiesUnderTheRootsVarRun)
{
    EXPECT_EQ(Connection::socketPath(service), root.path() / "var/run/com.norvane.AerloOffline.SMC.Helper.sock");
    EXPECT_EQ(Connection(service).socketPath(), Connection::socketPath(service));
}

// The id of "hold" is kept and its reply deferred. "release" answers itself and then "hold", so
// replies arrive in reverse order, yet each goes to its own callbacks.
TEST_F(ConnectionTest, RepliesAreMatchedToTheirRequestsById)
{
    // The service answers "hold" only when "release" comes, after answering "release": replies arrive in reverse.
    std::uint64_t held = 0;
    Listener listener(Connection::socketPath(service));
    listener.setMessageHandler([&](XPC::PeerConnection& peer, const XPC::Request& r) {
        if (r.sel == "hold") {
            held = r.id;
            return true;
        }
        return peer.reply(r.id, "released") && peer.reply(held, "held");
    });
    ASSERT_TRUE(listener.start());
    auto connection = connect();
    connection->send(request("hold"), outcomes.reply("first"), outcomes.error("first"));
    connection->send(request("release"), outcomes.reply("second"), outcomes.error("second"));
    ASSERT_TRUE(outcomes.log.waitFor(2));
    EXPECT_EQ(outcomes.log.entries(), (std::vector<std::string> {"second reply:released", "first reply:held"}));
}

// The handler's thread is recorded to show replies don't run on it. "close" ends the connection,
// so the second send gets connectionInterrupted.
TEST_F(ConnectionTest, RepliesAndErrorsRunOnTheConnectionsPrivateThread)
{
    Service s;
    std::atomic<std::thread::id> handlerThread;
    s.listener.setMessageHandler([&](XPC::PeerConnection& peer, const XPC::Request& r) {
        handlerThread = std::this_thread::get_id();
        return echoService(peer, r, s.received);
    });
    ASSERT_TRUE(s.listener.start());
    auto connection = connect();
    connection->send(request("echo", {"a"}), outcomes.reply("1"), outcomes.error("1"));
    connection->send(request("close"), outcomes.reply("2"), outcomes.error("2"));
    ASSERT_TRUE(outcomes.log.waitFor(2));
    EXPECT_EQ(outcomes.log.entries(),
              (std::vector<std::string> {"1 reply:a", errorEntry("2", Error::Code::connectionInterrupted)}));
    // Outcomes guards its recorded threads with this mutex.
    std::lock_guard lock(outcomes.mutex);
    ASSERT_EQ(outcomes.threads.size(), 2u);
    // Both callbacks ran on one thread that is neither the test's nor the service's.
    EXPECT_NE(outcomes.threads[0], std::this_thread::get_id());
    EXPECT_NE(outcomes.threads[0], handlerThread.load());
    EXPECT_EQ(outcomes.threads[0], outcomes.threads[1]);
}

TEST_F(ConnectionTest, MessagesArriveInTheOrderSent)
{
    Service s;
    ASSERT_TRUE(s.listener.start());
    auto connection = connect();
    std::vector<std::string> expected;
    // Fifty sends with no callbacks, alternating selectors (odd i is setSMCPath:). All arrive in
    // order over one admitted connection.
    for (int i = 0; i < 50; ++i) {
        connection->send(request(i % 2 ? "setSMCPath:" : "silent", {i}));
        expected.push_back(std::string(i % 2 ? "setSMCPath:" : "silent") + " [" + std::to_string(i) + "]");
    }
    ASSERT_TRUE(s.received.waitFor(50));
    EXPECT_EQ(s.received.entries(), expected);
    EXPECT_EQ(s.accepted, 1);
}

TEST_F(ConnectionTest, AfterTheServiceRestartsTheNextMessageGoesOnANewConnection)
{
    auto first = std::make_unique<Service>();
    ASSERT_TRUE(first->listener.start());
    auto connection = connect();
    connection->send(request("echo", {"one"}), outcomes.reply("1"), outcomes.error("1"));
    ASSERT_TRUE(outcomes.log.waitFor(1));

    // Destroying the first service drops its listener. The next send opens a new connection,
    // admitted once by the second service, and the lost one is invalidated.
    first.reset(); // the daemon goes away
    Service second;
    ASSERT_TRUE(second.listener.start());
    connection->send(request("echo", {"two"}), outcomes.reply("2"), outcomes.error("2"));
    ASSERT_TRUE(outcomes.log.waitFor(2));
    EXPECT_EQ(outcomes.log.entries(), (std::vector<std::string> {"1 reply:one", "2 reply:two"}));
    EXPECT_EQ(second.accepted, 1);
    ASSERT_TRUE(invalidations.waitFor(1));
}

TEST_F(ConnectionTest, AMessageSentBeforeTheLossIsNoticedIsSentAgainOnAFreshConnection)
{
    auto first = std::make_unique<Service>();
    ASSERT_TRUE(first->listener.start());
    auto connection = connect();
    // Keep the private thread busy so it cannot notice the service leaving.
    Gate busy;
    Log started;
    connection->send(request("echo", {"one"}),
                     [&](std::optional<std::string>) {
                         started.add("reply");
                         busy.wait();
                     },
                     {});
    ASSERT_TRUE(started.waitFor(1));
    first.reset();
    Service second;
    ASSERT_TRUE(second.listener.start());

    connection->send(request("echo", {"two"}), outcomes.reply("2"), outcomes.error("2"));
    ASSERT_TRUE(second.received.waitFor(1));
    // Message "two" reaches the new service exactly once, and only its reply is logged.
    EXPECT_EQ(second.received.entries(), (std::vector<std::string> {"echo [\"two\"]"}));
    busy.open();
    ASSERT_TRUE(outcomes.log.waitFor(1));
    EXPECT_EQ(outcomes.log.entries(), (std::vector<std::string> {"2 reply:two"}));
    ASSERT_TRUE(invalidations.waitFor(1));
    // Destroying the connection adds no second invalidation.
    connection.reset();
    EXPECT_EQ(invalidations.size(), 1u);
}

TEST_F(ConnectionTest, AnAbsentServiceGivesOneErrorPerMessageAndOneInvalidation)
{
    auto connection = connect();
    // Without callbacks, a failed send has nobody to tell.
    connection->send(request("setSMCPath:", {"/x"})); // nothing to report it to, and no crash
    connection->send(request("echo", {"a"}), outcomes.reply("1"), outcomes.error("1"));
    connection->send(request("echo", {"b"}), outcomes.reply("2"), outcomes.error("2"));
    ASSERT_TRUE(outcomes.log.waitFor(2));
    ASSERT_TRUE(invalidations.waitFor(1));
    // Destroying the connection runs any still-queued callbacks, so the checks below see every
    // outcome.
    connection.reset(); // runs whatever is still queued
    EXPECT_EQ(outcomes.log.entries(), (std::vector<std::string> {errorEntry("1", Error::Code::connectionFailed),
                                                                 errorEntry("2", Error::Code::connectionFailed)}));
    EXPECT_EQ(invalidations.size(), 1u);
}

// A bare server that answers each of the next connections as `answers` says, in turn, before any
// greeting: "end" closes it, "refuse" says so first, "die" closes the listening socket too (its file
// stays, as a killed service leaves it).
std::thread serveInTurn(std::optional<XPC::Socket>& server, std::vector<std::string> answers, Log& accepted)
{
    // Each answer serves one accepted connection and is logged; the wait for each lasts at most
    // 2000 ms. For "end" nothing is written, and the accepted peer goes out of scope at the end of
    // the iteration.
    return std::thread([&server, &accepted, answers = std::move(answers)] {
        for (const std::string& answer : answers) {
            pollfd ready {server->fd(), POLLIN, 0};
            if (poll(&ready, 1, 2000) != 1)
                return;
            auto peer = server->accept();
            if (!peer)
                return;
            accepted.add(answer);
            if (answer == "die")
                server->close();
            if (answer == "refuse")
                peer->writeSome(XPC::MessageCodec::refusalFrame());
        }
    });
}

TEST_F(ConnectionTest, OnlyAServiceThatSaysSoRefusesAConnection)
{
    const struct {
        std::string answer;
        Error::Code outcome;
    } cases[] = {
        // It said so.
        {"refuse", Error::Code::connectionRefused},
        // It ended the connection before its greeting, or died while admitting this process: no refusal.
        {"end", Error::Code::connectionFailed},
        {"die", Error::Code::connectionFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        outcomes.log.clear();
        int error = 0;
        // A fresh listening socket for each case; its file is removed afterwards, so each case
        // starts without one.
        std::optional<XPC::Socket> server = XPC::Socket::listen(Connection::socketPath(service), 0600, error);
        ASSERT_TRUE(server);
        Log accepted;
        auto serving = serveInTurn(server, {c.answer}, accepted);
        auto connection = connect();
        connection->send(request("echo", {"a"}), outcomes.reply("1"), outcomes.error("1"));
        ASSERT_TRUE(outcomes.log.waitFor(1));
        serving.join();
        EXPECT_EQ(outcomes.log.entries(), std::vector<std::string> {errorEntry("1", c.outcome)});
        connection.reset();
        server.reset();
        std::filesystem::remove(Connection::socketPath(service));
    }
}

// One refusal answers all three queued messages.
TEST_F(ConnectionTest, MessagesSentRightAfterARefusalAreRefusedWithoutAskingAgain)
{
    int error = 0;
    std::optional<XPC::Socket> server = XPC::Socket::listen(Connection::socketPath(service), 0600, error);
    ASSERT_TRUE(server);
    Log accepted;
    auto serving = serveInTurn(server, {"refuse"}, accepted);
    auto connection = connect();
    for (const char* tag : {"1", "2", "3"})
        connection->send(request("echo", {tag}), outcomes.reply(tag), outcomes.error(tag));
    ASSERT_TRUE(outcomes.log.waitFor(3));
    const auto refused = Error::Code::connectionRefused;
    EXPECT_EQ(outcomes.log.entries(), (std::vector<std::string> {errorEntry("1", refused), errorEntry("2", refused),
                                                                 errorEntry("3", refused)}));
    serving.join();
    EXPECT_EQ(accepted.entries(), std::vector<std::string> {"refuse"});
    // A zero-timeout poll finds no pending connection, so the client never tried again.
    pollfd waiting {server->fd(), POLLIN, 0};
    EXPECT_EQ(poll(&waiting, 1, 0), 0) << "nobody asked again";
}

TEST_F(ConnectionTest, TheErrorNamesTheServiceAndTheCause)
{
    auto connection = connect();
    std::string description;
    Log done;
    connection->send(request("echo", {"a"}), {}, [&](const Error& e) {
        description = e.description;
        done.add("error");
    });
    ASSERT_TRUE(done.waitFor(1));
    // The description names the service and the system's text for a missing socket file.
    EXPECT_EQ(description, "Couldn't connect to service named " + service + ": No such file or directory.");
}

TEST_F(ConnectionTest, DestroyingTheConnectionAnswersEveryPendingMessage)
{
    Service s;
    ASSERT_TRUE(s.listener.start());
    auto connection = connect();
    // "silent" never replies, so the message is still pending when the connection is destroyed. It
    // is answered with connectionInvalid, and the connection is invalidated once.
    connection->send(request("silent"), outcomes.reply("1"), outcomes.error("1"));
    ASSERT_TRUE(s.received.waitFor(1));
    connection.reset();
    EXPECT_EQ(outcomes.log.entries(), (std::vector<std::string> {errorEntry("1", Error::Code::connectionInvalid)}));
    EXPECT_EQ(invalidations.size(), 1u);
}

TEST_F(ConnectionTest, APeerClosingMidWriteDoesNotKillTheProcess)
{
    // A bare server: it answers the first message, then goes away while the client is busy.
    int error = 0;
    auto server = XPC::Socket::listen(Connection::socketPath(service), 0600, error);
    ASSERT_TRUE(server);
    auto connection = connect();
    // The layer ignores SIGPIPE; put the default back to show the writes themselves never raise it.
    struct sigaction previous {};
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &fallback, &previous);

    Gate busy;
    Log started;
    std::optional<XPC::Socket> peer;
    auto admitting = admitNext(*server, peer);
    connection->send(request("echo", {"a"}),
                     [&](std::optional<std::string>) {
                         started.add("reply");
                         busy.wait();
                     },
                     {});
    admitting.join();
    ASSERT_TRUE(peer);
    // The request must arrive as exactly the encoded frame for id 1; MSG_WAITALL waits for the
    // whole frame.
    const auto first = XPC::MessageCodec::encode(XPC::MessageCodec::makeRequest(1, "echo", {"a"}));
    std::string got(first->size(), '\0');
    ASSERT_EQ(recv(peer->fd(), got.data(), got.size(), MSG_WAITALL), static_cast<ssize_t>(got.size()));
    EXPECT_EQ(got, *first);
    const auto reply = XPC::MessageCodec::encode(XPC::MessageCodec::makeReply(1, "a"));
    ASSERT_EQ(send(peer->fd(), reply->data(), reply->size(), 0), static_cast<ssize_t>(reply->size()));
    ASSERT_TRUE(started.waitFor(1));
    // Both sockets close while the client's thread is still held inside the first reply.
    peer->close();
    server->close();

    const std::string big(60000, 'x');
    // Four 60000-byte messages are written to the closed peer; each fails with connectionFailed,
    // and the process lives on.
    for (int i = 1; i <= 4; ++i)
        connection->send(request("echo", {big}), outcomes.reply(std::to_string(i)), outcomes.error(std::to_string(i)));
    busy.open();
    ASSERT_TRUE(outcomes.log.waitFor(4));
    sigaction(SIGPIPE, &previous, nullptr);
    const auto failed = Error::Code::connectionFailed;
    EXPECT_EQ(outcomes.log.entries(), (std::vector<std::string> {errorEntry("1", failed), errorEntry("2", failed),
                                                                 errorEntry("3", failed), errorEntry("4", failed)}));
}

TEST_F(ConnectionTest, TheLayerIgnoresSIGPIPE)
{
    // Creating a connection is enough to find SIGPIPE ignored.
    Connection connection(service);
    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST_F(ConnectionTest, AWriteTheServiceNeverReadsTimesOut)
{
    int error = 0;
    auto server = XPC::Socket::listen(Connection::socketPath(service), 0600, error);
    ASSERT_TRUE(server);
    auto connection = connect();
    std::optional<XPC::Socket> peer;
    auto admitting = admitNext(*server, peer);
    connection->send(request("echo", {"first"}), {}, {});
    admitting.join();
    // Set after the first message is admitted. The peer never reads, so a large write eventually
    // blocks and times out.
    connection->setSendTimeout(0.05);
    const std::string big(60000, 'x');
    // The socket buffers take a few frames; one of the next writes has to give up.
    for (int i = 0; i < 64 && outcomes.log.size() == 0; ++i)
        connection->send(request("echo", {big}), {}, outcomes.error(std::to_string(i)));
    ASSERT_TRUE(outcomes.log.waitFor(1));
    const auto entry = outcomes.log.entries()[0];
    // Which send timed out varies, so the tag before the first space is dropped from the
    // comparison.
    EXPECT_EQ(entry.substr(entry.find(' ')), errorEntry("", Error::Code::timedOut));
}
