/*
 * Runs the delegate's once-a-second fan and temperature tick, its recovery when the SMC or the fan
 * helper drops out, and its response to sleep, power-off, screen sleep, wake, lock and unlock.
 * Each tick reads inside one SMC read scope and compares the SMC connection's generation with the
 * last one seen, so a reconnect can re-apply the mode in force. It then posts the rounded fan
 * speeds, updates the status item on a later main-queue turn and, in custom mode, evaluates the
 * fan rules. When no fan count can be read, a fallback path reads the sensors in the background
 * and shows only the temperature. The helper paths set showsModeLeftByHelper_ so that a returning
 * helper re-posts the saved mode, and the power and lock handlers either return the fans to
 * automatic or post the selected mode, depending on the trigger-condition setting.
 */
#include "Classes/App/AppDelegate.h"

#include "Classes/App/FanSpeedPanel.h"
#include "Classes/App/QVAlertManager.h"
#include "Classes/App/QVAppRelaunchManager.h"
#include "Classes/App/QVEventMonitor.h"
#include "Classes/Configure/Global/CurrentFanMode.h"
#include "Classes/Configure/Global/CustomFanModeFlag.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Configure/SystemKit/CPUTypes.h"
#include "Classes/FanControl/FanRuleEvaluator.h"
#include "Classes/FanControl/QVFanRulesManager.h"
#include "Classes/FanControl/SMCHelper.h"
#include "Classes/Sensors/SMC.h"
#include "Classes/Sensors/SMCManager.h"
#include "Classes/Sensors/SMCReadScope.h"
#include "Classes/Sensors/SensorsReader.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/LockedValue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Foundation/WorkspaceNotificationName.h"
#include "Platform/Kit/ViewController.h"
#include "Platform/Kit/WindowController.h"
#include "Platform/System/ProcessImage.h"

#include <cmath>
#include <filesystem>
#include <limits>

