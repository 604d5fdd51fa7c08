/*
 * Drives the panel shown for one fan or none. loadView builds a 320 by 250 view with the header
 * and a single card for fan 0, and viewDidLoad wires the sliders and the mode observers. The base
 * is set up for the "leftSpeed" key only, records no speeds in system mode, uses its own automatic
 * notification name and has a one-second drag rotation period. The system, maximum, manual and
 * custom choices each run a no-fan check first and then hand over to the base's body.
 * applyManualMode sends the stored speeds without that check.
 */
#include "Classes/Windows/FanControl/SingleFanController.h"

#include "Classes/App/QVAlertManager.h"
#include "Classes/App/QVUpdateManager.h"
#include "Classes/Configure/Global/CustomFanModeFlag.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/FanControl/SMCHelper.h"
#include "Classes/Sensors/SMCManager.h"
#include "Classes/Views/QVSlider.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Kit/Button.h"
#include "Platform/Kit/SegmentedControl.h"
#include "Platform/Kit/TextField.h"

#include <cmath>

namespace Aerlo {

namespace {

using Foundation::Console;

// NaN or infinite speeds print as 0, since lround's result is unspecified for them.
long rounded(double value) { return std::isfinite(value) ? std::lround(value) : 0; }

} // namespace

SingleFanController::SingleFanController()
    : FanPanelController({.className = "SingleFanController",
                          .requiredSpeedKeys = {"leftSpeed"},
                          .missingSpeedLine = "leftSpeed 为 nil，提前退出",
                          .recordsSpeedsInSystemMode = false,
                          .notifiedRotationPeriod = 2.0,
                          .automaticNotificationName = NotificationName::updateSigleFanAutomatic})
{
}
SingleFanController::~SingleFanController() = default;

void SingleFanController::loadView()
{
    auto panel = makePanelView({width, height});
    addHeader(*panel);
    Kit::Image more = Kit::Image::named("more-dark");
    more.setTemplate(true);
    moreButton->setImage(more);
    // At x 12 and 296 wide, the card leaves 12 on each side of the 320-wide panel.
    std::shared_ptr<Kit::View> card = makeFanCard(
        fromTop(height, 12, 94, width - 24, 120), LocalizationTable::text("Fan"), leftFanImage, leftSpeedLabel,
        leftFanSlider, leftFanSpeedPercent, leftFanMinSpeedTextField, leftFanMaxSpeedTextField);
    panel->addSubview(card);
    setView(panel);
}

void SingleFanController::viewDidLoad()
{
    setUpCorners();
    // When the control starts on segment 0, fan 0 is set to mode 0 and the slider is disabled, so
    // no drag can send speeds in that mode.
    if (fanModeSegmented->selectedSegment() == 0) {
        SMCHelper::shared()->setFanMode(0, 0);
        leftFanSlider->setEnabled(false);
    }
    fillLimitLabels();
    connectSliders();
    addModeObservers();
}

std::vector<FanPanelController::FanSide> SingleFanController::sides() const { return {leftSide()}; }

bool SingleFanController::hasNoFan()
{
    // Any count other than exactly 0.0, one fan included, lets the choice go ahead.
    if (fanCount != 0.0)
        return false;
    QVAlertManager::showNoFanAlert();
    return true;
}

// --- modes ---

void SingleFanController::applySystemMode()
{
    if (!hasNoFan())
        chooseSystemBody();
}

void SingleFanController::applyMaximumMode()
{
    if (!hasNoFan())
        applyMaximumBody();
}

void SingleFanController::applyManualMode() { sendStoredManualSpeeds(); }

void SingleFanController::chooseManual()
{
    if (!hasNoFan())
        chooseManualBody();
}

void SingleFanController::applyCustomMode(bool userChosen)
{
    if (!hasNoFan())
        chooseCustomBody(userChosen);
}

void SingleFanController::showRulesAlert()
{
    // Both alert buttons return the control to the current mode.
    QVAlertManager::showSingleFanRulesAlert([this] { revertToCurrentMode(); }, [this] { revertToCurrentMode(); });
}

// --- the slider drag ---

bool SingleFanController::mayApplyDrag() { return !hasNoFan(); }

void SingleFanController::printDragProgress(int percent)
{
    Console::print("--- 左边风扇转速: " + std::to_string(rounded(leftFanSpeed)));
    Console::print("--- 右边风扇转速: " + std::to_string(rounded(rightFanSpeed)));
    Console::print("---风扇当前百分比: " + std::to_string(percent));
}

void SingleFanController::printDraggedSpeed(long rpm) { Console::print("拖动后的值: " + std::to_string(rpm)); }

void SingleFanController::updateApp() { QVUpdateManager::shared().checkForUpdates(nullptr); }

} // namespace Aerlo
