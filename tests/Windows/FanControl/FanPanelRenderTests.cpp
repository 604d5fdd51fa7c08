/*
 * Renders the two-fan and one-fan panels in each mode, with mode boxes, keyboard focus, an empty
 * fan range and unreadable sensors, once per appearance. Each picture is saved, and pixels in it
 * are checked. Each test loads a panel through FanPanelTest and drives it with segment clicks,
 * posted speeds and clock advances. It then calls shoot, which idles the driver, snapshots the
 * window, saves the picture and checks the panel's fill and its clear corner. The fixture's bool
 * parameter picks the appearance in SetUp, and name() adds it to every file name so light and dark
 * pictures never overwrite each other. The last test compares, frame by frame, what the screen
 * shows against a full repaint of the panel.
 */
#include "Classes/Views/FanCustomButton.h"
#include "Classes/Views/QVCustomButton.h"
#include "Classes/Windows/FanControl/FanSpeedController.h"
#include "Classes/Windows/FanControl/SingleFanController.h"
#include "Platform/Kit/AnimationClock.h"
#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/LayerEffect.h"
#include "Platform/Kit/TextField.h"
#include "tests/Support/Kit/Snapshot.h"
#include "tests/Support/TestAccess.h"
#include "tests/Windows/FanControl/FanPanelTest.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <filesystem>
#include <functional>

using namespace Aerlo;
using namespace Aerlo::Testing;

namespace {

// Indexed by segment number, 0 to 3, to name each mode's picture; both each-mode tests read
// modeNames[segment] inside their segment loops.
const char* const modeNames[] = {"system", "maximum", "manual", "custom"};

// Pictures of both panels in each mode, light and dark, for review under build/test-renders/panels/.
class FanPanelRenderTest : public FanPanelTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the appearance, helper file and defaults below are
        // applied on top of the fresh state it builds.
        FanPanelTest::SetUp();
        // The parameter sets the whole application's appearance: true gives dark aqua, false plain
        // aqua. TearDown sets it back to none.
        Kit::Appearance::setApplication(dark() ? Kit::Appearance::darkAqua() : Kit::Appearance::aqua());
        // With the helper counted as installed, the panel shows its uninstall and expand buttons.
        // storeRule gives custom mode a rule, so clicking segment 3 raises no rules alert in any
        // picture.
        setHelperInstalled(true);
        storeRule();
        // These are the speeds the manual segment and mode boxes show: 3400 within fan 0's 0–5999
        // range and 2100 within fan 1's 0–6000.
        defaults().set(std::int64_t {3400}, SettingsKey::leftFanSpeedAfterDrag);
        defaults().set(std::int64_t {2100}, SettingsKey::rightFanSpeedAfterDrag);
    }
    void TearDown() override
    {
        // Clears the application appearance before the base tear-down, so the next test, light or
        // dark, starts from none.
        Kit::Appearance::setApplication(std::nullopt);
        FanPanelTest::TearDown();
    }
    // GetParam is the suite's bool, which is true for the Dark instance.
    static bool dark() { return GetParam(); }
    static std::string name(const std::string& panel, const std::string& state)
    {
        // For example, name("two-fan", "manual") in the light run gives "two-fan-manual-light".
        return panel + "-" + state + (dark() ? "-dark" : "-light");
    }

    // The window's picture, saved, with the panel's fill checked inside its rounded corners.
    Kit::Testing::Snapshot shoot(FanPanelController& panel, const std::string& fileName)
    {
        // Runs queued work first, so the picture holds the panel as it is after the last click,
        // post or advance.
        driver().runUntilIdle();
        auto snapshot = Kit::Testing::Snapshot::of(panelWindow(), 2);
        // Saved under the "panels" folder as fileName; the pixel checks below still run on the
        // snapshot held in memory.
        snapshot.save("panels", fileName);
        const Kit::Rect bounds = panel.view()->bounds();
        // Samples the middle of the panel, six units inside its maxY edge, where only the panel's
        // background lies.
        const Kit::Colour fill = snapshot.colourAt({bounds.midX(), bounds.maxY() - 6});
        // Alpha must be exactly 1, because the panel body is opaque, unlike its corners.
        EXPECT_EQ(fill.alphaComponent(), 1.0);
        // Dark fills need red below 0.3 and light fills red above 0.9; a failure prints the file
        // name so the saved picture can be found.
        if (dark())
            EXPECT_LT(fill.redComponent(), 0.3) << fileName;
        else
            EXPECT_GT(fill.redComponent(), 0.9) << fileName;
        // The rounded corner is clear.
        EXPECT_LT(snapshot.alphaAt({1, bounds.maxY() - 1}), 0.1) << fileName;
        // Returned so callers can test more pixels of the same picture, as the mode and focus
        // tests do.
        return snapshot;
    }
};

