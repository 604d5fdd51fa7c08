/*
 * Builds and runs the two-fan panel. loadView stacks a header, the helper install and uninstall
 * buttons, a card per fan, a hidden mode box per fan and the expand buttons on a layout view
 * pinned to the panel's top. viewDidLoad wires the sliders and the mode notifications. The per-fan
 * mode buttons drive the fans through SMCHelper, then post either syncFansControl (both fans) or
 * fansModeToggle (one fan's icon), depending on isFansSync. Opening a mode box moves views and
 * grows the window by heightChange. isExpandedLeft, isExpandedRight, isAnimationRunning and
 * animationGeneration_ keep those animations from overlapping, and foldModeBoxes cuts any running
 * one short.
 */
#include "Classes/Windows/FanControl/FanSpeedController.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/App/QVAlertManager.h"
#include "Classes/App/QVUpdateManager.h"
#include "Classes/App/Utility.h"
#include "Classes/Configure/Global/CustomFanModeFlag.h"
#include "Classes/Configure/Global/FanIconRotationDuration.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Configure/GlobalUI/AppearanceManager.h"
#include "Classes/FanControl/SMCHelper.h"
#include "Classes/Sensors/SMCManager.h"
#include "Classes/Views/FanCustomButton.h"
#include "Classes/Views/QVCustomButton.h"
#include "Classes/Views/QVSlider.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Kit/AnimationContext.h"
#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/Box.h"
#include "Platform/Kit/ImageView.h"
#include "Platform/Kit/SegmentedControl.h"
#include "Platform/Kit/TextField.h"
#include "Platform/Kit/ViewAnimator.h"
#include "Platform/Kit/Window.h"
#include "Platform/Kit/WindowAnimator.h"

#include <any>
#include <cmath>

