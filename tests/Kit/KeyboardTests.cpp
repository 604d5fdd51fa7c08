/*
 * Drives a Kit window with keys delivered through Qt and checks keyboard handling and
 * accessibility. The fixture lays out controls out of reading order, among them a disabled and a
 * hidden button and a button inside a plain container. Each control gets an action that logs its
 * sender in sent_, so a test can see which controls a key pressed. The tests cover tab order, keys
 * on buttons, pop-ups and sliders, the focus ring, scrolling to the focus, a main-menu shortcut, a
 * text field's own keys, and the accessible tree and values.
 */
#include "Platform/Kit/Application.h"
#include "Platform/Kit/Button.h"
#include "Platform/Kit/KeyCode.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/PopUpButton.h"
#include "Platform/Kit/ScrollView.h"
#include "Platform/Kit/SegmentedControl.h"
#include "Platform/Kit/Slider.h"
#include "Platform/Kit/TextField.h"
#include "Platform/Kit/Window.h"
#include "tests/Support/Kit/EventInjector.h"
#include "tests/Support/Kit/KitTest.h"
#include "tests/Support/Kit/Snapshot.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace Kit;
using Kit::Testing::EventInjector;
using Kit::Testing::Snapshot;

namespace {

// A window whose controls were added out of reading order over a background: B first, at the bottom right;
// A and C share the top row; E sits in a plain container beside B.
class KeyboardTest : public Testing::KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        window_ = std::make_unique<Window>(Rect {100, 100, 300, 200}, Window::titled);
        window_->setContentView(std::make_shared<View>(Rect {0, 0, 300, 200}));
        View& content = *window_->contentView();
        // A background across the window shapes no row.
        content.addSubview(std::make_shared<View>(Rect {0, 0, 300, 200}));
        // Frames count y upward from the bottom: B at y 10 is on the bottom row, while A and C
        // near y 160 are on the top row.
        b_ = add(content, Button::button("B"), {200, 10, 80, 30});
        c_ = add(content, std::make_shared<PopUpButton>(), {160, 158, 120, 24});
        c_->addItems({"one", "two", "three", "four"});
        // Item 1 is disabled, so the arrow keys have an item to skip.
        c_->itemAt(1)->setEnabled(false);
        c_->selectItem(0);
        c_->setAccessibilityLabel("Interval");
        a_ = add(content, Button::checkbox("A"), {20, 160, 100, 20});
        content.addSubview(label_ = TextField::labelWithString("Speed"));
        label_->setFrame({20, 120, 100, 20});
        d_ = add(content, std::make_shared<Slider>(), {20, 90, 200, 20});
        d_->setMaxValue(100);
        d_->setDoubleValue(50);
        d_->setAccessibilityLabel("Fan");
        // Disabled or hidden, these two never take the focus.
        add(content, Button::button("Off"), {20, 50, 80, 24})->setEnabled(false);
        add(content, Button::button("Hidden"), {120, 50, 80, 24})->setHidden(true);
        box_ = std::make_shared<View>(Rect {20, 10, 150, 36});
        content.addSubview(box_);
        // E's frame is in box_'s coordinates, so in the window it sits at x 25 on the bottom row,
        // left of B.
        e_ = add(*box_, Button::button("E"), {5, 5, 60, 26});
        window_->makeKeyAndOrderFront();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The main menu and the application appearance are process-wide, so they are reset for
        // later tests. The window is released before the base teardown runs.
        Application::shared().setMainMenu(nullptr);
        Appearance::setApplication(std::nullopt);
        window_.reset();
        KitTest::TearDown();
    }

    // Every control gets the same logging action, so sent_ lists each control a key, click or
    // accessible action pressed, in order.
    template <class C>
    std::shared_ptr<C> add(View& parent, std::shared_ptr<C> control, const Rect& frame)
    {
        control->setFrame(frame);
        control->setAction(Control::Action([this](Control& sender) { sent_.push_back(&sender); }));
        parent.addSubview(control);
        return control;
    }
    // The key as the window system delivers it to the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the window's QWindow, so it takes the window's own event path rather
        // than reaching a widget directly.
        QTest::keyClick(window_->qtWidget()->windowHandle(), key, modifiers);
    }
    std::vector<Responder*> tabThrough(int presses, Qt::Key key = Qt::Key_Tab)
    {
        std::vector<Responder*> visited;
        for (int i = 0; i < presses; ++i) {
            // Backtab is how Qt reports Shift-Tab, so the Shift modifier is sent with it.
            press(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            visited.push_back(window_->firstResponder());
        }
        return visited;
    }

    std::unique_ptr<Window> window_;
    std::shared_ptr<Button> a_, b_, e_;
    std::shared_ptr<PopUpButton> c_;
    std::shared_ptr<Slider> d_;
    std::shared_ptr<TextField> label_;
    std::shared_ptr<View> box_;
    std::vector<Control*> sent_;
};

} // namespace

