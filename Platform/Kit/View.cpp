/*
 * Implements the base view: a rectangle in its superview's coordinates with bounds of its own,
 * backed by a Qt widget that draws it and a Layer that carries its geometry, opacity, shadow and
 * animations. Frame and bounds changes flow into the layer model through syncLayerGeometry and
 * into the widget's integer rect through applyQtGeometry, and that rect may reach past the frame
 * for effects and the focus ring. Adding and removing subviews keeps the subview list, widget
 * parent and stacking order, window and appearance in step. A display pass lets animated layers
 * refresh, then lays out, then calls the will-draw step, then updates layers and widgets; a
 * process-wide registry tracks every view for appearance changes and holds the hooks run after
 * given steps.
 */
#include "Platform/Kit/View.h"

#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Kit/AnimationClock.h"
#include "Platform/Kit/ClipView.h"
#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/LayerEffect.h"
#include "Platform/Kit/QtBridge.h"
#include "Platform/Kit/ViewWidget.h"
#include "Platform/Kit/Window.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Kit {

namespace {
// Set while a display pass brings animated layers up to date.
bool followingAnimations = false;
// The focus ring's width, outside the shape it goes around.
constexpr double focusRingWidth = 3;
} // namespace

namespace {

// Process-wide state: every live view, so appearance changes reach each root; one appearance
// observer shared by all views; and the hook functions by kind.
struct Registry {
    std::set<View*> views;
    Foundation::ObserverToken appearanceToken;
    std::map<View::Hook, std::vector<View::HookFunction>> hooks;
};

Registry& registry()
{
    static Foundation::SharedInstance<Registry> r;
    return r.get();
}

} // namespace

View::View(const Rect& frame) : widget_(std::make_unique<detail::ViewWidget>(*this)), layer_(std::make_shared<Layer>())
{
    auto& r = registry();
    // The first view installs the application appearance observer; later views reuse it while its
    // token stays active.
    if (!r.appearanceToken.isActive())
        r.appearanceToken = Appearance::observeEffectiveApplication([] {
            // The observer walks a copy of the view set and checks membership again, as
            // propagating may create or destroy views; only roots propagate, since each passes the
            // change down.
            for (View* v : std::vector<View*>(registry().views.begin(), registry().views.end()))
                if (!v->superview_ && registry().views.count(v))
                    v->propagateAppearanceChange();
        });
    r.views.insert(this);
    layer_->view_ = this;
    // With the anchor at the origin the layer's position is the frame's origin (see
    // syncLayerGeometry).
    layer_->model_.anchorPoint = {0, 0};
    frame_ = frame;
    bounds_ = Rect({0, 0}, frame.size);
    syncLayerGeometry();
    applyQtGeometry();
    // Recorded so the first propagateAppearanceChange reports only a real change.
    lastEffectiveAppearance_ = effectiveAppearance();
}

View::~View()
{
    registry().views.erase(this);
    // Subviews are detached, not destroyed: their widgets are unparented so that deleting this
    // widget, which deletes Qt children, leaves theirs alone, and they live on while others own
    // them.
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
        sub->widget_->setParent(nullptr);
    }
    subviews_.clear();
    // The layer may since belong to another view through setLayer; only a layer still pointing
    // here is cleared.
    if (layer_->view_ == this)
        layer_->view_ = nullptr;
    AnimationClock::shared().forget(*layer_);
    widget_.reset();
}

QWidget* View::qtWidget() const { return widget_.get(); }

// Geometry.

void View::setFrame(const Rect& frame)
{
    // A size change goes through setFrameSize, which also applies the new origin since
    // frame_.origin is already set; a move alone repositions layer and widget and, in a window,
    // refreshes tracking areas and asks for display.
    const bool moved = frame.origin != frame_.origin;
    frame_.origin = frame.origin;
    if (frame.size != frame_.size) {
        setFrameSize(frame.size);
        return;
    }
    if (moved) {
        syncLayerGeometry();
        applyQtGeometry();
        if (window_) {
            updateTrackingAreas();
            window_->noteDisplayRequest();
        }
    }
}