namespace Aerlo {

namespace {

using Foundation::Console;

// Shorthand for the standard store; every setting this file reads or writes, such as isFansSync
// and the per-fan percent and slider keys, goes through it.
Foundation::UserDefaults& defaults() { return Foundation::UserDefaults::standard(); }

// A template image, so it takes the button's tint. Up means the fan's mode box is open:
// expandOrCollapse passes !collapsing, so opening a box shows the up chevron.
Kit::Image chevron(bool up)
{
    Kit::Image image = Kit::Image::named(up ? "chevron.compact.up" : "chevron.compact.down");
    image.setSize({30, 10});
    image.setTemplate(true);
    return image;
}

// Dynamic colours: the light or the dark variant is chosen by the effective appearance when drawn.
const Kit::Colour boxFill =
    Kit::Colour::dynamic(Kit::Colour::fromRGB255(236, 236, 241), Kit::Colour::fromRGB255(44, 44, 50));
const Kit::Colour choiceFill = Kit::Colour::dynamic(Kit::Colour::whiteColor(), Kit::Colour::fromRGB255(62, 62, 68));

// A per-fan choice's state, shown at once.
void showChoice(QVCustomButton& button, bool on)
{
    // Callers always set both buttons of a pair, one on and one off, so a pair never shows two
    // choices at once.
    button.setState(on ? Kit::StateValue::on : Kit::StateValue::off);
    button.updateStateAppearance();
}

} // namespace

// Only configuration for the base controller: the speed keys it requires, the log line when they
// are missing, recording speeds in system mode, a 1.0 rotation period for notified changes and the
// notification name for automatic mode.
FanSpeedController::FanSpeedController()
    : FanPanelController({.className = "FanSpeedController",
                          .requiredSpeedKeys = {"leftSpeed", "rightSpeed"},
                          .missingSpeedLine = "leftSpeed 或 rightSpeed 为 nil，提前退出",
                          .recordsSpeedsInSystemMode = true,
                          .notifiedRotationPeriod = 1.0,
                          .automaticNotificationName = NotificationName::updateFanAutomatic})
{
}
FanSpeedController::~FanSpeedController() = default;

// --- building ---

std::shared_ptr<FanCustomButton> FanSpeedController::makeExpandButton(const Kit::Rect& frame,
                                                                      void (FanSpeedController::*action)(Kit::Control&))
{
    auto button = std::make_shared<FanCustomButton>(frame);
    // Starts pointing down, matching the mode boxes, which are built hidden.
    button->setImage(chevron(false));
    button->setImagePosition(Kit::Button::ImagePosition::imageOnly);
    // It opens the fan's own mode box.
    button->setAccessibilityLabel(LocalizationTable::text("fan.modeBox.title"));
    // A pill shape: a 16-high button gets radius 8.
    button->setCornerRadius(frame.height() / 2);
    // minYMargin keeps it at a fixed distance from the top of its superview while that view's
    // height changes.
    button->setAutoresizingMask(Kit::View::minYMargin);
    button->setAction({this, action});
    return button;
}

std::shared_ptr<Kit::Box> FanSpeedController::makeModeBox(const Kit::Rect& frame,
                                                          std::shared_ptr<QVCustomButton>& automatic,
                                                          std::shared_ptr<QVCustomButton>& manual,
                                                          void (FanSpeedController::*toggle)(Kit::Control&))
{
    // The box's frame is also its rest place; expandOrCollapse only shows or hides it and moves
    // it, never rebuilds it.
    auto box = std::make_shared<Kit::Box>(frame);
    box->setBoxType(Kit::Box::BoxType::custom);
    box->setTitlePosition(Kit::Box::TitlePosition::noTitle);
    box->setBorderWidth(0);
    box->setCornerRadius(14);
    box->setFillColor(boxFill);
    // Zero margins make the content view fill the box, so the label and choices below are placed
    // in the box's own coordinates.
    box->setContentViewMargins({0, 0});
    box->setAutoresizingMask(Kit::View::minYMargin);
    box->setHidden(true);

    Kit::View& content = *box->contentView();
    // 26 from the box's top: in a 76-high box the label sits at y 50.
    content.addSubview(makeLabel({14, frame.height() - 26, frame.width() - 28, 16},
                                 LocalizationTable::text("fan.modeBox.title"), 11, Kit::Font::Weight::semibold, true));
    // Two equal buttons between 14-point margins with a 10-point gap. For a 296-wide box this is
    // (296 - 28 - 10) / 2 = 129, so automatic spans 14 to 143 and manual 153 to 282.
    const double buttonWidth = (frame.width() - 14 * 2 - 10) / 2;
    const auto makeChoice = [&](std::shared_ptr<QVCustomButton>& button, const std::string& title, int tag, double x) {
        // Written through the reference, so the controller's member holds the button
        // perFanModeToggle and applySyncedFanMode later set.
        button = std::make_shared<QVCustomButton>(Kit::Rect {x, 10, buttonWidth, 30});
        button->setTitle(title);
        // perFanModeToggle treats tag 0 as automatic and any other tag as manual, so these tags
        // choose the mode.
        button->setTag(tag);
        button->setCornerRadius(9);
        button->setBackgroundColor(choiceFill);
        button->setActiveBackgroundColor(Kit::Colour::controlAccentColor());
        button->setTextColor(Kit::Colour::labelColor());
        button->setActiveTextColor(Kit::Colour::whiteColor());
        button->setAction({this, toggle});
        content.addSubview(button);
    };
    makeChoice(automatic, LocalizationTable::text("fan.mode.automatic"), 0, 14);
    makeChoice(manual, LocalizationTable::text("fan.mode.manual"), 1, 14 + buttonWidth + 10);
    // Every box starts on automatic, whatever the fans' stored mode is.
    showChoice(*automatic, true);
    showChoice(*manual, false);
    return box;
}

void FanSpeedController::loadView()
{
    auto panel = makePanelView({width, height});
    // The controls on a layer of their own, pinned to the panel's top: the boxes move them in its
    // coordinates while the window grows or shrinks around them.
    constexpr double layoutHeight = height + 2 * heightChange;
    // 400 + 2 × 85 = 570 high at y = -170, so the layout's top meets the panel's top and it
    // reaches two box heights below. Each opened box reveals 85 more points of it.
    auto layout = std::make_shared<Kit::View>(Kit::Rect {0, height - layoutHeight, width, layoutHeight});
    layout->setAutoresizingMask(Kit::View::minYMargin);
    panel->addSubview(layout);
    addHeader(*layout);

    const auto helperButton = [&](std::shared_ptr<QVCustomButton>& button, const std::string& title,
                                  void (FanSpeedController::*action)(Kit::Control&)) {
        // Both helper buttons share one frame at the top right (x 152, 112 wide), and
        // updateHelperState hides one of them, so they never overlap on screen.
        button = std::make_shared<QVCustomButton>(fromTop(layoutHeight, width - 168, 16, 112, 26));
        button->setTitle(title);
        button->setFont(Kit::Font::systemFont(12, Kit::Font::Weight::medium));
        button->setCornerRadius(13);
        button->setBorderWidth(1);
        button->setBorderColor(Kit::Colour::controlAccentColor());
        button->setTextColor(Kit::Colour::controlAccentColor());
        button->setActiveTextColor(Kit::Colour::controlAccentColor());
        button->setAutoresizingMask(Kit::View::minYMargin);
        button->setAction({this, action});
        layout->addSubview(button);
    };
    helperButton(installFanControlHelper, LocalizationTable::text("helper.install"),
                 &FanSpeedController::installFanHelper);
    helperButton(uninstallFanControlHelper, LocalizationTable::text("helper.uninstall"),
                 &FanSpeedController::uninstallHelper);

    // Left card 94 from the top and 120 high. Its box lies at 218 and its expand button at 216,
    // centred at x (320 - 44) / 2 = 138.
    leftFanView = makeFanCard(fromTop(layoutHeight, 12, 94, width - 24, 120), LocalizationTable::text("Left fan"),
                              leftFanImage, leftSpeedLabel, leftFanSlider, leftFanSpeedPercent,
                              leftFanMinSpeedTextField, leftFanMaxSpeedTextField, &leftIcon);
    layout->addSubview(leftFanView);
    leftFanModeBox = makeModeBox(fromTop(layoutHeight, 12, 218, width - 24, 76), leftFanAutoModeButton,
                                 leftFanManualModeButton, &FanSpeedController::leftFanModeToggle);
    layout->addSubview(leftFanModeBox);
    leftExpandCollapseButton = makeExpandButton(fromTop(layoutHeight, (width - 44) / 2, 216, 44, 16),
                                                &FanSpeedController::leftFanExpandCollapseClicked);
    layout->addSubview(leftExpandCollapseButton);

    // The right fan's card with its expand button under it, moved as one.
    rightFanView = std::make_shared<Kit::View>(fromTop(layoutHeight, 12, 236, width - 24, 140));
    rightFanView->setAutoresizingMask(Kit::View::minYMargin);
    auto rightCard = makeFanCard({0, 20, width - 24, 120}, LocalizationTable::text("Right fan"), rightFanImage,
                                 rightSpeedLabel, rightFanSlider, rightFanSpeedPercent, rightFanSpeedMinTextField,
                                 rightFanSpeedMaxTextField, &rightIcon);
    rightFanView->addSubview(rightCard);
    rightExpandCollapseButton =
        makeExpandButton({(width - 24 - 44) / 2, 2, 44, 16}, &FanSpeedController::rightFanExpandCollapseClicked);
    rightFanView->addSubview(rightExpandCollapseButton);
    layout->addSubview(rightFanView);
    // Placed at 381, just below the right group, which ends at 236 + 140 = 376.
    rightFanModeBox = makeModeBox(fromTop(layoutHeight, 12, 381, width - 24, 76), rightFanAutoModeButton,
                                  rightFanManualModeButton, &FanSpeedController::rightFanModeToggle);
    layout->addSubview(rightFanModeBox);
    // Records the starting origins of the three views expandOrCollapse shifts, after every frame
    // is set. foldModeBoxes snaps them back to exactly these points.
    for (const auto& moved :
         std::initializer_list<std::shared_ptr<Kit::View>> {rightFanView, leftExpandCollapseButton, rightFanModeBox})
        restOrigins_.emplace_back(moved, moved->frame().origin);
    setView(panel);
}

void FanSpeedController::viewDidLoad()
{
    // The more button's image is chosen before any appearance observer exists. Segment 0 is the
    // system mode, and choosing it sends the fans to automatic.
    setUpCorners();
    updateMoreButtonImage();
    if (fanModeSegmented->selectedSegment() == 0)
        applySystemMode();
    // connectSliders runs first. When isFansSync is on, sync then replaces each slider's
    // valueChangedHandler with the paired handler.
    connectSliders();
    if (defaults().boolValue(SettingsKey::isFansSync))
        sync();
    fillLimitLabels();
    addModeObservers();
    Foundation::NotificationCenter& centre = Foundation::NotificationCenter::defaultCenter();
    // The tokens are kept in observers_. Each handler captures this.
    observers_.push_back(centre.addObserver(NotificationName::syncFansControl, nullptr,
                                            [this](const Foundation::Notification& n) { syncFanMode(n); }));
    observers_.push_back(centre.addObserver(NotificationName::fansModeToggle, nullptr,
                                            [this](const Foundation::Notification& n) { noSyncFanModeToggle(n); }));
    observers_.push_back(
        centre.addObserver(NotificationName::syncFans, nullptr, [this](const Foundation::Notification& n) {
            // Acts only on a string "sync" entry that differs from slidersSynced_. A missing or
            // non-string entry is ignored. sync() then reads isFansSync from the defaults, not
            // from the notification.
            const auto value = n.userInfo.find("sync");
            const auto* text = value == n.userInfo.end() ? nullptr : std::any_cast<std::string>(&value->second);
            if (text && (*text == "true") != slidersSynced_)
                sync();
        }));
    // No argument, so the helper's installed state is queried from SMCHelper.
    updateHelperState();
}

std::vector<FanPanelController::FanSide> FanSpeedController::sides() const
{
    // Index 0 is the left fan and index 1 the right. perFanModeToggle picks by that index, and the
    // right side's id 1 is the fan index passed to SMCHelper.
    return {
        leftSide(),
        {1, "右边", &rightFanSpeed, &rightFanMinSpeed, &rightFanMaxSpeed, SettingsKey::rightFanPercent,
         SettingsKey::rightFanSpeedAfterDrag, SettingsKey::rightFanCurrentValue, SettingsKey::rightFanSliderValue,
         rightFanSlider.get(), rightFanSpeedPercent.get(), rightFanImage.get(), rightSpeedLabel.get(),
         rightFanSpeedMinTextField.get(), rightFanSpeedMaxTextField.get()},
    };
}

void FanSpeedController::viewWillAppear()
{
    FanPanelController::viewWillAppear();
    // Created on the first appearance only; later appearances keep the same observation, which
    // redraws the more button when the effective appearance changes.
    if (!appearanceObservation_)
        appearanceObservation_.emplace(
            Kit::Appearance::observeEffectiveApplication([this] { updateMoreButtonImage(); }));
}

void FanSpeedController::updateMoreButtonImage()
{
    bool dark = false;
    // Automatic follows the effective application appearance by its name. Dark forces the dark
    // image, and any other mode keeps the light one.
    switch (AppearanceManager::currentAppearanceMode()) {
    case AppearanceManager::automatic: {
        const std::string name = Kit::Appearance::effectiveApplication().name();
        dark = name == Kit::Appearance::darkAquaName;
        break;
    }
    case AppearanceManager::dark:
        dark = true;
        break;
    default:
        break;
    }
    moreButton->setImage(Kit::Image::named(dark ? "more" : "more-dark"));
}

// --- modes ---

void FanSpeedController::applySystemMode() { sendAutomatic(); }

void FanSpeedController::applyMaximumMode() { applyMaximumBody(); }

void FanSpeedController::applyManualMode() { sendStoredManualSpeeds(); }

// The fans go to automatic first, then the flags mark custom mode and clear forced mode.
void FanSpeedController::applyCustomMode()
{
    applySystemMode();
    isForcedMode = false;
    customFanModeFlag = true;
}

void FanSpeedController::showRulesAlert()
{
    // Both alert buttons revert to the current mode, so the choice in the alert does not change
    // the outcome.
    QVAlertManager::showFanRulesAlert([this] { revertToCurrentMode(); }, [this] { revertToCurrentMode(); });
}

// --- the slider drag ---

bool FanSpeedController::mayApplyDrag() { return SMCHelper::shared()->isInstalled(); }

double FanSpeedController::dragRotationPeriod() const { return fanIconRotationDuration; }

// --- per-fan mode buttons ---

void FanSpeedController::placePercentLabel(Kit::TextField& label, std::int64_t percent)
{
    const Kit::Rect frame = label.frame();
    // Only x moves; y and size stay. 60 % puts it at x 35 in black at 0.7 alpha, and 50 % counts
    // as low, at x 205.
    label.setFrame({percent > 50 ? 35.0 : 205.0, frame.y(), frame.width(), frame.height()});
    label.setTextColor(percent > 50 ? Kit::Colour::black().withAlphaComponent(0.7) : Kit::Colour::labelColor());
}

void FanSpeedController::leftFanModeToggle(Kit::Control& sender) { perFanModeToggle(Side::left, sender); }

void FanSpeedController::rightFanModeToggle(Kit::Control& sender) { perFanModeToggle(Side::right, sender); }

void FanSpeedController::perFanModeToggle(Side which, Kit::Control& sender)
{
    const bool left = which == Side::left;
    // A copy of the side from sides(). Its pointers reach the controller's own slider and label.
    const FanSide side = sides()[left ? 0 : 1];
    QVCustomButton& automatic = left ? *leftFanAutoModeButton : *rightFanAutoModeButton;
    QVCustomButton& manual = left ? *leftFanManualModeButton : *rightFanManualModeButton;
    const bool forced = sender.tag() != 0;
    // Built before the branch and posted after it. The "fan" entry is added only when the fans are
    // not synced.
    Foundation::UserInfo info {{"mode", std::string(forced ? "forced" : "automatic")}};
    if (forced) {
        Console::print("手动模式");
        showChoice(automatic, false);
        showChoice(manual, true);
        side.slider->setEnabled(true);
        // Manual for this fan: the slider is enabled and keeps its stored value.
        SMCHelper::shared()->setFanMode(side.id, 1);
    } else {
        Console::print("自动模式");
        showChoice(automatic, true);
        showChoice(manual, false);
        // Automatic for this fan: the slider goes to 0 and is disabled, and its stored slider
        // value and percent are zeroed. The label is then read back from the store, so it shows
        // "0%".
        side.slider->setDoubleValue(0.0);
        side.slider->setEnabled(false);
        defaults().set(0.0, side.sliderValueKey);
        defaults().set(std::int64_t {0}, side.percentKey);
        side.percentLabel->setStringValue(std::to_string(defaults().integer(side.percentKey)) + "%");
        SMCHelper::shared()->setFanMode(side.id, 0);
    }
    // With sync on, this controller's own syncFansControl observer then applies the mode to both
    // fans. Otherwise fansModeToggle only changes the named fan's icon.
    if (defaults().boolValue(SettingsKey::isFansSync)) {
        Foundation::NotificationCenter::defaultCenter().post(NotificationName::syncFansControl, nullptr, info);
    } else {
        info["fan"] = std::string(left ? "left" : "right");
        Foundation::NotificationCenter::defaultCenter().post(NotificationName::fansModeToggle, nullptr, info);
    }
    // Runs after either branch. Automatic stores 0, which places the label at x 205.
    placePercentLabel(*side.percentLabel, defaults().integer(side.percentKey));
}

namespace {

std::string textIn(const Foundation::UserInfo& info, const std::string& key)
{
    // An empty string when the key is missing or not a string. Callers then treat it as an unknown
    // mode and do nothing.
    const auto value = info.find(key);
    const auto* text = value == info.end() ? nullptr : std::any_cast<std::string>(&value->second);
    return text ? *text : std::string();
}

} // namespace

void FanSpeedController::syncFanMode(const Foundation::Notification& notification)
{
    const std::string mode = textIn(notification.userInfo, "mode");
    // A posted mode is dropped while sync is off, even though this controller may have posted it.
    if (!defaults().boolValue(SettingsKey::isFansSync)) {
        Console::print("没有开启同步控制风扇");
        return;
    }
    if (mode == "forced" || mode == "automatic")
        applySyncedFanMode(mode == "forced");
}

void FanSpeedController::applySyncedFanMode(bool forced)
{
    // All four buttons are set, so both boxes show the same mode.
    for (const auto& button : {rightFanAutoModeButton, leftFanAutoModeButton})
        showChoice(*button, !forced);
    for (const auto& button : {rightFanManualModeButton, leftFanManualModeButton})
        showChoice(*button, forced);
    if (!forced) {
        // Automatic clears both sliders and their stored values. Both labels then take the percent
        // read back from leftFanPercent.
        for (const FanSide& side : sides()) {
            side.slider->setEnabled(false);
            side.slider->setDoubleValue(0.0);
            defaults().set(0.0, side.sliderValueKey);
            defaults().set(std::int64_t {0}, side.percentKey);
        }
        const std::int64_t percent = defaults().integer(SettingsKey::leftFanPercent);
        for (const FanSide& side : sides()) {
            placePercentLabel(*side.percentLabel, percent);
            side.percentLabel->setStringValue(std::to_string(percent) + "%");
        }
    } else {
        // Forced only enables the sliders; their values and stored percents stay.
        setSlidersEnabled(true);
    }
    // Both fan indices, 0 and 1, get the same mode.
    SMCHelper::shared()->setFanMode(0, forced ? 1 : 0);
    SMCHelper::shared()->setFanMode(1, forced ? 1 : 0);
    for (const auto& icon : {leftIcon, rightIcon})
        icon->setImage(Kit::Image::named(forced ? "fan.fill" : "fan.slash.fill"));
}

void FanSpeedController::noSyncFanModeToggle(const Foundation::Notification& notification)
{
    const std::string mode = textIn(notification.userInfo, "mode");
    const std::string fan = textIn(notification.userInfo, "fan");
    // Both fields must be known values, or nothing changes. Only the named fan's icon changes to
    // its gray variant; no fan command is sent here.
    if ((mode != "forced" && mode != "automatic") || (fan != "left" && fan != "right"))
        return;
    (fan == "left" ? leftIcon : rightIcon)
        ->setImage(Kit::Image::named(mode == "forced" ? "fan.fill_gray" : "fan.slash.fill_gray"));
}

void FanSpeedController::sync()
{
    // Mirrors the stored flag at each call, which is what the syncFans observer compares against.
    slidersSynced_ = defaults().boolValue(SettingsKey::isFansSync);
    if (!slidersSynced_) {
        Console::print("不同步控制风扇");
        connectSliders();
        return;
    }
    Console::print("同步控制左、右风扇");
    const auto wire = [this](QVSlider& slider, QVSlider& other) {
        // A weak reference, so the two handlers don't keep each other's sliders alive. If the peer
        // is gone, only the speed is applied.
        std::weak_ptr<Kit::View> weakOther = other.shared_from_this();
        slider.valueChangedHandler = [this, weakOther](double value) {
            if (auto peer = std::dynamic_pointer_cast<QVSlider>(weakOther.lock()))
                peer->setDoubleValue(value);
            applySyncedSliderValue(value);
        };
    };
    wire(*leftFanSlider, *rightFanSlider);
    wire(*rightFanSlider, *leftFanSlider);
    // Right's value is copied to left, so the two start at the same position.
    leftFanSlider->setDoubleValue(rightFanSlider->doubleValue());
}

void FanSpeedController::applySyncedSliderValue(double value)
{
    // The percent is truncated, so 0.456 gives 45. The speed uses fan 0's limits: with min 1200
    // and max 6000, 0.5 gives 3600 rpm, sent to both fans even if the right fan's limits differ.
    const int percent = static_cast<int>(std::trunc(100 * value));
    const long rpm = truncatedRPM(value * (leftFanMaxSpeed - leftFanMinSpeed) + leftFanMinSpeed);
    SMCHelper::shared()->setFanSpeed(0, rpm);
    SMCHelper::shared()->setFanSpeed(1, rpm);
    // The position is re-derived from the truncated rpm, so the stored slider value matches the
    // speed sent.
    const double v = position(static_cast<double>(rpm), leftFanMinSpeed, leftFanMaxSpeed);
    const std::vector<FanSide> both = sides();
    // The values are stored only while sync is on, but both labels are always updated.
    if (defaults().boolValue(SettingsKey::isFansSync))
        for (const FanSide& side : both) {
            defaults().set(std::int64_t {percent}, side.percentKey);
            defaults().set(v, side.sliderValueKey);
        }
    for (const FanSide& side : both)
        side.percentLabel->setStringValue(std::to_string(percent) + "%");
}

void FanSpeedController::showPerFanAutomatic()
{
    // Only the four buttons' looks change; no fan command is sent.
    for (const auto& button : {leftFanAutoModeButton, rightFanAutoModeButton})
        showChoice(*button, true);
    for (const auto& button : {leftFanManualModeButton, rightFanManualModeButton})
        showChoice(*button, false);
}

// --- the helper ---

void FanSpeedController::postHelperState(bool state)
{
    // Static, so the install callback can post it without capturing the controller.
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::fanHelperState, nullptr, {{"state", state}});
}

