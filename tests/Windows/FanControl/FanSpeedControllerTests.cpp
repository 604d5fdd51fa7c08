/*
 * Drives the two-fan FanSpeedController through clicks, drags, key presses, posted speeds and
 * notifications. It checks the helper calls, stored defaults, labels, icons, alerts, posts and
 * printed lines that result. Most tests load through load(), the quiet load, so takeMessages
 * returns only what the test's own actions sent. LoadingInSystemMode uses the plain load so it can
 * see the start-up calls. Fan limits come from FanPanelTest (0–5999 and 0–6000 rpm) unless setFans
 * changes them before loading. Later tests bring in the settings controller, the app delegate, an
 * Intel sensor machine, a URL opener and scripted updates.
 */
#include "Classes/App/AppDelegate.h"
#include "Classes/App/SettingsController.h"
#include "Classes/Sensors/SensorValueText.h"
#include "Classes/Views/FanCustomButton.h"
#include "Classes/Views/QVCustomButton.h"
#include "Classes/Windows/FanControl/FanSpeedController.h"
#include "Platform/Kit/AnimationClock.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/ImageRepresentation.h"
#include "Platform/Kit/Menu.h"
#include "Platform/System/Workspace.h"
#include "tests/App/ScriptedUpdates.h"
#include "tests/Sensors/ApplesmcSensorsMachine.h"
#include "tests/Support/Kit/Snapshot.h"
#include "tests/Support/System/RecordingURLOpener.h"
#include "tests/Support/TestAccess.h"
#include "tests/Windows/FanControl/FanPanelTest.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cmath>

using namespace Aerlo;
using namespace Aerlo::Testing;

namespace {

class FanSpeedControllerTest : public FanPanelTest {
protected:
    // The panel comes from loadPanelQuietly, with load-time messages, events and console lines
    // already dropped.
    FanSpeedController& load() { return loadPanelQuietly<FanSpeedController>(); }
    // Reads a default as an integer: stored(SettingsKey::fanModeSelectedSegment) is the last
    // stored segment.
    static std::int64_t stored(std::string_view key) { return defaults().integer(key); }
};

TEST_F(FanSpeedControllerTest, EachSegmentSendsItsMessagesInOrderAndIsStored)
{
    // Stored manual speeds of 3000 for fan 0 and 4000 for fan 1; the stored rule lets custom mode
    // start.
    defaults().set(std::int64_t {3000}, SettingsKey::leftFanSpeedAfterDrag);
    defaults().set(std::int64_t {4000}, SettingsKey::rightFanSpeedAfterDrag);
    storeRule();
    FanSpeedController& panel = load();

    // One click's expected result: the helper lines, the custom flag, the forced flag and one
    // analytics event.
    struct Case {
        long segment;
        std::vector<std::string> messages;
        bool customFlag;
        bool forced;
        std::string event;
    };
    // Maximum and manual both put each fan in mode 1 and then send speeds: the maxima 5999 and
    // 6000, or the stored 3000 and 4000. Custom and system both hand the fans back with mode 0.
    // Only custom sets the flag, and only manual is forced.
    const std::vector<Case> cases {
        {1,
         {modeMessage(0, 1), modeMessage(1, 1), speedMessage(0, 5999), speedMessage(1, 6000)},
         false,
         false,
         "更改风扇模式为：最大转速"},
        {2,
         {modeMessage(0, 1), modeMessage(1, 1), speedMessage(0, 3000), speedMessage(1, 4000)},
         false,
         true,
         "更改风扇模式为：手动模式"},
        {3, {modeMessage(0, 0), modeMessage(1, 0)}, true, false, "更改风扇模式为：自定义模式"},
        {0, {modeMessage(0, 0), modeMessage(1, 0)}, false, false, "更改风扇模式为：系统模式"},
    };
    // The cases run 1, 2, 3 and then 0, each starting from the state the previous click left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        clickSegment(panel, c.segment);
        EXPECT_EQ(takeMessages(), c.messages);
        EXPECT_EQ(customFanModeFlag, c.customFlag);
        EXPECT_EQ(panel.isForcedMode, c.forced);
        EXPECT_EQ(stored(SettingsKey::fanModeSelectedSegment), c.segment);
        EXPECT_EQ(takeEvents(), std::vector<std::string> {c.event});
        // Of the four segments, only manual (2) enables the sliders.
        EXPECT_EQ(panel.leftFanSlider->isEnabled(), c.segment == 2);
        EXPECT_EQ(panel.rightFanSlider->isEnabled(), c.segment == 2);
    }
    // The manual segment showed the stored speeds' positions.
    clickSegment(panel, 2);
    // Positions are truncated to whole percents: 3000 / 5999 = 0.5001 shows "50%", and 4000 / 6000
    // = 0.6667 shows "66%", not 67.
    EXPECT_EQ(panel.leftFanSpeedPercent->stringValue(), "50%");
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "66%");
    // The slider holds the stored speed divided by fan 0's maximum.
    EXPECT_NEAR(panel.leftFanSlider->doubleValue(), 3000.0 / 5999.0, 1e-9);
    // With a rule stored, none of the clicks raised an alert.
    EXPECT_TRUE(alerts_->shown().empty());
}

