/*
 * Runs a drag on the slider through its SliderCell. mouseDown calls startTracking, each
 * mouseDragged calls continueTracking with the previous and the new point, and finishTracking
 * calls stopTracking, guarded by tracking_ so that it runs once. tracking_, lastPoint_ and
 * valueAtStart_ carry the drag's state between events. Destruction, disabling, a new cell, a move
 * to another window, hiding and lost mouse tracking all end a drag through cancelTracking, with
 * mouseIsUp false. The range and the drawing are forwarded to the cell only when it is a
 * SliderCell.
 */
#include "Platform/Kit/Slider.h"

#include "Platform/Kit/Event.h"
#include "Platform/Kit/KeyCode.h"

#include <sstream>

namespace Kit {

Slider::Slider(const Rect& frame) : Control(frame, std::make_shared<SliderCell>()) {}

Slider::~Slider()
{
    // A slider that goes during a drag still ends it.
    cancelTracking();
}

void Slider::keyDown(const Event& event)
{
    const int direction = event.keyCode == KeyCode::rightArrow || event.keyCode == KeyCode::upArrow    ? 1
                          : event.keyCode == KeyCode::leftArrow || event.keyCode == KeyCode::downArrow ? -1
                                                                                                       : 0;
    // Arrows are ignored while a drag runs and go on to Control's handling.
    if (direction == 0 || !isEnabled() || tracking_) {
        Control::keyDown(event);
        return;
    }
    const double before = doubleValue();
    // Example: a range of 0 to 100 gives a step of 5, so the right arrow takes 50 to 55.
    setDoubleValue(before + direction * (maxValue() - minValue()) / 20);
    if (doubleValue() != before)
        sendAction();
}

std::optional<View::AccessibilityRange> Slider::accessibilityRange() const
{
    // Without a slider cell the range reads as 0 to 1.
    return AccessibilityRange {doubleValue(), minValue(), maxValue()};
}

std::string Slider::accessibilityValue() const
{
    std::ostringstream text;
    // Default stream formatting, e.g. 0.5 gives "0.5".
    text << doubleValue();
    return text.str();
}

// Gives null when another kind of cell is installed, and every forwarder below checks for that.
SliderCell* Slider::sliderCell() const { return dynamic_cast<SliderCell*>(&cell()); }

double Slider::minValue() const { return sliderCell() ? sliderCell()->minValue() : 0; }

void Slider::setMinValue(double value)
{
    // Without a slider cell the setters change nothing.
    if (SliderCell* slider = sliderCell()) {
        slider->setMinValue(value);
        setNeedsDisplay();
    }
}

double Slider::maxValue() const { return sliderCell() ? sliderCell()->maxValue() : 1; }

void Slider::setMaxValue(double value)
{
    if (SliderCell* slider = sliderCell()) {
        slider->setMaxValue(value);
        setNeedsDisplay();
    }
}

void Slider::draw(const Rect&)
{
    if (SliderCell* slider = sliderCell())
        slider->draw(bounds(), isFlipped());
}

Point Slider::pointOf(const Event& event) const { return convertFrom(event.locationInWindow, nullptr); }

void Slider::mouseDown(const Event& event)
{
    SliderCell* slider = sliderCell();
    // A second press during a drag is ignored.
    if (!isEnabled() || !slider || tracking_)
        return;
    // tracking_ is set before startTracking so the finishTracking below can end the drag when the
    // cell declines to go on.
    tracking_ = true;
    lastPoint_ = pointOf(event);
    valueAtStart_ = doubleValue();
    const bool goesOn = slider->startTracking(lastPoint_, *this);
    setNeedsDisplay();
    // A press that itself moves the value, such as a click on the track, already counts as a step
    // for a continuous slider.
    if (isContinuous() && doubleValue() != valueAtStart_)
        sendAction();
    // When the cell declines to continue, the drag ends as a lost mouse, so a non-continuous
    // slider sends nothing.
    if (!goesOn)
        finishTracking(lastPoint_, false);
}

void Slider::mouseDragged(const Event& event)
{
    SliderCell* slider = sliderCell();
    if (!tracking_ || !slider)
        return;
    const Point point = pointOf(event);
    const double before = doubleValue();
    // The cell gets the previous point, and lastPoint_ is updated only after it.
    const bool goesOn = slider->continueTracking(lastPoint_, point, *this);
    lastPoint_ = point;
    setNeedsDisplay();
    if (isContinuous() && doubleValue() != before)
        sendAction();
    if (!goesOn)
        finishTracking(point, false);
}

void Slider::mouseUp(const Event& event)
{
    if (tracking_)
        finishTracking(pointOf(event), true);
}

void Slider::finishTracking(Point point, bool mouseIsUp)
{
    if (!tracking_)
        return;
    // Cleared before stopTracking so that a cancellation reached from inside the cell returns at
    // the guard instead of stopping twice.
    tracking_ = false;
    if (SliderCell* slider = sliderCell())
        slider->stopTracking(lastPoint_, point, *this, mouseIsUp);
    setNeedsDisplay();
    // Continuous sliders have already sent for each step, so only a non-continuous release that
    // changed the value sends here.
    if (mouseIsUp && !isContinuous() && doubleValue() != valueAtStart_)
        sendAction();
}

// The last known point serves as both the previous and the final point.
void Slider::cancelTracking() { finishTracking(lastPoint_, false); }

void Slider::setEnabled(bool enabled)
{
    if (!enabled)
        cancelTracking();
    Control::setEnabled(enabled);
}

void Slider::setCell(std::shared_ptr<Cell> cell)
{
    // Cancelling before the swap sends stopTracking to the cell that started the drag.
    cancelTracking();
    Control::setCell(std::move(cell));
}

void Slider::viewWillMoveToWindow(Window* window)
{
    // Moving into the same window keeps the drag, and any other target, including null, ends it.
    if (window != this->window())
        cancelTracking();
    Control::viewWillMoveToWindow(window);
}

void Slider::viewDidHide()
{
    cancelTracking();
    Control::viewDidHide();
}

void Slider::mouseTrackingCancelled()
{
    cancelTracking();
    Control::mouseTrackingCancelled();
}

} // namespace Kit
