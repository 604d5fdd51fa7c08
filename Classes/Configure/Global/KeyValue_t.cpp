/*
 * Converts KeyValue_t to and from JSON through one field table that maps "key" and "value" to
 * their members, so encode and decode share one mapping.
 */
#include "Classes/Configure/Global/KeyValue_t.h"

#include "Platform/Foundation/JSONRecord.h"

namespace Aerlo {

namespace {
using Foundation::jsonField;

constexpr auto fields =
    Foundation::jsonRecord<KeyValue_t>(jsonField("key", &KeyValue_t::key), jsonField("value", &KeyValue_t::value));
} // namespace

nlohmann::ordered_json KeyValue_t::encode() const { return fields.encode(*this); }

std::optional<KeyValue_t> KeyValue_t::decode(const nlohmann::ordered_json& json) { return fields.decode(json); }

} // namespace Aerlo
