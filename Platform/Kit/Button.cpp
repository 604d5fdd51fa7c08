/*
 * A Control that draws as a push button, checkbox or radio button; the title and on/off state live
 * in the cell, while the image, type and bezel settings live in the button. Mouse tracking
 * highlights the button while a press is inside it and clicks only if the press ends inside.
 * performClick advances the state according to the type and then sends the action. draw uses a
 * box-and-title layout for the check kinds and a bezel-plus-content layout for the others.
 */
#include "Platform/Kit/Button.h"

#include "Platform/Kit/BezierPath.h"
#include "Platform/Kit/Event.h"
#include "Platform/Kit/GraphicsContext.h"

#include <algorithm>

namespace Kit {

namespace {

// The side of the square box drawn for the check kinds, and the gap between that box and the
// title.
constexpr double checkBoxSide = 14;
constexpr double checkBoxGap = 4;

} // namespace

Button::Button(const Rect& frame) : Control(frame) {}

std::shared_ptr<Button> Button::button(std::string title, Action action)
{
    auto button = std::make_shared<Button>();
    button->setTitle(std::move(title));
    button->setAction(std::move(action));
    return button;
}

std::shared_ptr<Button> Button::checkbox(std::string title, Action action)
{
    auto button = Button::button(std::move(title), std::move(action));
    // Setting the type also turns the border off for these kinds.
    button->setButtonType(ButtonType::switch_);
    return button;
}

std::shared_ptr<Button> Button::radioButton(std::string title, Action action)
{
    auto button = Button::button(std::move(title), std::move(action));
    button->setButtonType(ButtonType::radio);
    return button;
}

void Button::setTitle(std::string title)
{
    cell().setTitle(std::move(title));
    setNeedsDisplay();
}

void Button::setImage(Image image)
{
    image_ = std::move(image);
    setNeedsDisplay();
}

void Button::setImagePosition(ImagePosition position)
{
    imagePosition_ = position;
    setNeedsDisplay();
}

void Button::setContentTintColor(std::optional<Colour> colour)
{
    contentTintColor_ = std::move(colour);
    setNeedsDisplay();
}

void Button::setButtonType(ButtonType type)
{
    type_ = type;
    // The check kinds draw their own box instead of a bezel; a later setBordered(true) turns the
    // border back on.
    if (type == ButtonType::switch_ || type == ButtonType::radio)
        bordered_ = false;
    setNeedsDisplay();
}

void Button::setBezelStyle(BezelStyle style)
{
    bezelStyle_ = style;
    setNeedsDisplay();
}

void Button::setBordered(bool bordered)
{
    bordered_ = bordered;
    setNeedsDisplay();
}

void Button::setState(StateValue state)
{
    // Mixed becomes on unless allowsMixedState_ is set.
    if (state == StateValue::mixed && !allowsMixedState_)
        state = StateValue::on;
    cell().setState(state);
    setNeedsDisplay();
}

bool Button::keepsState() const
{
    // Only these types change state when clicked; all other types leave the state as it is.
    switch (type_) {
    case ButtonType::pushOnPushOff:
    case ButtonType::toggle:
    case ButtonType::switch_:
    case ButtonType::radio:
    case ButtonType::onOff:
        return true;
    default:
        return false;
    }
}

void Button::advanceState()
{
    if (!keepsState())
        return;
    // A click can only turn a radio button on, never off.
    if (type_ == ButtonType::radio) {
        setState(StateValue::on);
        return;
    }
    // off → on → mixed (when allowed) → off
    switch (state()) {
    case StateValue::off:
        setState(StateValue::on);
        break;
    case StateValue::on:
        setState(allowsMixedState_ ? StateValue::mixed : StateValue::off);
        break;
    case StateValue::mixed:
        setState(StateValue::off);
        break;
    }
}

bool Button::performClick()
{
    // A disabled button reports the click as handled without changing state or sending anything.
    if (!isEnabled())
        return true;
    advanceState();
    sendAction();
    return true;
}

bool Button::contains(const Event& event) const
{
    // The event's window location is converted into the button's own coordinates before testing
    // against bounds.
    return bounds().contains(convertFrom(event.locationInWindow, nullptr));
}

void Button::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    pressed_ = true;
    // The highlight tracks whether the pointer is inside the button while it is pressed.
    setHighlighted(contains(event));
}