TEST_P(FanPanelRenderTest, TwoFanPanelInEachMode)
{
    // Loaded with the plain loadPanel, because the load's helper messages are not checked here.
    FanSpeedController& panel = loadPanel<FanSpeedController>();
    for (long segment = 0; segment < 4; ++segment) {
        clickSegment(panel, segment);
        // Segment 1 (maximum) posts 5999 and 6000, the fixture's two maxima, so the maximum
        // pictures show full fans. The other modes show 2400 and 1300.
        postSpeeds({{"leftSpeed", segment == 1 ? 5999 : 2400}, {"rightSpeed", segment == 1 ? 6000 : 1300}});
        // Moves the test clock 0.3 so timed changes set off by the click and the post have run
        // before the picture.
        advance(0.3);
        const auto snapshot = shoot(panel, name("two-fan", modeNames[segment]));
        // The chosen segment is drawn in the accent colour.
        Kit::SegmentedControl& control = *panel.fanModeSegmented;
        // Segment rectangles are in the control's own coordinates; converting to nullptr gives the
        // window coordinates that colourAt is given here.
        const Kit::Rect selected = control.convertTo(control.rectOfSegment(segment), nullptr);
        // (segment + 1) % 4 wraps segment 3 round to segment 0, so each chosen segment is compared
        // with an unchosen neighbour.
        const Kit::Rect other = control.convertTo(control.rectOfSegment((segment + 1) % 4), nullptr);
        // Samples six units in from each segment's left edge at mid-height; only the blue
        // components must differ.
        EXPECT_NE(snapshot.colourAt({selected.x() + 6, selected.midY()}).blueComponent(),
                  snapshot.colourAt({other.x() + 6, other.midY()}).blueComponent());
    }
}

TEST_P(FanPanelRenderTest, TwoFanPanelWithBothModeBoxes)
{
    FanSpeedController& panel = loadPanel<FanSpeedController>();
    // Manual mode, which shows the fixture's stored 3400 and 2100 rpm.
    clickSegment(panel, 2);
    postSpeeds({{"leftSpeed", 3400}, {"rightSpeed", 2100}});
    // Each expand click gets 0.6 of clock time before the next step.
    panel.leftExpandCollapseButton->performClick();
    advance(0.6);
    panel.rightExpandCollapseButton->performClick();
    advance(0.6);
    // Sets fan 0 to manual from its box, while fan 1's box is left as it was.
    panel.leftFanManualModeButton->performClick();
    advance(0.3);
    shoot(panel, name("two-fan", "boxes"));
    // With both boxes open, the window grows by heightChange once per box: height + 2 ×
    // heightChange.
    EXPECT_EQ(panelWindow().frame().height(), FanSpeedController::height + 2 * FanSpeedController::heightChange);
}

TEST_P(FanPanelRenderTest, OneFanPanelInEachMode)
{
    // A single fan with range 0–6000; the unused second range is set to 0–0.
    setFans(1, {0, 6000}, {0, 0});
    SingleFanController& panel = loadPanel<SingleFanController>();
    for (long segment = 0; segment < 4; ++segment) {
        clickSegment(panel, segment);
        // Only leftSpeed is posted, since the one-fan panel reads fan 0. In the maximum picture it
        // turns at its maximum of 6000.
        postSpeeds({{"leftSpeed", segment == 1 ? 6000 : 2400}});
        advance(0.3);
        shoot(panel, name("one-fan", modeNames[segment]));
    }
}