void View::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size)); }

void View::setFrameSize(Size size)
{
    // Bounds take the new size and keep their origin. Subviews are autoresized against the old
    // size before their widgets are placed, and the setFrameSize hooks run last.
    const Size old = frame_.size;
    frame_.size = size;
    bounds_.size = size;
    syncLayerGeometry();
    applyQtGeometry();
    if (autoresizesSubviews_ && old != size)
        resizeSubviews(old);
    applyChildGeometry();
    setNeedsDisplay();
    if (window_)
        updateTrackingAreas();
    runHooks(Hook::setFrameSize);
}

void View::setBounds(const Rect& bounds)
{
    // The frame does not change, so the widget keeps its rect; only the layer and the subviews'
    // widgets are placed again.
    bounds_.origin = bounds.origin;
    if (bounds.size != bounds_.size)
        bounds_.size = bounds.size;
    syncLayerGeometry();
    applyChildGeometry();
    setNeedsDisplay();
}

void View::setBoundsOrigin(Point origin) { setBounds(Rect(origin, bounds_.size)); }

void View::resizeSubviews(Size oldSize)
{
    // Walks a copy, as a subview's resize runs hooks and handlers that may change the list.
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        sub->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSize)
{
    // Example for one axis: the superview grows from 100 to 150 wide (delta 50), the frame has x
    // 10 and width 40, so the right margin is 50; with widthSizable and maxXMargin the sum is 90,
    // the width gains 50·40/90, about 22.2, the right margin the rest, and x stays 10.
    if (!superview_ || autoresizingMask_ == notSizable)
        return;
    const Size now = superview_->bounds_.size;
    // One axis: the change split among the flexible parts in proportion to their sizes.
    auto axis = [](double origin, double length, double oldTotal, double delta, bool minFlex, bool sizeFlex,
                   bool maxFlex) {
        // The far margin is what the old total leaves after origin and length; a negative part
        // counts as zero.
        const double parts[3] = {origin, length, oldTotal - origin - length};
        const bool flex[3] = {minFlex, sizeFlex, maxFlex};
        double sum = 0;
        int count = 0;
        for (int i = 0; i < 3; ++i)
            if (flex[i]) {
                sum += std::max(0.0, parts[i]);
                ++count;
            }
        // No flexible part: the frame stays as it is.
        if (count == 0)
            return std::pair {origin, length};
        double share[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (flex[i])
                share[i] = sum > 0 ? delta * std::max(0.0, parts[i]) / sum : delta / count;
        return std::pair {origin + share[0], length + share[1]};
    };
    const unsigned m = autoresizingMask_;
    const auto [x, w] = axis(frame_.x(), frame_.width(), oldSize.width, now.width - oldSize.width, m & minXMargin,
                             m & widthSizable, m & maxXMargin);
    const auto [y, h] = axis(frame_.y(), frame_.height(), oldSize.height, now.height - oldSize.height, m & minYMargin,
                             m & heightSizable, m & maxYMargin);
    // A changed size goes through setFrameSize, which autoresizes this view's own subviews in
    // turn.
    setFrame({x, y, w, h});
}

namespace {

// Maps a point from a view's bounds to its superview: the offset from the bounds origin is added
// to the frame origin, with y measured from the frame's other edge when the two disagree on
// flipping. Example: frame y 20 and height 100, bounds y 0, point y 10 gives 20 + 100 − 10 = 110.
Point toSuper(Point p, const Rect& frame, const Rect& bounds, bool flipped, bool superFlipped)
{
    const double dx = p.x - bounds.x();
    const double dy = p.y - bounds.y();
    if (flipped == superFlipped)
        return {frame.x() + dx, frame.y() + dy};
    return {frame.x() + dx, frame.y() + frame.height() - dy};
}

// The inverse of toSuper: the same offsets, undone.
Point fromSuper(Point q, const Rect& frame, const Rect& bounds, bool flipped, bool superFlipped)
{
    const double dx = q.x - frame.x();
    const double dy = flipped == superFlipped ? q.y - frame.y() : frame.y() + frame.height() - q.y;
    return {bounds.x() + dx, bounds.y() + dy};
}

// Walks up to the root, converting at each level; the result is in the space the root's frame is
// given in, where the root has no superview and counts as unflipped.
Point toWindow(const View* v, Point p)
{
    for (; v; v = v->superview())
        p = toSuper(p, v->frame(), v->bounds(), v->isFlipped(), v->superview() && v->superview()->isFlipped());
    return p;
}

// The chain is collected upward and then undone from the root down, the reverse order of toWindow.
Point fromWindow(const View* v, Point p)
{
    std::vector<const View*> chain;
    for (; v; v = v->superview())
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* x = *it;
        p = fromSuper(p, x->frame(), x->bounds(), x->isFlipped(), x->superview() && x->superview()->isFlipped());
    }
    return p;
}

} // namespace