void Button::mouseDragged(const Event& event)
{
    if (pressed_)
        setHighlighted(contains(event));
}

void Button::mouseUp(const Event& event)
{
    if (!pressed_)
        return;
    pressed_ = false;
    setHighlighted(false);
    // Releasing outside the button after dragging out sends nothing.
    if (contains(event))
        performClick();
}

void Button::mouseTrackingCancelled()
{
    // Clearing pressed makes any later mouseUp for this press do nothing.
    pressed_ = false;
    setHighlighted(false);
    Control::mouseTrackingCancelled();
}

AccessibilityRole Button::accessibilityRole() const
{
    if (type_ == ButtonType::switch_)
        return AccessibilityRole::checkBox;
    if (type_ == ButtonType::radio)
        return AccessibilityRole::radioButton;
    return AccessibilityRole::button;
}

Rect Button::checkBoxRect() const
{
    const Rect rect = bounds();
    // The box sits 1 point in from the left edge and is centred vertically.
    return {rect.x() + 1, rect.midY() - checkBoxSide / 2, checkBoxSide, checkBoxSide};
}

double Button::bezelRadius(const Rect& body) const
{
    // Inline and recessed bezels get round ends (half the height); other styles get at most 6. For
    // example, a body 20 high gives 10 or 6.
    return bezelStyle_ == BezelStyle::inline_ || bezelStyle_ == BezelStyle::recessed ? body.height() / 2
                                                                                     : std::min(6.0, body.height() / 2);
}

Rect Button::focusRingMaskBounds() const
{
    // For the check kinds the ring goes round the box alone: a circle for radio buttons, and a
    // radius of 3 matching the checkbox outline.
    if (isCheckKind())
        return checkBoxRect();
    return bordered_ ? bounds().insetBy(0.5, 0.5) : bounds();
}

double Button::focusRingCornerRadius() const
{
    if (isCheckKind())
        return type_ == ButtonType::radio ? checkBoxSide / 2 : 3;
    // A bordered button's ring follows its bezel's radius; a borderless one uses 4.
    return bordered_ ? bezelRadius(bounds().insetBy(0.5, 0.5)) : 4;
}

void Button::drawBezel(const Rect& rect)
{
    GraphicsContext* context = GraphicsContext::current();
    // Inset by half a point so that a 1-point stroke stays inside the bounds.
    const Rect body = rect.insetBy(0.5, 0.5);
    const double radius = bezelRadius(body);
    const BezierPath path = BezierPath::roundedRect(body, radius, radius);
    // Only state-keeping types that are on get the accent fill. While highlighted, the fill is
    // moved 15% toward black.
    const bool on = keepsState() && state() == StateValue::on;
    Colour fill = on ? Colour::controlAccentColor() : Colour::controlBackgroundColor();
    if (isHighlighted())
        fill = Colour::interpolate(fill, Colour::black(), 0.15);
    context->fillPath(path, fill);
    context->strokePath(path, Colour::separatorColor(), 1);
}

