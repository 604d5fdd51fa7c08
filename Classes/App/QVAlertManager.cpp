/*
 * Builds and runs the modal alerts declared in the header. Every title, text and button label is a
 * localization key, looked up through LocalizationTable before it is shown. Most alerts go through
 * runAlert, which adds buttons in list order, so the first key answers
 * Kit::AlertFirstButtonReturn; the optional `cancel` key also answers to Esc. The chip hint and
 * the first-rule alert share runOnce, with one atomic flag each, and only resetForTesting clears
 * those flags. Both fan-rule alerts forward to presentFanRulesAlert.
 */
#include "Classes/App/QVAlertManager.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Kit/Alert.h"
#include "Platform/Kit/KeyCode.h"

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Aerlo {

namespace {

// Process-wide flags set by runOnce. They stay true for the rest of the run, and hasShownAddRules
// reads the second one.
std::atomic<bool> chipTipsShown {false};
std::atomic<bool> addRulesShown {false};

// `cancel`: the key of the button Esc chooses, if any.
Kit::ModalResponse runAlert(std::string_view message, std::string_view information,
                            std::initializer_list<std::string_view> buttons, Kit::AlertStyle style,
                            std::string_view cancel = {})
{
    Kit::Alert alert;
    alert.setMessageText(LocalizationTable::text(message));
    alert.setInformativeText(LocalizationTable::text(information));
    // Buttons are added in list order, so the first key is the button that callers compare with
    // Kit::AlertFirstButtonReturn.
    for (const std::string_view button : buttons) {
        Kit::AlertButton& added = alert.addButton(LocalizationTable::text(button));
        // The comparison is on keys, not on the localized labels, so callers name the Esc button
        // by its key.
        if (button == cancel)
            added.keyEquivalent = Kit::KeyCharacters::escape;
    }
    alert.setAlertStyle(style);
    return alert.runModal();
}

// The flag is set before the alert shows, so that a call made while it is up shows no second copy.
void runOnce(std::atomic<bool>& shown, std::string_view message, std::string_view information, std::string_view button,
             Kit::AlertStyle style)
{
    // exchange sets the flag and returns its old value in one step, so only a caller that finds it
    // false goes on to show the alert.
    if (shown.exchange(true))
        return;
    runAlert(message, information, {button}, style);
}

} // namespace

bool QVAlertManager::showFansStillForcedAlert(bool refused)
{
    Kit::Alert alert;
    alert.setMessageText(LocalizationTable::text("helper.gone.forced.title"));
    std::string information = LocalizationTable::text("helper.gone.forced.message");
    // When `refused`, the refusal text comes first, then a blank line, then the usual message.
    if (refused)
        information = LocalizationTable::text("helper.install.refused.message") + "\n\n" + information;
    alert.setInformativeText(information);
    alert.addButton(LocalizationTable::text("helper.reinstall"));
    alert.addButton(LocalizationTable::text("helper.later"));
    alert.setAlertStyle(Kit::AlertStyle::critical);
    // Unlike the alerts built through runAlert, no button here is given Esc.
    return alert.runModal() == Kit::AlertFirstButtonReturn;
}

bool QVAlertManager::showHelperRefusesAlert()
{
    // Esc picks "helper.later", the second button, so it returns false.
    return runAlert("helper.refuses.title", "helper.refuses.message", {"helper.reinstall", "helper.later"},
                    Kit::AlertStyle::warning, "helper.later")
           == Kit::AlertFirstButtonReturn;
}

void QVAlertManager::showHelperRefusedAlert()
{
    // The refusal message key serves as the title here.
    runAlert("helper.install.refused.message", "", {"Ok"}, Kit::AlertStyle::warning);
}

void QVAlertManager::showNoFanAlert()
{
    runAlert("NoFanKind tips", "NoFanMessage", {"NoFanOK"}, Kit::AlertStyle::warning);
}

void QVAlertManager::showChipTipsAlert()
{
    runOnce(chipTipsShown, "alert.m3.tips", "alert.m3.message", "alert.m3.ok", Kit::AlertStyle::informational);
}

void QVAlertManager::presentFanRulesAlert(const std::function<void()>& onSettings,
                                          const std::function<void()>& onCancel)
{
    const Kit::ModalResponse response =
        runAlert("alert.rules.tips", "alert.rules.message", {"alert.rules.setting", "alert.rules.cancel"},
                 Kit::AlertStyle::informational, "alert.rules.cancel");
    // Any answer other than the first button takes the cancel path and nothing else happens; this
    // includes Esc on "alert.rules.cancel".
    if (response != Kit::AlertFirstButtonReturn) {
        if (onCancel)
            onCancel();
        return;
    }
    // applicationDelegate is a weak reference. When it has expired, closing the window and opening
    // the settings are skipped, but the notification and onSettings still run.
    if (auto delegate = AppDelegate::applicationDelegate().lock()) {
        delegate->closeFanSpeedWindow();
        delegate->openSettings();
    }
    // Posted after openSettings, and posted whether or not the delegate was available.
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::openCustomFanSpeedPreference);
    if (onSettings)
        onSettings();
}

// Same behaviour as showSingleFanRulesAlert; both forward their callbacks unchanged.
void QVAlertManager::showFanRulesAlert(const std::function<void()>& onSettings, const std::function<void()>& onCancel)
{
    presentFanRulesAlert(onSettings, onCancel);
}

void QVAlertManager::showSingleFanRulesAlert(const std::function<void()>& onSettings,
                                             const std::function<void()>& onCancel)
{
    presentFanRulesAlert(onSettings, onCancel);
}

void QVAlertManager::showAddRulesAlert()
{
    runOnce(addRulesShown, "alert.add.rules.tips", "alert.add.rules.message", "alert.add.rules.ok",
            Kit::AlertStyle::warning);
}

// Reads the flag that runOnce sets, so it turns true as soon as the alert starts, not when it is
// dismissed.
bool QVAlertManager::hasShownAddRules() { return addRulesShown; }

void QVAlertManager::resetForTesting()
{
    chipTipsShown = false;
    addRulesShown = false;
}

} // namespace Aerlo
