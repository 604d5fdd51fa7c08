#include "Platform/Foundation/Process.h"
#include "tests/KitX11/X11TestSupport.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/e2e/RunningApplicationTest.h"

#include <QImage>
#include <QRect>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using X11TestSupport::waitUntil;
namespace fs = std::filesystem;

const char* const indicatorService = "/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service";

std::string output(const std::string& program, const std::vector<std::string>& arguments)
{
    Foundation::ProcessOptions options;
    options.standardError = Foundation::ProcessOutput::discard;
    Foundation::Process process(program, arguments, options);
    if (!process.run().ok() || !process.waitUntilExit(10.0))
        return {};
    return process.standardOutputText();
}

// The frames of the windows of a class, as the X server has them.
std::vector<QRect> windowsOfClass(const std::string& name)
{
    std::vector<QRect> frames;
    std::istringstream ids(output("/usr/bin/xdotool", {"search", "--onlyvisible", "--classname", name}));
    for (std::string id; ids >> id;) {
        std::map<std::string, int> values;
        std::istringstream lines(output("/usr/bin/xdotool", {"getwindowgeometry", "--shell", id}));
        for (std::string line; std::getline(lines, line);)
            if (const auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = std::atoi(line.substr(equals + 1).c_str());
        frames.emplace_back(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }
    return frames;
}

bool clickAt(int x, int y)
{
    Foundation::Process tool("/usr/bin/xdotool",
                             {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click", "1"}, {});
    return tool.run().ok() && tool.waitUntilExit(10.0) && tool.terminationStatus() == 0;
}

TEST_F(RunningApplicationTest, TheAppIndicatorHostOpensTheItemsMenuAndItsOpenEntryShowsThePanel)
{
    ASSERT_TRUE(fs::exists(indicatorService)) << "make deps installs ayatana-indicator-application";
    startSimulator("mbp-intel-2fan");
    ScopedEnvironment config("XDG_CONFIG_HOME", (root_.path() / "config").c_str());
    writePanelSettings(root_.path() / "config", "indicator");
    startSessionBus();
    ScopedEnvironment noBridge("NO_AT_BRIDGE", "1");
    startSessionProgram(indicatorService, {});
    startSessionProgram("/usr/bin/xfce4-panel", {"--disable-wm-check"});
    launchApplication();

    // The plugin shows the item (icon and label) at the panel's left.
    std::optional<QRect> item;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const QRect& frame : windowsOfClass("wrapper-2.0"))
                if (frame.top() == 0 && frame.height() >= 20 && frame.height() <= 32 && frame.width() > 60)
                    item = frame;
            return item.has_value();
        },
        20))
        << applicationOutput();

    // The host maps the item's window a moment before it first draws it: the samples start once its label
    // (right of the icon) shows.
    const auto darkPixels = [](const QImage& shot) {
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 60;
        return dark;
    };
    const QRect icon(item->left(), item->top(), 26, item->height());
    const QRect label(icon.right() + 1, item->top(), item->width() - icon.width(), item->height());
    ASSERT_TRUE(waitUntil([&] { return darkPixels(screenshot("indicator-label", label)) > 40; }, 10))
        << applicationOutput();

    // Every frame of the turning fan loads: none of the next sixteen frames the host shows (two turns at these
    // speeds) is its "image-missing" in the glyph's place. The glyph is dark on the light panel; that icon is
    // light grey. Each sample is taken once the host shows another frame.
    std::vector<int> frames;
    QImage shown;
    for (int frame = 0; frame < 16; ++frame) {
        const std::string name = "indicator-icon-" + std::to_string(frame);
        ASSERT_TRUE(waitUntil(
            [&] {
                const QImage shot = screenshot(name, icon);
                if (shot == shown)
                    return false;
                shown = shot;
                return true;
            },
            10))
            << "frame " << frame;
        frames.push_back(darkPixels(shown));
    }
    for (std::size_t frame = 0; frame < frames.size(); ++frame)
        EXPECT_GT(frames[frame], 40) << "frame " << frame;

    // Its click opens the item's menu under it: three entries.
    std::optional<QRect> menu;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!clickAt(item->left() + 12, item->center().y()))
                return false;
            return waitUntil(
                [&] {
                    for (const QRect& frame : windowsOfClass("wrapper-2.0"))
                        if (frame.height() > 60 && frame.height() < 200)
                            menu = frame;
                    return menu.has_value();
                },
                2);
        },
        20))
        << applicationOutput();
    screenshot("indicator-menu", menu->united(*item));

    // Its first entry, Open Aerlo, shows the fan panel.
    ASSERT_TRUE(clickAt(menu->left() + 40, menu->top() + 14));
    EXPECT_TRUE(awaitFanWindow()) << applicationOutput();
}

TEST_F(RunningApplicationTest,
       AnAppIndicatorHostStartedLaterGetsTheItemWithinTwoSecondsAndTheIconFolderGoesWithTheProgram)
{
    startSimulator("mbp-intel-2fan");
    const fs::path runtime = root_.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.c_str());
    startSessionBus();
    launchApplication();
    // No host yet: the icon is in the XEmbed tray.
    ASSERT_TRUE(waitUntil([&] { return trayIcon().has_value(); }, 10)) << applicationOutput();

    const auto start = std::chrono::steady_clock::now();
    startSessionProgram(indicatorService, {});
    ASSERT_TRUE(waitUntil(
        [&] {
            return output("/usr/bin/dbus-send",
                          {"--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                           "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                           "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"})
                       .find("StatusNotifierItem-")
                   != std::string::npos;
        },
        10))
        << applicationOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The item left the XEmbed tray for the host.
    EXPECT_TRUE(waitUntil([&] { return !trayIcon().has_value(); }, 5));

    // The host loads its icons by name from a folder of the item's, which goes when the program is ended.
    auto iconFolders = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(runtime))
            count += entry.path().filename().string().rfind("aerlo-tray-", 0) == 0;
        return count;
    };
    EXPECT_EQ(iconFolders(), 1);
    application_->signal(SIGTERM);
    ASSERT_TRUE(application_->waitUntilExit(10.0));
    EXPECT_EQ(application_->terminationStatus(), 0);
    EXPECT_EQ(iconFolders(), 0);
}

} // namespace
