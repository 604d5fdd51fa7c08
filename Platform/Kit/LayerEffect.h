#pragma once

#include "Platform/Foundation/TestAccess.h"
#include "Platform/Kit/KitExport.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QMarginsF>
#include <QRegion>
#include <QTransform>

#include <optional>

namespace Kit {
class View;
struct LayerProperties;
namespace detail {

// Group compositing for a view: the layer's mask (or rounded bounds clipping subviews), shadow,
// opacity and transform applied to the view with its subviews. Installed only while needed.
// Where the layer shows its pixels in place (no transform), the view rendered with its subviews and
// masked is kept between paints, and a paint renders again only the part Qt repaints: a subview that
// changes costs its own rectangle, not the view's.
// A paint takes one of three paths: straight into the device where the mask lets the repaint through
// whole, through the kept pictures, or the whole view again from Qt's source pixmap (where the painter
// does not map the widget in place, or while a test turns the kept pictures off).
// The mask is rendered again only after refresh() or when the widget's size or scale changes. Every
// change of the view's own layer refreshes, the display link's frames of its animations included (an
// animated corner radius or mask clips at each frame's value); the display cycle's pass that moves the
// widgets along the animations does not, nor does a change of a subview, which renders again only what
// Qt repaints, through the kept mask.
class AERLO_KIT_EXPORT LayerEffect : public QGraphicsEffect {
public:
    explicit LayerEffect(View& view);
    // The layer changed: a repaint of the widget, which reaches as far as the layer paints (its bounding
    // rect is the widget's: telling Qt it changed would repaint the whole superview), the mask rendered again.
    void refresh()
    {
        maskStale_ = true;
        update();
    }

    // Whether the view needs group compositing with these presentation values.
    static bool isNeeded(const View& view, const LayerProperties& presentation);
    // The layer's position and transform as a transform of the view's frame space (y down, origin at
    // the frame's top left).
    static QTransform widgetTransform(const View& view, const LayerProperties& presentation);
    // How far the transformed layer and its shadow reach beyond the frame on each side.
    static QMarginsF overhang(const View& view, const LayerProperties& presentation);
    // Paints `source` (the view's widget rendered with its subviews, its top left at `origin` in widget
    // coordinates) into `painter` (in widget coordinates) as the layer composites it. Used by the
    // effect and by snapshots.
    static void composite(QPainter& painter, const QImage& source, QPointF origin, const View& view);
    // Device pixels rendered or masked again by the paints since the effect was made (tests).
    long long renderedPixels() const { return renderedPixels_; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    friend struct ::TestAccess;
    // False paints every time the whole view again and in one piece, as the plain effect does; the kept
    // pictures stay as they were, so nothing may change unpainted meanwhile.
    static void setKeepsPicturesForTesting(bool keeps);

    // Whether the layer's mask (or its rounded bounds) clips the view with its subviews.
    static bool masks(const View& view, const LayerProperties& presentation);
    // The layer's mask for a picture of `size` device pixels at `dpr`, the view's widget from `origin` on.
    static QImage maskImage(QSize size, double dpr, QPointF origin, const View& view,
                            const LayerProperties& presentation);
    // The masked picture as the layer shows it: transform, opacity and shadow. Of a layer in place without
    // a shadow only `part` (widget points, whole device pixels) is drawn, rectangle by rectangle, where given.
    static void paintMasked(QPainter& painter, const QImage& image, QPointF origin, const View& view,
                            const LayerProperties& presentation, const QRegion& part = {});
    // Renders the part of the widget the painter's device repaints into the kept pictures; false where
    // the painter does not map the widget to whole device pixels in place.
    bool updateKept(QPainter& painter, const LayerProperties& presentation);
    // Whether the painter maps the widget to whole device pixels in place.
    static bool mapsInPlace(const QPainter& painter);
    // The part of the widget the painter's device repaints, in widget points (none: not known).
    std::optional<QRegion> repaintedPart(QPainter& painter) const;
    // The repaint (widget points) where it lies where the layer's mask lets every pixel through whole and the
    // layer shows in place as it is: the view then paints straight into the device, past the kept pictures
    // (noted in `unkept_`, rendered again by the next paint that uses them).
    std::optional<QRegion> paintThrough(QPainter& painter, const LayerProperties& presentation);

    View& view_;
    // The widget with its subviews, the layer's mask at that size and the two combined, in device pixels.
    QImage source_;
    QImage mask_;
    QImage masked_;
    // The part of the widget the last paint rendered again.
    QRegion repainted_;
    // What paints straight into the device drew, not yet in the kept pictures.
    QRegion unkept_;
    // Where the mask is known to let every pixel through whole (widget points).
    QRegion opaque_;
    bool maskStale_ = true;
    long long renderedPixels_ = 0;
    static bool keepsPictures_;
};

} // namespace detail
} // namespace Kit
