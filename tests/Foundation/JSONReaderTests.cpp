/*
 * Checks the JSON reading layer, built on nlohmann JSON. parseRefusingDuplicateKeys rejects a key
 * repeated in one object and reports it through a flag. JSONObjectReader reads typed members and
 * stays failed once any read goes wrong. The integer helpers accept only whole numbers within
 * range. JSONCodec encodes and decodes plain types. jsonRecord combines named fields, each with
 * its own codec (lists through jsonList, enums through jsonRawValue), into one codec for a struct
 * that fails as a whole if any field fails.
 */
#include "Platform/Foundation/JSONCodec.h"
#include "Platform/Foundation/JSONField.h"
#include "Platform/Foundation/JSONListCodec.h"
#include "Platform/Foundation/JSONMappedCodec.h"
#include "Platform/Foundation/JSONObjectReader.h"
#include "Platform/Foundation/JSONRecord.h"
#include "Platform/Foundation/StrictJson.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace Foundation;
using Json = nlohmann::ordered_json;
using Reader = JSONObjectReader<Json>;

namespace {

template <class J>
void expectDuplicate(std::string_view text)
{
    bool duplicate = false;
    // A duplicate both discards the result and sets the out flag, so a caller can tell it apart
    // from plain malformed text.
    EXPECT_TRUE(parseRefusingDuplicateKeys<J>(text, duplicate).is_discarded()) << text;
    EXPECT_TRUE(duplicate) << text;
}

template <class J>
J expectAccepted(std::string_view text)
{
    // The flag starts as true so the test proves the parser clears it on success rather than just
    // leaving it alone.
    bool duplicate = true;
    J parsed = parseRefusingDuplicateKeys<J>(text, duplicate);
    EXPECT_FALSE(parsed.is_discarded()) << text;
    EXPECT_FALSE(duplicate) << text;
    return parsed;
}

TEST(StrictJsonTest, AKeyTwiceInOneObjectIsRefusedAtAnyDepth)
{
    // The last case needs the outer object's keys to be remembered after the inner object has
    // closed.
    for (const char* text : {R"({"a":1,"a":2})", R"({"o":{"a":1,"a":2}})", R"([{"a":1,"b":[{"c":1,"c":1}]}])",
                             // The same key again once a nested object has closed.
                             R"({"a":{"b":1},"a":2})"}) {
        // Both the plain and the order-keeping JSON types are checked, since the parser is a
        // template over either.
        expectDuplicate<nlohmann::json>(text);
        expectDuplicate<Json>(text);
    }
}

TEST(StrictJsonTest, TheSameKeyInDifferentObjectsIsAccepted)
{
    const Json parsed = expectAccepted<Json>(R"({"a":{"a":1,"b":2},"b":[{"a":3},{"a":4}],"c":{"a":5}})");
    // With ordered_json the members come back in the order they were written.
    EXPECT_EQ(parsed.dump(), R"({"a":{"a":1,"b":2},"b":[{"a":3},{"a":4}],"c":{"a":5}})");
    expectAccepted<nlohmann::json>(R"({"x":{"y":1},"y":2})");
}

TEST(StrictJsonTest, MalformedTextAndTrailingDataAreDiscardedWithoutADuplicate)
{
    // These include empty input, unclosed brackets, a trailing comma, two documents, trailing text
    // and a truncated literal.
    for (const char* text : {"", "{", R"({"a":})", "[1,]", "{} {}", R"({"a":1} x)", "nul"}) {
        bool duplicate = true;
        EXPECT_TRUE(parseRefusingDuplicateKeys<Json>(text, duplicate).is_discarded()) << text;
        // Malformed text must leave the flag false, so it is never mistaken for a duplicate.
        EXPECT_FALSE(duplicate) << text;
    }
}

TEST(JSONObjectReaderTest, AMissingMemberOrOneOfAnotherTypeFailsTheReaderForGood)
{
    const Json object = Json::parse(R"({"s":"x","n":1.5,"i":3,"b":true,"a":[1],"o":{},"z":null})");
    {
        Reader reader(object);
        EXPECT_EQ(reader.string("s"), "x");
        EXPECT_EQ(reader.number("n"), 1.5);
        EXPECT_EQ(reader.integer("i"), 3);
        EXPECT_TRUE(reader.boolean("b"));
        EXPECT_EQ(reader.array("a").size(), 1u);
        EXPECT_TRUE(reader.object("o").empty());
        EXPECT_TRUE(reader.ok());
    }
    // Each lambda makes one bad read: a wrong type, null where a string is needed, a missing
    // member, or an array and an object swapped. The swapped reads still return an empty
    // container.
    const std::vector<std::function<void(Reader&)>> wrong {
        [](Reader& r) { (void)r.string("n"); },
        [](Reader& r) { (void)r.number("s"); },
        [](Reader& r) { (void)r.integer("n"); },
        [](Reader& r) { (void)r.boolean("i"); },
        [](Reader& r) { (void)r.string("z"); },
        [](Reader& r) { (void)r.member("missing"); },
        [](Reader& r) { EXPECT_TRUE(r.array("o").empty()); },
        [](Reader& r) { EXPECT_TRUE(r.object("a").empty()); },
    };
    for (std::size_t i = 0; i < wrong.size(); ++i) {
        // Each bad read gets its own reader, so any failure can only come from that one read.
        Reader reader(object);
        wrong[i](reader);
        EXPECT_FALSE(reader.ok()) << "read " << i;
        // Later good reads leave it failed.
        (void)reader.string("s");
        EXPECT_FALSE(reader.ok()) << "read " << i;
    }
    const Json array = Json::parse("[1]"); // the reader keeps a reference
    // A reader over anything but an object starts out failed, and find() gives nullptr for every
    // key.
    Reader notAnObject(array);
    EXPECT_FALSE(notAnObject.ok());
    EXPECT_EQ(notAnObject.find("0"), nullptr);
}

TEST(JSONObjectReaderTest, OptionalMembersMayBeAbsentOrNullButNotOfAnotherType)
{
    const Json object = Json::parse(R"({"null":null,"n":5,"s":"t"})");
    Reader reader(object);
    EXPECT_EQ(reader.optionalString("absent"), std::nullopt);
    EXPECT_EQ(reader.optionalString("null"), std::nullopt);
    EXPECT_EQ(reader.optionalInteger("n"), 5);
    EXPECT_TRUE(reader.ok());
    // A member that is present but of another type is not treated as absent: it fails the reader.
    EXPECT_EQ(reader.optionalString("n"), std::nullopt);
    EXPECT_FALSE(reader.ok());

    Reader numbers(object);
    EXPECT_TRUE(std::isnan(numbers.numberOrNaN("null")));
    EXPECT_TRUE(numbers.ok());
    (void)numbers.numberOrNaN("s");
    EXPECT_FALSE(numbers.ok());
    Reader missing(object);
    (void)missing.numberOrNaN("absent");
    EXPECT_FALSE(missing.ok());
}

TEST(JSONObjectReaderTest, IntegersAreWholeAndInsideTheirRange)
{
    const auto integer = [](const char* text) { return Reader::asInteger(Json::parse(text)); };
    EXPECT_EQ(integer("3.0"), 3);
    EXPECT_EQ(integer("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(integer("-9223372036854775808"), INT64_MIN);
    // -2^63 written as a double is exact and in range, while 2^63 written as
    // "9223372036854775808.0" is one past INT64_MAX and is refused.
    EXPECT_EQ(integer("-9223372036854775808.0"), INT64_MIN);
    for (const char* outside : {"3.5", "9223372036854775808", "18446744073709551615", "9223372036854775808.0", "1e300",
                                "\"3\"", "true", "null"})
        EXPECT_EQ(integer(outside), std::nullopt) << outside;
    EXPECT_EQ(Reader::asInteger(Json(std::nan(""))), std::nullopt);

    // asWrittenInteger needs the integer form in the text, so 3.0 is refused even though it is
    // whole.
    EXPECT_EQ(Reader::asWrittenInteger(Json::parse("3.0")), std::nullopt);
    EXPECT_EQ(Reader::asWrittenInteger(Json::parse("-3")), -3);
    // The upper bound is inclusive: with a limit of 10, 10 passes and 11 does not. Negative and
    // fractional forms are refused.
    EXPECT_EQ(Reader::asUnsigned(Json::parse("10"), 10), 10u);
    for (const char* outside : {"11", "-1", "3.0"})
        EXPECT_EQ(Reader::asUnsigned(Json::parse(outside), 10), std::nullopt) << outside;
    EXPECT_EQ(Reader::asFiniteNumber(Json(std::numeric_limits<double>::infinity())), std::nullopt);
    EXPECT_EQ(Reader::asFiniteNumber(Json::parse("-2.5")), -2.5);
}

TEST(JSONCodecTest, EachPlainTypeTakesOnlyItsOwnValues)
{
    // A whole double such as 255.0 is accepted, but values outside 0..255, fractions and strings
    // are not.
    EXPECT_EQ(JSONCodec<std::uint8_t>::decode(Json::parse("255.0")), 255);
    for (const char* outside : {"256", "-1", "1.5", "\"1\""})
        EXPECT_EQ(JSONCodec<std::uint8_t>::decode(Json::parse(outside)), std::nullopt) << outside;
    EXPECT_EQ(JSONCodec<std::int8_t>::decode(Json::parse("-128")), -128);
    EXPECT_EQ(JSONCodec<std::int8_t>::decode(Json::parse("-129")), std::nullopt);
    EXPECT_EQ(JSONCodec<int>::decode(Json::parse("4294967296")), std::nullopt);
    // No conversions between kinds: 1 is not a bool or a string, and "1" is not a double.
    EXPECT_EQ(JSONCodec<bool>::decode(Json::parse("1")), std::nullopt);
    EXPECT_EQ(JSONCodec<std::string>::decode(Json::parse("1")), std::nullopt);
    EXPECT_EQ(JSONCodec<double>::decode(Json::parse("\"1\"")), std::nullopt);
    // NaN is written as null and read back from it.
    const Json written = Json::parse(JSONCodec<double>::encode(std::nan("")).dump());
    EXPECT_TRUE(written.is_null());
    const auto read = JSONCodec<double>::decode(written);
    ASSERT_TRUE(read);
    EXPECT_TRUE(std::isnan(*read));
}

enum class Shade { light, dark };

// Maps each shade to the number stored in JSON; shadeOf below is its inverse.
int rawValue(Shade shade) { return shade == Shade::dark ? 1 : 0; }

// Any number other than 0 or 1 gives nullopt, which makes the record's decode fail, as the
// "shade": 2 case shows.
std::optional<Shade> shadeOf(int raw)
{
    if (raw == 0)
        return Shade::light;
    if (raw == 1)
        return Shade::dark;
    return std::nullopt;
}

struct Part {
    std::string name;
    int count = 0;
    std::optional<double> ratio;
    Shade shade = Shade::light;
    std::vector<int> sizes;
};

// Members are written in the order the fields are listed. The optional ratio may be absent or
// null, shade goes through its int raw value, and sizes is a list of ints.
const auto partRecord =
    jsonRecord<Part>(jsonField("name", &Part::name), jsonField("count", &Part::count), jsonField("ratio", &Part::ratio),
                     jsonField("shade", &Part::shade, jsonRawValue<int>(shadeOf)),
                     jsonField("sizes", &Part::sizes, jsonList(JSONCodec<int>())));

TEST(JSONRecordTest, WritesTheRowsInOrderAndLeavesAnEmptyOptionalOut)
{
    Part part {"fan", 2, std::nullopt, Shade::dark, {3, 4}};
    // An empty optional leaves its key out entirely rather than writing null.
    EXPECT_EQ(partRecord.encode(part).dump(), R"({"name":"fan","count":2,"shade":1,"sizes":[3,4]})");
    part.ratio = 0.5;
    const Json written = partRecord.encode(part);
    EXPECT_EQ(written.dump(), R"({"name":"fan","count":2,"ratio":0.5,"shade":1,"sizes":[3,4]})");
    const auto read = partRecord.decode(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "fan");
    EXPECT_EQ(read->count, 2);
    EXPECT_EQ(read->ratio, 0.5);
    EXPECT_EQ(read->shade, Shade::dark);
    EXPECT_EQ(read->sizes, (std::vector<int> {3, 4}));
}

TEST(JSONRecordTest, ReadsNothingFromAnObjectWithAMissingOrWrongMember)
{
    const Json good = Json::parse(R"({"name":"fan","count":2,"ratio":null,"shade":0,"sizes":[],"other":true})");
    const auto read = partRecord.decode(good);
    // A null optional, an empty list and an unknown key are all accepted.
    ASSERT_TRUE(read) << "null optional, empty list and an unknown key are accepted";
    EXPECT_EQ(read->ratio, std::nullopt);
    for (const auto& [key, value] : std::vector<std::pair<std::string, Json>> {
             {"name", 1},
             {"count", 2.5},
             {"count", 3000000000LL},
             {"ratio", "half"},
             {"shade", 2},
             {"shade", "dark"},
             {"sizes", Json::parse("[1,\"2\"]")},
             {"sizes", Json::object()},
         }) {
        Json bad = good;
        bad[key] = value;
        EXPECT_FALSE(partRecord.decode(bad)) << key << " = " << value.dump();
    }
    // ratio is left out of this list because, being optional, it may be missing.
    for (const char* required : {"name", "count", "shade", "sizes"}) {
        Json bad = good;
        bad.erase(required);
        EXPECT_FALSE(partRecord.decode(bad)) << "without " << required;
    }
    // Anything other than an object, including null, gives no record.
    EXPECT_FALSE(partRecord.decode(Json::array()));
    EXPECT_FALSE(partRecord.decode(Json()));
}

} // namespace
