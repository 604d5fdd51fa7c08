/*
 * Tests the fan-rule editing pane. Each test stores rules and the temperature-unit setting in
 * defaults, loads the controller into a window, and calls its action methods directly, as the
 * table's fields, pop-ups and buttons would. It then checks the persisted rules, the cells' text,
 * the message and empty-list labels, and the console. The fixture routes alerts to a scripted
 * presenter and resets the alert manager before and after each test, so alerts shown in one test
 * don't count in the next. The last two tests render the window and probe pixels of the snapshot.
 */
#include "Classes/App/QVAlertManager.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/NotificationName.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/FanControl/QVFanRulesManager.h"
#include "Classes/Sensors/QVSensorNamesManager.h"
#include "Classes/Windows/FanControl/SensorsViewController.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Kit/AlertPresenter.h"
#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/Button.h"
#include "Platform/Kit/PopUpButton.h"
#include "Platform/Kit/ScriptedAlertPresenter.h"
#include "Platform/Kit/TableColumn.h"
#include "Platform/Kit/TextField.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/Support/TestAccess.h"
#include "tests/Views/ViewsTest.h"

#include <gtest/gtest.h>

using namespace Aerlo;

namespace {

using Data = Foundation::PropertyListValue::Data;

// Raw bytes of the characters, used to plant a malformed document under the rules key.
Data bytes(const std::string& text) { return Data(text.begin(), text.end()); }

class SensorsViewControllerTest : public Aerlo::Testing::ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // Every alert the controller raises is recorded by the scripted presenter, so tests can
        // count the alerts and read their text. Resetting the alert manager starts each test with
        // none of its state from an earlier one.
        Kit::AlertPresenter::replaceShared(presenter_);
        TestAccess::resetForTesting<QVAlertManager>();
    }
    void TearDown() override
    {
        // The controller is dropped first, while the shared presenter and the base fixture's state
        // are still in place.
        controller_.reset();
        Kit::AlertPresenter::replaceShared(nullptr);
        TestAccess::resetForTesting<QVAlertManager>();
        ViewsTest::TearDown();
    }

    // Persists through the same manager the controller reads from, so the pane loads exactly these
    // rules.
    static void storeRules(const std::vector<FanRule>& rules) { QVFanRulesManager::saveFanRules(rules); }
    static std::optional<Data> storedBytes() { return defaults().data(QVFanRulesManager::key); }
    static void useFahrenheit(bool fahrenheit)
    {
        // Index 1 selects Fahrenheit and 0 Celsius, as the tests' ℉ and ℃ label checks show.
        defaults().set(std::int64_t {fahrenheit ? 1 : 0}, SettingsKey::temperatureUnitIndex);
    }

    // The run loop is drained after adding the view, so the table has built its cells before a
    // test reads them.
    SensorsViewController& load()
    {
        controller_ = std::make_shared<SensorsViewController>();
        Kit::View& content = makeWindow({680, 540});
        content.addSubview(controller_->view());
        driver().runUntilIdle();
        return *controller_;
    }

    // The table's viewAt takes the column first and then the row; this helper takes the row first.
    Kit::View& cell(long row, long column) { return *controller_->fanRulesTableView->viewAt(column, row); }
    // Searches the temperature cell (column 2) for the text field with the given tag: tag 0 holds
    // the value and tag 1 the unit symbol. Throwing fails the test when the field is absent.
    Kit::TextField& fieldTagged(long row, int tag)
    {
        for (const auto& subview : cell(row, 2).subviews())
            if (auto* field = dynamic_cast<Kit::TextField*>(subview.get()); field && field->tag() == tag)
                return *field;
        throw std::logic_error("no field");
    }
    // Column 4 holds the speed percentage; its field is the cell's first subview.
    Kit::TextField& percentageField(long row)
    {
        return dynamic_cast<Kit::TextField&>(*cell(row, 4).subviews().front());
    }
    // Column 0 holds the sensor pop-up and column 3 the fan pop-up.
    Kit::PopUpButton& popUp(long row, long column)
    {
        return dynamic_cast<Kit::PopUpButton&>(*cell(row, column).subviews().front());
    }

    // Sets the text and calls the action the field would fire on commit, then drains the loop so
    // saving and redisplay have finished before anything is checked.
    void commitTemperature(long row, const std::string& text)
    {
        Kit::TextField& field = fieldTagged(row, 0);
        field.setStringValue(text);
        controller_->sensorTemperatureTextFieldChanged(field);
        driver().runUntilIdle();
    }
    void commitPercentage(long row, const std::string& text)
    {
        Kit::TextField& field = percentageField(row);
        field.setStringValue(text);
        controller_->fanSpeedTextFieldChanged(field);
        driver().runUntilIdle();
    }
    // Calls the add action as the add button would.
    void add()
    {
        controller_->addFanRules(*controller_->addFanRulesBtn);
        driver().runUntilIdle();
    }

    std::shared_ptr<Kit::ScriptedAlertPresenter> presenter_ = std::make_shared<Kit::ScriptedAlertPresenter>();
    std::shared_ptr<SensorsViewController> controller_;
    // Collects every line printed to the console during the test, for the tests that assert on
    // console output.
    ConsoleCapture console_;
};