void FanSpeedController::installFanHelper(Kit::Control&)
{
    Console::print("安装风扇控制程序Helper");
    // A failed install posts nothing, so the buttons stay as they are.
    SMCHelper::shared()->installHelper([](bool success) {
        if (success)
            postHelperState(true);
    });
}

void FanSpeedController::uninstallHelper(Kit::Control&) { confirmUninstallHelper(); }

void FanSpeedController::confirmUninstallHelper()
{
    Console::print("开始卸载风扇控制程序Helper");
    // Cancel returns before anything is uninstalled.
    if (!Utility::confirm(LocalizationTable::text("alert.unInstallFansHelper.title"), "")) {
        Console::print("用户点击了取消");
        return;
    }
    Console::print("用户点击了确定");
    SMCHelper::shared()->uninstall(false);
    // The boxes are folded before the window closes, so the window is back at its collapsed
    // height.
    foldModeBoxes();
    if (auto delegate = AppDelegate::applicationDelegate().lock())
        delegate->closeFanSpeedWindow();
}

void FanSpeedController::changeHelperState(const Foundation::Notification& notification)
{
    const auto state = notification.userInfo.find("state");
    // Only a bool entry counts. A missing or other value logs false and passes nullopt, so
    // updateHelperState asks SMCHelper directly.
    const bool* installed = state == notification.userInfo.end() ? nullptr : std::any_cast<bool>(&state->second);
    Console::print(std::string("风扇控制程序安装状态: ") + (installed && *installed ? "true" : "false"));
    updateHelperState(installed ? std::optional<bool>(*installed) : std::nullopt);
    // Runs after this panel's own buttons are updated.
    FanPanelController::changeHelperState(notification);
}

