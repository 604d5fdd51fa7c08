/*
 * Ties each Kit window to a top-level Qt widget (WindowWidget) that holds a content widget, under
 * the title strip, and three drawn standard buttons. `frame_` is kept in global Kit coordinates
 * with y pointing up; `applyQtGeometry` turns it into Qt geometry and lays out the holder and the
 * strip. A process-wide registry lists every live window and which one is key and which is main,
 * and the ordering calls keep it current. Qt input reaches `handleQtEvent`, becomes a Kit `Event`
 * with y flipped, and goes through `sendEvent`. That routes mouse input to the view pressed until
 * release, keys to the first responder, and enter, exit and move events to tracking areas.
 */
#include "Platform/Kit/Window.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Kit/AnimationClock.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/EventMonitor.h"
#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/KeyCode.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/QtBridge.h"
#include "Platform/Kit/Screen.h"
#include "Platform/Kit/View.h"
#include "Platform/Kit/ViewAccessible.h"
#include "Platform/Kit/ViewWidget.h"
#include "Platform/Kit/WindowWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace Kit {

namespace {

// State shared by all windows: every live window in construction order, the key and main windows
// (null when there are none), and an override of application activity that
// `setApplicationActiveForTesting` sets. The destructor removes a window from all three.
struct WindowRegistry {
    std::vector<Window*> windows;
    Window* key = nullptr;
    Window* main = nullptr;
    std::optional<bool> activeOverride;
};

// All of this file's window bookkeeping reads and writes the object returned here.
WindowRegistry& registry()
{
    static Foundation::SharedInstance<WindowRegistry> r;
    return r.get();
}

// A standard button of the title strip: a coloured circle.
class StandardButton : public View {
public:
    // A 12×12 point view; `layoutStrip` moves it into place each time the geometry is applied.
    StandardButton(Window::ButtonType type) : View({0, 0, 12, 12}), type_(type) {}
    void draw(const Rect&) override
    {
        // Indexed by `static_cast<int>(type_)`, so the entries follow the order of `ButtonType`:
        // close, miniaturize, zoom.
        static const Colour colours[3] = {Colour::fromRGB255(255, 95, 87), Colour::fromRGB255(254, 188, 46),
                                          Colour::fromRGB255(40, 200, 64)};
        // Draws nothing when there is no current context. The half-point inset keeps the oval's
        // edge inside the bounds, and a disabled button is drawn in translucent gray.
        if (auto* context = GraphicsContext::current())
            context->fillPath(BezierPath::oval(bounds().insetBy(0.5, 0.5)),
                              enabled_ ? colours[static_cast<int>(type_)]
                                       : Colour::systemGray().withAlphaComponent(0.4));
    }
    // Acts on release, and only if the pointer is still inside the button; `locationInWindow` is
    // converted into the button's coordinates first. Pressing and then dragging off the button
    // therefore does nothing. Zoom toggles full screen rather than resizing.
    void mouseUp(const Event& event) override
    {
        Window* w = window();
        if (!w || !enabled_ || !bounds().contains(convertFrom(event.locationInWindow, nullptr)))
            return;
        switch (type_) {
        case Window::ButtonType::closeButton:
            w->performClose();
            break;
        case Window::ButtonType::miniaturizeButton:
            w->miniaturize();
            break;
        case Window::ButtonType::zoomButton:
            w->toggleFullScreen();
            break;
        }
    }
    // Empty so that the press itself has no effect; the action waits for `mouseUp`.
    void mouseDown(const Event&) override {}
    // Public so that `Window::setStandardWindowButtonEnabled` can set it after a `dynamic_cast`.
    // When it is false, the button draws gray and ignores clicks.
    bool enabled_ = true;

private:
    Window::ButtonType type_;
};

// Ctrl becomes `command` and Meta becomes `control`. For example, Ctrl+Shift gives `shift |
// command`.
unsigned modifiersOf(Qt::KeyboardModifiers m)
{
    unsigned flags = 0;
    if (m & Qt::ShiftModifier)
        flags |= Event::shift;
    if (m & Qt::ControlModifier)
        flags |= Event::command; // the command key is Ctrl here
    if (m & Qt::AltModifier)
        flags |= Event::option;
    if (m & Qt::MetaModifier)
        flags |= Event::control;
    return flags;
}

// Momentum and any other phase fall through to `phaseNone` here; `handleQtEvent` reports momentum
// separately, through `momentumPhase`.
unsigned phaseOf(Qt::ScrollPhase phase)
{
    switch (phase) {
    case Qt::ScrollBegin:
        return Event::phaseBegan;
    case Qt::ScrollUpdate:
        return Event::phaseChanged;
    case Qt::ScrollEnd:
        return Event::phaseEnded;
    default:
        return Event::phaseNone;
    }
}

// A button's press or release to the handler of its kind.
void deliverButtonEvent(Responder& target, const Event& event)
{
    // Drags, moves, keys and other event types are ignored.
    switch (event.type) {
    case Event::Type::leftMouseDown:
        target.mouseDown(event);
        break;
    case Event::Type::rightMouseDown:
        target.rightMouseDown(event);
        break;
    case Event::Type::otherMouseDown:
        target.otherMouseDown(event);
        break;
    case Event::Type::leftMouseUp:
        target.mouseUp(event);
        break;
    case Event::Type::rightMouseUp:
        target.rightMouseUp(event);
        break;
    case Event::Type::otherMouseUp:
        target.otherMouseUp(event);
        break;
    default:
        break;
    }
}

// A Qt key as the platform describes it: Kit's keys by their codes, anything else by its text.
Event keyEventOf(const QKeyEvent& key)
{
    // Each entry is a Qt key, the Kit key code it maps to, and the characters reported for it.
    struct Named {
        int key;
        unsigned short code;
        const char* characters;
    };
    // Backtab also maps to the `tab` code, so `Window::keyDown` handles it as Tab and uses the
    // shift flag to move backwards.
    static constexpr Named named[] = {
        {Qt::Key_Return, KeyCode::returnKey, KeyCharacters::returnKey},
        {Qt::Key_Enter, KeyCode::keypadEnter, KeyCharacters::enter},
        {Qt::Key_Tab, KeyCode::tab, KeyCharacters::tab},
        {Qt::Key_Backtab, KeyCode::tab, KeyCharacters::backTab},
        {Qt::Key_Space, KeyCode::space, KeyCharacters::space},
        {Qt::Key_Escape, KeyCode::escape, KeyCharacters::escape},
        {Qt::Key_Up, KeyCode::upArrow, KeyCharacters::upArrow},
        {Qt::Key_Down, KeyCode::downArrow, KeyCharacters::downArrow},
        {Qt::Key_Left, KeyCode::leftArrow, KeyCharacters::leftArrow},
        {Qt::Key_Right, KeyCode::rightArrow, KeyCharacters::rightArrow},
    };
    Event e;
    // Qt's timestamp is in milliseconds: 1500 becomes 1.5 seconds.
    e.type = key.type() == QEvent::KeyPress ? Event::Type::keyDown : Event::Type::keyUp;
    e.modifierFlags = modifiersOf(key.modifiers());
    e.timestamp = static_cast<double>(key.timestamp()) / 1000.0;
    // The first match wins. A named key reports the same characters with and without modifiers,
    // and that return skips the modifier-key check below.
    for (const Named& n : named)
        if (key.key() == n.key) {
            e.keyCode = n.code;
            e.characters = e.charactersIgnoringModifiers = n.characters;
            return e;
        }
    // A modifier key pressed alone becomes `flagsChanged`, with no characters and the default key
    // code.
    switch (key.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
        e.type = Event::Type::flagsChanged;
        return e;
    default:
        break;
    }
    // Any other key keeps the default key code, and its characters are Qt's text, with modifiers
    // applied.
    e.characters = key.text().toStdString();
    // Printable ASCII key codes are lowercased. Qt reports a letter by its uppercase code, so
    // Ctrl+S has key 'S' and gets "s" ignoring modifiers, while its text may be a control
    // character.
    if (key.key() >= 0x20 && key.key() <= 0x7e)
        e.charactersIgnoringModifiers.assign(1, static_cast<char>(std::tolower(key.key())));
    else
        e.charactersIgnoringModifiers = e.characters;
    return e;
}

// The key views under `view`: its subviews that hold any, in reading order (rows from the top, each row from
// the left; a subview whose top lies above the middle of a row's first one belongs to that row), each
// followed by those inside it. Subviews without key views (backgrounds, decoration) shape no row.
void collectKeyViews(const View& view, std::vector<View*>& out)
{
    struct Placed {
        Rect rect;
        std::vector<View*> keyViews;
    };
    std::vector<Placed> placed;
    // A hidden subview is skipped together with everything inside it.
    for (const auto& sub : view.subviews()) {
        if (sub->isHidden())
            continue;
        // Rectangles are converted to window coordinates, so subviews at different nesting depths
        // compare on one scale.
        Placed p {sub->convertTo(sub->bounds(), nullptr), {}};
        if (sub->canBecomeKeyView())
            p.keyViews.push_back(sub.get());
        // The subview itself comes before its descendants, which have already been placed in their
        // own reading order.
        collectKeyViews(*sub, p.keyViews);
        if (!p.keyViews.empty())
            placed.push_back(std::move(p));
    }
    // Sorted by top edge, highest first, because y points up. The stable sort keeps equal tops in
    // subview order.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.rect.maxY() > b.rect.maxY(); });
    // Rows are built greedily. Say the first rect spans y 100 to 140, so its middle is 120: a rect
    // with top 130 joins the row, and one with top 110 starts the next row. Each row is then
    // ordered by left edge.
    for (auto row = placed.begin(); row != placed.end();) {
        const double middle = row->rect.midY();
        const auto end = std::find_if(row + 1, placed.end(), [&](const Placed& p) { return p.rect.maxY() <= middle; });
        std::stable_sort(row, end, [](const Placed& a, const Placed& b) { return a.rect.minX() < b.rect.minX(); });
        for (auto it = row; it != end; ++it)
            out.insert(out.end(), it->keyViews.begin(), it->keyViews.end());
        // `end` is the first rect that lies below the middle, so the next row starts there.
        row = end;
    }
}

// The view and the views around it hear that its keyboard focus changed (a scroll view draws its
// document's ring).
void noteKeyboardFocus(Responder* responder)
{
    // Notifies the responder and then every superview up to the root. A responder that is not a
    // View, or null, notifies nothing.
    for (View* view = dynamic_cast<View*>(responder); view; view = view->superview())
        view->keyboardFocusDidChange();
}

// Depth-first, parent before children, taking owning pointers so the views stay alive while events
// are delivered. `shared_from_this` requires every view here to be owned by a `shared_ptr`.
void collectViews(View* view, std::vector<std::shared_ptr<View>>& out)
{
    if (!view)
        return;
    out.push_back(view->shared_from_this());
    for (auto& sub : view->subviews())
        collectViews(sub.get(), out);
}

} // namespace

