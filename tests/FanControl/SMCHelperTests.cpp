/*
 * Tests the SMCHelper client against scripted transports and a driven clock. Each test scripts the
 * daemon's answers with respond(), then reads back what was sent and printed: the selectors on
 * each recorded connection, the number of connections made, and the lines in console_. drain()
 * runs the transports' answers, and driver_.runUntilIdle() then runs what those answers queued on
 * the main queue, so tests that check reconnection call them in that order, often more than once.
 * The two shell tests use no fixture.
 */
#include "Classes/FanControl/SMCHelper.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/XPC/Socket.h"
#include "tests/FanControl/HelperClientTest.h"
#include "tests/Support/TestAccess.h"
#include "tests/Support/XPC/LoopbackTransport.h"

#include <atomic>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Aerlo::SMCHelper;
using XPC::RecordingTransport;

// Adds nothing to HelperClientTest; every test here uses its helper, recorded connections, clock
// and console as they are.
class SMCHelperTest : public HelperClientTest {};

TEST_F(SMCHelperTest, EveryMessageFollowsItsOwnSMCPathInOrder)
{
    // Nothing has been sent yet, so no connection exists; the first message opens it.
    EXPECT_FALSE(helper().isConnected());
    helper().setFanMode(0, 1);
    helper().setFanMode(1, 1);
    helper().setFanSpeed(1, 2400);
    helper().update();
    // Each message is preceded by its own setSMCPath: line, so four messages give eight entries,
    // in call order.
    EXPECT_EQ(sent(),
              (std::vector<std::string> {smcPathLine(), modeSelector + " [0,1]", smcPathLine(), modeSelector + " [1,1]",
                                         smcPathLine(), speedSelector + " [1,2400]", smcPathLine(), "update []"}));
    EXPECT_TRUE(helper().isConnected());
    // All eight entries go over the single connection opened by the first message.
    EXPECT_EQ(connectionsMade(), 1u);
}

TEST_F(SMCHelperTest, PrintsOnlyRepliesThatHoldText)
{
    // An absent reply and an empty reply both print nothing; only a reply with text is printed, as
    // it stands.
    const struct {
        std::optional<std::string> reply;
        std::vector<std::string> printed;
    } cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"clamped to 1200", {"clamped to 1200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.value_or("(absent)"));
        // Cleared each round so that a line from an earlier case cannot satisfy a later one.
        console_.clear();
        respond([&](const XPC::Request&) { return RecordingTransport::Response::reply(c.reply); });
        helper().setFanSpeed(0, 1000);
        EXPECT_TRUE(helper().flush(2.0));
        EXPECT_EQ(console_.lines(), c.printed);
    }
}

TEST_F(SMCHelperTest, AFailedProxyPrintsItsErrorOnce)
{
    respond([](const XPC::Request&) { return RecordingTransport::Response::fail(); });
    helper().setFanMode(0, 0); // both setSMCPath: and the mode message fail
    ASSERT_TRUE(helper().flush(2.0));
    drain();
    // Two failures on one proxy give a single line; rfind at position 0 checks only that the line
    // starts with the connect error for the service.
    ASSERT_EQ(console_.lines().size(), 1u);
    EXPECT_EQ(console_.lines()[0].rfind("Couldn't connect to service named " + std::string(SMCHelper::label), 0), 0u);
    helper().setFanMode(1, 0); // another proxy, another line
    ASSERT_TRUE(helper().flush(2.0));
    drain();
    EXPECT_EQ(console_.lines().size(), 2u);
}

TEST_F(SMCHelperTest, WithoutTheSMCResourceMessagesStillGoAndOneLineSaysSo)
{
    // Without this resource there is no path to send, so the setSMCPath: lines disappear and only
    // the two messages are sent.
    fs::remove(bundle_ / "Contents" / "Resources" / "SMC");
    helper().setFanMode(0, 1);
    helper().setFanSpeed(0, 3000);
    EXPECT_EQ(sent(), (std::vector<std::string> {modeSelector + " [0,1]", speedSelector + " [0,3000]"}));
    // A single line for two messages: the missing resource is reported once, not per message.
    EXPECT_EQ(console_.lines(),
              (std::vector<std::string> {"The application's resource \"SMC\" is missing; messages go to the helper "
                                         "without its path."}));
}

