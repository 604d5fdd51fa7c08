#pragma once

#include "Platform/Foundation/JSONObjectReader.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Foundation {

// How a plain value goes to JSON and back: encode(value), and decode(json), which gives nothing when the JSON is
// not such a value. Texts, booleans, integers (an integer, or an integral float, that fits T) and doubles (a
// number; null is NaN, which is how NaN is written). A record codes with its JSONRecord, which has the same two
// functions, as do JSONMappedCodec and JSONListCodec.
template <class T>
struct JSONCodec;

template <>
struct JSONCodec<std::string> {
    static nlohmann::ordered_json encode(const std::string& value) { return value; }
    static std::optional<std::string> decode(const nlohmann::ordered_json& json)
    {
        return JSONObjectReader<nlohmann::ordered_json>::asString(json);
    }
};

template <>
struct JSONCodec<bool> {
    static nlohmann::ordered_json encode(bool value) { return value; }
    static std::optional<bool> decode(const nlohmann::ordered_json& json)
    {
        return JSONObjectReader<nlohmann::ordered_json>::asBoolean(json);
    }
};

template <>
struct JSONCodec<double> {
    static nlohmann::ordered_json encode(double value) { return value; }
    static std::optional<double> decode(const nlohmann::ordered_json& json)
    {
        if (json.is_null())
            return std::nan("");
        return JSONObjectReader<nlohmann::ordered_json>::asNumber(json);
    }
};

template <class T>
requires std::integral<T> &&(!std::same_as<T, bool>)struct JSONCodec<T> {
    static nlohmann::ordered_json encode(T value) { return static_cast<std::int64_t>(value); }
    static std::optional<T> decode(const nlohmann::ordered_json& json)
    {
        const auto value = JSONObjectReader<nlohmann::ordered_json>::asInteger(json);
        if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
            return std::nullopt;
        return static_cast<T>(*value);
    }
};

} // namespace Foundation
