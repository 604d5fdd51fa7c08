/*
 * Simulates an SMC's fans, temperatures, power and currents over device time. Parameters are
 * forProfile's defaults, optionally overridden by the profile's JSON "thermal" section through
 * apply, which changes nothing unless the whole section is valid. The constructor builds fans from
 * the fan keys and a temperature, power or current entry per usable key, fitting each idle term so
 * that the model starts at the profile's stored reading. Each public call takes the mutex, catches
 * the state up to `now` in fixed steps (advanceTo, stepOnce), re-reads fan settings from the key
 * table (refreshInputs) and answers from current(). Fan speed sets the airflow that cools the
 * temperatures, and the hottest temperature drives the automatic fan curve.
 */
#include "Platform/SMC/ThermalModel.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/JSONObjectReader.h"
#include "Platform/SMC/FanKey.h"
#include "Platform/SMC/KeyTable.h"
#include "Platform/SMC/MachineProfile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace SMCSim {

namespace {

using json = nlohmann::json;
using Reader = Foundation::JSONObjectReader<json>;

// Beyond this much catching up, the model moves in whole seconds; beyond a day it stops catching up.
constexpr std::int64_t fineStepsLimit = 12000;
// One coarse step stands for 20 fine steps of `step`.
constexpr double coarseStep = 1.0;
// In device seconds: advanceTo turns it into 86400 / 0.05 = 1 728 000 steps.
constexpr double catchUpLimit = 86400;
// A fan this close to its goal is at it.
constexpr double fanSnap = 0.5;
// A stored temperature at or above this many °C is not taken as an idle reading in addTemperature.
constexpr double plausibleIdleCeiling = 100;
// At or below this a temperature is the firmware's "no sensor" value (81 00 in "sp78").
constexpr double noSensorCeiling = -100;
// The rail a current is drawn from, for currents that follow a power.
constexpr double railVolts = 12;

// to_chars gives the shortest form that reads back exactly, e.g. 0.05 as "0.05" and 150 as "150";
// 64 characters hold any double.
std::string number(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The share of the remaining gap a first-order lag closes in `seconds`; for step 0.05 and τ 8 it
// is 1 − e^−0.00625 ≈ 0.0062.
double lagFactor(double seconds, double timeConstant) { return 1 - std::exp(-seconds / timeConstant); }

// A small deterministic spread per key, −2…+2 °C, so that sensors of one kind differ.
double spread(std::string_view key)
{
    // 32-bit FNV-1a over the key's bytes; hash % 41 gives 0…40, so the result runs from −2.0 to
    // +2.0 in steps of 0.1.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : key)
        hash = (hash ^ c) * 16777619u;
    return static_cast<double>(hash % 41) / 10.0 - 2.0;
}

// A type counts as numeric when 0 can be encoded in it.
bool isNumeric(const SMCKeys::KeyEntry& entry) { return SMCKeys::ValueCodec::encode(entry.type, 0).has_value(); }

// A number field of an object: its name, its range and where it goes.
struct NumberField {
    // `field` is a reference, so a list of these writes straight into the parameters being read.
    const char* name;
    double low;
    double high;
    double& field;
};

// `where` names the object in messages ("thermal", "thermal.cpu"). Fields absent stay as they are;
// the first field out of its range fails.
Foundation::Result<void> readNumbers(const json& object, const std::string& where,
                                     std::initializer_list<NumberField> fields)
{
    const Reader reader(object);
    for (const NumberField& entry : fields) {
        const json* value = reader.find(entry.name);
        if (value == nullptr)
            continue;
        const auto read = Reader::asFiniteNumber(*value);
        // A non-number, a non-finite number and one out of range all give the same message, e.g.
        // "thermal.load: expected a number from 0 to 1" for 1.5. Fields read before the failing
        // one are already written, which is why apply works on a copy.
        if (!read || *read < entry.low || *read > entry.high)
            return Foundation::Error(where + "." + entry.name + ": expected a number from " + number(entry.low) + " to "
                                     + number(entry.high));
        entry.field = *read;
    }
    return {};
}

// `field` is a bool or an optional one.
template <class Field>
Foundation::Result<void> readBoolean(const json& object, const char* name, Field& field)
{
    // An absent field keeps its value; the message always names it under "thermal.".
    const json* value = Reader(object).find(name);
    if (value == nullptr)
        return {};
    const auto read = Reader::asBoolean(*value);
    if (!read)
        return Foundation::Error(std::string("thermal.") + name + ": expected true or false");
    field = *read;
    return {};
}

Foundation::Result<void> onlyKnownFields(const json& object, const std::string& where,
                                         const std::vector<std::string>& known)
{
    // The first name not in `known` fails, so a misspelt field is reported rather than ignored.
    for (const auto& [name, value] : object.items()) {
        (void)value;
        if (std::find(known.begin(), known.end(), name) == known.end())
            return Foundation::Error(where + ": unknown field \"" + name + "\"");
    }
    return {};
}

Foundation::Result<void> readClass(const json& object, const char* name, ThermalClass& field)
{
    const json* value = Reader(object).find(name);
    if (value == nullptr)
        return {};
    const std::string where = std::string("thermal.") + name;
    // A class object may hold only its four fields; those it leaves out keep the class's current
    // values.
    if (!Reader(*value).ok())
        return Foundation::Error(where + ": expected an object");
    if (auto known = onlyKnownFields(*value, where, {"idleRise", "gain", "cooling", "timeConstant"}); !known)
        return known;
    return readNumbers(*value, where,
                       {{"idleRise", 0, 150, field.idleRise},
                        {"gain", 0, 150, field.gain},
                        {"cooling", 0, 1, field.cooling},
                        {"timeConstant", 0.05, 3600, field.timeConstant}});
}

} // namespace

ThermalParameters ThermalParameters::forProfile(const MachineProfile& profile)
{
    ThermalParameters parameters;
    // An explicit platform decides; without one, an x86_64 architecture counts as Intel.
    const bool intel = profile.platform ? *profile.platform == "intel" : profile.facts.architecture == "x86_64";
    if (!intel) {
        parameters.curveLow = 60;
        parameters.curveHigh = 90;
        parameters.stopWhenCool = true;
        parameters.cpu = {14, 55, 0.45, 8};
        parameters.gpu = {10, 40, 0.45, 10};
        parameters.cpuPower = 30;
        parameters.gpuPower = 20;
        parameters.systemPower = 45;
    }
    // Checked after the platform defaults, so a fanless machine gets these powers on either
    // platform.
    if (profile.fans.empty()) {
        parameters.cpuPower = 15;
        parameters.gpuPower = 8;
        parameters.systemPower = 22;
    }
    return parameters;
}

Foundation::Result<void> ThermalParameters::apply(std::string_view text)
{
    // Parsing without exceptions: invalid JSON comes back discarded instead of throwing.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !Reader(root).ok())
        return Foundation::Error("thermal: expected an object");
    if (auto known = onlyKnownFields(root, "thermal",
                                     {"ambient", "load", "fanTimeConstant", "curveLow", "curveHigh", "stopWhenCool",
                                      "stopHysteresis", "cpu", "gpu", "board", "battery", "ambientSensors", "cpuPower",
                                      "gpuPower", "systemPower", "otherPower", "onBattery"});
        !known)
        return known;
    // Every read below writes into this copy; *this is replaced only after all checks pass.
    ThermalParameters changed = *this;
    if (auto read = readBoolean(root, "stopWhenCool", changed.stopWhenCool); !read)
        return read;
    if (auto read = readBoolean(root, "onBattery", changed.onBattery); !read)
        return read;
    if (auto read = readNumbers(root, "thermal",
                                {{"ambient", -20, 60, changed.ambient},
                                 {"load", 0, 1, changed.load},
                                 {"fanTimeConstant", 0.05, 60, changed.fanTimeConstant},
                                 {"curveLow", 0, 150, changed.curveLow},
                                 {"curveHigh", 0, 150, changed.curveHigh},
                                 {"stopHysteresis", 0, 50, changed.stopHysteresis}});
        !read)
        return read;
    // Each pair binds a reference into `changed`, so readClass fills the copy's classes.
    for (const auto& [name, field] : {std::pair<const char*, ThermalClass&> {"cpu", changed.cpu},
                                      {"gpu", changed.gpu},
                                      {"board", changed.board},
                                      {"battery", changed.battery},
                                      {"ambientSensors", changed.ambientSensors}})
        if (auto read = readClass(root, name, field); !read)
            return read;
    if (auto read = readNumbers(root, "thermal",
                                {{"cpuPower", 0, 1000, changed.cpuPower},
                                 {"gpuPower", 0, 1000, changed.gpuPower},
                                 {"systemPower", 0, 1000, changed.systemPower},
                                 {"otherPower", 0, 1000, changed.otherPower}});
        !read)
        return read;
    // Checked last because either bound may come from the section or from the defaults:
    // "curveLow": 95 alone against the default curveHigh 95 fails.
    if (changed.curveLow >= changed.curveHigh)
        return Foundation::Error("thermal: \"curveLow\" must be below \"curveHigh\"");
    *this = changed;
    return {};
}

double ThermalParameters::automaticSpeed(double hottest, double minSpeed, double maxSpeed) const
{
    // The negated comparison sends NaN, as well as anything at or below curveLow, to the minimum.
    if (!(hottest > curveLow)) // NaN stays at the minimum
        return minSpeed;
    // With curveLow 55, curveHigh 95 and hottest 75 the share is 0.5, so a 1200…6000 fan gets
    // 3600; above 95 the share stays 1.
    const double share = std::min(1.0, (hottest - curveLow) / (curveHigh - curveLow));
    return minSpeed + (maxSpeed - minSpeed) * share;
}

ThermalModel::ThermalModel(const MachineProfile& profile)
    : ThermalModel(profile, [&profile] {
          ThermalParameters parameters = ThermalParameters::forProfile(profile);
          if (profile.thermal.empty())
              return parameters;
          if (const auto applied = parameters.apply(profile.thermal); !applied)
              Foundation::Console::printError("Machine profile " + profile.name + ": " + applied.error()
                                              + " (defaults used)");
          return parameters;
      }())
{
}

ThermalModel::ThermalModel(const MachineProfile& profile, ThermalParameters parameters)
    : parameters_(parameters), load_(parameters.load)
{
    const SMCKeys::KeyTable& keys = profile.keys;
    // Cached for fine steps; stepOnce computes the factor afresh only for other step lengths.
    fanFactor_ = lagFactor(step, parameters_.fanTimeConstant);
    for (const FanProfile& profileFan : profile.fans) {
        Fan fan;
        fan.state.index = profileFan.index;
        // A fan key in the table wins over the profile's own fan fields.
        fan.state.minSpeed = keys.value(SMCKeys::FanKey::name(profileFan.index, "Mn")).value_or(profileFan.minSpeed);
        fan.state.maxSpeed = keys.value(SMCKeys::FanKey::name(profileFan.index, "Mx")).value_or(profileFan.maxSpeed);
        fan.state.target = keys.value(SMCKeys::FanKey::name(profileFan.index, "Tg")).value_or(profileFan.targetSpeed);
        fan.state.actual = keys.value(SMCKeys::FanKey::name(profileFan.index, "Ac")).value_or(profileFan.currentSpeed);
        // A negative or non-finite speed would otherwise spread into airflow and the lag.
        if (!std::isfinite(fan.state.actual) || fan.state.actual < 0)
            fan.state.actual = 0;
        fan.hasMode = keys.find(SMCKeys::FanKey::name(profileFan.index, "Md")) != nullptr;
        // Goal and spinning start from the actual speed, so nothing jumps before the first step.
        fan.state.goal = fan.state.actual;
        fan.spinning = fan.state.actual > 0;
        fans_.push_back(fan);
    }
    // Run before airflow so the start airflow uses the key table's maxima and the forced flags are
    // set.
    refreshInputs(keys);
    const double startAirflow = airflow();

    // Taken only between 5 and 30 V (e.g. 12600 mV gives 12.6 V), and before the loop because
    // addCurrent divides by it.
    if (const auto volts = keys.value("B0AV"); volts && *volts > 5000 && *volts < 30000)
        batteryVolts_ = *volts / 1000;
    for (const SMCKeys::KeyEntry& entry : keys.entries()) {
        // Keys that are not four characters, are scripted, are not numeric or cannot be read are
        // left out of the model.
        if (entry.key.size() != 4 || !entry.script.empty() || !isNumeric(entry) || entry.readRefused())
            continue;
        if (profile.markedDynamic && !entry.dynamic)
            continue;
        const auto stored = SMCKeys::ValueCodec::decode(entry.type, entry.bytes);
        // A real machine's sensor or rail that reads exactly 0 is not in use; the battery's currents are 0
        // on power and move on battery.
        if (profile.markedDynamic && stored == 0.0 && entry.key != "B0AC" && entry.key != "IBAC")
            continue;
        // Only the first letter picks the entry; currents are modelled only for profiles that mark
        // their dynamic keys.
        if (entry.key[0] == 'T')
            addTemperature(entry, stored, startAirflow);
        else if (entry.key[0] == 'P')
            addPower(entry, stored);
        else if (profile.markedDynamic && (entry.key[0] == 'I' || entry.key == "B0AC"))
            addCurrent(entry, stored);
    }
    // An onBattery given in the parameters wins; otherwise a negative "B0AC" in the profile means
    // on battery.
    if (!parameters_.onBattery) {
        const auto discharge = keys.value("B0AC");
        onBattery_ = discharge && *discharge < 0;
    } else {
        onBattery_ = *parameters_.onBattery;
    }
}

void ThermalModel::addTemperature(const SMCKeys::KeyEntry& entry, std::optional<double> stored, double startAirflow)
{
    const char second = entry.key[1];
    Temperature temperature;
    // The second letter picks the class: C, c, p, e or f is CPU, G or g GPU, B or b battery, A or
    // a ambient, anything else board.
    temperature.kind = std::string_view("Ccpef").find(second) != std::string_view::npos ? Kind::cpu
                       : (second == 'G' || second == 'g')                               ? Kind::gpu
                       : (second == 'B' || second == 'b')                               ? Kind::battery
                       : (second == 'A' || second == 'a')                               ? Kind::ambient
                                                                                        : Kind::board;
    const ThermalClass& kind = classOf(temperature.kind);
    temperature.factor = lagFactor(step, kind.timeConstant);
    temperature.idleRise = std::max(0.0, kind.idleRise + spread(entry.key));
    // The share of the rise left after cooling at the start airflow.
    const double remaining = 1 - kind.cooling * startAirflow;
    if (stored && std::isfinite(*stored) && *stored > parameters_.ambient && *stored < plausibleIdleCeiling
        && remaining > 0)
        temperature.idleRise = std::max(0.0, (*stored - parameters_.ambient) / remaining - load_ * kind.gain);
    // Any finite stored value is the start, even an implausible or "no sensor" one; only a missing
    // or non-finite one starts at the computed goal.
    temperature.value = stored && std::isfinite(*stored)
                            ? *stored
                            : parameters_.ambient + (temperature.idleRise + load_ * kind.gain) * remaining;
    // An absent sensor is skipped by stepOnce and so keeps its stored value.
    temperature.absent = stored && *stored <= noSensorCeiling;
    temperatures_.emplace(entry.key, temperature);
}

void ThermalModel::addPower(const SMCKeys::KeyEntry& entry, std::optional<double> stored)
{
    const char second = entry.key[1];
    Power power;
    power.gain = second == 'C'                      ? parameters_.cpuPower
                 : (second == 'G' || second == 'g') ? parameters_.gpuPower
                 : second == 'S'                    ? parameters_.systemPower
                                                    : parameters_.otherPower;
    // As with temperatures, the reading at start equals the stored one: stored 10 W, load 0.1 and
    // gain 40 give idle 6. Otherwise idle is a tenth of the gain.
    power.idle = stored && std::isfinite(*stored) && *stored > 0 && *stored < 1000
                     ? std::max(0.0, *stored - load_ * power.gain)
                     : 0.1 * power.gain;
    power_.emplace(entry.key, power);
}

void ThermalModel::addCurrent(const SMCKeys::KeyEntry& entry, std::optional<double> stored)
{
    Current current;
    // "B0AC" is stored in milliamperes; every other current in amperes.
    current.scale = entry.key == "B0AC" ? 1000 : 1;
    current.battery = entry.key == "B0AC"   ? Current::Battery::signedDraw
                      : entry.key == "IBAC" ? Current::Battery::magnitude
                                            : Current::Battery::none;
    const char second = entry.key[1];
    // A battery current is the whole system's draw at the battery's voltage.
    const double watts = current.battery != Current::Battery::none ? parameters_.systemPower
                         : second == 'C'                           ? parameters_.cpuPower
                         : second == 'G'                           ? parameters_.gpuPower
                         : second == 'D'                           ? parameters_.systemPower
                                                                   : parameters_.otherPower;
    // Amperes at full load: 60 W of system power at the default 11.4 V is about 5.3 A; other
    // currents use the 12 V rail.
    current.gain = watts / (current.battery != Current::Battery::none ? batteryVolts_ : railVolts);
    // The size is taken because "B0AC" is negative while discharging.
    const double amperes = stored && std::isfinite(*stored) ? std::fabs(*stored) / current.scale : 0;
    current.idle = amperes > 0 && amperes < 100 ? std::max(0.0, amperes - load_ * current.gain) : 0.1 * current.gain;
    currents_.emplace(entry.key, current);
}

double ThermalModel::amperes(const Current& current) const
{
    // Battery currents read 0 on power; "B0AC" reads the draw negated on battery, "IBAC" its size.
    const double draw = current.idle + load_ * current.gain;
    switch (current.battery) {
    case Current::Battery::none:
        return draw;
    case Current::Battery::magnitude:
        return onBattery_ ? draw : 0;
    case Current::Battery::signedDraw:
        break;
    }
    return onBattery_ ? -draw : 0;
}

const ThermalClass& ThermalModel::classOf(Kind kind) const
{
    switch (kind) {
    case Kind::cpu:
        return parameters_.cpu;
    case Kind::gpu:
        return parameters_.gpu;
    case Kind::battery:
        return parameters_.battery;
    case Kind::ambient:
        return parameters_.ambientSensors;
    case Kind::board:
        break;
    }
    return parameters_.board;
}

double ThermalModel::airflow() const
{
    double actual = 0;
    double most = 0;
    for (const Fan& fan : fans_) {
        // Each fan counts at most its maximum: fans at 3000 of 6000 and 6000 of 6000 give 9000 /
        // 12000 = 0.75. No fans, or all maxima 0, give 0.
        actual += std::min(fan.state.actual, fan.state.maxSpeed);
        most += fan.state.maxSpeed;
    }
    return most > 0 ? std::clamp(actual / most, 0.0, 1.0) : 0.0;
}

double ThermalModel::hottest() const
{
    // Starts at ambient, so the result is never below it; "no sensor" values at or below −100
    // never win.
    double hottest = parameters_.ambient;
    for (const auto& [key, temperature] : temperatures_)
        hottest = std::max(hottest, temperature.value);
    return hottest;
}

void ThermalModel::stepOnce(double seconds)
{
    // Only an exact fine step uses the cached factors.
    const bool fine = seconds == step;
    // Both are taken before any fan moves, so this step's temperatures use the airflow from before
    // the fan update.
    const double flow = airflow();
    const double hot = hottest();
    for (Fan& fan : fans_) {
        ThermalFanState& state = fan.state;
        if (state.forced) {
            state.goal = std::clamp(state.target, state.minSpeed, state.maxSpeed);
            fan.spinning = true;
        } else {
            // With curveLow 60 and hysteresis 5, a stopped fan starts at 60 °C and a running one
            // stops only below 55 °C.
            if (parameters_.stopWhenCool) {
                if (!fan.spinning && hot >= parameters_.curveLow)
                    fan.spinning = true;
                else if (fan.spinning && hot < parameters_.curveLow - parameters_.stopHysteresis)
                    fan.spinning = false;
            } else {
                fan.spinning = true;
            }
            state.goal = fan.spinning ? parameters_.automaticSpeed(hot, state.minSpeed, state.maxSpeed) : 0;
        }
        const double factor = fine ? fanFactor_ : lagFactor(seconds, parameters_.fanTimeConstant);
        state.actual += (state.goal - state.actual) * factor;
        // Snapping ends the lag's endless approach, so a fan settles exactly on its goal.
        if (std::fabs(state.goal - state.actual) < fanSnap)
            state.actual = state.goal;
    }
    for (auto& [key, temperature] : temperatures_) {
        if (temperature.absent)
            continue;
        const ThermalClass& kind = classOf(temperature.kind);
        const double goal =
            parameters_.ambient + (temperature.idleRise + load_ * kind.gain) * std::max(0.0, 1 - kind.cooling * flow);
        const double factor = fine ? temperature.factor : lagFactor(seconds, kind.timeConstant);
        temperature.value += (goal - temperature.value) * factor;
    }
}

void ThermalModel::advanceTo(double now)
{
    if (!std::isfinite(now))
        return;
    // The small margin counts a time such as 0.15 as 3 steps even when the division lands just
    // below 3; capping at 1e12 seconds keeps the count in range.
    const std::int64_t target = static_cast<std::int64_t>(std::floor(std::min(now, 1e12) / step + 1e-6));
    // A time at or before the last step taken changes nothing, so time never runs back.
    if (target <= ticks_)
        return;
    const std::int64_t perSecond = static_cast<std::int64_t>(std::llround(coarseStep / step));
    std::int64_t pending = target - ticks_;
    // More than a day behind, the start jumps forward and only the last day is simulated.
    if (pending > static_cast<std::int64_t>(catchUpLimit / step)) {
        ticks_ = target - static_cast<std::int64_t>(catchUpLimit / step);
        pending = target - ticks_;
    }
    // Whole seconds are taken until at most 12020 steps remain, so the last 10 minutes or so
    // always run in fine steps.
    while (pending > fineStepsLimit + perSecond) {
        stepOnce(coarseStep);
        pending -= perSecond;
    }
    for (; pending > 0; --pending)
        stepOnce(step);
    ticks_ = target;
}

void ThermalModel::refreshInputs(const SMCKeys::KeyTable& keys)
{
    // A mask outside 0…0xFFFF or unreadable keeps the previous one.
    if (const auto mask = keys.value("FS! "); mask && std::isfinite(*mask) && *mask >= 0 && *mask <= 0xFFFF)
        mask_ = static_cast<std::uint32_t>(*mask);
    for (Fan& fan : fans_) {
        ThermalFanState& state = fan.state;
        const int i = state.index;
        // Invalid values keep the previous setting; the maximum is read first because the minimum
        // is checked against it.
        if (const auto max = keys.value(SMCKeys::FanKey::name(i, "Mx")); max && std::isfinite(*max) && *max > 0)
            state.maxSpeed = *max;
        if (const auto min = keys.value(SMCKeys::FanKey::name(i, "Mn"));
            min && std::isfinite(*min) && *min >= 0 && *min <= state.maxSpeed)
            state.minSpeed = *min;
        if (const auto target = keys.value(SMCKeys::FanKey::name(i, "Tg"));
            target && std::isfinite(*target) && *target >= 0)
            state.target = *target;
        if (fan.hasMode)
            if (const auto mode = keys.value(SMCKeys::FanKey::name(i, "Md")); mode && (*mode == 0 || *mode == 1))
                state.mode = static_cast<int>(*mode);
        // Bits are looked at only for fans numbered below 16.
        state.forced = state.mode.value_or(0) == 1 || (i < 16 && (mask_ >> i & 1u));
    }
}

void ThermalModel::rejectWritten(std::string_view key, const SMCKeys::KeyTable& keys)
{
    // Only prints: the refused value itself is skipped by refreshInputs. Only fans numbered 0…9
    // are matched.
    if (key.size() != 4 || key[0] != 'F' || key[1] < '0' || key[1] > '9')
        return;
    const int index = key[1] - '0';
    auto fan = std::find_if(fans_.begin(), fans_.end(), [index](const Fan& f) { return f.state.index == index; });
    if (fan == fans_.end())
        return;
    const auto value = keys.value(key);
    const std::string shown = value ? number(*value) : "an unreadable value";
    const std::string suffix(key.substr(2));
    if (suffix == "Tg" && (!value || !std::isfinite(*value) || *value < 0))
        Foundation::Console::print("smcsim: " + std::string(key) + " refused: " + shown + " is not a fan speed");
    else if (suffix == "Md" && (!value || (*value != 0 && *value != 1)))
        Foundation::Console::print("smcsim: " + std::string(key) + " refused: mode " + shown + " is not 0 or 1");
    else if (suffix == "Mn" && (!value || !std::isfinite(*value) || *value < 0 || *value > fan->state.maxSpeed))
        Foundation::Console::print("smcsim: " + std::string(key) + " refused: " + shown + " is outside 0…"
                                   + number(fan->state.maxSpeed));
}

std::optional<double> ThermalModel::current(std::string_view key) const
{
    // Temperatures, then power, then currents, then fan "Ac" and forced "Tg"; any other key gives
    // nullopt.
    if (auto it = temperatures_.find(key); it != temperatures_.end())
        return it->second.value;
    if (auto it = power_.find(key); it != power_.end())
        return it->second.idle + load_ * it->second.gain;
    if (auto it = currents_.find(key); it != currents_.end())
        return amperes(it->second) * it->second.scale;
    if (key.size() == 4 && key[0] == 'F')
        for (const Fan& fan : fans_) {
            // The character comparison matches only fans numbered 0…9.
            if (key[1] != static_cast<char>('0' + fan.state.index))
                continue;
            if (key.substr(2) == "Ac")
                return fan.state.actual;
            // A forced fan's target reads back within the fan's range.
            if (key.substr(2) == "Tg" && fan.state.forced)
                return std::clamp(fan.state.target, fan.state.minSpeed, fan.state.maxSpeed);
        }
    return std::nullopt;
}

std::optional<double> ThermalModel::valueFor(std::string_view key, const SMCKeys::KeyTable& keys, double now)
{
    std::lock_guard lock(mutex_);
    // The steps up to `now` run with the old inputs; the refreshed ones apply from `now` on.
    advanceTo(now);
    refreshInputs(keys);
    return current(key);
}

void ThermalModel::keyWritten(std::string_view key, const SMCKeys::KeyTable& keys, double now)
{
    std::lock_guard lock(mutex_);
    // Catching up first keeps a write from acting on the time before it.
    advanceTo(now);
    rejectWritten(key, keys);
    refreshInputs(keys);
}

bool ThermalModel::setLoad(double load, double now)
{
    // Checked before locking; a refused load only prints.
    if (!std::isfinite(load) || load < 0 || load > 1) {
        Foundation::Console::print("smcsim: load " + number(load) + " refused: expected a number from 0 to 1");
        return false;
    }
    std::lock_guard lock(mutex_);
    advanceTo(now);
    load_ = load;
    return true;
}

double ThermalModel::load() const
{
    std::lock_guard lock(mutex_);
    return load_;
}

void ThermalModel::setOnBattery(bool onBattery, double now)
{
    std::lock_guard lock(mutex_);
    advanceTo(now);
    onBattery_ = onBattery;
}

bool ThermalModel::onBattery() const
{
    std::lock_guard lock(mutex_);
    return onBattery_;
}

ThermalSnapshot ThermalModel::snapshot(double now, const SMCKeys::KeyTable* keys)
{
    std::lock_guard lock(mutex_);
    advanceTo(now);
    if (keys)
        refreshInputs(*keys);
    ThermalSnapshot snapshot;
    // The time of the last step taken, at or before `now`, not `now` itself.
    snapshot.time = static_cast<double>(ticks_) * step;
    snapshot.load = load_;
    snapshot.airflow = airflow();
    for (const Fan& fan : fans_)
        snapshot.fans.push_back(fan.state);
    for (const auto& [key, temperature] : temperatures_)
        snapshot.temperatures.push_back({key, temperature.value});
    for (const auto& [key, power] : power_)
        snapshot.power.push_back({key, power.idle + load_ * power.gain});
    snapshot.onBattery = onBattery_;
    for (const auto& [key, current] : currents_)
        snapshot.currents.push_back({key, amperes(current) * current.scale});
    return snapshot;
}

} // namespace SMCSim