namespace Aerlo {

namespace {

using Foundation::Console;
using Foundation::NotificationCenter;
using Foundation::WorkspaceNotificationName;

// A single process-wide weak slot behind a LockedValue: make() fills it and applicationDelegate()
// reads it, and because it is weak it never keeps the delegate alive.
Foundation::LockedValue<std::weak_ptr<AppDelegate>>& currentDelegate()
{
    static Foundation::SharedInstance<Foundation::LockedValue<std::weak_ptr<AppDelegate>>> delegate;
    return delegate.get();
}

// RPM rounded half away from zero; a value that is not a number or beyond int gives 0.
int roundedSpeed(double speed)
{
    const double rounded = std::round(speed);
    // The negated range test fails for NaN too, since every comparison with NaN is false, so NaN
    // gives 0. For example, 1499.5 gives 1500, -2.5 gives -3 and 3e10 gives 0.
    if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(rounded);
}

// The trigger condition, the temperature unit and the selected fan mode are all read through this.
std::int64_t setting(std::string_view key) { return Foundation::UserDefaults::standard().integer(key); }

} // namespace

std::shared_ptr<AppDelegate> AppDelegate::make()
{
    // Built with new because the constructor is private; the slot then holds a weak reference to
    // it.
    std::shared_ptr<AppDelegate> delegate(new AppDelegate());
    currentDelegate().set(delegate);
    return delegate;
}

std::weak_ptr<AppDelegate> AppDelegate::applicationDelegate() { return currentDelegate().get(); }

AppDelegate::~AppDelegate()
{
    // Invalidating the timer stops the run loop from firing it again; its callback only holds a
    // weak pointer in any case.
    if (timer)
        timer->invalidate();
    if (powerEvents_)
        powerEvents_->stop();
}

void AppDelegate::applicationWillTerminate()
{
    // The restores are queued before the monitor stops and before the flush, so the flush carries
    // them.
    restoreAutomaticFanControl();
    QVEventMonitor::shared().stop();
    // The restores reach the daemon before the process goes.
    (void)SMCHelper::shared()->flush(SMCHelper::defaultFlushSeconds);
}

// the control tick

void AppDelegate::startTimer()
{
    // Only one tick runs at a time: a second call replaces the earlier timer instead of adding
    // another.
    if (timer)
        timer->invalidate();
    // The weak capture lets the delegate be destroyed while the timer exists; after that the ticks
    // do nothing.
    timer = std::make_shared<Foundation::Timer>(1.0, true, [weak = weak_from_this()](Foundation::Timer&) {
        if (auto delegate = weak.lock())
            delegate->updateFanSpeedAndTemperature();
    });
    // The fans stay under control while an alert, a sheet or a menu waits for the user.
    Foundation::RunLoop::main().add(timer, Foundation::RunLoop::Mode::common);
}

void AppDelegate::updateFanSpeedAndTemperature()
{
    // Every reader of the tick shares the one read of each key.
    const SMCReadScope reads(SMC::shared());
    // An empty result means FNum could not be read, which sends the tick down the fallback path
    // below.
    const auto count = SMCManager::fanCountFromValue(SMC::shared().getValue("FNum"));
    // A restarted SMC runs every fan automatic, even one gone for less than a tick: its new
    // connection tells.
    const std::uint64_t generation = SMC::shared().generation();
    // On the first tick there is no earlier generation, so it never counts as a reconnect.
    const bool reconnected = smcGeneration_ && *smcGeneration_ != generation;
    smcGeneration_ = generation;
    // A change in outage state goes through showSensorsUnreadable, which re-applies the mode
    // itself on recovery. The else branch covers a reconnect with no change in state, so the mode
    // is re-applied at most once per tick.
    if (const bool out = SMC::shared().outage().has_value(); out != sensorsUnreadable)
        showSensorsUnreadable(out);
    else if (reconnected && !out)
        reapplyModeInForce();
    if (!count) {
        // While the SMC is out, its one line says it all.
        if (!sensorsUnreadable)
            Console::print("FNum not found");
        updateWithoutFanCount();
        return;
    }
    SMCManager& manager = SMCManager::shared();
    // The fans are read first, then the sensors, then the CPU temperature, and the speeds are
    // refreshed last, so the values posted below come from this tick.
    manager.readFans(*count);
    refreshSensors();
    updateCPUTemperature(machineIsARM());
    manager.refreshFanSpeeds();

    const int left = roundedSpeed(leftFanSpeed);
    const int right = roundedSpeed(rightFanSpeed);
    const Foundation::UserInfo speeds {{"leftSpeed", left}, {"rightSpeed", right}};
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    // Both listeners get the same userInfo with the rounded left and right speeds.
    centre.post(NotificationName::dashboardFans, nullptr, speeds);
    centre.post(NotificationName::fansController, nullptr, speeds);

    // Only the two integers are copied into the block, so the status bar shows exactly the speeds
    // that were posted, one main-queue turn later.
    Foundation::DispatchQueue::main().async([weak = weak_from_this(), left, right] {
        if (auto delegate = weak.lock())
            delegate->updateStatusBar(left, right);
    });
    // Runs after refreshSensors, so the rules see this tick's sensorsList.
    if (customFanModeFlag)
        applyCustomFanRules();
}

void AppDelegate::refreshSensors()
{
    // The popup receives the very list that was just read.
    SensorsReader::shared()->read();
    refreshSensorCopy();
}

void AppDelegate::refreshSensorCopy()
{
    sensorsList = SensorsReader::shared()->list->sensors();
    if (popupView)
        popupView->update(sensorsList);
}

std::optional<bool> AppDelegate::machineIsARM()
{
    // Any machine string other than these two gives an empty result, and the temperature paths
    // then keep the previous value.
    const auto machine = CPUTypes::machineString();
    if (machine == "x86_64")
        return false;
    if (machine == "arm64")
        return true;
    return std::nullopt;
}

void AppDelegate::updateCPUTemperature(std::optional<bool> isARM)
{
    // If the architecture is unknown, neither branch runs. The floor check below still applies: a
    // reading of 12.4 becomes 38, while NaN fails the comparison and is kept.
    if (isARM == false)
        CPUTemperature = static_cast<float>(intelCPUAverageTemperature.load());
    else if (isARM == true)
        CPUTemperature = SMCManager::shared().averageCPUTemperature().mean;
    if (CPUTemperature < 20)
        CPUTemperature = 38;
}

void AppDelegate::updateWithoutFanCount()
{
    // exchange returns the previous flag, so a read already in flight blocks a second one. The
    // block holds the shared flag rather than the delegate, so the flag outlives the delegate.
    if (!fallbackReadRunning_->exchange(true)) {
        Foundation::DispatchQueue::global().async([running = fallbackReadRunning_] {
            SensorsReader::shared()->read();
            running->store(false);
        });
    }
    // This copy may run before the background read finishes, in which case it shows the previous
    // read.
    Foundation::DispatchQueue::main().async([weak = weak_from_this()] {
        if (auto delegate = weak.lock())
            delegate->refreshSensorCopy();
    });
    updateCPUTemperatureFallback(machineIsARM());

    if (!statusItem)
        return;
    statusItem->hideFanSpeedTexts();
    const bool showsTemperature = Foundation::UserDefaults::standard().boolValue(SettingsKey::isDisplayCPUStatusBar);
    // The item is 65 wide with the temperature shown and 30 without it.
    statusItem->setStatusItemWidth(showsTemperature ? 65 : 30);
    if (!showsTemperature) {
        statusItem->hideTemperatureText();
        return;
    }
    // Unit index 0 means Celsius; any other value means Fahrenheit.
    const bool fahrenheit = setting(SettingsKey::temperatureUnitIndex) != 0;
    statusItem->showTemperatureText(temperatureNumber(CPUTemperature, fahrenheit) + (fahrenheit ? "℉" : "℃"),
                                    fanCount == 1);
}

void AppDelegate::showSensorsUnreadable(bool unreadable)
{
    // Only an unreadable state sets the tooltip; recovery leaves the tooltip as it is.
    sensorsUnreadable = unreadable;
    if (statusItem && unreadable)
        statusItem->setToolTip(LocalizationTable::text("sensors.unreadable"));
    if (FanSpeedPanel* panel = fanSpeedPanel())
        panel->showSensorsUnreadable(unreadable);
    if (!unreadable)
        reapplyModeInForce();
}

FanSpeedPanel* AppDelegate::fanSpeedPanel() const
{
    // Null when there is no controller yet or when its content is not a FanSpeedPanel.
    return fanSpeedWindowController
               ? dynamic_cast<FanSpeedPanel*>(fanSpeedWindowController->contentViewController().get())
               : nullptr;
}

void AppDelegate::helperReconnected(bool back)
{
    if (!back) {
        tellHelperLost("The helper did not come back");
        return;
    }
    // The flag is set by tellHelperLost and helperRefused. Without it, the helper's return just
    // re-applies what the panel shows.
    if (!showsModeLeftByHelper_) {
        reapplyModeInForce();
        return;
    }
    // An outage or a refusal replaces nothing the user chose.
    showsModeLeftByHelper_ = false;
    Console::print("The helper came back: the fan mode chosen is applied again.");
    postSelectedFanMode();
}

void AppDelegate::tellHelperLost(const std::string& what)
{
    // Only a helper writes fans automatic: the ones still forced say what is really in force.
    showsModeLeftByHelper_ = true;
    // With no fan forced, the panel shows the system mode and no alert appears; otherwise it shows
    // a forced mode and the alert offers a reinstall.
    if (SMCManager::shared().forcedFans().empty()) {
        Console::print(what + ": the fans run automatic.");
        if (FanSpeedPanel* panel = fanSpeedPanel())
            panel->showSystemModeInForce();
        return;
    }
    Console::print(what + ": the fans are still forced. Reinstall the helper to set them automatic.");
    if (FanSpeedPanel* panel = fanSpeedPanel())
        panel->showForcedModeInForce();
    tellFansStillForced(false);
}

void AppDelegate::helperRefused()
{
    // Replaced on disk (as a package upgrade does): the new program is the one the helper serves.
    const auto executable = Foundation::Bundle::main().executablePath();
    std::error_code error;
    // The file is taken as replaced when the executable path is still a regular file but is no
    // longer the running image. If the restart does not go ahead, the refusal is handled below as
    // usual.
    if (executable && std::filesystem::is_regular_file(*executable, error)
        && !SystemPlatform::ProcessImage::isRunningImage(*executable)) {
        Console::print("The helper refuses this program, whose file was replaced: it starts again from the new one.");
        if (QVAppRelaunchManager::shared().restartApp())
            return;
    }
    showsModeLeftByHelper_ = true;
    const bool forced = !SMCManager::shared().forcedFans().empty();
    Console::print(forced ? "The helper refuses this program: the fans are still forced. Reinstall the helper to "
                            "control them."
                          : "The helper refuses this program: the fans run automatic. Reinstall the helper to "
                            "control them.");
    if (FanSpeedPanel* panel = fanSpeedPanel()) {
        if (forced)
            panel->showForcedModeInForce();
        else
            panel->showSystemModeInForce();
    }
    // The reinstall starts only when the alert returns true.
    if (QVAlertManager::showHelperRefusesAlert())
        reinstallHelper();
}

void AppDelegate::helperInstallRefused()
{
    if (SMCManager::shared().forcedFans().empty()) {
        QVAlertManager::showHelperRefusedAlert();
        return;
    }
    Console::print("The helper was not installed: the fans are still forced.");
    tellFansStillForced(true);
}

void AppDelegate::tellFansStillForced(bool refused)
{
    if (QVAlertManager::showFansStillForcedAlert(refused))
        reinstallHelper();
}

void AppDelegate::reinstallHelper()
{
    // A helper that starts sets every fan automatic; the one that comes back gets the mode again.
    SMCHelper::shared()->installHelper([](bool installed) {
        if (installed)
            Foundation::NotificationCenter::defaultCenter().post(NotificationName::fanHelperState, nullptr,
                                                                 {{"state", true}});
    });
}

void AppDelegate::reapplyModeInForce()
{
    Console::print("The helper or the SMC came back: the fan mode in force is applied again.");
    if (FanSpeedPanel* panel = fanSpeedPanel())
        panel->reapplyShownMode();
}

void AppDelegate::updateCPUTemperatureFallback(std::optional<bool> isARM)
{
    // Nothing read is no temperature, not 0 °C.
    if (sensorsUnreadable) {
        CPUTemperature = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    if (isARM == true) {
        CPUTemperature = SMCManager::shared().averageCPUTemperature().mean;
        return;
    }
    // If the architecture is neither Intel nor Apple silicon, the previous value is kept.
    if (isARM != false)
        return;
    SMCManager& manager = SMCManager::shared();
    const int keys = static_cast<int>(manager.intelSMCKeys.size());
    // Kept within the key count, so that years of failing keys cannot overflow it.
    int index = ((manager.currentSMCKeyIndex % keys) + keys) % keys;
    CPUTemperature = 0;
    // Each key is tried once, starting at the saved index, and the first value in the range (0,
    // maxCPUTemperature] wins. For example, a saved index of -1 with 4 keys starts at ((-1 % 4) +
    // 4) % 4 = 3. If no key succeeds, the loop has advanced exactly keys times and the index ends
    // back where it started, with the temperature at 0.
    for (int tried = 0; tried < keys; ++tried) {
        const auto value = SMC::shared().getValue(manager.intelSMCKeys[static_cast<std::size_t>(index)]);
        if (value && *value > 0 && *value <= manager.maxCPUTemperature) {
            CPUTemperature = static_cast<float>(*value);
            break;
        }
        index = (index + 1) % keys;
    }
    // The key that answered is tried first on the next call.
    manager.currentSMCKeyIndex = index;
}

void AppDelegate::updateStatusBar(int leftSpeed, int rightSpeed)
{
    if (statusItem)
        statusItem->updateStatusBar(leftSpeed, rightSpeed);
}

// custom fan rules

void AppDelegate::applyCustomFanRules()
{
    // hasSetFanSpeed records what the evaluator returned for this tick's sensors and the current
    // fan limits.
    hasSetFanSpeed = FanRuleEvaluator::apply(QVFanRulesManager::loadFanRules(), sensorsList, FanLimits::current());
}

void AppDelegate::postSelectedFanMode()
{
    const auto mode = currentFanModeFromRawValue(setting(SettingsKey::fanModeSelectedSegment));
    // A raw value that maps to no mode posts nothing.
    if (!mode)
        return;
    std::string_view name;
    switch (*mode) {
    case CurrentFanMode::auto_:
        name = NotificationName::systemFanMode;
        break;
    case CurrentFanMode::max:
        name = NotificationName::maximumFanMode;
        break;
    case CurrentFanMode::forced:
        name = NotificationName::manualFanMode;
        break;
    case CurrentFanMode::custom:
        name = NotificationName::customFanMode;
        break;
    }
    NotificationCenter::defaultCenter().post(name);
}

// sleep, wake, screen-lock and power-off

void AppDelegate::receiveSleepNotification(const Foundation::Notification&) { handleSystemSleep(); }

void AppDelegate::handleSystemSleep()
{
    Console::print("----- 开始睡眠，停止控制风扇，恢复为自动模式！----- ");
    // The tick must not force the fans again before the machine sleeps; the wake re-applies the mode.
    customFanModeFlag = false;
    restoreAutomaticFanControl();
    // Two fans get the two-fan notification; any other count gets the single-fan one.
    NotificationCenter::defaultCenter().post(fanCount == 2 ? NotificationName::updateFanAutomatic
                                                           : NotificationName::updateSigleFanAutomatic);
}

void AppDelegate::handleWillPowerOff(const Foundation::Notification& notification)
{
    // The name is checked even though this handler is registered only for willPowerOff.
    if (notification.name != WorkspaceNotificationName::willPowerOff)
        return;
    customFanModeFlag = false;
    restoreAutomaticFanControl();
}

void AppDelegate::onlyHandleScreenSleep(const Foundation::Notification& notification)
{
    if (notification.name == WorkspaceNotificationName::screensDidSleep)
        handleScreensSleep();
}

void AppDelegate::handleScreensSleep()
{
    Console::print("处理`屏幕进入睡眠`状态时, 系统本身可能未睡眠。");
    // The system-mode notification is for the panel, if one is listening.
    NotificationCenter::defaultCenter().post(NotificationName::systemFanMode);
    // Also when no panel is there to hear the notification.
    restoreAutomaticFanControl();
}

void AppDelegate::onlyHandleScreensDidWake(const Foundation::Notification& notification)
{
    handleWake(notification, WorkspaceNotificationName::screensDidWake);
}

void AppDelegate::handleWakeNotification(const Foundation::Notification& notification)
{
    handleWake(notification, WorkspaceNotificationName::didWake);
}

void AppDelegate::handleWake(const Foundation::Notification& notification, std::string_view expectedName)
{
    if (notification.name != expectedName)
        return;
    // Trigger index 0 re-applies the mode on wake. Index 1 waits for the unlock, which
    // handleScreenUnlocked handles.
    if (setting(SettingsKey::triggerConditionIndex) == 0)
        postSelectedFanMode();
    else
        Console::print("触发条件《仅在解锁后控制风扇》 ---- 索引 1, 直接返回");
}

void AppDelegate::handleScreenLockedNotification(const Foundation::Notification&) { handleScreenLocked(); }

void AppDelegate::handleScreenUnlockedNotification(const Foundation::Notification&) { handleScreenUnlocked(); }

void AppDelegate::handleScreenUnlocked()
{
    Console::print("用户已解锁屏幕");
    // Only trigger index 1 ties the fans to the lock: unlock posts the selected mode and lock
    // restores automatic control.
    if (setting(SettingsKey::triggerConditionIndex) == 1)
        postSelectedFanMode();
    else
        Console::print("触发条件《开机后即控制风扇》 ---- 索引 0, 直接返回，不恢复系统控制");
}

void AppDelegate::handleScreenLocked()
{
    Console::print("用户已锁定屏幕");
    if (setting(SettingsKey::triggerConditionIndex) == 1) {
        NotificationCenter::defaultCenter().post(NotificationName::systemFanMode);
        // Also when no panel is there to hear the notification.
        restoreAutomaticFanControl();
    } else {
        Console::print("触发条件《开机后即控制风扇》 ---- 索引 0, 直接返回，不恢复系统控制");
    }
}

void AppDelegate::observePowerAndLockNotifications(std::shared_ptr<SystemPlatform::PowerEventSource> source)
{
    const std::weak_ptr<AppDelegate> weak = weak_from_this();
    // Each observer gets a closure holding a weak pointer and a member-function pointer, so the
    // observers never keep the delegate alive.
    const auto call = [weak](void (AppDelegate::*handler)(const Foundation::Notification&)) {
        return [weak, handler](const Foundation::Notification& notification) {
            if (auto delegate = weak.lock())
                (delegate.get()->*handler)(notification);
        };
    };
    NotificationCenter& workspace = NotificationCenter::workspace();
    NotificationCenter& distributed = NotificationCenter::distributed();
    // Seven registrations: the screen lock pair comes from the distributed centre and the other
    // five from the workspace centre.
    const struct {
        NotificationCenter& centre;
        std::string_view name;
        void (AppDelegate::*handler)(const Foundation::Notification&);
    } registrations[] = {
        {workspace, WorkspaceNotificationName::willSleep, &AppDelegate::receiveSleepNotification},
        {workspace, WorkspaceNotificationName::willPowerOff, &AppDelegate::handleWillPowerOff},
        {workspace, WorkspaceNotificationName::screensDidSleep, &AppDelegate::onlyHandleScreenSleep},
        {workspace, WorkspaceNotificationName::screensDidWake, &AppDelegate::onlyHandleScreensDidWake},
        {distributed, WorkspaceNotificationName::screenIsLocked, &AppDelegate::handleScreenLockedNotification},
        {distributed, WorkspaceNotificationName::screenIsUnlocked, &AppDelegate::handleScreenUnlockedNotification},
        {workspace, WorkspaceNotificationName::didWake, &AppDelegate::handleWakeNotification},
    };
    for (const auto& registration : registrations)
        observers_.push_back(registration.centre.addObserver(registration.name, nullptr, call(registration.handler)));
    // Without a source, only the notifications drive the power handling.
    if (!source)
        return;
    powerEvents_ = std::move(source);
    // Before the machine sleeps or powers off, the source waits up to defaultFlushSeconds for the
    // helper to take the queued restores.
    powerEvents_->setBeforeRelease([] { (void)SMCHelper::shared()->flush(SMCHelper::defaultFlushSeconds); });
    powerEvents_->start();
}

} // namespace Aerlo
