/*
 * Writes fan modes and target speeds through an SMC connection opened on demand, and tracks fans
 * that must go back to automatic. The mode, speed and restore methods hold mutex_, check the
 * connection through smc(), name the fan against the count key's value, read its range, and judge
 * each write by reading it back. Fans this object forced are kept in forcedByUs_. Fans whose
 * automatic write did not read back are kept in pending_, and pendingEveryFan_ marks a whole
 * restore still owed. restoreAutomatic and retryPending drain pending_, and retryPendingFor
 * repeats retryPending through a caller's wait.
 */
#include "Tools/SMCHelper/FanWriter.h"

#include "Classes/Sensors/SMC.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/NumberText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Aerlo {

using Foundation::Console;
using Foundation::NumberText;

namespace {

constexpr const char* unavailable = "the SMC is not available";

std::string targetNotWritten(int fan)
{
    return "the target speed of fan " + NumberText::decimal(fan) + " could not be written";
}

// A reading that is finite and within int's range, or nothing.
std::optional<double> usable(const std::optional<double>& value)
{
    // NaN, infinities and values beyond int are dropped, which keeps the later casts to int
    // defined: 3e9 gives nothing.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > std::numeric_limits<int>::max())
        return std::nullopt;
    return *value;
}

} // namespace

FanWriter::FanWriter(std::shared_ptr<IOKit::ServiceRegistry> registry) : registry_(std::move(registry)) {}

FanWriter::~FanWriter() = default;

SMC* FanWriter::smc()
{
    // A missing connection, or one whose conn is 0, is opened again on each call, so a later call
    // can succeed after an outage.
    if (!smc_ || smc_->conn == 0)
        smc_ = std::make_unique<SMC>(registry_);
    return smc_->conn == 0 ? nullptr : smc_.get();
}

std::optional<int> FanWriter::fanCount()
{
    // Callers must have checked smc() first. A count above maximumFanCount is capped there, and a
    // negative one counts as unreadable.
    const auto count = usable(smc()->getValue("FNum"));
    if (count && *count >= 0)
        return std::min(static_cast<int>(*count), maximumFanCount);
    if (count)
        return std::nullopt;
    // A stored 0 reads as absent: tell it from a key that is missing.
    SMCVal value;
    value.key = "FNum";
    // The count is 0 only when the read succeeds with data whose bytes are all 0; a failed read or
    // empty data leaves the count unknown.
    const bool zero =
        smc()->read(value) == IOKit::kIOReturnSuccess && value.dataSize > 0
        && std::all_of(value.bytes.begin(), value.bytes.end(), [](std::uint8_t byte) { return byte == 0; });
    return zero ? std::optional(0) : std::nullopt;
}

std::vector<int> FanWriter::machineFans(const std::optional<int>& count)
{
    std::vector<int> fans;
    // With a count, every fan below it is listed without reading any key, so count 2 gives {0, 1}.
    // Without one, each number up to maximumFanCount whose actual-speed key has data is listed.
    for (int fan = 0; fan < count.value_or(maximumFanCount); ++fan)
        if (count || smc()->keyDataSize(SMC::fanKey(fan, SMC::FanKeySuffix::actualSpeed)).value_or(0) > 0)
            fans.push_back(fan);
    return fans;
}

Foundation::Result<int> FanWriter::namedFan(std::int64_t id, const std::optional<int>& count)
{
    using Foundation::Error;
    // The order of checks picks the message: a bad number first, then an SMC outage, then an
    // unreadable count, then a fan beyond the machine's.
    if (id < 0 || id >= maximumFanCount)
        return Error("invalid fan id " + NumberText::decimal(id) + ": fans are numbered 0 to 9");
    if (!count && smc()->outage())
        return Error("the SMC cannot be read: " + SMC::errorText(*smc()->outage()));
    if (!count)
        return Error("invalid fan id " + NumberText::decimal(id) + ": the fan count cannot be read");
    if (id >= *count)
        return Error(
            "invalid fan id " + NumberText::decimal(id) + ": the machine has "
            + (*count == 0 ? std::string("no fans") : NumberText::decimal(*count) + (*count == 1 ? " fan" : " fans")));
    return static_cast<int>(id);
}

Foundation::Result<FanWriter::Range> FanWriter::range(int fan)
{
    const auto maximum = usable(smc()->getValue(SMC::fanKey(fan, SMC::FanKeySuffix::maximumSpeed)));
    if (!maximum || *maximum <= 0)
        return Foundation::Error("the maximum speed of fan " + NumberText::decimal(fan) + " cannot be read");
    const auto minimum = usable(smc()->getValue(SMC::fanKey(fan, SMC::FanKeySuffix::minimumSpeed)));
    if (!minimum || *minimum < 0)
        return Foundation::Error("the minimum speed of fan " + NumberText::decimal(fan) + " cannot be read");
    // The range is rounded inward, so 1199.6 to 5500.9 gives 1200 to 5500. Rounding can cross, as
    // 1200.3 to 1200.7 gives 1201 to 1200, which is refused next.
    const Range range {static_cast<int>(std::ceil(*minimum)), static_cast<int>(std::floor(*maximum))};
    if (range.minimum > range.maximum)
        return Foundation::Error("fan " + NumberText::decimal(fan) + " has no speed range: minimum "
                                 + NumberText::decimal(range.minimum) + ", maximum "
                                 + NumberText::decimal(range.maximum));
    return range;
}