TEST_F(SMCHelperTest, AnInvalidatedConnectionIsEmptiedOnTheMainQueueAndNotReused)
{
    helper().setFanMode(0, 1);
    ASSERT_EQ(connectionsMade(), 1u);
    connection(0)->disconnect(); // the daemon goes away
    connection(0)->drain(); // its invalidation handler has run
    // The transport's handler has run on its side, but the helper clears its connection only when
    // the main queue runs.
    EXPECT_TRUE(helper().isConnected()) << "emptied only on the main queue";
    driver_.runUntilIdle();
    EXPECT_FALSE(helper().isConnected());

    helper().setFanMode(1, 1);
    // The next message opens a second connection; the first one keeps the two entries it had and
    // gets no more.
    ASSERT_EQ(connectionsMade(), 2u);
    EXPECT_EQ(connection(0)->messages().size(), 2u);
    EXPECT_EQ(connection(1)->selectors(), (std::vector<std::string> {"setSMCPath:", modeSelector}));
}

TEST_F(SMCHelperTest, AfterALossTheHandlerHearsOnceTheDaemonAnswersOnANewSocketOrThatItDidNotComeBack)
{
    // The installed program's file makes the helper count the daemon as installed, which these
    // reconnection tests rely on.
    const auto program = SystemPlatform::HelperPaths::installedProgram(SMCHelper::label);
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "daemon";
    const auto socketPath = SystemPlatform::HelperPaths::socket(SMCHelper::label);
    int error = 0;
    auto dead = XPC::Socket::listen(socketPath, 0600, error); // the socket the daemon leaves when it dies
    ASSERT_TRUE(dead);
    std::vector<bool> told;
    helper().reconnectionHandler = [&](bool back) { told.push_back(back); };
    std::atomic<bool> listening {true};
    // Requests are answered while listening is true and fail while it is false, which stands in
    // for a daemon that has gone.
    respond([&](const XPC::Request&) {
        return listening ? XPC::RecordingTransport::Response::reply() : XPC::RecordingTransport::Response::fail();
    });

    helper().setFanMode(0, 1);
    listening = false;
    connection(0)->disconnect();
    connection(0)->drain();
    driver_.runUntilIdle();
    drain(); // the socket it had is asked at once: nobody answers there
    // One second short of the wait, so the handler has not yet been told that the daemon did not
    // come back.
    driver_.advance(SMCHelper::returnWaitSeconds - 1);
    EXPECT_TRUE(told.empty());
    // The old socket was asked once, on connection 1, with the probe below, and is not asked again
    // while nothing answers.
    ASSERT_EQ(connectionsMade(), 2u) << "the socket it had is asked once, then no more";
    const std::vector<std::string> probe {"setSMCPath:", "versionWithCompletion:"};
    EXPECT_EQ(connection(1)->selectors(), probe);
    EXPECT_EQ(console_.lines(), std::vector<std::string> {}) << "a daemon that is gone is not reported";

    // The restarted daemon renames its own socket in place: asked, it answers.
    dead.reset();
    auto restarted = XPC::Socket::listen(socketPath, 0600, error);
    ASSERT_TRUE(restarted);
    listening = true;
    // After one poll step the new socket is asked; its answer tells the handler true, once.
    driver_.advance(SMCHelper::returnPollSeconds);
    drain();
    driver_.runUntilIdle();
    EXPECT_EQ(told, std::vector<bool> {true});
    ASSERT_EQ(connectionsMade(), 3u);
    EXPECT_EQ(connection(2)->selectors(), probe);

    // Lost again, and nothing comes back: told once, when the wait is over.
    listening = false;
    connection(2)->disconnect();
    connection(2)->drain();
    // Past the wait with no answer, the handler is told false once; the 30 seconds after that add
    // nothing.
    driver_.advance(SMCHelper::returnWaitSeconds + 1);
    EXPECT_EQ(told, (std::vector<bool> {true, false}));
    driver_.advance(30);
    EXPECT_EQ(told, (std::vector<bool> {true, false}));
}