TEST_P(FanPanelRenderTest, AFanWithAnEmptyRangeAboveItShowsAFullSliderAndTheSensorsNoteShowsWhole)
{
    // Fan 1's minimum and maximum are both 0 and it turns at 100: a full position, "100%".
    setFans(2, {0, 6000}, {0, 0});
    FanSpeedController& panel = loadPanel<FanSpeedController>();
    clickSegment(panel, 0);
    // Fan 1 turns at 100 rpm, above its empty 0–0 range. Segment 0 is system mode, where the
    // reading sets the slider.
    postSpeeds({{"leftSpeed", 2400}, {"rightSpeed", 100}});
    advance(0.3);
    shoot(panel, name("two-fan", "empty-range"));
    // Exactly 1.0 and "100%", and drawnWhole checks that the percent label is not clipped.
    EXPECT_EQ(panel.rightFanSlider->doubleValue(), 1.0);
    EXPECT_EQ(panel.rightFanSpeedPercent->stringValue(), "100%");
    EXPECT_TRUE(Kit::Testing::drawnWhole(*panel.rightFanSpeedPercent));

    // The SMC out: no speeds, and the note beside the title, drawn whole.
    panel.showSensorsUnreadable(true);
    advance(0.3);
    shoot(panel, name("two-fan", "sensors-unreadable"));
    EXPECT_EQ(panel.leftSpeedLabel->stringValue(), "-");
    EXPECT_EQ(panel.rightSpeedLabel->stringValue(), "-");
    std::shared_ptr<Kit::View> note;
    // A std::function lets the lambda call itself. It walks the panel's view tree depth first and
    // keeps the last text field whose text is the note's.
    const std::function<void(const std::shared_ptr<Kit::View>&)> find = [&](const std::shared_ptr<Kit::View>& view) {
        if (auto* label = dynamic_cast<Kit::TextField*>(view.get());
            label && label->stringValue() == "The sensors cannot be read")
            note = view;
        for (const auto& subview : view->subviews())
            find(subview);
    };
    find(panel.view());
    // ASSERT ends the test here if no such label exists, before note is dereferenced.
    ASSERT_TRUE(note);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(Kit::Testing::drawnWhole(*note));
    // Clearing the state must hide the same note object found above.
    panel.showSensorsUnreadable(false);
    EXPECT_TRUE(note->isHidden());
}

TEST_P(FanPanelRenderTest, TabShowsTheFocusInThePanelAndEveryElementIsNamed)
{
    FanSpeedController& panel = loadPanel<FanSpeedController>();
    // Manual mode is the one segment with both sliders enabled, and the expected tab order
    // includes them.
    clickSegment(panel, 2);
    Kit::Window& window = panelWindow();
    Kit::SegmentedControl& modes = *panel.fanModeSegmented;
    const Kit::Rect frame = modes.convertTo(modes.bounds(), nullptr);
    // One unit left of the mode control's frame, just outside the control; its colour is read
    // before anything has focus, as the baseline.
    const Kit::Point edge {frame.x() - 1, frame.midY()};
    const Kit::Colour plain = Kit::Testing::Snapshot::of(window, 2).colourAt(edge);
    // The loop runs along the header's controls, then each fan's slider and mode box button.
    const std::vector<Kit::Responder*> expected {panel.uninstallFanControlHelper.get(),
                                                 panel.moreButton.get(),
                                                 &modes,
                                                 panel.leftFanSlider.get(),
                                                 panel.leftExpandCollapseButton.get(),
                                                 panel.rightFanSlider.get(),
                                                 panel.rightExpandCollapseButton.get()};
    std::vector<Kit::Responder*> order;
    // One Tab per expected responder; each step records whichever responder holds focus after it.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(window.qtWidget()->windowHandle(), Qt::Key_Tab);
        order.push_back(window.firstResponder());
    }
    EXPECT_EQ(order, expected);
    // Back from the last to the modes.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(window.qtWidget()->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Four Backtabs from rightExpandCollapseButton, the seventh entry, pass the right slider, the
    // left expand button and the left slider, and land on the modes, the third entry.
    ASSERT_EQ(window.firstResponder(), &modes);
    const auto snapshot = shoot(panel, name("two-fan", "focus"));
    // Focus on the modes must change the edge pixel by more than 0.1 from its unfocused colour.
    EXPECT_FALSE(Kit::Testing::colourNear(snapshot.colourAt(edge), plain, 0.1));

    QStringList unnamed;
    // Walks the accessibility tree depth first; a node with an empty Name is recorded by its
    // numeric role for the failure message.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (node->text(QAccessible::Name).isEmpty())
            unnamed.append(QString::number(node->role()));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    // Starts at the window's widget, so the panel's controls are reached as its descendants.
    walk(QAccessible::queryAccessibleInterface(window.qtWidget()));
    EXPECT_TRUE(unnamed.isEmpty()) << "unnamed roles: " << unnamed.join(", ").toStdString();
}