Point View::convertFrom(Point point, const View* other) const
{
    // A null other means window coordinates; both conversions pass through the window space.
    return fromWindow(this, other ? toWindow(other, point) : point);
}

Point View::convertTo(Point point, const View* other) const
{
    const Point w = toWindow(this, point);
    return other ? fromWindow(other, w) : w;
}

Rect View::convertFrom(const Rect& rect, const View* other) const
{
    // Converts two opposite corners and rebuilds the rect, standardized so that a flip between the
    // views, which swaps the corners' y order, still gives a positive height.
    const Rect r = rect.standardized();
    const Point a = convertFrom(r.origin, other);
    const Point b = convertFrom(Point {r.rawMaxX(), r.rawMaxY()}, other);
    return Rect {a.x, a.y, b.x - a.x, b.y - a.y}.standardized();
}

Rect View::convertTo(const Rect& rect, const View* other) const
{
    const Rect r = rect.standardized();
    const Point a = convertTo(r.origin, other);
    const Point b = convertTo(Point {r.rawMaxX(), r.rawMaxY()}, other);
    return Rect {a.x, a.y, b.x - a.x, b.y - a.y}.standardized();
}

bool View::scrollRectToVisible(const Rect& rect)
{
    // Along one axis: the least move that brings low … high inside, its low end first.
    const auto axis = [](double low, double high, double origin, double length) {
        if (high > origin + length)
            origin = high - length;
        return std::min(origin, low);
    };
    bool scrolled = false;
    // Every enclosing ClipView is scrolled, innermost first, each to show the rect in its own
    // coordinates; the result tells whether any of them moved.
    for (View* above = superview_; above; above = above->superview_) {
        auto* clip = dynamic_cast<ClipView*>(above);
        if (!clip)
            continue;
        const Rect wanted = clip->convertFrom(rect, this);
        const Rect visible = clip->bounds();
        const Point origin {axis(wanted.minX(), wanted.maxX(), visible.x(), visible.width()),
                            axis(wanted.minY(), wanted.maxY(), visible.y(), visible.height())};
        if (origin != visible.origin) {
            clip->scrollToPoint(origin);
            scrolled = true;
        }
    }
    return scrolled;
}

