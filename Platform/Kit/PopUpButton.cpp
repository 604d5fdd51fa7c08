/*
 * Keeps a pop-up button's selected index in step with the items of its menu. Items are made and
 * adopted here, so choosing one in the menu comes back to choose(). choose() selects the item,
 * unless the button pulls down, and sends the action. Inserting, removing and moving items shift
 * the index so it keeps pointing at the same item where it can. A click or performClick() opens
 * the menu, and the arrow keys choose the next usable item. draw() strokes the bezel and shows the
 * selected title with a chevron.
 */
#include "Platform/Kit/PopUpButton.h"

#include "Platform/Kit/BezierPath.h"
#include "Platform/Kit/GraphicsContext.h"
#include "Platform/Kit/KeyCode.h"

#include <algorithm>

namespace Kit {

PopUpButton::PopUpButton(const Rect& frame, bool pullsDown) : Control(frame), pullsDown_(pullsDown) {}

void PopUpButton::setPullsDown(bool pullsDown)
{
    pullsDown_ = pullsDown;
    setNeedsDisplay();
}

void PopUpButton::adopt(MenuItem& item)
{
    // Each item routes its choice back here, so a menu choice and an arrow key both reach
    // choose().
    item.setAction(MenuItem::Action([this](MenuItem& chosen) { choose(chosen); }));
    item.setTarget(this);
}

void PopUpButton::addItem(std::string title) { insertItem(std::move(title), numberOfItems()); }

void PopUpButton::addItems(const std::vector<std::string>& titles)
{
    for (const std::string& title : titles)
        addItem(title);
}

// Removing a duplicate first means the clamp below sees the shortened count. For items A, B, C
// with C selected, inserting "A" at 3 removes A, leaving B, C with index 1 selected. The insert
// index is then clamped to 2, giving B, C, A with C still selected.
void PopUpButton::insertItem(std::string title, long index)
{
    // One item per title: adding a title again moves it.
    if (const long existing = indexOfItem(title); existing >= 0)
        removeItem(existing);
    auto item = std::make_shared<MenuItem>(std::move(title));
    adopt(*item);
    index = std::clamp(index, 0L, numberOfItems());
    menu_->insertItem(item, index);
    // An insert at or before the selection pushes the selected item down one place, so the index
    // follows it.
    if (selected_ >= index)
        ++selected_;
    // A pop-up that had no selection selects its first item; a pull-down keeps −1.
    if (selected_ < 0 && !pullsDown_)
        selected_ = 0;
    setNeedsDisplay();
}

void PopUpButton::removeItem(long index)
{
    if (index < 0 || index >= numberOfItems())
        return;
    menu_->removeItemAt(index);
    // Removing the selected item selects the one that took its place, or the new last item. For
    // example, with three items and index 2 selected, removing index 2 selects min(2, 1) = 1. A
    // pull-down, or a menu left empty, gets −1.
    if (selected_ == index)
        selected_ = numberOfItems() > 0 && !pullsDown_ ? std::min(index, numberOfItems() - 1) : -1;
    else if (selected_ > index)
        --selected_;
    setNeedsDisplay();
}

void PopUpButton::removeAllItems()
{
    menu_->removeAllItems();
    selected_ = -1;
    setNeedsDisplay();
}

std::vector<std::string> PopUpButton::itemTitles() const
{
    std::vector<std::string> titles;
    for (const auto& item : menu_->items())
        titles.push_back(item->title());
    return titles;
}

// Separators and hidden items are left out, so positions in this list can differ from item
// indices.
std::vector<View::AccessibilityChoice> PopUpButton::accessibilityChoices() const
{
    std::vector<AccessibilityChoice> choices;
    for (long index = 0; index < numberOfItems(); ++index) {
        const MenuItem& item = *menu_->items()[static_cast<std::size_t>(index)];
        if (!item.isSeparatorItem() && !item.isHidden())
            choices.push_back({item.title(), index == selected_});
    }
    return choices;
}

long PopUpButton::indexOfItem(std::string_view title) const
{
    const MenuItem* item = menu_->itemWithTitle(title);
    return item ? menu_->indexOfItem(*item) : -1;
}

std::string PopUpButton::titleOfSelectedItem() const
{
    const MenuItem* item = selectedItem();
    return item ? item->title() : std::string();
}

void PopUpButton::selectItem(long index)
{
    // Any index outside 0..count−1 clears the selection. Nothing is sent, and pulling down is not
    // checked.
    selected_ = index >= 0 && index < numberOfItems() ? index : -1;
    setNeedsDisplay();
}

void PopUpButton::selectItemWithTitle(std::string_view title) { selectItem(indexOfItem(title)); }

void PopUpButton::choose(MenuItem& item)
{
    const long index = menu_->indexOfItem(item);
    // An item not in this menu is ignored. A pull-down sends the action without changing the
    // selection.
    if (index < 0)
        return;
    if (!pullsDown_)
        selectItem(index);
    sendAction();
}

bool PopUpButton::performClick()
{
    // Returns true even when nothing opens.
    if (!isEnabled() || numberOfItems() == 0)
        return true;
    // The menu opens over the button with the selected item under the pointer.
    menu_->popUp(selectedItem(), {0, isFlipped() ? bounds().maxY() : bounds().minY()}, this);
    return true;
}

void PopUpButton::mouseDown(const Event&) { performClick(); }

void PopUpButton::keyDown(const Event& event)
{
    // Up gives −1 and down gives 1. Any other key, and any key on a pull-down or a disabled
    // button, goes to Control::keyDown.
    const int step = event.keyCode == KeyCode::upArrow ? -1 : event.keyCode == KeyCode::downArrow ? 1 : 0;
    if (step == 0 || pullsDown_ || !isEnabled()) {
        Control::keyDown(event);
        return;
    }
    // The next item that can be chosen, if any; the selection stays at the ends.
    for (long index = selected_ + step; index >= 0 && index < numberOfItems(); index += step) {
        MenuItem* item = itemAt(index);
        if (item->isEnabled() && !item->isHidden() && !item->isSeparatorItem()) {
            choose(*item);
            return;
        }
    }
}

void PopUpButton::draw(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    // Drawing is skipped when no context is current.
    if (!context)
        return;
    context->strokePath(fillBezel(*context), Colour::separatorColor(), 1);
    const Rect b = bounds().insetBy(0.5, 0.5);
    const Font& titleFont = font();
    const double lineHeight = titleFont.lineHeight();
    const Colour text = titleColor();
    // The title box starts 8 points in and gives up 28 points of width, leaving room for the
    // chevron; it is centred vertically on one line height.
    context->drawText(titleOfSelectedItem(),
                      {b.x() + 8, b.midY() - lineHeight / 2, std::max(0.0, b.width() - 28), lineHeight}, titleFont,
                      text, TextAlignment::left, true);
    // The chevron at the right end.
    const double x = b.maxX() - 12;
    const double y = b.midY();
    BezierPath up;
    up.moveTo({x - 3, y + 1.5});
    up.lineTo({x, y + 4.5});
    up.lineTo({x + 3, y + 1.5});
    BezierPath down;
    down.moveTo({x - 3, y - 1.5});
    down.lineTo({x, y - 4.5});
    down.lineTo({x + 3, y - 1.5});
    context->strokePath(up, text, 1.5);
    context->strokePath(down, text, 1.5);
}

} // namespace Kit
