/*
 * Keeps the set of layers that have animations and drives two main-run-loop timers from it: a
 * repeating frame ticker that runs only while some on-screen layer has running animations, and a
 * one-shot timer set for the earliest finite end time of any animation not yet reported as
 * stopped. `layerChanged` and `forget` edit the set and call `update`, which recomputes both
 * timers; `tick` marks on-screen layers for repaint, and `finishEnded` has layers finish their
 * ended animations and drops layers left with none. Media time is the run loop clock unless a
 * `DrawingTime` scope has set a module-level override; nested scopes restore the previous value in
 * reverse order.
 */
#include "Platform/Kit/AnimationClock.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Kit/Animation.h"
#include "Platform/Kit/Layer.h"

#include <cmath>
#include <vector>

namespace Kit {

namespace {
// A function-local static, so the shared holder is built on first use.
Foundation::SharedInstance<AnimationClock>& instance()
{
    static Foundation::SharedInstance<AnimationClock> i;
    return i;
}

// Holds a value only while a DrawingTime lives; when empty, mediaTime reads the run loop clock.
std::optional<double> drawingTime;
} // namespace

AnimationClock& AnimationClock::shared() { return instance().get(); }

double AnimationClock::mediaTime() { return drawingTime ? *drawingTime : Foundation::RunLoop::main().clock().now(); }

// Saves the outer value so that nested scopes put each earlier time back as they end.
AnimationClock::DrawingTime::DrawingTime(double time) : previous_(drawingTime) { drawingTime = time; }

AnimationClock::DrawingTime::~DrawingTime() { drawingTime = previous_; }

void AnimationClock::layerChanged(Layer& layer)
{
    // The set holds a layer only while it has animation entries; inserting a layer that is already
    // there does nothing.
    if (layer.animations_.empty())
        layers_.erase(&layer);
    else
        layers_.insert(&layer);
    update();
}

void AnimationClock::forget(Layer& layer)
{
    if (layers_.erase(&layer))
        update();
}

void AnimationClock::update()
{
    // A nested call made while a pass is running returns at once, and the outer pass's results
    // stand.
    if (updating_)
        return;
    updating_ = true;
    bool animating = false;
    // Starts true, so the slower interval is chosen only when every animating on-screen layer
    // reports a repeating cycle.
    bool onlyTurns = true;
    double nextEnd = Animation::infinity;
    for (Layer* layer : layers_) {
        if (layer->hasRunningAnimations() && layer->isOnScreen()) {
            animating = true;
            onlyTurns = onlyTurns && layer->repeatingCycle();
        }
        // Every layer counts here, on screen or not. Infinite end times are skipped, and each
        // finite end is converted by its layer into media time.
        for (const auto& e : layer->animations_) {
            if (e.stopReported)
                continue;
            const double end = e.animation->endTime();
            if (std::isfinite(end))
                nextEnd = std::min(nextEnd, layer->mediaTimeOf(end));
        }
    }
    auto& loop = Foundation::RunLoop::main();
    const double interval = onlyTurns ? turnFrameInterval : frameInterval;
    // The interval is not changed in place. For example, a 1/30 ticker running only turns is
    // dropped and rebuilt at 1/60 once any other kind of animation starts.
    if (ticker_ && (!animating || interval != tickInterval_)) {
        ticker_->invalidate();
        ticker_.reset();
    }
    if (animating && !ticker_) {
        tickInterval_ = interval;
        ticker_ = std::make_shared<Foundation::Timer>(interval, true, [this](Foundation::Timer&) { tick(); });
        loop.add(ticker_, Foundation::RunLoop::Mode::common);
    }
    if (std::isfinite(nextEnd)) {
        // A timer is rebuilt only when there is none, it has already fired or been invalidated, or
        // the earliest end has moved.
        if (!endTimer_ || !endTimer_->isValid() || endTime_ != nextEnd) {
            if (endTimer_)
                endTimer_->invalidate();
            endTime_ = nextEnd;
            // The delay is clamped at 0 for ends already past; setFireDate then sets the fire date
            // to the end time itself.
            endTimer_ = std::make_shared<Foundation::Timer>(std::max(0.0, nextEnd - mediaTime()), false,
                                                            [this](Foundation::Timer&) { finishEnded(); });
            loop.add(endTimer_, Foundation::RunLoop::Mode::common);
            endTimer_->setFireDate(nextEnd);
        }
    } else if (endTimer_) {
        endTimer_->invalidate();
        endTimer_.reset();
    }
    updating_ = false;
}

void AnimationClock::tick()
{
    ++ticks_;
    // Iterates over a copy and rechecks membership, so layers removed from the set during the loop
    // are skipped safely.
    std::vector<Layer*> layers(layers_.begin(), layers_.end());
    for (Layer* layer : layers)
        if (layers_.count(layer) && layer->isOnScreen())
            layer->setNeedsDisplay();
    update();
}

void AnimationClock::finishEnded()
{
    // Cleared first so the update below creates a new timer for the next end.
    endTimer_.reset();
    std::vector<Layer*> layers(layers_.begin(), layers_.end());
    for (Layer* layer : layers) {
        if (!layers_.count(layer))
            continue;
        layer->finishEndedAnimations();
        // Membership is checked again because finishing the layer's animations can already have
        // removed it from the set.
        if (layers_.count(layer) && layer->animations_.empty())
            layers_.erase(layer);
    }
    update();
}

void AnimationClock::resetForTesting()
{
    // Invalidated before the reset so the run loop stops firing them.
    if (ticker_)
        ticker_->invalidate();
    if (endTimer_)
        endTimer_->invalidate();
    ticker_.reset();
    endTimer_.reset();
    layers_.clear();
    ticks_ = 0;
}

} // namespace Kit
