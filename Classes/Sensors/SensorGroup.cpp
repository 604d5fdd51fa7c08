/*
 * Maps each SensorGroup to its raw text and back through one six-entry table, which the JSON field
 * of Sensor uses for the group.
 */
#include "Classes/Sensors/SensorGroup.h"

#include "Platform/Foundation/RawValueTable.h"

namespace Aerlo {

namespace {
constexpr Foundation::RawValueTable<SensorGroup, 6> rawValues({"CPU", "GPU", "Systems", "Sensors", "HID", "Unknown"});
}

std::string_view rawValue(SensorGroup group) { return rawValues.text(group); }

std::optional<SensorGroup> sensorGroupFromRawValue(std::string_view raw) { return rawValues.value(raw); }

} // namespace Aerlo
