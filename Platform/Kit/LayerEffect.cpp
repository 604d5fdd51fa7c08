/*
 * Draws a view's widget with its layer's effects: the mask or rounded corners, opacity, shadow and
 * transform, all read from the layer's presentation properties. draw tries three ways in turn. It
 * first paints the widget straight through where the mask is known to be fully opaque over the
 * repainted part. Next come the kept pictures (source_, mask_ and masked_), which updateKept
 * brings up to date only where the device repaints; last, the effect's source pixmap goes through
 * composite. paintMasked does the final drawing for the last two, and overhang says how far past
 * its frame the widget must reach so shadow and transform fit. The first two ways run only while
 * keepsPictures_ is set; it starts true and changes only through setKeepsPicturesForTesting.
 */
#include "Platform/Kit/LayerEffect.h"

#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/QtBridge.h"
#include "Platform/Kit/View.h"
#include "Platform/Kit/ViewWidget.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <optional>
#include <vector>

namespace Kit::detail {

namespace {

// Three box blurs of one channel approximate a Gaussian of `sigma` pixels.
void blurAlpha(QImage& alpha, double sigma)
{
    // A sigma of 0.3 pixels or less, or NaN, leaves the channel as it is.
    if (!(sigma > 0.3))
        return;
    const int w = alpha.width();
    const int h = alpha.height();
    // Box radius from sigma: sigma 4 gives 3.48, rounded to 3, a window of 7 pixels; never below
    // 1.
    const int r = std::max(1, static_cast<int>(std::lround(sigma * 0.87)));
    // Each row or column is copied out first because results are written back in place while the
    // sliding sum still needs the old values.
    std::vector<int> line(static_cast<std::size_t>(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& { return horizontal ? alpha.scanLine(l)[i] : alpha.scanLine(i)[l]; };
            for (int i = 0; i < n; ++i)
                line[static_cast<std::size_t>(i)] = at(i);
            int sum = 0;
            // Pixels beyond the edges count as zero, so the blur fades towards the borders.
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < n) ? line[static_cast<std::size_t>(i)] : 0;
            for (int i = 0; i < n; ++i) {
                // A sliding window: the average is written, then the value leaving on the left is
                // dropped and the one entering on the right added; integer division rounds down.
                at(i) = static_cast<uchar>(sum / (2 * r + 1));
                const int out = i - r;
                const int in = i + r + 1;
                sum -= (out >= 0) ? line[static_cast<std::size_t>(out)] : 0;
                sum += (in < n) ? line[static_cast<std::size_t>(in)] : 0;
            }
        }
    };
    // Horizontal and vertical passes alternate three times, giving the three box blurs in each
    // direction.
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// Device rows of a band in which a small picture is drawn, and the height up to which it is.
constexpr double bandRows = 16;
constexpr int bandedHeight = 256;

double shadowMargin(const LayerProperties& p)
{
    if (!(p.shadowOpacity > 0) || !p.shadowColor)
        return 0;
    // Three radii of blur plus the larger offset component, rounded up: radius 4 and offset (2,
    // −5) need 17 points; no visible shadow needs none.
    return std::ceil(p.shadowRadius * 3 + std::max(std::fabs(p.shadowOffset.width), std::fabs(p.shadowOffset.height)));
}

} // namespace

bool LayerEffect::keepsPictures_ = true;

LayerEffect::LayerEffect(View& view) : view_(view) {}

void LayerEffect::setKeepsPicturesForTesting(bool keeps) { keepsPictures_ = keeps; }

bool LayerEffect::isNeeded(const View& view, const LayerProperties& p)
{
    // Rounded clipping needs the effect only when there are subviews to clip; any transform or
    // position that moves the widget needs it too.
    return view.layer().mask() || (p.masksToBounds && p.cornerRadius > 0 && !view.subviews().empty()) || p.opacity < 1
           || (p.shadowOpacity > 0 && p.shadowColor) || !widgetTransform(view, p).isIdentity();
}

QTransform LayerEffect::widgetTransform(const View& view, const LayerProperties& p)
{
    const Rect f = view.frame();
    const bool superFlipped = view.superview() && view.superview()->isFlipped();
    const double ax = p.anchorPoint.x * f.width();
    // The anchor in the widget's y-down points; in a view that is not flipped the layer's y runs
    // up, so it is measured from the bottom.
    const double ay = view.isFlipped() ? p.anchorPoint.y * f.height() : (1 - p.anchorPoint.y) * f.height();
    const Point modelPosition {f.x() + p.anchorPoint.x * f.width(), f.y() + p.anchorPoint.y * f.height()};
    const double dx = p.position.x - modelPosition.x;
    // How far the presentation position sits from where the frame puts the anchor, negated in y
    // when the superview is not flipped.
    const double dy = superFlipped ? p.position.y - modelPosition.y : -(p.position.y - modelPosition.y);
    const AffineTransform& t = p.transform;
    // The y-up transform seen in y-down coordinates: positive angles still turn counter-clockwise on screen.
    const QTransform down(t.a, -t.b, -t.c, t.d, t.tx, -t.ty);
    // Moves the anchor to the origin, applies the transform there, moves it back and adds the
    // offset: a 100 by 40 frame with anchor (0.5, 0.5) turns about (50, 20), and with no offset
    // and an identity transform q is the identity.
    QTransform q = QTransform::fromTranslate(-ax, -ay) * down * QTransform::fromTranslate(ax + dx, ay + dy);
    // Drop rounding noise so an untouched layer needs no effect.
    auto clean = [](double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; };
    return QTransform(clean(q.m11()), clean(q.m12()), clean(q.m21()), clean(q.m22()), clean(q.dx()), clean(q.dy()));
}

bool LayerEffect::masks(const View& view, const LayerProperties& p)
{
    return view.layer().mask() || (p.masksToBounds && p.cornerRadius > 0);
}

QImage LayerEffect::maskImage(QSize size, double dpr, QPointF origin, const View& view, const LayerProperties& p)
{
    // Built at the given pixel size and ratio; only its alpha matters, since callers apply it with
    // DestinationIn.
    auto* widget = static_cast<ViewWidget*>(view.qtWidget());
    QImage mask(size, QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(dpr);
    mask.fill(Qt::transparent);
    QPainter mp(&mask);
    mp.setRenderHint(QPainter::Antialiasing);
    // Shifted so the view's bounds land at the widget's content origin, less the image's origin.
    mp.translate(-origin + widget->contentOrigin);
    auto context = QtBridge::makeContext(mp, view.bounds(), view.isFlipped());
    GraphicsContext::Scope scope(*context);
    // The mask layer draws if set; otherwise the rounded bounds are filled solid.
    if (auto maskLayer = view.layer().mask())
        maskLayer->render(*context);
    else
        context->fillPath(Layer::roundedBoundsPath(p), Colour::black());
    return mask;
}

void LayerEffect::composite(QPainter& painter, const QImage& sourceImage, QPointF origin, const View& view)
{
    // Presentation values, so running animations show.
    const LayerProperties p = view.layer().presentation();
    if (p.hidden)
        return;
    QImage image = sourceImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (masks(view, p)) {
        QPainter ip(&image);
        // DestinationIn keeps each image pixel scaled by the mask's alpha at that spot.
        ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        ip.drawImage(QPointF(0, 0), maskImage(image.size(), image.devicePixelRatio(), origin, view, p));
    }
    // No region is passed, so the whole image is drawn.
    paintMasked(painter, image, origin, view, p);
}

void LayerEffect::paintMasked(QPainter& painter, const QImage& image, QPointF origin, const View& view,
                              const LayerProperties& p, const QRegion& part)
{
    const double dpr = image.devicePixelRatio();
    auto* widget = static_cast<ViewWidget*>(view.qtWidget());
    painter.save();
    // The transform before the layer's, kept for the bands below.
    const QTransform outer = painter.transform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF content = widget->contentOrigin;
    // The layer transform is applied about the content origin and combined with the painter's
    // existing transform.
    painter.setTransform(QTransform::fromTranslate(-content.x(), -content.y()) * widgetTransform(view, p)
                             * QTransform::fromTranslate(content.x(), content.y()),
                         true);
    painter.setOpacity(painter.opacity() * std::clamp(p.opacity, 0.0, 1.0));
    if (p.shadowOpacity > 0 && p.shadowColor) {
        // The blur reaches about three radii, plus two pixels of slack: radius 4 at ratio 2 pads
        // 26 pixels, 13 points, on each side, and the blur below uses sigma 4.
        const int pad = static_cast<int>(std::ceil(p.shadowRadius * 3 * dpr)) + 2;
        QImage alpha(image.width() + 2 * pad, image.height() + 2 * pad, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter ap(&alpha);
            // Pixel for pixel: both images in device pixels.
            QImage coverage = image.convertToFormat(QImage::Format_Alpha8);
            coverage.setDevicePixelRatio(1);
            ap.drawImage(QPoint(pad, pad), coverage);
        }
        blurAlpha(alpha, p.shadowRadius * dpr / 2);
        QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        // Shadow colour everywhere, then cut to the blurred alpha with DestinationIn.
        shadow.fill(QtBridge::colour(*p.shadowColor));
        {
            QPainter sp(&shadow);
            sp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            sp.drawImage(QPoint(0, 0), alpha);
        }
        shadow.setDevicePixelRatio(dpr);
        painter.save();
        painter.setOpacity(painter.opacity() * std::clamp(p.shadowOpacity, 0.0, 1.0));
        // Offsets are y up, so y is negated in a widget that is not flipped; the pad is taken back
        // off in points.
        const QPointF shift(p.shadowOffset.width, view.isFlipped() ? p.shadowOffset.height : -p.shadowOffset.height);
        painter.drawImage(origin + shift - QPointF(pad / dpr, pad / dpr), shadow);
        painter.restore();
    }
    // Without shadow or transform each image pixel lands where it was taken from.
    const bool inPlace = !(p.shadowOpacity > 0 && p.shadowColor) && widgetTransform(view, p).isIdentity();
    // Only then, and at a whole-number ratio, can each rectangle of the region copy the matching
    // pixels, its points times the ratio; otherwise the whole image is drawn.
    if (!part.isEmpty() && inPlace && dpr == std::round(dpr)) {
        for (const QRect& r : part)
            painter.drawImage(QRectF(r).translated(origin), image,
                              QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    } else if (keepsPictures_ && !inPlace && image.height() <= bandedHeight) {
        // Qt's raster engine hands a fill of more than about a hundred spans to its thread pool; for a small
        // turned picture (its edges make several spans a row) that costs more than the fill. Bands of rows,
        // clipped in the widget's space, stay on this thread and draw the same pixels.
        const QTransform inner = painter.transform();
        // Band height in points for at most 16 device rows, floored and at least 1: ratio 2 gives
        // 8 points, ratio 3 gives 5.
        const double band = std::max(1.0, std::floor(bandRows / dpr));
        // The picture's area after the layer transform, taken back into the space before it, where
        // the bands are laid.
        const QRectF area = outer.inverted().mapRect(inner.mapRect(QRectF(origin, QSizeF(image.size()) / dpr)));
        for (double top = std::floor(area.top()); top < area.bottom(); top += band) {
            painter.save();
            painter.setTransform(outer);
            // Each band clips in that outer space, one point wider than the area to cover
            // rounding, and the whole image is drawn under the inner transform; the clip keeps
            // just the band's rows.
            painter.setClipRect(QRectF(std::floor(area.left()), top, std::ceil(area.width()) + 1, band),
                                Qt::IntersectClip);
            painter.setTransform(inner);
            painter.drawImage(origin, image);
            painter.restore();
        }
    } else {
        painter.drawImage(origin, image);
    }
    painter.restore();
}

QMarginsF LayerEffect::overhang(const View& view, const LayerProperties& p)
{
    const Rect f = view.frame();
    const QRectF frame(0, 0, f.width(), f.height());
    const double m = shadowMargin(p);
    // The frame grown by the shadow margin, united below with the same rect after the layer
    // transform.
    QRectF reach = frame.adjusted(-m, -m, m, m);
    const QTransform t = widgetTransform(view, p);
    if (!t.isIdentity())
        reach = reach.united(t.mapRect(frame.adjusted(-m, -m, m, m)));
    if (view.layer().repeatingCycle()) {
        // A layer that turns for ever sweeps the circle about its anchor: the widget keeps that size while it
        // turns, and a frame moves nothing but the picture.
        const QPointF anchor =
            t.map(QPointF(p.anchorPoint.x * f.width(),
                          view.isFlipped() ? p.anchorPoint.y * f.height() : (1 - p.anchorPoint.y) * f.height()));
        // The radius is the distance from the turned anchor to the farthest grown corner, so every
        // angle of the turn fits inside the circle.
        double radius = 0;
        const QRectF outer = frame.adjusted(-m, -m, m, m);
        for (const QPointF corner : {outer.topLeft(), outer.topRight(), outer.bottomLeft(), outer.bottomRight()})
            radius = std::max(radius, std::hypot(t.map(corner).x() - anchor.x(), t.map(corner).y() - anchor.y()));
        reach = reach.united(QRectF(anchor.x() - radius, anchor.y() - radius, 2 * radius, 2 * radius));
    }
    // Each side's margin is how far the reach passes the frame there, never negative: no transform
    // and a shadow margin of 17 give 17 on every side.
    return QMarginsF(std::max(0.0, -reach.left()), std::max(0.0, -reach.top()),
                     std::max(0.0, reach.right() - frame.right()), std::max(0.0, reach.bottom() - frame.bottom()));
}

QRectF LayerEffect::boundingRectFor(const QRectF& rect) const
{
    // The widget already reaches as far as the layer paints.
    return rect;
}

bool LayerEffect::mapsInPlace(const QPainter& painter)
{
    // Only a paint engine with a pure translation by whole numbers counts, so regions worked out
    // from the device clip line up with the widget's points.
    const QTransform world = painter.worldTransform();
    return painter.paintEngine() && world.type() <= QTransform::TxTranslate && world.dx() == std::round(world.dx())
           && world.dy() == std::round(world.dy());
}

std::optional<QRegion> LayerEffect::repaintedPart(QPainter& painter) const
{
    // The system clip holds the device pixels being repainted; when it is empty there is nothing
    // to go on and nullopt is returned.
    const QRegion clip = painter.paintEngine()->systemClip();
    if (clip.isEmpty())
        return std::nullopt;
    QWidget* widget = view_.qtWidget();
    const double dpr = painter.device()->devicePixelRatioF();
    const QTransform world = painter.worldTransform();
    // At a fractional ratio a point wider on each side: rendering more than changed draws the same pixels
    // again.
    const double x = world.dx() * dpr;
    const double y = world.dy() * dpr;
    // At ratio 1.5 with no translation, a clip from pixel 3 to 6 covers points 2 to 4, widened to
    // 1 to 5.
    const int margin = dpr == std::round(dpr) ? 0 : 1;
    QRegion part;
    for (const QRect& r : clip) {
        const int left = static_cast<int>(std::floor((r.x() - x) / dpr)) - margin;
        const int top = static_cast<int>(std::floor((r.y() - y) / dpr)) - margin;
        const int right = static_cast<int>(std::ceil((r.x() + r.width() - x) / dpr)) + margin;
        const int bottom = static_cast<int>(std::ceil((r.y() + r.height() - y) / dpr)) + margin;
        part += QRect(left, top, right - left, bottom - top);
    }
    // Clamped to the widget's area.
    return part & QRect(QPoint(0, 0), widget->size());
}

std::optional<QRegion> LayerEffect::paintThrough(QPainter& painter, const LayerProperties& p)
{
    // Only a mask alone qualifies: opacity, shadow or transform change pixels the widget would
    // paint directly, and the painter must also map in place.
    if (!masks(view_, p) || p.opacity < 1 || (p.shadowOpacity > 0 && p.shadowColor)
        || !widgetTransform(view_, p).isIdentity() || !mapsInPlace(painter))
        return std::nullopt;
    const double dpr = painter.device()->devicePixelRatioF();
    // The mask must be the one updateKept built for the current size and ratio; otherwise nothing
    // is known about its alpha.
    if (maskStale_ || mask_.size() != view_.qtWidget()->size() * dpr || mask_.devicePixelRatio() != dpr)
        return std::nullopt;
    const std::optional<QRegion> part = repaintedPart(painter);
    if (!part || part->isEmpty())
        return std::nullopt;
    // Only where the mask lets every pixel through whole; a part found so once needs no second look.
    const QRect pixels(QPoint(0, 0), mask_.size());
    for (const QRect& r : *part - opaque_) {
        // Each rect in device pixels, rounded out with one pixel of slack and clamped to the mask.
        const QRect device =
            QRect(static_cast<int>(std::floor(r.x() * dpr)), static_cast<int>(std::floor(r.y() * dpr)),
                  static_cast<int>(std::ceil(r.width() * dpr)) + 1, static_cast<int>(std::ceil(r.height() * dpr)) + 1)
            & pixels;
        for (int y = device.top(); y <= device.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(mask_.constScanLine(y));
            // Any pixel short of full alpha means the mask would change what is drawn, so the
            // caller takes the next way.
            for (int x = device.left(); x <= device.right(); ++x)
                if (qAlpha(line[x]) != 255)
                    return std::nullopt;
        }
    }
    // unkept_ marks the part for re-rendering into source_ next time, since painting straight
    // through left the kept picture out of date there.
    opaque_ += *part;
    unkept_ += *part;
    return part;
}

bool LayerEffect::updateKept(QPainter& painter, const LayerProperties& p)
{
    // A scaled, turned or fractional world transform makes the kept pictures unusable, so the
    // caller falls back to the source pixmap.
    if (!mapsInPlace(painter))
        return false;
    QWidget* widget = view_.qtWidget();
    const double dpr = painter.device()->devicePixelRatioF();
    // The size the effect's source pixmap has.
    const QSize size = widget->size() * dpr;
    const QRect all(QPoint(0, 0), widget->size());
    // A turned or moved layer shows every source pixel elsewhere: the repainted part says nothing of it.
    const bool moved =
        source_.size() != size || source_.devicePixelRatio() != dpr || !widgetTransform(view_, p).isIdentity();
    const std::optional<QRegion> part = moved ? std::nullopt : repaintedPart(painter);
    // What the device repaints, in the widget's points, with what earlier paints drew past the kept pictures.
    QRegion dirty;
    // With no usable region the source picture is made anew and rendered in full.
    if (!part) {
        source_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        source_.setDevicePixelRatio(dpr);
        dirty = all;
    } else {
        dirty = *part | (unkept_ & all);
    }
    unkept_ = QRegion();
    // Saved so paintMasked draws only the repainted region.
    repainted_ = dirty;
    if (!dirty.isEmpty()) {
        {
            QPainter clear(&source_);
            // Source mode writes transparency outright, clearing the old pixels before the widget
            // renders over them.
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            for (const QRect& r : dirty)
                clear.fillRect(r, Qt::transparent);
        }
        // Inside the effect's paint the widget renders without the effect, as for the source pixmap.
        widget->render(&source_, dirty.boundingRect().topLeft(), dirty, QWidget::DrawChildren);
        // renderedPixels_ adds up the device pixels rendered.
        for (const QRect& r : dirty)
            renderedPixels_ += std::llround(r.width() * dpr) * std::llround(r.height() * dpr);
    }
    // Without a mask source_ is the finished picture and the mask images are dropped.
    if (!masks(view_, p)) {
        masked_ = QImage();
        mask_ = QImage();
        return true;
    }
    // A stale or mis-sized mask is rebuilt, masked_ made again in full, and opaque_ emptied since
    // it was found against the old mask.
    if (maskStale_ || mask_.size() != size || mask_.devicePixelRatio() != dpr || masked_.size() != size) {
        mask_ = maskImage(size, dpr, QPointF(0, 0), view_, p);
        opaque_ = QRegion();
        maskStale_ = false;
        renderedPixels_ += static_cast<long long>(size.width()) * size.height();
        masked_ = source_.copy();
        QPainter ip(&masked_);
        ip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        ip.drawImage(QPointF(0, 0), mask_);
        return true;
    }
    if (dirty.isEmpty())
        return true;
    // The dirty part again, pixel for pixel: the images seen at one device pixel a point.
    QRegion pixels;
    // Points to device pixels, rounded outwards.
    for (const QRect& r : dirty) {
        const int left = static_cast<int>(std::floor(r.x() * dpr));
        const int top = static_cast<int>(std::floor(r.y() * dpr));
        pixels += QRect(left, top, static_cast<int>(std::ceil((r.x() + r.width()) * dpr)) - left,
                        static_cast<int>(std::ceil((r.y() + r.height()) * dpr)) - top);
    }
    // A view over the same bytes at ratio 1, so painter coordinates are device pixels.
    auto atOnePixel = [](const QImage& image) {
        return QImage(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    };
    // Wraps masked_'s own memory, so drawing into out updates masked_ in place.
    QImage out(masked_.bits(), masked_.width(), masked_.height(), masked_.bytesPerLine(), masked_.format());
    const QImage source = atOnePixel(source_);
    const QImage mask = atOnePixel(mask_);
    QPainter op(&out);
    // Rectangle by rectangle: a clip would still make the painter walk every row of the picture.
    for (const QRect& r : pixels& QRect(QPoint(0, 0), size)) {
        // Source copies the fresh pixels, then DestinationIn applies the mask to just that
        // rectangle.
        op.setCompositionMode(QPainter::CompositionMode_Source);
        op.drawImage(r.topLeft(), source, r);
        op.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        op.drawImage(r.topLeft(), mask, r);
    }
    return true;
}

void LayerEffect::draw(QPainter* painter)
{
    // Hidden layers draw nothing.
    const LayerProperties p = view_.layer().presentation();
    if (p.hidden)
        return;
    if (const std::optional<QRegion> part = keepsPictures_ ? paintThrough(*painter, p) : std::nullopt) {
        // Through the painter, so that effects of subviews paint with it; inside the effect's paint the
        // widget renders without the effect.
        view_.qtWidget()->render(painter, part->boundingRect().topLeft(), *part, QWidget::DrawChildren);
        return;
    }
    if (keepsPictures_ && updateKept(*painter, p)) {
        // The masked picture if there is a mask, else the source, limited to the region repainted
        // this time.
        paintMasked(*painter, masks(view_, p) ? masked_ : source_, QPointF(0, 0), view_, p, repainted_);
        return;
    }
    // Device coordinates: the pixmap has device pixels, its offset lies in the device's logical space.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    QImage image = pixmap.toImage();
    image.setDevicePixelRatio(painter->device()->devicePixelRatioF());
    // The offset is in the device's logical space; the inverse world transform takes it into the
    // painter's coordinates.
    composite(*painter, image, painter->worldTransform().inverted().map(QPointF(offset)), view_);
}

} // namespace Kit::detail