// The unnamed int and bool parameters are ignored. The order matters: the buttons must exist
// before `applyQtGeometry` lays them out, and `frame_` and `contentHolder_` must be set before
// `setContentView` sizes the content view from `contentSize()`.
Window::Window(const Rect& contentRect, unsigned styleMask, int, bool)
    : widget_(std::make_unique<detail::WindowWidget>(*this)), contentHolder_(std::make_unique<QWidget>()),
      styleMask_(styleMask)
{
    registry().windows.push_back(this);
    // Only the first window built while a `QGuiApplication` exists connects to application state
    // changes. If no application exists yet, a later window makes the connection.
    static bool followsApplicationState = false;
    if (!followsApplicationState && qGuiApp) {
        followsApplicationState = true;
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp, [](Qt::ApplicationState state) {
            applicationActivityDidChange(state == Qt::ApplicationActive);
        });
    }
    contentHolder_->setParent(widget_.get());
    contentHolder_->show();
    for (auto type : {ButtonType::closeButton, ButtonType::miniaturizeButton, ButtonType::zoomButton}) {
        auto button = std::make_shared<StandardButton>(type);
        button->qtWidget()->setParent(widget_.get());
        // Lets the button's `window()` return this window, so its click reaches `performClose`,
        // `miniaturize` or `toggleFullScreen`.
        button->setWindowForContent(this);
        buttons_.push_back(button);
    }
    // For a titled window with 400×300 content, the frame is `titleBarHeight` taller than the
    // content; the content keeps its origin.
    frame_ = frameRectForContentRect(contentRect);
    setContentView(std::make_shared<View>(Rect({0, 0}, contentRect.size)));
    applyQtGeometry();
}

