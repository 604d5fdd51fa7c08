/*
 * Drives the application delegate through launch and the steps around it, then checks what each
 * step leaves behind. It covers the order of startup steps, console lines, user defaults, the
 * status item, and the fan-speed panel window with its placement on the screen. It also covers the
 * settings window, menus, quitting and the single-instance checker. Tests build state through the
 * delegate's own methods, so call order matters: scenes are registered before
 * makeFanSpeedWindowController, and the status item is set up before a click opens the window
 * under it. The last tests use raw Unix sockets and /proc to check how the checker's listening
 * thread handles descriptors.
 */
#include "Classes/App/Preferences.h"
#include "Classes/App/QVAppRunningChecker.h"
#include "Classes/App/TerminationSignals.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Configure/GlobalUI/Storyboard.h"
#include "Classes/Views/SensorPopup.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/Screen.h"
#include "Platform/Kit/ScrollView.h"
#include "Platform/Kit/StatusBar.h"
#include "Platform/Kit/Window.h"
#include "Platform/Kit/WindowController.h"
#include "tests/App/AppShellTest.h"
#include "tests/Support/Eventually.h"
#include "tests/Support/TestAccess.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Aerlo;

namespace {

// Fixture that picks the machine profile, records each startup step the delegate reports, and
// routes the application's will-terminate callback to the delegate; TearDown stops the shared
// checker before the base fixture tears down.
class StartupTest : public AppShellTest {
protected:
    void SetUp() override
    {
        AppShellTest::SetUp();
        // The tests below expect this profile to give two fans, as fanCount reads 2 after launch.
        useMachine("mbp-m1pro-2fan");
        // Set only on this delegate: a delegate made later by AppDelegate::make reports no steps
        // into steps_.
        delegate_->onStartupStep = [this](std::string_view step) { steps_.emplace_back(step); };
        // The lambda reads delegate_ when it fires, not when it is set, so after delegate_ is
        // replaced the newest delegate gets applicationWillTerminate.
        Kit::Application::shared().setWillTerminate([this] { delegate_->applicationWillTerminate(); });
    }
    void TearDown() override
    {
        // launch leaves the process-wide checker listening; stopping it here keeps its thread from
        // outliving the test.
        QVAppRunningChecker::shared().stopListening();
        AppShellTest::TearDown();
    }
    // Drains the driver after the launch callback, so work the launch queued has run before any
    // check.
    void launch()
    {
        delegate_->applicationDidFinishLaunching();
        driver_.runUntilIdle();
    }
    // Only the presence of this file at the helper's path is used, to make the helper check find
    // the helper installed.
    static void installHelperFile()
    {
        const auto path = Foundation::Paths::privilegedHelperTools() / std::string(SMCHelper::label);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "daemon";
    }
    // The two-fan window with a stand-in panel of `panel`, the status item set up.
    Kit::WindowController& twoFanWindow(Kit::Size panel)
    {
        // Scenes first, since makeFanSpeedWindowController builds from them and reads fanCount to
        // pick the two-fan scene; refreshSensors fills the sensors the popup shows.
        registerStandInScenes(panel);
        fanCount = 2;
        delegate_->refreshSensors();
        // The item must exist so that clicks on it can open and place the window.
        delegate_->setUpStatusItem();
        delegate_->makeFanSpeedWindowController();
        return *delegate_->fanSpeedWindowController;
    }
    // Step names in the order onStartupStep reported them.
    std::vector<std::string> steps_;
};

// Expected step order for a first launch, as reported through onStartupStep.
const std::vector<std::string> startupOrder {"tellOldCopyToQuit",
                                             "updateManager",
                                             "operatingSystemGate",
                                             "helperCheck",
                                             "checkHelperUpdate",
                                             "analytics",
                                             "startUpdaterAndLoginCheck",
                                             "firstLaunch",
                                             "refreshSensors",
                                             "tick",
                                             "makeFanSpeedWindowController",
                                             "setUpStatusItem",
                                             "updateStatusItemVisibility",
                                             "fanCount",
                                             "fillSensorNames",
                                             "startTimer",
                                             "scheduleRestart",
                                             "observeHiddenStatusBar",
                                             "observeTemperatureUnit",
                                             "observePowerAndLock"};

// A first launch runs every step in order, prints the helper line and then the first-install line,
// and writes the first-launch defaults. It shows the item at 105 points. A second delegate then
// launches with isDisplayCPUStatusBar turned off, keeps that choice, and the item drops to 70
// points.
TEST_F(StartupTest, StepsRunInOrderAndTheFirstLaunchWritesItsDefaultsOnce)
{
    launch();
    EXPECT_EQ(steps_, startupOrder);
    const auto lines = console_.lines();
    ASSERT_FALSE(lines.empty());
    // With no helper file at the helper path, the helper check prints this line first.
    EXPECT_EQ(lines[0], "守护进程未安装。。。");
    // Analytics started, after the helper checks.
    EXPECT_EQ(lines.at(1), "首次安装");
    // The helper is neither installed nor asked for its version; no fan message goes out.
    EXPECT_TRUE(fanMessages().empty());
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    // The flag written on the first launch; later launches read it and skip the defaults.
    EXPECT_TRUE(defaults.boolValue(SettingsKey::isFirstLaunch));
    EXPECT_TRUE(defaults.boolValue(SettingsKey::isDisplayCPUStatusBar));
    EXPECT_EQ(fanCount, 2);
    EXPECT_TRUE(delegate_->timer);
    // launch left the shared checker listening; TearDown stops it.
    EXPECT_TRUE(QVAppRunningChecker::shared().isListening());
    // The status item shows the first tick, with its temperature.
    EXPECT_EQ(delegate_->statusBarItem->length(), 105);
    EXPECT_FALSE(delegate_->statusBarView->leftFanSpeedText->stringValue.empty());

    // A later launch finds the flag and leaves a changed setting alone.
    defaults.set(false, SettingsKey::isDisplayCPUStatusBar);
    // A fresh delegate against the same defaults; the will-terminate lambda from SetUp follows
    // delegate_ to it.
    delegate_ = AppDelegate::make();
    launch();
    EXPECT_TRUE(defaults.boolValue(SettingsKey::isFirstLaunch));
    EXPECT_FALSE(defaults.boolValue(SettingsKey::isDisplayCPUStatusBar));
    // 70 points: two fans without the temperature, since the setting written before the relaunch
    // was kept.
    EXPECT_EQ(delegate_->statusBarItem->length(), 70);
}

// With the helper file present, the check prints the installed line and sends a version request.
TEST_F(StartupTest, AnInstalledHelperIsAskedForItsVersion)
{
    installHelperFile();
    launch();
    const auto lines = console_.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "守护进程已安装");
    bool asked = false;
    // Any sent line that begins with the selector counts; the order of messages is not checked.
    for (const std::string& line : sent())
        asked = asked || line.starts_with("versionWithCompletion:");
    EXPECT_TRUE(asked) << ::testing::PrintToString(sent());
}