std::optional<bool> FanWriter::forcedState(int fan)
{
    // A key the SMC answers it lacks counts as absent, as the mode writer takes it.
    const auto read = [this](SMCVal& value) {
        const kern_return_t result = smc()->read(value);
        if (result == IOKit::kIOReturnNotFound)
            value.dataSize = 0;
        return result == IOKit::kIOReturnSuccess || result == IOKit::kIOReturnNotFound;
    };
    SMCVal mode;
    mode.key = SMC::fanKey(fan, SMC::FanKeySuffix::mode);
    if (!read(mode))
        return std::nullopt;
    // Mode 1 on the fan's own key means forced. Otherwise bit `fan` of the shared mask decides:
    // mask 5 reads fan 2 as forced and fan 1 as not. Any other failed read leaves the state
    // unknown.
    if (const auto value = SMC::numberOf(mode.key, mode); value && *value == 1)
        return true;
    SMCVal mask;
    mask.key = "FS! ";
    if (!read(mask))
        return std::nullopt;
    const auto bits = usable(SMC::numberOf(mask.key, mask));
    return bits && *bits >= 0 && ((static_cast<unsigned>(*bits) >> fan) & 1u) != 0;
}

bool FanWriter::writeTarget(int fan, int rpm)
{
    smc()->setFanSpeed(fan, rpm);
    const auto target = smc()->getValue(SMC::fanKey(fan, SMC::FanKeySuffix::targetSpeed));
    // A target of 0 reads as absent.
    return target ? std::fabs(*target - rpm) < 0.5 : rpm == 0;
}

bool FanWriter::writeMode(int fan, bool forced)
{
    if (forced)
        forcedByUs_.insert(fan); // from the write on, whatever reads back
    smc()->setFanMode(fan, forced ? FanMode::forced : FanMode::automatic);
    // An unknown state (nullopt) also differs from `forced`, so it counts as a failed write.
    if (forcedState(fan) != forced) {
        // Only a failed automatic write is queued. A failed force stays in forcedByUs_, so a later
        // restore still covers the fan.
        if (!forced)
            pending_.insert(fan);
        return false;
    }
    pending_.erase(fan);
    if (forced)
        pendingEveryFan_ = false; // a restore of every fan would clear this one too
    else
        forcedByUs_.erase(fan);
    return true;
}

Foundation::Result<void> FanWriter::setMode(std::int64_t id, std::int64_t mode)
{
    using Foundation::Error;
    std::lock_guard lock(mutex_);
    // A fan to set automatic that cannot be named now is tried again once the SMC tells its fans.
    const auto later = [&](const std::string& why) {
        // Only mode 0 with an id in range is queued; a force is never retried.
        if (mode == 0 && id >= 0 && id < maximumFanCount)
            pending_.insert(static_cast<int>(id));
        return Error(why);
    };
    if (!smc())
        return later(unavailable);
    const auto count = fanCount();
    const auto named = namedFan(id, count);
    // With a readable count the id is simply wrong and nothing is queued. Without one, the id may
    // become valid later.
    if (!named)
        return count ? Error(named.error()) : later(named.error());
    if (mode != 0 && mode != 1)
        return Error("invalid fan mode " + NumberText::decimal(mode) + ": 0 is automatic, 1 forced");
    const int fan = *named;
    if (mode == 0) {
        if (!writeMode(fan, false))
            return Error("fan " + NumberText::decimal(fan) + " could not be set to automatic");
        return {};
    }

    const auto limits = range(fan);
    if (!limits)
        return Error(limits.error());
    // A fan not already forced first gets a target taken from its present speed and clamped to its
    // range before the mode is forced. An actual speed of 850 on a 1200 to 5500 fan writes 1200.
    if (forcedState(fan) != true) {
        // A fan standing still reads as absent: the clamp then gives its minimum.
        const double actual = usable(smc()->getValue(SMC::fanKey(fan, SMC::FanKeySuffix::actualSpeed))).value_or(0);
        const int start = std::clamp(static_cast<int>(std::lround(actual)), limits->minimum, limits->maximum);
        if (!writeTarget(fan, start))
            return Error(targetNotWritten(fan));
    }
    if (!writeMode(fan, true))
        return Error("fan " + NumberText::decimal(fan) + " could not be forced");
    return {};
}