TEST_F(FanSpeedControllerTest, CustomWithoutRulesAlertsAndReturnsToTheModeInForce)
{
    FanSpeedController& panel = load();
    // Answer 0 takes the alert's settings button, answer 1 its cancel button.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        // Each round starts from manual, so the refused choice has a mode in force to return to.
        clickSegment(panel, 2);
        takeMessages();
        takePosts();
        alerts_->enqueue(Kit::AlertScript::button(answer));
        clickSegment(panel, 3);
        ASSERT_FALSE(alerts_->shown().empty());
        EXPECT_EQ(alerts_->shown().back().buttons,
                  (std::vector<std::string> {LocalizationTable::text("alert.rules.setting"),
                                             LocalizationTable::text("alert.rules.cancel")}));
        // Whichever button is chosen, the control returns to manual, yet the stored segment
        // becomes 3.
        EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 2);
        EXPECT_FALSE(customFanModeFlag);
        EXPECT_EQ(stored(SettingsKey::fanModeSelectedSegment), 3);
        // No helper call is sent, so the fans stay in manual.
        EXPECT_TRUE(takeMessages().empty());
        // Only the settings answer posts openCustomFanSpeedPreference; it has no userInfo, so its
        // line is the bare name.
        EXPECT_EQ(takePosts(), answer == 0 ? std::vector<std::string> {"openCustomFanSpeedPreference"}
                                           : std::vector<std::string> {});
    }
}

TEST_F(FanSpeedControllerTest, ARefusedCustomChoiceAfterAModeByNotificationReturnsToThatMode)
{
    FanSpeedController& panel = load();
    // A manual mode set by notification selects segment 2 and forced mode without storing a
    // segment.
    postMode(NotificationName::manualFanMode);
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 2);
    EXPECT_EQ(panel.currentFanMode, CurrentFanMode::forced);
    EXPECT_FALSE(defaults().object(SettingsKey::fanModeSelectedSegment));
    alerts_->enqueue(Kit::AlertScript::button(1));
    // The cancelled custom choice returns to the notified manual segment, which was never stored,
    // while 3 is stored as the choice.
    clickSegment(panel, 3);
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 2);
    EXPECT_EQ(stored(SettingsKey::fanModeSelectedSegment), 3);
}

TEST_F(FanSpeedControllerTest, ACustomNotificationWithoutRulesOnlySelectsTheSegment)
{
    FanSpeedController& panel = load();
    // With no rules, the notification selects custom in the control but sends no calls, sets no
    // flag and shows no alert.
    postMode(NotificationName::customFanMode);
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 3);
    EXPECT_FALSE(customFanModeFlag);
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_TRUE(alerts_->shown().empty());
    storeRule();
    postMode(NotificationName::customFanMode);
    EXPECT_TRUE(customFanModeFlag);
    // Once a rule exists, the same post starts custom: the flag turns on and both fans are handed
    // back with mode 0.
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
}

TEST_F(FanSpeedControllerTest, MaximumRoundsHalvesUpAndNeverForcesAnUnreadableMaximum)
{
    // Fan 0's maximum of 5999.5 rounds half up to 6000; fan 1's maximum of -1 is shown as it is.
    setFans(2, {0, 5999.5}, {0, -1});
    FanSpeedController& panel = load();
    EXPECT_EQ(panel.leftFanMaxSpeedTextField->stringValue(), "6000");
    EXPECT_EQ(panel.rightFanSpeedMaxTextField->stringValue(), "-1");
    clickSegment(panel, 1);
    // Maximum forces fan 0 alone, at 6000; fan 1 gets neither a mode nor a speed call, only the
    // printed line.
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 1), speedMessage(0, 6000)}));
    EXPECT_EQ(console_.lines(), std::vector<std::string> {"风扇 1 的最大转速不可读 (-1)，不强制该风扇"});
}

TEST_F(FanSpeedControllerTest, ManualPositionsClampAndAnEmptyRangeShowsZeroAtItsEndsAndFullAboveThem)
{
    // A stored 7000 is above fan 0's 5999; a stored 0 equals both ends of fan 1's empty 0–0 range.
    defaults().set(std::int64_t {7000}, SettingsKey::leftFanSpeedAfterDrag);
    defaults().set(std::int64_t {0}, SettingsKey::rightFanSpeedAfterDrag);
    setFans(2, {0, 5999}, {0, 0});
    FanSpeedController& panel = load();
    clickSegment(panel, 2);
    // The stored speeds are sent unchanged, 7000 included; only the shown position is clamped:
    // 7000 / 5999 is above 1, so it shows 1.0 and "100%".
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 1), modeMessage(1, 1), speedMessage(0, 7000),
                                                         speedMessage(1, 0)}));
    EXPECT_EQ(panel.leftFanSlider->doubleValue(), 1.0);
    EXPECT_EQ(panel.leftFanSpeedPercent->stringValue(), "100%");
    // A speed at the ends of an empty range shows 0.0 and "0%".
    EXPECT_EQ(panel.rightFanSlider->doubleValue(), 0.0);
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "0%");
    // A speed equal to the empty range's ends, and one above.
    clickSegment(panel, 0);
    postSpeeds({{"leftSpeed", 0}, {"rightSpeed", 0}});
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "0%");
    // 10 rpm is above the empty range, so it shows full.
    postSpeeds({{"leftSpeed", 0}, {"rightSpeed", 10}});
    EXPECT_EQ(panel.rightFanSlider->doubleValue(), 1.0);
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "100%");
}

