/*
 * Images are handles on a shared Representation that holds premultiplied pixels, whose device
 * pixel ratio is the number of pixels per point, next to a size in points. Copying an Image shares
 * that representation, while copy, tinted, resized and cropped make new ones. Pixels come blank
 * from a size, from image files, or from drawing. withSize and lockFocus both point a QPainter at
 * the pixels, wrap it in a GraphicsContext and make that current through a Scope, so drawing calls
 * land in the image until the painting ends. Point coordinates are y up, pixel rows top down.
 */
#include "Platform/Kit/Image.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Kit/GraphicsContextImpl.h"
#include "Platform/Kit/ImageRepresentation.h"
#include "Platform/Kit/QtBridge.h"

#include <cmath>

namespace Kit {

namespace {

QImage blank(Size size, double scale)
{
    // Rounds up to whole pixels, less a tiny amount, so a product like 15.0000000001 from
    // floating-point error gives 15 pixels, not 16.
    const int w = std::max(0, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    const int h = std::max(0, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    QImage pixels(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds no defined pixels, so it starts fully transparent.
    pixels.fill(Qt::transparent);
    pixels.setDevicePixelRatio(scale);
    return pixels;
}

} // namespace

Image::Image() : representation_(std::make_shared<Representation>()) {}

Image::Image(Size size, double scale) : representation_(std::make_shared<Representation>())
{
    // A scale that is zero, negative, NaN or infinite becomes 1.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    // An empty or non-finite size leaves the pixels null, so the image is invalid.
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return;
    representation_->pixels = blank(size, scale);
    representation_->size = size;
}

Image::Image(std::shared_ptr<Representation> representation) : representation_(std::move(representation)) {}

Image Image::withSize(Size size, bool flipped, const std::function<bool(const Rect&)>& handler, double scale)
{
    Image image(size, scale);
    if (!image.isValid())
        return image;
    // The painter and scope end when the function returns, so painting is finished once the caller
    // holds the image; the handler's result is not used.
    QPainter painter(&image.representation_->pixels);
    auto context = QtBridge::makeContext(painter, Rect({0, 0}, size), flipped);
    GraphicsContext::Scope scope(*context);
    handler(Rect({0, 0}, size));
    return image;
}

Image Image::fromFile(const std::filesystem::path& path)
{
    QImage pixels(QString::fromStdString(path.string()));
    if (pixels.isNull())
        return Image();
    const double scale = path.stem().string().ends_with("@2x") ? 2.0 : 1.0;
    return QtBridge::image(pixels, scale);
}

Image Image::named(std::string_view name)
{
    if (name.empty())
        return Image();
    const auto resources = Foundation::Bundle::main().resourcePath();
    // Each folder is searched fully before the next, trying the "@2x" file first; an unreadable
    // match falls through to the next candidate. Filesystem errors go to ec and count as no file.
    for (const auto& folder : {resources, resources / "Images"}) {
        for (const char* suffix : {"@2x.png", ".png"}) {
            const auto path = folder / (std::string(name) + suffix);
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec)) {
                Image image = fromFile(path);
                if (image.isValid())
                    return image;
            }
        }
    }
    return Image();
}

bool Image::isValid() const { return !representation_->pixels.isNull(); }
Size Image::size() const { return representation_->size; }

void Image::setSize(Size size)
{
    if (!isValid() || !(size.width > 0) || !(size.height > 0))
        return;
    representation_->size = size;
    // Keeps the pixels and changes how many make a point, taken from the width alone: 200 pixels
    // wide at size 100 gives ratio 2.
    representation_->pixels.setDevicePixelRatio(representation_->pixels.width() / size.width);
}

int Image::pixelsWide() const { return representation_->pixels.width(); }
int Image::pixelsHigh() const { return representation_->pixels.height(); }
bool Image::isTemplate() const { return representation_->isTemplate; }
void Image::setTemplate(bool value) { representation_->isTemplate = value; }
EdgeInsets Image::capInsets() const { return representation_->capInsets; }
void Image::setCapInsets(const EdgeInsets& insets) { representation_->capInsets = insets; }

Image Image::copy() const
{
    auto rep = std::make_shared<Representation>();
    // A deep copy of the pixels; the tint cache and any focus stay with the original.
    rep->pixels = representation_->pixels.copy();
    rep->pixels.setDevicePixelRatio(representation_->pixels.devicePixelRatio());
    rep->size = representation_->size;
    rep->isTemplate = representation_->isTemplate;
    rep->capInsets = representation_->capInsets;
    return Image(rep);
}

Image Image::tinted(const Colour& colour) const
{
    // A view draws its template image tinted at every paint: the last copy serves while nothing changed.
    const QColor fill = QtBridge::colour(colour);
    Representation& own = *representation_;
    // The cache is reused only if the colour matches, the image's own pixels are unchanged, and
    // the cached copy's pixels are unchanged too, since a caller may have drawn into a tinted
    // image it got earlier; QImage cache keys change when pixels are modified.
    if (own.tinted && own.tintColour == fill.rgba() && own.tintedFrom == own.pixels.cacheKey()
        && own.tintedPixels == own.tinted->pixels.cacheKey())
        return Image(own.tinted);
    Image out = copy();
    if (!out.isValid())
        return out;
    // The result is a plain coloured image, so it is not tinted again as a template.
    out.representation_->isTemplate = false;
    {
        QPainter painter(&out.representation_->pixels);
        // SourceIn keeps each pixel's alpha and replaces its colour with the fill; the rect is in
        // points, which the ratio maps onto every pixel.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size().width, size().height)), fill);
    }
    own.tinted = out.representation_;
    own.tintColour = fill.rgba();
    own.tintedFrom = own.pixels.cacheKey();
    own.tintedPixels = own.tinted->pixels.cacheKey();
    return out;
}

Image Image::resized(Size size) const
{
    // The resized image keeps the original's pixels per point; an invalid original gives a blank
    // image at ratio 1.
    const double scale = isValid() ? representation_->pixels.devicePixelRatio() : 1.0;
    Image out(size, scale);
    if (!out.isValid() || !isValid())
        return out;
    {
        QPainter painter(&out.representation_->pixels);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, size.width, size.height), representation_->pixels);
    }
    out.representation_->isTemplate = representation_->isTemplate;
    return out;
}