void FanSpeedController::updateHelperState(std::optional<bool> installed)
{
    const bool isInstalled = installed ? *installed : SMCHelper::shared()->isInstalled();
    installFanControlHelper->setHidden(isInstalled);
    uninstallFanControlHelper->setHidden(!isInstalled);
    // The expand buttons are shown only while the helper is installed, so no mode box can be
    // opened without it.
    rightExpandCollapseButton->setHidden(!isInstalled);
    leftExpandCollapseButton->setHidden(!isInstalled);
    if (isInstalled) {
        Console::print("已安装");
        Console::print("这里隐藏，安装Helper按钮");
    } else {
        Console::print("未安装");
        Console::print("显示，安装Helper按钮");
    }
}

// --- the mode boxes ---

void FanSpeedController::leftFanExpandCollapseClicked(Kit::Control& sender) { expandOrCollapse(Side::left, sender); }

void FanSpeedController::rightFanExpandCollapseClicked(Kit::Control& sender) { expandOrCollapse(Side::right, sender); }

void FanSpeedController::resizeWindow(int expandedBoxes)
{
    Kit::Window* window = view()->window();
    // Without a window there is nothing to resize.
    if (!window)
        return;
    // The top edge stays while both edges move together, so it can be read at any time.
    const double top = window->frame().maxY();
    // With a collapsed height of 400 and two open boxes, the window is 570 high at y top - 570.
    const double newHeight = collapsedWindowHeight_ + heightChange * expandedBoxes;
    window->animator().setFrame({window->frame().x(), top - newHeight, window->frame().width(), newHeight}, true);
}

