/*
 * Wraps a reading for JSON as an object: "base" tells a fan from a plain sensor, and "payload"
 * holds that kind's own encoding. decode() reverses this and gives nothing on any mismatch.
 */
#include "Classes/Sensors/Sensor_w.h"

#include "Platform/Foundation/JSONObjectReader.h"

namespace Aerlo {

namespace {
// These numbers are written into the stored "base" field, so changing them breaks reading saved
// data.
enum class Typ : int { sensor = 0, fan = 1 };
}

nlohmann::ordered_json Sensor_w::encode() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (const Fan* fan = sensor.fan()) {
        json["base"] = static_cast<int>(Typ::fan);
        json["payload"] = fan->encode();
    } else {
        json["base"] = static_cast<int>(Typ::sensor);
        json["payload"] = sensor.sensor()->encode();
    }
    return json;
}

// Gives nothing in four cases: "base" is missing or not an integer, "payload" is missing, the base
// is neither kind, or the payload fails that kind's decode.
std::optional<Sensor_w> Sensor_w::decode(const nlohmann::ordered_json& json)
{
    Foundation::JSONObjectReader reader(json);
    const int64_t base = reader.integer("base");
    if (!reader.ok())
        return std::nullopt;
    const auto& payload = reader.member("payload");
    if (!reader.ok())
        return std::nullopt;
    if (base == static_cast<int>(Typ::fan)) {
        if (auto fan = Fan::decode(payload))
            return Sensor_w {Sensor_p(std::move(*fan))};
    } else if (base == static_cast<int>(Typ::sensor)) {
        if (auto sensor = Sensor::decode(payload))
            return Sensor_w {Sensor_p(std::move(*sensor))};
    }
    return std::nullopt;
}

} // namespace Aerlo
