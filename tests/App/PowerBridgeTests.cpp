/*
 * Tests the logind power-event source against a fake logind served on two private D-Bus buses, one
 * system and one session, which SetUp starts under the test root. Each bus is made with the name
 * of the bus address variable it stands behind. SetUp also installs a responder that, for each fan
 * mode message, records whether the newest inhibitor was still held at that moment. Each test
 * hands the bridge to the delegate, drives signals or properties from the fake, and pumps the main
 * queue with pumpUntil until logind state, console lines, posts or fan messages reach what it
 * expects. A last test points both bus variables at a missing socket and checks that the bridge
 * declines to start.
 */
#include "Classes/Configure/Global/SettingsKey.h"
#include "Platform/System/Logind/LogindPowerEventSource.h"
#include "tests/App/ControlCoreTest.h"
#include "tests/App/FakeLogind.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace Aerlo;

namespace {

// Compared exactly against a console line, so the trailing space is part of the expected text.
const std::string sleepLine = "----- 开始睡眠，停止控制风扇，恢复为自动模式！----- ";

} // namespace

// The bridge against a fake logind on a private system bus and a private session bus.
class PowerBridgeTest : public ControlCoreTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first, so root_ exists before the bus directories are made under
        // it.
        ControlCoreTest::SetUp();
        systemBus_ = std::make_unique<PrivateBus>(root_.path() / "system-bus", "DBUS_SYSTEM_BUS_ADDRESS");
        sessionBus_ = std::make_unique<PrivateBus>(root_.path() / "session-bus", "DBUS_SESSION_BUS_ADDRESS");
        // An ASSERT in SetUp keeps the test body from running when either bus failed to come up.
        ASSERT_TRUE(systemBus_->running() && sessionBus_->running());
        // Made only after both buses are running, since it is served on them.
        logind_ = std::make_unique<FakeLogind>();
        ASSERT_TRUE(logind_->serving());
        // At each restore message: whether the inhibitor taken last was still held.
        respond([this](const XPC::Request& request) {
            if (request.sel == modeSelector) {
                // inhibitorsTaken() - 1 indexes the newest inhibitor; after the wake has taken a
                // second one this is index 1.
                const bool held = logind_->inhibitorHeld(logind_->inhibitorsTaken() - 1);
                // The responder and heldAtRestore() both go through mutex_, so reads never overlap
                // a push.
                std::lock_guard lock(mutex_);
                heldAtRestore_.push_back(held);
            }
            // Every request, mode message or not, gets a plain reply.
            return XPC::RecordingTransport::Response::reply();
        });
    }

    void TearDown() override
    {
        // Torn down in reverse of SetUp: the bridge stops while logind and the buses it talks to
        // still exist, and the fake goes before the buses it is served on.
        delegate_.reset(); // stops the bridge
        logind_.reset();
        sessionBus_.reset();
        systemBus_.reset();
        ControlCoreTest::TearDown();
    }

    // Runs the main queue until `condition` holds (at most 10 s of real time).
    bool pumpUntil(const std::function<bool()>& condition)
    {
        // The deadline is in real time, not the driver's clock, because bus messages arrive on
        // real time.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            driver_.runUntilIdle();
            // The short sleep gives bus traffic time to arrive between drains.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One last drain after the condition holds, so work queued by the same event is done
        // before the test asserts.
        driver_.runUntilIdle();
        return true;
    }

    // Whether nothing more arrives within a short real-time span.
    void settle()
    {
        // Fifty rounds of 2 ms, about 100 ms; used before asserting that nothing more was sent.
        for (int i = 0; i < 50; ++i) {
            driver_.runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::vector<bool> heldAtRestore()
    {
        std::lock_guard lock(mutex_);
        // Returned as a copy taken under the lock.
        return heldAtRestore_;
    }

    std::unique_ptr<PrivateBus> systemBus_;
    std::unique_ptr<PrivateBus> sessionBus_;
    std::unique_ptr<FakeLogind> logind_;
    // Shared because the delegate is handed this same object to observe.
    std::shared_ptr<SystemPlatform::LogindPowerEventSource> bridge_ =
        std::make_shared<SystemPlatform::LogindPowerEventSource>();
    std::mutex mutex_;
    std::vector<bool> heldAtRestore_;
};

TEST_F(PowerBridgeTest, TheInhibitorIsReleasedOnlyAfterTheRestoresWereSent)
{
    fanCount = 2;
    delegate_->observePowerAndLockNotifications(bridge_);
    // One request at subscription, covering both sleep and shutdown in delay mode.
    EXPECT_EQ(logind_->inhibitCalls(), std::vector<std::string> {"sleep:shutdown delay"});
    ASSERT_TRUE(logind_->inhibitorHeld(0));

    logind_->emitPrepareForSleep(true);
    // The release of inhibitor 0 marks the end of the sleep handling.
    ASSERT_TRUE(pumpUntil([&] { return !logind_->inhibitorHeld(0); }));
    EXPECT_EQ(fanMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
    // Both restore messages saw the inhibitor still held, so the release came after both were
    // sent.
    EXPECT_EQ(heldAtRestore(), (std::vector<bool> {true, true}));
    EXPECT_EQ(takePosts(), std::vector<std::string> {"updateFanAutomatic"});
    EXPECT_EQ(console_.lines(), std::vector<std::string> {sleepLine});
    EXPECT_FALSE(bridge_->holdsInhibitor());

    // The wake re-applies the saved mode (trigger 0) and takes a new inhibitor.
    setInteger(SettingsKey::fanModeSelectedSegment, 1);
    logind_->emitPrepareForSleep(false);
    // The second inhibitor has index 1; its being held on logind's side does not yet mean the
    // bridge has recorded it.
    ASSERT_TRUE(pumpUntil([&] { return logind_->inhibitorsTaken() == 2 && logind_->inhibitorHeld(1); }));
    ASSERT_TRUE(pumpUntil([&] { return bridge_->holdsInhibitor(); }));
    // Segment 1 is re-applied, and it posts MaximumFanModeNotification.
    EXPECT_EQ(takePosts(), std::vector<std::string> {"MaximumFanModeNotification"});

    // Shutdown is handled like sleep: two more restore messages, then inhibitor 1 is released.
    logind_->emitPrepareForShutdown(true);
    ASSERT_TRUE(pumpUntil([&] { return !logind_->inhibitorHeld(1); }));
    EXPECT_EQ(fanMessages(),
              (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0), modeMessage(0, 0), modeMessage(1, 0)}));
    EXPECT_EQ(heldAtRestore(), (std::vector<bool> {true, true, true, true}));
}