void View::applyQtGeometry()
{
    // The frame is mapped into the parent widget, offset by that widget's contentOrigin since it
    // may start before its own frame, or into the window's content for a root. The rect is grown
    // by the effect's overhang and by the ring's width plus one, then rounded outward. Example: x
    // 10.5 with a reach of 4 gives left floor(6.5) = 6 and a contentOrigin x of 4.5.
    QRectF g(0, 0, frame_.width(), frame_.height());
    if (superview_)
        g = QtBridge::childGeometry(frame_, superview_->bounds_, superview_->isFlipped())
                .translated(superview_->widget_->contentOrigin);
    else if (window_)
        g = QtBridge::childGeometry(frame_, Rect({0, 0}, window_->contentSize()), false);
    QMarginsF reach = detail::LayerEffect::overhang(*this, layer_->presentation());
    if (showsFocusRing()) {
        // The ring may reach past the frame by its width.
        const double ring = focusRingWidth + 1;
        reach = QMarginsF(std::max(reach.left(), ring), std::max(reach.top(), ring), std::max(reach.right(), ring),
                          std::max(reach.bottom(), ring));
    }
    // The epsilon keeps a value a rounding error short of a whole number from growing the rect by
    // a whole pixel.
    const double left = std::floor(g.x() - reach.left() + 1e-9);
    const double top = std::floor(g.y() - reach.top() + 1e-9);
    const double right = std::ceil(g.x() + g.width() + reach.right() - 1e-9);
    const double bottom = std::ceil(g.y() + g.height() + reach.bottom() - 1e-9);
    const QPointF origin(g.x() - left, g.y() - top);
    const bool originMoved = origin != widget_->contentOrigin;
    widget_->contentOrigin = origin;
    const QRect geometry(static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::max(0.0, right - left)),
                         static_cast<int>(std::max(0.0, bottom - top)));
    if (widget_->geometry() != geometry)
        widget_->setGeometry(geometry);
    // The children's rects depend on this widget's contentOrigin, so they are placed again only
    // when it moved.
    if (originMoved)
        applyChildGeometry();
    qtGeometryDidChange();
}

void View::applyChildGeometry()
{
    for (auto& sub : subviews_)
        sub->applyQtGeometry();
}

void View::syncLayerGeometry()
{
    auto& m = layer_->model_;
    m.bounds = bounds_;
    // With the anchor at (0,0), as the constructor and setLayer set it, the position is the
    // frame's origin; another anchor moves it by that fraction of the frame's size.
    m.position = {frame_.x() + m.anchorPoint.x * frame_.width(), frame_.y() + m.anchorPoint.y * frame_.height()};
    // layerDidChange also places the widget again through applyQtGeometry.
    layerDidChange();
}

// Hierarchy.

void View::addSubview(std::shared_ptr<View> view) { addSubview(std::move(view), Ordering::above, nullptr); }

void View::addSubview(std::shared_ptr<View> view, Ordering ordering, const View* relativeTo)
{
    // Null, this view itself, or any of its ancestors is refused, which keeps the tree free of
    // cycles.
    if (!view || view.get() == this || isDescendantOf(view.get()))
        return;
    auto keep = view;
    if (view->superview_)
        view->removeFromSuperview();
    view->viewWillMoveToSuperview(this);
    // When relativeTo is not found, above puts the view last (frontmost) and below puts it first.
    // Example: with A and B and relativeTo A, below inserts at 0 and above at 1.
    auto relative = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == relativeTo; });
    auto at = subviews_.end();
    if (relative != subviews_.end())
        at = ordering == Ordering::above ? relative + 1 : relative;
    else if (ordering == Ordering::below)
        at = subviews_.begin();
    const auto index = at - subviews_.begin();
    subviews_.insert(at, view);
    view->superview_ = this;
    view->widget_->setParent(widget_.get());
    view->applyQtGeometry();
    // Widget stacking follows subviews_: the new widget goes under the next sibling's, or is
    // raised to the top when it is last.
    const auto next = static_cast<std::size_t>(index) + 1;
    if (next < subviews_.size())
        view->widget_->stackUnder(subviews_[next]->widget_.get());
    else
        view->widget_->raise();
    view->widget_->setVisible(!view->hidden_);
    view->moveToWindow(window_);
    view->viewDidMoveToSuperview();
    view->propagateAppearanceChange();
    didAddSubview(view.get());
    layerDidChange();
    setNeedsDisplay();
}