Image Image::cropped(int x, int y, int width, int height) const
{
    const QImage& pixels = representation_->pixels;
    // Coordinates are pixels from the top left; a rect reaching past any edge gives an empty
    // image. Comparing x with the width minus the rect's width avoids overflowing x + width.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x > pixels.width() - width || y > pixels.height() - height)
        return Image();
    QImage part = pixels.copy(x, y, width, height);
    part.setDevicePixelRatio(1);
    return QtBridge::image(part, 1);
}

void Image::draw(const Rect& destination, const Rect& source, CompositingOperation operation, double fraction) const
{
    // Without a current context nothing is drawn.
    if (auto* context = GraphicsContext::current())
        context->drawImage(*this, destination, source, operation, fraction);
}

void Image::lockFocus()
{
    auto& rep = *representation_;
    // A second lock while focused does nothing, and the first unlock ends it.
    if (rep.focus)
        return;
    // An empty image still takes the drawing, so that it never lands in the enclosing context.
    QImage* target = &rep.pixels;
    // The scratch image lives in the representation until unlockFocus clears it.
    if (!isValid()) {
        rep.discard = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        target = &rep.discard;
    }
    rep.focusPainter = std::make_unique<QPainter>(target);
    // Painter, context and scope are made in that order and released in reverse by unlockFocus;
    // the context takes the image's size in points and is not flipped.
    rep.focus = QtBridge::makeContext(*rep.focusPainter, Rect({0, 0}, rep.size), false);
    rep.focusScope = std::make_unique<GraphicsContext::Scope>(*rep.focus);
}

void Image::unlockFocus()
{
    auto& rep = *representation_;
    if (!rep.focus)
        return;
    // The scope goes first so the previous context is current again, and the painter last so
    // painting into the pixels ends once nothing refers to it.
    rep.focusScope.reset();
    rep.focus.reset();
    rep.focusPainter.reset();
    rep.discard = QImage();
}

Colour Image::colourAt(Point p) const
{
    const QImage& pixels = representation_->pixels;
    if (pixels.isNull())
        return Colour::clear();
    const double scale = pixels.devicePixelRatio();
    const int x = static_cast<int>(std::floor(p.x * scale));
    // Points are y up and rows top down: in a 10-point-high image at ratio 2 (20 rows), p.y 10
    // reads row 0, while p.y 0 gives row 20, just outside, and returns clear.
    const int y = static_cast<int>(std::floor((representation_->size.height - p.y) * scale));
    if (x < 0 || y < 0 || x >= pixels.width() || y >= pixels.height())
        return Colour::clear();
    const QColor c = pixels.pixelColor(x, y); // not premultiplied
    return QtBridge::colour(c);
}

bool Image::writePNG(const std::filesystem::path& path) const
{
    if (!isValid())
        return false;
    std::error_code ec;
    // Errors from creating the folders are ignored; the save's own result says whether the write
    // worked.
    std::filesystem::create_directories(path.parent_path(), ec);
    return representation_->pixels.save(QString::fromStdString(path.string()), "PNG");
}

} // namespace Kit
