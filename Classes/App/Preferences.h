#pragma once

#include "Platform/Kit/WindowController.h"

#include <memory>

namespace Aerlo {

class InitialViewController;

// The settings window: a transparent window holding the sidebar and its panes, centred when it loads and
// brought to the front whenever it is asked for. Closing it takes the application out of the Dock again.
class Preferences : public Kit::WindowController {
public:
    // The controller with its content, its window loaded as a window controller loads one: windowWillLoad,
    // then windowDidLoad.
    static std::shared_ptr<Preferences> make();

    InitialViewController* initialViewController() const;

    // Says that the window is about to load.
    void windowWillLoad();
    // The transparent window in place of the loaded one, centred, with this controller as its delegate.
    void windowDidLoad();

    void close() override;
    bool windowShouldClose(Kit::Window&) override { return true; }
    void windowDidBecomeMain(Kit::Window&) override {}
    void windowWillClose(Kit::Window& window) override;

private:
    bool closing_ = false;
};

} // namespace Aerlo
