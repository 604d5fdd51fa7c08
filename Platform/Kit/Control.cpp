/*
 * Implements Control by forwarding its value, enabled, highlight, font and alignment setters to
 * the cell and then requesting a redraw. The cell's back-pointer to the control is set at
 * construction and on setCell, and cleared at destruction and when a cell is replaced. Keys that
 * activate a control perform its click when it is enabled; any other key goes to View.
 */
#include "Platform/Kit/Control.h"

#include "Platform/Kit/Event.h"
#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/KeyCode.h"

namespace Kit {

Control::Control(const Rect& frame, std::shared_ptr<Cell> cell)
    : View(frame), cell_(cell ? std::move(cell) : std::make_shared<Cell>())
{
    cell_->setControlView(this);
}

// The back-pointer is cleared because the shared cell can outlive this control.
Control::~Control() { cell_->setControlView(nullptr); }

void Control::setCell(std::shared_ptr<Cell> cell)
{
    // A null cell is ignored, so cell_ stays non-null.
    if (!cell)
        return;
    // Only the enabled flag is carried over to the new cell; values held by the old cell are not.
    const bool enabled = cell_->isEnabled();
    cell_->setControlView(nullptr);
    cell_ = std::move(cell);
    cell_->setControlView(this);
    cell_->setEnabled(enabled);
    setNeedsDisplay();
}

void Control::setDoubleValue(double value)
{
    cell_->setDoubleValue(value);
    setNeedsDisplay();
}

void Control::setStringValue(std::string value)
{
    cell_->setStringValue(std::move(value));
    setNeedsDisplay();
}

void Control::setEnabled(bool enabled)
{
    cell_->setEnabled(enabled);
    setNeedsDisplay();
}

void Control::setHighlighted(bool highlighted)
{
    cell_->setHighlighted(highlighted);
    setNeedsDisplay();
}

void Control::setFont(Font font)
{
    cell_->setFont(std::move(font));
    setNeedsDisplay();
}

void Control::setAlignment(TextAlignment alignment)
{
    cell_->setAlignment(alignment);
    setNeedsDisplay();
}

bool Control::sendAction()
{
    // A disabled control sends nothing and returns false.
    if (!isEnabled())
        return false;
    return action_.send(*this);
}

void Control::keyDown(const Event& event)
{
    // Passes the key to View when the control is disabled, the key does not activate, or
    // performClick returns false, as the base version does.
    if (isEnabled() && KeyCode::activates(event.keyCode) && performClick())
        return;
    View::keyDown(event);
}

Colour Control::titleColor() const
{
    const Colour colour = Colour::controlTextColor();
    // Faded to 40% alpha through withAlphaComponent, so the colour still follows the appearance.
    return isEnabled() ? colour : colour.withAlphaComponent(0.4);
}

BezierPath Control::fillBezel(GraphicsContext& context) const
{
    const BezierPath body = BezierPath::roundedRect(bounds().insetBy(0.5, 0.5), 5, 5);
    context.fillPath(body, Colour::controlBackgroundColor());
    return body;
}

} // namespace Kit
