#pragma once

#include "Platform/Kit/KitExport.h"

#include <QDBusConnection>

#include <functional>
#include <memory>

namespace Kit {

// Follows whether the session bus has a StatusNotifierWatcher with a host registered with it: the watcher's
// name coming, going or changing owner, its StatusNotifierHostRegistered and …Unregistered signals, a host's
// name going, and the bus itself going away.
// The handler hears each change, after the watcher answered.
class AERLO_KIT_EXPORT StatusNotifierHosts final {
public:
    explicit StatusNotifierHosts(QDBusConnection connection = QDBusConnection::sessionBus());
    ~StatusNotifierHosts();
    StatusNotifierHosts(const StatusNotifierHosts&) = delete;
    StatusNotifierHosts& operator=(const StatusNotifierHosts&) = delete;

    // As last heard (asked once, waiting, when made).
    bool isAvailable() const;
    void setChangeHandler(std::function<void(bool available)> handler);

private:
    class Watch;
    std::unique_ptr<Watch> watch_;
};

} // namespace Kit