// Sensor "Any Sensor", temperature 0, fans "All Fans", speed 50.
const FanRule hotRule {"Any Sensor", 0, "All Fans", 50};

// In Fahrenheit, 100℉ is (100−32)×5/9 = 37.8℃, stored truncated as 37. 37℃ is 98.6℉, shown as 98.
TEST_F(SensorsViewControllerTest, FahrenheitStoresTruncatedCelsiusAndACommittedShownValueDoesNotDrift)
{
    useFahrenheit(true);
    storeRules({hotRule});
    load();
    // The unit field reflects the setting before any edit.
    EXPECT_EQ(fieldTagged(0, 1).stringValue(), "℉");

    commitTemperature(0, "100");
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0).sensorTemperature, 37);
    EXPECT_EQ(fieldTagged(0, 0).stringValue(), "98");

    // The shown 98 committed again, twice: 37 stays.
    commitTemperature(0, "98");
    // Converted anew, 98℉ would be 36.7℃ and truncate to 36. The store still keeps 37 after two
    // commits, so re-committing the shown value does not drift.
    commitTemperature(0, "98");
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0).sensorTemperature, 37);

    // −40 is the lower bound and reads the same in both scales, so both the store and the field
    // show −40.
    commitTemperature(0, "-40");
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0).sensorTemperature, -40);
    EXPECT_EQ(fieldTagged(0, 0).stringValue(), "-40");
    // A valid commit leaves no refusal message.
    EXPECT_EQ(controller_->messageLabel->stringValue(), "");
}

TEST_F(SensorsViewControllerTest, CelsiusStoresAndShowsTheValueWithItsSign)
{
    useFahrenheit(false);
    storeRules({hotRule});
    load();
    commitTemperature(0, "55");
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0).sensorTemperature, 55);
    EXPECT_EQ(fieldTagged(0, 0).stringValue(), "55");
    EXPECT_EQ(fieldTagged(0, 1).stringValue(), "℃");
}

TEST_F(SensorsViewControllerTest, EntriesOutOfRangeOrNotWholeNumbersAreRefusedAndTheStoreIsKept)
{
    // The temperature message is filled in with the bounds −40 and 150. The percentage message
    // must differ from its key, which shows the table has a text for it.
    const std::string temperatureMessage = localizedString("rules.invalid.temperature", {"-40", "150"});
    const std::string percentageMessage = LocalizationTable::text("rules.invalid.percentage");
    ASSERT_NE(percentageMessage, "rules.invalid.percentage");
    // Each case holds a reference to one of the two messages, which outlive the array. The cases
    // cover non-numbers, values past either bound, a fraction, an empty entry and trailing junk.
    const struct {
        bool temperature;
        std::string text;
        const std::string& message;
    } cases[] = {
        {true, "abc", temperatureMessage},  {true, "200", temperatureMessage}, {true, "-41", temperatureMessage},
        {true, "12.5", temperatureMessage}, {true, "", temperatureMessage},    {false, "101", percentageMessage},
        {false, "250", percentageMessage},  {false, "-5", percentageMessage},  {false, "abc", percentageMessage},
        {false, "5x", percentageMessage},
    };
    useFahrenheit(false);
    storeRules({{"Any Sensor", 60, "All Fans", 40}});
    load();
    // Byte-for-byte snapshot of the store; each refused entry must leave it identical.
    const auto before = storedBytes();
    ASSERT_TRUE(before);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared before each case, so the message checked afterwards comes from this case alone.
        controller_->messageLabel->setStringValue("");
        if (c.temperature)
            commitTemperature(0, c.text);
        else
            commitPercentage(0, c.text);
        EXPECT_EQ(controller_->messageLabel->stringValue(), c.message);
        EXPECT_EQ(storedBytes(), before);
        // The field shows the stored value again.
        EXPECT_EQ(c.temperature ? fieldTagged(0, 0).stringValue() : percentageField(0).stringValue(),
                  c.temperature ? "60" : "40");
    }
    // The bounds themselves are taken, and a valid edit clears the message.
    commitPercentage(0, "100");
    // 100 is the upper bound and is accepted, which also clears the message left by the last
    // refusal.
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0).fanSpeedPercentage, 100);
    EXPECT_EQ(controller_->messageLabel->stringValue(), "");
    // 150, the temperature's upper bound, is stored as entered in Celsius.
    commitTemperature(0, "150");
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0).sensorTemperature, 150);
}

