/*
 * Keeps a fan's chosen speed and mode in the shared AppDataStore, formats its reading as a fan
 * sensor, and maps it to and from ordered JSON through one field table. The custom getters and
 * setters meet only through per-fan keys built from the fan's id, so two Fan values with the same
 * id share one stored speed and mode.
 */
#include "Classes/Sensors/Fan.h"

#include "Classes/Configure/Global/AppDataStore.h"
#include "Classes/Sensors/SensorValueText.h"
#include "Platform/Foundation/JSONMappedCodec.h"
#include "Platform/Foundation/JSONRecord.h"

namespace Aerlo {

namespace {

// Builds the per-fan store key; id 3 with suffix "_speed" gives "fan_3_speed".
std::string fanKey(int64_t id, const char* suffix) { return "fan_" + std::to_string(id) + suffix; }

// Nothing when no object is stored, else the suite's integer reading.
std::optional<int64_t> storedInteger(const std::string& key)
{
    // A missing object gives nothing, so an unset speed is told apart from a stored 0.
    const auto object = AppDataStore::shared().ud().object(key);
    if (!object)
        return std::nullopt;
    return Foundation::UserDefaults::integerReading(*object);
}

using Foundation::jsonField;
using Foundation::jsonMapped;
using Foundation::jsonRawValue;

// One table serves both directions: mode travels as its integer through fanMode, and group and
// type as their raw string values.
constexpr auto fields = Foundation::jsonRecord<Fan>(
    jsonField("id", &Fan::id), jsonField("key", &Fan::key), jsonField("name", &Fan::name),
    jsonField("minSpeed", &Fan::minSpeed), jsonField("maxSpeed", &Fan::maxSpeed), jsonField("value", &Fan::value),
    jsonField("mode", &Fan::mode,
              jsonMapped<int64_t>([](FanMode mode) { return static_cast<int64_t>(mode); },
                                  [](int64_t raw) { return fanMode(raw); })),
    jsonField("group", &Fan::group, jsonRawValue<std::string>(sensorGroupFromRawValue)),
    jsonField("type", &Fan::type, jsonRawValue<std::string>(sensorTypeFromRawValue)),
    jsonField("isIntelOnly", &Fan::isIntelOnly), jsonField("isComputed", &Fan::isComputed),
    jsonField("average", &Fan::average), jsonField("unit", &Fan::unit));

} // namespace

std::string Fan::formattedValue() const { return SensorValueText::value(SensorType::fan, value); }

std::string Fan::formattedMiniValue() const { return SensorValueText::mini(SensorType::fan, value); }

std::string Fan::formattedPopupValue() const { return SensorValueText::popup(SensorType::fan, value); }

std::optional<int64_t> Fan::customSpeed() const { return storedInteger(fanKey(id, "_speed")); }

void Fan::setCustomSpeed(std::optional<int64_t> speed) const
{
    AppDataStore& store = AppDataStore::shared();
    const std::string key = fanKey(id, "_speed");
    // Clearing with nothing removes the key, so customSpeed then answers nothing instead of an old
    // speed.
    if (speed)
        store.set(*speed, key);
    else
        store.remove(key);
}

std::optional<FanMode> Fan::customMode() const
{
    const auto raw = storedInteger(fanKey(id, "_mode"));
    // The stored integer is turned back through fanMode, the same conversion the JSON table uses.
    return raw ? fanMode(*raw) : std::nullopt;
}

void Fan::setCustomMode(std::optional<FanMode> mode) const
{
    AppDataStore& store = AppDataStore::shared();
    const std::string key = fanKey(id, "_mode");
    if (mode)
        store.set(static_cast<int64_t>(*mode), key);
    else
        store.remove(key);
}

nlohmann::ordered_json Fan::encode() const { return fields.encode(*this); }

std::optional<Fan> Fan::decode(const nlohmann::ordered_json& json) { return fields.decode(json); }

} // namespace Aerlo
