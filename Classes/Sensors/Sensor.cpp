/*
 * Encodes a Sensor to and from ordered JSON through a field table, and looks up per-sensor
 * settings in AppDataStore. Keys are raw SMC bytes, so both the JSON "key" field and the settings
 * names carry them converted from Latin-1 to UTF-8. Decoding converts them back. Group, type and
 * platforms travel as their raw text values. The formatting methods hand the sensor's type and
 * value to SensorValueText.
 */
#include "Classes/Sensors/Sensor.h"

#include "Classes/Configure/Global/AppDataStore.h"
#include "Classes/Sensors/SensorValueText.h"
#include "Platform/Foundation/JSONListCodec.h"
#include "Platform/Foundation/JSONMappedCodec.h"
#include "Platform/Foundation/JSONRecord.h"
#include "Platform/Foundation/UTF8.h"

namespace Aerlo {

namespace {

using Foundation::jsonField;
using Foundation::jsonMapped;
using Foundation::jsonRawValue;

// The key's bytes go as text, so that the JSON stays valid.
constexpr auto fields = Foundation::jsonRecord<Sensor>(
    jsonField("key", &Sensor::key,
              jsonMapped<std::string>([](const std::string& key) { return Foundation::UTF8::fromLatin1(key); },
                                      [](const std::string& raw) { return Foundation::UTF8::toLatin1(raw); })),
    jsonField("name", &Sensor::name), jsonField("value", &Sensor::value),
    jsonField("group", &Sensor::group, jsonRawValue<std::string>(sensorGroupFromRawValue)),
    jsonField("type", &Sensor::type, jsonRawValue<std::string>(sensorTypeFromRawValue)),
    jsonField("platforms", &Sensor::platforms, Foundation::jsonList(jsonRawValue<std::string>(platformFromRawValue))),
    jsonField("isComputed", &Sensor::isComputed), jsonField("average", &Sensor::average));

} // namespace

// Settings names hold the key as text: its raw bytes would not survive the settings file.
bool sensorState(const std::string& key)
{
    // The settings name is "sensor_" plus the key text, and a sensor is off until that setting is
    // stored.
    return AppDataStore::shared().bool_("sensor_" + Foundation::UTF8::fromLatin1(key), false);
}

bool sensorPopupState(const std::string& key)
{
    // The popup setting adds "_popup" to the same name and is on by default.
    return AppDataStore::shared().bool_("sensor_" + Foundation::UTF8::fromLatin1(key) + "_popup", true);
}

// The unit depends only on the sensor type, never on the reading.
std::string Sensor::unit() const { return SensorValueText::unit(type); }

std::string Sensor::formattedValue() const { return SensorValueText::value(type, value); }

std::string Sensor::formattedMiniValue() const { return SensorValueText::mini(type, value); }

std::string Sensor::formattedPopupValue() const { return SensorValueText::popup(type, value); }

nlohmann::ordered_json Sensor::encode() const { return fields.encode(*this); }

std::optional<Sensor> Sensor::decode(const nlohmann::ordered_json& json) { return fields.decode(json); }

} // namespace Aerlo
