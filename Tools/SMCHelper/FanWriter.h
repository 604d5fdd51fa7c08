#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/SMC/ServiceRegistry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Aerlo {

class SMC;

// The helper daemon's fan writes, validated and clamped before the SMC writers run, and read back
// afterwards. A write that fails says why nothing was written, in a text fit for the client.
//
// - A fan id must lie in 0…9 and below "FNum"; a mode is 0 (automatic) or 1 (forced); a speed is ≥ 0
//   and is clamped to the fan's [F<i>Mn, F<i>Mx], which must both be readable.
// - A switch to forced first sets the target to the fan's current speed, clamped to its range, so a
//   forced fan never runs at a stale or zero target.
// - A mode is written from the mode keys as the SMC reports them then, and counts as written only when
//   they read back so; a fan whose mode cannot be read counts as forced. A fan that could not be set
//   automatic is pending: retryPending() tries it again.
//
// The SMC connection is opened again when it could not be opened before. Thread-safe.
// Called from the listener's queue (requests), the client watch's thread (ended clients) and the main thread (start,
// tick, signals).
class FanWriter {
public:
    static constexpr int maximumFanCount = 10; // fan keys have one digit
    // Seconds between the tries of retryPendingFor.
    static constexpr double retryInterval = 0.1;

    explicit FanWriter(std::shared_ptr<IOKit::ServiceRegistry> registry);
    ~FanWriter();
    FanWriter(const FanWriter&) = delete;
    FanWriter& operator=(const FanWriter&) = delete;

    [[nodiscard]] Foundation::Result<void> setMode(std::int64_t id, std::int64_t mode);
    // The target written: `rpm` held to the fan's range.
    [[nodiscard]] Foundation::Result<int> setSpeed(std::int64_t id, std::int64_t rpm);

    // Sets every fan automatic whatever else reads ("FS! " and each fan's "F<i>Md" written 0); asked for the
    // forced ones only (not everyFan) while every fan reads automatic and none is pending, writes nothing.
    // The ids that now read automatic, of every fan (everyFan) or of those that were forced, could not be read
    // or were pending, in order; the others stay pending. When the fan count cannot be read, the fans are
    // those whose "F<i>Ac" the SMC has.
    std::vector<int> restoreAutomatic(bool everyFan);
    // Sets automatic each of `fans` that names a fan, the other fans' bits kept; the ids written, in order.
    std::vector<int> setAutomatic(const std::vector<int>& fans);
    // The fans the SMC reports forced ("F<i>Md" = 1 or bit i of "FS! "), or whose mode it does not give.
    std::vector<int> forcedFans();
    // The pending fans, set automatic again (as they were set before); those written now, in order.
    std::vector<int> retryPending();
    // retryPending every retryInterval seconds (`wait` waits) while a fan is pending, `seconds` at most.
    std::vector<int> retryPendingFor(double seconds, const std::function<void(double)>& wait);
    bool hasPending();

private:
    struct Range {
        int minimum = 0;
        int maximum = 0;
    };

    // Callers of these hold mutex_.
    SMC* smc();
    std::optional<int> fanCount();
    // The machine's fans: those "FNum" counts, else those whose "F<i>Ac" the SMC has.
    std::vector<int> machineFans(const std::optional<int>& count);
    // The fan `id` names on a machine of `count` fans, or why it names none.
    Foundation::Result<int> namedFan(std::int64_t id, const std::optional<int>& count);
    // The fan's whole-RPM range, or why there is none.
    Foundation::Result<Range> range(int fan);
    // Whether the SMC reports the fan forced; nothing when its mode cannot be read.
    std::optional<bool> forcedState(int fan);
    [[nodiscard]] bool writeTarget(int fan, int rpm);
    // Writes the mode from the mode keys read now; a fan not set automatic becomes pending.
    [[nodiscard]] bool writeMode(int fan, bool forced);
    // Writes "FS! " and the mode key of each of `fans` and of the pending ones 0 without reading them, then
    // reads the pending fans back: those now automatic, in order.
    std::vector<int> writeEveryFanAutomatic(const std::vector<int>& fans);

    std::shared_ptr<IOKit::ServiceRegistry> registry_;
    std::unique_ptr<SMC> smc_;
    std::set<int> forcedByUs_; // fans a write of this writer may have forced
    std::set<int> pending_; // fans to set automatic that did not read back so
    bool pendingEveryFan_ = false; // they came from a restore of every fan: tried again the same way
    std::mutex mutex_;
};

} // namespace Aerlo