TEST_F(SMCHelperTest, ADaemonThatCutTheConnectionButListensIsAskedAtOnceAndItsRefusalIsTold)
{
    const auto program = SystemPlatform::HelperPaths::installedProgram(SMCHelper::label);
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "daemon";
    int error = 0;
    auto listening = XPC::Socket::listen(SystemPlatform::HelperPaths::socket(SMCHelper::label), 0600, error);
    ASSERT_TRUE(listening);
    std::vector<bool> told;
    int refusals = 0;
    helper().reconnectionHandler = [&](bool back) { told.push_back(back); };
    helper().refusalHandler = [&] { ++refusals; };
    std::atomic<bool> refusing {false};
    respond([&](const XPC::Request&) {
        return refusing ? XPC::RecordingTransport::Response::refuse() : XPC::RecordingTransport::Response::reply();
    });
    // Disconnect, run the invalidation, let the main queue empty the connection, let the transport
    // answer the probe, then deliver that answer on the main queue.
    const auto loseTheConnection = [&](std::size_t index) {
        connection(index)->disconnect();
        connection(index)->drain();
        driver_.runUntilIdle();
        drain();
        driver_.runUntilIdle();
    };

    // Cut off by a daemon that still serves this program: it answers at once on the same socket.
    helper().setFanMode(0, 1);
    loseTheConnection(0);
    EXPECT_EQ(told, std::vector<bool> {true});
    ASSERT_EQ(connectionsMade(), 2u);
    EXPECT_EQ(connection(1)->selectors(), (std::vector<std::string> {"setSMCPath:", "versionWithCompletion:"}));

    // Cut off by one that refuses this program from now on: asked at once (once a second has passed since
    // the last question), told so once, through the handler, and never that it did not come back.
    console_.clear();
    refusing = true;
    // Without this step the probe after the loss would fall within a second of the last question
    // and be held back.
    driver_.advance(SMCHelper::minimumAskInterval);
    loseTheConnection(1);
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(helper().isRefused());
    EXPECT_EQ(console_.lines(), std::vector<std::string> {}) << "the handler tells it";
    // A refusal ends the wait, so passing it later does not tell the handler false.
    driver_.advance(SMCHelper::returnWaitSeconds + 1);
    drain();
    driver_.runUntilIdle();
    EXPECT_EQ(told, std::vector<bool> {true});
    EXPECT_EQ(refusals, 1);
}

