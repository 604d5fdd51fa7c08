/*
 * Keeps a row of segments, each with a label, a width (0 means it takes a share of the free width)
 * and an enabled flag, plus one selected index and one pressed index, and turns clicks and arrow
 * keys into selection changes and action sends. rectOfSegment lays the segments out left to right
 * across the bounds, and segmentAt, the mouse handlers and draw all rely on it, so a layout change
 * reaches hit testing and drawing together. A press only records the segment in pressed_; the
 * selection and the action come on a release over that same segment. Setters that change what
 * shows request a redraw, and setSelectedSegment sends no action.
 */
#include "Platform/Kit/SegmentedControl.h"

#include "Platform/Kit/BezierPath.h"
#include "Platform/Kit/Event.h"
#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/KeyCode.h"

#include <algorithm>

namespace Kit {

SegmentedControl::SegmentedControl(const Rect& frame) : Control(frame) {}

// The control starts with an empty frame. The count is set before the labels because setLabel
// ignores any index at or past segmentCount.
std::shared_ptr<SegmentedControl> SegmentedControl::withLabels(const std::vector<std::string>& labels, Action action)
{
    auto control = std::make_shared<SegmentedControl>();
    control->setSegmentCount(static_cast<long>(labels.size()));
    for (size_t i = 0; i < labels.size(); ++i)
        control->setLabel(labels[i], static_cast<long>(i));
    control->setAction(std::move(action));
    return control;
}

void SegmentedControl::setSegmentCount(long count)
{
    // A negative count clamps to zero segments.
    segments_.resize(static_cast<size_t>(std::max(0L, count)));
    // Drops a selection that the shrink removed, e.g. segment 3 selected and the count set to 2
    // gives -1.
    if (selected_ >= segmentCount())
        selected_ = -1;
    setNeedsDisplay();
}

std::string SegmentedControl::label(long segment) const
{
    // An out-of-range index gives an empty string, so accessibilityValue is empty when nothing is
    // selected.
    return segment >= 0 && segment < segmentCount() ? segments_[static_cast<size_t>(segment)].label : std::string();
}

std::vector<View::AccessibilityChoice> SegmentedControl::accessibilityChoices() const
{
    std::vector<AccessibilityChoice> choices;
    for (long segment = 0; segment < segmentCount(); ++segment)
        choices.push_back({label(segment), isSelected(segment)});
    return choices;
}

void SegmentedControl::setLabel(std::string label, long segment)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    segments_[static_cast<size_t>(segment)].label = std::move(label);
    setNeedsDisplay();
}

double SegmentedControl::width(long segment) const
{
    return segment >= 0 && segment < segmentCount() ? segments_[static_cast<size_t>(segment)].width : 0;
}

void SegmentedControl::setWidth(double width, long segment)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    // A negative width clamps to 0, which makes the segment share the free width.
    segments_[static_cast<size_t>(segment)].width = std::max(0.0, width);
    setNeedsDisplay();
}

bool SegmentedControl::isEnabled(long segment) const
{
    // An out-of-range index counts as disabled, which is how mouseDown rejects the -1 that
    // segmentAt gives for a miss.
    return segment >= 0 && segment < segmentCount() && segments_[static_cast<size_t>(segment)].enabled;
}