// Clears the key and main entries so the registry never points at a destroyed window. The views'
// widgets are unparented first because views may outlive the window, and Qt deletes a widget's
// children along with it.
Window::~Window()
{
    auto& r = registry();
    std::erase(r.windows, this);
    if (r.key == this)
        r.key = nullptr;
    if (r.main == this)
        r.main = nullptr;
    if (contentView_) {
        contentView_->setWindowForContent(nullptr);
        contentView_->qtWidget()->setParent(nullptr);
    }
    for (auto& b : buttons_) {
        b->setWindowForContent(nullptr);
        b->qtWidget()->setParent(nullptr);
    }
    // Released before `contentHolder_` and `widget_`, the Qt parents that the views' widgets had.
    contentView_.reset();
    buttons_.clear();
    contentHolder_.reset();
    widget_.reset();
}

QWidget* Window::qtWidget() const { return widget_.get(); }

// Geometry.

Rect Window::contentRectForFrameRect(const Rect& f) const
{
    // The strip is subtracted only for a titled window that is neither full-size-content nor full
    // screen, and the height never drops below 0.
    if ((styleMask_ & titled) && !(styleMask_ & fullSizeContentView) && !(styleMask_ & fullScreen))
        return {f.x(), f.y(), f.width(), std::max(0.0, f.height() - titleBarHeight)};
    return f;
}

// The inverse of `contentRectForFrameRect`: the strip is added on top, and the origin is
// unchanged.
Rect Window::frameRectForContentRect(const Rect& c) const
{
    if ((styleMask_ & titled) && !(styleMask_ & fullSizeContentView) && !(styleMask_ & fullScreen))
        return {c.x(), c.y(), c.width(), c.height() + titleBarHeight};
    return c;
}

Size Window::contentSize() const { return contentRectForFrameRect(frame_).size; }

// Keeps the content's top edge fixed. Content at y 100 with height 300 has its top at 400; asking
// for height 200 moves its origin to y 200.
void Window::setContentSize(Size size)
{
    const Rect content = contentRectForFrameRect(frame_);
    // The top edge stays where it is.
    const Rect newFrame =
        frameRectForContentRect({content.x(), content.rawMaxY() - size.height, size.width, size.height});
    setFrame(newFrame, true);
}

// The trailing bool is ignored. The steps run in order: store the frame, apply Qt geometry,
// reapply the input mask, resize the content view, display, tell the delegate, then handle scale
// changes. Each step after the first is conditional, but `windowDidChangeFrame` runs on every
// call, even when nothing changed.
void Window::setFrame(const Rect& frame, bool display, bool)
{
    const bool resized = frame.size != frame_.size;
    const bool moved = frame.origin != frame_.origin;
    // The scale is read before `frame_` changes, and only on a move, because moving can put the
    // window on a screen with another scale.
    const double oldScale = moved ? backingScaleFactor() : 0;
    frame_ = frame;
    applyQtGeometry();
    // The mask is flipped using the frame height, so a resize moves it.
    if (resized)
        applyInputRect();
    if (resized && contentView_) {
        contentView_->setFrame(Rect({0, 0}, contentSize()));
        contentView_->applyQtGeometry();
    }
    if (display)
        displayIfNeeded();
    if (resized && delegate_)
        delegate_->windowDidResize(*this);
    if (moved && delegate_)
        delegate_->windowDidMove(*this);
    if (moved && contentView_ && backingScaleFactor() != oldScale)
        contentView_->propagateBackingPropertiesChange();
    windowDidChangeFrame();
}

void Window::setFrameOrigin(Point origin) { setFrame(Rect(origin, frame_.size), true); }

// y points up, so the origin sits one height below the top-left point: with p at (10, 800) and
// height 300, the origin is (10, 500).
void Window::setFrameTopLeftPoint(Point p)
{
    setFrame({p.x, p.y - frame_.height(), frame_.width(), frame_.height()}, true);
}

// Converts the global Kit frame to Qt coordinates and rounds each value to whole pixels.
// `setGeometry` is skipped when the geometry is unchanged.
void Window::applyQtGeometry()
{
    const Rect q = Screen::qtRectFromGlobal(frame_);
    const QRect geometry(static_cast<int>(std::lround(q.x())), static_cast<int>(std::lround(q.y())),
                         static_cast<int>(std::lround(q.width())), static_cast<int>(std::lround(q.height())));
    if (widget_->geometry() != geometry)
        widget_->setGeometry(geometry);
    const Rect content = contentRectForFrameRect(frame_);
    // In Qt's y-down coordinates, the holder starts below the strip: its y is the frame height
    // minus the content height, which is 0 without a strip.
    contentHolder_->setGeometry(0, static_cast<int>(std::lround(frame_.height() - content.height())),
                                static_cast<int>(std::lround(content.width())),
                                static_cast<int>(std::lround(content.height())));
    layoutStrip();
}

