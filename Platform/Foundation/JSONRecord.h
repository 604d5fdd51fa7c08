#pragma once

#include "Platform/Foundation/JSONField.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>
#include <utility>

namespace Foundation {

// A record's JSON object, written down once: one row per member (its key, the member and its codec), which
// encode() and decode() both walk. encode() writes the members in the rows' order; a std::optional member that
// holds nothing is left out. decode() needs an object: a member that is not std::optional must be present and
// decode; an optional one may be absent or null, and must decode otherwise. Other keys are ignored.
//
//     const auto diskRecord = jsonRecord<disk_s>(jsonField("name", &disk_s::name), jsonField("size", &disk_s::size));
template <class Record, class... Fields>
class JSONRecord {
public:
    constexpr explicit JSONRecord(Fields... fields) : fields_(std::move(fields)...) {}

    nlohmann::ordered_json encode(const Record& record) const
    {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        std::apply([&](const auto&... field) { (field.encode(record, object), ...); }, fields_);
        return object;
    }

    std::optional<Record> decode(const nlohmann::ordered_json& json) const
    {
        if (!json.is_object())
            return std::nullopt;
        Record record;
        const bool decoded =
            std::apply([&](const auto&... field) { return (field.decode(json, record) && ...); }, fields_);
        if (!decoded)
            return std::nullopt;
        return record;
    }

private:
    std::tuple<Fields...> fields_;
};

template <class Record, class... Fields>
constexpr JSONRecord<Record, Fields...> jsonRecord(Fields... fields)
{
    return JSONRecord<Record, Fields...>(std::move(fields)...);
}

} // namespace Foundation
