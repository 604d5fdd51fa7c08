/*
 * Checks that Kit::QtRunLoopDriver runs the Foundation main run loop's timers and main
 * DispatchQueue blocks from inside Qt's event loop. This includes nested QEventLoops used as modal
 * sessions. Each test points the main run loop at a ManualClock, so timers fire only when the test
 * advances it, then records labels in order and ends with QCoreApplication::quit. exec returning 0
 * shows the test quit on its own rather than through the fixture's guard timer.
 */
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/ManualClock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Kit/QtRunLoopDriver.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Foundation::Clock;
using Foundation::DispatchQueue;
using Foundation::RunLoop;
using Foundation::Timer;

namespace {

// The test's application (or the one another test of this program made), and a fresh main run loop.
class QtRunLoopDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QCoreApplication is one per process, so an application made earlier is reused and app_
        // stays null.
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        RunLoop::main().reset(Clock::system());
        // Ends a stuck test instead of hanging it.
        guard_.setSingleShot(true);
        // Exiting with 1 makes each test's check that exec returns 0 fail.
        QObject::connect(&guard_, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        guard_.start(2000);
    }
    // Runs after the test body, by which time the test's ManualClock is gone.
    void TearDown() override { RunLoop::main().reset(Clock::system()); }

    // Qt requires argc and argv to outlive the application, so they are kept as members. name_ is
    // a writable array because argv holds char*.
    int argc_ = 1;
    char name_[8] = "tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    QTimer guard_;
};

} // namespace

TEST_F(QtRunLoopDriverTest, TimersAndMainQueueBlocksRunInsideQtsEventLoop)
{
    Foundation::ManualClock clock;
    RunLoop::main().reset(clock);
    Kit::QtRunLoopDriver driver;
    std::vector<std::string> order;
    const double start = clock.now();
    double firedAfter = 0;
    auto timer = Timer::scheduledTimer(0.010, false, [&](Timer&) {
        order.push_back("timer");
        firedAfter = clock.now() - start;
        DispatchQueue::main().async([&] {
            order.push_back("quit");
            QCoreApplication::quit();
        });
    });
    DispatchQueue::main().async([&] { order.push_back("block"); });
    std::thread worker([&] { DispatchQueue::main().async([&] { order.push_back("worker"); }); });
    // The worker is joined before exec, so its block is queued after "block" and before "due".
    worker.join();
    // The timer waits for its date, and fires in the pass after the clock reaches it.
    DispatchQueue::main().async([&] {
        order.push_back("due");
        clock.advance(0.010);
    });

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(order, (std::vector<std::string> {"block", "worker", "due", "timer", "quit"}));
    // The ManualClock moves only in the "due" block, so the timer sees exactly 0.010.
    EXPECT_NEAR(firedAfter, 0.010, 1e-9);
}

TEST_F(QtRunLoopDriverTest, DefaultModeTimersHoldWhileAModalLoopRuns)
{
    Foundation::ManualClock clock;
    RunLoop::main().reset(clock);
    Kit::QtRunLoopDriver driver;
    std::vector<std::string> order;
    auto held = Timer::scheduledTimer(0.002, false, [&](Timer&) {
        order.push_back("default");
        QCoreApplication::quit();
    });
    auto common = std::make_shared<Timer>(0.010, false, [&](Timer&) { order.push_back("common"); });
    RunLoop::main().add(common, RunLoop::Mode::common);

    // A modal session, as a dialog's exec runs one, until the common timer has fired. Every timer is due
    // once it runs.
    QTimer::singleShot(0, [&] {
        // enterMode's result keeps the modal mode until this lambda returns, which is after "modal
        // ended". The default-mode timer has been due since the 0.020 advance but waits until
        // then, while the common timer fires inside the session.
        auto modal = RunLoop::main().enterMode(RunLoop::Mode::modal);
        QEventLoop nested;
        auto stop = std::make_shared<Timer>(0.015, false, [&](Timer&) { nested.quit(); });
        clock.advance(0.020);
        RunLoop::main().add(stop, RunLoop::Mode::modal);
        nested.exec();
        order.push_back("modal ended");
    });

    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(order, (std::vector<std::string> {"common", "modal ended", "default"}));
}

TEST_F(QtRunLoopDriverTest, WorkScheduledInsideAPassRunsAfterItAndInANestedLoopItRuns)
{
    Foundation::ManualClock clock;
    RunLoop::main().reset(clock);
    Kit::QtRunLoopDriver driver;
    std::vector<std::string> order;
    DispatchQueue::main().async([&] {
        // A later pass runs what this one schedules.
        DispatchQueue::main().async([&] { order.push_back("next pass"); });
        // A modal session inside the pass: what is scheduled from this thread runs inside it.
        QEventLoop nested;
        QTimer::singleShot(0, [&] {
            DispatchQueue::main().async([&] {
                order.push_back("inner block");
                clock.advance(0.005);
            });
            auto timer = Timer::scheduledTimer(0.005, false, [&](Timer&) {
                order.push_back("inner timer");
                nested.quit();
            });
        });
        // The block queued before this nested loop runs inside it, ahead of the inner block. The
        // inner block advances the clock and so makes the inner timer due.
        nested.exec();
        order.push_back("nested ended");
        auto last = Timer::scheduledTimer(0.001, false, [&](Timer&) {
            order.push_back("after");
            QCoreApplication::quit();
        });
        // The last timer fires in a pass after this block returns.
        clock.advance(0.001);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(order, (std::vector<std::string> {"next pass", "inner block", "inner timer", "nested ended", "after"}));
}

TEST_F(QtRunLoopDriverTest, AModalSessionABlockEntersRunsTheCommonTimersWithNothingElseToWakeTheLoop)
{
    Foundation::ManualClock clock;
    RunLoop::main().reset(clock);
    Kit::QtRunLoopDriver driver;
    std::vector<std::string> order;
    QEventLoop* session = nullptr;
    auto common = std::make_shared<Timer>(0.010, false, [&](Timer&) {
        order.push_back("common");
        // Nothing posts to Qt here, so the driver itself must wake the nested loop for the common
        // timer, which is due after the 0.020 advance.
        if (session)
            session->quit();
    });
    RunLoop::main().add(common, RunLoop::Mode::common);
    // An alert a block shows: the pass is under way while its session runs.
    DispatchQueue::main().async([&] {
        auto modal = RunLoop::main().enterMode(RunLoop::Mode::modal);
        clock.advance(0.020);
        QEventLoop nested;
        session = &nested;
        nested.exec();
        // Cleared after exec, so the timer never reaches a finished loop.
        session = nullptr;
        order.push_back("modal ended");
        QCoreApplication::quit();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(order, (std::vector<std::string> {"common", "modal ended"}));
}
