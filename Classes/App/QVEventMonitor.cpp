/*
 * Keeps Kit event monitors in one shared registry keyed by ids that only grow, and hands callers
 * small Monitor tokens instead of the monitors. The static add functions wrap the handler so it
 * gets the event's mask, pass the Kit monitor to hold(), and return its token. removeMonitor finds
 * a token's monitor and removes it, and the destructor removes any still held.
 */
#include "Classes/App/QVEventMonitor.h"

#include "Classes/App/AppDelegate.h"
#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Kit/Event.h"
#include "Platform/Kit/EventMonitor.h"

namespace Aerlo {

namespace {

Foundation::SharedInstance<QVEventMonitor>& instance()
{
    static Foundation::SharedInstance<QVEventMonitor> instance;
    return instance;
}

} // namespace

QVEventMonitor& QVEventMonitor::shared() { return instance().get(); }

void QVEventMonitor::resetForTesting() { instance().resetForTesting(); }

QVEventMonitor::QVEventMonitor() : appDelegate(AppDelegate::applicationDelegate()) {}

QVEventMonitor::~QVEventMonitor()
{
    for (const auto& [id, monitor] : monitors_)
        Kit::EventMonitor::removeMonitor(monitor);
}

QVEventMonitor::Monitor QVEventMonitor::hold(std::shared_ptr<Kit::EventMonitor> monitor)
{
    if (!monitor)
        return {};
    // Ids start at 1, so id 0 is left for the inert token returned when Kit gives no monitor.
    const Monitor token {++lastId_};
    monitors_[token.id] = std::move(monitor);
    return token;
}

QVEventMonitor::Monitor QVEventMonitor::addGlobalMonitor(std::uint64_t mask, Handler handler)
{
    if (!handler)
        return {};
    auto& self = shared();
    const Monitor token = self.hold(Kit::EventMonitor::addGlobalMonitorForEvents(
        mask, [handler](const Kit::Event& event) { handler(Kit::EventMonitor::maskFor(event.type)); }));
    // Only a held monitor is remembered. A later global add overwrites this, and the earlier
    // monitor stays held but stop() no longer removes it.
    if (token.id != 0)
        self.globalMouseObserver = token;
    return token;
}

QVEventMonitor::Monitor QVEventMonitor::addLocalMonitor(std::uint64_t mask, Handler handler)
{
    if (!handler)
        return {};
    return shared().hold(Kit::EventMonitor::addLocalMonitorForEvents(mask, [handler](const Kit::Event& event) {
        handler(Kit::EventMonitor::maskFor(event.type));
        return std::optional<Kit::Event>(event);
    }));
}

std::pair<QVEventMonitor::Monitor, QVEventMonitor::Monitor> QVEventMonitor::addMonitors(std::uint64_t mask,
                                                                                        Handler handler)
{
    return {addGlobalMonitor(mask, handler), addLocalMonitor(mask, handler)};
}

void QVEventMonitor::removeMonitor(const Monitor& monitor)
{
    auto& monitors = shared().monitors_;
    const auto found = monitors.find(monitor.id);
    if (found == monitors.end())
        return;
    // The entry is moved out and erased before Kit removes it, so the map no longer lists it by
    // the time removal runs.
    auto held = std::move(found->second);
    monitors.erase(found);
    Kit::EventMonitor::removeMonitor(held);
}

void QVEventMonitor::stop()
{
    if (!globalMouseObserver)
        return;
    removeMonitor(*globalMouseObserver);
    globalMouseObserver.reset();
}

} // namespace Aerlo