TEST_F(KeyboardTest, TabWalksTheEnabledShownControlsInReadingOrderAndRoundAgain)
{
    // Reading order goes by rows from the top, left to right. That gives A, C, then the slider D,
    // since the label takes no focus and the disabled and hidden buttons are skipped. Then come E
    // and B on the bottom row, and back to A.
    EXPECT_EQ(tabThrough(6), (std::vector<Responder*> {a_.get(), c_.get(), d_.get(), e_.get(), b_.get(), a_.get()}));
    EXPECT_EQ(tabThrough(2, Qt::Key_Backtab), (std::vector<Responder*> {b_.get(), e_.get()}));
    // A view leaving the window takes the focus with it.
    box_->removeFromSuperview();
    // E had the focus inside box_, so removing the container clears the first responder.
    EXPECT_EQ(window_->firstResponder(), nullptr);
}

TEST_F(KeyboardTest, SpaceAndReturnPressTheFocusedButtonAndCheckBox)
{
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    // Space checks the focused box and Return unchecks it; each press sends the action.
    EXPECT_EQ(a_->state(), StateValue::on);
    press(Qt::Key_Return);
    EXPECT_EQ(a_->state(), StateValue::off);
    // Four more presses move the focus through C, D and E to B.
    tabThrough(4);
    ASSERT_EQ(window_->firstResponder(), b_.get());
    press(Qt::Key_Enter);
    EXPECT_EQ(sent_, (std::vector<Control*> {a_.get(), a_.get(), b_.get()}));
    // Other keys press nothing.
    press(Qt::Key_X);
    press(Qt::Key_Down);
    EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(KeyboardTest, ArrowsChooseTheNextEnabledItemAndMoveTheSliderByATwentieth)
{
    tabThrough(2);
    ASSERT_EQ(window_->firstResponder(), c_.get());
    press(Qt::Key_Down);
    // Down from item 0 skips the disabled item 1 and lands on 2.
    EXPECT_EQ(c_->indexOfSelectedItem(), 2);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // The second Down reaches 3, the last item; the third has nowhere to go and sends nothing.
    EXPECT_EQ(c_->indexOfSelectedItem(), 3);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    // Up goes from 3 to 2, then over the disabled 1 to 0, making four changes in all, each sending
    // the action.
    EXPECT_EQ(c_->indexOfSelectedItem(), 0);
    // A change sends the action; the ends send nothing.
    EXPECT_EQ(sent_, (std::vector<Control*>(4, c_.get())));

    press(Qt::Key_Tab);
    press(Qt::Key_Right);
    // Each arrow moves the slider by a twentieth of its 0 to 100 range, which is 5. Right gives
    // 55, then Left and Down give 50 and 45.
    EXPECT_DOUBLE_EQ(d_->doubleValue(), 55);
    press(Qt::Key_Left);
    press(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(d_->doubleValue(), 45);
    // Setting the value in code sends no action, and Up at the maximum changes nothing. The count
    // is therefore the 4 pop-up changes plus the 3 slider moves.
    d_->setDoubleValue(100);
    press(Qt::Key_Up);
    EXPECT_EQ(sent_.size(), 7u);
}

TEST_F(KeyboardTest, TheFocusRingShowsAfterTabInTheAccentAndGoesWithAClick)
{
    // Just left of the check box, where the ring runs.
    const Point outside {a_->frame().x() - 0.5, a_->frame().midY()};
    // The colour at that spot before anything has the focus, to compare the ring against.
    const Colour plain = Snapshot::of(*window_).colourAt(outside);
    press(Qt::Key_Tab);
    Snapshot light = Snapshot::of(*window_, 2);
    light.save("Keyboard", "focus-ring-light");
    const Colour ring = light.colourAt(outside);
    EXPECT_FALSE(Testing::colourNear(ring, plain, 0.1));
    // The accent as resolved for the light appearance, to compare with the ring's hue.
    const Colour accent = Colour::controlAccentColor().resolved(Appearance::aqua());
    // The ring leans to the accent's hue.
    EXPECT_GT((ring.blueComponent() - ring.redComponent()) * (accent.blueComponent() - accent.redComponent()), 0);

    Appearance::setApplication(Appearance::darkAqua());
    // Clicking empty space at (250, 100) hides the ring, so this reads the dark background with no
    // ring drawn.
    const Colour darkPlain = [&] {
        EventInjector input(*window_);
        input.click({250, 100});
        return Snapshot::of(*window_).colourAt(outside);
    }();
    press(Qt::Key_Tab);
    // Tab then Shift-Tab brings the focus back to A and shows the ring again, now in the dark
    // appearance.
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    Snapshot dark = Snapshot::of(*window_, 2);
    dark.save("Keyboard", "focus-ring-dark");
    EXPECT_FALSE(Testing::colourNear(dark.colourAt(outside), darkPlain, 0.1));
    // A click keeps the focus where it is but hides the ring.
    EventInjector(*window_).click({250, 100});
    EXPECT_EQ(window_->firstResponder(), a_.get());
    EXPECT_TRUE(Testing::colourNear(Snapshot::of(*window_).colourAt(outside), darkPlain));
}

TEST_F(KeyboardTest, TabScrollsTheFocusedControlIntoSight)
{
    Window window({100, 100, 200, 100}, Window::titled);
    auto scroll = std::make_shared<ScrollView>(Rect {0, 0, 200, 100});
    auto document = std::make_shared<View>(Rect {0, 0, 200, 300});
    auto top = Button::button("Top");
    top->setFrame({10, 260, 80, 24});
    document->addSubview(top);
    auto bottom = Button::button("Bottom");
    bottom->setFrame({10, 10, 80, 24});
    document->addSubview(bottom);
    scroll->setDocumentView(document);
    window.setContentView(scroll);
    // The document is 300 high in a 100-high view. Scrolling to y 200 shows 200 to 300, where Top
    // sits and Bottom does not.
    scroll->contentView().scrollToPoint({0, 200});
    window.makeKeyAndOrderFront();
    const auto shows = [&](const View& view) {
        const Rect shown = scroll->documentVisibleRect();
        return shown.minY() <= view.frame().minY() && view.frame().maxY() <= shown.maxY();
    };
    ASSERT_TRUE(shows(*top));
    ASSERT_FALSE(shows(*bottom));
    QWindow* handle = window.qtWidget()->windowHandle();
    QTest::keyClick(handle, Qt::Key_Tab);
    QTest::keyClick(handle, Qt::Key_Tab);
    // Tab goes from Top to Bottom, and reaching Bottom scrolls it into the visible rect; Shift-Tab
    // back to Top scrolls back again.
    EXPECT_EQ(window.firstResponder(), bottom.get());
    EXPECT_TRUE(shows(*bottom));
    QTest::keyClick(handle, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(shows(*top));
}

TEST_F(KeyboardTest, CtrlCommaPerformsTheMainMenuItemFromAnyFocus)
{
    int settings = 0;
    auto menu = std::make_shared<Menu>();
    // The comma is the item's key equivalent; the presses below show it is matched only with
    // Control.
    menu->addItem("Settings", {[&](MenuItem&) { ++settings; }}, ",");
    Application::shared().setMainMenu(menu);
    press(Qt::Key_Comma);
    // A comma without Control does not perform the item.
    EXPECT_EQ(settings, 0);
    press(Qt::Key_Comma, Qt::ControlModifier);
    press(Qt::Key_Tab);
    // The shortcut still works with the focus moved to the check box, giving two runs in all.
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings, 2);
    // Once disabled, the item is no longer performed by its shortcut.
    menu->itemAt(0)->setEnabled(false);
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settings, 2);
}

TEST_F(KeyboardTest, AFieldEditorTypesItsKeysButTabLeavesIt)
{
    auto field = std::make_shared<TextField>(Rect {130, 120, 120, 22});
    window_->contentView()->addSubview(field);
    // The new field, on the y 120 row, comes after A and C and before the slider.
    tabThrough(3);
    ASSERT_EQ(window_->firstResponder(), field.get());
    // The space and the x, which press nothing when a button has the focus, go into the field as
    // text.
    for (const char c : std::string("42 x"))
        QTest::keyClick(window_->qtWidget()->windowHandle(), c);
    EXPECT_EQ(field->stringValue(), "42 x");
    press(Qt::Key_Tab);
    // Tab still leaves the field, moving to the slider that follows it.
    EXPECT_EQ(window_->firstResponder(), d_.get());
    // The keys come to Kit again.
    press(Qt::Key_Right);
    EXPECT_DOUBLE_EQ(d_->doubleValue(), 55);
}

TEST_F(KeyboardTest, AssistiveTechnologyReadsTheChosenSegmentThePopUpsItemsAndTheSlidersValue)
{
    auto modes =
        add(*window_->contentView(), SegmentedControl::withLabels({"System", "Max", "Manual"}), {20, 130, 240, 24});
    modes->setSelectedSegment(2);
    modes->setAccessibilityLabel("Fan mode");
    struct Child {
        QAccessible::Role role;
        QString name;
        bool selectable;
        bool selected;
        bool operator==(const Child&) const = default;
    };
    // Lists each accessible child's role, name and selection state, and checks that parent and
    // indexOfChild agree with the child's position.
    auto children = [](View& view) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(view.qtWidget());
        std::vector<Child> all;
        for (int i = 0; i < control->childCount(); ++i) {
            QAccessibleInterface* child = control->child(i);
            EXPECT_EQ(child->parent(), control);
            EXPECT_EQ(control->indexOfChild(child), i);
            all.push_back(
                {child->role(), child->text(QAccessible::Name), child->state().selectable, child->state().selected});
        }
        return all;
    };
    EXPECT_EQ(children(*modes), (std::vector<Child> {{QAccessible::PageTab, "System", true, false},
                                                     {QAccessible::PageTab, "Max", true, false},
                                                     {QAccessible::PageTab, "Manual", true, true}}));
    // The same elements, read again after a change.
    QAccessibleInterface* manual = QAccessible::queryAccessibleInterface(modes->qtWidget())->child(2);
    // Reading manual's state after this change shows the child reports the current selection, not
    // the one it had when fetched.
    modes->setSelectedSegment(0);
    EXPECT_FALSE(manual->state().selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(modes->qtWidget())->child(0)->state().selected);

    c_->selectItem(2);
    // Every item is selectable, the disabled two included; only the chosen three is selected.
    EXPECT_EQ(children(*c_), (std::vector<Child> {{QAccessible::MenuItem, "one", true, false},
                                                  {QAccessible::MenuItem, "two", true, false},
                                                  {QAccessible::MenuItem, "three", true, true},
                                                  {QAccessible::MenuItem, "four", true, false}}));

    // The slider reports its value, minimum and maximum as doubles through a value interface, and
    // the value follows later changes.
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(d_->qtWidget())->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue(), QVariant(50.0));
    EXPECT_EQ(value->minimumValue(), QVariant(0.0));
    EXPECT_EQ(value->maximumValue(), QVariant(100.0));
    d_->setDoubleValue(70);
    EXPECT_EQ(value->currentValue(), QVariant(70.0));
    // A button has no value to read as a number.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(b_->qtWidget())->valueInterface(), nullptr);
}

