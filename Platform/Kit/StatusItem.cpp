/*
 * Gives each item its own borderless, transparent window at status-bar level, with a
 * StatusBarButton that fills it as the content view. The item starts as a square of the bar's
 * thickness at the top right of the main screen, and applyWidth then sizes it. width() derives the
 * size from length_: a fixed length, a square, or a width fitting the button's image and title.
 * applyWidth keeps the right edge when resizing, while setScreenFrame centres the item on a place
 * an adapter gives. The change handler hears length, visibility and menu changes and every display
 * request from the window.
 */
#include "Platform/Kit/StatusItem.h"

#include "Platform/Kit/Screen.h"

#include <algorithm>

namespace Kit {

StatusItem::StatusItem(double length) : length_(length)
{
    const double thickness = Screen::statusBarThickness;
    const Rect screen = Screen::placementMain().frame();
    window_ = std::make_unique<Window>(
        Rect {screen.maxX() - thickness, screen.maxY() - thickness, thickness, thickness}, Window::borderless);
    window_->setLevel(Window::Level::statusBar);
    window_->setOpaque(false);
    window_->setBackgroundColor(Colour::clear());
    button_ = std::make_shared<StatusBarButton>(*this);
    button_->setFrame({0, 0, thickness, thickness});
    button_->setAutoresizingMask(View::widthSizable | View::heightSizable);
    window_->setContentView(button_);
    // The handler captures this, which is why the destructor clears it before the item goes.
    window_->setDisplayRequestHandler([this] { changed(); });
    applyWidth();
}

StatusItem::~StatusItem() { window_->setDisplayRequestHandler(nullptr); }

void StatusItem::setLength(double length)
{
    // The same length causes no resize and no notification.
    if (length == length_)
        return;
    length_ = length;
    applyWidth();
    changed();
}

double StatusItem::width() const
{
    const double thickness = Screen::statusBarThickness;
    if (length_ == squareLength)
        return thickness;
    // Any non-negative length, 0 included, is used as it is; negative lengths other than
    // squareLength fit the content.
    if (length_ >= 0)
        return length_;
    // Example: a 16-point image and a 40-point title give 4 + 20 + 44 = 68. With neither, the
    // width is 4, so the thickness wins.
    double fitting = 4;
    if (image().isValid())
        fitting += image().size().width + 4;
    if (!title().empty())
        fitting += button_->font().widthOf(title()) + 4;
    return std::max(thickness, fitting);
}

void StatusItem::applyWidth()
{
    Rect frame = window_->frame();
    const double width = this->width();
    // An unchanged width skips setFrame.
    if (frame.width() == width)
        return;
    // The item grows to the left, as status items do.
    frame.origin.x = frame.maxX() - width;
    frame.size.width = width;
    window_->setFrame(frame, true);
}

void StatusItem::setVisible(bool visible)
{
    if (visible_ == visible)
        return;
    visible_ = visible;
    changed();
}

void StatusItem::setMenu(std::shared_ptr<Menu> menu)
{
    menu_ = std::move(menu);
    changed();
}

void StatusItem::setHostMenu(std::shared_ptr<Menu> menu)
{
    hostMenu_ = std::move(menu);
    changed();
}

void StatusItem::setImage(Image image)
{
    button_->setImage(std::move(image));
    // Only a variable-length item changes width here; fixed and square items ignore their content.
    applyWidth();
}

void StatusItem::setTitle(std::string title)
{
    button_->setTitle(std::move(title));
    applyWidth();
}

void StatusItem::setScreenFrame(const Rect& frame)
{
    // The item keeps its width, centred on the place it was given (a tray gives its icon's square).
    const double width = this->width();
    // A zero or negative height falls back to the bar's thickness.
    const double height = frame.height() > 0 ? frame.height() : Screen::statusBarThickness;
    // Example: a place at x 100, width 24 (midX 112) and an item width of 68 put the window at x
    // 78. No change notification is sent.
    window_->setFrame({frame.midX() - width / 2, frame.y(), width, height}, true);
}

void StatusItem::changed()
{
    // Without a handler, changes go unreported.
    if (changeHandler_)
        changeHandler_();
}

} // namespace Kit
