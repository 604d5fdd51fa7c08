/*
 * Starts the main application and manages its fan panel window. applicationDidFinishLaunching runs
 * a fixed series of steps and names each one through onStartupStep before it runs. The panel
 * controller is made once, from the two-fan or single-fan scene chosen by fanCount, and gets a
 * sensor list below its content. When shown, the panel is placed under the status item and kept on
 * that item's screen. If the desktop shows no tray icons, the panel opens as a window of its own.
 * Every callback holds the delegate weakly, so one that fires after the delegate is gone does
 * nothing.
 */
#include "Classes/App/AppDelegate.h"
#include "Classes/App/FanSpeedPanel.h"
#include "Classes/App/FanSpeedWindow.h"
#include "Classes/App/LaunchAtLogin.h"
#include "Classes/App/LoginServiceKit.h"
#include "Classes/App/Preferences.h"
#include "Classes/App/QVAppCenter.h"
#include "Classes/App/QVAppRelaunchManager.h"
#include "Classes/App/QVAppRunningChecker.h"
#include "Classes/App/QVStatusBarView.h"
#include "Classes/App/QVUpdateManager.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsDefaults.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Configure/GlobalUI/Storyboard.h"
#include "Classes/FanControl/QVDaemonManager.h"
#include "Classes/FanControl/SMCHelper.h"
#include "Classes/Sensors/QVSensorNamesManager.h"
#include "Classes/Sensors/SMC.h"
#include "Classes/Sensors/SMCManager.h"
#include "Classes/Views/SensorPopup.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/Screen.h"
#include "Platform/Kit/ScrollView.h"
#include "Platform/Kit/StatusBar.h"
#include "Platform/Kit/StatusItem.h"
#include "Platform/Kit/ViewController.h"
#include "Platform/Kit/WindowController.h"
#include "Platform/System/AutostartFolder.h"

#include <algorithm>