TEST_F(FanSpeedControllerTest, ADragSendsThroughTheHelperAndStoresTheSpeed)
{
    // Drags send only while the helper's program file exists; the not-installed test checks the
    // other case.
    setHelperInstalled(true);
    FanSpeedController& panel = load();
    clickSegment(panel, 2);
    takeMessages();
    // The drag passes through several positions, and each sends a mode 1 call and then a speed
    // call for fan 0, so the messages come in pairs.
    dragSlider(*panel.leftFanSlider, 0.5);
    EXPECT_DOUBLE_EQ(panel.leftFanSlider->doubleValue(), 0.5);
    const auto messages = takeMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.size() % 2, 0u);
    for (std::size_t i = 0; i < messages.size(); i += 2)
        EXPECT_EQ(messages[i], modeMessage(0, 1));
    // 0.5 × 5999 = 2999.5 is sent as 2999: the drag's conversion drops the fraction, unlike the
    // half-up rounding of the maximum field.
    EXPECT_EQ(messages.back(), speedMessage(0, 2999));
    EXPECT_EQ(panel.leftFanSpeedPercent->stringValue(), "50%");
    // The stored slider value is 2999 / 5999, the position of the sent speed, rather than the raw
    // 0.5.
    EXPECT_EQ(stored(SettingsKey::leftFanPercent), 50);
    EXPECT_EQ(stored(SettingsKey::leftFanSpeedAfterDrag), 2999);
    EXPECT_EQ(stored(SettingsKey::leftFanCurrentValue), 2999);
    EXPECT_DOUBLE_EQ(defaults().doubleValue(SettingsKey::leftFanSliderValue), 2999.0 / 5999.0);
    // A fan 0 drag leaves fan 1's stored speed unwritten.
    EXPECT_FALSE(defaults().object(SettingsKey::rightFanSpeedAfterDrag));
    const auto lines = console_.lines();
    // The drag prints the raw slider position and the sent speed's position as formatted by
    // FanPanelController::describe.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "左边风扇滑块: 0.5"), lines.end());
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "---- 风扇取值范围0-1: " + FanPanelController::describe(2999.0 / 5999.0)),
        lines.end());
    // The drag leaves the mode alone.
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 2);
    EXPECT_TRUE(panel.isForcedMode);
}

TEST_F(FanSpeedControllerTest, AnArrowOnTheFocusedSliderSendsAndStoresAsADragDoes)
{
    setHelperInstalled(true);
    FanSpeedController& panel = load();
    clickSegment(panel, 2);
    // Set directly to 0.5; takeMessages then discards whatever came before the key press.
    panel.leftFanSlider->setDoubleValue(0.5);
    takeMessages();
    Kit::Window& window = *panel.view()->window();
    ASSERT_TRUE(window.makeFirstResponder(panel.leftFanSlider.get()));
    // One Right arrow moves the slider by 0.05, to 0.55; 0.55 × 5999 = 3299.45 is sent and stored
    // as 3299.
    QTest::keyClick(window.qtWidget()->windowHandle(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(panel.leftFanSlider->doubleValue(), 0.55);
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 1), speedMessage(0, 3299)}));
    EXPECT_EQ(stored(SettingsKey::leftFanSpeedAfterDrag), 3299);
    EXPECT_EQ(panel.leftFanSpeedPercent->stringValue(), "55%");
}

TEST_F(FanSpeedControllerTest, ADragSendsAndStoresNothingWhileTheHelperIsNotInstalled)
{
    FanSpeedController& panel = load();
    clickSegment(panel, 2);
    takeMessages();
    // The knob still moves to 0.5, but no call goes out and none of the four right-fan keys is
    // written.
    dragSlider(*panel.rightFanSlider, 0.5);
    EXPECT_DOUBLE_EQ(panel.rightFanSlider->doubleValue(), 0.5);
    EXPECT_TRUE(takeMessages().empty());
    for (auto key : {SettingsKey::rightFanPercent, SettingsKey::rightFanSpeedAfterDrag,
                     SettingsKey::rightFanCurrentValue, SettingsKey::rightFanSliderValue})
        EXPECT_FALSE(defaults().object(key)) << key;
}

TEST_F(FanSpeedControllerTest, SpeedsMoveTheSlidersExceptInManualMode)
{
    FanSpeedController& panel = load();
    // In system mode the readings set the labels, and fan 1 shows 1500 / 6000 = "25%".
    postSpeeds({{"leftSpeed", 3000}, {"rightSpeed", 1500}});
    EXPECT_EQ(panel.leftSpeedLabel->stringValue(), "3000");
    EXPECT_EQ(panel.rightSpeedLabel->stringValue(), "1500");
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "25%");
    // In system mode the speeds become the process-wide values.
    EXPECT_EQ(leftFanSpeed, 3000);
    EXPECT_EQ(rightFanSpeed, 1500);

    // Gives manual mode 1200 rpm to show for fan 0.
    defaults().set(std::int64_t {1200}, SettingsKey::leftFanSpeedAfterDrag);
    clickSegment(panel, 2);
    const double before = panel.leftFanSlider->doubleValue();
    // In manual mode a reading updates only the label; the slider and the percent stay at the
    // stored 1200 / 5999 = 20%.
    postSpeeds({{"leftSpeed", 5000}, {"rightSpeed", 5000}});
    EXPECT_EQ(panel.leftSpeedLabel->stringValue(), "5000");
    EXPECT_EQ(panel.leftFanSlider->doubleValue(), before);
    EXPECT_EQ(panel.leftFanSpeedPercent->stringValue(), "20%");
    // Not in system mode: the process-wide values stay the tick's.
    EXPECT_EQ(leftFanSpeed, 3000);
}