// No runUntilIdle sits between the write and the check, so the item's visibility follows the
// default as soon as it is written.
TEST_F(StartupTest, HiddenStatusBarWritesHideAndShowTheItemAtOnce)
{
    launch();
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    defaults.set(true, SettingsKey::isHiddenStatusBar);
    EXPECT_FALSE(delegate_->statusBarItem->isVisible());
    defaults.set(false, SettingsKey::isHiddenStatusBar);
    EXPECT_TRUE(delegate_->statusBarItem->isVisible());
}

TEST_F(StartupTest, StartingWithTheStatusItemHiddenOpensTheSettings)
{
    // A later start: the first-launch defaults are not written again.
    Foundation::UserDefaults::standard().set(true, SettingsKey::isFirstLaunch);
    // The item is hidden from the start, and launch opens the settings window instead.
    Foundation::UserDefaults::standard().set(true, SettingsKey::isHiddenStatusBar);
    launch();
    EXPECT_FALSE(delegate_->statusBarItem->isVisible());
    ASSERT_TRUE(delegate_->preferences);
    EXPECT_TRUE(delegate_->preferences->isWindowVisible());
}

// With the item visible by default, launch leaves preferences null.
TEST_F(StartupTest, StartingWithTheStatusItemShownOpensNoWindow)
{
    launch();
    EXPECT_FALSE(delegate_->preferences);
}

