/*
 * Delivers notifications to in-process observers matched by name and sender. Observers sit in a
 * locked vector of shared pointers. post() copies the matching ones under the lock and calls them
 * outside it, so callbacks may add or remove observers. A removed observer's `active` flag stops
 * later calls from a copy already taken. Tokens reach the State only through a weak pointer, so a
 * token that outlives its centre does nothing.
 */
#include "Platform/Foundation/NotificationCenter.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/SharedInstance.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace Foundation {

namespace {

// An empty name matches every notification, and a null object matches every sender. Observing ("",
// nullptr) receives every post.
struct Observer {
    std::uint64_t id;
    std::string name;
    const void* object;
    NotificationCenter::Callback callback;
    std::atomic<bool> active {true};

    bool matches(const Notification& notification) const
    {
        return (name.empty() || name == notification.name) && (!object || object == notification.object);
    }
};

} // namespace

struct NotificationCenter::State {
    // Observers are added, removed and posted to from any thread.
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    // Ids start at 1, so 0 is never handed out.
    std::uint64_t nextId = 1;

    // Observers are released outside the lock: their callbacks may own tokens of this centre.
    void remove(std::uint64_t id)
    {
        // Declared outside the locked block, so the observer and its callback are destroyed after
        // the lock is released.
        std::shared_ptr<Observer> removed;
        {
            std::lock_guard lock(mutex);
            for (auto it = observers.begin(); it != observers.end(); ++it) {
                if ((*it)->id == id) {
                    removed = std::move(*it);
                    // A post that already copied this observer skips it from now on.
                    removed->active = false;
                    observers.erase(it);
                    break;
                }
            }
        }
    }

    void removeAll()
    {
        std::vector<std::shared_ptr<Observer>> removed;
        {
            std::lock_guard lock(mutex);
            // Empties the list in one step under the lock. The observers are destroyed when
            // `removed` goes out of scope, after the lock is released.
            removed.swap(observers);
            for (auto& observer : removed)
                observer->active = false;
        }
    }
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

// Marks every observer inactive. Once the State is gone, tokens' weak pointers fail and their
// removal does nothing.
NotificationCenter::~NotificationCenter() { state_->removeAll(); }

NotificationCenter& NotificationCenter::defaultCenter()
{
    static SharedInstance<NotificationCenter> center;
    return center.get();
}

NotificationCenter& NotificationCenter::workspace()
{
    static SharedInstance<NotificationCenter> center;
    return center.get();
}

NotificationCenter& NotificationCenter::distributed()
{
    static SharedInstance<NotificationCenter> center;
    return center.get();
}

ObserverToken NotificationCenter::addObserver(std::string_view name, const void* object, Callback callback)
{
    // An empty callback registers nothing and gets an empty token.
    if (!callback)
        return {};
    auto observer = std::make_shared<Observer>();
    observer->name = std::string(name);
    observer->object = object;
    observer->callback = std::move(callback);
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = observer->id = state_->nextId++;
        state_->observers.push_back(std::move(observer));
    }
    // The token removes by id. An id already gone, for example after removeAllObservers, matches
    // nothing.
    return ObserverToken([weak = std::weak_ptr<State>(state_), id] {
        if (auto state = weak.lock())
            state->remove(id);
    });
}

// On the main thread the callback runs inline during post. From other threads a copy of the
// notification is queued on the main queue and delivered only if the token is still live when the
// block runs.
ObserverToken NotificationCenter::addObserverOnMainQueue(std::string_view name, const void* object, Callback callback)
{
    if (!callback)
        return {};
    auto live = std::make_shared<std::atomic<bool>>(true);
    auto shared = std::make_shared<Callback>(std::move(callback));
    ObserverToken inner = addObserver(name, object, [live, shared](const Notification& notification) {
        if (RunLoop::main().isMainThread()) {
            (*shared)(notification);
            return;
        }
        DispatchQueue::main().async([live, shared, notification] {
            if (live->load())
                (*shared)(notification);
        });
    });
    // `live` is cleared first, so blocks already queued on the main queue skip the callback. Then
    // the inner observer is removed.
    return ObserverToken([live, inner = std::make_shared<ObserverToken>(std::move(inner))] {
        live->store(false);
        inner->reset();
    });
}

void NotificationCenter::post(std::string_view name, const void* object, UserInfo userInfo)
{
    post(Notification {std::string(name), object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observer>> receivers;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& observer : state_->observers) {
            if (observer->matches(notification))
                receivers.push_back(observer);
        }
    }
    for (const auto& observer : receivers) {
        // A callback already in progress on another thread is not interrupted, but an observer
        // removed since the copy was taken is skipped.
        if (observer->active)
            observer->callback(notification);
    }
}

void NotificationCenter::removeAllObservers() { state_->removeAll(); }

// Clears the three shared centres. Their outstanding tokens then remove ids that are no longer
// there.
void NotificationCenter::resetForTesting()
{
    defaultCenter().removeAllObservers();
    workspace().removeAllObservers();
    distributed().removeAllObservers();
}

} // namespace Foundation