void SegmentedControl::setEnabled(bool enabled, long segment)
{
    if (segment < 0 || segment >= segmentCount())
        return;
    segments_[static_cast<size_t>(segment)].enabled = enabled;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegment(long segment)
{
    // An out-of-range index clears the selection rather than keeping the old one.
    selected_ = segment >= 0 && segment < segmentCount() ? segment : -1;
    setNeedsDisplay();
}

Rect SegmentedControl::rectOfSegment(long segment) const
{
    if (segment < 0 || segment >= segmentCount())
        return {};
    const Rect b = bounds();
    double fixed = 0;
    long flexible = 0;
    // Flexible segments add 0 to fixed, so fixed is the total of the set widths.
    for (const Segment& s : segments_) {
        fixed += s.width;
        flexible += s.width == 0 ? 1 : 0;
    }
    // Example: bounds 300 wide and widths {0, 100, 0} give fixed 100, flexible 2 and a share of
    // 100, so the segments span 0–100, 100–200 and 200–300. When the fixed widths exceed the
    // bounds, the share is 0 and flexible segments collapse.
    const double share = flexible > 0 ? std::max(0.0, b.width() - fixed) / static_cast<double>(flexible) : 0;
    double x = b.x();
    // Each call sums the widths before the segment, so segmentAt and draw, which call it for every
    // segment, take quadratic time in the count.
    for (long i = 0; i < segment; ++i)
        x += segments_[static_cast<size_t>(i)].width > 0 ? segments_[static_cast<size_t>(i)].width : share;
    const double w =
        segments_[static_cast<size_t>(segment)].width > 0 ? segments_[static_cast<size_t>(segment)].width : share;
    return {x, b.y(), w, b.height()};
}

long SegmentedControl::segmentAt(Point point) const
{
    for (long i = 0; i < segmentCount(); ++i)
        if (rectOfSegment(i).contains(point))
            return i;
    return -1;
}

void SegmentedControl::mouseDown(const Event& event)
{
    // convertFrom with nullptr turns the window location into this view's coordinates.
    const long segment = segmentAt(convertFrom(event.locationInWindow, nullptr));
    // Both the control and the segment must be enabled for a press to count.
    pressed_ = isEnabled() && isEnabled(segment) ? segment : -1;
    setHighlighted(pressed_ >= 0);
}

void SegmentedControl::mouseUp(const Event& event)
{
    // The press is cleared before any return or action, so a later release or an action handler
    // sees no press in progress.
    const long pressed = pressed_;
    pressed_ = -1;
    setHighlighted(false);
    // Releasing anywhere but the pressed segment abandons the click.
    if (pressed < 0 || segmentAt(convertFrom(event.locationInWindow, nullptr)) != pressed)
        return;
    // Momentary mode leaves the selection as it was but still sends the action; selectAny replaces
    // the selection with the pressed segment, just as selectOne does.
    if (trackingMode_ != TrackingMode::momentary)
        setSelectedSegment(pressed);
    sendAction();
}

void SegmentedControl::keyDown(const Event& event)
{
    const int step = event.keyCode == KeyCode::rightArrow ? 1 : event.keyCode == KeyCode::leftArrow ? -1 : 0;
    // Other keys, a disabled control and any mode but selectOne go to Control's handling.
    if (step == 0 || !isEnabled() || trackingMode_ != TrackingMode::selectOne) {
        Control::keyDown(event);
        return;
    }
    // Walks from the selection in the step's direction and skips disabled segments. For example,
    // with 1 selected and 2 disabled, the right arrow selects 3. With nothing selected, the right
    // arrow starts at 0 and the left arrow does nothing. When no enabled segment lies that way,
    // the key is swallowed.
    for (long segment = selected_ + step; segment >= 0 && segment < segmentCount(); segment += step)
        if (isEnabled(segment)) {
            setSelectedSegment(segment);
            sendAction();
            return;
        }
}

void SegmentedControl::mouseTrackingCancelled()
{
    // A lost press ends without selecting or sending.
    pressed_ = -1;
    setHighlighted(false);
    Control::mouseTrackingCancelled();
}

void SegmentedControl::draw(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The bezel goes first, the segments over it, and the outline of the returned body path last,
    // so the outline stays on top.
    const BezierPath body = fillBezel(*context);
    const Font& labelFont = font();
    const double lineHeight = labelFont.lineHeight();
    for (long i = 0; i < segmentCount(); ++i) {
        const Rect r = rectOfSegment(i);
        const bool selected = isSelected(i);
        if (selected)
            context->fillPath(BezierPath::roundedRect(r.insetBy(1.5, 1.5), 4, 4), Colour::controlAccentColor());
        // A separator goes at the left edge of a segment only when neither it nor its left
        // neighbour is selected, so it never crosses the accent fill. It sits 4 points in from the
        // top and bottom.
        if (i > 0 && !selected && !isSelected(i - 1))
            context->fillRect({r.x() - 0.5, r.y() + 4, 1, std::max(0.0, r.height() - 8)}, Colour::separatorColor());
        Colour text = selected ? Colour::whiteColor() : titleColor();
        if (!isEnabled(i))
            text = text.withAlphaComponent(0.4);
        // The label is centred vertically on a line-height box, inset 2 points on each side.
        context->drawText(label(i), {r.x() + 2, r.midY() - lineHeight / 2, std::max(0.0, r.width() - 4), lineHeight},
                          labelFont, text, TextAlignment::center, true);
    }
    context->strokePath(body, Colour::separatorColor(), 1);
}

} // namespace Kit