TEST_F(SMCHelperTest, ARefusalIsToldOnceAndAskedAgainOnlyAfterItsBackOffAMessageOrADaemonRestartAtMostOnceASecond)
{
    const auto program = SystemPlatform::HelperPaths::installedProgram(SMCHelper::label);
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "daemon";
    const auto socketPath = SystemPlatform::HelperPaths::socket(SMCHelper::label);
    int error = 0;
    auto listening = XPC::Socket::listen(socketPath, 0600, error);
    ASSERT_TRUE(listening);
    std::vector<bool> told;
    helper().reconnectionHandler = [&](bool back) { told.push_back(back); };
    using Daemon = RecordingTransport::Response::Service;
    // Every request is answered according to the current state, so assigning daemon changes how
    // each later question is answered.
    std::atomic<Daemon> daemon {Daemon::refusing};
    respond([&](const XPC::Request&) { return RecordingTransport::Response::of(daemon); });
    // The transports' answers, then what they queue on the main queue, then once more for what that sent.
    const auto settle = [&] {
        for (int round = 0; round < 3; ++round) {
            drain();
            driver_.runUntilIdle();
        }
    };
    // The clock's times at which a new connection was made, stepping it by `step` up to `seconds` later.
    std::vector<double> asked;
    const auto run = [&](double seconds, double step, const std::function<void()>& each = {}) {
        // Each step may run `each`, then advances the clock and settles, and records the clock
        // time once for every connection made during that step.
        for (double passed = 0; passed < seconds; passed += step) {
            const std::size_t before = connectionsMade();
            if (each)
                each();
            driver_.advance(step);
            settle();
            for (std::size_t i = before; i < connectionsMade(); ++i)
                asked.push_back(Foundation::DispatchTime::now().seconds);
            // Bounds the loop so that a helper that keeps asking fails the test instead of running
            // forever.
            ASSERT_LT(asked.size(), 40u) << "asked again without end";
        }
    };

    // The first message is refused: a second later the daemon is asked once more, and says so again. One
    // line says it.
    helper().setFanMode(0, 1);
    settle();
    // The message's own refused send counts as this second's question, so no probe follows it at
    // once.
    EXPECT_EQ(connectionsMade(), 1u) << "the refused message was the question of this second";
    EXPECT_TRUE(console_.lines().empty());
    // One second of poll steps allows exactly one more question, and its refusal is the one that
    // gets printed.
    run(SMCHelper::minimumAskInterval, SMCHelper::returnPollSeconds);
    ASSERT_TRUE(helper().isRefused());
    ASSERT_EQ(connectionsMade(), 2u);
    EXPECT_EQ(connection(1)->selectors(), (std::vector<std::string> {"setSMCPath:", "versionWithCompletion:"}));
    EXPECT_EQ(console_.lines(), std::vector<std::string> {"The helper refused this program's connection."});
    const double start = asked.back();
    asked.clear();

    // Five minutes: asked again after 1, 2, 4 … 60 s, never told again, never that it did not come back.
    run(300, SMCHelper::returnPollSeconds);
    // The interval doubles from 1 s and stops at 60 s. The cumulative times are 1, 3, 7, 15, 31,
    // 63, 123, 183 and 243 s; the next would be 303 s, past 300, so there are nine questions.
    const std::vector<double> backOff {1, 2, 4, 8, 16, 32, 60, 60, 60};
    ASSERT_EQ(asked.size(), backOff.size());
    double previous = start;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        // Asks can only fall on poll steps, so each interval may be off by up to one step.
        EXPECT_NEAR(asked[i] - previous, backOff[i], SMCHelper::returnPollSeconds) << i;
        previous = asked[i];
    }
    EXPECT_EQ(console_.lines().size(), 1u);
    EXPECT_TRUE(told.empty());
    for (std::size_t i = 1; i < connectionsMade(); ++i)
        EXPECT_EQ(connection(i)->selectors(), (std::vector<std::string> {"setSMCPath:", "versionWithCompletion:"}));

    // Messages while it refuses are not sent; each asks again, at most once a second.
    asked.clear();
    // Forty steps of 0.25 s each send a message, but asks are limited to one a second, so there
    // are 9 or 10 asks in 10 seconds.
    run(10, 0.25, [&] { helper().setFanMode(0, 1); });
    EXPECT_GE(asked.size(), 9u);
    EXPECT_LE(asked.size(), 10u);
    for (std::size_t i = 1; i < asked.size(); ++i)
        EXPECT_GE(asked[i] - asked[i - 1], SMCHelper::minimumAskInterval);

    // Gone meanwhile (its socket left behind): still asked after the back-off, and nothing is told.
    daemon = Daemon::gone;
    // Seventy seconds is more than the 60 s cap, so at least one question reaches the gone daemon,
    // and it neither clears the refusal nor tells the handler anything.
    run(70, SMCHelper::returnPollSeconds);
    EXPECT_TRUE(helper().isRefused());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(console_.lines().size(), 1u);

    // Started again (a new socket in its place), it serves this program: asked at once, then heard.
    asked.clear();
    listening.reset();
    daemon = Daemon::serving;
    // A new socket in place of the old one is asked within the first second, without waiting out
    // the back-off.
    listening = XPC::Socket::listen(socketPath, 0600, error);
    ASSERT_TRUE(listening);
    run(1, SMCHelper::returnPollSeconds);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(told, std::vector<bool> {true});
    EXPECT_FALSE(helper().isRefused());
    helper().setFanMode(0, 0);
    // Once served, the next message is sent again, ending with the mode selector.
    EXPECT_EQ(connection(connectionsMade() - 1)->selectors().back(), modeSelector) << "messages go again";
    EXPECT_EQ(console_.lines().size(), 1u);
}

