/*
 * Converts property-list values to and from a tagged JSON form and back. Each value becomes an
 * object whose "t" member names its type and whose "v" member holds the payload; null is just
 * {"t":"null"}, data travels as Base64 text and a date as its seconds since 1970. toJSON builds
 * the ordered form recursively. fromJSON and fromJSONText share one decode template that works on
 * either JSON flavour through JSONObjectReader. It refuses the whole value on any wrong type,
 * extra member, unknown tag or nesting too deep.
 */
#include "Platform/Foundation/PropertyListValue.h"

#include "Platform/Foundation/Base64.h"
#include "Platform/Foundation/JSONObjectReader.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace Foundation {

namespace {

using Json = nlohmann::ordered_json;
// Parsed text goes into sorted objects: an ordered object finds a key by a linear search, so reading a
// large dictionary into one takes time quadratic in its size.
using ParsedJson = nlohmann::json;

// decode gives up once an element lies more than 512 containers below the top value (the top is
// depth 0), which bounds the recursion on hostile input.
constexpr int maximumDepth = 512;

// Lifts a reader's optional result into an optional value, so a member of the wrong type stays
// nullopt instead of becoming a default.
template <class T>
std::optional<PropertyListValue> valueOf(std::optional<T> value)
{
    if (!value)
        return std::nullopt;
    return PropertyListValue(std::move(*value));
}

template <class AnyJson>
std::optional<PropertyListValue> decode(const AnyJson& json, int depth)
{
    using Reader = JSONObjectReader<AnyJson>;
    // Checked first so a too-deep element fails before any of its members are read.
    if (depth > maximumDepth)
        return std::nullopt;
    Reader reader(json);
    const std::string tag = reader.string("t");
    if (!reader.ok())
        return std::nullopt;
    if (tag == "null") {
        // Null must carry no payload: {"t":"null"} decodes, but {"t":"null","v":0} is refused.
        if (json.size() != 1)
            return std::nullopt;
        return PropertyListValue();
    }
    const AnyJson& v = reader.member("v");
    // Every other tag needs exactly "t" and "v"; {"t":"int","v":1,"x":2} has size 3 and fails the
    // whole decode.
    if (json.size() != 2 || !reader.ok())
        return std::nullopt;
    if (tag == "bool")
        return valueOf(Reader::asBoolean(v));
    if (tag == "int")
        return valueOf(Reader::asWrittenInteger(v));
    if (tag == "real")
        return valueOf(Reader::asFiniteNumber(v));
    if (tag == "date") {
        const auto number = Reader::asFiniteNumber(v);
        if (!number)
            return std::nullopt;
        return PropertyListValue(PropertyListValue::Date {*number});
    }
    if (tag == "string")
        return valueOf(Reader::asString(v));
    if (tag == "data") {
        const auto text = Reader::asString(v);
        // Text that is not valid Base64 makes Base64::decode give nullopt, which valueOf passes
        // on.
        return text ? valueOf(Base64::decode(*text)) : std::nullopt;
    }
    if (tag == "array") {
        if (!v.is_array())
            return std::nullopt;
        PropertyListValue::Array array;
        array.reserve(v.size());
        // One bad element fails the whole array; no partial array is ever returned.
        for (const auto& element : v) {
            auto item = decode(element, depth + 1);
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return PropertyListValue(std::move(array));
    }
    if (tag == "dict") {
        if (!v.is_object())
            return std::nullopt;
        PropertyListValue::Dictionary dictionary;
        // Keys arriving out of order, as from an ordered_json object, still land in place because
        // the end iterator is only a hint; only the constant-time insert is lost.
        for (const auto& [key, element] : v.items()) {
            auto item = decode(element, depth + 1);
            if (!item)
                return std::nullopt;
            // Sorted input goes in at the end in constant time.
            dictionary.insert_or_assign(dictionary.end(), key, std::move(*item));
        }
        return PropertyListValue(std::move(dictionary));
    }
    // Reached for an unknown tag.
    return std::nullopt;
}

// Merges the lambdas below into one visitor, so std::visit picks the overload matching the stored
// alternative.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

} // namespace

PropertyListValue::PropertyListValue(double value) : storage_(value) {}
PropertyListValue::PropertyListValue(const char* value) : storage_(std::string(value ? value : "")) {}
PropertyListValue::PropertyListValue(std::string_view value) : storage_(std::string(value)) {}
PropertyListValue::PropertyListValue(std::string value) : storage_(std::move(value)) {}
PropertyListValue::PropertyListValue(Data value) : storage_(std::move(value)) {}
PropertyListValue::PropertyListValue(Date value) : storage_(value) {}
PropertyListValue::PropertyListValue(Array value) : storage_(std::move(value)) {}
PropertyListValue::PropertyListValue(Dictionary value) : storage_(std::move(value)) {}

// The index is cast directly, so Type's enumerators must follow the order of storage_'s
// alternatives.
PropertyListValue::Type PropertyListValue::type() const { return static_cast<Type>(storage_.index()); }

// Recurses through arrays and dictionaries. Only real numbers and dates can be non-finite; every
// other type answers false.
bool PropertyListValue::containsNonFinite() const
{
    return std::visit(Overloaded {
                          [](double d) { return !std::isfinite(d); },
                          [](const Date& d) { return !std::isfinite(d.secondsSince1970); },
                          [](const Array& a) {
                              for (const auto& item : a)
                                  if (item.containsNonFinite())
                                      return true;
                              return false;
                          },
                          [](const Dictionary& d) {
                              for (const auto& [key, item] : d)
                                  if (item.containsNonFinite())
                                      return true;
                              return false;
                          },
                          [](const auto&) { return false; },
                      },
                      storage_);
}

bool PropertyListValue::operator==(const PropertyListValue& other) const { return storage_ == other.storage_; }

nlohmann::ordered_json PropertyListValue::toJSON() const
{
    // Starts as an empty object so null gets only the "t" member, matching decode's size check;
    // for example, the integer 5 becomes {"t":"int","v":5}.
    Json json = Json::object();
    auto tagged = [&json](const char* tag, Json value) {
        json["t"] = tag;
        json["v"] = std::move(value);
    };
    std::visit(Overloaded {
                   [&](std::monostate) { json["t"] = "null"; },
                   [&](bool b) { tagged("bool", b); },
                   [&](std::int64_t i) { tagged("int", i); },
                   [&](double d) { tagged("real", d); },
                   [&](const std::string& s) { tagged("string", s); },
                   [&](const Data& d) { tagged("data", Base64::encode(d)); },
                   [&](const Date& d) { tagged("date", d.secondsSince1970); },
                   [&](const Array& a) {
                       Json items = Json::array();
                       for (const auto& item : a)
                           items.push_back(item.toJSON());
                       tagged("array", std::move(items));
                   },
                   [&](const Dictionary& d) {
                       Json items = Json::object();
                       // The keys are unique and sorted: appended without the ordered object's search.
                       auto& members = items.get_ref<Json::object_t&>();
                       members.reserve(d.size());
                       for (const auto& [key, item] : d)
                           members.emplace_back(key, item.toJSON());
                       tagged("dict", std::move(items));
                   },
               },
               storage_);
    return json;
}

std::string PropertyListValue::toJSONText() const
{
    // Invalid UTF-8 in strings is replaced rather than thrown about.
    return toJSON().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<PropertyListValue> PropertyListValue::fromJSON(const nlohmann::ordered_json& json)
{
    return decode(json, 0);
}

std::optional<PropertyListValue> PropertyListValue::fromJSONText(std::string_view text)
{
    // The parser takes a NUL byte for the end of the input; valid JSON text never holds one.
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    // With no callback and exceptions turned off, text that does not parse gives a discarded value
    // instead of throwing.
    const ParsedJson json = ParsedJson::parse(text, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    // This parse gives sorted objects, so each dictionary insert in decode hits the end hint.
    return decode(json, 0);
}

} // namespace Foundation