// Unit index 1 selects Fahrenheit; after the notification is posted and the driver drained, the
// sign is stored and the temperature text ends with it.
TEST_F(StartupTest, TheTemperatureUnitNotificationSetsTheSignAndTicks)
{
    launch();
    Foundation::UserDefaults::standard().set(std::int64_t {1}, SettingsKey::temperatureUnitIndex);
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::updateTemperatureUnit);
    driver_.runUntilIdle();
    EXPECT_EQ(delegate_->temperatureUnit, "℉");
    EXPECT_TRUE(delegate_->statusBarView->temperatureText->stringValue.ends_with("℉"));
}

// Only exactly two fans build the two-fan scene; 0, 1, 3 and NaN all build the single-fan scene,
// and none prints a line.
TEST_F(StartupTest, TheFanCountChoosesThePanelScene)
{
    registerStandInScenes();
    // Counts are doubles so that NaN can be tried; it ends in the single-fan scene like the other
    // counts that are not two.
    const struct {
        double fans;
        const char* scene;
    } rows[] = {{2, "two"}, {0, "single"}, {1, "single"}, {3, "single"}, {std::nan(""), "single"}};
    for (const auto& row : rows) {
        // Each round resets the controller and the scene log, because a controller that already
        // exists makes the call build nothing.
        delegate_->fanSpeedWindowController.reset();
        builtScenes_.clear();
        fanCount = row.fans;
        console_.clear();
        delegate_->makeFanSpeedWindowController();
        EXPECT_EQ(builtScenes_, (std::vector<std::string> {row.scene})) << row.fans;
        EXPECT_TRUE(delegate_->fanSpeedWindowController);
        EXPECT_TRUE(console_.lines().empty());
    }
    // Made once: a second call builds nothing.
    delegate_->makeFanSpeedWindowController();
    // The one entry is left from the last row; the second call kept that row's controller.
    EXPECT_EQ(builtScenes_.size(), 1u);
}

// With no scenes registered, the controller stays null and one error line is printed; a click and
// a show then activate nothing. Scenes whose content controller is the wrong kind print a type
// error and still yield a window, with nothing added to the panel.
TEST_F(StartupTest, WrongOrMissingScenesPrintTheirErrors)
{
    fanCount = 2;
    delegate_->makeFanSpeedWindowController();
    EXPECT_FALSE(delegate_->fanSpeedWindowController);
    EXPECT_EQ(console_.lines(), (std::vector<std::string> {"错误：fanSpeedWindowController 为 nil"}));
    // Clicking only creates, and showing without a controller does nothing.
    delegate_->statusBarItemClicked();
    delegate_->showFanSpeedWindow();
    EXPECT_EQ(Kit::Application::shared().activationCount(), 0);

    // Returns a factory for a 10×10 window whose panel is built with the negated flag, so it never
    // matches the scene it is registered under.
    const auto wrongPanel = [](bool twoFans) {
        return [twoFans] {
            auto controller =
                std::make_shared<Kit::WindowController>(std::make_unique<Kit::Window>(Kit::Rect {0, 0, 10, 10}, 0u));
            controller->setContentViewController(std::make_shared<StandInPanel>(!twoFans, Kit::Size {10, 10}));
            return controller;
        };
    };
    // The default id serves two fans and the single-fan id serves the other counts, each with the
    // mismatched panel.
    Storyboard::registerWindowController("FanSpeedController", "", wrongPanel(true));
    Storyboard::registerWindowController("FanSpeedController", "SingleFanWindowController", wrongPanel(false));
    // 2 fans read the default scene and 1 fan the single-fan scene, and each prints the type error
    // for the kind it expected.
    for (const double fans : {2.0, 1.0}) {
        console_.clear();
        fanCount = fans;
        delegate_->fanSpeedWindowController.reset();
        delegate_->makeFanSpeedWindowController();
        EXPECT_EQ(console_.lines(),
                  (std::vector<std::string> {fans == 2 ? "错误：contentViewController 不是 FanSpeedController 类型"
                                                       : "错误：contentViewController 不是 SingleFanController 类型"}));
        // Shown without the scroll view and popup.
        EXPECT_EQ(delegate_->fanSpeedWindowController->contentViewController()->view()->subviews().size(), 0u);
    }
}