void FanSpeedController::expandOrCollapse(Side which, Kit::Control& sender)
{
    // One animation at a time: the frames are never read while one runs.
    if (isAnimationRunning)
        return;
    isAnimationRunning = true;
    const bool left = which == Side::left;
    // The flags flip only when the animation ends, so here they still show the state before the
    // click.
    const bool collapsing = left ? isExpandedLeft : isExpandedRight;
    // Positive when folding: with y growing upward, the moved views rise 85 points. When opening,
    // they drop 85 to make room.
    const double d = collapsing ? heightChange : -heightChange;
    Console::print(collapsing ? (left ? "收起" : "右边收起") : "展开");
    if (auto* button = dynamic_cast<Kit::Button*>(&sender))
        button->setImage(chevron(!collapsing));

    const auto moveBy = [](Kit::View& view, double dy) {
        view.animator().setFrameOrigin(view.frame().offsetBy(0, dy).origin);
    };
    // The left box pushes the right group, the left expand button and the right box when that box
    // is open. The right box moves alone, by 80, only when it opens or folds while the left box is
    // open.
    if (left) {
        moveBy(*rightFanView, d);
        moveBy(*leftExpandCollapseButton, d);
        if (isExpandedRight)
            moveBy(*rightFanModeBox, d);
    } else if (isExpandedLeft) {
        moveBy(*rightFanModeBox, collapsing ? rightBoxShift : -rightBoxShift);
    }
    // Open boxes before and after the click: with the left box open and the right one opening, 1
    // becomes 2.
    const int before = int(isExpandedLeft) + int(isExpandedRight);
    const int after = before + (collapsing ? -1 : 1);
    if (Kit::Window* window = view()->window())
        collapsedWindowHeight_ = window->frame().height() - heightChange * before;
    std::shared_ptr<Kit::Box> box = left ? leftFanModeBox : rightFanModeBox;
    // foldModeBoxes advances the counter, which turns both deferred blocks below into no-ops.
    const unsigned generation = animationGeneration_;
    Kit::AnimationContext::runAnimationGroup(
        [&](Kit::AnimationContext& context) {
            context.setDuration(positionAnimationDuration);
            Foundation::DispatchQueue::main().asyncAfter(
                Foundation::DispatchTime::now() + 0.01,
                [this, alive = std::weak_ptr<int>(lifetime_), box, collapsing, generation] {
                    if (!alive.expired() && generation == animationGeneration_)
                        box->animator().setHidden(collapsing);
                });
            // Inside the group, so the window's change runs for positionAnimationDuration along
            // with the moves.
            resizeWindow(after);
        },
        [this, alive = std::weak_ptr<int>(lifetime_), left, generation] {
            // A fold in between has settled everything already.
            if (alive.expired() || generation != animationGeneration_)
                return;
            // Flipping the flag and releasing the guard here, at the end, is what lets the next
            // click read settled frames.
            if (left)
                isExpandedLeft = !isExpandedLeft;
            else
                isExpandedRight = !isExpandedRight;
            isAnimationRunning = false;
        });
}