void View::removeFromSuperview()
{
    View* parent = superview_;
    if (!parent)
        return;
    // Holds this view alive, as erasing it from the parent's list may drop the last owner.
    auto keep = shared_from_this();
    parent->willRemoveSubview(this);
    viewWillMoveToSuperview(nullptr);
    moveToWindow(nullptr);
    // The widget is hidden and unparented so the parent widget neither shows nor deletes it.
    widget_->hide();
    widget_->setParent(nullptr);
    std::erase(parent->subviews_, keep);
    superview_ = nullptr;
    viewDidMoveToSuperview();
    propagateAppearanceChange();
    parent->layerDidChange();
    parent->setNeedsDisplay();
}

bool View::isDescendantOf(const View* view) const
{
    for (const View* v = this; v; v = v->superview_)
        if (v == view)
            return true;
    return false;
}

Window* View::window() const { return window_; }

void View::moveToWindow(Window* window)
{
    if (window_ == window)
        return;
    // No window has no scale (0); a window going away is not asked for its scale.
    const double oldScale = window && window_ ? window_->backingScaleFactor() : 0;
    // A view leaving its window takes the keyboard focus with it: the window keeps none.
    if (window_ && window_->firstResponder() == this)
        window_->makeFirstResponder(nullptr);
    viewWillMoveToWindow(window);
    window_ = window;
    // Walks a copy, as the will and did notices may change the subview list.
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        sub->moveToWindow(window);
    viewDidMoveToWindow();
    // Example: a view entering a window from none compares the window's scale with 0, so it is
    // told of the backing properties whenever that scale is non-zero.
    if (window_ && oldScale != window_->backingScaleFactor())
        viewDidChangeBackingProperties();
    if (window_)
        updateTrackingAreas();
    if (!layer_->animations_.empty())
        AnimationClock::shared().update();
}

void View::setWindowForContent(Window* window)
{
    // For a window's content view: applyQtGeometry places a view without a superview in the
    // window's content rect, and the appearance is taken from the window.
    moveToWindow(window);
    applyQtGeometry();
    propagateAppearanceChange();
}

void View::propagateBackingPropertiesChange()
{
    visitTopDown(false, [](View& v) { v.viewDidChangeBackingProperties(); });
}

// State.

void View::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    // A view in no tree keeps its widget as it is; addSubview sets the widget's visibility from
    // hidden_ later.
    if (superview_ || window_)
        widget_->setVisible(!hidden);
    AnimationClock::shared().update();
    if (superview_)
        superview_->setNeedsDisplay();
    // Hide and unhide notices go out only when no ancestor already hides the view, as only then
    // does it really appear or vanish.
    if (!superview_ || !superview_->isHiddenOrHasHiddenAncestor())
        noteHiddenChange(hidden);
}

void View::noteHiddenChange(bool hidden)
{
    if (hidden)
        viewDidHide();
    else
        viewDidUnhide();
    // A subview hidden by itself was not shown either way, so it and its subtree are skipped.
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        if (!sub->hidden_)
            sub->noteHiddenChange(hidden);
}

bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_)
            return true;
    return false;
}

bool View::isOnScreen() const
{
    Window* w = window();
    return w && w->isVisible() && !isHiddenOrHasHiddenAncestor();
}

double View::alphaValue() const { return layer_->opacity(); }
ViewAnimator View::animator() { return ViewAnimator(*this); }
void View::setAlphaValue(double alpha) { layer_->setOpacity(alpha); }

void View::setToolTip(std::string toolTip)
{
    toolTip_ = std::move(toolTip);
    widget_->setToolTip(QString::fromStdString(toolTip_));
}

void View::setShadow(std::optional<Shadow> shadow)
{
    shadow_ = std::move(shadow);
    // With no shadow only the opacity drops to 0; the other shadow values stay on the layer.
    if (!shadow_) {
        layer_->setShadowOpacity(0);
        return;
    }
    layer_->setShadowColor(shadow_->colour);
    layer_->setShadowOffset(shadow_->offset);
    layer_->setShadowRadius(shadow_->blurRadius);
    layer_->setShadowOpacity(1);
}

