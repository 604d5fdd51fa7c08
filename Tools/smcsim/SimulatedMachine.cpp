/*
 * Builds one simulated machine from a profile and turns JSON control requests into changes on its
 * device and thermal model. The constructor picks a manual or the system clock and hands the
 * device the model for its dynamic values. Faults are of two kinds: device switches, which set a
 * device setting or restore the profile's own, and exchange-failure rules, which are kept by full
 * name in rules_; after every rule change the device's fault list is rebuilt from the profile's
 * faults plus those rules. control() parses a request, dispatches on its "command" and always
 * answers with JSON text, while snapshot() samples the model at one instant and rounds the values
 * for display.
 */
#include "Tools/smcsim/SimulatedMachine.h"

#include "Platform/Foundation/JSONObjectReader.h"
#include "Platform/Foundation/TextUtilities.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Aerlo {

namespace {

using ordered_json = nlohmann::ordered_json;

// Device switches: on sets them, off restores the profile's setting.
const std::vector<std::string> switchNames {"open-denied", "close-fails", "missing-key-error", "strict-writes"};
// Exchange failures: command, code; an optional ":KEY" (":INDEX" for the enumeration) narrows them.
struct RuleKind {
    const char* name;
    std::uint8_t command;
    IOKit::kern_return_t code;
};
// Each row maps a fault name to the device command it fails and the code that exchange then
// returns; setFault() matches the part of a name before ":" against these names.
constexpr RuleKind ruleKinds[] = {
    {"read-error", SMCSim::SimSmcDevice::kCommandReadBytes, IOKit::kIOReturnIOError},
    {"write-error", SMCSim::SimSmcDevice::kCommandWriteBytes, IOKit::kIOReturnIOError},
    {"info-error", SMCSim::SimSmcDevice::kCommandKeyInfo, IOKit::kIOReturnError},
    {"index-error", SMCSim::SimSmcDevice::kCommandKeyAtIndex, IOKit::kIOReturnError},
};

// Rounds to two decimals: 21.456 becomes 2145.6, then 2146, then 21.46.
double rounded(double value) { return std::round(value * 100) / 100; }

// Keys are bytes; one that is not UTF-8 is shown with replacement characters rather than refused.
std::string text(const ordered_json& value)
{
    // A compact dump on one line; the replace handler puts replacement characters in place of
    // invalid UTF-8, so no key can make the dump throw.
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Builds the {"ok":false,"error":…} reply that every failed request gets.
std::string failure(const std::string& error)
{
    ordered_json reply;
    reply["ok"] = false;
    reply["error"] = error;
    return text(reply);
}

constexpr const char* loadRange = "load must be a number from 0 to 1";
constexpr const char* secondsRange = "seconds must be a number from 0 to 86400";

using Reader = Foundation::JSONObjectReader<nlohmann::json>;

} // namespace

// The chosen clock is given to the device, and device_->now() is the time that every later model
// call uses. manual_ owns the manual clock for the machine's whole life.
SimulatedMachine::SimulatedMachine(SMCSim::MachineProfile profile, bool manualClock)
    : profile_(std::move(profile)), manual_(manualClock ? std::make_unique<Foundation::ManualClock>() : nullptr)
{
    Foundation::Clock& clock = manual_ ? static_cast<Foundation::Clock&>(*manual_) : Foundation::Clock::system();
    device_ = std::make_shared<SMCSim::SimSmcDevice>(profile_, clock);
    model_ = std::make_shared<SMCSim::ThermalModel>(profile_);
    device_->setDynamicValues(model_);
}

const std::vector<std::string>& SimulatedMachine::faultNames()
{
    // Built once, on the first call: the four switch names, then the four rule names, eight names
    // in all.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = switchNames;
        for (const RuleKind& kind : ruleKinds)
            all.emplace_back(kind.name);
        return all;
    }();
    return names;
}

Foundation::Result<void> SimulatedMachine::setLoad(double load)
{
    // The model checks the range itself; a refusal becomes the same message that control() gives
    // for a missing value.
    if (!model_->setLoad(load, device_->now()))
        return Foundation::Error(loadRange);
    return {};
}

