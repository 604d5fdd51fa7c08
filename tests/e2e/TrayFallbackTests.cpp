#include "Platform/Foundation/Process.h"
#include "tests/KitX11/X11TestSupport.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/e2e/RunningApplicationTest.h"

#include <QElapsedTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using X11TestSupport::SilentTray;
using X11TestSupport::waitUntil;

// The items the session's StatusNotifierWatcher has registered, as dbus-send prints them.
std::string registeredItems()
{
    Foundation::ProcessOptions options;
    options.standardError = Foundation::ProcessOutput::discard;
    Foundation::Process query("/usr/bin/dbus-send",
                              {"--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                               "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                               "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"},
                              options);
    if (!query.run().ok() || !query.waitUntilExit(10.0))
        return {};
    return query.standardOutputText();
}

} // namespace

// Xfce's panel, whose tray plugin is the session's StatusNotifierItem host and its XEmbed tray, killed again and
// again: each time the icon (in a tray that embeds it) or the fan panel as a window of its own is on screen
// soon after. In every other round the panel's XEmbed tray has gone silent first, as a dying panel's is
// while it still holds the tray's selection: the icon is not left in it.
TEST_F(RunningApplicationTest, AKilledPanelLeavesTheIconOrTheFanWindowOnScreen)
{
    startSimulator("mbp-intel-2fan");
    ScopedEnvironment config("XDG_CONFIG_HOME", (root_.path() / "config").c_str());
    writePanelSettings(root_.path() / "config", "systray");
    startSessionBus();
    ScopedEnvironment noBridge("NO_AT_BRIDGE", "1");
    launchApplication();

    int longest = 0;
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        Foundation::Process& panel = startSessionProgram("/usr/bin/xfce4-panel", {"--disable-wm-check"});
        ASSERT_TRUE(waitUntil([] { return registeredItems().find("StatusNotifierItem-") != std::string::npos; }, 20))
            << applicationOutput();
        // The item is on the panel: the fan window that stood alone has gone.
        ASSERT_TRUE(waitUntil([&] { return !fanWindow() && !trayIcon(); }, 10)) << applicationOutput();
        std::unique_ptr<SilentTray> silent;
        if (round % 2 == 0)
            silent = std::make_unique<SilentTray>();
        QElapsedTimer sinceKill;
        sinceKill.start();
        panel.signal(SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return fanWindow() || trayIcon(); }, 10)) << applicationOutput();
        longest = std::max(longest, static_cast<int>(sinceKill.elapsed()));
        EXPECT_TRUE(panel.waitUntilExit(5.0));
    }
    RecordProperty("longestMillisecondsToTheIconOrTheWindow", longest);
}