void Window::layoutStrip()
{
    const bool shown = (styleMask_ & titled) && !(styleMask_ & fullScreen);
    // Zoom is present for every titled window, and also for any resizable one.
    const bool present[3] = {(styleMask_ & closable) != 0, (styleMask_ & miniaturizable) != 0,
                             (styleMask_ & resizable) != 0 || (styleMask_ & titled) != 0};
    // Buttons sit at x 8, 28 and 48 in the order close, miniaturize, zoom. Each is centred
    // vertically on the strip's middle: that middle minus 6, half the button's height.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        auto& b = buttons_[i];
        // Frames in window coordinates (y up), in the title strip.
        b->setFrame({8.0 + 20.0 * static_cast<double>(i), frame_.height() - titleBarHeight / 2 - 6, 12, 12});
        // Converted into Qt child geometry within the frame (y flipped), then raised so the
        // content holder never covers it.
        const QRectF g = QtBridge::childGeometry(b->frame(), Rect({0, 0}, frame_.size), false);
        b->qtWidget()->setGeometry(g.toRect());
        b->qtWidget()->raise();
        // A button is shown only when the window is titled, not full screen, its style bit is set
        // and the view is not hidden.
        b->qtWidget()->setVisible(shown && present[i] && !b->isHidden());
    }
}

// With a visible frame of 0,0 1000×800 and a 400×200 window, x is 300, the free height is 600, and
// the origin y is 400. That leaves 200 points above the window and 400 below.
void Window::center()
{
    const Screen screen = Screen::placementMain();
    const Rect visible = screen.visibleFrame();
    const double x = visible.x() + (visible.width() - frame_.width()) / 2;
    const double free = visible.height() - frame_.height();
    // A third of the free height above the window, two thirds below.
    const double y = visible.y() + free * 2 / 3;
    setFrameOrigin({std::round(x), std::round(y)});
}