namespace Aerlo {

namespace {

using Foundation::Console;

constexpr std::string_view fanSpeedStoryboard = "FanSpeedController";
constexpr std::string_view singleFanIdentifier = "SingleFanWindowController";
// The sensor list below the panel, at its full height.
constexpr double sensorListHeight = 395;

// The sensor list's scroll view among the panel's subviews.
Kit::ScrollView* sensorList(const Kit::View& panel)
{
    // Searches only direct subviews and returns the first scroll view found, or nullptr when there
    // is none.
    for (const auto& sub : panel.subviews())
        if (auto* list = dynamic_cast<Kit::ScrollView*>(sub.get()))
            return list;
    return nullptr;
}

} // namespace

// Because each step's name arrives before that step runs, the last name seen is the step in
// progress.
void AppDelegate::startupStep(std::string_view step)
{
    if (onStartupStep)
        onStartupStep(step);
}

void AppDelegate::installApplicationMenu()
{
    auto menu = std::make_shared<Kit::Menu>();
    // The item holds the delegate weakly and has "," as its key equivalent.
    menu->addItem(LocalizationTable::text("statusBar.title.setting"), {[weak = weak_from_this()](Kit::MenuItem&) {
                      if (auto delegate = weak.lock())
                          delegate->didPressedSetting();
                  }},
                  ",");
    Kit::Application::shared().setMainMenu(menu);
}

void AppDelegate::applicationDidFinishLaunching()
{
    startupStep("tellOldCopyToQuit");
    QVAppRunningChecker::shared().postTellOldSameAppToQuit();
    startupStep("updateManager");
    (void)QVUpdateManager::shared();
    startupStep("operatingSystemGate");
    // The gate ended the application: nothing after it runs (nothing may force a fan).
    if (!QVUpdateManager::shared().checkSupportedOSVersion())
        return;

    startupStep("helperCheck");
    if (SMCHelper::shared()->isInstalled()) {
        Console::print("守护进程已安装");
        SMCHelper::shared()->checkHelperVersion();
    } else {
        Console::print("守护进程未安装。。。");
    }
    startupStep("checkHelperUpdate");
    QVDaemonManager::checkHelperUpdate();
    startupStep("analytics");
    QVAppCenter::start();
    startupStep("startUpdaterAndLoginCheck");
    startUpdaterAndLoginCheck();

    startupStep("firstLaunch");
    // Runs before any later step reads the settings.
    registerFirstLaunchDefaultsOnce();
    startupStep("refreshSensors");
    refreshSensors();
    startupStep("tick");
    updateFanSpeedAndTemperature();
    startupStep("makeFanSpeedWindowController");
    makeFanSpeedWindowController();
    startupStep("setUpStatusItem");
    setUpStatusItem();
    startupStep("updateStatusItemVisibility");
    updateStatusItemVisibility();
    // Without a status item nothing would be on screen: open the settings, as a reopen would.
    if (defaults.boolValue(SettingsKey::isHiddenStatusBar))
        applicationShouldHandleReopen(false);
    else if (statusBarItem && !Kit::StatusBar::system().isShownOnDesktop(*statusBarItem))
        showFanPanelStandingAlone();
    // Installed after the first check above, so any later change on the desktop switches the panel
    // between standing alone and opening from the item.
    if (statusBarItem)
        Kit::StatusBar::system().setShownOnDesktopHandler(*statusBarItem, [weak = weak_from_this()](bool shown) {
            if (auto delegate = weak.lock())
                delegate->statusItemShownOnDesktop(shown);
        });

    startupStep("fanCount");
    // When no fan count can be read, fanCount keeps the value it had.
    if (const auto count = SMCManager::fanCountFromValue(SMC::shared().getValue("FNum")))
        fanCount = *count;
    else
        Console::print("FNum not found");
    startupStep("fillSensorNames");
    QVSensorNamesManager::fillSensorNamesIfEmpty();
    startupStep("startTimer");
    startTimer();
    startupStep("scheduleRestart");
    QVAppRelaunchManager::shared().scheduleRestart(0, 30, 0, 3);

    startupStep("observeHiddenStatusBar");
    // Any later change to the hide setting shows or hides the item again.
    hiddenStatusBarObserver_ =
        defaults.addObserver(SettingsKey::isHiddenStatusBar, [weak = weak_from_this()](auto&&...) {
            if (auto delegate = weak.lock())
                delegate->updateStatusItemVisibility();
        });
    startupStep("observeTemperatureUnit");
    // The token is kept in observers_ together with any others.
    observers_.push_back(Foundation::NotificationCenter::defaultCenter().addObserver(
        NotificationName::updateTemperatureUnit, nullptr, [weak = weak_from_this()](const Foundation::Notification& n) {
            if (auto delegate = weak.lock())
                delegate->handleUpdateTemperatureUnit(n);
        }));
    startupStep("observePowerAndLock");
    observePowerAndLockNotifications(powerEventSource);
    // A daemon that comes back after a crash runs every fan automatic: the mode in force goes again;
    // one that does not come back leaves them automatic, and the panel says so.
    SMCHelper::shared()->reconnectionHandler = [weak = weak_from_this()](bool back) {
        if (auto delegate = weak.lock())
            delegate->helperReconnected(back);
    };
    // A helper that refuses this program has set the fans it forced automatic.
    SMCHelper::shared()->refusalHandler = [weak = weak_from_this()] {
        if (auto delegate = weak.lock())
            delegate->tellHelperLost("The helper refuses this program");
    };
    SMCHelper::shared()->authorizationRefusedHandler = [weak = weak_from_this()] {
        if (auto delegate = weak.lock())
            delegate->helperInstallRefused();
    };
}

// The login item lookup's result is not used. An unreadable autostart entry is reported for the
// main identifier only when the bundle has one, and always for the helper's. Background update
// checks start last.
void AppDelegate::startUpdaterAndLoginCheck()
{
    (void)LoginServiceKit::findLoginItem(Foundation::Bundle::main().bundlePath().string());
    // A damaged entry of ours would otherwise go unseen until launch at login is switched.
    if (const auto identifier = Foundation::Bundle::main().bundleIdentifier())
        SystemPlatform::AutostartFolder::reportUnreadable(*identifier);
    SystemPlatform::AutostartFolder::reportUnreadable(LaunchAtLogin::helperBundleIdentifier);
    QVUpdateManager::shared().startBackgroundChecks();
}

// Opens the settings and returns true whatever the flag says.
bool AppDelegate::applicationShouldHandleReopen(bool)
{
    openSettings();
    return true;
}

void AppDelegate::openSettings()
{
    // Preferences are made on first use and reused after that.
    if (!preferences)
        preferences = Preferences::make();
    preferences->showWindow();
    Kit::Application::shared().activate(true);
}

void AppDelegate::didPressedSetting()
{
    // The panel is closed before the settings window opens.
    closeFanSpeedWindow();
    openSettings();
}

void AppDelegate::closeFanSpeedWindow()
{
    if (fanSpeedWindowController)
        fanSpeedWindowController->close();
}

void AppDelegate::statusBarItemClicked()
{
    // The first click only makes the controller, which posts the selected mode; it does not show
    // the panel. Later clicks toggle the panel.
    if (!fanSpeedWindowController) {
        makeFanSpeedWindowController();
        return;
    }
    if (fanSpeedWindowController->isWindowVisible())
        closeFanSpeedWindow();
    else
        showFanSpeedWindow();
}

void AppDelegate::showFanSpeedWindow()
{
    // Nothing to show until a panel scene is registered.
    if (!fanSpeedWindowController || !fanSpeedWindowController->window())
        return;
    Kit::Window& window = *fanSpeedWindowController->window();
    const std::shared_ptr<Kit::View> content = window.contentView();
    if (statusBarItem && content) {
        const Kit::Rect button = statusBarItem->screenFrame();
        Kit::Rect visible = Kit::Screen::placementMain().visibleFrame();
        // Of the screens that intersect the button, the last one wins; with none, the placement
        // main screen is used.
        for (const auto& screen : Kit::Screen::screens())
            if (screen->frame().intersects(button))
                visible = screen->visibleFrame();
        Kit::Size size = content->bounds().size;
        // The sensor list takes what the screen leaves it, up to its full height.
        if (Kit::ScrollView* list = sensorList(*content)) {
            // rest is the panel without its list. For example, a height of 700 with a 395 list
            // gives a rest of 305. A visible height of 600 then gives a list of 295 and a panel of
            // 600; a visible height of 300 clamps the list to 0, hides it, and leaves the panel at
            // 305.
            const double rest = size.height - list->frame().height();
            const double listHeight = std::clamp(visible.height() - rest, 0.0, sensorListHeight);
            if (listHeight != list->frame().height()) {
                list->setFrameSize({list->frame().width(), listHeight});
                // Its top shows, as when it was made.
                if (const auto& document = list->documentView())
                    list->contentView().scrollToPoint({0, document->bounds().height()});
            }
            list->setHidden(listHeight <= 0);
            size.height = rest + listHeight;
        }
        // Centres the panel under the button: a button at x 1000, 60 wide, and a panel 300 wide
        // give x 880.
        Kit::Rect frame {button.x() + (button.width() - size.width) * 0.5, button.y() - size.height, size.width,
                         size.height};
        // Kept on the screen (a tray at the bottom edge puts the item near the bottom); on a screen too low
        // for it the title row stays on the screen.
        frame.origin.x = std::clamp(frame.x(), visible.minX(), std::max(visible.minX(), visible.maxX() - size.width));
        // The cap at maxY is applied last, so when the screen is too low, the panel's top stays on
        // it.
        frame.origin.y = std::min(std::max(frame.y(), visible.minY()), visible.maxY() - size.height);
        window.setFrame(frame, true);
    }
    fanSpeedWindowController->showWindow();
    Kit::Application::shared().activate(true);
}

// Makes the controller if needed, marks it as standing alone, then places and shows it.
void AppDelegate::showFanPanelStandingAlone()
{
    Console::print("The desktop shows no tray icons: the fan panel opens as a window of its own.");
    makeFanSpeedWindowController();
    if (auto* controller = dynamic_cast<FanSpeedWindow*>(fanSpeedWindowController.get()))
        controller->setStandsAlone();
    showFanSpeedWindow();
}

void AppDelegate::statusItemShownOnDesktop(bool shown)
{
    // When the user hid the item, the settings window is the entry point, so nothing changes here.
    if (Foundation::UserDefaults::standard().boolValue(SettingsKey::isHiddenStatusBar))
        return;
    if (!shown) {
        showFanPanelStandingAlone();
        return;
    }
    Console::print("The desktop shows the status item: the fan panel opens from it.");
    if (auto* controller = dynamic_cast<FanSpeedWindow*>(fanSpeedWindowController.get()))
        controller->setStandsAlone(false);
    closeFanSpeedWindow();
}

void AppDelegate::makeFanSpeedWindowController()
{
    if (fanSpeedWindowController)
        return;
    // Exactly two fans picks the default scene; any other count, zero included, picks the
    // single-fan scene.
    fanSpeedWindowController = fanCount == 2
                                   ? Storyboard::instantiateWindowController(fanSpeedStoryboard)
                                   : Storyboard::instantiateWindowController(fanSpeedStoryboard, singleFanIdentifier);
    configureFanSpeedWindow(fanSpeedWindowController);
    // Posted once the panel is configured.
    postSelectedFanMode();
}

void AppDelegate::configureFanSpeedWindow(const std::shared_ptr<Kit::WindowController>& controller)
{
    if (!controller) {
        Console::print("错误：fanSpeedWindowController 为 nil");
        return;
    }
    const std::shared_ptr<Kit::ViewController> content = controller->contentViewController();
    const auto* panel = dynamic_cast<const FanSpeedPanel*>(content.get());
    const bool twoFans = fanCount == 2;
    // When the panel's kind does not match fanCount, the window is left unconfigured after one
    // printed line.
    if (!panel || panel->isTwoFanPanel() != twoFans) {
        Console::print(twoFans ? "错误：contentViewController 不是 FanSpeedController 类型"
                               : "错误：contentViewController 不是 SingleFanController 类型");
        return;
    }
    const std::shared_ptr<Kit::View>& panelView = content->view();
    const double w = panelView->frame().width();
    const double h = panelView->frame().height();
    // The window and the panel both grow by 400. For example, a 300 by 250 panel becomes 300 by
    // 650, with the list at (10, 25) and 280 by 395.
    if (Kit::Window* window = controller->window())
        window->setContentSize({w, h + 400});
    panelView->setFrameSize({w, h + 400});

    // Leading and trailing 10, top H − 20 below the panel's top, bottom 25 above its bottom.
    auto scrollView = std::make_shared<Kit::ScrollView>(Kit::Rect {0, 0, w, 400});
    scrollView->setDrawsBackground(false);
    scrollView->setFrame({10, 25, w - 20, sensorListHeight});
    panelView->addSubview(scrollView);

    auto popup = std::make_shared<SensorPopup>(Kit::Rect {0, 0, w - 20, 0});
    // Kept in popupView, as well as inside the scroll view.
    popupView = popup;
    popup->setup(sensorsList);
    scrollView->setDocumentView(popup);
    // Shows the top of the list, as showFanSpeedWindow does after a resize.
    scrollView->contentView().scrollToPoint({0, popup->bounds().height()});
}

} // namespace Aerlo
