/*
 * Codes a std::vector with any element codec whose decode returns a std::optional. Value is taken
 * from that optional's value_type, so JSONCodec, JSONMappedCodec, JSONRecord and nested lists all
 * fit.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Foundation {

// An array whose elements all code with `element`; one element that does not decode fails the whole list.
template <class Element>
struct JSONListCodec {
    using Value = typename decltype(std::declval<const Element&>().decode(
        std::declval<const nlohmann::ordered_json&>()))::value_type;

    Element element;

    nlohmann::ordered_json encode(const std::vector<Value>& values) const
    {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const Value& value : values)
            list.push_back(element.encode(value));
        return list;
    }
    // A non-array gives nothing and an empty array gives an empty vector. Decoding stops at the
    // first element that fails, so for an int element, [1,2] gives {1,2} and [1,"x"] gives
    // nothing.
    std::optional<std::vector<Value>> decode(const nlohmann::ordered_json& json) const
    {
        if (!json.is_array())
            return std::nullopt;
        std::vector<Value> values;
        for (const nlohmann::ordered_json& item : json) {
            auto value = element.decode(item);
            if (!value)
                return std::nullopt;
            values.push_back(std::move(*value));
        }
        return values;
    }
};

// Deduces Element, so callers can write jsonList(JSONCodec<int>()) without naming the template
// argument.
template <class Element>
constexpr JSONListCodec<Element> jsonList(Element element)
{
    return {std::move(element)};
}

} // namespace Foundation
