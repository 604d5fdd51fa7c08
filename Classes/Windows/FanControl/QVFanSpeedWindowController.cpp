/*
 * Registers the fan window's two storyboard scenes and builds their controllers. Each controller
 * gets a transparent window titled "Aerlo" with itself as delegate, and closes when that window
 * stops being key unless it stands alone.
 */
#include "Classes/Windows/FanControl/QVFanSpeedWindowController.h"

#include "Classes/Configure/GlobalUI/Storyboard.h"
#include "Classes/Windows/FanControl/FanSpeedController.h"
#include "Classes/Windows/FanControl/SingleFanController.h"
#include "Platform/Kit/View.h"
#include "QVToolsKit/UI/TransparentWindow.h"

namespace Aerlo {

namespace {

template <class Panel>
std::shared_ptr<Kit::WindowController> makeWindowController()
{
    // The constructor has already made the window, so the panel set next goes into a ready window.
    auto controller = std::make_shared<QVFanSpeedWindowController>();
    controller->setContentViewController(std::make_shared<Panel>());
    return controller;
}

} // namespace

void QVFanSpeedWindowController::registerScenes()
{
    Storyboard::registerWindowController("FanSpeedController", "", &makeWindowController<FanSpeedController>);
    Storyboard::registerWindowController("FanSpeedController", "SingleFanWindowController",
                                         &makeWindowController<SingleFanController>);
}

QVFanSpeedWindowController::QVFanSpeedWindowController() { windowDidLoad(); }

void QVFanSpeedWindowController::windowDidLoad()
{
    setWindow(QVToolsKit::makeTransparentWindow());
    window()->setTitle("Aerlo");
    // Without this delegate, windowDidResignKey would never run and the window would not close on
    // an outside click.
    window()->setDelegate(this);
}

void QVFanSpeedWindowController::windowDidResignKey(Kit::Window&)
{
    if (!standsAlone_)
        close();
}

void QVFanSpeedWindowController::setStandsAlone(bool standsAlone) { standsAlone_ = standsAlone; }

} // namespace Aerlo