void View::setLayer(std::shared_ptr<Layer> layer)
{
    // A null layer or the current one is ignored.
    if (!layer || layer == layer_)
        return;
    // The old layer leaves the animation clock and no longer points here; the new one leaves any
    // superlayer and is anchored at the origin, as in the constructor.
    AnimationClock::shared().forget(*layer_);
    layer_->view_ = nullptr;
    layer->removeFromSuperlayer();
    layer_ = std::move(layer);
    layer_->view_ = this;
    layer_->model_.anchorPoint = {0, 0};
    syncLayerGeometry();
    if (!layer_->animations_.empty())
        AnimationClock::shared().layerChanged(*layer_);
}

// Display.

void View::setNeedsDisplay(bool needs)
{
    // Only marking true schedules anything; false just clears the flag.
    needsDisplay_ = needs;
    if (needs) {
        widget_->update();
        if (Window* w = window())
            w->noteDisplayRequest();
    }
}

void View::setNeedsLayout(bool needs)
{
    needsLayout_ = needs;
    if (needs) {
        widget_->update();
        if (Window* w = window())
            w->noteDisplayRequest();
    }
}

void View::invalidateIntrinsicContentSize()
{
    // The superview lays out again; a view without one does nothing.
    if (superview_)
        superview_->setNeedsLayout();
}

void View::draw(const Rect&) {}

void View::runHooks(Hook hook)
{
    auto& hooks = registry().hooks;
    auto it = hooks.find(hook);
    if (it == hooks.end())
        return;
    // Hooks are shared by every view and run on a copy, so a hook may add hooks while running.
    for (auto& function : std::vector<HookFunction>(it->second))
        function(*this);
}

// Appends; the same function added twice runs twice.
void View::addPostHook(Hook hook, HookFunction function) { registry().hooks[hook].push_back(std::move(function)); }

void View::visitTopDown(bool visibleOnly, const std::function<void(View&)>& visit)
{
    // Parent before children; with visibleOnly a hidden view's whole subtree is skipped. Each
    // subview list is copied first, so views added during the visit are not visited and removed
    // ones still are.
    if (visibleOnly && hidden_)
        return;
    visit(*this);
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        sub->visitTopDown(visibleOnly, visit);
}

template <typename Visit>
void View::visitInPlace(bool visibleOnly, const Visit& visit)
{
    // Unlike visitTopDown, views added to a list during the visit are reached.
    if (visibleOnly && hidden_)
        return;
    visit(*this);
    // By index, each subview held while visited: a visit that adds or removes a view breaks nothing.
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        const std::shared_ptr<View> sub = subviews_[i];
        sub->visitInPlace(visibleOnly, visit);
    }
}

void View::runLayoutPass()
{
    visitTopDown(false, [](View& v) {
        if (!v.needsLayout_)
            return;
        // The flag is cleared before layout(), so a layout that marks its own subviews has them
        // laid out later in this same pass, as they are visited after it.
        v.needsLayout_ = false;
        v.layout();
        v.runHooks(Hook::layout);
    });
}

void View::layoutSubtreeIfNeeded() { runLayoutPass(); }

void View::displayIfNeeded()
{
    // Keeps this view alive through the pass when a shared_ptr owns it; otherwise the lock gives
    // null and nothing is held.
    auto keep = weak_from_this().lock();
    // Effects and geometry follow the animations' values now: time moved on, nothing changed.
    followingAnimations = true;
    visitInPlace(false, [](View& v) {
        if (!v.layer_->animations_.empty())
            v.layerDidChange();
    });
    followingAnimations = false;
    // Layout runs after the layers follow their animations, and before anything is drawn.
    runLayoutPass();
    visitTopDown(true, [](View& v) {
        if (!v.needsDisplay_)
            return;
        v.viewWillDraw();
        v.runHooks(Hook::viewWillDraw);
    });
    // Flags are cleared in a second walk so will-draw handlers may still mark views; visitInPlace
    // also reaches views added meanwhile.
    visitInPlace(true, [](View& v) {
        if (!v.needsDisplay_)
            return;
        v.needsDisplay_ = false;
        if (v.wantsUpdateLayer())
            v.updateLayer();
        v.widget_->update();
    });
}