Foundation::Result<int> FanWriter::setSpeed(std::int64_t id, std::int64_t rpm)
{
    using Foundation::Error;
    std::lock_guard lock(mutex_);
    if (!smc())
        return Error(unavailable);
    const auto named = namedFan(id, fanCount());
    if (!named)
        return named;
    if (rpm < 0)
        return Error("invalid fan speed " + NumberText::decimal(rpm) + ": below 0");
    const int fan = *named;
    const auto limits = range(fan);
    if (!limits)
        return Error(limits.error());
    // The request is clamped rather than refused, so 9000 on a 1200 to 5500 fan writes and returns
    // 5500. The mode is left as it is.
    const int target = static_cast<int>(std::clamp<std::int64_t>(rpm, limits->minimum, limits->maximum));
    if (!writeTarget(fan, target))
        return Error(targetNotWritten(fan));
    return target;
}

std::vector<int> FanWriter::forcedFans()
{
    std::lock_guard lock(mutex_);
    if (!smc())
        return {};
    std::vector<int> fans;
    for (const int fan : machineFans(fanCount()))
        if (forcedState(fan) != false)
            fans.push_back(fan);
    return fans;
}

std::vector<int> FanWriter::setAutomatic(const std::vector<int>& fans)
{
    std::lock_guard lock(mutex_);
    std::vector<int> written;
    if (!smc()) {
        pending_.insert(fans.begin(), fans.end());
        return written;
    }
    // A count that cannot be read stops no fan: one beyond the machine's is dropped once it reads.
    const int count = fanCount().value_or(maximumFanCount);
    for (const int fan : fans)
        if (fan >= 0 && fan < std::min(count, maximumFanCount) && writeMode(fan, false))
            written.push_back(fan);
    return written;
}

std::vector<int> FanWriter::writeEveryFanAutomatic(const std::vector<int>& fans)
{
    // smc_ must be open; both callers check smc() under the lock first.
    SMC& smc = *smc_;
    const std::array<std::uint8_t, 32> zero {};
    const auto writeZero = [&](const std::string& key) {
        // Each key is overwritten with zeros of its own size, and a key with no data size is
        // skipped.
        if (const auto size = smc.keyDataSize(key); size.value_or(0) > 0)
            if (const kern_return_t result = smc.write(key, *size, zero); result != IOKit::kIOReturnSuccess)
                Console::print("Error write: " + SMC::errorText(result));
    };
    // The mask is cleared first, then the mode key of each listed and pending fan. Write errors
    // are only printed, because the read-back below decides.
    writeZero("FS! ");
    std::set<int> modes(fans.begin(), fans.end());
    modes.insert(pending_.begin(), pending_.end());
    for (const int fan : modes)
        writeZero(SMC::fanKey(fan, SMC::FanKeySuffix::mode));
    std::vector<int> written;
    // The loop runs over a copy because pending_ is erased inside it. Only pending fans that read
    // back automatic are returned.
    for (const int fan : std::set(pending_))
        if (forcedState(fan) == false) {
            written.push_back(fan);
            pending_.erase(fan);
            forcedByUs_.erase(fan);
        }
    // While any fan stays pending, the next retry redoes the whole restore.
    pendingEveryFan_ = !pending_.empty();
    return written;
}

std::vector<int> FanWriter::restoreAutomatic(bool everyFan)
{
    std::lock_guard lock(mutex_);
    if (!smc())
        return {};
    const auto fans = machineFans(fanCount());
    // Every fan this object forced is restored, even one not found now. With everyFan every
    // machine fan is restored too; otherwise only fans that are pending or not reading as
    // automatic.
    std::set<int> restoring(forcedByUs_.begin(), forcedByUs_.end());
    for (const int fan : fans)
        if (everyFan || pending_.contains(fan) || forcedState(fan) != false)
            restoring.insert(fan);
    // When there is nothing to restore and nothing owed, nothing is written.
    if (restoring.empty() && pending_.empty())
        return {};
    pending_.insert(restoring.begin(), restoring.end());
    return writeEveryFanAutomatic(fans);
}

std::vector<int> FanWriter::retryPending()
{
    std::lock_guard lock(mutex_);
    if (pending_.empty() || !smc())
        return {};
    const auto count = fanCount();
    // Pending fans beyond a readable count are dropped; an unknown count keeps them all.
    if (count)
        std::erase_if(pending_, [&](int fan) { return fan >= *count; });
    if (pendingEveryFan_)
        return writeEveryFanAutomatic(machineFans(count));
    std::vector<int> written;
    for (const int fan : std::set(pending_))
        if (writeMode(fan, false))
            written.push_back(fan);
    return written;
}

std::vector<int> FanWriter::retryPendingFor(double seconds, const std::function<void(double)>& wait)
{
    std::vector<int> written;
    // The 1e-6 stops rounding from adding a try on an exact multiple. With an interval of 0.5, 2
    // seconds gives 4 tries and 2.1 seconds gives 5.
    const int tries = static_cast<int>(std::ceil(seconds / retryInterval - 1e-6));
    // Each try waits first, and the lock is taken inside each call rather than held across the
    // wait.
    for (int tried = 0; tried < tries && hasPending(); ++tried) {
        wait(retryInterval);
        for (const int fan : retryPending())
            written.push_back(fan);
    }
    std::sort(written.begin(), written.end());
    return written;
}

bool FanWriter::hasPending()
{
    std::lock_guard lock(mutex_);
    return !pending_.empty();
}

} // namespace Aerlo