TEST_F(PowerBridgeTest, AnInhibitorLogindRefusesIsSaidInOneLineEachTime)
{
    const std::string refused = "No sleep delay from logind (Permission denied): the fans may not be handed back to "
                                "the system before sleep.\n";
    fanCount = 2;
    logind_->refuseInhibit(true);
    delegate_->observePowerAndLockNotifications(bridge_);
    EXPECT_EQ(logind_->inhibitCalls(), std::vector<std::string> {"sleep:shutdown delay"});
    EXPECT_FALSE(bridge_->holdsInhibitor());
    EXPECT_EQ(console_.errors(), refused);

    // The sleep hands the fans back all the same; the wake asks again, and is refused again.
    logind_->emitPrepareForSleep(true);
    ASSERT_TRUE(pumpUntil([&] { return fanMessages().size() == 2; }));
    EXPECT_EQ(fanMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
    logind_->emitPrepareForSleep(false);
    // Each refusal adds the same line again, so two refusals give the message twice.
    ASSERT_TRUE(pumpUntil([&] { return console_.errors() == refused + refused; }));
    EXPECT_EQ(logind_->inhibitCalls().size(), 2u);

    // Given at the next wake: held, and nothing more said.
    logind_->refuseInhibit(false);
    // A wake with no sleep before it still asks. Refused requests take no index, so the first
    // inhibitor actually given is index 0.
    logind_->emitPrepareForSleep(false);
    ASSERT_TRUE(pumpUntil([&] { return bridge_->holdsInhibitor(); }));
    EXPECT_TRUE(logind_->inhibitorHeld(0));
    EXPECT_EQ(console_.errors(), refused + refused);
}

TEST_F(PowerBridgeTest, TheWakeIsPostedOnTheWorkspaceCentre)
{
    setInteger(SettingsKey::fanModeSelectedSegment, 2);
    delegate_->observePowerAndLockNotifications(bridge_);
    // With segment 2 saved, the wake posts ManualFanModeNotification.
    logind_->emitPrepareForSleep(false);
    std::vector<std::string> posts;
    // takePosts drains what it returns, so posts are gathered across rounds until one arrives.
    ASSERT_TRUE(pumpUntil([&] {
        auto more = takePosts();
        posts.insert(posts.end(), more.begin(), more.end());
        return !posts.empty();
    }));
    EXPECT_EQ(posts, std::vector<std::string> {"ManualFanModeNotification"});
}

TEST_F(PowerBridgeTest, LockChangesArePostedOncePerChangeFromEitherBus)
{
    // With the display config name owned, the lock state comes from the screen saver and logind
    // rather than from the display.
    ASSERT_TRUE(logind_->ownDisplayConfig(0)); // the display's state is Mutter's: the screen saver tells the lock
    delegate_->observePowerAndLockNotifications(bridge_);
    const auto lines = [&] { return console_.lines(); };

    logind_->setLockedHint(true);
    // A lock change gives two lines: the lock line and the trigger-0 line.
    ASSERT_TRUE(pumpUntil([&] { return lines().size() == 2; }));
    logind_->emitLock(); // the same state: nothing more
    // The screen saver reports the same locked state again, which must add nothing.
    logind_->emitScreenSaverActive(true);
    settle();
    EXPECT_EQ(lines(), (std::vector<std::string> {
                           "用户已锁定屏幕", "触发条件《开机后即控制风扇》 ---- 索引 0, 直接返回，不恢复系统控制"}));

    console_.clear();
    logind_->emitScreenSaverActive(false);
    ASSERT_TRUE(pumpUntil([&] { return lines().size() == 2; }));
    logind_->emitUnlock();
    // The hint repeats the unlocked state already seen from the screen saver, so nothing more is
    // printed.
    logind_->setLockedHint(false);
    settle();
    EXPECT_EQ(lines(), (std::vector<std::string> {
                           "用户已解锁屏幕", "触发条件《开机后即控制风扇》 ---- 索引 0, 直接返回，不恢复系统控制"}));

    console_.clear();
    logind_->emitLock();
    ASSERT_TRUE(pumpUntil([&] { return lines().size() == 2; }));
    EXPECT_EQ(lines().front(), "用户已锁定屏幕");
}

TEST_F(PowerBridgeTest, TheDisplaysPowerStateHandsTheFansBackAndTheWakeReappliesTheMode)
{
    fanCount = 2;
    setInteger(SettingsKey::fanModeSelectedSegment, 1);
    ASSERT_TRUE(logind_->ownDisplayConfig(0));
    delegate_->observePowerAndLockNotifications(bridge_);
    const std::string screenSleep = "处理`屏幕进入睡眠`状态时, 系统本身可能未睡眠。";

    // Power save mode 3 puts the display to sleep, which hands both fans back with mode 0
    // messages.
    logind_->setPowerSaveMode(3);
    ASSERT_TRUE(pumpUntil([&] { return !console_.lines().empty(); }));
    logind_->setPowerSaveMode(1); // still asleep
    logind_->emitGnomeScreenSaverActive(true); // Mutter speaks for the display
    settle();
    EXPECT_EQ(console_.lines(), std::vector<std::string> {screenSleep});
    // Handing the fans back posts SystemFanModeNotification once, although three display-sleep
    // signals came in.
    EXPECT_EQ(takePosts(), std::vector<std::string> {"SystemFanModeNotification"});
    EXPECT_EQ(fanMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));

    std::vector<std::string> posts;
    // Mode 0 wakes the display, and the saved segment 1 is re-applied.
    logind_->setPowerSaveMode(0);
    ASSERT_TRUE(pumpUntil([&] {
        auto more = takePosts();
        posts.insert(posts.end(), more.begin(), more.end());
        return !posts.empty();
    }));
    settle();
    EXPECT_EQ(posts, std::vector<std::string> {"MaximumFanModeNotification"});
}

