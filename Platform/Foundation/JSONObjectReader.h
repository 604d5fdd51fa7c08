#pragma once

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Typed, non-throwing reads of the members of one JSON object (nlohmann::json or nlohmann::ordered_json,
// as parsed by StrictJson.h or nlohmann). Any missing required member or any member of the wrong type marks
// the reader failed; callers check ok() at the end and build nothing when it is false. The static
// conversions check single values (array elements too) and never fail the reader.
template <class Json>
class JSONObjectReader {
public:
    // A value that is not an object fails at once.
    explicit JSONObjectReader(const Json& value) : object_(value), ok_(value.is_object()) {}

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }

    // The member as it stands, null included; nullptr when it is absent.
    const Json* find(std::string_view key) const
    {
        if (!object_.is_object())
            return nullptr;
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    // Required members.
    const Json& member(std::string_view key)
    {
        static const Json null;
        const Json* value = find(key);
        if (value == nullptr) {
            ok_ = false;
            return null;
        }
        return *value;
    }
    std::string string(std::string_view key) { return required(asString(member(key)), std::string()); }
    double number(std::string_view key) { return required(asNumber(member(key)), 0.0); }
    // A number, or NaN for null: JSON has no non-finite numbers and they are written as null.
    double numberOrNaN(std::string_view key)
    {
        const Json* value = find(key);
        if (value != nullptr && value->is_null())
            return std::nan("");
        return number(key);
    }
    // An integer, or a float with an integral value inside the int64 range.
    std::int64_t integer(std::string_view key) { return required(asInteger(member(key)), std::int64_t {0}); }
    bool boolean(std::string_view key) { return required(asBoolean(member(key)), false); }
    // An array or an object; anything else fails and reads as an empty one.
    const Json& array(std::string_view key)
    {
        static const Json empty = Json::array();
        const Json& value = member(key);
        return value.is_array() ? value : (ok_ = false, empty);
    }
    const Json& object(std::string_view key)
    {
        static const Json empty = Json::object();
        const Json& value = member(key);
        return value.is_object() ? value : (ok_ = false, empty);
    }

    // Optional members: missing or null gives nothing; a present member of the wrong type fails.
    const Json* optionalMember(std::string_view key)
    {
        const Json* value = find(key);
        return value == nullptr || value->is_null() ? nullptr : value;
    }
    std::optional<std::string> optionalString(std::string_view key) { return optional(key, asString); }
    std::optional<double> optionalNumber(std::string_view key) { return optional(key, asNumber); }
    std::optional<std::int64_t> optionalInteger(std::string_view key) { return optional(key, asInteger); }
    std::optional<bool> optionalBoolean(std::string_view key) { return optional(key, asBoolean); }

    // Conversions of single values.
    static std::optional<std::int64_t> asInteger(const Json& value)
    {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned() && value.template get<std::uint64_t>() > std::uint64_t(INT64_MAX))
                return std::nullopt;
            return value.template get<std::int64_t>();
        }
        if (value.is_number_float()) {
            const double number = value.template get<double>();
            // 2^63 itself does not fit.
            if (std::isfinite(number) && number == std::trunc(number) && number >= -9223372036854775808.0
                && number < 9223372036854775808.0)
                return static_cast<std::int64_t>(number);
        }
        return std::nullopt;
    }
    // An integer written as one (no float), inside the int64 range.
    static std::optional<std::int64_t> asWrittenInteger(const Json& value)
    {
        return value.is_number_integer() ? asInteger(value) : std::nullopt;
    }
    // A whole number from 0 to `maximum`, written as one (no float, no sign).
    static std::optional<std::uint64_t> asUnsigned(const Json& value, std::uint64_t maximum)
    {
        const bool fits = value.is_number_unsigned() && value.template get<std::uint64_t>() <= maximum;
        return fits ? std::optional(value.template get<std::uint64_t>()) : std::nullopt;
    }
    static std::optional<double> asNumber(const Json& value)
    {
        return value.is_number() ? std::optional(value.template get<double>()) : std::nullopt;
    }
    static std::optional<double> asFiniteNumber(const Json& value)
    {
        const auto number = asNumber(value);
        return number && std::isfinite(*number) ? number : std::nullopt;
    }
    static std::optional<std::string> asString(const Json& value)
    {
        return value.is_string() ? std::optional(value.template get<std::string>()) : std::nullopt;
    }
    static std::optional<bool> asBoolean(const Json& value)
    {
        return value.is_boolean() ? std::optional(value.template get<bool>()) : std::nullopt;
    }

private:
    template <class T>
    T required(std::optional<T> value, T otherwise)
    {
        if (!value) {
            ok_ = false;
            return otherwise;
        }
        return std::move(*value);
    }
    template <class Convert>
    auto optional(std::string_view key, Convert convert) -> decltype(convert(std::declval<const Json&>()))
    {
        const Json* value = optionalMember(key);
        if (value == nullptr)
            return std::nullopt;
        auto converted = convert(*value);
        if (!converted)
            ok_ = false;
        return converted;
    }

    const Json& object_;
    bool ok_;
};

} // namespace Foundation
