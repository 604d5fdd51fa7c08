/*
 * Tests for the smaller types around the app. They cover the fan mode's raw-value mapping and a
 * fan record's defaults, and show that the shared application is built as App once App is the
 * principal class. Termination is checked to restore every fan and drop the global observer. The
 * event-monitor wrapper is checked to hold a global observer and local monitors. Monitor tests
 * reset the shared QVEventMonitor at start and end, and they measure the toolkit's local monitor
 * count against a baseline so monitors held by other tests do not skew the numbers.
 */
#include "Classes/App/App.h"
#include "Classes/App/LogManager.h"
#include "Classes/App/LoginUserManager.h"
#include "Classes/App/QVEventMonitor.h"
#include "Classes/App/QVFan.h"
#include "Classes/App/QVHelpers.h"
#include "Classes/App/QVSystemPowerManager.h"
#include "Classes/App/ViewController.h"
#include "Classes/Configure/Global/CurrentFanMode.h"
#include "Platform/Kit/EventMonitor.h"
#include "Platform/Kit/View.h"
#include "Platform/Kit/Window.h"
#include "tests/App/ControlCoreTest.h"
#include "tests/Support/Kit/EventInjector.h"
#include "tests/Support/Kit/KitTest.h"
#include "tests/Support/TestAccess.h"

#include <gtest/gtest.h>
#include <type_traits>

using namespace Aerlo;

TEST(CurrentFanMode, RawValuesZeroToThreeOnly)
{
    // Only 0 through 3 map to a mode, while 4 and -1 give nullopt; a fresh fan record starts in
    // auto mode with a left speed of 0.
    EXPECT_EQ(currentFanModeFromRawValue(0), CurrentFanMode::auto_);
    EXPECT_EQ(currentFanModeFromRawValue(1), CurrentFanMode::max);
    EXPECT_EQ(currentFanModeFromRawValue(2), CurrentFanMode::forced);
    EXPECT_EQ(currentFanModeFromRawValue(3), CurrentFanMode::custom);
    EXPECT_EQ(currentFanModeFromRawValue(4), std::nullopt);
    EXPECT_EQ(currentFanModeFromRawValue(-1), std::nullopt);
    const QVFan record;
    EXPECT_EQ(record.beforeMode, CurrentFanMode::auto_);
    EXPECT_EQ(record.leftSpeed, 0);
}

TEST(App, IsTheApplicationKitBuildsOnceMadeThePrincipalClass)
{
    // setPrincipalClass takes effect at the next build of the shared application, so a reset must
    // follow before shared() returns an App.
    Kit::Application::setPrincipalClass<App>();
    TestAccess::resetForTesting<Kit::Application>();
    Kit::Application& application = Kit::Application::shared();
    EXPECT_NE(dynamic_cast<App*>(&application), nullptr);
    // A reset builds the same class again.
    TestAccess::resetForTesting<Kit::Application>();
    EXPECT_NE(dynamic_cast<App*>(&Kit::Application::shared()), nullptr);
    // Restore the base class and rebuild, so later tests get a plain application.
    Kit::Application::setPrincipalClass<Kit::Application>();
    TestAccess::resetForTesting<Kit::Application>();
    EXPECT_EQ(dynamic_cast<App*>(&Kit::Application::shared()), nullptr);

    // The inert members of the type set start empty.
    const QVSystemPowerManager power;
    EXPECT_EQ(power.assertionID, 0u);
    EXPECT_FALSE(power.isScreenOn);
    EXPECT_TRUE(LogManager().logFilePath.empty());
    // Checked at compile time: two of the types carry no data members, and ViewController derives
    // from the toolkit's view controller.
    static_assert(std::is_base_of_v<Kit::ViewController,
                                    ViewController> && std::is_empty_v<LoginUserManager> && std::is_empty_v<QVHelpers>);
}

using ShellTest = ControlCoreTest;

