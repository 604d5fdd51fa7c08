/*
 * Owns the status items and, in a parallel vector at the same indices, the presenter the factory
 * made for each when it was created, or null. Lookup and removal find an item by address with a
 * linear scan, and removal erases both vectors at one index to keep them aligned. system() hands
 * out one shared instance, and resetForTesting replaces it with one built on a given factory.
 */
#include "Platform/Kit/StatusBar.h"

#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Kit/Screen.h"

namespace Kit {

namespace {

Foundation::SharedInstance<StatusBar>& instance()
{
    static Foundation::SharedInstance<StatusBar> shared;
    return shared;
}

} // namespace

StatusBar& StatusBar::system() { return instance().get(); }

void StatusBar::resetForTesting(PresenterFactory factory)
{
    // Builds the replacement bar in place in the storage that SharedInstance provides.
    instance().resetForTesting([factory](void* storage) { new (storage) StatusBar(factory); });
}

StatusBar::StatusBar(PresenterFactory factory) : factory_(std::move(factory)) {}

StatusBar::~StatusBar()
{
    // Presenters go before their items.
    presenters_.clear();
}

void StatusBar::setPresenterFactory(PresenterFactory factory) { factory_ = std::move(factory); }

std::shared_ptr<StatusItem> StatusBar::statusItem(double length)
{
    auto item = std::make_shared<StatusItem>(length);
    items_.push_back(item);
    // A null presenter is still stored so that indices match items_.
    presenters_.push_back(factory_ ? factory_(*item) : nullptr);
    return item;
}

void StatusBar::removeStatusItem(const StatusItem& item)
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) {
            // The presenter, which was made from a reference to its item, is erased while that
            // item still lives.
            presenters_.erase(presenters_.begin() + static_cast<long>(i));
            items_.erase(items_.begin() + static_cast<long>(i));
            // An item that is not in the bar leaves both vectors untouched.
            return;
        }
}

StatusBar::ItemPresenter* StatusBar::presenterFor(const StatusItem& item) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item)
            return presenters_[i].get();
    return nullptr;
}

bool StatusBar::isShownOnDesktop(const StatusItem& item) const
{
    const ItemPresenter* presenter = presenterFor(item);
    // An item with no presenter reports as shown.
    return !presenter || presenter->isShownOnDesktop();
}

void StatusBar::setShownOnDesktopHandler(const StatusItem& item, std::function<void(bool)> handler)
{
    // With no presenter the handler is dropped and never called.
    if (ItemPresenter* presenter = presenterFor(item))
        presenter->setShownOnDesktopHandler(std::move(handler));
}

double StatusBar::thickness() const { return Screen::statusBarThickness; }

} // namespace Kit
