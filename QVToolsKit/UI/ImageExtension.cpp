/*
 * Image helpers for tinting, cropping, rounding, masking and rotating. Most draw into a fresh
 * image through drawn(), while render() paints onto a copy. Tinting draws the image, then fills
 * its whole area with the colour under source-atop compositing, so the colour lands only where the
 * image already has pixels. Sizes are checked first: a zero, negative or non-finite size gives an
 * empty image or none.
 */
#include "QVToolsKit/UI/ImageExtension.h"

#include "Platform/Kit/AffineTransform.h"
#include "Platform/Kit/BezierPath.h"
#include "Platform/Kit/Button.h"
#include "Platform/Kit/GraphicsContext.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace QVToolsKit {

namespace {

using Kit::CompositingOperation;

bool usable(Kit::Size size)
{
    // NaN fails the comparisons, and isfinite also rejects infinity.
    return size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height);
}

// A new image of the size with `draw` run under its focus; empty, with nothing drawn, for a bad size.
Kit::Image drawn(Kit::Size size, const std::function<void(Kit::GraphicsContext&)>& draw, double scale = 1)
{
    if (!usable(size))
        return Kit::Image();
    Kit::Image out(size, scale);
    out.lockFocus();
    // Without a current context, the image is still returned, just with nothing drawn on it.
    if (auto* context = Kit::GraphicsContext::current())
        draw(*context);
    out.unlockFocus();
    return out;
}

double scaleOf(const Kit::Image& image)
{
    // For example, 200 pixels over a width of 100 gives scale 2. A zero width gives 1, avoiding a
    // division by zero.
    return image.size().width > 0 ? image.pixelsWide() / image.size().width : 1.0;
}

void fillAtop(Kit::GraphicsContext& context, Kit::Size size, const Kit::Colour& colour)
{
    context.setFillColor(colour);
    context.setCompositingOperation(CompositingOperation::sourceAtop);
    context.fillRect({0, 0, size.width, size.height}, colour);
}

} // namespace

Kit::Image withTintColor(const Kit::Image& image, const Kit::Colour& colour)
{
    Kit::Image source = image.copy();
    source.setTemplate(true);
    const Kit::Size size = source.size();
    Kit::Image out = drawn(
        size,
        [&](Kit::GraphicsContext& context) {
            source.draw({0, 0, size.width, size.height}, {}, CompositingOperation::sourceOver, 1.0);
            fillAtop(context, size, colour);
        },
        scaleOf(image));
    out.setTemplate(false);
    return out;
}

std::optional<Kit::Image> render(const Kit::Image& image, const Kit::Colour& colour)
{
    // The copy is changed in place, so it keeps the source's own size and scale.
    if (!image.isValid() || !usable(image.size()))
        return std::nullopt;
    Kit::Image copy = image.copy();
    copy.lockFocus();
    if (auto* context = Kit::GraphicsContext::current())
        fillAtop(*context, image.size(), colour);
    copy.unlockFocus();
    return copy;
}

void setImageTintColor(Kit::Button& button, const Kit::Colour& colour, std::optional<Kit::Size> size)
{
    const Kit::Image image = button.image();
    if (!image.isValid())
        return;
    // Without a size, the image is redrawn at its own size. With {16, 16}, it is scaled into a
    // 16×16 image.
    const Kit::Size target = size.value_or(image.size());
    if (!usable(target))
        return;
    button.setImage(drawn(
        target,
        [&](Kit::GraphicsContext& context) {
            image.draw({0, 0, target.width, target.height}, {}, CompositingOperation::sourceOver, 1.0);
            fillAtop(context, target, colour);
        },
        scaleOf(image)));
}

std::optional<Kit::Image> croppedCenterSquare(const Kit::Image& image, double side)
{
    if (!image.isValid() || !(side > 0))
        return std::nullopt;
    const int w = image.pixelsWide();
    const int h = image.pixelsHigh();
    const int square = std::min(w, h);
    // Floored, so that an odd difference still leaves a square inside the pixels.
    const Kit::Image cut = image.cropped((w - square) / 2, (h - square) / 2, square, square);
    if (!cut.isValid())
        return std::nullopt;
    // Drawn at the default scale 1, unlike the other helpers, which take the source's scale. Copy
    // compositing replaces the destination outright.
    return drawn({side, side}, [&](Kit::GraphicsContext&) {
        cut.draw({0, 0, side, side}, {}, CompositingOperation::copy, 1.0);
    });
}

Kit::Image rounded(const Kit::Image& image)
{
    const Kit::Size size = image.size();
    if (!image.isValid())
        return Kit::Image();
    return drawn(
        size,
        [&](Kit::GraphicsContext& context) {
            // Clips to the oval inscribed in the bounds, so a square image becomes a circle and a
            // wider one an ellipse.
            context.clip(Kit::BezierPath::oval({0, 0, size.width, size.height}));
            image.draw({0, 0, size.width, size.height}, {0, 0, size.width, size.height},
                       CompositingOperation::sourceOver, 1.0);
        },
        scaleOf(image));
}

Kit::Image maskImage(double cornerRadius, const Kit::Colour& fillColor)
{
    const double r = cornerRadius;
    // Zero, negative, NaN and infinite radii all give an empty image.
    if (!(r > 0) || !std::isfinite(r))
        return Kit::Image();
    // For r = 8, this draws a 16×16 image filled with a rounded rectangle of radius 8 on a clear
    // background.
    Kit::Image image = Kit::Image::withSize({2 * r, 2 * r}, false, [&](const Kit::Rect& rect) {
        if (auto* context = Kit::GraphicsContext::current()) {
            context->fillRect(rect, Kit::Colour::clear());
            context->fillPath(Kit::BezierPath::roundedRect(rect, r, r), fillColor);
        }
        return true;
    });
    // Insets of r on every side leave the corners as caps around a zero-size middle.
    image.setCapInsets({r, r, r, r});
    return image;
}

Kit::Image rotate(const Kit::Image& image, int angle)
{
    // Normalises the angle into 0–359: -90 becomes 270 and 450 becomes 90.
    int d = angle % 360;
    if (d < 0)
        d += 360;
    // Zero and angles that are not a multiple of 90 return the input unchanged.
    if (d == 0 || d % 90 != 0)
        return image;
    const Kit::Size size = image.size();
    // Quarter turns swap width and height, so a 100×50 image at 90 needs a 50×100 canvas.
    const Kit::Size turned = d == 180 ? size : Kit::Size {size.height, size.width};
    const auto transform =
        Kit::AffineTransform::rotation((360 - d) * std::numbers::pi / 180)
            .concatenating(Kit::AffineTransform::translation(turned.width * 0.5, turned.height * 0.5));
    return drawn(
        turned,
        [&](Kit::GraphicsContext& context) {
            context.concat(transform);
            // The image is drawn centred on the origin, and the transform turns it and moves it to
            // the canvas centre, so it fills the turned canvas.
            image.draw({-size.width * 0.5, -size.height * 0.5, size.width, size.height},
                       {0, 0, size.width, size.height}, CompositingOperation::copy, 1.0);
        },
        scaleOf(image));
}

} // namespace QVToolsKit