// A 300×200 panel gives a 300×600 window holding one scroll view, inset 10 points at each side
// (280 wide), whose document is the sensor popup at the same width. A click opens the window under
// the item, and the next click closes it.
TEST_F(StartupTest, TheFanWindowHoldsThePopupBelowThePanelAndOpensUnderTheItem)
{
    Kit::WindowController& controller = twoFanWindow({300, 200});
    EXPECT_EQ(controller.window()->contentSize(), (Kit::Size {300, 600}));
    const auto& panel = controller.contentViewController()->view();
    ASSERT_EQ(panel->subviews().size(), 1u);
    auto* scroll = dynamic_cast<Kit::ScrollView*>(panel->subviews()[0].get());
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->frame(), (Kit::Rect {10, 25, 280, 395}));
    auto popup = std::dynamic_pointer_cast<SensorPopup>(scroll->documentView());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->frame().width(), 280);
    EXPECT_FALSE(popup->sensors().empty());
    // The popup's top shows.
    EXPECT_EQ(scroll->contentView().bounds().origin.y,
              popup->bounds().height() - scroll->contentView().bounds().height());

    // A click opens the window centred under the item, kept on the screen; the next closes it.
    delegate_->statusBarItem->setScreenFrame({1000, 850, 105, 24});
    const Kit::Rect button = delegate_->statusBarItem->screenFrame();
    delegate_->statusBarItemClicked();
    EXPECT_TRUE(controller.isWindowVisible());
    EXPECT_EQ(controller.window()->frame(),
              (Kit::Rect {button.x() + (button.width() - 300) * 0.5, button.y() - 600, 300, 600}));
    delegate_->statusBarItemClicked();
    EXPECT_FALSE(controller.isWindowVisible());
    // A tray at the bottom edge: the window stays on the screen.
    delegate_->statusBarItem->setScreenFrame({1400, 0, 24, 24});
    delegate_->statusBarItemClicked();
    // Centring would give x = 1400 + (24 − 300) / 2 = 1262 and y = −600; the window is pushed back
    // to y 0 with its right edge at 1140 + 300 = 1440.
    EXPECT_EQ(controller.window()->frame(), (Kit::Rect {1140, 0, 300, 600}));
}

// The window's height is the panel's plus 400 points (200 → 600, 400 → 800), and the list is 395
// points at full size. On a short screen the list shrinks first; below that, it is hidden.
TEST_F(StartupTest, OnALowScreenTheFanWindowKeepsItsTitleRowAndFitsByShorteningTheSensorList)
{
    // One screen, its panel at the top.
    const auto useScreen = [](double width, double height, double panel, double scale) {
        Kit::Screen::replaceProvider(
            std::make_shared<Kit::Screen::FixedProvider>(std::vector<Kit::Screen::Description> {
                {{0, 0, width, height}, {0, 0, width, height - panel}, scale, "Built-in", true, {}, {}}}));
    };
    // A 1366×768 screen with a 24-point bar leaves its visible top at 744, where the item sits.
    useScreen(1366, 768, 24, 1);
    Kit::WindowController& controller = twoFanWindow({320, 400});
    auto* list = dynamic_cast<Kit::ScrollView*>(controller.contentViewController()->view()->subviews().at(0).get());
    ASSERT_TRUE(list);
    delegate_->statusBarItem->setScreenFrame({1200, 744, 105, 24});
    delegate_->statusBarItemClicked();
    ASSERT_TRUE(controller.isWindowVisible());
    // 800 points of panel on 744: the list gives up 56, the rest keeps its size, all of it on the screen.
    EXPECT_EQ(controller.window()->frame().maxY(), 744);
    EXPECT_EQ(controller.window()->frame().height(), 744);
    // 395 − 56 = 339: the full list less the overflow, at the same origin (10, 25).
    EXPECT_EQ(list->frame(), (Kit::Rect {10, 25, 300, 339}));
    delegate_->statusBarItemClicked();

    // On a screen lower than the rest of the panel the list goes and the title row stays on the screen.
    useScreen(640, 400, 12, 2);
    delegate_->statusBarItem->setScreenFrame({500, 388, 60, 12});
    delegate_->statusBarItemClicked();
    EXPECT_EQ(controller.window()->frame().maxY(), 388);
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(controller.window()->frame().height(), 405);
    delegate_->statusBarItemClicked();

    // A large screen: the whole list again.
    useScreen(1920, 1080, 24, 1);
    delegate_->statusBarItem->setScreenFrame({1700, 1056, 105, 24});
    const Kit::Rect button = delegate_->statusBarItem->screenFrame();
    delegate_->statusBarItemClicked();
    EXPECT_FALSE(list->isHidden());
    EXPECT_EQ(list->frame().height(), 395);
    EXPECT_EQ(controller.window()->frame(),
              (Kit::Rect {button.x() + (button.width() - 320) * 0.5, button.y() - 800, 320, 800}));
}

