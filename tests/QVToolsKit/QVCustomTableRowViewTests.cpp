/*
 * Exercises QVCustomTableRowView by rendering a fresh 200 × 30 row into Snapshot images and
 * probing colour and alpha at chosen points. The row's state comes from its setters or, in the
 * window tests, from pointer moves that EventInjector sends through the row's tracking area. A
 * selected row is filled with black at 35% alpha in an inset rounded rectangle. Hover uses 10%
 * black, or 10% white under the dark appearance.
 */
#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/Window.h"
#include "QVToolsKit/UI/QVCustomTableRowView.h"
#include "tests/Support/Kit/EventInjector.h"
#include "tests/Support/Kit/KitTest.h"
#include "tests/Support/Kit/Snapshot.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Kit;
using Kit::Testing::EventInjector;
using Kit::Testing::Snapshot;
using QVToolsKit::QVCustomTableRowView;

namespace {

// KitTest::SetUp runs before the row is made. Every test gets a new row at the origin, so snapshot
// points are row coordinates.
class QVCustomTableRowViewTest : public Testing::KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        row_ = std::make_shared<QVCustomTableRowView>(Rect {0, 0, 200, 30});
    }

    std::shared_ptr<QVCustomTableRowView> row_;
};

// The expected selection fill; the scale-1 edge checks expect half of its 0.35 alpha.
const Colour selection = Colour::black().withAlphaComponent(0.35);

} // namespace

TEST_F(QVCustomTableRowViewTest, ANewRowDrawsNothingAndItsSelectionStaysEmphasised)
{
    EXPECT_FALSE(Snapshot::of(*row_).inkBounds().has_value());
    row_->setEmphasized(false);
    row_->setSelected(true);
    // The table's unemphasised selection still hands its cells the emphasised style.
    EXPECT_EQ(row_->interiorBackgroundStyle(), BackgroundStyle::emphasized);
    EXPECT_COLOUR_NEAR(Snapshot::of(*row_).colourAt({100, 15}), selection);
}

TEST_F(QVCustomTableRowViewTest, EverySetterMarksTheViewForDisplay)
{
    const std::function<void(QVCustomTableRowView&)> setters[] = {
        [](auto& r) { r.setMouseInside(true); },
        [](auto& r) { r.setSelectedBackgroundColor(Colour::red()); },
        [](auto& r) { r.setHoverBackgroundColorLight(Colour::red()); },
        [](auto& r) { r.setHoverBackgroundColorDark(Colour::red()); },
        [](auto& r) { r.setRowCornerRadius(4); },
        [](auto& r) { r.setSelectedHasCorner(false); },
        [](auto& r) { r.setHoverEnabled(false); },
        [](auto& r) { r.setSelectionOffsetX(0); },
    };
    // Displaying first clears needsDisplay, so each setter starts from a clean flag. A failure
    // names the setter's index, with 0 being setMouseInside.
    for (size_t i = 0; i < std::size(setters); ++i) {
        row_->displayIfNeeded();
        ASSERT_FALSE(row_->needsDisplay());
        setters[i](*row_);
        EXPECT_TRUE(row_->needsDisplay()) << "setter " << i;
    }
}

TEST_F(QVCustomTableRowViewTest, TheSelectionFillsTheInsetRoundedRectangle)
{
    row_->setSelected(true);
    // At scale 2 the edges x 7.5, 192.5 and y 2.5, 27.5 fall between pixels: probe each side of them.
    const auto shot = Snapshot::of(*row_, 2);
    shot.save("qvtoolskit", "custom-row-selected");
    EXPECT_COLOUR_NEAR(shot.colourAt({7.75, 15}), selection);
    EXPECT_COLOUR_NEAR(shot.colourAt({192.25, 15}), selection);
    EXPECT_COLOUR_NEAR(shot.colourAt({100, 2.75}), selection);
    EXPECT_COLOUR_NEAR(shot.colourAt({100, 27.25}), selection);
    EXPECT_EQ(shot.alphaAt({7.25, 15}), 0);
    EXPECT_EQ(shot.alphaAt({192.75, 15}), 0);
    EXPECT_EQ(shot.alphaAt({100, 2.25}), 0);
    EXPECT_EQ(shot.alphaAt({100, 27.75}), 0);
    // Rounded by 10: the rectangle's corner stays clear.
    EXPECT_EQ(shot.alphaAt({8, 3}), 0);
    ASSERT_TRUE(shot.inkBounds().has_value());
    // 185 × 25 is 192.5 − 7.5 by 27.5 − 2.5, which is a 7.5 by 2.5 inset on each side of the 200 ×
    // 30 row.
    EXPECT_EQ(*shot.inkBounds(), (Rect {7.5, 2.5, 185, 25}));

    // At scale 1 the edge pixels are half covered.
    const auto coarse = Snapshot::of(*row_, 1);
    EXPECT_COLOUR_NEAR(coarse.colourAt({100, 15}), selection);
    // Pixel 7 spans 7 to 8 and the edge sits at 7.5, so half its area is covered: 0.35 / 2 =
    // 0.175. Pixel 192 is the mirror case, and pixels 6 and 193 lie fully outside.
    EXPECT_NEAR(coarse.alphaAt({7, 15}), 0.35 / 2, 0.02);
    EXPECT_NEAR(coarse.alphaAt({192, 15}), 0.35 / 2, 0.02);
    EXPECT_EQ(coarse.alphaAt({6, 15}), 0);
    EXPECT_EQ(coarse.alphaAt({193, 15}), 0);
}

