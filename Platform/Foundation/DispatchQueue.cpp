/*
 * Runs blocks in order on serial, concurrent, global and main queues. Every queue except main
 * keeps a State that counts what is running. pump() starts items under the lock in FIFO order.
 * Async items go to DispatchWorkerPool and call finish() when done, which releases their slot and
 * pumps again. Sync items are handed a turn through a promise, and the caller runs its block on
 * its own thread before calling finish(). Main-queue blocks go to the main RunLoop and are never
 * counted. The destructor and move-assignment wait in waitUntilDrained() until the State is idle.
 */
#include "Platform/Foundation/DispatchQueue.h"

#include "Platform/Foundation/DeadlineScheduler.h"
#include "Platform/Foundation/DispatchWorkerPool.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/SharedInstance.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace Foundation {

DispatchTime DispatchTime::now() { return {RunLoop::main().clock().now()}; }

// Held through shared_ptr so that submitted worker tasks can keep it alive after the owning
// DispatchQueue is destroyed or moved from.
struct DispatchQueue::State : std::enable_shared_from_this<DispatchQueue::State> {
    struct Item {
        Block block; // empty for a sync item
        bool barrier = false;
        std::promise<void>* turn = nullptr; // a sync item's caller waits on it
    };

    Kind kind;
    std::string label;
    // Taken by callers on any thread and by the workers that run the queue's blocks.
    std::mutex mutex;
    std::condition_variable drained;
    std::deque<Item> pending;
    // Number of non-barrier items started and not yet finished. A barrier starts only when this is
    // 0, and nothing starts while barrierRunning is set.
    std::size_t running = 0;
    bool barrierRunning = false;

    State(Kind kind, std::string label) : kind(kind), label(std::move(label)) {}

    // The queue whose block the current thread runs (sync on it runs inline).
    static thread_local const State* current;

    // Sets `current` for the length of a block and restores the previous value, so nested sync
    // calls on different queues unwind correctly.
    struct Running {
        const State* previous;
        explicit Running(const State* state) : previous(std::exchange(current, state)) {}
        ~Running() { current = previous; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    };

    // Serial queues treat every item as a barrier, so items run one at a time. Concurrent queues
    // do so only on request. Global and main queues never do, so asyncBarrier on the global queue
    // runs like async.
    bool isBarrier(bool requested) const { return kind == Kind::serial || (kind == Kind::concurrent && requested); }

    bool idle() const { return pending.empty() && running == 0 && !barrierRunning; }

    void enqueue(Item item)
    {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(item));
        pump();
    }

    // Starts what may run now; under the lock.
    void pump()
    {
        while (!pending.empty() && !barrierRunning) {
            const bool barrier = isBarrier(pending.front().barrier);
            // A barrier stays at the front until the running items finish, so every later item
            // also waits behind it.
            if (barrier && running > 0)
                return;
            Item item = std::move(pending.front());
            pending.pop_front();
            if (barrier)
                barrierRunning = true;
            else
                ++running;
            // A sync item's slot is counted before its caller wakes, and the caller later releases
            // the slot with finish().
            if (item.turn) {
                item.turn->set_value();
            } else {
                DispatchWorkerPool::shared().submit(
                    [self = shared_from_this(), block = std::move(item.block), barrier]() mutable {
                        {
                            Running scope(self.get());
                            // Moving the block into a local destroys it and its captures inside
                            // the scope, before finish() may report the queue drained.
                            auto run = std::move(block);
                            run();
                        }
                        self->finish(barrier);
                    });
            }
            // Once a barrier has started, nothing else may start until its finish().
            if (barrier)
                return;
        }
    }

    void finish(bool barrier)
    {
        std::lock_guard lock(mutex);
        if (barrier)
            barrierRunning = false;
        else
            --running;
        pump();
        // Wakes waitUntilDrained() callers only when nothing is pending or running.
        if (idle())
            drained.notify_all();
    }

