/*
 * Builds vector paths as a list of elements: moveTo, lineTo, closePath (which stores the subpath
 * start as its point) and curveTo (which stores the first control, the second control, then the
 * end). Factory helpers add rectangles, ovals, rounded rectangles, arcs and a three-curve
 * continuous corner, all built from those primitives. Hit testing converts the path to a Qt path
 * through QtBridge. fill and stroke draw into the current GraphicsContext and do nothing when
 * there is none.
 */
#include "Platform/Kit/BezierPath.h"

#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/QtBridge.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Kit {

namespace {
// The distance from each end of a quarter-ellipse cubic to its nearer control point, as a fraction
// of the radius; appendRoundedRect scales it by each radius.
constexpr double kappa = 0.5522847498307936; // cubic approximation of a quarter circle
}

BezierPath BezierPath::rect(const Rect& r)
{
    BezierPath p;
    p.appendRect(r);
    return p;
}

BezierPath BezierPath::oval(const Rect& r)
{
    BezierPath p;
    p.appendOval(r);
    return p;
}

BezierPath BezierPath::roundedRect(const Rect& r, double xr, double yr)
{
    BezierPath p;
    p.appendRoundedRect(r, xr, yr);
    return p;
}

void BezierPath::moveTo(Point p)
{
    elements_.push_back({ElementType::moveTo, {p}});
    // Remembered so that a later closePath can record where this subpath began.
    subpathStart_ = p;
}

void BezierPath::lineTo(Point p) { elements_.push_back({ElementType::lineTo, {p}}); }

void BezierPath::curveTo(Point end, Point c1, Point c2) { elements_.push_back({ElementType::curveTo, {c1, c2, end}}); }

// Storing the start lets currentPoint after a close return the subpath's first point.
void BezierPath::closePath() { elements_.push_back({ElementType::closePath, {subpathStart_}}); }

void BezierPath::appendRect(const Rect& rect)
{
    // Standardized so that a rectangle with a negative width or height still yields min corners
    // below max corners.
    const Rect r = rect.standardized();
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closePath();
}

void BezierPath::appendOval(const Rect& rect)
{
    // Half of each side becomes the radius, so after clamping the straight edges have zero length
    // and the four corner curves meet.
    appendRoundedRect(rect, std::fabs(rect.width()) / 2, std::fabs(rect.height()) / 2);
}

void BezierPath::appendRoundedRect(const Rect& rect, double xr, double yr)
{
    const Rect r = rect.standardized();
    // Each radius is clamped to half its side; a zero or negative radius falls back to a plain
    // rectangle. For example, a 20 by 10 rect with radii of 8 keeps xr at 8 and clamps yr to 5.
    xr = std::clamp(xr, 0.0, r.width() / 2);
    yr = std::clamp(yr, 0.0, r.height() / 2);
    if (xr <= 0 || yr <= 0) {
        appendRect(r);
        return;
    }
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    const double kx = xr * kappa, ky = yr * kappa;
    // The path starts just past the min-x corner on the min-y edge and goes round through the
    // max-x, max-y corners. Each curve's controls lie on the two edges, kx or ky away from the
    // curve's ends toward the corner.
    moveTo({x0 + xr, y0});
    lineTo({x1 - xr, y0});
    curveTo({x1, y0 + yr}, {x1 - xr + kx, y0}, {x1, y0 + yr - ky});
    lineTo({x1, y1 - yr});
    curveTo({x1 - xr, y1}, {x1, y1 - yr + ky}, {x1 - xr + kx, y1});
    lineTo({x0 + xr, y1});
    curveTo({x0, y1 - yr}, {x0 + xr - kx, y1}, {x0, y1 - yr + ky});
    lineTo({x0, y0 + yr});
    curveTo({x0 + xr, y0}, {x0, y0 + yr - ky}, {x0 + xr - kx, y0});
    closePath();
}

