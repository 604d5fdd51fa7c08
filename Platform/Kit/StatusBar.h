#pragma once

#include "Platform/Foundation/TestAccess.h"
#include "Platform/Kit/KitExport.h"
#include "Platform/Kit/StatusItem.h"

#include <functional>
#include <memory>
#include <vector>

namespace Kit {

// The system status bar: it makes the status items and, through the presenter factory, what shows each
// of them. The program gives the desktop's tray; without a factory nothing shows them (as in model tests).
class AERLO_KIT_EXPORT StatusBar {
public:
    // Shows one item while it lives.
    class ItemPresenter {
    public:
        virtual ~ItemPresenter() = default;
        // Whether the desktop shows the item (a tray or a host to show it in).
        virtual bool isShownOnDesktop() const { return true; }
        // Told when the desktop starts or stops showing the item (a tray or host coming or going).
        virtual void setShownOnDesktopHandler(std::function<void(bool shown)>) {}
    };
    using PresenterFactory = std::function<std::unique_ptr<ItemPresenter>(StatusItem&)>;

    static StatusBar& system();

    explicit StatusBar(PresenterFactory factory = nullptr);
    ~StatusBar();
    StatusBar(const StatusBar&) = delete;
    StatusBar& operator=(const StatusBar&) = delete;

    // What shows the items made from now on; items made before keep theirs.
    void setPresenterFactory(PresenterFactory factory);

    std::shared_ptr<StatusItem> statusItem(double length);
    void removeStatusItem(const StatusItem& item);
    const std::vector<std::shared_ptr<StatusItem>>& items() const { return items_; }
    ItemPresenter* presenterFor(const StatusItem& item) const;
    // Whether the desktop shows the item (true for an item nothing presents, as in model tests).
    bool isShownOnDesktop(const StatusItem& item) const;
    // The handler hears whenever that changes for the item (nothing for an item nothing presents).
    void setShownOnDesktopHandler(const StatusItem& item, std::function<void(bool shown)> handler);
    double thickness() const;

private:
    PresenterFactory factory_;
    std::vector<std::shared_ptr<StatusItem>> items_;
    std::vector<std::unique_ptr<ItemPresenter>> presenters_;

    friend struct ::TestAccess;
    // Tests: a fresh bar with `factory` (nothing shows when it is empty or gives null).
    static void resetForTesting(PresenterFactory factory = nullptr);
};

} // namespace Kit
