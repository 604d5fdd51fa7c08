/*
 * End-to-end test of what an AT-SPI screen reader learns from the running application. A Python
 * pyatspi script, run as a child process, walks the application's accessible tree and prints one
 * pipe-separated line per tab list, combo box or slider. readTree splits those lines into fields.
 * The test polls it until the fan panel's mode tabs and fan sliders appear, then until at least
 * four combo boxes appear in the settings window. The session bus and accessibility bus launcher
 * are started, and the Qt accessibility variable set, before the application is launched.
 */
#include "Platform/Foundation/Process.h"
#include "tests/KitX11/X11TestSupport.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/e2e/RunningApplicationTest.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using X11TestSupport::waitUntil;

// The AT-SPI registry as a screen reader reads it: the application's page tab lists, combo boxes and sliders,
// one a line, "role|name|selected children's names" or "slider|name|value|minimum|maximum".
const char* const reader = R"py(
import pyatspi
def walk(node):
    role = node.getRoleName()
    if role in ('page tab list', 'combo box'):
        chosen = [node.getChildAtIndex(i).name for i in range(node.childCount)
                  if node.getChildAtIndex(i).getState().contains(pyatspi.STATE_SELECTED)]
        print('%s|%s|%s' % (role, node.name, ','.join(chosen)))
        return
    if role == 'slider':
        value = node.queryValue()
        print('slider|%s|%g|%g|%g' % (node.name, value.currentValue, value.minimumValue, value.maximumValue))
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i))
for application in pyatspi.Registry.getDesktop(0):
    if application is not None and application.name == 'Aerlo':
        walk(application)
)py";

// Returns no rows if the script can't start or runs past 20 seconds, so the polling loops just try
// again.
std::vector<std::vector<std::string>> readTree()
{
    Foundation::ProcessOptions options;
    // Only standard output is parsed, so the script's warnings are discarded.
    options.standardError = Foundation::ProcessOutput::discard;
    Foundation::Process python("/usr/bin/python3", {"-c", reader}, options);
    if (!python.run().ok() || !python.waitUntilExit(20.0))
        return {};
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(python.standardOutputText());
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        // getline drops a trailing empty field, so a "role|name|" line with nothing selected gives
        // two fields, not three.
        for (std::string field; std::getline(parts, field, '|');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

TEST_F(RunningApplicationTest, AScreenReaderFindsTheChosenModeThePopUpsValuesAndTheFanBarsValues)
{
    startSimulator("mbp-intel-2fan");
    // A session bus with the accessibility bus on it, as a desktop session starts them.
    startSessionBus();
    startSessionProgram("/usr/libexec/at-spi-bus-launcher", {"--launch-immediately"});
    // Set before launch so the application, started after, sees it.
    ScopedEnvironment alwaysOn("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    launchApplication();

    // The fan panel, opened from the tray, and the settings window.
    std::optional<Window> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = trayIcon()).has_value(); }, 10)) << applicationOutput();
    ASSERT_TRUE(click(icon->frame.center()));
    ASSERT_TRUE(awaitFanWindow()) << applicationOutput();
    std::map<std::string, std::vector<std::string>> found;
    ASSERT_TRUE(waitUntil(
        [&] {
            found.clear();
            // Rows under three fields are skipped, including tab lists and combo boxes with no
            // selected item.
            for (const auto& row : readTree())
                if (row.size() >= 3)
                    found[row[0] + "|" + row[1]] = row;
            // Both the mode tabs and the first fan's slider must be present before checking.
            return found.count("page tab list|Fan mode") && found.count("slider|Left fan");
        },
        20))
        << applicationOutput();
    // The mode the panel shows (the system's, at first start) is the one selected tab.
    EXPECT_EQ(found["page tab list|Fan mode"][2], "System");
    for (const char* fan : {"slider|Left fan", "slider|Right fan"}) {
        SCOPED_TRACE(fan);
        // A slider row has five fields: role, name, value, minimum, maximum.
        ASSERT_EQ(found[fan].size(), 5u);
        const double value = std::stod(found[fan][2]);
        const double minimum = std::stod(found[fan][3]);
        const double maximum = std::stod(found[fan][4]);
        EXPECT_LT(minimum, maximum);
        EXPECT_LE(minimum, value);
        EXPECT_LE(value, maximum);
    }

    // Opens the settings window, whose pop-ups are read below.
    ASSERT_TRUE(pressKeys({"ctrl+comma"}));
    std::vector<std::vector<std::string>> popUps;
    ASSERT_TRUE(waitUntil(
        [&] {
            popUps.clear();
            for (const auto& row : readTree())
                if (row.size() == 3 && row[0] == "combo box")
                    popUps.push_back(row);
            // Waits until at least four combo boxes are exposed.
            return popUps.size() >= 4;
        },
        20))
        << applicationOutput();
    // Each pop-up is heard with its one chosen item.
    for (const auto& popUp : popUps) {
        EXPECT_FALSE(popUp[2].empty()) << popUp[1];
        // Selected names are joined with commas, so no comma means exactly one item is selected.
        EXPECT_EQ(popUp[2].find(','), std::string::npos) << popUp[1];
    }
}

} // namespace