void View::display()
{
    setNeedsDisplay(true);
    displayIfNeeded();
}

void View::paint(GraphicsContext& context, const Rect& dirty)
{
    // Colours resolved while drawing use this view's appearance.
    Appearance::CurrentScope appearance(effectiveAppearance());
    const LayerProperties p = layer_->presentation();
    if (p.hidden)
        return;
    layer_->paintContents(context, p, [&] {
        // A layer of its own kind (a gradient, a shape) draws its content under the view's drawing.
        layer_->drawContent(context, p);
        if (!wantsUpdateLayer())
            draw(dirty);
        else
            drawOverUpdatedLayer(dirty);
    });
    // The stroke is centred on the mask's edge pushed out by half its width, so it lies wholly
    // outside the mask; the radius grows by the same half. Example: a corner radius of 4 gives
    // 5.5.
    if (showsFocusRing()) {
        const double half = focusRingWidth / 2;
        const double radius = focusRingCornerRadius() + half;
        context.strokePath(BezierPath::roundedRect(focusRingMaskBounds().insetBy(-half, -half), radius, radius),
                           Colour::keyboardFocusIndicatorColor(), focusRingWidth);
    }
}

void View::layerDidChange()
{
    // Adds the graphics effect when the presentation needs one, removes it when it does not, and
    // otherwise refreshes an existing one.
    applyQtGeometry();
    const LayerProperties p = layer_->presentation();
    const bool needed = detail::LayerEffect::isNeeded(*this, p);
    auto* effect = dynamic_cast<detail::LayerEffect*>(widget_->graphicsEffect());
    if (needed && !effect)
        widget_->setGraphicsEffect(new detail::LayerEffect(*this));
    else if (!needed && effect)
        widget_->setGraphicsEffect(nullptr);
    // Following the animations before a paint asks for none: the display link's frames ask for theirs,
    // and a request made here, while Qt handles one, would paint again at once and for ever.
    else if (effect && !followingAnimations)
        effect->refresh();
    // During the animation step of a display pass the widget is not updated and the window is not
    // told.
    if (followingAnimations)
        return;
    widget_->update();
    // What the layer shows changed: windows shown by other means than Qt's hear of it.
    if (Window* w = window())
        w->noteDisplayRequest();
}

Image View::render(double scale, double width)
{
    displayIfNeeded();
    // A non-negative width caps the image width; a negative one keeps the frame's.
    Size size = frame_.size;
    if (width >= 0)
        size.width = std::min(width, size.width);
    return QtBridge::paintedImage(size, scale, [&](QImage& pixels) { renderInto(pixels); });
}

void View::renderInto(QImage& pixels)
{
    const double scale = pixels.devicePixelRatio();
    // The whole widget (it may reach beyond the frame) up to the image's right edge, then the frame's part
    // of it.
    const QSize area(
        std::min(widget_->width(), int(std::ceil(widget_->contentOrigin.x() + pixels.deviceIndependentSize().width()))),
        widget_->height());
    // Source is the widget's area at the image's scale, cleared so uncovered pixels stay
    // transparent.
    QImage source(area * scale, QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(scale);
    source.fill(Qt::transparent);
    auto* effect = dynamic_cast<detail::LayerEffect*>(widget_->graphicsEffect());
    // A widget does not render its own effect: render without it and composite the same way.
    if (effect)
        effect->setEnabled(false);
    widget_->render(&source, QPoint(), QRegion(QRect(QPoint(), area)), QWidget::DrawChildren);
    if (effect)
        effect->setEnabled(true);
    QPainter painter(&pixels);
    // Shifting by contentOrigin puts the frame's origin at the image's origin, leaving out what
    // the widget reaches beyond the frame to the left and top.
    painter.translate(-widget_->contentOrigin);
    if (effect)
        detail::LayerEffect::composite(painter, source, QPointF(0, 0), *this);
    else
        painter.drawImage(QPointF(0, 0), source);
}

// Events.

View* View::hitTest(Point point)
{
    // point is in the superview's bounds coordinates and is converted to this view's before
    // testing against the bounds. Subviews are tried from the last, which is frontmost, and a
    // hidden view takes no hits for its whole subtree.
    if (hidden_)
        return nullptr;
    const bool superFlipped = superview_ && superview_->isFlipped();
    const Point local = fromSuper(point, frame_, bounds_, isFlipped(), superFlipped);
    if (!Rect(bounds_).contains(local))
        return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(local))
            return hit;
    return this;
}