// On an empty list, adding shows the first-rule tip once. It stores a rule with sensor "Any
// Sensor", temperature 0, an empty fan type and speed 0.
TEST_F(SensorsViewControllerTest, AddStoresTheEmptyFanTypeUntilALaterSave)
{
    storeRules({});
    load();
    add();
    ASSERT_EQ(presenter_->shown().size(), 1u);
    EXPECT_EQ(presenter_->shown()[0].messageText, LocalizationTable::text("alert.add.rules.tips"));
    const auto stored = QVFanRulesManager::loadFanRules();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (FanRule {"Any Sensor", 0, "", 0}));
    ASSERT_EQ(controller_->fanRulesTableView->numberOfRows(), 1);
    EXPECT_EQ(popUp(0, 0).titleOfSelectedItem(), "Any Sensor");
    // The fan pop-up shows its first item even though the stored fan type is empty.
    EXPECT_EQ(popUp(0, 3).indexOfSelectedItem(), 0);

    commitPercentage(0, "30");
    // Saving the row writes the pop-up's shown fan type, "All Fans", along with the new speed 30.
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0), (FanRule {"Any Sensor", 0, "All Fans", 30}));

    // The first-rule alert shows once per run.
    add();
    // The second add raises no alert, yet it still stores a rule.
    EXPECT_EQ(presenter_->shown().size(), 1u);
    EXPECT_EQ(QVFanRulesManager::loadFanRules().size(), 2u);
}

// The sensor pop-up lists "Any Sensor" followed by the stored sensor names, and an empty stored
// sensor selects index 0.
TEST_F(SensorsViewControllerTest, SensorPopUpSavesTheChosenNameAndTheFanPopUpOnlyTheWorkingCopy)
{
    QVSensorNamesManager::saveSensorNames({"CPU Core 1", "GPU"});
    storeRules({{"", 50, "", 20}});
    load();
    Kit::PopUpButton& sensors = popUp(0, 0);
    EXPECT_EQ(sensors.itemTitles(), (std::vector<std::string> {"Any Sensor", "CPU Core 1", "GPU"}));
    EXPECT_EQ(sensors.indexOfSelectedItem(), 0);
    const auto before = storedBytes();
    // Choosing a fan changes only the working copy; the stored bytes stay the same.
    controller_->selectFanType(popUp(0, 3));
    EXPECT_EQ(storedBytes(), before);

    sensors.selectItemWithTitle("GPU");
    // Choosing a sensor saves the whole row, including the fan pop-up's shown "All Fans".
    controller_->selectSensorType(sensors);
    EXPECT_EQ(QVFanRulesManager::loadFanRules().at(0), (FanRule {"GPU", 50, "All Fans", 20}));
}

// With no row selected, the delete button is disabled and calling its action changes nothing.
TEST_F(SensorsViewControllerTest, DeleteActsOnlyOnTheSelectedRow)
{
    const std::vector<FanRule> rules {{"A", 40, "All Fans", 10}, {"B", 50, "All Fans", 20}, {"C", 60, "All Fans", 30}};
    storeRules(rules);
    load();
    EXPECT_FALSE(controller_->deleteFanRulesBtn->isEnabled());
    const auto before = storedBytes();
    controller_->deleteFanRules(*controller_->deleteFanRulesBtn);
    driver().runUntilIdle();
    EXPECT_EQ(storedBytes(), before);
    EXPECT_EQ(controller_->fanRulesTableView->numberOfRows(), 3);

    // Selecting row 1 records it as selectIndex and enables delete, which then removes only rule
    // B.
    controller_->fanRulesTableView->selectRowIndexes({1}, false);
    EXPECT_EQ(controller_->selectIndex, 1);
    EXPECT_TRUE(controller_->deleteFanRulesBtn->isEnabled());
    controller_->deleteFanRules(*controller_->deleteFanRulesBtn);
    driver().runUntilIdle();
    EXPECT_EQ(QVFanRulesManager::loadFanRules(), (std::vector<FanRule> {rules[0], rules[2]}));
    EXPECT_EQ(controller_->fanRulesTableView->numberOfRows(), 2);
}