TEST_F(FanSpeedControllerTest, StoppedFansPauseTheirPictureAndATurnIsNotRestartedEachTick)
{
    FanSpeedController& panel = load();
    Kit::ImageView& left = *panel.leftFanImage;
    // Fan 0 at 2000 rpm turns with a period of 1.0 under the fixture's rotation duration of 2.0;
    // fan 1 at 0 rpm is paused with layer speed 0.
    postSpeeds({{"leftSpeed", 2000}, {"rightSpeed", 0}});
    EXPECT_EQ(turnPeriod(left), 1.0);
    EXPECT_EQ(layerSpeed(*panel.rightFanImage), 0.0);
    // The rotation object is kept so later ticks can be checked to reuse it.
    const auto turn = left.layer().animation(QVToolsKit::rotationAnimationKey);
    advance(0.25);
    postSpeeds({{"leftSpeed", 2100}, {"rightSpeed", 0}});
    // A changed speed keeps the same rotation object rather than replacing it.
    EXPECT_EQ(left.layer().animation(QVToolsKit::rotationAnimationKey), turn);

    // Paused at a quarter turn; a later speed resumes from there.
    postSpeeds({{"leftSpeed", 0}, {"rightSpeed", 0}});
    EXPECT_EQ(layerSpeed(left), 0.0);
    // The paused layer's time offset records where the turn stopped.
    const double pausedAt = left.layer().timeOffset();
    advance(3);
    postSpeeds({{"leftSpeed", 0}, {"rightSpeed", 0}});
    // Further zero readings leave the offset unchanged through 3 s of clock time.
    EXPECT_EQ(left.layer().timeOffset(), pausedAt);
    postSpeeds({{"leftSpeed", 1500}, {"rightSpeed", 0}});
    EXPECT_EQ(layerSpeed(left), 1.0);
    // On resuming, the layer's current time converts back to the paused offset, so the picture
    // continues from where it stopped, with the same rotation object.
    EXPECT_NEAR(left.layer().convertTime(Kit::AnimationClock::mediaTime(), nullptr), pausedAt, 1e-6);
    EXPECT_EQ(left.layer().animation(QVToolsKit::rotationAnimationKey), turn);
}

TEST_F(FanSpeedControllerTest, MalformedSpeedNotificationsPrintTheirLine)
{
    FanSpeedController& panel = load();
    postSpeeds({{"leftSpeed", 1000}, {"rightSpeed", 1000}});
    console_.clear();
    // A string speed fails the conversion to integers and prints the first line; a post without
    // rightSpeed prints the second. Neither changes the labels.
    postSpeeds({{"leftSpeed", std::string("fast")}, {"rightSpeed", 1}});
    postSpeeds({{"leftSpeed", 2000}});
    EXPECT_EQ(console_.lines(), (std::vector<std::string> {"无法将 userInfo 转为 [String: Int]，提前退出",
                                                           "leftSpeed 或 rightSpeed 为 nil，提前退出"}));
    EXPECT_EQ(panel.leftSpeedLabel->stringValue(), "1000");
}

TEST_F(FanSpeedControllerTest, UpdateFanAutomaticSelectsSystemOnlyWithoutAStoredChoice)
{
    FanSpeedController& panel = load();
    // Selected in code rather than clicked, so no choice is stored and updateFanAutomatic falls
    // back to system.
    panel.fanModeSegmented->setSelectedSegment(2);
    postMode(NotificationName::updateFanAutomatic);
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 0);
    // The click stores segment 1; the notification then keeps it and sends no call.
    clickSegment(panel, 1);
    takeMessages();
    postMode(NotificationName::updateFanAutomatic);
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 1);
    EXPECT_TRUE(takeMessages().empty());
}

TEST_F(FanSpeedControllerTest, QuitHandsBackFansZeroAndOneWheneverThereAreTwoOrMore)
{
    // Two and three fans give the same two calls, so only fans 0 and 1 are handed back.
    for (double count : {2.0, 3.0}) {
        SCOPED_TRACE(count);
        fanCount = count;
        // A fresh load in each round replaces the previous round's window controller.
        FanSpeedController& panel = load();
        // quitThroughMenu performs item 3; the checks below cover items 0 and 3 and their keys,
        // "," and "q".
        const auto menu = quitThroughMenu(panel);
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->itemAt(0)->title(), LocalizationTable::text("statusBar.title.setting"));
        EXPECT_EQ(menu->itemAt(0)->keyEquivalent(), ",");
        EXPECT_EQ(menu->itemAt(3)->title(), LocalizationTable::text("statusBar.title.quit"));
        EXPECT_EQ(menu->itemAt(3)->keyEquivalent(), "q");
        EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
        EXPECT_EQ(quits_, 1);
    }
}

