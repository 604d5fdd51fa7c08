/*
 * Exposes Kit views to Qt's accessibility framework. A factory, installed once, gives each view's
 * widget a ViewAccessible, and each window widget one with no view. Its role, text, state and
 * value are read from the view's accessibility methods on every query. A view's children are the
 * nearest announced Qt widgets below it, skipping plain holder widgets, hidden widgets and
 * separate windows, followed by one Choice element for each accessibility choice the view reports.
 * Choices are registered with Qt on demand and deleted when their ViewAccessible is destroyed.
 * Views with a range also serve as Qt's value interface, which is read-only.
 */
#include "Platform/Kit/ViewAccessible.h"

#include "Platform/Kit/Control.h"
#include "Platform/Kit/TableRowView.h"
#include "Platform/Kit/View.h"
#include "Platform/Kit/ViewWidget.h"
#include "Platform/Kit/Window.h"
#include "Platform/Kit/WindowWidget.h"

#include <QAccessible>

#include <algorithm>
#include <cstring>

namespace Kit::detail {

namespace {

// Maps Kit's roles to Qt's roles; none and group fall through to Grouping, as would any role the
// switch does not list.
QAccessible::Role qtRole(AccessibilityRole role)
{
    switch (role) {
    case AccessibilityRole::button:
        return QAccessible::Button;
    case AccessibilityRole::checkBox:
    case AccessibilityRole::switch_:
        return QAccessible::CheckBox;
    case AccessibilityRole::radioButton:
        return QAccessible::RadioButton;
    case AccessibilityRole::popUpButton:
        return QAccessible::ComboBox;
    case AccessibilityRole::slider:
        return QAccessible::Slider;
    case AccessibilityRole::segmentedControl:
        return QAccessible::PageTabList;
    case AccessibilityRole::staticText:
        return QAccessible::StaticText;
    case AccessibilityRole::textField:
        return QAccessible::EditableText;
    case AccessibilityRole::image:
        return QAccessible::Graphic;
    case AccessibilityRole::table:
        return QAccessible::List;
    case AccessibilityRole::row:
        return QAccessible::ListItem;
    case AccessibilityRole::none:
    case AccessibilityRole::group:
        break;
    }
    return QAccessible::Grouping;
}

// Roles of controls that are announced whole, without what they hold.
bool isLeaf(AccessibilityRole role)
{
    // A leaf such as a button lists no widget children in elements() and is offered the press
    // action in actionNames().
    return role != AccessibilityRole::none && role != AccessibilityRole::group && role != AccessibilityRole::table
           && role != AccessibilityRole::row;
}

View* viewOf(QObject* object)
{
    // The dynamic_cast yields null for any object that is not a ViewWidget, window widgets
    // included.
    auto* widget = dynamic_cast<ViewWidget*>(object);
    return widget ? &widget->view() : nullptr;
}

} // namespace

// One choice of a control: a selectable element under it, read from the view each time it is asked.
class ViewAccessible::Choice final : public QAccessibleInterface {
public:
    // Keeps a reference to its control, so it must not outlive that ViewAccessible; the control's
    // destructor deletes every Choice it registered.
    Choice(const ViewAccessible& control, int index) : control_(control), index_(index) {}

    bool isValid() const override { return control_.isValid(); }
    // The null object is what indexOfChild uses to tell a choice apart from a widget child.
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return const_cast<ViewAccessible*>(&control_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QString::fromStdString(choice().label) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return control_.rect(); }
    QAccessible::Role role() const override
    {
        // Segments read as page tabs; the choices of any other control, such as a pop-up's items,
        // read as menu items.
        return control_.view_->accessibilityRole() == AccessibilityRole::segmentedControl ? QAccessible::PageTab
                                                                                          : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.selected = choice().selected;
        s.disabled = control_.state().disabled;
        return s;
    }

private:
    View::AccessibilityChoice choice() const
    {
        // The choices are fetched afresh on each call. If they have shrunk below this index, for
        // example index 3 when only 2 remain, an empty, unselected choice is returned instead of
        // reading out of range.
        const std::vector<View::AccessibilityChoice> all = control_.view_->accessibilityChoices();
        return index_ < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(index_)]
                                                     : View::AccessibilityChoice {};
    }

