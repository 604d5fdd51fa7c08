/*
 * Wraps a QPainter in a drawing context whose state lives on a stack in Impl. Setters only edit
 * the current entry, and each draw call copies transform, compositing, opacity and render hints
 * into the painter through prepare just before painting. saveGraphicsState and
 * restoreGraphicsState keep that stack and the painter's own save stack in step, so clips set on
 * the painter come back with the state. The context current on a thread is a thread-local pointer
 * that Scope objects set and restore in nested order. Text and images go through prepareUpright,
 * which undoes a mirroring matrix so they never appear upside down.
 */
#include "Platform/Kit/GraphicsContext.h"

#include "Platform/Kit/GraphicsContextImpl.h"
#include "Platform/Kit/Image.h"
#include "Platform/Kit/QtBridge.h"

#include <QFontMetricsF>
#include <QLinearGradient>

namespace Kit {

namespace {
// One per thread; null until a Scope is alive on that thread, so current() can return null.
thread_local GraphicsContext* currentContext = nullptr;
}

// Needed before every draw because state changes only touch the stack, and a restore or another
// draw may have left the painter with other settings. Opacity is the product of the base and the
// state's alpha, e.g. 0.5 × 0.4 draws at 0.2.
void GraphicsContext::Impl::prepare(CompositingOperation operation)
{
    painter->setTransform(matrix());
    painter->setCompositionMode(QtBridge::compositionMode(operation));
    painter->setOpacity(baseOpacity * state().alpha);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void GraphicsContext::Impl::prepareUpright(const Rect& r, CompositingOperation operation)
{
    prepare(operation);
    const QTransform m = matrix();
    // A negative determinant means the matrix mirrors. The extra flip maps y to 2·r.y + r.height −
    // y, which swaps the rect's top and bottom edges (r.y 10, height 20: 10 becomes 30 and 30
    // becomes 10), so the content fills the same area but reads upright.
    if (m.determinant() < 0)
        painter->setTransform(QTransform(1, 0, 0, -1, 0, 2 * r.y() + r.height()) * m);
}

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GraphicsContext::~GraphicsContext() = default;

GraphicsContext* GraphicsContext::current() { return currentContext; }

// The previous pointer comes back in the destructor, so scopes must end in reverse order of
// creation.
GraphicsContext::Scope::Scope(GraphicsContext& context) : previous_(currentContext) { currentContext = &context; }
GraphicsContext::Scope::~Scope() { currentContext = previous_; }

bool GraphicsContext::isFlipped() const { return impl_->flipped; }

void GraphicsContext::saveGraphicsState()
{
    // A copy of the current state is pushed and the painter saved at the same time, so both stacks
    // keep the same depth.
    impl_->stack.push_back(impl_->state());
    impl_->painter->save();
}

void GraphicsContext::restoreGraphicsState()
{
    // The first entry is never popped, so the getters always find a state; an unbalanced restore
    // is ignored and leaves the painter's save stack untouched too.
    if (impl_->stack.size() <= 1)
        return;
    impl_->stack.pop_back();
    impl_->painter->restore();
}

void GraphicsContext::concat(const AffineTransform& t)
{
    // In QTransform's order t * user applies t first, so the new transform acts in the current
    // user coordinates.
    impl_->state().user = QtBridge::transform(t) * impl_->state().user;
}

void GraphicsContext::translate(double dx, double dy) { concat(AffineTransform::translation(dx, dy)); }

void GraphicsContext::clip(const BezierPath& path)
{
    // The painter's transform may be left over from an earlier draw; setting it first makes the
    // path read in current user coordinates. Intersecting means a clip only narrows; only
    // restoreGraphicsState widens it again.
    impl_->painter->setTransform(impl_->matrix());
    impl_->painter->setClipPath(QtBridge::path(path), Qt::IntersectClip);
}

void GraphicsContext::clipToRect(const Rect& rect) { clip(BezierPath::rect(rect)); }

Colour GraphicsContext::fillColor() const { return impl_->stack.back().fill; }
void GraphicsContext::setFillColor(const Colour& c) { impl_->state().fill = c; }
Colour GraphicsContext::strokeColor() const { return impl_->stack.back().stroke; }
void GraphicsContext::setStrokeColor(const Colour& c) { impl_->state().stroke = c; }
CompositingOperation GraphicsContext::compositingOperation() const { return impl_->stack.back().operation; }
void GraphicsContext::setCompositingOperation(CompositingOperation op) { impl_->state().operation = op; }
double GraphicsContext::alpha() const { return impl_->stack.back().alpha; }
void GraphicsContext::setAlpha(double alpha) { impl_->state().alpha = std::clamp(alpha, 0.0, 1.0); }

void GraphicsContext::fillRect(const Rect& rect, const Colour& colour) { fillPath(BezierPath::rect(rect), colour); }

void GraphicsContext::fillPath(const BezierPath& path, const Colour& colour)
{
    impl_->prepare(impl_->state().operation);
    impl_->painter->fillPath(QtBridge::path(path), QtBridge::colour(colour));
}

void GraphicsContext::strokePath(const BezierPath& path, const Colour& colour, double lineWidth)
{
    // Written as a negation so zero, negative and NaN widths all draw nothing.
    if (!(lineWidth > 0))
        return;
    impl_->prepare(impl_->state().operation);
    QPen pen(QtBridge::colour(colour), lineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    impl_->painter->strokePath(QtBridge::path(path), pen);
}

void GraphicsContext::drawImage(const Image& image, const Rect& destination, const Rect& source,
                                CompositingOperation operation, double fraction)
{
    if (!image.isValid() || destination.isEmpty())
        return;
    const QImage& pixels = QtBridge::image(image);
    const double scale = pixels.devicePixelRatio();
    QRectF from(0, 0, pixels.width(), pixels.height());
    if (!source.isEmpty()) {
        // The source rect is in the image's points, y up.
        const Rect s = QtBridge::flipped(source.standardized(), image.size().height);
        // The y-down rect is scaled from points to pixels by the ratio: at ratio 2 a source 5
        // points wide covers 10 pixels.
        from = QRectF(s.x() * scale, s.y() * scale, s.width() * scale, s.height() * scale);
    }
    const Rect d = destination.standardized();
    impl_->prepareUpright(d, operation);
    // The fraction multiplies onto the opacity prepareUpright set, so it combines with the
    // context's alpha.
    impl_->painter->setOpacity(impl_->painter->opacity() * std::clamp(fraction, 0.0, 1.0));
    impl_->painter->drawImage(QtBridge::rect(d), pixels, from);
}

void GraphicsContext::drawText(std::string_view text, const Rect& rect, const Font& font, const Colour& colour,
                               TextAlignment alignment, bool truncatesTail, TextLines lines)
{
    const Rect r = rect.standardized();
    impl_->prepareUpright(r, impl_->state().operation);
    const QFont qfont = QtBridge::font(font);
    QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Only single and line-feed layouts are cut here; wrapping layouts keep their text and leave
    // overflow to Qt. Each line is cut to the rect's width on its own; in single mode the whole
    // string counts as one line.
    if (truncatesTail && lines != TextLines::wordWrapping && lines != TextLines::charWrapping) {
        QStringList each = lines == TextLines::single ? QStringList {string} : string.split(QChar('\n'));
        for (QString& line : each)
            line = QFontMetricsF(qfont).elidedText(line, Qt::ElideRight, r.width());
        string = each.join(QChar('\n'));
    }
    // Text always starts at the rect's top, whatever its height.
    int flags = Qt::AlignTop;
    switch (lines) {
    case TextLines::single:
        flags |= Qt::TextSingleLine;
        break;
    case TextLines::wordWrapping:
        flags |= Qt::TextWordWrap;
        break;
    case TextLines::charWrapping:
        flags |= Qt::TextWrapAnywhere;
        break;
    // lineFeeds adds no flag, so Qt breaks only at the line feeds.
    default:
        break;
    }
    switch (alignment) {
    case TextAlignment::right:
        flags |= Qt::AlignRight;
        break;
    case TextAlignment::center:
        flags |= Qt::AlignHCenter;
        break;
    // Every alignment other than right and center draws left-aligned.
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    impl_->painter->setFont(qfont);
    impl_->painter->setPen(QtBridge::colour(colour));
    impl_->painter->drawText(QtBridge::rect(r), flags, string);
}

void GraphicsContext::drawText(std::string_view text, Point origin, const Font& font, const Colour& colour)
{
    const Size size = font.sizeOf(text);
    // One point of width over the measured size; the call takes the defaults, so the line is
    // left-aligned, single and never cut.
    const Rect r {origin.x, origin.y, size.width + 1, size.height};
    drawText(text, r, font, colour);
}

void GraphicsContext::drawLinearGradient(const std::vector<Colour>& colours, const std::vector<double>& locations,
                                         Point start, Point end)
{
    if (colours.empty())
        return;
    QLinearGradient gradient(QtBridge::point(start), QtBridge::point(end));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // Colours without a location are spread evenly: three colours and no locations land at 0,
        // 0.5 and 1; a lone colour sits at 0.
        double at =
            i < locations.size() ? locations[i] : (colours.size() == 1 ? 0.0 : double(i) / double(colours.size() - 1));
        gradient.setColorAt(std::clamp(at, 0.0, 1.0), QtBridge::colour(colours[i]));
    }
    impl_->prepare(impl_->state().operation);
    // Fills the whole device; the clip limits it.
    const QRectF area = impl_->matrix().inverted().mapRect(QRectF(impl_->painter->viewport()));
    impl_->painter->fillRect(area, gradient);
}

} // namespace Kit