TEST_F(FanSpeedControllerTest, PerFanButtonsSwitchOneFanAndPostTheirChange)
{
    FanSpeedController& panel = load();
    // Fan 0's manual button sends one mode call and posts the change for that fan alone.
    panel.leftFanManualModeButton->performClick();
    EXPECT_EQ(takeMessages(), std::vector<std::string> {modeMessage(0, 1)});
    EXPECT_EQ(takePosts(), std::vector<std::string> {"fansModeToggle fan=left mode=forced"});
    EXPECT_TRUE(panel.leftFanSlider->isEnabled());
    EXPECT_EQ(panel.leftFanManualModeButton->state(), Kit::StateValue::on);
    EXPECT_EQ(panel.leftFanAutoModeButton->state(), Kit::StateValue::off);

    // With sync on, the panel receives its own syncFansControl post and sets both fans again: fan
    // 1's own call, then fans 0 and 1.
    defaults().set(true, SettingsKey::isFansSync);
    panel.rightFanManualModeButton->performClick();
    // The panel takes its own post: both fans follow.
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(1, 1), modeMessage(0, 1), modeMessage(1, 1)}));
    EXPECT_EQ(takePosts(), std::vector<std::string> {"syncFansControl mode=forced"});

    defaults().set(false, SettingsKey::isFansSync);
    // Set to 0.8 so the auto button's reset to 0 can be seen.
    panel.rightFanSlider->setDoubleValue(0.8);
    panel.rightFanAutoModeButton->performClick();
    EXPECT_EQ(takeMessages(), std::vector<std::string> {modeMessage(1, 0)});
    EXPECT_EQ(takePosts(), std::vector<std::string> {"fansModeToggle fan=right mode=automatic"});
    // Automatic mode resets fan 1's slider, stored percent and stored slider value to 0 and
    // disables the slider.
    EXPECT_EQ(panel.rightFanSlider->doubleValue(), 0.0);
    EXPECT_FALSE(panel.rightFanSlider->isEnabled());
    EXPECT_EQ(stored(SettingsKey::rightFanPercent), 0);
    EXPECT_EQ(defaults().doubleValue(SettingsKey::rightFanSliderValue), 0.0);
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "0%");
    // At 0% the label sits at x 205, the same place placePercentLabel gives for 50 and below.
    EXPECT_EQ(panel.rightFanSpeedPercent->frame().x(), 205.0);
    // The buttons change neither the mode nor the control.
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 0);
    EXPECT_EQ(panel.currentFanMode, CurrentFanMode::auto_);
}

// True when the view has an image whose pixel data equals the named image's; it compares pixels,
// not names.
bool shows(const Kit::ImageView& view, std::string_view name)
{
    return view.image().isValid()
           && view.image().representation().pixels == Kit::Image::named(name).representation().pixels;
}

TEST_F(FanSpeedControllerTest, TheSettingsSyncBoxMakesEitherSliderDriveBothFans)
{
    setHelperInstalled(true);
    FanSpeedController& panel = load();
    clickSegment(panel, 2);
    // Loading the settings view creates its sync checkbox; clicking it writes isFansSync.
    auto settings = std::make_shared<SettingsController>();
    (void)settings->view();
    settings->syncFanControlCheckBox->performClick();
    ASSERT_TRUE(defaults().boolValue(SettingsKey::isFansSync));
    takeMessages();

    dragSlider(*panel.rightFanSlider, 0.5);
    auto messages = takeMessages();
    ASSERT_GE(messages.size(), 2u);
    ASSERT_EQ(messages.size() % 2, 0u);
    // Pairs go fan 0 first, then fan 1. substr(8) drops the "speed 0 " prefix, so "speed 1 2999"
    // compares as "2999"; mode lines are eight characters, so both sides are empty.
    for (std::size_t i = 0; i < messages.size(); i += 2)
        EXPECT_EQ(messages[i + 1].substr(8), messages[i].substr(8)) << messages[i];
    // Fan 0's limits (0 to 5999) give the one speed.
    EXPECT_EQ(messages[messages.size() - 2], speedMessage(0, 2999));
    EXPECT_EQ(messages.back(), speedMessage(1, 2999));
    EXPECT_DOUBLE_EQ(panel.leftFanSlider->doubleValue(), 0.5);
    EXPECT_EQ(panel.leftFanSpeedPercent->stringValue(), "50%");
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "50%");
    EXPECT_EQ(stored(SettingsKey::leftFanPercent), 50);
    EXPECT_EQ(stored(SettingsKey::rightFanPercent), 50);
    // The right slider's stored value is fan 0's 2999 over 5999.
    EXPECT_DOUBLE_EQ(defaults().doubleValue(SettingsKey::rightFanSliderValue), 2999.0 / 5999.0);

    // Unticked, each slider drives its own fan again.
    settings->syncFanControlCheckBox->performClick();
    takeMessages();
    // 0.25 × 5999 = 1499.75 is sent as 1499, to fan 0 only.
    dragSlider(*panel.leftFanSlider, 0.25);
    messages = takeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), speedMessage(0, 1499));
    for (const auto& message : messages)
        EXPECT_EQ(message.find(" 1 "), std::string::npos) << message;
    EXPECT_DOUBLE_EQ(panel.rightFanSlider->doubleValue(), 0.5);
}