TEST_F(SMCHelperTest, FlushWaitsForTheRepliesWithinItsBound)
{
    // Replies never arrive, so a 10 ms flush runs out of time and returns false.
    respond([](const XPC::Request&) { return RecordingTransport::Response::pending(); });
    helper().setFanMode(0, 0);
    EXPECT_FALSE(helper().flush(0.01));
    connection(0)->disconnect(); // the reply fails
    // The disconnect fails the outstanding reply, which leaves nothing to wait for, so both
    // flushes succeed, even with a zero bound.
    EXPECT_TRUE(helper().flush(2.0));
    EXPECT_TRUE(helper().flush(0.0));
}

TEST_F(SMCHelperTest, NoConnectionMeansNoProxyAndTheCallbackIsTold)
{
    // The factory yields an empty transport, so no connection can be made.
    TestAccess::resetForTesting<SMCHelper>([] { return std::shared_ptr<XPC::Transport>(); });
    int told = 0;
    // helperProxy returns nothing and calls its callback exactly once.
    EXPECT_FALSE(helper().helperProxy([&] { ++told; }).has_value());
    EXPECT_EQ(told, 1);
    helper().setFanMode(0, 1); // dropped without a word
    EXPECT_FALSE(helper().isConnected());
    EXPECT_TRUE(console_.lines().empty());
}

TEST_F(SMCHelperTest, IsInstalledOnlyForTheExactFile)
{
    const auto program = SystemPlatform::HelperPaths::installedProgram(SMCHelper::label);
    fs::create_directories(program.parent_path());
    EXPECT_FALSE(helper().isInstalled());
    // A sibling file, a folder at the exact path, and finally a regular file at the exact path;
    // only the last counts as installed.
    std::ofstream(program.string() + ".bak") << "old";
    EXPECT_FALSE(helper().isInstalled()) << "a file whose name merely contains the label";
    fs::create_directory(program);
    EXPECT_FALSE(helper().isInstalled()) << "a folder is no program";
    fs::remove(program);
    std::ofstream(program) << "daemon";
    EXPECT_TRUE(helper().isInstalled());
}

TEST(SMCHelperShell, ReadsLongOutputToItsEnd)
{
    const std::string output = SMCHelper::shell("head -c 200000 /dev/zero | tr '\\0' a; echo");
    // The 200000 letters plus echo's newline make 200001 bytes; the newline is the first character
    // that is not 'a'.
    ASSERT_EQ(output.size(), 200001u);
    EXPECT_EQ(output.find_first_not_of('a'), 200000u);
}

TEST(SMCHelperShell, DecodesInvalidUTF8WithReplacementCharacters)
{
    // The valid two-byte sequence is kept; the lone invalid byte becomes one replacement
    // character, and the cut-off sequence becomes two, one for each byte.
    EXPECT_EQ(SMCHelper::shell("printf 'ok \\303\\251 \\377x \\342\\202'"),
              "ok \xC3\xA9 \xEF\xBF\xBDx \xEF\xBF\xBD\xEF\xBF\xBD");
    // A command that fails and prints nothing gives an empty string.
    EXPECT_EQ(SMCHelper::shell("exit 3"), "");
}

TEST_F(SMCHelperTest, ADaemonServedInProcessGetsTheSameMessages)
{
    std::vector<std::string> received; // on the sender's thread, one at a time
    // Each connection is served in this process by a loopback transport that calls the handler
    // below.
    TestAccess::resetForTesting<SMCHelper>([&] {
        return std::make_shared<XPC::LoopbackTransport>(
            std::string(SMCHelper::label), [&](XPC::PeerConnection& peer, const XPC::Request& request) {
                received.push_back(request.sel + " " + request.args.dump());
                if (request.sel == speedSelector)
                    return peer.reply(request.id, "clamped to 1200");
                // setSMCPath: is accepted without a reply, and the mode message gets an absent
                // reply, so neither prints; only the speed reply's text reaches the console.
                return request.sel != modeSelector || peer.reply(request.id, std::nullopt);
            });
    });
    helper().setFanMode(0, 1);
    helper().setFanSpeed(0, 900);
    ASSERT_TRUE(helper().flush(2.0));
    EXPECT_EQ(received, (std::vector<std::string> {smcPathLine(), modeSelector + " [0,1]", smcPathLine(),
                                                   speedSelector + " [0,900]"}));
    EXPECT_EQ(console_.lines(), std::vector<std::string> {"clamped to 1200"});
}
