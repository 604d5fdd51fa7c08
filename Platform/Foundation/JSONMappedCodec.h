#pragma once

#include "Platform/Foundation/JSONCodec.h"

#include <optional>
#include <type_traits>

namespace Foundation {

// A value written as another, its raw value: `to` gives the raw value of a value, `from` the value of a raw one
// (std::optional: nothing when the raw value names none).
template <class Raw, class To, class From>
struct JSONMappedCodec {
    using Value = typename std::invoke_result_t<From, const Raw&>::value_type;

    To to;
    From from;

    nlohmann::ordered_json encode(const Value& value) const { return JSONCodec<Raw>::encode(Raw(to(value))); }
    std::optional<Value> decode(const nlohmann::ordered_json& json) const
    {
        const auto raw = JSONCodec<Raw>::decode(json);
        if (!raw)
            return std::nullopt;
        return from(*raw);
    }
};

template <class Raw, class To, class From>
constexpr JSONMappedCodec<Raw, To, From> jsonMapped(To to, From from)
{
    return {std::move(to), std::move(from)};
}

// A value written as its rawValue(value) (found by argument-dependent lookup); `from` reads a raw value back.
template <class Raw, class From>
constexpr auto jsonRawValue(From from)
{
    return jsonMapped<Raw>([](const auto& value) { return rawValue(value); }, std::move(from));
}

} // namespace Foundation