TEST_F(ShellTest, TerminationRestoresTheFansAndStopsTheMonitor)
{
    TestAccess::resetForTesting<QVEventMonitor>();
    QVEventMonitor& monitor = QVEventMonitor::shared();
    // A fresh shared monitor points back to the fixture's delegate through a weak pointer.
    EXPECT_EQ(monitor.appDelegate.lock(), delegate_);
    // Mask 1 with no handler yields an empty Monitor.
    EXPECT_EQ(QVEventMonitor::addGlobalMonitor(1, {}), QVEventMonitor::Monitor {}) << "inert";
    monitor.globalMouseObserver = QVEventMonitor::Monitor {};
    // With fanCount at 2, termination is expected to send modeMessage(0, 0) and then
    // modeMessage(1, 0), one per fan, and to clear the global observer.
    fanCount = 2;
    delegate_->applicationWillTerminate();
    EXPECT_EQ(newFanMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
    EXPECT_FALSE(monitor.globalMouseObserver.has_value());
    TestAccess::resetForTesting<QVEventMonitor>();
}

using QVEventMonitorTest = Kit::Testing::KitTest;

TEST_F(QVEventMonitorTest, MonitorsAreRealAndRemovable)
{
    TestAccess::resetForTesting<QVEventMonitor>();
    // The toolkit may already hold local monitors, so later checks compare against this baseline
    // rather than an absolute number.
    const std::size_t kitMonitors = Kit::EventMonitor::localMonitorCount();
    std::vector<std::uint64_t> seen;
    const auto local =
        QVEventMonitor::addLocalMonitor(Kit::EventMonitor::any, [&](std::uint64_t mask) { seen.push_back(mask); });
    const auto global = QVEventMonitor::addGlobalMonitor(Kit::EventMonitor::any, [](std::uint64_t) {});
    EXPECT_NE(local.id, 0u);
    EXPECT_NE(global.id, local.id);
    // The global monitor is also stored as the shared globalMouseObserver.
    EXPECT_EQ(QVEventMonitor::shared().globalMouseObserver, global);

    Kit::Window window({0, 0, 200, 100}, Kit::Window::titled);
    window.orderFront();
    Kit::Testing::EventInjector(window).click({50, 50});
    // A click in the window reaches the local handler with the left-mouse-down mask.
    EXPECT_EQ(seen.front(), Kit::EventMonitor::maskFor(Kit::Event::Type::leftMouseDown));

    // stop leaves one held monitor; removing the local one then unregisters it from the toolkit,
    // after which clicks no longer reach the handler.
    QVEventMonitor::shared().stop();
    EXPECT_EQ(QVEventMonitor::shared().monitorCount(), 1u);
    QVEventMonitor::removeMonitor(local);
    EXPECT_EQ(Kit::EventMonitor::localMonitorCount(), kitMonitors);
    const std::size_t clicks = seen.size();
    Kit::Testing::EventInjector(window).click({50, 50});
    EXPECT_EQ(seen.size(), clicks);

    // This monitor is left registered on purpose, so that the reset must remove it.
    QVEventMonitor::addLocalMonitor(Kit::EventMonitor::any, [](std::uint64_t) {});
    TestAccess::resetForTesting<QVEventMonitor>();
    EXPECT_EQ(Kit::EventMonitor::localMonitorCount(), kitMonitors) << "a reset removes what the monitor held";
}

TEST_F(QVEventMonitorTest, BothMonitorsForOneMaskShareTheHandler)
{
    TestAccess::resetForTesting<QVEventMonitor>();
    const std::size_t kitMonitors = Kit::EventMonitor::localMonitorCount();
    std::vector<std::uint64_t> seen;
    // addMonitors registers a global and then a local monitor for the same mask with one handler,
    // and returns them as a pair; because the ids rise, the global one's id is the smaller.
    const auto [global, local] = QVEventMonitor::addMonitors(
        Kit::EventMonitor::maskFor(Kit::Event::Type::leftMouseDown), [&](std::uint64_t mask) { seen.push_back(mask); });
    EXPECT_NE(global.id, 0u);
    EXPECT_LT(global.id, local.id) << "the global one first";
    EXPECT_EQ(QVEventMonitor::shared().globalMouseObserver, global);
    EXPECT_EQ(Kit::EventMonitor::localMonitorCount(), kitMonitors + 1);

    Kit::Window window({0, 0, 200, 100}, Kit::Window::titled);
    window.orderFront();
    Kit::Testing::EventInjector(window).click({50, 50});
    // The injected click reaches the shared handler exactly once.
    EXPECT_EQ(seen, std::vector<std::uint64_t> {Kit::EventMonitor::maskFor(Kit::Event::Type::leftMouseDown)});

    EXPECT_EQ(QVEventMonitor::addMonitors(1, {}),
              std::make_pair(QVEventMonitor::Monitor {}, QVEventMonitor::Monitor {}));
    // After stop and removing the local monitor, nothing is held and the toolkit count is back to
    // the baseline.
    QVEventMonitor::shared().stop();
    QVEventMonitor::removeMonitor(local);
    EXPECT_EQ(QVEventMonitor::shared().monitorCount(), 0u);
    EXPECT_EQ(Kit::EventMonitor::localMonitorCount(), kitMonitors);
    TestAccess::resetForTesting<QVEventMonitor>();
}
