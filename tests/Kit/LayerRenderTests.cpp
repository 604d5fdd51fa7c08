/*
 * Renders view trees offscreen with Snapshot, mostly at scales 1 and 2, and checks colour and
 * alpha at chosen points in y-up view coordinates. The cases are fills, rounded and masked
 * corners, borders, shadows, clipping by bounds or by a mask layer, group opacity, rotation and
 * custom drawing in draw. Several tests save their image under "kit". The last test instead shows
 * a borderless window, steps a corner-radius animation with advance and grabs one pixel from the
 * screen.
 */
#include "Platform/Kit/Animation.h"
#include "Platform/Kit/AnimationClock.h"
#include "Platform/Kit/BezierPath.h"
#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/ShapeLayer.h"
#include "Platform/Kit/View.h"
#include "Platform/Kit/Window.h"
#include "tests/Support/Kit/KitTest.h"
#include "tests/Support/Kit/Snapshot.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <gtest/gtest.h>

using namespace Kit;
using Kit::Testing::Snapshot;

namespace {

class LayerRenderTest : public Testing::KitTest {};

// Opaque colours, given as red, green, blue and alpha, each from 0 to 1.
const Colour red {1, 0, 0, 1};
const Colour blue {0, 0, 1, 1};

// The samples at 0.5 and at 39.5, 29.5 are the first and last pixel centres at scale 1. inkBounds
// is in points, so it must equal the bounds at both scales.
TEST_F(LayerRenderTest, BackgroundFillsTheBoundsAtBothScales)
{
    auto view = std::make_shared<View>(Rect {0, 0, 40, 30});
    view->layer().setBackgroundColor(red);
    for (double scale : {1.0, 2.0}) {
        const auto shot = Snapshot::of(*view, scale);
        EXPECT_COLOUR_NEAR(shot.colourAt({0.5, 0.5}), red);
        EXPECT_COLOUR_NEAR(shot.colourAt({39.5, 29.5}), red);
        EXPECT_EQ(shot.inkBounds(), (Rect {0, 0, 40, 30}));
    }
}

TEST_F(LayerRenderTest, RoundedCornersLeaveTheCornerClearAndAntialiased)
{
    auto view = std::make_shared<View>(Rect {0, 0, 300, 200});
    view->layer().setBackgroundColor(red);
    view->layer().setCornerRadius(24);
    view->layer().setCornerCurve(CornerCurve::continuous);
    for (double scale : {1.0, 2.0}) {
        const auto shot = Snapshot::of(*view, scale);
        shot.save("kit", scale == 1 ? "continuous-corners" : "continuous-corners@2x");
        // The corner pixel lies inside the 24-point rounding and must be fully clear. The edge
        // midpoints stay solid, and more than 10 partial pixels near the corner show antialiasing.
        EXPECT_EQ(shot.alphaAt({0.5, 0.5}), 0);
        EXPECT_EQ(shot.alphaAt({299.5, 199.5}), 0);
        EXPECT_COLOUR_NEAR(shot.colourAt({150, 100}), red);
        EXPECT_COLOUR_NEAR(shot.colourAt({150, 0.5}), red); // the edge midpoint
        EXPECT_COLOUR_NEAR(shot.colourAt({0.5, 100}), red);
        EXPECT_GT(shot.countPartial({0, 0, 31, 31}), 10);
    }
}

TEST_F(LayerRenderTest, MaskedCornersRoundOnlyTheChosenOnes)
{
    auto view = std::make_shared<View>(Rect {0, 0, 100, 100});
    view->layer().setBackgroundColor(red);
    view->layer().setCornerRadius(20);
    view->layer().setMaskedCorners(minXMaxYCorner | maxXMaxYCorner); // the top two, y up
    const auto shot = Snapshot::of(*view);
    // With y up, 99.5 is the top row: the masked top corners are clear and the bottom ones stay
    // red.
    EXPECT_EQ(shot.alphaAt({0.5, 99.5}), 0);
    EXPECT_EQ(shot.alphaAt({99.5, 99.5}), 0);
    EXPECT_COLOUR_NEAR(shot.colourAt({0.5, 0.5}), red);
    EXPECT_COLOUR_NEAR(shot.colourAt({99.5, 0.5}), red);
}

TEST_F(LayerRenderTest, BorderOfWidthTwoSitsInsideTheBounds)
{
    auto view = std::make_shared<View>(Rect {0, 0, 60, 40});
    view->layer().setBackgroundColor(red);
    view->layer().setBorderColor(blue);
    view->layer().setBorderWidth(2);
    // At scale 2 the 2-point border is 4 pixels deep, so 0.5 and 1.5 fall in it and 2.5 falls past
    // it. An unchanged inkBounds shows the border is drawn inside the bounds.
    const auto shot = Snapshot::of(*view, 2);
    shot.save("kit", "border");
    EXPECT_COLOUR_NEAR(shot.colourAt({0.5, 20}), blue);
    EXPECT_COLOUR_NEAR(shot.colourAt({1.5, 20}), blue);
    EXPECT_COLOUR_NEAR(shot.colourAt({2.5, 20}), red);
    EXPECT_COLOUR_NEAR(shot.colourAt({30, 39.5}), blue);
    EXPECT_COLOUR_NEAR(shot.colourAt({30, 37.5}), red);
    EXPECT_EQ(shot.inkBounds(), (Rect {0, 0, 60, 40}));
}

TEST_F(LayerRenderTest, ShadowDarkensBesideTheViewAndNotUnderIt)
{
    auto root = std::make_shared<View>(Rect {0, 0, 120, 120});
    auto card = std::make_shared<View>(Rect {30, 40, 60, 50});
    card->layer().setBackgroundColor(Colour::whiteColor());
    card->layer().setShadowOpacity(1);
    card->layer().setShadowRadius(4);
    card->layer().setShadowOffset({0, -6});
    root->addSubview(card);
    for (double scale : {1.0, 2.0}) {
        const auto shot = Snapshot::of(*root, scale);
        shot.save("kit", scale == 1 ? "shadow" : "shadow@2x");
        // Under the card: the card itself, white and opaque.
        EXPECT_COLOUR_NEAR(shot.colourAt({60, 65}), Colour::whiteColor());
        // Below it the shadow: darker near the edge than further away, nothing far above.
        const double near = shot.alphaAt({60, 38});
        const double far = shot.alphaAt({60, 28});
        // The root has no background, so any alpha here is shadow. The offset moves the shadow of
        // the card's y 40 to 90 down to 34 to 84, which puts y 38 inside it, y 28 below it, and y
        // 100 and 118 above it.
        EXPECT_GT(near, 0.3);
        EXPECT_GT(near, far);
        EXPECT_LT(shot.alphaAt({60, 100}), near);
        EXPECT_EQ(shot.alphaAt({60, 118}), 0);
    }
}

TEST_F(LayerRenderTest, MasksToBoundsClipsSubviewsAtTheRoundedCorner)
{
    auto parent = std::make_shared<View>(Rect {0, 0, 100, 100});
    // The parent draws nothing itself; only its rounded clip clears the corner of the full-size
    // child.
    parent->layer().setCornerRadius(30);
    parent->layer().setMasksToBounds(true);
    auto child = std::make_shared<View>(Rect {0, 0, 100, 100});
    child->layer().setBackgroundColor(blue);
    parent->addSubview(child);
    for (double scale : {1.0, 2.0}) {
        const auto shot = Snapshot::of(*parent, scale);
        EXPECT_EQ(shot.alphaAt({0.5, 0.5}), 0);
        EXPECT_COLOUR_NEAR(shot.colourAt({50, 50}), blue);
        EXPECT_GT(shot.countPartial({0, 0, 20, 20}), 5);
    }
}

TEST_F(LayerRenderTest, OpacityAppliesToTheGroup)
{
    auto parent = std::make_shared<View>(Rect {0, 0, 50, 50});
    parent->layer().setBackgroundColor(red);
    auto child = std::make_shared<View>(Rect {0, 0, 25, 50});
    child->layer().setBackgroundColor(blue);
    parent->addSubview(child);
    parent->setAlphaValue(0.5);
    const auto shot = Snapshot::of(*parent);
    // Group opacity: the child covers the parent before the whole fades (no red shows through).
    EXPECT_COLOUR_NEAR_TOL(shot.colourAt({10, 25}), (Colour {0, 0, 1, 0.5}), 3.0 / 255);
    EXPECT_COLOUR_NEAR_TOL(shot.colourAt({40, 25}), (Colour {1, 0, 0, 0.5}), 3.0 / 255);
}

TEST_F(LayerRenderTest, RotationTurnsCounterClockwiseAboutTheAnchor)
{
    auto root = std::make_shared<View>(Rect {0, 0, 100, 100});
    auto bar = std::make_shared<View>(Rect {20, 45, 60, 10});
    bar->layer().setBackgroundColor(red);
    root->addSubview(bar);
    // The frame's centre is already (50, 50), so the quarter turn keeps the bar in place. The 60
    // by 10 bar becomes 10 by 60, spanning y 20 to 80, and the points at x 25 and 75 become clear.
    bar->layer().setAnchorPoint({0.5, 0.5});
    bar->layer().setPosition({50, 50});
    bar->layer().setValue("transform.rotation.z", M_PI / 2);
    const auto shot = Snapshot::of(*root);
    shot.save("kit", "rotated-bar");
    // A quarter turn about the centre makes the horizontal bar vertical.
    EXPECT_COLOUR_NEAR(shot.colourAt({50, 50}), red);
    EXPECT_COLOUR_NEAR(shot.colourAt({50, 75}), red);
    EXPECT_COLOUR_NEAR(shot.colourAt({50, 25}), red);
    EXPECT_EQ(shot.alphaAt({25, 50}), 0);
    EXPECT_EQ(shot.alphaAt({75, 50}), 0);
}

TEST_F(LayerRenderTest, MaskLayerClipsTheViewAndItsSubviews)
{
    auto view = std::make_shared<View>(Rect {0, 0, 100, 100});
    auto child = std::make_shared<View>(Rect {0, 0, 100, 100});
    child->layer().setBackgroundColor(blue);
    view->addSubview(child);
    auto mask = std::make_shared<ShapeLayer>();
    mask->setFrame({0, 0, 100, 100});
    mask->setPath(BezierPath::oval({0, 0, 100, 100}));
    view->layer().setMask(mask);
    const auto shot = Snapshot::of(*view);
    // (2, 2) is about 68 from the circle's centre, outside its radius of 50. The mask on the
    // parent clears the child too.
    EXPECT_EQ(shot.alphaAt({2, 2}), 0);
    EXPECT_COLOUR_NEAR(shot.colourAt({50, 50}), blue);
    EXPECT_GT(shot.countPartial({0, 0, 100, 100}), 20);
}

TEST_F(LayerRenderTest, DrawRunsInAYUpContextAndTextStaysUpright)
{
    class Drawing : public View {
    public:
        using View::View;
        void draw(const Rect&) override
        {
            // Draw uses the context that is current while it runs. (0, 0) is its bottom left, so
            // (5, 5) is green and (5, 35) stays clear.
            auto* c = GraphicsContext::current();
            c->fillRect({0, 0, 20, 10}, Colour {0, 1, 0, 1}); // bottom left, y up
            c->drawText("Ag", Rect {30, 0, 60, 30}, Font::systemFont(20), Colour::black());
        }
    };
    auto view = std::make_shared<Drawing>(Rect {0, 0, 100, 40});
    const auto shot = Snapshot::of(*view);
    shot.save("kit", "draw-y-up");
    EXPECT_COLOUR_NEAR(shot.colourAt({5, 5}), (Colour {0, 1, 0, 1}));
    EXPECT_EQ(shot.alphaAt({5, 35}), 0);
    // Text laid out from the top of its rect: ink in the rect's upper part, none at its bottom edge.
    Snapshot text(shot.image());
    // inkBounds includes the green rect, but that rect's top is at y 10, so a maxY of 25 or more
    // can only come from the text.
    const auto ink = text.inkBounds();
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->maxY(), 25);
}