void BezierPath::appendArc(Point c, double radius, double startAngle, double endAngle, bool clockwise)
{
    const double toRad = M_PI / 180.0;
    double a0 = startAngle * toRad;
    double a1 = endAngle * toRad;
    if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(radius))
        return;
    // Sweep in the requested direction, at most one full turn.
    double sweep = a1 - a0;
    if (clockwise) {
        // For example, clockwise from 0° to 90° gives a sweep of +π/2, which becomes -3π/2;
        // counter-clockwise from 90° to 0° gives 3π/2. Equal angles give a sweep of 0, not a full
        // circle.
        while (sweep > 0)
            sweep -= 2 * M_PI;
        sweep = std::max(sweep, -2 * M_PI);
    } else {
        while (sweep < 0)
            sweep += 2 * M_PI;
        sweep = std::min(sweep, 2 * M_PI);
    }
    const Point start {c.x + radius * std::cos(a0), c.y + radius * std::sin(a0)};
    // Starts a new subpath when none is open; otherwise joins the arc to the current point with a
    // straight line.
    if (elements_.empty() || elements_.back().type == ElementType::closePath)
        moveTo(start);
    else
        lineTo(start);
    // One cubic per quarter turn or part of one. The 1e-9 stops exact multiples from rounding up,
    // so a sweep of π gives 2 segments, not 3, and a sweep of 0 still gives 1.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    const double step = sweep / segments;
    // The tangent length for a cubic spanning angle step is 4/3·tan(step/4). Its sign follows
    // step, so the controls point the right way for clockwise sweeps.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        const double s = a0 + step * i;
        const double e = s + step;
        const Point p0 {c.x + radius * std::cos(s), c.y + radius * std::sin(s)};
        const Point p3 {c.x + radius * std::cos(e), c.y + radius * std::sin(e)};
        const Point c1 {p0.x - k * radius * std::sin(s), p0.y + k * radius * std::cos(s)};
        const Point c2 {p3.x + k * radius * std::sin(e), p3.y - k * radius * std::cos(e)};
        curveTo(p3, c1, c2);
    }
}

void BezierPath::append(const BezierPath& other)
{
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
    // A later closePath closes to the subpath start recorded in other.
    subpathStart_ = other.subpathStart_;
}

void BezierPath::appendContinuousCorner(Point u, Point v, double r, double k)
{
    // u and v are scaled by r. Each row gives a curve's end, first control and second control as
    // multiples of u and v, measured from the previous curve's end, because at moves forward after
    // each curve. The middle curve's second control uses the caller's k along v.
    Point at = currentPoint();
    auto offset = [&](double cu, double cv) {
        return Point {at.x + (cu * u.x + cv * v.x) * r, at.y + (cu * u.y + cv * v.y) * r};
    };
    struct Curve {
        double endU, endV, c1U, c1V, c2U, c2V;
    };
    const Curve curves[3] = {
        {0.77037, 0.13357, 0.44576, 0, 0.6074, 0.04641},
        {0.37801, 0.37801, 0.16296, 0.08715, 0.290086, k},
        {0.13357, 0.77037, 0.08715, 0.16296, 0.13357, 0.32461},
    };
    for (const auto& c : curves) {
        const Point end = offset(c.endU, c.endV);
        curveTo(end, offset(c.c1U, c.c1V), offset(c.c2U, c.c2V));
        at = end;
    }
}

Point BezierPath::currentPoint() const
{
    // An empty path reports the origin.
    if (elements_.empty())
        return {};
    const auto& e = elements_.back();
    // A curve keeps its end last; every other element keeps its single point first, including the
    // start stored by closePath.
    return e.type == ElementType::curveTo ? e.points[2] : e.points[0];
}

Rect BezierPath::controlPointBounds() const
{
    if (elements_.empty())
        return {};
    // Control points are included, so the box can be larger than the drawn curve; an empty path
    // gives an empty rect.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const auto& e : elements_) {
        const int n = e.type == ElementType::curveTo ? 3 : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min(x0, e.points[i].x);
            y0 = std::min(y0, e.points[i].y);
            x1 = std::max(x1, e.points[i].x);
            y1 = std::max(y1, e.points[i].y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Builds a Qt path on each call and lets Qt do the test.
bool BezierPath::contains(Point p) const { return QtBridge::path(*this).contains(QPointF(p.x, p.y)); }

BezierPath BezierPath::transformed(const AffineTransform& t) const
{
    BezierPath out = *this;
    for (auto& e : out.elements_)
        for (auto& p : e.points)
            p = t.apply(p);
    // The subpath start is mapped too, so a closePath added after the transform still closes to
    // the mapped start.
    out.subpathStart_ = t.apply(subpathStart_);
    return out;
}

void BezierPath::fill() const
{
    if (auto* c = GraphicsContext::current())
        c->fillPath(*this, c->fillColor());
}

void BezierPath::stroke() const
{
    if (auto* c = GraphicsContext::current())
        c->strokePath(*this, c->strokeColor(), lineWidth_);
}

} // namespace Kit