// Picks the screen with the largest overlap; ties keep the earlier screen. Returns null when the
// frame overlaps no screen, because an area of 0 never beats 0.
std::shared_ptr<Screen> Window::screen() const
{
    std::shared_ptr<Screen> best;
    double bestArea = 0;
    for (auto& s : Screen::screens()) {
        const double area = frame_.intersection(s->frame()).width() * frame_.intersection(s->frame()).height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

// Falls back to the Qt widget's device pixel ratio when no screen overlaps the frame.
double Window::backingScaleFactor() const
{
    if (auto s = screen())
        return s->backingScaleFactor();
    return widget_->devicePixelRatioF();
}

// Window coordinates are relative to the frame's origin, with the same y direction as the screen.
Point Window::convertPointFromScreen(Point p) const { return {p.x - frame_.x(), p.y - frame_.y()}; }
Point Window::convertPointToScreen(Point p) const { return {p.x + frame_.x(), p.y + frame_.y()}; }
Rect Window::convertRectToScreen(const Rect& r) const { return r.offsetBy(frame_.x(), frame_.y()); }

// Keeps the content rect where it is. Removing `titled`, for example, shrinks the frame by the
// strip's height while the content stays in place on screen.
void Window::setStyleMask(unsigned mask)
{
    const Rect content = contentRectForFrameRect(frame_);
    styleMask_ = mask;
    // The content keeps its place; the frame follows the strip.
    frame_ = frameRectForContentRect(content);
    applyQtGeometry();
    if (contentView_)
        contentView_->setFrame(Rect({0, 0}, contentSize()));
}

// Setting the same view does nothing. The old view is detached, hidden and unparented, and null
// leaves the window with no content view.
void Window::setContentView(std::shared_ptr<View> view)
{
    if (contentView_ == view)
        return;
    if (contentView_) {
        contentView_->setWindowForContent(nullptr);
        contentView_->qtWidget()->hide();
        contentView_->qtWidget()->setParent(nullptr);
    }
    contentView_ = std::move(view);
    if (!contentView_)
        return;
    // A view moved into the window is first taken out of any superview it had.
    contentView_->removeFromSuperview();
    contentView_->qtWidget()->setParent(contentHolder_.get());
    contentView_->setFrame(Rect({0, 0}, contentSize()));
    contentView_->setWindowForContent(this);
    contentView_->qtWidget()->setVisible(!contentView_->isHidden());
}

// Indexes `buttons_` by enum value. Returns null for an untitled window, but returns a button even
// when the style lacks it, in which case that button is just not shown.
View* Window::standardWindowButton(ButtonType type) const
{
    const auto i = static_cast<std::size_t>(type);
    if (!(styleMask_ & titled) || i >= buttons_.size())
        return nullptr;
    return buttons_[i].get();
}

bool Window::isStandardWindowButtonEnabled(ButtonType type) const
{
    // False when there is no button, such as for an untitled window.
    auto* button = dynamic_cast<StandardButton*>(standardWindowButton(type));
    return button && button->enabled_;
}

void Window::setStandardWindowButtonEnabled(ButtonType type, bool enabled)
{
    if (auto* button = dynamic_cast<StandardButton*>(standardWindowButton(type))) {
        button->enabled_ = enabled;
        button->setNeedsDisplay();
    }
}

void Window::setLevel(int level)
{
    level_ = level;
    // Any level above `Level::normal` keeps the widget on top.
    widget_->setWindowFlag(Qt::WindowStaysOnTopHint, level > Level::normal);
}

void Window::setTitle(std::string title)
{
    title_ = std::move(title);
    widget_->setWindowTitle(QString::fromStdString(title_));
}

// Only stores the flag; nothing here reads it.
void Window::setTitlebarAppearsTransparent(bool value) { titlebarAppearsTransparent_ = value; }

void Window::setBackgroundColor(const Colour& colour)
{
    backgroundColor_ = colour;
    widget_->update();
}

void Window::setOpaque(bool opaque)
{
    opaque_ = opaque;
    // Only a non-opaque window asks Qt for a translucent background.
    widget_->setAttribute(Qt::WA_TranslucentBackground, !opaque);
    widget_->update();
}

void Window::setAlphaValue(double alpha)
{
    alpha_ = alpha;
    // The stored alpha is unclamped, but Qt gets a value within 0 to 1.
    widget_->setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
}

void Window::setIgnoresMouseEvents(bool value)
{
    ignoresMouseEvents_ = value;
    // Qt lets input pass through the widget, and `sendEvent` also drops mouse events while this is
    // set.
    widget_->setWindowFlag(Qt::WindowTransparentForInput, value);
}

void Window::setInputRect(std::optional<Rect> rect)
{
    inputRect_ = rect;
    applyInputRect();
}

// Without a rect, the mask is cleared and the whole window takes input.
void Window::applyInputRect()
{
    if (!inputRect_) {
        widget_->clearMask();
        return;
    }
    // The window's shape on screen: input outside it goes to what lies behind.
    widget_->setMask(QtBridge::rect(QtBridge::flipped(*inputRect_, frame_.height())).toAlignedRect());
}

// Null falls back to the application's appearance. The change propagates down the content view
// tree and then repaints the widget.
void Window::setAppearance(std::optional<Appearance> appearance)
{
    appearance_ = std::move(appearance);
    if (contentView_)
        contentView_->propagateAppearanceChange();
    widget_->update();
}

Appearance Window::effectiveAppearance() const
{
    return appearance_ ? *appearance_ : Appearance::effectiveApplication();
}

// Ordering.

void Window::orderFront()
{
    // Ordering front clears both the miniaturized state and any hiding done by deactivation, then
    // reapplies geometry before showing.
    visible_ = true;
    hiddenByDeactivation_ = false;
    miniaturized_ = false;
    applyQtGeometry();
    if (showsWithoutActivating())
        widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
    widget_->show();
    widget_->raise();
    AnimationClock::shared().update();
}

// The window is shown first, then made key; `makeKey` still refuses if `canBecomeKeyWindow` is
// false.
void Window::makeKeyAndOrderFront()
{
    orderFront();
    makeKey();
}

// The pressed view is forgotten before it is told about the cancel, so events sent from its
// handler find no pressed view.
void Window::cancelMouseTracking()
{
    auto target = mouseDownView_.lock();
    mouseDownView_.reset();
    if (target)
        target->mouseTrackingCancelled();
}

// Cancels any drag, gives up key, and stops being main before hiding. The window stays registered
// until it is destroyed.
void Window::orderOut()
{
    cancelMouseTracking();
    if (isKeyWindow())
        resignKey();
    if (registry().main == this)
        registry().main = nullptr;
    visible_ = false;
    widget_->hide();
    AnimationClock::shared().update();
}

// Asks nothing: `windowShouldClose` is consulted only by `performClose`. The delegate hears first,
// then the notification is posted, then the window is hidden.
void Window::close()
{
    if (delegate_)
        delegate_->windowWillClose(*this);
    Foundation::NotificationCenter::defaultCenter().post(windowWillCloseNotification, this);
    orderOut();
}

void Window::performClose()
{
    if (delegate_ && !delegate_->windowShouldClose(*this))
        return;
    close();
}

bool Window::isKeyWindow() const { return registry().key == this; }

bool Window::isMainWindow() const { return registry().main == this; }

// No-op if already key or if the window cannot become key. The previous key window resigns first,
// so there is at most one. A window that shows without activating is not activated. Main follows
// key when `canBecomeMainWindow` allows it.
void Window::makeKey()
{
    auto& r = registry();
    if (r.key == this || !canBecomeKeyWindow())
        return;
    if (r.key)
        r.key->resignKey();
    r.key = this;
    if (!showsWithoutActivating())
        widget_->activateWindow();
    if (delegate_)
        delegate_->windowDidBecomeKey(*this);
    Foundation::NotificationCenter::defaultCenter().post(windowDidBecomeKeyNotification, this);
    if (r.main == this || !canBecomeMainWindow())
        return;
    r.main = this;
    if (delegate_)
        delegate_->windowDidBecomeMain(*this);
}

// Only the current key window can resign. Main status is left alone.
void Window::resignKey()
{
    auto& r = registry();
    if (r.key != this)
        return;
    r.key = nullptr;
    if (delegate_)
        delegate_->windowDidResignKey(*this);
    Foundation::NotificationCenter::defaultCenter().post(windowDidResignKeyNotification, this);
}

// `sendEvent` calls this for a press that hits no view. With `movableByBackground_` set, it starts
// a system move of the window.
void Window::mouseDown(const Event&)
{
    if (!movableByBackground_)
        return;
    if (QWindow* handle = widget_->windowHandle())
        handle->startSystemMove();
}

// For a hide that Qt performed itself: the registry and the visible flag are cleared as `orderOut`
// would, without hiding the widget again.
void Window::windowWasHiddenByQt()
{
    if (!visible_)
        return;
    if (isKeyWindow())
        resignKey();
    if (registry().main == this)
        registry().main = nullptr;
    visible_ = false;
    AnimationClock::shared().update();
}

// The current responder may refuse to resign; then it keeps focus and false is returned. The new
// responder may refuse to become first responder; then no responder has focus and false is
// returned. Null clears the focus and returns true.
bool Window::makeFirstResponder(Responder* responder)
{
    if (firstResponder_ == responder)
        return true;
    if (firstResponder_ && !firstResponder_->resignFirstResponder())
        return false;
    noteKeyboardFocus(std::exchange(firstResponder_, nullptr));
    if (responder && !responder->becomeFirstResponder())
        return false;
    firstResponder_ = responder;
    auto* view = dynamic_cast<View*>(responder);
    // Keys come to Kit again once the focus left a field editor.
    if (QWidget* focus = QApplication::focusWidget();
        focus && widget_->isAncestorOf(focus) && !(view && view->qtWidget()->isAncestorOf(focus)))
        widget_->setFocus(Qt::OtherFocusReason);
    noteKeyboardFocus(responder);
    if (view)
        detail::ViewAccessible::noteFocus(*view);
    return true;
}

// Empty when there is no content view or it is hidden.
std::vector<View*> Window::keyViewLoop() const
{
    std::vector<View*> loop;
    if (contentView_ && !contentView_->isHidden())
        collectKeyViews(*contentView_, loop);
    return loop;
}

void Window::selectNextKeyView()
{
    const std::vector<View*> loop = keyViewLoop();
    if (loop.empty())
        return;
    const auto at = std::find(loop.begin(), loop.end(), firstResponder_);
    // Wraps from the last view to the first. A first responder not in the loop, or none, selects
    // the first view.
    selectKeyView(at == loop.end() || at + 1 == loop.end() ? loop.front() : *(at + 1));
}

void Window::selectPreviousKeyView()
{
    const std::vector<View*> loop = keyViewLoop();
    if (loop.empty())
        return;
    const auto at = std::find(loop.begin(), loop.end(), firstResponder_);
    // Wraps from the first view to the last, and starts at the last view when the first responder
    // is not in the loop.
    selectKeyView(at == loop.end() || at == loop.begin() ? loop.back() : *(at - 1));
}

void Window::selectKeyView(View* view)
{
    // The focus shows where the view is scrolled into sight.
    if (makeFirstResponder(view))
        view->scrollRectToVisible(view->bounds());
}

void Window::setShowsFocusRing(bool shows)
{
    if (showsFocusRing_ == shows)
        return;
    showsFocusRing_ = shows;
    // Re-notifies the focused view and its superviews so they redraw the focus ring.
    noteKeyboardFocus(firstResponder_);
}

bool Window::performKeyEquivalent(const Event& event)
{
    // The content view tree gets the first chance; the application's main menu gets the event only
    // if no view takes it.
    if (contentView_ && contentView_->performKeyEquivalent(event))
        return true;
    const std::shared_ptr<Menu>& menu = Application::shared().mainMenu();
    return menu && menu->performKeyEquivalent(event);
}

void Window::keyDown(const Event& event)
{
    // Reached only when there is no first responder. Only plain Tab and Shift+Tab move the focus;
    // command, option or control makes the key do nothing.
    if (event.keyCode != KeyCode::tab || (event.modifierFlags & (Event::command | Event::option | Event::control)))
        return;
    if (event.modifierFlags & Event::shift)
        selectPreviousKeyView();
    else
        selectNextKeyView();
}

bool Window::qtEditorHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    // True only for a focused Qt widget inside this window that is neither the window widget nor a
    // Kit `ViewWidget`.
    return focus && focus != widget_.get() && widget_->isAncestorOf(focus) && !dynamic_cast<detail::ViewWidget*>(focus);
}

void Window::miniaturize()
{
    miniaturized_ = true;
    widget_->showMinimized();
}

void Window::deminiaturize()
{
    miniaturized_ = false;
    // Restores the widget only if the window is ordered in; otherwise it just clears the flag.
    if (visible_)
        widget_->showNormal();
}

// Flips the `fullScreen` bit without recomputing `frame_`. `layoutStrip` runs afterwards so the
// strip's buttons hide in full screen and come back after it.
void Window::toggleFullScreen()
{
    if (styleMask_ & fullScreen) {
        styleMask_ &= ~static_cast<unsigned>(fullScreen);
        widget_->showNormal();
    } else {
        styleMask_ |= fullScreen;
        widget_->showFullScreen();
    }
    layoutStrip();
}

// Returns a copy, so callers such as `applicationActivityDidChange` can loop over it while windows
// order in or out.
std::vector<Window*> Window::windows() { return registry().windows; }
Window* Window::keyWindow() { return registry().key; }

Window* Window::mainWindow() { return registry().main; }

// The testing override wins. Otherwise the application counts as active while any window is key,
// or when Qt reports it active.
bool Window::isApplicationActive()
{
    auto& r = registry();
    if (r.activeOverride)
        return *r.activeOverride;
    return r.key != nullptr || (qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void Window::setApplicationActiveForTesting(std::optional<bool> active) { registry().activeOverride = active; }

// On deactivation, visible windows that hide on deactivate are ordered out and marked. On
// activation, only the marked windows come back; `orderFront` clears the mark as well.
void Window::applicationActivityDidChange(bool active)
{
    for (Window* window : windows()) {
        if (!active && window->hidesOnDeactivate_ && window->visible_) {
            window->orderOut();
            window->hiddenByDeactivation_ = true;
        } else if (active && window->hiddenByDeactivation_) {
            window->hiddenByDeactivation_ = false;
            window->orderFront();
        }
    }
}

// Events.

void Window::sendEvent(const Event& input)
{
    // The application's local monitors see the event first and may change or swallow it.
    const std::optional<Event> monitored = EventMonitor::dispatchLocal(input);
    // A monitor returned nothing, so the event is swallowed.
    if (!monitored)
        return;
    Event event = *monitored;
    event.window = this;
    // Visible strip buttons are tested before the content view. The hit view is returned as an
    // owning pointer, so it survives its own handler.
    auto hit = [&]() -> std::shared_ptr<View> {
        const Point p = event.locationInWindow;
        for (auto& b : buttons_)
            if (b->qtWidget()->isVisibleTo(widget_.get()))
                if (View* v = b->hitTest(p))
                    return v->shared_from_this();
        if (contentView_)
            if (View* v = contentView_->hitTest(p))
                return v->shared_from_this();
        return nullptr;
    };
    // Everything that is not a key event counts as mouse input, including scrolling.
    const bool isMouse = event.type != Event::Type::keyDown && event.type != Event::Type::keyUp
                         && event.type != Event::Type::flagsChanged;
    if (isMouse && ignoresMouseEvents_)
        return;
    const bool pointerEvent = isMouse && event.type != Event::Type::mouseExited;
    // Pointer events outside the input rect are dropped, except while a press is in progress, so a
    // drag that leaves the rect still reaches the pressed view. Exit events always pass.
    if (pointerEvent && inputRect_ && !inputRect_->contains(event.locationInWindow) && !mouseDownView_.lock())
        return;
    switch (event.type) {
    case Event::Type::leftMouseDown:
    case Event::Type::rightMouseDown:
    case Event::Type::otherMouseDown: {
        // A click hides the focus ring and a key press shows it.
        setShowsFocusRing(false);
        auto target = hit();
        // The pressed view is held weakly, and it receives the drags and the release. A press on
        // empty space goes to the window's own `mouseDown`, which can move the window.
        mouseDownView_ = target;
        if (!target) {
            mouseDown(event);
            return;
        }
        if (target->acceptsFirstResponder() && target->becomesFirstResponderOnClick())
            makeFirstResponder(target.get());
        deliverButtonEvent(*target, event);
        return;
    }
    // Drags update tracking areas, then go to the pressed view even when the pointer is outside
    // it. With no pressed view, only tracking runs.
    case Event::Type::leftMouseDragged:
    case Event::Type::rightMouseDragged:
    case Event::Type::otherMouseDragged:
        updateTracking(event);
        if (auto target = mouseDownView_.lock())
            target->mouseDragged(event);
        return;
    case Event::Type::leftMouseUp:
    case Event::Type::rightMouseUp:
    case Event::Type::otherMouseUp: {
        // Cleared before delivery, so a new press made from the handler starts fresh.
        auto target = mouseDownView_.lock();
        mouseDownView_.reset();
        if (target)
            deliverButtonEvent(*target, event);
        return;
    }
    case Event::Type::mouseMoved:
        updateTracking(event);
        return;
    case Event::Type::mouseExited:
        exitAllTrackingAreas(event);
        return;
    case Event::Type::scrollWheel:
        // Scrolling goes to the view under the pointer, and nothing happens when no view is hit.
        if (auto target = hit())
            target->scrollWheel(event);
        return;
    case Event::Type::keyDown:
        setShowsFocusRing(true);
        // Command-key presses try key equivalents first. After that, the first responder gets the
        // key, or the window itself for Tab handling when there is none.
        if ((event.modifierFlags & Event::command) && performKeyEquivalent(event))
            return;
        if (firstResponder_)
            firstResponder_->keyDown(event);
        else
            keyDown(event);
        return;
    case Event::Type::keyUp:
        // Releases go only to the first responder; the window ignores them.
        if (firstResponder_)
            firstResponder_->keyUp(event);
        return;
    default:
        return;
    }
}

void Window::updateTracking(const Event& event)
{
    std::vector<std::shared_ptr<View>> views;
    // A snapshot of the content view tree, held as owning pointers.
    collectViews(contentView_.get(), views);
    struct Delivery {
        std::shared_ptr<TrackingArea> area;
        Event::Type type;
    };
    std::vector<Delivery> deliveries;
    for (auto& view : views) {
        // A view that is hidden, or has a hidden ancestor, counts as outside, so its areas get an
        // exit.
        const bool visible = !view->isHiddenOrHasHiddenAncestor();
        const Point local = view->convertFrom(event.locationInWindow, nullptr);
        for (auto& area : view->trackingAreas()) {
            const unsigned o = area->options();
            // Areas that are not active are skipped, and their inside state is kept unchanged.
            const bool active = (o & TrackingArea::activeAlways)
                                || ((o & TrackingArea::activeInActiveApp) && isApplicationActive())
                                || ((o & TrackingArea::activeInKeyWindow) && isKeyWindow())
                                || ((o & TrackingArea::activeWhenFirstResponder) && firstResponder_ == view.get());
            if (!active)
                continue;
            // An `inVisibleRect` area follows the view's current bounds instead of its stored
            // rect.
            const Rect rect = (o & TrackingArea::inVisibleRect) ? view->bounds() : area->rect();
            const bool inside = visible && rect.contains(local);
            // Enter and exit fire only when the state changes. `inside_` is updated even for areas
            // that do not ask for enter and exit events.
            if (inside != area->inside_) {
                area->inside_ = inside;
                if (o & TrackingArea::mouseEnteredAndExited)
                    deliveries.push_back({area, inside ? Event::Type::mouseEntered : Event::Type::mouseExited});
            }
            // Move events are sent only for real moves: a drag changes the inside state but sends
            // no `mouseMoved`.
            if (inside && (o & TrackingArea::mouseMoved) && event.type == Event::Type::mouseMoved)
                deliveries.push_back({area, Event::Type::mouseMoved});
        }
    }
    // Delivery waits until the scan is done, so handlers that add or remove views or areas do not
    // disturb the loops. Areas whose owner is gone are skipped.
    for (auto& d : deliveries) {
        Responder* owner = d.area->owner();
        if (!owner)
            continue;
        Event e = event;
        e.type = d.type;
        e.trackingArea = d.area.get();
        if (d.type == Event::Type::mouseEntered)
            owner->mouseEntered(e);
        else if (d.type == Event::Type::mouseExited)
            owner->mouseExited(e);
        else
            owner->mouseMoved(e);
    }
}

// Every area that is inside is reset, whether or not it is active, and only those that ask for
// enter and exit events get `mouseExited`.
void Window::exitAllTrackingAreas(const Event& event)
{
    std::vector<std::shared_ptr<View>> views;
    collectViews(contentView_.get(), views);
    std::vector<std::shared_ptr<TrackingArea>> exited;
    for (auto& view : views)
        for (auto& area : view->trackingAreas())
            if (area->inside_) {
                area->inside_ = false;
                if (area->options() & TrackingArea::mouseEnteredAndExited)
                    exited.push_back(area);
            }
    for (auto& area : exited)
        if (Responder* owner = area->owner()) {
            Event e = event;
            e.type = Event::Type::mouseExited;
            e.trackingArea = area.get();
            owner->mouseExited(e);
        }
}

// Returns true when Kit consumed the event, false to let Qt go on handling it.
bool Window::handleQtEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::UpdateRequest:
        displayIfNeeded();
        return false;
    case QEvent::Leave: {
        // A default `Event`, so the exit carries no pointer location.
        Event e;
        e.type = Event::Type::mouseExited;
        exitAllTrackingAreas(e);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(event);
        Event e;
        // Flipped against the full frame height, strip included: Qt's y 50 in a 300-point-tall
        // window becomes 250.
        e.locationInWindow = {m->position().x(), frame_.height() - m->position().y()};
        e.modifierFlags = modifiersOf(m->modifiers());
        e.timestamp = static_cast<double>(m->timestamp()) / 1000.0;
        // A double click counts as a press with a click count of 2; higher counts are never
        // produced.
        e.clickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        // A view that handles Qt mouse events itself is left to Qt, even during a Kit drag.
        if (contentView_)
            if (View* target = contentView_->hitTest(e.locationInWindow); target && target->handlesQtMouseEvents())
                return false;
        const Qt::MouseButton button = m->button();
        const bool press = event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseMove;
        if (event->type() == QEvent::MouseMove) {
            // While several buttons are held, a drag is typed by the left button first, then the
            // right, then any other.
            if (m->buttons() & Qt::LeftButton)
                e.type = Event::Type::leftMouseDragged;
            else if (m->buttons() & Qt::RightButton)
                e.type = Event::Type::rightMouseDragged;
            else if (m->buttons() != Qt::NoButton)
                e.type = Event::Type::otherMouseDragged;
            else
                e.type = Event::Type::mouseMoved;
        } else if (button == Qt::LeftButton) {
            e.type = press ? Event::Type::leftMouseDown : Event::Type::leftMouseUp;
        } else if (button == Qt::RightButton) {
            e.type = press ? Event::Type::rightMouseDown : Event::Type::rightMouseUp;
            // Right is button 1 and other buttons are 2; left keeps the default.
            e.buttonNumber = 1;
        } else {
            e.type = press ? Event::Type::otherMouseDown : Event::Type::otherMouseUp;
            e.buttonNumber = 2;
        }
        sendEvent(e);
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const Event e = keyEventOf(*static_cast<QKeyEvent*>(event));
        // A field editor types its keys; Tab and key equivalents are still the window's.
        if (e.keyCode != KeyCode::tab && qtEditorHasFocus())
            return e.type == Event::Type::keyDown && (e.modifierFlags & Event::command) && performKeyEquivalent(e);
        sendEvent(e);
        return true;
    }
    case QEvent::Wheel: {
        auto* w = static_cast<QWheelEvent*>(event);
        Event e;
        e.type = Event::Type::scrollWheel;
        e.locationInWindow = {w->position().x(), frame_.height() - w->position().y()};
        e.modifierFlags = modifiersOf(w->modifiers());
        // Qt reports 120 units per wheel notch, so one notch gives a delta of 1.0. Without pixel
        // deltas, the scrolling delta is 10 points per notch.
        e.deltaX = w->angleDelta().x() / 120.0;
        e.deltaY = w->angleDelta().y() / 120.0;
        e.hasPreciseScrollingDeltas = !w->pixelDelta().isNull();
        e.scrollingDeltaX = e.hasPreciseScrollingDeltas ? w->pixelDelta().x() : e.deltaX * 10;
        e.scrollingDeltaY = e.hasPreciseScrollingDeltas ? w->pixelDelta().y() : e.deltaY * 10;
        e.isDirectionInvertedFromDevice = w->inverted();
        // Momentum sets only `momentumPhase` and leaves `phase` at its default; any other Qt phase
        // maps through `phaseOf`.
        if (w->phase() == Qt::ScrollMomentum)
            e.momentumPhase = Event::phaseChanged;
        else
            e.phase = phaseOf(w->phase());
        sendEvent(e);
        return true;
    }
    default:
        return false;
    }
}

void Window::displayIfNeeded()
{
    // The content view is drawn first, then the strip buttons.
    if (contentView_)
        contentView_->displayIfNeeded();
    for (auto& b : buttons_)
        b->displayIfNeeded();
}

Image Window::render(double scale)
{
    // Pending drawing is flushed first, so the image matches what the window would show.
    displayIfNeeded();
    return QtBridge::paintedImage(
        frame_.size, scale,
        // The whole window, also where an input rect masks it (Qt would move the masked part to the origin).
        [&](QImage& pixels) {
            widget_->render(&pixels, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::IgnoreMask);
        });
}

} // namespace Kit
