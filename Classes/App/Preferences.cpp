#include "Classes/App/Preferences.h"

#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Views/InitialViewController.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/ViewController.h"
#include "QVToolsKit/UI/TransparentWindow.h"

namespace Aerlo {

std::shared_ptr<Preferences> Preferences::make()
{
    auto preferences = std::make_shared<Preferences>();
    preferences->windowWillLoad();
    // The scene's content; the scene has no window of its own to load.
    preferences->setContentViewController(std::make_shared<InitialViewController>());
    preferences->windowDidLoad();
    return preferences;
}

InitialViewController* Preferences::initialViewController() const
{
    return dynamic_cast<InitialViewController*>(contentViewController().get());
}

void Preferences::windowWillLoad() { Foundation::Console::print("--- Preferences 即将加载"); }

void Preferences::windowDidLoad()
{
    // The window takes the content at its size, so it is centred at that size.
    setWindow(QVToolsKit::makeTransparentWindow());
    window()->setTitle(LocalizationTable::text("settings.title"));
    window()->center();
    window()->setDelegate(this);
}

void Preferences::close()
{
    closing_ = true;
    Kit::WindowController::close();
    closing_ = false;
}

void Preferences::windowWillClose(Kit::Window&)
{
    // Closed by its own buttons rather than by close(): the content still hears that it disappears.
    if (!closing_ && contentViewController())
        contentViewController()->viewWillDisappear();
    Kit::Application::shared().setActivationPolicy(Kit::ActivationPolicy::accessory);
}

} // namespace Aerlo