Foundation::Result<void> SimulatedMachine::advance(double seconds)
{
    if (!manual_)
        return Foundation::Error("the clock is not manual (start smcsim with --manual-clock)");
    // NaN fails both comparisons, so isfinite is what rejects it; infinity is rejected here as
    // well.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > maxAdvance)
        return Foundation::Error(secondsRange);
    manual_->advance(seconds);
    return {};
}

Foundation::Result<void> SimulatedMachine::setFault(std::string_view name, bool on)
{
    // The lock spans the whole call, including rebuildRules(), so two callers cannot interleave
    // the clearing and re-adding of the device's faults.
    std::lock_guard lock(faultsMutex_);
    const std::string fullName(name);
    // For a switch, on sets the failure and off restores the profile's setting. Strict writes are
    // OR-ed with the profile's value, so off cannot clear strict writes that the profile turns on.
    if (std::find(switchNames.begin(), switchNames.end(), fullName) != switchNames.end()) {
        const SMCSim::DeviceSettings& base = profile_.device;
        if (name == "open-denied")
            device_->setOpenFailure(on ? IOKit::kIOReturnNotPrivileged : base.openFailure);
        else if (name == "close-fails")
            device_->setCloseFailure(on ? IOKit::kIOReturnError : base.closeFailure);
        else if (name == "missing-key-error")
            device_->setMissingKeyPolicy(on ? SMCSim::MissingKeyPolicy::kernelError : base.missingKeyPolicy,
                                         base.missingKeyCode);
        else
            device_->setStrictWrites(on || base.strictWrites);
        // Erasing before the push keeps each name in the list at most once: switching on twice
        // leaves one entry, and off leaves none.
        std::erase(switches_, fullName);
        if (on)
            switches_.push_back(fullName);
        return {};
    }

    // "read-error:TC0P" splits into "read-error" and the argument "TC0P". Without a ":", find
    // gives npos and the whole name is the base.
    const std::string_view base = name.substr(0, name.find(':'));
    const auto kind =
        std::find_if(std::begin(ruleKinds), std::end(ruleKinds), [&](const RuleKind& k) { return base == k.name; });
    if (kind == std::end(ruleKinds))
        return Foundation::Error("unknown fault \"" + fullName + "\"");
    SMCSim::FaultRule rule;
    rule.command = kind->command;
    rule.code = kind->code;
    if (base.size() < name.size()) {
        const std::string_view argument = name.substr(base.size() + 1);
        // "index-error:12" sets rule.index to 12. Every other rule takes exactly four characters,
        // so "read-error:" with an empty argument is refused.
        if (kind->command == SMCSim::SimSmcDevice::kCommandKeyAtIndex) {
            const auto index = Foundation::decimalNumber<std::uint32_t>(argument);
            if (!index)
                return Foundation::Error("\"" + fullName + "\": expected an index after \":\"");
            rule.index = *index;
        } else {
            if (argument.size() != 4)
                return Foundation::Error("\"" + fullName + "\": expected a four-character key after \":\"");
            rule.key = std::string(argument);
        }
    }
    // Rules are keyed by full name, so "read-error" and "read-error:TC0P" are separate entries;
    // switching one on again replaces its rule.
    if (on)
        rules_[fullName] = rule;
    else
        rules_.erase(fullName);
    // A full rebuild puts the profile's faults first and then the injected rules in name order.
    rebuildRules();
    return {};
}

void SimulatedMachine::rebuildRules()
{
    device_->clearFaults();
    for (const SMCSim::FaultRule& rule : profile_.device.faults)
        device_->addFault(rule);
    for (const auto& [name, rule] : rules_)
        device_->addFault(rule);
}