TEST_F(KeyboardTest, AssistiveTechnologyReadsNamedRolesWithoutThePlainContainers)
{
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window_->qtWidget());
    ASSERT_NE(root, nullptr);
    // The title is set after the interface was fetched, and the name read from it still follows.
    window_->setTitle("Fans");
    EXPECT_EQ(root->role(), QAccessible::Window);
    EXPECT_EQ(root->text(QAccessible::Name), "Fans");
    struct Seen {
        QAccessible::Role role;
        QString name;
        QString value;
    };
    std::vector<Seen> seen;
    std::vector<QObject*> objects;
    // Collects the window's direct children and checks that each one's parent and index round
    // trip.
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        EXPECT_EQ(child->parent(), root);
        EXPECT_EQ(root->indexOfChild(child), i);
        seen.push_back({child->role(), child->text(QAccessible::Name), child->text(QAccessible::Value)});
        objects.push_back(child->object());
    }
    auto has = [&](QAccessible::Role role, const QString& name, const QString& value = {}) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const Seen& s) { return s.role == role && s.name == name && s.value == value; });
    };
    EXPECT_TRUE(has(QAccessible::CheckBox, "A"));
    // A pop-up reads as a combo box whose value is the selected item's title; the slider's value
    // reads as the text 50.
    EXPECT_TRUE(has(QAccessible::ComboBox, "Interval", "one"));
    EXPECT_TRUE(has(QAccessible::Slider, "Fan", "50"));
    EXPECT_TRUE(has(QAccessible::StaticText, "Speed"));
    EXPECT_TRUE(has(QAccessible::Button, "B"));
    // The plain container is left out: its button is the window's child, and nothing is unnamed.
    EXPECT_TRUE(has(QAccessible::Button, "E"));
    // box_ is not among the window's direct children.
    EXPECT_EQ(std::count(objects.begin(), objects.end(), box_->qtWidget()), 0);
    // The full-window background view does not show up either, since no child is unnamed.
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const Seen& s) { return s.name.isEmpty(); }));

    QAccessibleInterface* check = QAccessible::queryAccessibleInterface(a_->qtWidget());
    EXPECT_FALSE(check->state().checked);
    // The accessible press action checks the box and sends its action once, as a click would.
    check->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(check->state().checked);
    EXPECT_EQ(sent_, std::vector<Control*> {a_.get()});
}
