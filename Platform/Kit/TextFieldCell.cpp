/*
 * Lays out and paints a text field's cell. titleRect insets the bounds by the bezel margin when
 * the cell is bezeled or bordered, plus horizontal padding. cellSize measures the text, or the
 * placeholder when the text is empty. draw paints the background, the outline, then the text or
 * the placeholder into titleRect. The line breaking and truncation passed to drawText come from
 * textLines and truncatesTail.
 */
#include "Platform/Kit/TextFieldCell.h"

#include "Platform/Kit/BezierPath.h"
#include "Platform/Kit/GraphicsContext.h"

#include <algorithm>

namespace Kit {

namespace {

constexpr double bezelInset = 3;
constexpr double textPadding = 2;

} // namespace

Rect TextFieldCell::titleRect(const Rect& bounds) const
{
    // Example: bezeled bounds of 100×22 give a 90×16 text rectangle (5 points in on each side, 3
    // on top and bottom).
    const double inset = bezeled_ || bordered_ ? bezelInset : 0;
    return bounds.insetBy(inset + textPadding, inset);
}

Size TextFieldCell::cellSize() const
{
    const double inset = bezeled_ || bordered_ ? bezelInset : 0;
    // Measuring the placeholder lets an empty field still size for its hint.
    const std::string text = stringValue().empty() ? placeholder_ : stringValue();
    if (singleLine_)
        return {font().widthOf(text) + 2 * (inset + textPadding), font().lineHeight() + 2 * inset};
    double width = 0;
    int lines = 0;
    // Each pass measures the piece before the next line feed; when no line feed is left, substr
    // runs to the end of the string.
    for (std::size_t start = 0;; ++lines) {
        const std::size_t end = text.find('\n', start);
        width = std::max(width, font().widthOf(std::string_view(text).substr(start, end - start)));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {width + 2 * (inset + textPadding), (lines + 1) * font().lineHeight() + 2 * inset};
}

TextLines TextFieldCell::textLines() const
{
    if (singleLine_)
        return TextLines::single;
    // Clipping and the head and middle truncation modes all fall back to breaking at line feeds
    // only.
    switch (lineBreakMode_) {
    case LineBreakMode::byWordWrapping:
        return TextLines::wordWrapping;
    case LineBreakMode::byCharWrapping:
        return TextLines::charWrapping;
    default:
        return TextLines::lineFeeds;
    }
}

bool TextFieldCell::truncatesTail() const
{
    // Head and middle truncation modes do not truncate here.
    return lineBreakMode_ == LineBreakMode::byTruncatingTail || truncatesLastLine_;
}

void TextFieldCell::draw(const Rect& bounds, bool drawText)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    if (drawsBackground_)
        context->fillRect(bounds, backgroundColor_);
    if (bezeled_ || bordered_)
        context->strokePath(BezierPath::rect(bounds.insetBy(0.5, 0.5)), Colour::separatorColor(), 1);
    // drawText is false while the field editor shows the text.
    if (!drawText)
        return;
    const Rect rect = titleRect(bounds);
    const std::string text = stringValue();
    if (text.empty()) {
        // Unless given its own colour, the placeholder uses the text colour at 35% alpha, whether
        // or not the cell is enabled.
        if (!placeholder_.empty())
            context->drawText(placeholder_, rect, placeholderFont_.value_or(font()),
                              placeholderColor_.value_or(textColor_.withAlphaComponent(0.35)), alignment(),
                              truncatesTail(), textLines());
        return;
    }
    Colour colour = textColor_;
    // Only the three label colours turn white on an emphasized background; any custom colour is
    // kept.
    if (backgroundStyle_ == BackgroundStyle::emphasized
        && (colour == Colour::labelColor() || colour == Colour::controlTextColor() || colour == Colour::textColor()))
        colour = Colour::whiteColor();
    // A disabled cell draws its text at 40% alpha.
    context->drawText(text, rect, font(), isEnabled() ? colour : colour.withAlphaComponent(0.4), alignment(),
                      truncatesTail(), textLines());
}

} // namespace Kit