// The layer effect keeps its mask between paints: a display-link frame of the layer's own animation renders
// it again, so a corner radius that animates clips the subviews at each frame's radius as Qt paints the window.
TEST_F(LayerRenderTest, AnAnimatedCornerRadiusClipsAtEachFramesRadius)
{
    Window window(Rect {100, 100, 200, 200}, Window::borderless);
    window.setBackgroundColor(Colour::green());
    auto view = std::make_shared<View>(Rect {50, 50, 100, 100});
    view->layer().setBackgroundColor(red);
    view->layer().setCornerRadius(10);
    view->layer().setMasksToBounds(true);
    // A subview over the whole view: only the mask rounds its corners.
    auto inside = std::make_shared<View>(Rect {0, 0, 100, 100});
    inside->layer().setBackgroundColor(blue);
    view->addSubview(inside);
    window.contentView()->addSubview(view);
    window.orderFront();
    // Lets Qt show and paint the window before the first grab.
    QCoreApplication::processEvents();
    // Grabs the shown window from the screen, so each call reflects Qt's latest paint rather than
    // an offscreen render.
    const auto shown = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(window.qtWidget()->winId()).toImage();
    };
    // 4 points in from the view's bottom left corner: inside a radius of 10, outside one of 20 or more.
    const QPoint corner(54, 145);
    ASSERT_EQ(shown().pixel(corner), qRgb(0, 0, 255));

    auto grow = std::make_shared<BasicAnimation>("cornerRadius");
    grow->fromValue = LayerValue(10.0);
    grow->toValue = LayerValue(40.0);
    grow->duration = 1;
    view->layer().addAnimation(grow, "grow");
    // Each step of 1.5 tick intervals crosses at least one display-link tick, and processEvents
    // lets Qt repaint at that frame's radius.
    while (view->layer().presentation().cornerRadius < 20) {
        advance(1.5 * AnimationClock::shared().tickInterval());
        QCoreApplication::processEvents();
    }
    // A radius still below 40 means the animation is running when the grab is taken.
    ASSERT_LT(view->layer().presentation().cornerRadius, 40);
    EXPECT_EQ(shown().pixel(corner), qRgb(0, 255, 0));
}

} // namespace