    const ViewAccessible& control_;
    int index_;
};

ViewAccessible::ViewAccessible(QWidget* widget, View* view) : QAccessibleWidget(widget), view_(view) {}

ViewAccessible::~ViewAccessible()
{
    // Registered interfaces are held by Qt's registry, so each one is released by its id here.
    for (const QAccessible::Id id : choices_)
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* ViewAccessible::choice(int index) const
{
    // Registers a Choice for every missing index up to the one asked for, so each index keeps a
    // stable id; asking for index 2 on an empty list registers 0, 1 and 2. Entries are never
    // dropped when the view's choices shrink.
    while (static_cast<int>(choices_.size()) <= index)
        choices_.push_back(
            QAccessible::registerAccessibleInterface(new Choice(*this, static_cast<int>(choices_.size()))));
    return QAccessible::accessibleInterface(choices_[static_cast<std::size_t>(index)]);
}

void ViewAccessible::install()
{
    // The function-local static runs the factory installation once, however often install is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(&ViewAccessible::make);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* ViewAccessible::make(const QString&, QObject* object)
{
    // A view's widget gets an interface bound to its view. A window widget gets one with no view,
    // which then reports the Window role and the window title as its name. Any other object
    // returns null, leaving it to Qt's other factories.
    if (View* view = viewOf(object))
        return new ViewAccessible(static_cast<QWidget*>(object), view);
    if (auto* window = dynamic_cast<WindowWidget*>(object))
        return new ViewAccessible(window, nullptr);
    return nullptr;
}

void ViewAccessible::noteFocus(View& view)
{
    // No event is built when accessibility is not active.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(view.qtWidget(), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

bool ViewAccessible::isElement(QWidget* widget)
{
    // A view counts as an element unless its role is none.
    if (View* view = viewOf(widget))
        return view->accessibilityRole() != AccessibilityRole::none;
    // A plain widget holding Kit's views is no element; other Qt widgets are.
    return std::strcmp(widget->metaObject()->className(), "QWidget") != 0 || widget->isWindow();
}

void ViewAccessible::collectElements(QWidget* widget, std::vector<QWidget*>& out)
{
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Top-level windows and hidden widgets are skipped together with everything under them.
        if (!child || child->isWindow() || child->isHidden())
            continue;
        if (isElement(child))
            out.push_back(child);
        else
            collectElements(child, out);
    }
}

std::vector<QWidget*> ViewAccessible::elements() const
{
    std::vector<QWidget*> out;
    // Leaf controls list no widget children; window interfaces and container views collect theirs.
    if (!view_ || !isLeaf(view_->accessibilityRole()))
        collectElements(widget(), out);
    return out;
}

QAccessible::Role ViewAccessible::role() const
{
    return view_ ? qtRole(view_->accessibilityRole()) : QAccessible::Window;
}

QString ViewAccessible::text(QAccessible::Text t) const
{
    if (!view_)
        return t == QAccessible::Name ? widget()->windowTitle() : QAccessibleWidget::text(t);
    switch (t) {
    case QAccessible::Name:
        return QString::fromStdString(view_->accessibilityLabel());
    case QAccessible::Value:
        return QString::fromStdString(view_->accessibilityValue());
    case QAccessible::Description:
        // The tool tip, when it is not the name already.
        return view_->toolTip() != view_->accessibilityLabel() ? QString::fromStdString(view_->toolTip()) : QString();
    default:
        return QAccessibleWidget::text(t);
    }
}

QAccessible::State ViewAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (!view_)
        return s;
    Window* window = view_->window();
    s.focusable = view_->acceptsFirstResponder();
    // Focused only when the window's first responder is this very view, not one of its
    // descendants.
    s.focused = window && window->firstResponder() == view_;
    const AccessibilityRole role = view_->accessibilityRole();
    // Enabled and checked state come only from Control subclasses; checked means the cell's state
    // is on, and mixed means the cell's state is mixed.
    if (auto* control = dynamic_cast<Control*>(view_)) {
        s.disabled = !control->isEnabled();
        if (role == AccessibilityRole::checkBox || role == AccessibilityRole::radioButton
            || role == AccessibilityRole::switch_) {
            s.checkable = true;
            s.checked = control->cell().state() == StateValue::on;
            s.checkStateMixed = control->cell().state() == StateValue::mixed;
        }
    }
    s.hasPopup = role == AccessibilityRole::popUpButton;
    if (auto* row = dynamic_cast<TableRowView*>(view_)) {
        s.selectable = true;
        s.selected = row->isSelected();
    }
    return s;
}

QAccessibleInterface* ViewAccessible::parent() const
{
    // The nearest widget above that is announced.
    for (QWidget* above = widget()->isWindow() ? nullptr : widget()->parentWidget(); above;
         above = above->isWindow() ? nullptr : above->parentWidget())
        if (isElement(above))
            return QAccessible::queryAccessibleInterface(above);
    return QAccessibleWidget::parent();
}

int ViewAccessible::childCount() const
{
    // Widget elements come first and choices after them; for example, 1 widget and 3 segments give
    // 4 children, where indices 1 to 3 are choices 0 to 2.
    const int choices = view_ ? static_cast<int>(view_->accessibilityChoices().size()) : 0;
    return static_cast<int>(elements().size()) + choices;
}

QAccessibleInterface* ViewAccessible::child(int index) const
{
    const std::vector<QWidget*> children = elements();
    // Indices past the widget elements map to choices, offset by the number of widgets.
    if (index < 0 || index >= childCount())
        return nullptr;
    if (index >= static_cast<int>(children.size()))
        return choice(index - static_cast<int>(children.size()));
    return QAccessible::queryAccessibleInterface(children[static_cast<std::size_t>(index)]);
}

int ViewAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    const std::vector<QWidget*> children = elements();
    // A null object marks a Choice, and its position in choices_ gives its index. An entry beyond
    // the view's current choice count returns -1. With 1 widget, a choice registered at position 2
    // gives index 3.
    if (!child->object()) {
        const auto id = std::find(choices_.begin(), choices_.end(),
                                  QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child)));
        const int index = static_cast<int>(id - choices_.begin());
        return id == choices_.end() || index >= childCount() - static_cast<int>(children.size())
                   ? -1
                   : static_cast<int>(children.size()) + index;
    }
    const auto at = std::find(children.begin(), children.end(), child->object());
    return at == children.end() ? -1 : static_cast<int>(at - children.begin());
}

