/*
 * Runs tasks, delayed tasks and file-descriptor watches on one private thread. Callers on any
 * thread add work under Inner's mutex and then write to an eventfd, which wakes the thread out of
 * poll. The thread runs queued tasks one at a time in order, moves delayed tasks to the task list
 * once they are due, and otherwise polls the wake descriptor along with a copy of the watches,
 * calling each ready callback on the queue's own thread. Inner is shared between the PrivateQueue
 * and its thread, so a thread that a task stopped and detached keeps its state alive.
 */
#include "Platform/XPC/PrivateQueue.h"

#include "Platform/Foundation/FileDescriptor.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace XPC {

struct PrivateQueue::Inner {
    using Clock = std::chrono::steady_clock;
    // token identifies one registration. ready is shared, so the thread's copy of the watch list
    // keeps a callback alive even if the watch is removed meanwhile.
    struct Watch {
        int fd;
        short events;
        std::uint64_t token;
        std::shared_ptr<std::function<void(short)>> ready;
    };
    struct Delayed {
        Clock::time_point due;
        // order breaks ties between equal due times, so tasks due together run in the order they
        // were added.
        std::uint64_t order;
        std::function<void()> task;
    };

    // Taken by callers on any thread (tasks, watches) and by the queue's own thread.
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    std::vector<Watch> watches;
    std::vector<Delayed> delayed;
    std::uint64_t nextToken = 1;
    bool stopping = false;
    Foundation::FileDescriptor wakeFd;
    std::thread thread;
    std::thread::id threadId;

    void wake() const
    {
        // Adds one to the eventfd counter. Several wakes before the thread reads it merge into a
        // single wake-up.
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd.get(), &one, sizeof one);
    }

    bool isWatched(std::uint64_t token)
    {
        std::lock_guard lock(mutex);
        return std::any_of(watches.begin(), watches.end(), [token](const Watch& w) { return w.token == token; });
    }

    void forget(std::uint64_t token)
    {
        std::lock_guard lock(mutex);
        std::erase_if(watches, [token](const Watch& w) { return w.token == token; });
    }

    // Moves the delayed tasks that are due to the task list; the poll time-out until the next one.
    int takeDueTasks()
    {
        // A result of -1 makes poll wait with no time-out.
        if (delayed.empty())
            return -1;
        const auto now = Clock::now();
        std::sort(delayed.begin(), delayed.end(), [](const Delayed& a, const Delayed& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        auto due = delayed.begin();
        while (due != delayed.end() && due->due <= now)
            tasks.push_back(std::move((due++)->task));
        delayed.erase(delayed.begin(), due);
        if (delayed.empty())
            return -1;
        // Rounds up, so poll never wakes before the task is due: a task 2.3 ms away gives 3. The
        // upper clamp keeps the value within int, and a longer wait simply polls again.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(delayed.front().due - now).count();
        return static_cast<int>(std::clamp<long long>(wait, 1, 1000000));
    }

    static void run(const std::shared_ptr<Inner>& self)
    {
        std::vector<Watch> watched;
        std::vector<pollfd> fds;
        for (;;) {
            std::unique_lock lock(self->mutex);
            // While stopping, no delayed task is moved to the task list, so only tasks already
            // queued still run before the thread returns.
            const int timeout = self->stopping ? -1 : self->takeDueTasks();
            // Runs one task per round and then retakes the lock, so new tasks, due tasks and a
            // stop are seen between tasks. Each task runs unlocked, so it can queue more work.
            if (!self->tasks.empty()) {
                auto task = std::move(self->tasks.front());
                self->tasks.pop_front();
                lock.unlock();
                task();
                continue;
            }
            if (self->stopping)
                return;
            // The watches are copied so callbacks run without the lock and may call watch or
            // unwatch themselves.
            watched = self->watches;
            lock.unlock();

            fds.assign(1, pollfd {self->wakeFd.get(), POLLIN, 0});
            for (const Watch& w : watched)
                fds.push_back(pollfd {w.fd, w.events, 0});
            // A time-out or a failed poll, such as an interrupted one, goes straight back round
            // the loop, where due tasks are taken.
            if (::poll(fds.data(), fds.size(), timeout) <= 0)
                continue;
            if (fds[0].revents) {
                std::uint64_t count;
                // Reading the eventfd resets its counter, so the next poll blocks again.
                [[maybe_unused]] ssize_t n = ::read(self->wakeFd.get(), &count, sizeof count);
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                const short events = fds[i].revents;
                if (!events)
                    continue;
                const Watch& w = watched[i - 1];
                if (events & POLLNVAL) {
                    // Dropping the watch stops poll from reporting the same invalid descriptor at
                    // once on every round.
                    self->forget(w.token); // closed behind the queue's back
                    continue;
                }
                // Skipped when an earlier callback or another thread has removed this watch, or
                // has replaced it for the same fd, since a replacement gets a new token.
                if (self->isWatched(w.token))
                    (*w.ready)(events);
            }
            watched.clear();
        }
    }
};

PrivateQueue::PrivateQueue(std::string_view label) : inner_(std::make_shared<Inner>())
{
    inner_->wakeFd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // The thread starts by taking the lock, so it sees its id set.
    std::lock_guard lock(inner_->mutex);
    inner_->thread = std::thread(&Inner::run, inner_);
    inner_->threadId = inner_->thread.get_id();
    // Linux limits thread names to 15 characters plus the terminator, so the label is cut to fit.
    std::string name(label.substr(0, 15));
    pthread_setname_np(inner_->thread.native_handle(), name.c_str());
}

PrivateQueue::~PrivateQueue() { stop(); }

void PrivateQueue::stop()
{
    {
        std::lock_guard lock(inner_->mutex);
        inner_->stopping = true;
    }
    // The wake makes a thread blocked in poll see stopping.
    inner_->wake();
    // A second stop finds the thread already joined or detached and returns.
    if (!inner_->thread.joinable())
        return;
    if (isCurrent()) {
        // Stopped by one of its own tasks: the thread finishes on its own and keeps `inner_` alive.
        inner_->thread.detach();
        return;
    }
    inner_->thread.join();
}

void PrivateQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(inner_->mutex);
        inner_->tasks.push_back(std::move(task));
    }
    inner_->wake();
}