// A presenter that reports no tray makes launch show the fan panel as its own window and print the
// reason exactly once.
TEST_F(StartupTest, WithoutATrayTheFanPanelOpensAsAWindowAndOneLineSaysWhy)
{
    // A presenter that finds no tray on the desktop.
    struct NoTray final : Kit::StatusBar::ItemPresenter {
        bool isShownOnDesktop() const override { return false; }
    };
    // Replaces how the status bar makes a presenter for each item; this has to happen before
    // launch sets up the item.
    TestAccess::resetForTesting<Kit::StatusBar>([](Kit::StatusItem&) { return std::make_unique<NoTray>(); });
    registerStandInScenes({300, 200});
    launch();
    const auto lines = console_.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "The desktop shows no tray icons: the fan panel opens as a window of its own."),
              1);
    ASSERT_TRUE(delegate_->fanSpeedWindowController);
    EXPECT_TRUE(delegate_->fanSpeedWindowController->isWindowVisible());
}

TEST_F(StartupTest, ATrayThatComesLaterTakesThePanelBackAndItsHostMenuOpensIt)
{
    // A presenter whose tray comes and goes as the test says.
    struct LateTray final : Kit::StatusBar::ItemPresenter {
        bool shown = false;
        std::function<void(bool)> handler;
        bool isShownOnDesktop() const override { return shown; }
        void setShownOnDesktopHandler(std::function<void(bool)> changed) override { handler = std::move(changed); }
        void show(bool now)
        {
            shown = now;
            if (handler)
                handler(now);
        }
    };
    // Set when the status bar makes the presenter during launch, which hands it over as a
    // unique_ptr; it is checked non-null after launch.
    LateTray* tray = nullptr;
    TestAccess::resetForTesting<Kit::StatusBar>([&](Kit::StatusItem&) {
        auto made = std::make_unique<LateTray>();
        tray = made.get();
        return made;
    });
    registerStandInScenes({300, 200});
    launch();
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(delegate_->fanSpeedWindowController->isWindowVisible());

    // The tray appearing hides the separate window and prints its line once; the tray going
    // reopens the window, and its return hides it again.
    tray->show(true);
    EXPECT_FALSE(delegate_->fanSpeedWindowController->isWindowVisible());
    const auto lines = console_.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "The desktop shows the status item: the fan panel opens from it."),
              1);
    tray->show(false);
    EXPECT_TRUE(delegate_->fanSpeedWindowController->isWindowVisible());
    tray->show(true);
    ASSERT_FALSE(delegate_->fanSpeedWindowController->isWindowVisible());

    // A host that opens only menus: Open Aerlo, Settings and Quit; Open shows the panel.
    const std::shared_ptr<Kit::Menu>& menu = delegate_->statusBarItem->hostMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    for (const auto& item : menu->items())
        titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_EQ(titles, (std::vector<std::string> {LocalizationTable::text("statusBar.title.open"), "-",
                                                 LocalizationTable::text("statusBar.title.setting"),
                                                 LocalizationTable::text("statusBar.title.quit")}));
    EXPECT_EQ(LocalizationTable::text("statusBar.title.open"), "Open Aerlo");
    // Item 0 shows the fan panel and item 2 the settings window; perform must report true for
    // each.
    ASSERT_TRUE(menu->itemAt(0)->perform());
    EXPECT_TRUE(delegate_->fanSpeedWindowController->isWindowVisible());
    ASSERT_TRUE(menu->itemAt(2)->perform());
    ASSERT_TRUE(delegate_->preferences);
    EXPECT_TRUE(delegate_->preferences->isWindowVisible());
}