QStringList ViewAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    // The press action is offered to leaf controls except static text and images.
    if (view_ && isLeaf(view_->accessibilityRole()) && view_->accessibilityRole() != AccessibilityRole::staticText
        && view_->accessibilityRole() != AccessibilityRole::image)
        names.prepend(QAccessibleActionInterface::pressAction());
    return names;
}

void* ViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The value interface is exposed only while the view reports a range; every other interface
    // type goes to the base class.
    if (type == QAccessible::ValueInterface && view_ && view_->accessibilityRange())
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant ViewAccessible::currentValue() const
{
    const auto range = view_ ? view_->accessibilityRange() : std::nullopt;
    return range ? QVariant(range->value) : QVariant();
}

// Read-only: the control is set by its own keys and pointer.
void ViewAccessible::setCurrentValue(const QVariant&) {}

QVariant ViewAccessible::maximumValue() const
{
    const auto range = view_ ? view_->accessibilityRange() : std::nullopt;
    return range ? QVariant(range->maximum) : QVariant();
}

QVariant ViewAccessible::minimumValue() const
{
    const auto range = view_ ? view_->accessibilityRange() : std::nullopt;
    return range ? QVariant(range->minimum) : QVariant();
}

// A step size of 0 reports no fixed step.
QVariant ViewAccessible::minimumStepSize() const { return QVariant(0.0); }

void ViewAccessible::doAction(const QString& actionName)
{
    // A press is offered to the view first. If the view has no press action, or the action is not
    // a press, Qt's default handling runs.
    if (view_ && actionName == QAccessibleActionInterface::pressAction() && view_->accessibilityPerformPress())
        return;
    QAccessibleWidget::doAction(actionName);
}

} // namespace Kit::detail