// The planted document is JSON with its closing bracket missing, so decoding fails.
TEST_F(SensorsViewControllerTest, ACorruptDocumentIsKeptAsideBeforeTheFirstSave)
{
    const Data corrupt = bytes("[{\"sensorType\": 1}");
    defaults().set(Foundation::PropertyListValue(corrupt), QVFanRulesManager::key);
    load();
    // Loading prints the decoder's reason and a second line, shows the unreadable message, hides
    // the empty-list label and leaves the stored bytes as they were.
    EXPECT_EQ(controller_->fanRulesTableView->numberOfRows(), 0);
    const auto lines = console_.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("Failed to decode fan rules: ")) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("Failed to decode fan rules: ").size());
    EXPECT_EQ(lines[1], "Failed to load fan rules or no data available.");
    EXPECT_EQ(storedBytes(), corrupt);
    // The pane says so, rather than showing an empty list as if there were no rules.
    EXPECT_EQ(controller_->messageLabel->stringValue(), LocalizationTable::text("rules.unreadable"));
    EXPECT_NE(LocalizationTable::text("rules.unreadable"), "rules.unreadable");
    EXPECT_TRUE(controller_->emptyLabel->isHidden());

    console_.clear();
    // The first save moves the unreadable bytes under corruptKey, prints one line, stores the new
    // list in their place and clears the message.
    add();
    EXPECT_EQ(QVFanRulesManager::loadFanRules(), (std::vector<FanRule> {{"Any Sensor", 0, "", 0}}));
    EXPECT_EQ(defaults().data(SensorsViewController::corruptKey), corrupt);
    EXPECT_EQ(console_.lines(), (std::vector<std::string> {"无法解码的风扇规则已保存到 fanRuleDict.corrupt"}));
    EXPECT_EQ(controller_->messageLabel->stringValue(), "");

    // Only once: the next save leaves the kept copy and prints nothing.
    console_.clear();
    // The kept copy is written only once: a later save neither rewrites it nor prints anything.
    add();
    EXPECT_EQ(defaults().data(SensorsViewController::corruptKey), corrupt);
    EXPECT_TRUE(console_.lines().empty());
}

TEST_F(SensorsViewControllerTest, AnEmptyListSaysSoUntilARuleIsAdded)
{
    // With nothing stored, the empty label shows the rules tip.
    load();
    EXPECT_FALSE(controller_->emptyLabel->isHidden());
    EXPECT_EQ(controller_->emptyLabel->stringValue(), LocalizationTable::text("alert.rules.tips"));
    add();
    EXPECT_TRUE(controller_->emptyLabel->isHidden());
    controller_->fanRulesTableView->selectRowIndexes({0}, false);
    controller_->deleteFanRules(*controller_->deleteFanRulesBtn);
    // Deleting the last rule empties the working list and shows the empty label again.
    EXPECT_EQ(controller_->fanRules.size(), 0u);
    EXPECT_FALSE(controller_->emptyLabel->isHidden());
}

// 37℃ redraws as 98℉ (98.6 truncated) and 100℉ as 212℉. The notification only redraws; the store
// is untouched.
TEST_F(SensorsViewControllerTest, AUnitChangeRedrawsEveryTemperatureAndLeavesTheStore)
{
    useFahrenheit(false);
    storeRules({{"A", 37, "All Fans", 10}, {"B", 100, "All Fans", 20}});
    load();
    const auto before = storedBytes();
    useFahrenheit(true);
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::updateTemperatureUnit);
    driver().runUntilIdle();
    EXPECT_EQ(fieldTagged(0, 0).stringValue(), "98");
    EXPECT_EQ(fieldTagged(1, 0).stringValue(), "212");
    EXPECT_EQ(fieldTagged(0, 1).stringValue(), "℉");
    EXPECT_EQ(fieldTagged(1, 1).stringValue(), "℉");
    EXPECT_EQ(storedBytes(), before);
    EXPECT_TRUE(controller_->deleteFanRulesBtn->isEnabled());
}

TEST_F(SensorsViewControllerTest, TableShapeRowsAndTheUnknownColumn)
{
    storeRules({hotRule});
    load();
    Kit::TableView& table = *controller_->fanRulesTableView;
    // Five columns, each cell's identifier matching its column. Rows are 40 points high and cells
    // are not edited in place.
    ASSERT_EQ(table.numberOfColumns(), 5);
    const char* identifiers[] = {"SensorColumnID", "ThresholdColumnID", "SensorTemperatureColumnID", "FanColumnID",
                                 "SpeedPercentageColumnID"};
    for (long column = 0; column < 5; ++column)
        EXPECT_EQ(cell(0, column).identifier(), identifiers[column]);
    EXPECT_EQ(controller_->heightOfRow(table, 0), 40);
    EXPECT_FALSE(controller_->shouldEdit(table, table.tableColumns()[0].get(), 0));

    // A column the controller doesn't know gets no view, and the controller prints one line for
    // it.
    Kit::TableColumn stranger("Other");
    EXPECT_EQ(controller_->viewFor(table, &stranger, 0), nullptr);
    EXPECT_EQ(console_.lines(), (std::vector<std::string> {"处理默认情况"}));
}

