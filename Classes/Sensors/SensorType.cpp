/*
 * Maps each sensor type to its fixed text name and back; an unmatched text gives no type.
 */
#include "Classes/Sensors/SensorType.h"

#include "Platform/Foundation/RawValueTable.h"

namespace Aerlo {

namespace {
constexpr Foundation::RawValueTable<SensorType, 6> rawValues({"Temperature", "Voltage", "Current", "Power", "Energy",
                                                              "Fans"});
}

std::string_view rawValue(SensorType type) { return rawValues.text(type); }

std::optional<SensorType> sensorTypeFromRawValue(std::string_view raw) { return rawValues.value(raw); }

} // namespace Aerlo