TEST_F(FanSpeedControllerTest, APanelLoadedWithSyncOnDrivesBothFans)
{
    setHelperInstalled(true);
    defaults().set(true, SettingsKey::isFansSync);
    FanSpeedController& panel = load();
    clickSegment(panel, 2);
    takeMessages();
    // Sync stored before loading is read by the new panel: the full left position sends fan 1
    // 5999, fan 0's maximum, rather than its own 6000.
    dragSlider(*panel.leftFanSlider, 1.0);
    const auto messages = takeMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back(), speedMessage(1, 5999));
    EXPECT_DOUBLE_EQ(panel.rightFanSlider->doubleValue(), 1.0);
}

TEST_F(FanSpeedControllerTest, SyncedModeButtonsSwitchBothFansAndTheirIcons)
{
    defaults().set(true, SettingsKey::isFansSync);
    FanSpeedController& panel = load();
    // With sync on, the click sends fan 0's own call, then both fans through the synced post; fan
    // 1's buttons, slider and icon follow.
    panel.leftFanManualModeButton->performClick();
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 1), modeMessage(0, 1), modeMessage(1, 1)}));
    EXPECT_EQ(panel.rightFanManualModeButton->state(), Kit::StateValue::on);
    EXPECT_EQ(panel.rightFanAutoModeButton->state(), Kit::StateValue::off);
    EXPECT_TRUE(panel.rightFanSlider->isEnabled());
    EXPECT_TRUE(shows(*panel.leftIcon, "fan.fill"));
    EXPECT_TRUE(shows(*panel.rightIcon, "fan.fill"));

    // A 0.7 position and 70% stored, so the synced reset to 0 is visible.
    panel.rightFanSlider->setDoubleValue(0.7);
    defaults().set(std::int64_t {70}, SettingsKey::rightFanPercent);
    panel.leftFanAutoModeButton->performClick();
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(0, 0), modeMessage(1, 0)}));
    EXPECT_EQ(panel.rightFanAutoModeButton->state(), Kit::StateValue::on);
    EXPECT_FALSE(panel.rightFanSlider->isEnabled());
    EXPECT_EQ(panel.rightFanSlider->doubleValue(), 0.0);
    EXPECT_EQ(stored(SettingsKey::rightFanPercent), 0);
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "0%");
    EXPECT_TRUE(shows(*panel.rightIcon, "fan.slash.fill"));

    // A mode posted while sync is off changes nothing and says why.
    defaults().set(false, SettingsKey::isFansSync);
    // Posted by hand while sync is off, so there is no call, only the printed line.
    Foundation::NotificationCenter::defaultCenter().post(NotificationName::syncFansControl, nullptr,
                                                         {{"mode", std::string("forced")}});
    EXPECT_TRUE(takeMessages().empty());
    const auto lines = console_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "没有开启同步控制风扇"), lines.end());
}

TEST_F(FanSpeedControllerTest, AnUnsyncedModeButtonGreysOnlyItsFansIcon)
{
    FanSpeedController& panel = load();
    // Without sync, fan 1's manual button changes only fan 1's icon; fan 0's stays the slashed
    // grey icon.
    panel.rightFanManualModeButton->performClick();
    EXPECT_TRUE(shows(*panel.rightIcon, "fan.fill_gray"));
    EXPECT_TRUE(shows(*panel.leftIcon, "fan.slash.fill_gray"));
    panel.rightFanAutoModeButton->performClick();
    EXPECT_TRUE(shows(*panel.rightIcon, "fan.slash.fill_gray"));
}

TEST_F(FanSpeedControllerTest, PercentLabelsSitOppositeTheKnob)
{
    auto label = Kit::TextField::labelWithString("x");
    label->setFrame({0, 3, 56, 16});
    // 51 is above 50, so the label moves to x 35 and turns black at 0.7 alpha; its y, width and
    // height stay.
    FanSpeedController::placePercentLabel(*label, 51);
    EXPECT_EQ(label->frame(), (Kit::Rect {35, 3, 56, 16}));
    EXPECT_TRUE(Kit::Testing::colourNear(label->textColor(), Kit::Colour::black().withAlphaComponent(0.7)));
    // At 50 and below, the label is placed at x 205.
    FanSpeedController::placePercentLabel(*label, 50);
    EXPECT_EQ(label->frame().x(), 205.0);
}