// Reopen returns true with or without visible windows and opens the settings, leaving the fan
// window hidden even though its controller exists.
TEST_F(StartupTest, ReopenOpensTheSettingsNeverTheFanWindow)
{
    registerStandInScenes();
    fanCount = 2;
    delegate_->makeFanSpeedWindowController();
    EXPECT_TRUE(delegate_->applicationShouldHandleReopen(false));
    EXPECT_TRUE(delegate_->applicationShouldHandleReopen(true));
    ASSERT_TRUE(delegate_->preferences);
    EXPECT_TRUE(delegate_->preferences->isWindowVisible());
    EXPECT_FALSE(delegate_->fanSpeedWindowController->isWindowVisible());
}

TEST_F(StartupTest, WillFinishLaunchingLeavesTheApplicationMenuToTheProgram)
{
    // Makes the delegate's own menu but leaves the application without a main menu;
    // installApplicationMenu later sets a different menu and leaves the delegate's empty.
    delegate_->applicationWillFinishLaunching();
    EXPECT_FALSE(Kit::Application::shared().mainMenu());
    // The delegate's own menu stays empty and is not the application's.
    ASSERT_TRUE(delegate_->mainMenu);
    EXPECT_EQ(delegate_->mainMenu->numberOfItems(), 0);
    delegate_->installApplicationMenu();
    ASSERT_TRUE(Kit::Application::shared().mainMenu());
    EXPECT_NE(Kit::Application::shared().mainMenu(), delegate_->mainMenu);
    EXPECT_EQ(delegate_->mainMenu->numberOfItems(), 0);
}

// Making Preferences loads its window once, with one console line. The controller becomes the
// window's delegate, and the window has a transparent title bar and is not opaque. It is centred
// when it loads, and showing it does not move it.
TEST_F(StartupTest, TheSettingsWindowLoadsCentredAndMayAlwaysClose)
{
    const auto preferences = Preferences::make();
    const auto lines = console_.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "--- Preferences 即将加载"), 1);
    Kit::Window* window = preferences->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->delegate(), preferences.get());
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_FALSE(window->isOpaque());
    // Centred at its content's size when it loads (a third of the free height above it), not when shown.
    EXPECT_FALSE(window->isVisible());
    const Kit::Rect frame = window->frame();
    EXPECT_NEAR(frame.midX(), 720, 1);
    EXPECT_NEAR(frame.y(), (875 - frame.height()) * 2 / 3, 1);
    preferences->showWindow();
    // showWindow keeps the frame set at load.
    EXPECT_EQ(window->frame(), frame);
    // The close button's path: the controller lets it close, and the application leaves the Dock.
    Kit::Application::shared().setActivationPolicy(Kit::ActivationPolicy::regular);
    window->performClose();
    EXPECT_FALSE(preferences->isWindowVisible());
    EXPECT_EQ(Kit::Application::shared().activationPolicy(), Kit::ActivationPolicy::accessory);
}