TEST_F(SensorsViewControllerTest, RendersTheRulesAndARefusal)
{
    useFahrenheit(false);
    storeRules({{"Any Sensor", 70, "All Fans", 60}, {"Any Sensor", 85, "All Fans", 100}});
    load();
    // An out-of-range speed on row 1 leaves the refusal message on screen for the snapshot.
    commitPercentage(1, "250");
    Kit::Testing::Snapshot shot = Kit::Testing::Snapshot::of(window());
    shot.save("app", "rule-editor");
    // The pane's background is drawn, and the refusal's red text lies in the message line.
    EXPECT_GT(shot.alphaAt({300, 200}), 0.9);
    bool red = false;
    // The message line is searched for any strongly red pixel: red above 0.6 and green below 0.45.
    for (double x = 22; x < 400 && !red; x += 1)
        for (double y = 63; y < 78 && !red; y += 1) {
            const Kit::Colour c = shot.colourAt({x, y});
            red = c.redComponent() > 0.6 && c.greenComponent() < 0.45;
        }
    EXPECT_TRUE(red);
    // The first sensor pop-up shows its title.
    bool title = false;
    // The sensor pop-up's title region must contain a dark pixel, with red below 0.4, where its
    // text is drawn.
    for (double x = 30; x < 100 && !title; x += 1)
        for (double y = 400; y < 422 && !title; y += 1)
            title = shot.colourAt({x, y}).redComponent() < 0.4;
    EXPECT_TRUE(title);
}

// Whether some pixel of the rectangle stands out from its corner's colour.
bool drawsText(const Kit::Testing::Snapshot& shot, const Kit::Rect& rect)
{
    // Sampled half a point inside the corner, so the reference colour comes from inside the
    // rectangle. A pixel counts as text when its channels differ from that reference by more than
    // 0.6 in total.
    const Kit::Colour ground = shot.colourAt({rect.x() + 0.5, rect.y() + 0.5});
    for (double x = rect.x(); x < rect.maxX(); x += 0.5)
        for (double y = rect.y(); y < rect.maxY(); y += 0.5) {
            const Kit::Colour c = shot.colourAt({x, y});
            if (std::abs(c.redComponent() - ground.redComponent())
                    + std::abs(c.greenComponent() - ground.greenComponent())
                    + std::abs(c.blueComponent() - ground.blueComponent())
                > 0.6)
                return true;
        }
    return false;
}

TEST_F(SensorsViewControllerTest, RendersTheEmptyAndTheDamagedList)
{
    // Eight renders: two languages, empty or damaged store, light or dark appearance. Each is a
    // fresh load at scale 2.
    for (const char* language : {"en", "zh_CN"}) {
        ScopedEnvironment chosen("LANGUAGE", language);
        for (const bool damaged : {false, true}) {
            if (damaged)
                defaults().set(Foundation::PropertyListValue(bytes("[{")), QVFanRulesManager::key);
            for (const bool dark : {false, true}) {
                Kit::Appearance::setApplication(dark ? Kit::Appearance::darkAqua() : Kit::Appearance::aqua());
                load();
                const auto shot = Kit::Testing::Snapshot::of(window(), 2);
                shot.save("app", std::string("rule-editor-") + (damaged ? "damaged" : "empty")
                                     + (language == std::string("en") ? "" : "-zh") + (dark ? "-dark" : "-light"));
                // Either the empty list's text or the message is drawn, never both.
                Kit::TextField& shown = damaged ? *controller_->messageLabel : *controller_->emptyLabel;
                Kit::TextField& other = damaged ? *controller_->emptyLabel : *controller_->messageLabel;
                // The label's bounds are converted to window coordinates to find where it lies in
                // the snapshot.
                EXPECT_TRUE(drawsText(shot, shown.convertTo(shown.bounds(), nullptr)));
                EXPECT_TRUE(other.isHidden() || other.stringValue().empty());
            }
        }
        (void)defaults().removeObject(QVFanRulesManager::key);
    }
    // Puts back the application's default appearance so later tests aren't drawn dark.
    Kit::Appearance::setApplication(std::nullopt);
}

} // namespace
