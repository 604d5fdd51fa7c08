/*
 * Builds the settings pane in code and ties each control to a handler that writes the choice to
 * user defaults; some handlers also report to QVAppCenter or post a notification. loadView places
 * controls from the top down using a running y, which each helper lowers after placing its
 * control. viewWillAppear then fills the controls from the stored defaults, the login-item service
 * and the language list, so it relies on the controls loadView made. Pop-up handlers read the
 * selected index or title and do nothing when no item is selected.
 */
#include "Classes/App/SettingsController.h"

#include "Classes/App/LoginItemService.h"
#include "Classes/App/QVAppCenter.h"
#include "Classes/App/UpdateCheck.h"
#include "Classes/App/VIZevUri.h"
#include "Classes/Configure/Global/AppDataStore.h"
#include "Classes/Configure/Global/FanIconRotationDuration.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Configure/Global/StringExtension.h"
#include "Classes/Configure/GlobalUI/Storyboard.h"
#include "Classes/Views/InitialViewController.h"
#include "Classes/Views/PageView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/Button.h"
#include "Platform/Kit/Font.h"
#include "Platform/Kit/PopUpButton.h"
#include "Platform/Kit/TextField.h"
#include "Platform/Vendors/UI/RUDuzodize.h"
#include "Platform/Vendors/UI/SettingsLanguageController.h"
#include "QVToolsKit/QVURLManager.h"

#include <charconv>

namespace Aerlo {

namespace {

using Foundation::Console;
using Vendors::RUDuzodize;
using Vendors::SupportedLanguageOption;

constexpr double paneWidth = InitialViewController::paneWidth;
constexpr double paneHeight = InitialViewController::paneHeight;
// Left edge of the section headings; check boxes and pop-up captions sit 10 further in.
constexpr double margin = 30;
// Column where every pop-up and the language restart note start. Captions run from 40 to 240,
// ending 10 short of it.
constexpr double controlX = 250;

// The eight languages offered, in the order shown.
const std::vector<SupportedLanguageOption>& offeredLanguages()
{
    static const std::vector<SupportedLanguageOption> options {
        SupportedLanguageOption::english,  SupportedLanguageOption::simplifiedChinese, SupportedLanguageOption::french,
        SupportedLanguageOption::spanish,  SupportedLanguageOption::italian,           SupportedLanguageOption::german,
        SupportedLanguageOption::japanese, SupportedLanguageOption::portuguese};
    return options;
}

bool isOn(const Kit::Control& sender)
{
    // A sender that is not a Button counts as off, and so does a button in any state but on.
    const auto* box = dynamic_cast<const Kit::Button*>(&sender);
    return box && box->state() == Kit::StateValue::on;
}

Kit::StateValue stateOf(bool on) { return on ? Kit::StateValue::on : Kit::StateValue::off; }

// The whole seconds an update-interval title names; none below 1.
std::optional<int> secondsIn(const std::string& title)
{
    // Takes the first run of digits, so a title such as "5 seconds" gives "5"; the checks below
    // refuse a title without digits.
    const std::string digits = firstMatch(title, "\\d+");
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars must use every digit and fit in an int. So a run of digits too long for int is
    // refused, and so is "0".
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value < 1)
        return std::nullopt;
    return value;
}

template <class Method>
Kit::Control::Action action(SettingsController* controller, Method method)
{
    return Kit::Control::Action(controller, method);
}

} // namespace

void SettingsController::registerScene()
{
    // Registers the same scene name that make() instantiates.
    Storyboard::registerInitialViewController<SettingsController>("SettingsController");
}

std::shared_ptr<SettingsController> SettingsController::make()
{
    return Storyboard::instantiateInitialViewController<SettingsController>("SettingsController");
}

SettingsController::SettingsController() : defaults(Foundation::UserDefaults::standard()) {}

SettingsController::~SettingsController() = default;

