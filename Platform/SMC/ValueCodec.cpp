/*
 * Converts numbers and texts to and from the byte layouts of SMC data types, which are named by
 * four-character type codes. Every public call first turns the type code into a Layout through
 * layoutOf: a kind, a byte width and a fraction-bit count. encode and decode then switch on that
 * kind, while the fan-descriptor and text kinds go only through encodeText. Values are written
 * into a 32-byte ValueBytes from byte 0, and the bytes after them stay zero. fromHex and toHex are
 * separate helpers that convert to and from hex text.
 */
#include "Platform/SMC/ValueCodec.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace SMCKeys {

namespace {

// A type's digits are lower case ("spb4"); hex text takes either case.
std::optional<int> hexDigit(char c, bool upperCase = false)
{
    // Gives the digit's value, 0 to 15. For example, in "spb4" the 'b' gives 11 and the '4' gives
    // 4.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (upperCase && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

enum class Kind { unsignedInt, signedInt, signedFixed, unsignedFixed, float32, fanDescriptor, text };

// width is the number of bytes the value takes from byte 0. fractionBits is set only for the
// fixed-point kinds, and text has width 0.
struct Layout {
    Kind kind;
    std::uint32_t width = 0; // bytes the number uses
    int fractionBits = 0;
};

// Exact codes are matched first. Any other code is read as "sp" or "fp" followed by two hex
// digits: whole bits, then fraction bits. For example, "sp78" gives 7 + 8 = 15 ≤ 16, so it becomes
// a signed fixed-point value of 2 bytes with 8 fraction bits. "fpe2" gives 14 + 2 = 16 and is
// accepted; any pair whose sum passes 16 is rejected.
std::optional<Layout> layoutOf(std::string_view type)
{
    // Checking the length here lets the code below read type[2] and type[3] without going out of
    // range.
    if (type.size() != 4)
        return std::nullopt;
    if (type == "ui8 " || type == "hex_" || type == "flag")
        return Layout {Kind::unsignedInt, 1};
    if (type == "ui16")
        return Layout {Kind::unsignedInt, 2};
    if (type == "ui32")
        return Layout {Kind::unsignedInt, 4};
    if (type == "si8 ")
        return Layout {Kind::signedInt, 1};
    if (type == "si16")
        return Layout {Kind::signedInt, 2};
    if (type == "si32")
        return Layout {Kind::signedInt, 4};
    if (type == "flt ")
        return Layout {Kind::float32, 4};
    if (type == "{fds")
        return Layout {Kind::fanDescriptor, 16};
    if (type == "ch8*")
        return Layout {Kind::text, 0};
    // These calls take lower case only, so "spB4" is an unknown type.
    const auto whole = hexDigit(type[2]);
    const auto fraction = hexDigit(type[3]);
    if (!whole || !fraction || *whole + *fraction > 16)
        return std::nullopt;
    if (type.starts_with("sp"))
        return Layout {Kind::signedFixed, 2, *fraction};
    if (type.starts_with("fp"))
        return Layout {Kind::unsignedFixed, 2, *fraction};
    return std::nullopt;
}

// Writes the most significant byte first. For example, raw 0x1234 with width 2 gives bytes[0] =
// 0x12 and bytes[1] = 0x34.
void putBigEndian(ValueBytes& bytes, std::uint64_t raw, std::uint32_t width)
{
    for (std::uint32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(raw >> (8 * (width - 1 - i)));
}

// Reads bytes[0..width-1] back into one number, the first byte being the most significant.
std::uint64_t bigEndian(const ValueBytes& bytes, std::uint32_t width)
{
    std::uint64_t raw = 0;
    for (std::uint32_t i = 0; i < width; ++i)
        raw = (raw << 8) | bytes[i];
    return raw;
}

// Rounds in the current rounding mode (ties to even by default) before clamping, so 2.5 becomes 2
// and 3.5 becomes 4.
double clampRound(double value, double low, double high)
{
    return std::fmin(std::fmax(std::nearbyint(value), low), high);
}

} // namespace

std::optional<std::uint32_t> ValueCodec::defaultSize(std::string_view type)
{
    const auto layout = layoutOf(type);
    // Text has no fixed size, so it gets no default size. A fan descriptor gets 16.
    if (!layout || layout->kind == Kind::text)
        return std::nullopt;
    return layout->width;
}

std::optional<ValueBytes> ValueCodec::encode(std::string_view type, double value)
{
    const auto layout = layoutOf(type);
    if (!layout || !std::isfinite(value))
        return std::nullopt;
    ValueBytes bytes {};
    // span is 2^(8·width), for example 256 for one byte and 65536 for two. The integer cases use
    // it to find their range.
    const double span = std::ldexp(1.0, static_cast<int>(8 * layout->width));
    switch (layout->kind) {
    case Kind::unsignedInt:
        // Out-of-range values are clamped rather than rejected: 300 as "ui8 " is stored as 255,
        // and -3 as 0.
        putBigEndian(bytes, static_cast<std::uint64_t>(clampRound(value, 0, span - 1)), layout->width);
        return bytes;
    case Kind::signedInt: {
        const double raw = clampRound(value, -span / 2, span / 2 - 1);
        // A negative value is stored as value + span. For example, -1 as "si8 " becomes 255, which
        // is 0xFF.
        putBigEndian(bytes, static_cast<std::uint64_t>(raw < 0 ? raw + span : raw), layout->width);
        return bytes;
    }
    case Kind::signedFixed: {
        // Two's complement, held at the ends of the signed range.
        const double raw = clampRound(std::ldexp(value, layout->fractionBits), -32768, 32767);
        // Worked example: -1.5 as "sp78" gives -1.5·2^8 = -384. Adding 65536 gives 65152, which is
        // stored as 0xFE 0x80.
        putBigEndian(bytes, static_cast<std::uint64_t>(raw < 0 ? raw + 65536 : raw), 2);
        return bytes;
    }
    case Kind::unsignedFixed:
        // Worked example: 1000.25 as "fpe2" gives 1000.25·4 = 4001, stored as 0x0F 0xA1.
        putBigEndian(bytes, static_cast<std::uint64_t>(clampRound(std::ldexp(value, layout->fractionBits), 0, 65535)),
                     2);
        return bytes;
    case Kind::float32: {
        // The double is narrowed to float before its bits are taken. Only this kind stores its
        // least significant byte first.
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
        for (int i = 0; i < 4; ++i)
            bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        return bytes;
    }
    case Kind::fanDescriptor:
    case Kind::text:
        break;
    }
    return std::nullopt;
}

// Reads only as many bytes as the layout's width. Trailing bytes are ignored.
std::optional<double> ValueCodec::decode(std::string_view type, const ValueBytes& bytes)
{
    const auto layout = layoutOf(type);
    if (!layout)
        return std::nullopt;
    switch (layout->kind) {
    case Kind::unsignedInt:
        return static_cast<double>(bigEndian(bytes, layout->width));
    case Kind::signedInt: {
        const double raw = static_cast<double>(bigEndian(bytes, layout->width));
        const double span = std::ldexp(1.0, static_cast<int>(8 * layout->width));
        // Values at or above half the span wrap to negative. For example, "si16" bytes 0xFF 0xFE
        // give 65534 - 65536 = -2.
        return raw >= span / 2 ? raw - span : raw;
    }
    case Kind::signedFixed: {
        // The cast to int16_t makes the top bit a sign bit: 0xFE80 becomes -384, and with "sp78"
        // that gives -384 / 256 = -1.5.
        const auto raw = static_cast<std::int16_t>(bigEndian(bytes, 2));
        return std::ldexp(static_cast<double>(raw), -layout->fractionBits);
    }
    case Kind::unsignedFixed:
        return std::ldexp(static_cast<double>(bigEndian(bytes, 2)), -layout->fractionBits);
    case Kind::float32: {
        std::uint32_t bits = 0;
        // Byte 3 is shifted in first, so it ends up as the most significant byte. This mirrors the
        // byte order that encode writes.
        for (int i = 3; i >= 0; --i)
            bits = (bits << 8) | bytes[static_cast<std::size_t>(i)];
        return static_cast<double>(std::bit_cast<float>(bits));
    }
    case Kind::fanDescriptor:
    case Kind::text:
        break;
    }
    return std::nullopt;
}

// Bytes that the text does not fill stay zero. A "ch8*" text may take all 32 bytes, leaving no
// zero byte after it.
std::optional<ValueBytes> ValueCodec::encodeText(std::string_view type, std::string_view text)
{
    const auto layout = layoutOf(type);
    if (!layout)
        return std::nullopt;
    ValueBytes bytes {};
    if (layout->kind == Kind::fanDescriptor) {
        // Name field of twelve bytes, padded with spaces as the SMC does.
        if (text.size() > 12)
            return std::nullopt;
        // The name is space-padded before it is copied in. For example, "Left" leaves bytes 8..15
        // as spaces, while bytes 0..3 stay zero.
        std::memset(bytes.data() + 4, ' ', 12);
        std::memcpy(bytes.data() + 4, text.data(), text.size());
        return bytes;
    }
    if (layout->kind == Kind::text) {
        if (text.size() > bytes.size())
            return std::nullopt;
        std::memcpy(bytes.data(), text.data(), text.size());
        return bytes;
    }
    return std::nullopt;
}

// An empty string gives an empty vector. For example, "3a80" gives {0x3A, 0x80}.
std::optional<std::vector<std::uint8_t>> ValueCodec::fromHex(std::string_view digits)
{
    // Rejecting an odd length here is what keeps digits[i + 1] in range inside the loop.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const auto high = hexDigit(digits[i], true);
        const auto low = hexDigit(digits[i + 1], true);
        if (!high || !low)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*high * 16 + *low));
    }
    return bytes;
}

// The caller must provide `count` readable bytes. A count of zero gives an empty string.
std::string ValueCodec::toHex(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        // The high nibble is written first, so 0x3A becomes "3A".
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

} // namespace SMCKeys