TEST_F(QVCustomTableRowViewTest, HighlightStyleNoneDrawsNoSelection)
{
    row_->setSelected(true);
    row_->setSelectionHighlightStyle(TableViewSelectionHighlightStyle::none);
    EXPECT_FALSE(Snapshot::of(*row_).inkBounds().has_value());
}

TEST_F(QVCustomTableRowViewTest, ASelectedRowUnderThePointerShowsTheSelectionOnly)
{
    row_->setSelected(true);
    row_->setMouseInside(true);
    // The centre matches the selection colour alone, not the selection blended with the 10% hover.
    EXPECT_COLOUR_NEAR(Snapshot::of(*row_).colourAt({100, 15}), selection);
}

TEST_F(QVCustomTableRowViewTest, WithoutSelectedCornersTheSelectionIsSquareButTheHoverStaysRound)
{
    row_->setSelectedHasCorner(false);
    row_->setSelected(true);
    const auto square = Snapshot::of(*row_, 2);
    square.save("qvtoolskit", "custom-row-square-selection");
    // (8, 3) is half a point inside the inset corner: it is filled when the selection is square
    // and stays clear under the round hover.
    EXPECT_COLOUR_NEAR(square.colourAt({8, 3}), selection);
    row_->setSelected(false);
    row_->setMouseInside(true);
    const auto hover = Snapshot::of(*row_, 2);
    hover.save("qvtoolskit", "custom-row-hover");
    EXPECT_EQ(hover.alphaAt({8, 3}), 0);
    EXPECT_COLOUR_NEAR(hover.colourAt({100, 15}), Colour::black().withAlphaComponent(0.1));
}

TEST_F(QVCustomTableRowViewTest, ThePointerDrivesTheHoverInAWindowAndDarkSwitchesItsColour)
{
    Window window({0, 0, 200, 30}, Window::borderless);
    window.setContentView(row_);
    EventInjector input(window);
    ASSERT_EQ(row_->trackingAreas().size(), 1u);
    EXPECT_EQ(row_->trackingAreas()[0]->options(), 0x81u);
    EXPECT_EQ(row_->trackingAreas()[0]->rect(), row_->bounds());
    // Two more updates still leave one area, so each update replaces the area instead of adding
    // one.
    row_->updateTrackingAreas();
    row_->updateTrackingAreas();
    EXPECT_EQ(row_->trackingAreas().size(), 1u);

    // Starting at x −10, outside the row, makes the next move cross into it.
    input.moveTo({-10, 15});
    input.moveTo({50, 15});
    EXPECT_TRUE(row_->mouseInside());
    EXPECT_COLOUR_NEAR(Snapshot::of(*row_).colourAt({100, 15}), Colour::black().withAlphaComponent(0.1));

    // Displaying first clears the flag, so needsDisplay afterwards shows that switching the system
    // appearance alone marks the row.
    row_->displayIfNeeded();
    Appearance::setSystem(Appearance::darkAqua());
    EXPECT_TRUE(row_->needsDisplay());
    EXPECT_COLOUR_NEAR(Snapshot::of(*row_).colourAt({100, 15}), Colour::whiteColor().withAlphaComponent(0.1));

    // x 250 is past the 200-wide row: leaving clears mouseInside and the hover fill.
    input.moveTo({250, 15});
    EXPECT_FALSE(row_->mouseInside());
    EXPECT_FALSE(Snapshot::of(*row_).inkBounds().has_value());
}

TEST_F(QVCustomTableRowViewTest, WithHoverOffThePointerChangesNothing)
{
    Window window({0, 0, 200, 30}, Window::borderless);
    window.setContentView(row_);
    row_->setHoverEnabled(false);
    EventInjector input(window);
    input.moveTo({50, 15});
    // Hover is off when the pointer arrives, so the entry is not recorded.
    EXPECT_FALSE(row_->mouseInside());
    // Turning hover off keeps a pointer that was inside, but draws no hover.
    row_->setHoverEnabled(true);
    // The pointer is already inside at 50, so it goes out to 250 and back to enter again with
    // hover on.
    input.moveTo({60, 15});
    input.moveTo({250, 15});
    input.moveTo({60, 15});
    EXPECT_TRUE(row_->mouseInside());
    row_->setHoverEnabled(false);
    EXPECT_TRUE(row_->mouseInside());
    EXPECT_FALSE(Snapshot::of(*row_).inkBounds().has_value());
}