// Switch names and rule names are merged into one sorted list, which is what the snapshot reports.
std::vector<std::string> SimulatedMachine::activeFaults() const
{
    std::lock_guard lock(faultsMutex_);
    std::vector<std::string> names = switches_;
    for (const auto& [name, rule] : rules_)
        names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

ordered_json SimulatedMachine::snapshot()
{
    // The time is read once, so every value in the snapshot belongs to the same instant. The
    // model's snapshot runs inside the device's editKeys with the device's key table.
    const double now = device_->now();
    SMCSim::ThermalSnapshot state;
    device_->editKeys([&](SMCKeys::KeyTable& keys) { state = model_->snapshot(now, &keys); });
    ordered_json snapshot;
    snapshot["profile"] = profile_.name;
    snapshot["overlays"] = profile_.overlays;
    snapshot["clock"] = {{"manual", manualClock()}, {"time", rounded(now)}};
    snapshot["load"] = state.load;
    snapshot["airflow"] = rounded(state.airflow);
    ordered_json fans = ordered_json::array();
    for (const SMCSim::ThermalFanState& fan : state.fans) {
        ordered_json item;
        item["index"] = fan.index;
        item["actual"] = rounded(fan.actual);
        item["target"] = rounded(fan.goal);
        // A fan without a mode is reported as null rather than left out.
        item["mode"] = fan.mode ? ordered_json(*fan.mode) : ordered_json(nullptr);
        item["forced"] = fan.forced;
        item["min"] = rounded(fan.minSpeed);
        item["max"] = rounded(fan.maxSpeed);
        fans.push_back(std::move(item));
    }
    snapshot["fans"] = std::move(fans);
    ordered_json temperatures = ordered_json::object();
    for (const SMCSim::ThermalReading& reading : state.temperatures)
        temperatures[reading.key] = rounded(reading.value);
    snapshot["temperatures"] = std::move(temperatures);
    ordered_json power = ordered_json::object();
    for (const SMCSim::ThermalReading& reading : state.power)
        power[reading.key] = rounded(reading.value);
    snapshot["power"] = std::move(power);
    snapshot["source"] = state.onBattery ? "battery" : "ac";
    ordered_json currents = ordered_json::object();
    for (const SMCSim::ThermalReading& reading : state.currents)
        currents[reading.key] = rounded(reading.value);
    snapshot["currents"] = std::move(currents);
    // activeFaults() takes faultsMutex_ itself; snapshot() holds no lock of its own.
    snapshot["faults"] = activeFaults();
    snapshot["connections"] = device_->openConnections();
    return snapshot;
}

SimulatedMachine::ControlReply SimulatedMachine::control(std::string_view requestText)
{
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    const nlohmann::json request = nlohmann::json::parse(requestText, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return {failure("expected a JSON object")};
    Reader reader(request);
    const auto command = reader.optionalString("command");
    if (!command)
        return {failure("expected a \"command\"")};
    const std::string& name = *command;
    // A missing key, a non-number and a non-finite number all give nullopt, which the callers
    // below report with the same range message as an out-of-range value.
    const auto finiteNumber = [&reader](const char* key) -> std::optional<double> {
        const nlohmann::json* value = reader.find(key);
        return value ? Reader::asFiniteNumber(*value) : std::nullopt;
    };
    Foundation::Result<void> done;
    if (name == "load") {
        const auto value = finiteNumber("value");
        done = value ? setLoad(*value) : Foundation::Error(loadRange);
    } else if (name == "advance") {
        const auto seconds = finiteNumber("seconds");
        done = seconds ? advance(*seconds) : Foundation::Error(secondsRange);
    } else if (name == "fault") {
        const std::string fault = reader.string("name");
        const bool on = reader.boolean("on");
        // The reader records failures as it goes, so one ok() check covers both "name" and "on".
        if (!reader.ok())
            done = Foundation::Error("expected a fault \"name\" and \"on\" true or false");
        else
            done = setFault(fault, on);
    } else if (name == "power") {
        // "source" must be exactly one of the two strings; anything else, including a missing key,
        // is refused before the model changes.
        auto source = request.find("source");
        if (source == request.end() || (*source != "battery" && *source != "ac"))
            done = Foundation::Error("expected a \"source\": \"battery\" or \"ac\"");
        else
            model_->setOnBattery(*source == "battery", device_->now());
    } else if (name == "snapshot") {
        ordered_json reply;
        reply["ok"] = true;
        reply["snapshot"] = snapshot();
        return {text(reply)};
    } else if (name == "stop") {
        // The stop flag is only passed back to the caller, which decides when to stop.
        return {text(ordered_json {{"ok", true}}), true};
    } else {
        done = Foundation::Error("unknown command \"" + name + "\"");
    }
    if (!done)
        return {failure(done.error())};
    return {text(ordered_json {{"ok", true}})};
}

} // namespace Aerlo