    void sync(const Block& block, bool requestedBarrier)
    {
        // A block already running on this queue runs the nested sync block inline, because waiting
        // for its own turn would never end.
        if (current == this) {
            block();
            return;
        }
        // The raw request is what the Item carries, since pump() applies isBarrier again. This
        // copy tells finish() which slot to release.
        const bool barrier = isBarrier(requestedBarrier);
        std::promise<void> turn;
        auto started = turn.get_future();
        enqueue(Item {{}, requestedBarrier, &turn});
        started.wait();
        // Declared before `scope`, so `current` is restored first. The slot is released even if
        // the block throws.
        struct Finish {
            State* state;
            bool barrier;
            ~Finish() { state->finish(barrier); }
        } finish {this, barrier};
        Running scope(this);
        block();
    }
};

thread_local const DispatchQueue::State* DispatchQueue::State::current = nullptr;

DispatchQueue::DispatchQueue(Kind kind, std::string label) : state_(std::make_shared<State>(kind, std::move(label))) {}

DispatchQueue::DispatchQueue(std::string label) : DispatchQueue(Kind::serial, std::move(label)) {}

DispatchQueue DispatchQueue::concurrent(std::string label) { return DispatchQueue(Kind::concurrent, std::move(label)); }

DispatchQueue& DispatchQueue::main()
{
    static SharedInstance<DispatchQueue> queue(
        [](void* storage) { new (storage) DispatchQueue(Kind::main, "com.apple.main-thread"); });
    return queue.get();
}

DispatchQueue& DispatchQueue::global()
{
    static SharedInstance<DispatchQueue> queue(
        [](void* storage) { new (storage) DispatchQueue(Kind::global, "com.apple.root.default-qos"); });
    return queue.get();
}

DispatchQueue::DispatchQueue(DispatchQueue&& other) noexcept : state_(std::move(other.state_)) {}

// The old State's work drains before it is dropped. The moved-from queue is left with no State,
// which every method ignores.
DispatchQueue& DispatchQueue::operator=(DispatchQueue&& other) noexcept
{
    if (this != &other) {
        waitUntilDrained();
        state_ = std::move(other.state_);
    }
    return *this;
}

DispatchQueue::~DispatchQueue() { waitUntilDrained(); }

// Returns at once for main, whose blocks are not counted, and when called from a block of this
// queue, which would otherwise wait on itself.
void DispatchQueue::waitUntilDrained()
{
    if (!state_ || state_->kind == Kind::main || State::current == state_.get())
        return;
    std::unique_lock lock(state_->mutex);
    state_->drained.wait(lock, [this] { return state_->idle(); });
}

const std::string& DispatchQueue::label() const
{
    static const std::string none;
    return state_ ? state_->label : none;
}

void DispatchQueue::async(Block block) { runAsync(std::move(block), false); }

void DispatchQueue::asyncBarrier(Block block) { runAsync(std::move(block), true); }

// A moved-from queue or an empty block does nothing.
void DispatchQueue::runAsync(Block block, bool barrier)
{
    if (!state_ || !block)
        return;
    if (state_->kind == Kind::main)
        RunLoop::main().perform(std::move(block));
    else
        state_->enqueue(State::Item {std::move(block), barrier, nullptr});
}

void DispatchQueue::asyncAfter(DispatchTime deadline, Block block)
{
    if (!state_ || !block)
        return;
    if (state_->kind == Kind::main) {
        RunLoop::main().perform(deadline.seconds, std::move(block));
        return;
    }
    // The scheduled task holds only a weak reference. If the State is gone by the deadline, the
    // block is dropped. Delayed blocks are never barriers.
    DeadlineScheduler::shared().schedule(deadline.seconds,
                                         [weak = std::weak_ptr<State>(state_), block = std::move(block)]() mutable {
                                             if (auto state = weak.lock())
                                                 state->enqueue(State::Item {std::move(block), false, nullptr});
                                         });
}

void DispatchQueue::sync(const Block& block) { runSync(block, false); }

void DispatchQueue::syncBarrier(const Block& block) { runSync(block, true); }

void DispatchQueue::runSync(const Block& block, bool barrier)
{
    if (!state_ || !block)
        return;
    if (state_->kind != Kind::main) {
        state_->sync(block, barrier);
        return;
    }
    // On the main thread, the block runs at once, because waiting for the run loop would block the
    // thread that serves it.
    if (RunLoop::main().isMainThread()) {
        block();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference holds up because this thread waits on `finished` until the lambda has
    // run.
    RunLoop::main().perform([&] {
        block();
        done.set_value();
    });
    finished.wait();
}

} // namespace Foundation