TEST_F(PowerBridgeTest, WithoutMutterTheScreenSaversBlankingIsTheDisplaySleeping)
{
    setInteger(SettingsKey::fanModeSelectedSegment, 2);
    delegate_->observePowerAndLockNotifications(bridge_);
    // Nobody owns the display config here, so the screen saver going active counts as the display
    // sleeping.
    logind_->emitGnomeScreenSaverActive(true);
    ASSERT_TRUE(pumpUntil([&] { return !console_.lines().empty(); }));
    settle();
    EXPECT_EQ(console_.lines(), std::vector<std::string> {"处理`屏幕进入睡眠`状态时, 系统本身可能未睡眠。"});
    EXPECT_EQ(takePosts(), std::vector<std::string> {"SystemFanModeNotification"});

    std::vector<std::string> posts;
    logind_->emitGnomeScreenSaverActive(false);
    ASSERT_TRUE(pumpUntil([&] {
        auto more = takePosts();
        posts.insert(posts.end(), more.begin(), more.end());
        return !posts.empty();
    }));
    EXPECT_EQ(posts, std::vector<std::string> {"ManualFanModeNotification"});
}

TEST(PowerBridgeWithoutBus, StartsNothingAndSaysSoOnce)
{
    ConsoleCapture console;
    const char* variables[] = {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"};
    std::vector<std::optional<std::string>> previous;
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        previous.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        ::setenv(variable, "unix:path=/nonexistent/aerlo-test-bus", 1);
    }
    SystemPlatform::LogindPowerEventSource bridge;
    EXPECT_FALSE(bridge.start());
    EXPECT_FALSE(bridge.holdsInhibitor());
    bridge.stop();
    // Nothing reaches standard output; the single error line names both buses.
    EXPECT_EQ(console.output(), "");
    EXPECT_EQ(console.errors(), "No D-Bus system or session bus: sleep, wake and lock events will not be seen.\n");
    // Restores the variables as they were, or removes them, so later tests in the process see the
    // original environment.
    for (std::size_t i = 0; i < 2; ++i) {
        if (previous[i])
            ::setenv(variables[i], previous[i]->c_str(), 1);
        else
            ::unsetenv(variables[i]);
    }
}