// The open panel as Qt paints it while both fan images turn and a reading changes: every frame on the
// window is the picture of painting the whole panel again; a frame of the turn alone paints past the
// corners' kept pictures (the images lie where the corners hide nothing) and moves no widget.
TEST_P(FanPanelRenderTest, TurningFramesAreThePanelPaintedWhole)
{
    FanSpeedController& panel = loadPanel<FanSpeedController>();
    postSpeeds({{"leftSpeed", 2400}, {"rightSpeed", 1300}});
    QWidget& window = *panelWindow().qtWidget();
    // The controls' colour transitions of the start end.
    advance(1);
    // Delivers the paints queued by the advance, so the first grab shows the settled panel.
    QCoreApplication::processEvents();
    // Grabs what the screen shows for the window, converted to premultiplied ARGB so every grab
    // compares in the same pixel format.
    const auto shown = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // The panel's smooth corners mask it with its subviews.
    auto* corners = dynamic_cast<Kit::detail::LayerEffect*>(panel.view()->qtWidget()->graphicsEffect());
    // Without the effect, the renderedPixels checks below would have nothing to read, so the test
    // stops here.
    ASSERT_NE(corners, nullptr);
    // The same "panels" folder the snapshots use, under the build tree; it is created here because
    // save writes PNGs directly with QImage.
    const std::filesystem::path folder = std::filesystem::path(AERLO_BINARY_DIR) / "test-renders" / "panels";
    std::filesystem::create_directories(folder);
    const auto save = [&](const QImage& image, const std::string& file) {
        image.save(QString::fromStdString((folder / (file + ".png")).string()));
    };
    QImage previous = shown();
    // The left image's place before the frames start; no frame may move it.
    const QRect imageGeometry = panel.leftFanImage->qtWidget()->geometry();
    // Turning alone, the images are shown at the turn's frame rate.
    EXPECT_EQ(Kit::AnimationClock::shared().tickInterval(), Kit::AnimationClock::turnFrameInterval);
    // Where the window is not opaque (its rounded corners) a paint blends over what the window held
    // before, whichever way it paints: only the opaque pixels tell.
    const auto opaque = Kit::Testing::Snapshot::of(panelWindow());
    // The grab and the opaque snapshot must have the same pixel size, because differing indexes
    // the snapshot with the grab's pixel positions.
    ASSERT_EQ(previous.size(), QSize(static_cast<int>(opaque.size().width), static_cast<int>(opaque.size().height)));
    // Counts differing pixels only where the snapshot is fully opaque. Image rows run top-down and
    // the snapshot's y runs bottom-up, so row y reads snapshot y = height − y − 0.5 at the pixel
    // centre; in a 300-row image, row 0 reads y 299.5.
    const auto differing = [&](const QImage& one, const QImage& other) {
        int count = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                if (opaque.alphaAt({x + 0.5, one.height() - y - 0.5}) == 1 && one.pixel(x, y) != other.pixel(x, y))
                    ++count;
        return count;
    };
    for (int frame = 0; frame < 10; ++frame) {
        // Only frame 5 posts a reading, 3150 and 1720 rpm, so a reading change happens during the
        // turn.
        const bool reading = frame == 5;
        if (reading)
            postSpeeds({{"leftSpeed", 3150}, {"rightSpeed", 1720}});
        // The effect's rendered-pixel count before this frame.
        const long long rendered = corners->renderedPixels();
        // Past the display link's next frame whatever the rounding of the clock.
        advance(1.5 * Kit::AnimationClock::shared().tickInterval());
        QCoreApplication::processEvents();
        const QImage painted = shown();
        // A frame without a reading must render no new pixels through the corner effect, being
        // served from its kept pictures. The reading frame is exempt from this check.
        if (!reading)
            EXPECT_EQ(corners->renderedPixels() - rendered, 0) << "frame " << frame;
        EXPECT_EQ(panel.leftFanImage->qtWidget()->geometry(), imageGeometry) << "frame " << frame;
        // Some opaque pixel must change on each frame, which shows the images have turned since
        // the previous grab.
        EXPECT_GT(differing(painted, previous), 0) << "the images turn at frame " << frame;
        previous = painted;

        // With kept pictures off, the forced repaint paints the whole panel through the effect,
        // and that grab is the reference. Kept pictures are switched back on before the next
        // frame.
        TestAccess::setKeepsPicturesForTesting<Kit::detail::LayerEffect>(false);
        window.repaint();
        const QImage whole = shown();
        TestAccess::setKeepsPicturesForTesting<Kit::detail::LayerEffect>(true);
        // Any differing opaque pixel fails the frame; both pictures are saved with the frame
        // number in their names so they can be compared.
        if (differing(painted, whole) > 0) {
            save(painted, name("two-fan-frame-" + std::to_string(frame), "painted"));
            save(whole, name("two-fan-frame-" + std::to_string(frame), "whole"));
            ADD_FAILURE() << "frame " << frame << " differs from the whole panel painted again";
        }
        // Frame 0's painted picture is always kept as the turning picture, whatever the comparison
        // found.
        if (frame == 0)
            save(painted, name("two-fan", "turning"));
    }
}

// Runs every TEST_P twice, with false and then true; the name generator adds Light or Dark to each
// test's name.
INSTANTIATE_TEST_SUITE_P(Appearances, FanPanelRenderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

} // namespace