void SettingsController::loadView()
{
    auto view = std::make_shared<Kit::View>(Kit::Rect {0, 0, paneWidth, paneHeight});
    // Rects measure y upward from the bottom (the bottom buttons sit at 24). So layout starts 62
    // below the top edge and works down.
    double y = paneHeight - 62;
    view->addSubview(PageView::makeTitle(LocalizationTable::text("settings.title")));

    y -= 40;
    // Puts an 18-high bold heading at the current y, then leaves a 28 step before the next
    // control.
    const auto section = [&](const char* key) {
        auto label = Kit::TextField::labelWithString(LocalizationTable::text(key));
        label->setFont(Kit::Font::boldSystemFont(13));
        label->setTextColor(Kit::Colour::secondaryLabelColor());
        label->setFrame({margin, y, paneWidth - 2 * margin, 18});
        view->addSubview(label);
        y -= 28;
    };
    // Each box is 20 high on a 26 step. It is indented 10 and narrowed by 10 so that its right
    // edge meets the heading's.
    const auto checkBox = [&](const char* key, auto method) {
        auto box = Kit::Button::checkbox(LocalizationTable::text(key), action(this, method));
        box->setFrame({margin + 10, y, paneWidth - 2 * margin - 10, 20});
        view->addSubview(box);
        y -= 26;
        return box;
    };
    const auto popUp = [&](const char* key, auto method) {
        auto label = Kit::TextField::labelWithString(LocalizationTable::text(key));
        auto button = std::make_shared<Kit::PopUpButton>(Kit::Rect {controlX, y, 260, 24});
        // The caption's line centred as the pop-up centres its title, so both share a baseline.
        label->setFont(button->font());
        const double line = label->font().lineHeight();
        // The caption's bottom is at y + 12 - line/2, so its middle is at y + 12, the middle of
        // the 24-high pop-up. With a line of 16, the caption spans y + 4 to y + 20.
        label->setFrame({margin + 10, y + 12 - line / 2, controlX - margin - 20, line});
        view->addSubview(label);
        // Named by its label.
        button->setAccessibilityLabel(label->stringValue());
        button->setAction(action(this, method));
        view->addSubview(button);
        // A 32 step leaves 8 between 24-high pop-ups.
        y -= 32;
        return button;
    };

    section("settings.section.general");
    launchOnLoginCheckBox = checkBox("settings.launchAtLogin", &SettingsController::startAtLogin);
    showIconInDockCheckBox = checkBox("settings.dockIcon", &SettingsController::showApplicationDockIcons);
    hideStatusBarIconCheckBox = checkBox("settings.hideStatusBarIcon", &SettingsController::hideStatusBarIconClick);
    enableStatusBarIconAnimationCheckBox =
        checkBox("settings.statusBarIconAnimation", &SettingsController::enableStatusBarIconAnimation);
    displayCPUTemperatureInMenuBarCheckBox =
        checkBox("settings.cpuInStatusBar", &SettingsController::displayCPUInStatusBar);
    syncFanControlCheckBox = checkBox("settings.syncFans", &SettingsController::toggleFansSync);

    // An extra 8 of space separates the display section from the check boxes.
    y -= 8;
    section("settings.section.display");
    updateIntervalPopUpButton = popUp("settings.updateInterval", &SettingsController::changeUpdateInterval);
    // One item per entry of updateIntervals, titled with its number of seconds.
    // changeUpdateInterval parses that number back out of the chosen title.
    for (const int seconds : updateIntervals)
        updateIntervalPopUpButton->addItem(localizedString("settings.seconds", {std::to_string(seconds)}));
    // The turn time every start begins with.
    updateIntervalPopUpButton->selectItem(1);
    TemperatureUnitPopUpBtn = popUp("settings.temperatureUnit", &SettingsController::chooseTemperatureUnit);
    TemperatureUnitPopUpBtn->addItems(
        {LocalizationTable::text("settings.celsius"), LocalizationTable::text("settings.fahrenheit")});
    TriggerConditionsPopUpBtn = popUp("settings.triggerCondition", &SettingsController::chooseTriggerConditions);
    TriggerConditionsPopUpBtn->addItems(
        {LocalizationTable::text("settings.trigger.startup"), LocalizationTable::text("settings.trigger.unlock")});
    selectLanguageEnvironmentPopUpBtn = popUp("settings.language", &SettingsController::chooseCurrentLocale);
    auto restartNote = Kit::TextField::labelWithString(LocalizationTable::text("settings.language.restart"));
    restartNote->setFont(Kit::Font::systemFont(11));
    restartNote->setTextColor(Kit::Colour::secondaryLabelColor());
    // popUp has already lowered y by 32, so y + 12 puts this 16-high note just under the language
    // pop-up. Taking the language pop-up's row as 0, the note spans -20 to -4, while the pop-up
    // spans 0 to 24.
    restartNote->setFrame({controlX, y + 12, paneWidth - controlX - margin, 16});
    view->addSubview(restartNote);

    checkUpdateButton = Kit::Button::button(LocalizationTable::text("settings.checkUpdate"),
                                            action(this, &SettingsController::checkUpdate));
    // Both buttons sit at a fixed 24 from the bottom, whatever y has reached. The second starts
    // 192 along, leaving 12 between the two 180-wide buttons.
    checkUpdateButton->setFrame({margin, 24, 180, 32});
    view->addSubview(checkUpdateButton);
    websiteButton = Kit::Button::button(LocalizationTable::text("settings.website"),
                                        action(this, &SettingsController::openWebsite));
    websiteButton->setFrame({margin + 192, 24, 180, 32});
    view->addSubview(websiteButton);
    setView(view);
}