Responder* View::nextResponder() const
{
    // The chain runs up through superviews and ends at the window of the root.
    if (superview_)
        return superview_;
    return window_;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area)
{
    if (!area)
        return;
    // The area records its view, and this view shares its ownership.
    area->view_ = this;
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const TrackingArea* area)
{
    std::erase_if(trackingAreas_, [&](auto& a) { return a.get() == area; });
}

// Keyboard.

bool View::canBecomeKeyView() const { return window_ && acceptsFirstResponder() && !isHiddenOrHasHiddenAncestor(); }

bool View::performKeyEquivalent(const Event& event)
{
    // Offers the key to subviews in order until one takes it; a hidden view and its subtree take
    // none.
    if (hidden_)
        return false;
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        if (sub->performKeyEquivalent(event))
            return true;
    return false;
}

void View::setFocusRingType(FocusRingType type)
{
    focusRingType_ = type;
    keyboardFocusDidChange();
}

bool View::showsFocusRing() const
{
    // Shown only for the window's first responder, when the window shows focus rings and the type
    // is not none.
    return focusRingType_ != FocusRingType::none && window_ && window_->showsFocusRing()
           && window_->firstResponder() == this;
}

void View::keyboardFocusDidChange()
{
    // The widget is resized first, since the ring's reach enters its geometry.
    applyQtGeometry();
    setNeedsDisplay();
}

// Accessibility.

AccessibilityRole View::accessibilityRole() const
{
    // A view with a label of its own is a group; otherwise it has no role.
    return accessibilityLabel_.empty() ? AccessibilityRole::none : AccessibilityRole::group;
}

std::string View::accessibilityLabel() const
{
    // Falls back from the set label to the accessibility title, then to the tool tip, which may be
    // empty.
    if (!accessibilityLabel_.empty())
        return accessibilityLabel_;
    if (std::string title = accessibilityTitle(); !title.empty())
        return title;
    return toolTip_;
}

// Appearance.

void View::setAppearance(std::optional<Appearance> appearance)
{
    appearance_ = std::move(appearance);
    propagateAppearanceChange();
}

Appearance View::inheritedAppearance() const
{
    // From the superview, else the window, else the application.
    if (superview_)
        return superview_->effectiveAppearance();
    if (window_)
        return window_->effectiveAppearance();
    return Appearance::effectiveApplication();
}

Appearance View::effectiveAppearance() const { return appearance_ ? *appearance_ : inheritedAppearance(); }

void View::propagateAppearanceChange()
{
    // Descends whether or not this view changed, so views whose recorded appearance is out of date
    // catch up.
    const Appearance now = effectiveAppearance();
    if (lastEffectiveAppearance_ != now) {
        lastEffectiveAppearance_ = now;
        viewDidChangeEffectiveAppearance();
        setNeedsDisplay();
    }
    for (auto& sub : std::vector<std::shared_ptr<View>>(subviews_))
        sub->propagateAppearanceChange();
}

// Associated values.

const std::any* View::associatedValue(const std::string& key) const
{
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : &it->second;
}

void View::setAssociatedValue(const std::string& key, std::any value) { associated_[key] = std::move(value); }

void View::removeAssociatedValue(const std::string& key) { associated_.erase(key); }

} // namespace Kit