TEST_F(FanSpeedControllerTest, AfterTheHelperIsGoneThePanelShowsSystemModeAndKeepsTheChoice)
{
    // With the helper installed, the uninstall and expand buttons show and the install button is
    // hidden.
    setHelperInstalled(true);
    FanSpeedController& panel = load();
    EXPECT_TRUE(panel.installFanControlHelper->isHidden());
    EXPECT_FALSE(panel.uninstallFanControlHelper->isHidden());
    EXPECT_FALSE(panel.leftExpandCollapseButton->isHidden());
    // Manual mode with fan 0 forced: the state the lost helper must undo.
    clickSegment(panel, 2);
    panel.leftFanManualModeButton->performClick();
    takeMessages();
    console_.clear();

    // The panel shows system mode but sends no call and keeps segment 2 stored.
    FanSpeedController::postHelperState(false);
    driver().runUntilIdle();
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 0);
    EXPECT_EQ(panel.currentFanMode, CurrentFanMode::auto_);
    EXPECT_FALSE(panel.isForcedMode);
    EXPECT_FALSE(customFanModeFlag);
    EXPECT_FALSE(panel.leftFanSlider->isEnabled());
    EXPECT_FALSE(panel.rightFanSlider->isEnabled());
    EXPECT_EQ(panel.leftFanAutoModeButton->state(), Kit::StateValue::on);
    EXPECT_EQ(stored(SettingsKey::fanModeSelectedSegment), 2);
    EXPECT_TRUE(takeMessages().empty());
    EXPECT_FALSE(panel.installFanControlHelper->isHidden());
    EXPECT_TRUE(panel.uninstallFanControlHelper->isHidden());
    EXPECT_TRUE(panel.leftExpandCollapseButton->isHidden());
    EXPECT_TRUE(panel.rightExpandCollapseButton->isHidden());
    // Exactly these three printed lines, in this order.
    EXPECT_EQ(console_.lines(),
              (std::vector<std::string> {"风扇控制程序安装状态: false", "未安装", "显示，安装Helper按钮"}));

    // A refused custom choice now returns to system.
    alerts_->enqueue(Kit::AlertScript::button(1));
    // The mode in force is now system, so a cancelled custom choice returns to segment 0, not to
    // the stored 2.
    clickSegment(panel, 3);
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 0);

    // The checks below run without the driver, so the buttons must change during the post itself.
    FanSpeedController::postHelperState(true);
    EXPECT_TRUE(panel.installFanControlHelper->isHidden());
    EXPECT_FALSE(panel.rightExpandCollapseButton->isHidden());
}

TEST_F(FanSpeedControllerTest, ACustomChoiceUndoneByTheHelperStopsTheRules)
{
    storeRule();
    FanSpeedController& panel = load();
    // Custom starts because a rule is stored; losing the helper then turns the flag off and shows
    // system during the post itself.
    clickSegment(panel, 3);
    EXPECT_TRUE(customFanModeFlag);
    FanSpeedController::postHelperState(false);
    EXPECT_FALSE(customFanModeFlag);
    EXPECT_EQ(panel.fanModeSegmented->selectedSegment(), 0);
}

TEST_F(FanSpeedControllerTest, TheChipHintShowsOnceBeforeTheFirstModeChange)
{
    // The chip keyword "m1" makes the panel show the chip hint; under the fixture's "m8", other
    // tests see no alert.
    QVSystemHardwareInfo::chipKeyword = "m1";
    FanSpeedController& panel = load();
    // One answer is queued for the single alert expected across two mode changes.
    alerts_->enqueue(Kit::AlertScript::button(0));
    clickSegment(panel, 1);
    clickSegment(panel, 0);
    // The second mode change shows no hint.
    ASSERT_EQ(alerts_->shown().size(), 1u);
    EXPECT_EQ(alerts_->shown()[0].messageText, LocalizationTable::text("alert.m3.tips"));
    // The mode still changed.
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 1), modeMessage(1, 1), speedMessage(0, 5999),
                                                         speedMessage(1, 6000), modeMessage(0, 0), modeMessage(1, 0)}));
}

TEST_F(FanSpeedControllerTest, LoadingInSystemModeHandsBothFansBackAndFillsTheLimits)
{
    // Unrounded limits: 1200.4 shows "1200", and 5779.5 rounds half up to "5780".
    setFans(2, {1200.4, 5779.5}, {0, 6241});
    // The plain load leaves the start-up calls in takeMessages, where system mode hands both fans
    // back.
    FanSpeedController& panel = loadPanel<FanSpeedController>();
    EXPECT_EQ(takeMessages(), (std::vector<std::string> {modeMessage(0, 0), modeMessage(1, 0)}));
    EXPECT_EQ(panel.leftFanMinSpeedTextField->stringValue(), "1200");
    EXPECT_EQ(panel.leftFanMaxSpeedTextField->stringValue(), "5780");
    EXPECT_EQ(panel.rightFanSpeedMaxTextField->stringValue(), "6241");
    EXPECT_FALSE(panel.leftFanSlider->isEnabled());
    const auto lines = console_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FanSpeedController 即将加入窗口时"), lines.end());
    // The panel window cannot be dragged by its background.
    EXPECT_FALSE(panelWindow().isMovableByWindowBackground());
}

