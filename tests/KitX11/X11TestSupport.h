#pragma once

#include <QPoint>

#include <functional>
#include <memory>

namespace X11TestSupport {

// Processes Qt events until `condition` holds or `seconds` of real time have passed; the condition's last answer.
bool waitUntil(const std::function<bool()>& condition, double seconds = 5.0);
// Moves the real pointer to the global (Qt, y-down) point and clicks the left button there, through xdotool.
bool clickAt(QPoint globalPoint);

// An XEmbed tray that takes the screen's tray selection from the one running and announces itself, as a
// panel does, but never embeds an icon: a panel that hangs, or dies, with the selection still its own.
class SilentTray {
public:
    SilentTray();
    // The tray goes: its window with it, and the selection has no owner.
    ~SilentTray();
    SilentTray(const SilentTray&) = delete;
    SilentTray& operator=(const SilentTray&) = delete;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace X11TestSupport