void SettingsController::viewWillAppear()
{
    Kit::Application& application = Kit::Application::shared();
    // The login window, which the pane would then activate, has no counterpart here.
    if (application.activationPolicy() == Kit::ActivationPolicy::accessory)
        application.setActivationPolicy(Kit::ActivationPolicy::regular);
    view();
    // From here on, each control is set from its stored value every time the pane appears.
    hideStatusBarIconCheckBox->setState(stateOf(defaults.boolValue(SettingsKey::isHiddenStatusBar)));
    fillLaunchAtLogin();
    enableStatusBarIconAnimationCheckBox->setState(
        stateOf(defaults.boolValue(SettingsKey::isEnableStatusBarIconAnimation)));
    displayCPUTemperatureInMenuBarCheckBox->setState(stateOf(defaults.boolValue(SettingsKey::isDisplayCPUStatusBar)));
    syncFanControlCheckBox->setState(stateOf(defaults.boolValue(SettingsKey::isFansSync)));
    // Any stored index but 0 selects the second item, Fahrenheit. So a value such as 5 still
    // selects an item that exists.
    TemperatureUnitPopUpBtn->selectItem(defaults.integer(SettingsKey::temperatureUnitIndex) != 0 ? 1 : 0);
    const std::int64_t trigger = defaults.integer(SettingsKey::triggerConditionIndex);
    // Only 1 selects the unlock item; 0, negative or larger values all show the startup item.
    TriggerConditionsPopUpBtn->selectItem(trigger == 1 ? 1 : 0);
    // The update button can only be pressed when UpdateCheck reports itself installed, which is
    // what checkUpdate relies on.
    checkUpdateButton->setEnabled(UpdateCheck::isInstalled());
    fillLanguages();
}

void SettingsController::fillLaunchAtLogin()
{
    const auto service = LoginItemService::installed();
    launchOnLoginCheckBox->setEnabled(service != nullptr);
    // With a service, the box shows whether the entry is there; without one, nothing can be changed.
    const bool on = service ? service->find(Foundation::Bundle::main().bundlePath().string())
                            : defaults.boolValue(SettingsKey::isLaunchAtLoginEnabled);
    launchOnLoginCheckBox->setState(stateOf(on));
}

void SettingsController::fillLanguages()
{
    RUDuzodize::setShowFlagEmoji(true);
    RUDuzodize::configureSupportedLanguages(offeredLanguages());
    // viewWillAppear calls this on every showing, so the list is cleared first; otherwise the
    // items would pile up.
    selectLanguageEnvironmentPopUpBtn->removeAllItems();
    for (const Vendors::Language& language : RUDuzodize::supportedLanguagesModel())
        selectLanguageEnvironmentPopUpBtn->addItem(RUDuzodize::title(language));
    selectCurrentLanguage();
    // The first observer is kept for later showings. A reselect action then puts the pop-up back
    // on the current language.
    if (!languageObserver_.isActive()) {
        languageObserver_ = RUDuzodize::observeLanguageAction([this](Vendors::LanguageAction languageAction) {
            if (languageAction == Vendors::LanguageAction::reselect)
                selectCurrentLanguage();
        });
    }
}

void SettingsController::selectCurrentLanguage()
{
    selectLanguageEnvironmentPopUpBtn->selectItem(RUDuzodize::currentLanguageIndex());
}

void SettingsController::showApplicationDockIcons(Kit::Control& sender)
{
    const bool on = isOn(sender);
    defaults.set(on, SettingsKey::dockIcon);
    Kit::Application& application = Kit::Application::shared();
    // Turning the Dock icon off switches to accessory and activates the application; turning it on
    // only makes the policy regular.
    application.setActivationPolicy(on ? Kit::ActivationPolicy::regular : Kit::ActivationPolicy::accessory);
    if (!on)
        application.activate(true);
}

void SettingsController::startAtLogin(Kit::Control& sender)
{
    const auto service = LoginItemService::installed();
    // With no service, the click is undone: fillLaunchAtLogin disables the box and restores the
    // stored state.
    if (!service) {
        fillLaunchAtLogin();
        return;
    }
    const std::string path = Foundation::Bundle::main().bundlePath().string();
    const bool wanted = isOn(sender);
    if (wanted) {
        // Adds only when the entry is missing, so repeated clicks do not add the path twice.
        if (!service->find(path))
            (void)service->add(path);
    } else {
        (void)service->remove(path);
    }
    // What the login items hold now, whatever the calls answered.
    const bool reached = service->find(path);
    launchOnLoginCheckBox->setState(stateOf(reached));
    // The stored default follows the login items rather than the click. So after a refused add,
    // the box and the default both read off.
    defaults.set(reached, SettingsKey::isLaunchAtLoginEnabled);
    VIZevUri::shared().log(std::string("Call LoginItemSetEnabled with [") + (reached ? "true" : "false") + "] success");
    // A switch the login items refused is no change to report.
    if (reached == wanted)
        QVAppCenter::trackLaunchAtLogin(reached);
}