void FanSpeedController::foldModeBoxes()
{
    if (isExpandedLeft && isExpandedRight)
        Console::print("--------左、右都已展开---------");
    else if (isExpandedRight)
        Console::print("--------右边已展开---------");
    else if (isExpandedLeft)
        Console::print("--------左边已展开---------");
    else
        Console::print("--------没展开---------");
    // Nothing open and nothing moving means there is nothing to fold. Past this return some click
    // has run, and collapsedWindowHeight_ was taken then if the window existed.
    if (!isExpandedLeft && !isExpandedRight && !isAnimationRunning)
        return;
    // Everything at its folded place at once, replacing whatever still moves.
    ++animationGeneration_;
    // A zero duration replaces the running animations with the rest state at once.
    Kit::AnimationContext::runAnimationGroup([&](Kit::AnimationContext& context) {
        context.setDuration(0);
        for (auto& [moved, origin] : restOrigins_)
            moved->animator().setFrameOrigin(origin);
        leftFanModeBox->animator().setHidden(true);
        rightFanModeBox->animator().setHidden(true);
        // Uses the collapsed height taken at the last click.
        resizeWindow(0);
    });
    for (const auto& button : {leftExpandCollapseButton, rightExpandCollapseButton})
        button->setImage(chevron(false));
    // Cleared here, since the overtaken completion block no longer runs.
    isExpandedLeft = false;
    isExpandedRight = false;
    isAnimationRunning = false;
}

void FanSpeedController::updateApp()
{
    // The window closes before the update check starts. A delegate that is gone is skipped.
    if (auto delegate = AppDelegate::applicationDelegate().lock())
        delegate->closeFanSpeedWindow();
    // Called with no sender.
    QVUpdateManager::shared().checkForUpdates(nullptr);
}

} // namespace Aerlo