// A bare comma does nothing; Ctrl+comma in the fan window closes it and opens the settings. The
// application menu is installed before the keys are sent.
TEST_F(StartupTest, CtrlCommaInTheFanWindowClosesItAndOpensTheSettings)
{
    registerStandInScenes();
    fanCount = 2;
    delegate_->installApplicationMenu();
    delegate_->makeFanSpeedWindowController();
    delegate_->showFanSpeedWindow();
    ASSERT_TRUE(delegate_->fanSpeedWindowController->isWindowVisible());
    // Key events go to the Qt window handle of the panel's widget.
    QWindow* panel = delegate_->fanSpeedWindowController->window()->qtWidget()->windowHandle();
    QTest::keyClick(panel, Qt::Key_Comma);
    EXPECT_FALSE(delegate_->preferences);
    QTest::keyClick(panel, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(delegate_->preferences);
    EXPECT_TRUE(delegate_->preferences->isWindowVisible());
    EXPECT_FALSE(delegate_->fanSpeedWindowController->isWindowVisible());
}

// Two terminate calls and an explicit runWillTerminateOnce still send one pair of mode messages,
// flush the helper and count a single quit.
TEST_F(StartupTest, QuitRestoresAndFlushesOnceHoweverItIsAsked)
{
    launch();
    // Drains messages sent at launch, so only those sent by quitting are compared.
    newFanMessages();
    Kit::Application::shared().terminate();
    Kit::Application::shared().terminate();
    Kit::Application::shared().runWillTerminateOnce();
    // Sent and answered before the process may go.
    EXPECT_EQ(newFanMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
    EXPECT_TRUE(helper().flush(0));
    EXPECT_EQ(quits_, 1);
}

// SIGTERM, SIGINT and SIGHUP each reach a TerminationSignals handler that calls terminate; only
// the first leads to mode messages and a quit.
TEST_F(StartupTest, TerminationSignalsTakeTheOrderlyQuit)
{
    launch();
    newFanMessages();
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        std::vector<int> seen;
        // A new router for each signal, destroyed at the end of its iteration.
        TerminationSignals routed([&](int received) {
            seen.push_back(received);
            Kit::Application::shared().terminate();
        });
        ::raise(number);
        for (int i = 0; i < 1000 && seen.empty(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(seen, (std::vector<int> {number}));
    }
    // The first signal quit; the later ones found the quit under way.
    EXPECT_EQ(newFanMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
    EXPECT_EQ(quits_, 1);
}

// A second checker asks the first to quit, and its postTellOldSameAppToQuit blocks until the first
// stops listening; it then listens in the first one's place.
TEST_F(StartupTest, ASecondCopyAsksTheFirstToQuitAndWaitsUntilItIsGone)
{
    QVAppRunningChecker first;
    std::atomic<int> asked {0};
    first.setQuitHandler([&] { ++asked; });
    first.postTellOldSameAppToQuit();
    ASSERT_TRUE(first.isListening());

    std::atomic<bool> secondDone {false};
    QVAppRunningChecker second;
    std::thread launch([&] {
        second.postTellOldSameAppToQuit();
        secondDone = true;
    });
    // Waits up to about 2 s for the first checker's quit handler to run.
    for (int i = 0; i < 2000 && asked == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(asked, 1);
    // The first copy still holds on: the second waits.
    EXPECT_FALSE(secondDone);
    first.stopListening();
    launch.join();
    EXPECT_TRUE(secondDone);
    EXPECT_TRUE(second.isListening());
    EXPECT_FALSE(first.isListening());
    second.stopListening();
}

namespace {

// Lists this process's open descriptors from /proc/self/fd; the iterator's own descriptor may
// appear in the set.
std::set<int> openDescriptors()
{
    std::set<int> open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        open.insert(std::stoi(entry.path().filename().string()));
    return open;
}

// A Unix socket listening at `path`, or one connected to it.
int unixSocket(const std::filesystem::path& path, bool listening)
{
    // SOCK_CLOEXEC keeps the descriptor from passing to programs this process executes.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Copies at most sun_path size − 1 bytes; the zeroed struct keeps the last byte a terminator,
    // so longer paths are cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    // Listening binds and listens with a backlog of 4; otherwise the socket connects. On any
    // failure the socket is closed and −1 is returned.
    if (listening ? ::bind(fd, raw, sizeof address) != 0 || ::listen(fd, 4) != 0
                  : ::connect(fd, raw, sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// A damaged autostart entry under the helper's file name gets exactly one console line naming it
// and is left in place; an unrelated .desktop file is never mentioned.
TEST_F(StartupTest, ADamagedAutostartEntryOfOursGetsOneLineAtStart)
{
    const auto folder = Foundation::Paths::configHome() / "autostart";
    std::filesystem::create_directories(folder);
    const auto damaged = folder / "com.norvane.AerloOfflineHelper-2.desktop";
    // An Exec value with an unterminated quote makes the entry unreadable.
    std::ofstream(damaged) << "[Desktop Entry]\nExec=\"\n";
    std::ofstream(folder / "other.desktop") << "not an entry";
    launch();
    const std::string line = "The autostart entry \"" + damaged.string()
                             + "\" cannot be read (damaged, or not a regular file); it is left as it is.";
    EXPECT_EQ(std::ranges::count(console_.lines(), line), 1);
    EXPECT_EQ(
        std::ranges::count_if(console_.lines(),
                              [](const std::string& text) { return text.find("other.desktop") != std::string::npos; }),
        0);
    EXPECT_TRUE(std::filesystem::is_regular_file(damaged));
}

TEST_F(StartupTest, AStopFromTheListeningThreadLeavesNoNumberItStillPollsToBeReused)
{
    QVAppRunningChecker checker;
    // Taken before listening starts, so the set difference after it holds exactly what the checker
    // opened.
    const std::set<int> before = openDescriptors();
    std::atomic<int> calls {0};
    std::atomic<pid_t> listeningThread {0};
    std::vector<int> opened;
    std::set<int> polled;
    const std::filesystem::path other = root_.path() / "other.sock";
    // Runs on the listening thread, and only the first call acts. It stops the checker from its
    // own thread. It then places a new listener or pipe end on any polled number that was freed,
    // so a thread still polling the old numbers would find live descriptors with data waiting.
    checker.setQuitHandler([&] {
        if (calls++ > 0)
            return;
        listeningThread = ::gettid();
        checker.stopListening();
        // Another part of the program opens a listener of its own and a pipe, on any number that is free;
        // a peer asks it to quit at once.
        const int listener = unixSocket(other, true);
        int pipe[2] = {-1, -1};
        ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        opened = {listener, pipe[0], pipe[1]};
        // fcntl failing means the number was closed; dup3 reuses it, putting the listener on the
        // lowest polled number and the pipe's read end on the other.
        for (const int number : polled)
            if (::fcntl(number, F_GETFD) == -1)
                opened.push_back(::dup3(number == *polled.begin() ? listener : pipe[0], number, O_CLOEXEC));
        const int peer = unixSocket(other, false);
        opened.push_back(peer);
        // Leaves a connection waiting to be accepted on the listener, which may sit on a number
        // the stopped thread polled.
        ASSERT_EQ(::send(peer, "quit", 4, MSG_NOSIGNAL), 4);
    });
    checker.postTellOldSameAppToQuit();
    ASSERT_TRUE(checker.isListening());
    std::ranges::set_difference(openDescriptors(), before, std::inserter(polled, polled.end()));
    ASSERT_EQ(polled.size(), 3u) << "the listener and the stop pipe";
    polled.erase(std::prev(polled.end())); // the pipe's writing end, which the thread does not poll

    // Connects to the checker's own socket and sends quit, which calls the handler on the
    // listening thread.
    const int asking = unixSocket(QVAppRunningChecker::socketPath(), false);
    ASSERT_GE(asking, 0);
    ASSERT_EQ(::send(asking, "quit", 4, MSG_NOSIGNAL), 4);
    ASSERT_TRUE(eventually([&] { return listeningThread != 0; }));
    // The stopped thread ends without serving the other listener's peer.
    EXPECT_TRUE(eventually(
        [&] { return !std::filesystem::exists("/proc/self/task/" + std::to_string(listeningThread.load())); }));
    // Still 1: the peer waiting on a reused number was never served.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(checker.isListening());
    ::close(asking);
    for (const int fd : opened)
        ::close(fd);
}

} // namespace
