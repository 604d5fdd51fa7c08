#pragma once

#include "Platform/Kit/KitExport.h"

#include <QDBusConnection>

#include <memory>

namespace Kit {

class Menu;

// A menu served on the bus as com.canonical.dbusmenu, for hosts that open a StatusNotifierItem's menu
// themselves (the AppIndicator panels): its items' labels, enabled and hidden states, check marks,
// separators and submenus, by ids kept for each item while it lives. A host's "clicked" event performs the
// item, after the reply. No menu: an empty one.
class AERLO_KIT_EXPORT StatusNotifierMenu final {
public:
    static constexpr const char* interface = "com.canonical.dbusmenu";
    static constexpr const char* path = "/MenuBar";

    explicit StatusNotifierMenu(QDBusConnection connection);
    ~StatusNotifierMenu();
    StatusNotifierMenu(const StatusNotifierMenu&) = delete;
    StatusNotifierMenu& operator=(const StatusNotifierMenu&) = delete;

    // Another menu, or the same one changed: hosts are told to read the layout again.
    void setMenu(std::shared_ptr<Menu> menu);
    const std::shared_ptr<Menu>& menu() const;

private:
    class Object;
    std::unique_ptr<Object> object_;
};

} // namespace Kit
