/*
 * Turns a reading's number into display text for three places: the full value, a short "mini"
 * form, and the popup. Temperatures go through the unit setting's formatter, with Celsius as the
 * source. Fan speeds are whole RPM. Other electrical readings get the unit letters with no space.
 * A value that is not finite, or cannot be cast to a 64-bit integer, shows as the placeholder.
 */
#include "Classes/Sensors/SensorValueText.h"

#include "Classes/Configure/Global/TemperatureUnits.h"
#include "Platform/Foundation/NumberText.h"

#include <cmath>
#include <cstdint>

namespace Aerlo {

namespace {

// The bound is 2^63, so the int64 cast in truncatedText is defined for every value that passes.
bool displayable(double value) { return std::isfinite(value) && std::fabs(value) < 9223372036854775808.0; }

// Cuts toward zero, so 123.9 gives "123" and -2.7 gives "-2".
std::string truncatedText(double value) { return std::to_string(static_cast<int64_t>(std::trunc(value))); }

// Voltages keep three fraction digits below 100, the other electrical readings two.
int fractionDigits(SensorType type) { return type == SensorType::voltage ? 3 : 2; }

// Strips every 'C' and 'F' character, wherever it is in the text.
std::string withoutUnitLetters(std::string text)
{
    std::erase_if(text, [](char c) { return c == 'C' || c == 'F'; });
    return text;
}

} // namespace

std::string SensorValueText::unit(SensorType type)
{
    switch (type) {
    case SensorType::temperature:
        return std::string(symbol(temperatureUnitsSetting()));
    case SensorType::voltage:
        return "V";
    case SensorType::current:
        return "A";
    case SensorType::power:
        return "W";
    case SensorType::energy:
        return "Wh";
    case SensorType::fan:
        return "RPM";
    }
    // Reached only by a value outside the enumerators; it gives no unit.
    return {};
}

// Fan speeds alone carry a space before "RPM". From 100 up, the fraction is cut off, so 123.9 V
// gives "123V".
std::string SensorValueText::value(SensorType type, double value)
{
    switch (type) {
    case SensorType::temperature:
        return formatTemperature(value, UnitTemperature::celsius, 0);
    case SensorType::fan:
        return (displayable(value) ? truncatedText(value) : std::string(placeholder)) + " RPM";
    default:
        if (!displayable(value))
            return std::string(placeholder) + unit(type);
        return (value >= 100 ? truncatedText(value) : Foundation::NumberText::fixed(value, fractionDigits(type)))
               + unit(type);
    }
}

// The short form: temperatures lose their unit letter, and fans lose "RPM". Other readings from
// 9.95 up round to an integer, so 9.96 W gives "10W", while 9.94 keeps one digit.
std::string SensorValueText::mini(SensorType type, double value)
{
    switch (type) {
    case SensorType::temperature:
        return withoutUnitLetters(formatTemperature(value, UnitTemperature::celsius, 0));
    case SensorType::fan:
        return displayable(value) ? truncatedText(value) : std::string(placeholder);
    default:
        if (!displayable(value))
            return std::string(placeholder) + unit(type);
        // std::round: halves away from zero.
        return (value >= 9.95 ? std::to_string(static_cast<int64_t>(std::round(value)))
                              : Foundation::NumberText::fixed(value, 1))
               + unit(type);
    }
}

// Only temperatures differ from value(): they get one fraction digit.
std::string SensorValueText::popup(SensorType type, double value)
{
    if (type == SensorType::temperature)
        return formatTemperature(value, UnitTemperature::celsius, 1);
    return SensorValueText::value(type, value);
}

} // namespace Aerlo