void Button::drawCheck(const Rect& box)
{
    GraphicsContext* context = GraphicsContext::current();
    const bool radio = type_ == ButtonType::radio;
    const Rect body = box.insetBy(0.5, 0.5);
    const BezierPath outline = radio ? BezierPath::oval(body) : BezierPath::roundedRect(body, 3, 3);
    // Mixed and on are both drawn filled with the accent colour.
    const bool marked = state() != StateValue::off;
    Colour fill = marked ? Colour::controlAccentColor() : Colour::controlBackgroundColor();
    if (isHighlighted())
        fill = Colour::interpolate(fill, Colour::black(), 0.15);
    context->fillPath(outline, fill);
    context->strokePath(outline, Colour::separatorColor(), 1);
    if (!marked)
        return;
    const Colour mark = Colour::whiteColor();
    if (radio) {
        // The radio dot is the middle 40% of the box.
        context->fillPath(BezierPath::oval(box.insetBy(box.width() * 0.3, box.height() * 0.3)), mark);
    } else if (state() == StateValue::mixed) {
        // The mixed mark is a bar 2 points tall, 3 points in from each side of the box.
        context->fillRect({box.x() + 3, box.midY() - 1, box.width() - 6, 2}, mark);
    } else {
        // A tick: from the left third down to the bottom centre, then up to the top right (in y-up points).
        BezierPath tick;
        // The tick's fractions are measured upward from the box bottom; in a flipped context they
        // are measured from maxY, so the tick looks the same either way.
        const bool flipped = context->isFlipped();
        const auto at = [&](double fx, double fy) {
            return Point {box.x() + box.width() * fx,
                          flipped ? box.maxY() - box.height() * fy : box.y() + box.height() * fy};
        };
        tick.moveTo(at(0.22, 0.5));
        tick.lineTo(at(0.42, 0.28));
        tick.lineTo(at(0.78, 0.74));
        context->strokePath(tick, mark, 2);
    }
}

void Button::drawTitleAndImage(const Rect& rect)
{
    GraphicsContext* context = GraphicsContext::current();
    const Colour textColour = titleColor();
    Rect textRect = rect;
    if (image_.isValid() && imagePosition_ != ImagePosition::noImage) {
        const Size size = image_.size();
        // An image shown alone is centred; otherwise it sits at the left edge, or at the right
        // edge for imageRight.
        const bool alone = imagePosition_ == ImagePosition::imageOnly || title().empty();
        Rect imageRect {alone ? rect.midX() - size.width / 2 : rect.x(), rect.midY() - size.height / 2, size.width,
                        size.height};
        if (imagePosition_ == ImagePosition::imageRight && !alone)
            imageRect.origin.x = rect.maxX() - size.width;
        Image shown = image_;
        // Template images are tinted with the content tint colour or, if there is none, the title
        // colour.
        if (image_.isTemplate())
            shown = image_.tinted(contentTintColor_.value_or(textColour));
        context->drawImage(shown, imageRect);
        if (alone)
            return;
        if (imagePosition_ == ImagePosition::imageRight)
            textRect.size.width -= size.width + 4;
        else {
            textRect.origin.x += size.width + 4;
            textRect.size.width -= size.width + 4;
        }
    }
    if (title().empty())
        return;
    const Font& titleFont = font();
    const double lineHeight = titleFont.lineHeight();
    // The title is drawn as one line centred vertically in the text area.
    const Rect line {textRect.x(), textRect.midY() - lineHeight / 2, textRect.width(), lineHeight};
    context->drawText(title(), line, titleFont, contentTintColor_.value_or(textColour),
                      keepsState() && !bordered_ ? TextAlignment::left : TextAlignment::center, true);
}

void Button::draw(const Rect&)
{
    // Nothing is drawn without a current context.
    if (!GraphicsContext::current())
        return;
    const Rect rect = bounds();
    if (isCheckKind()) {
        const Rect box = checkBoxRect();
        drawCheck(box);
        const double left = box.maxX() + checkBoxGap;
        // The title area starts after the box and the gap; its width is clamped at 0 for narrow
        // buttons.
        drawTitleAndImage({left, rect.y(), std::max(0.0, rect.maxX() - left), rect.height()});
        return;
    }
    if (bordered_)
        drawBezel(rect);
    // A bordered title keeps 6 points clear on each side.
    drawTitleAndImage(bordered_ ? rect.insetBy(6, 0) : rect);
}

} // namespace Kit