TEST_F(FanSpeedControllerTest, ASpeedTheSMCDidNotAnswerShowsThePlaceholderUntilItReadsNeverZero)
{
    // An Intel two-fan machine whose readings come from ApplesmcSensorsMachine's sensor tree;
    // SystemKit is reset so it reads that machine.
    SystemPlatform::ActiveMachine::select("mbp-intel-2fan");
    TestAccess::resetForTesting<SystemKit>();
    ApplesmcSensorsMachine mac("mbp-intel-2fan");
    auto delegate = AppDelegate::make();
    FanSpeedController& panel = load();
    // One tick: the delegate reads fans and temperatures, then the queued display work runs.
    const auto tick = [&] {
        delegate->updateFanSpeedAndTemperature();
        driver().runUntilIdle();
    };
    tick();
    // The system mode's texts of the fault-free driver.
    const std::string placeholder(SensorValueText::placeholder);
    // Each field paired with the text it showed after the first tick, when every read succeeded.
    const struct Text {
        Kit::TextField& field;
        std::string truth;
    } texts[] = {{*panel.leftSpeedLabel, panel.leftSpeedLabel->stringValue()},
                 {*panel.leftFanSpeedPercent, panel.leftFanSpeedPercent->stringValue()},
                 {*panel.rightSpeedLabel, panel.rightSpeedLabel->stringValue()},
                 {*panel.rightFanSpeedPercent, panel.rightFanSpeedPercent->stringValue()}};
    // The speed labels match the rounded F0Ac and F1Ac values, and the left percent is not 0%.
    ASSERT_EQ(texts[0].truth, std::to_string(std::lround(*mac.tree->value("F0Ac"))));
    ASSERT_EQ(texts[2].truth, std::to_string(std::lround(*mac.tree->value("F1Ac"))));
    ASSERT_NE(texts[1].truth, "0%");
    // Fan 0's slider position, which no tick below may change.
    const double leftBar = panel.leftFanSlider->doubleValue();

    // Fan 0 late from the 3rd to the 30th second, fan 1 once at the 10th.
    int unknown[4] = {};
    // 100 ticks of one second each on the machine's clock.
    for (int second = 1; second <= 100; ++second) {
        mac.clock.advance(1);
        if (second == 3 || second == 30)
            mac.tree->refuseData("F0Ac", second == 3 ? ETIMEDOUT : 0);
        if (second == 10)
            mac.tree->refuseData("F1Ac", EBUSY, 1);
        tick();
        for (int i = 0; i < 4; ++i) {
            // A text that differs from its first-tick value must be the placeholder, never another
            // number such as 0.
            if (texts[i].field.stringValue() != texts[i].truth) {
                EXPECT_EQ(texts[i].field.stringValue(), placeholder) << i << " at " << second << " s";
            }
            // Counts placeholder ticks per field; the bool adds 0 or 1.
            unknown[i] += texts[i].field.stringValue() == placeholder;
        }
        // The bar is not moved to a speed of 0.
        EXPECT_EQ(panel.leftFanSlider->doubleValue(), leftBar) << second;
        if (second == 20)
            Kit::Testing::Snapshot::of(panelWindow(), 2).save("panels", "two-fan-system-speed-unknown");
    }
    // Seconds 3 through 29 are 27 ticks. Each percent shows the placeholder on exactly as many
    // ticks as its speed does.
    EXPECT_GE(unknown[0], 27);
    EXPECT_EQ(unknown[1], unknown[0]);
    EXPECT_GE(unknown[2], 1);
    EXPECT_EQ(unknown[3], unknown[2]);
    // Once the failed reads end, every field is back to its first-tick text.
    for (const Text& text : texts)
        EXPECT_EQ(text.field.stringValue(), text.truth);
}

TEST_F(FanSpeedControllerTest, SupportOpensThePageAndClosesTheWindow)
{
    auto opener = std::make_shared<SystemPlatform::RecordingURLOpener>();
    // The workspace opens URLs through the recording opener, so openedURLs lists each one.
    TestAccess::resetForTesting<SystemPlatform::Workspace>(opener);
    auto delegate = AppDelegate::make();
    FanSpeedController& panel = load();
    // The delegate is given the test's window controller before the menu action; afterwards that
    // window must not be visible.
    delegate->fanSpeedWindowController = windowController_;
    panel.moreBtnClickted(*panel.moreButton);
    const Kit::Menu& menu = *panel.moreMenu();
    EXPECT_EQ(menu.itemAt(1)->title(), LocalizationTable::text("statusBar.title.userSupport"));
    EXPECT_EQ(menu.itemAt(2)->title(), LocalizationTable::text("statusBar.title.update"));
    // Support has no key equivalent, unlike settings and quit.
    EXPECT_TRUE(menu.itemAt(1)->keyEquivalent().empty());
    menu.itemAt(1)->perform();
    EXPECT_EQ(opener->openedURLs(), std::vector<std::string> {std::string(FanPanelController::supportAddress)});
    const auto lines = console_.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "default browser was successfully opened"), lines.end());
    EXPECT_FALSE(panelWindow().isVisible());
    // Releases the delegate's hold on the controller and restores the workspace before the
    // fixture's TearDown.
    delegate->fanSpeedWindowController.reset();
    TestAccess::resetForTesting<SystemPlatform::Workspace>();
}

TEST_F(FanSpeedControllerTest, UpdateRunsOneUserCheckAndClosesTheWindow)
{
    // Scripted updates record each driver call; the single user-asked check ends in "error".
    ScriptedUpdates updates;
    auto delegate = AppDelegate::make();
    FanSpeedController& panel = load();
    delegate->fanSpeedWindowController = windowController_;
    panel.moreBtnClickted(*panel.moreButton);
    panel.moreMenu()->itemAt(2)->perform();
    driver().runUntilIdle();
    EXPECT_EQ(updates.driver->calls, std::vector<std::string> {"error"}) << "one check the user asked for";
    EXPECT_FALSE(panelWindow().isVisible());
    delegate->fanSpeedWindowController.reset();
}

} // namespace