void PrivateQueue::sync(const std::function<void()>& task)
{
    // On the queue's own thread the task runs inline, because queuing it and waiting would wait
    // forever on the same thread.
    if (isCurrent()) {
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    // finished is set under the local mutex, so the waiting caller cannot miss the notification.
    // The wait returns only after the task has returned.
    bool finished = false;
    async([&] {
        task();
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

void PrivateQueue::drain()
{
    // Tasks run in order on one thread, so returning means everything queued before this call has
    // run. Delayed tasks that are not yet due are not waited for.
    sync([] {});
}

bool PrivateQueue::isCurrent() const { return std::this_thread::get_id() == inner_->threadId; }

void PrivateQueue::asyncAfter(double seconds, std::function<void()> task)
{
    // A negative delay becomes 0, making the task due at once, and the delay is capped at one day.
    const auto wait = std::chrono::duration<double>(std::clamp(seconds, 0.0, 86400.0));
    {
        std::lock_guard lock(inner_->mutex);
        inner_->delayed.push_back({Inner::Clock::now() + std::chrono::duration_cast<Inner::Clock::duration>(wait),
                                   inner_->nextToken++, std::move(task)});
    }
    inner_->wake();
}

void PrivateQueue::watch(int fd, std::function<void()> ready)
{
    // Watches for POLLIN only, and the reported events are dropped.
    watch(fd, POLLIN, [ready = std::move(ready)](short) { ready(); });
}

void PrivateQueue::watch(int fd, short events, std::function<void(short occurred)> ready)
{
    {
        std::lock_guard lock(inner_->mutex);
        // There is at most one watch per fd: a new watch replaces any earlier one and gets a new
        // token.
        std::erase_if(inner_->watches, [fd](const Inner::Watch& w) { return w.fd == fd; });
        inner_->watches.push_back(
            {fd, events, inner_->nextToken++, std::make_shared<std::function<void(short)>>(std::move(ready))});
    }
    inner_->wake();
}

void PrivateQueue::unwatch(int fd)
{
    {
        std::lock_guard lock(inner_->mutex);
        std::erase_if(inner_->watches, [fd](const Inner::Watch& w) { return w.fd == fd; });
    }
    // The wake makes the thread rebuild its poll set without this fd.
    inner_->wake();
}

} // namespace XPC