void SettingsController::hideStatusBarIconClick(Kit::Control& sender)
{
    // These handlers only store the choice and report it; nothing here shows, hides or animates
    // the icon.
    if (isOn(sender)) {
        QVAppCenter::trackStatusBarIconHidden(true);
        defaults.set(true, SettingsKey::isHiddenStatusBar);
    } else {
        defaults.set(false, SettingsKey::isHiddenStatusBar);
        QVAppCenter::trackStatusBarIconHidden(false);
    }
}

void SettingsController::enableStatusBarIconAnimation(Kit::Control& sender)
{
    const bool on = isOn(sender);
    defaults.set(on, SettingsKey::isEnableStatusBarIconAnimation);
    QVAppCenter::trackStatusBarIconAnimation(on);
}

void SettingsController::displayCPUInStatusBar(Kit::Control& sender)
{
    defaults.set(isOn(sender), SettingsKey::isDisplayCPUStatusBar);
}

void SettingsController::toggleFansSync(Kit::Control& sender)
{
    const bool on = isOn(sender);
    defaults.set(on, SettingsKey::isFansSync);
    QVAppCenter::trackFansSync(on);
    // The notification carries the stored value read back as the text "true" or "false", not the
    // box's state.
    const bool stored = defaults.boolValue(SettingsKey::isFansSync);
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::syncFans, nullptr,
                                                         {{"sync", std::string(stored ? "true" : "false")}});
}

void SettingsController::changeUpdateInterval(Kit::Control& sender)
{
    auto* popUp = dynamic_cast<Kit::PopUpButton*>(&sender);
    // The cast refuses a sender that is not a pop-up, and an index below 0 means nothing is
    // selected.
    if (!popUp || popUp->indexOfSelectedItem() < 0)
        return;
    const std::string title = popUp->titleOfSelectedItem();
    Console::print(title);
    const auto seconds = secondsIn(title);
    if (!seconds)
        return;
    // For a title of "5 seconds", this sets the fan icon's turn time to 5.0. It then stores the
    // item's index and 5, and posts updateInterval with no payload.
    fanIconRotationDuration = static_cast<double>(*seconds);
    defaults.set(static_cast<std::int64_t>(popUp->indexOfSelectedItem()), SettingsKey::updateTimeIndex);
    defaults.set(static_cast<std::int64_t>(*seconds), SettingsKey::updateInterval);
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::updateInterval);
}

void SettingsController::chooseCurrentLocale(Kit::Control& sender)
{
    auto* popUp = dynamic_cast<Kit::PopUpButton*>(&sender);
    if (!popUp)
        return;
    const long chosen = popUp->indexOfSelectedItem();
    VIZevUri::shared().log("当前选择的下拉列表title: " + popUp->titleOfSelectedItem());
    VIZevUri::shared().log("当前app语言环境：" + RUDuzodize::currentLanguageName());
    // The two logs above run even when the selection is empty. Choosing nothing, or the language
    // already in use, stops here; otherwise a SettingsLanguageController for the chosen index is
    // shown on the pane's window.
    if (chosen < 0 || chosen == RUDuzodize::currentLanguageIndex())
        return;
    std::make_shared<Vendors::SettingsLanguageController>(chosen)->present(view()->window());
}

void SettingsController::chooseTemperatureUnit(Kit::Control& sender)
{
    auto* popUp = dynamic_cast<Kit::PopUpButton*>(&sender);
    if (!popUp || popUp->indexOfSelectedItem() < 0)
        return;
    const long index = popUp->indexOfSelectedItem();
    defaults.set(static_cast<std::int64_t>(index), SettingsKey::temperatureUnitIndex);
    // The unit is kept twice: as the index in user defaults and as a name in the app data store.
    // Index 0 stores "celsius" and any other index "fahrenheit".
    AppDataStore::shared().set(index != 0 ? "fahrenheit" : "celsius", SettingsKey::temperatureUnits);
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::updateTemperatureUnit);
}

void SettingsController::chooseTriggerConditions(Kit::Control& sender)
{
    auto* popUp = dynamic_cast<Kit::PopUpButton*>(&sender);
    if (!popUp || popUp->indexOfSelectedItem() < 0)
        return;
    // Only the index is stored. viewWillAppear maps any value but 1 back to the startup item.
    defaults.set(static_cast<std::int64_t>(popUp->indexOfSelectedItem()), SettingsKey::triggerConditionIndex);
}

// The result of run is dropped.
void SettingsController::checkUpdate(Kit::Control&) { (void)UpdateCheck::run(); }

void SettingsController::openWebsite(Kit::Control&) { QVToolsKit::QVURLManager::openURL(websiteURL); }

} // namespace Aerlo
