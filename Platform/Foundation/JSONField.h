#pragma once

#include "Platform/Foundation/JSONCodec.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>
#include <utility>

namespace Foundation {

// The type a member holds: T for T and for std::optional<T> (declarations only, for decltype).
template <class T>
T jsonPlainType(const T&);
template <class T>
T jsonPlainType(const std::optional<T>&);

// One row: `key` holds `member`, coded by `codec`.
template <class Record, class Member, class Codec>
struct JSONField {
    const char* key;
    Member Record::*member;
    Codec codec;

    void encode(const Record& record, nlohmann::ordered_json& object) const
    {
        const Member& value = record.*member;
        if constexpr (isOptional) {
            if (value)
                object[key] = codec.encode(*value);
        } else {
            object[key] = codec.encode(value);
        }
    }

    bool decode(const nlohmann::ordered_json& object, Record& record) const
    {
        const auto it = object.find(key);
        if constexpr (isOptional) {
            if (it == object.end() || it->is_null()) {
                record.*member = std::nullopt;
                return true;
            }
        } else if (it == object.end()) {
            return false;
        }
        auto value = codec.decode(*it);
        if (!value)
            return false;
        record.*member = std::move(*value);
        return true;
    }

private:
    static constexpr bool isOptional = !std::is_same_v<Member, decltype(jsonPlainType(std::declval<const Member&>()))>;
};

template <class Record, class Member, class Codec>
constexpr JSONField<Record, Member, Codec> jsonField(const char* key, Member Record::*member, Codec codec)
{
    return {key, member, std::move(codec)};
}

// A member of a plain type (a std::optional of one too), coded by its JSONCodec.
template <class Record, class Member>
constexpr auto jsonField(const char* key, Member Record::*member)
{
    return jsonField(key, member, JSONCodec<decltype(jsonPlainType(std::declval<const Member&>()))>());
}

} // namespace Foundation
