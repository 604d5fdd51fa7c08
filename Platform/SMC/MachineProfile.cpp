/*
 * Reads a simulated Mac from JSON. A base profile gives its name, system facts, fans and SMC keys;
 * overlays may then change only the shared smc, service and faults sections. Parse helpers throw
 * Failure with a dotted location such as "smc.keys[3].type", and parse and applyOverlay turn that
 * into an Error. load resolves a "base+overlay+…" spec to files and prints any failure on the
 * console. readBase fills the key table in a fixed order: fan keys, then "#KEY" and "FNum", then
 * the smc section, so listed keys build on and override what came before.
 */
#include "Platform/SMC/MachineProfile.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/JSONObjectReader.h"
#include "Platform/SMC/FanKey.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace SMCSim {

namespace {

using json = nlohmann::json;
using Reader = Foundation::JSONObjectReader<json>;

// Fails a parse step with a message naming where.
struct Failure {
    std::string message;
};

// Each parse helper reports through here, and the throw unwinds to parse or applyOverlay; being
// noreturn lets helpers such as resultCode end on it without a return.
[[noreturn]] void fail(const std::string& where, const std::string& what) { throw Failure {where + ": " + what}; }

// JSON text is UTF-8; keys, types and SMC texts are bytes, one per character U+0000..U+00FF.
std::string latin1(const json& value, const std::string& where)
{
    const auto read = Reader::asString(value);
    if (!read)
        fail(where, "expected a text");
    const std::string& text = *read;
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
        // Only two-byte sequences led by 0xC2 or 0xC3 are accepted, since they carry
        // U+0080..U+00FF. "é" (C3 A9) becomes ((0x03) << 6) | 0x29 = 0xE9.
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            i += 1;
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            bytes.push_back(static_cast<char>(((lead & 0x1F) << 6) | (trail & 0x3F)));
            i += 2;
        } else {
            // Longer sequences, and a lead byte at the very end of the text, end up here.
            fail(where, "characters beyond U+00FF cannot be SMC bytes");
        }
    }
    return bytes;
}

std::string fourBytes(const json& value, const std::string& where)
{
    // Counted after decoding, so "é" is one of the four.
    std::string bytes = latin1(value, where);
    if (bytes.size() != 4)
        fail(where, "expected exactly four characters");
    return bytes;
}

double number(const json& value, const std::string& where)
{
    const auto read = Reader::asNumber(value);
    if (!read)
        fail(where, "expected a number");
    const double n = *read;
    // NaN and infinities fail here, so nothing later has to encode them.
    if (!std::isfinite(n))
        fail(where, "expected a finite number");
    return n;
}

double nonNegative(const json& value, const std::string& where)
{
    // Used for speeds and script times, where a value below 0 is refused.
    const double n = number(value, where);
    if (n < 0)
        fail(where, "expected a number not below 0");
    return n;
}

IOKit::kern_return_t resultCode(const json& value, const std::string& where)
{
    // A JSON number up to 0xFFFFFFFF is taken as it is.
    if (const auto code = Reader::asUnsigned(value, 0xFFFFFFFFu))
        return static_cast<IOKit::kern_return_t>(*code);
    if (const auto read = Reader::asString(value)) {
        const std::string& text = *read;
        // The text needs one to eight hex digits after the prefix, so the value fits 32 bits:
        // "0xE00002C0" passes, and "0x" alone does not.
        if (text.size() > 2 && text.size() <= 10 && (text.starts_with("0x") || text.starts_with("0X"))) {
            char* end = nullptr;
            const unsigned long code = std::strtoul(text.c_str() + 2, &end, 16);
            // The whole rest must be hex: "0x12G" stops at G and fails.
            if (end && *end == '\0')
                return static_cast<IOKit::kern_return_t>(code);
        }
    }
    fail(where, "expected a result code (a number or \"0x…\")");
}

bool flag(const json& value, const std::string& where)
{
    const auto read = Reader::asBoolean(value);
    if (!read)
        fail(where, "expected true or false");
    return *read;
}

// Null when the member is absent; most callers then leave their field as it was.
const json* member(const json& object, const char* name) { return Reader(object).find(name); }

std::string plainText(const json& value, const std::string& where)
{
    auto read = Reader::asString(value);
    if (!read)
        fail(where, "expected a text");
    return std::move(*read);
}

// A whole number from 0 to `maximum`.
std::uint64_t whole(const json& value, std::uint64_t maximum, const std::string& where, const std::string& what)
{
    // A negative number, a fraction, a text or a value above `maximum` all fail with `what`.
    const auto read = Reader::asUnsigned(value, maximum);
    if (!read)
        fail(where, what);
    return *read;
}

// Bytes as a hex text ("1F40") or an array of numbers 0..255.
std::vector<std::uint8_t> byteList(const json& value, const std::string& where)
{
    std::vector<std::uint8_t> bytes;
    if (const auto read = Reader::asString(value)) {
        const std::string& text = *read;
        std::string digits;
        // Spaces are dropped, so "1F 40" reads as the two bytes 0x1F and 0x40.
        std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c != ' '; });
        // Checked first so that an odd count gets its own message rather than the general hex one.
        if (digits.size() % 2 != 0)
            fail(where, "expected an even number of hex digits");
        auto parsed = SMCKeys::ValueCodec::fromHex(digits);
        if (!parsed)
            fail(where, "expected hex digits");
        bytes = std::move(*parsed);
    } else if (value.is_array()) {
        for (const auto& item : value)
            bytes.push_back(static_cast<std::uint8_t>(whole(item, 255, where, "expected numbers 0 to 255")));
    } else {
        fail(where, "expected a hex text or an array of bytes");
    }
    // Thirty-two bytes is the most a record carries.
    if (bytes.size() > 32)
        fail(where, "at most 32 bytes");
    return bytes;
}

// A byte as a number 0..255 or as hex text ("C0", "0x85").
std::uint8_t byteValue(const json& value, const std::string& where)
{
    // A JSON number is tried first; a text is read as hex only after that.
    if (const auto byte = Reader::asUnsigned(value, 255))
        return static_cast<std::uint8_t>(*byte);
    if (const auto read = Reader::asString(value)) {
        std::string_view text = *read;
        // The prefix is optional, so "85" and "0x85" give the same byte; the remaining digits must
        // make exactly one byte.
        if (text.starts_with("0x") || text.starts_with("0X"))
            text.remove_prefix(2);
        if (const auto byte = SMCKeys::ValueCodec::fromHex(text); byte && byte->size() == 1)
            return byte->front();
    }
    fail(where, "expected a byte (0 to 255, or two hex digits)");
}

void requireObject(const json& value, const std::string& where)
{
    if (!Reader(value).ok())
        fail(where, "expected an object");
}

// A key entry, new or over an existing one (an overlay may give only what changes).
SMCKeys::KeyEntry keyEntry(const json& item, const SMCKeys::KeyTable& table, const std::string& where)
{
    requireObject(item, where);
    const json* keyField = member(item, "key");
    if (!keyField)
        fail(where, "missing \"key\"");
    SMCKeys::KeyEntry entry;
    entry.key = fourBytes(*keyField, where + ".key");
    // An entry for a key already in the table starts as a copy of that entry, so fields it leaves
    // out keep their values. A new key starts from defaults and must give its type.
    const SMCKeys::KeyEntry* existing = table.find(entry.key);
    if (existing)
        entry = *existing;
    if (const json* type = member(item, "type")) {
        entry.type = fourBytes(*type, where + ".type");
        // A changed type resets the size to that type's usual size, or 0 when it has none.
        // Restating the same type keeps a size set earlier.
        if (!existing || existing->type != entry.type)
            entry.size = SMCKeys::ValueCodec::defaultSize(entry.type).value_or(0);
    } else if (!existing) {
        fail(where, "missing \"type\"");
    }
    if (const json* attributes = member(item, "attributes")) {
        entry.firmwareAttributes = byteValue(*attributes, where + ".attributes");
        // The attribute byte also sets writability from its writable bit. A "writable" member,
        // read next, overrides that without changing the reported byte.
        entry.writable = (*entry.firmwareAttributes & SMCKeys::KeyEntry::writableFlag) != 0;
    }
    if (const json* writable = member(item, "writable"))
        entry.writable = flag(*writable, where + ".writable");
    if (const json* result = member(item, "readResult"))
        entry.readResult = byteValue(*result, where + ".readResult");
    if (const json* failure = member(item, "readFailure"))
        entry.readFailure = resultCode(*failure, where + ".readFailure");
    if (const json* dynamic = member(item, "dynamic"))
        entry.dynamic = flag(*dynamic, where + ".dynamic");

    // Sources are counted before any is read, so giving two fails even when both would parse.
    const int sources =
        (member(item, "bytes") ? 1 : 0) + (member(item, "value") ? 1 : 0) + (member(item, "text") ? 1 : 0);
    if (sources > 1)
        fail(where, "give one of \"bytes\", \"value\" and \"text\"");
    if (const json* bytes = member(item, "bytes")) {
        const auto list = byteList(*bytes, where + ".bytes");
        // Zeroed first so that bytes left from an existing entry do not trail a shorter list.
        entry.bytes.fill(0);
        std::copy(list.begin(), list.end(), entry.bytes.begin());
        // When the type has no usual size and no explicit "size" is given, the list length becomes
        // the size: a list of 3 bytes gives size 3.
        if (!SMCKeys::ValueCodec::defaultSize(entry.type) && !member(item, "size"))
            entry.size = static_cast<std::uint32_t>(list.size());
    } else if (const json* value = member(item, "value")) {
        // The number is encoded into the entry's type, given or inherited, so that type must hold
        // numbers.
        const auto bytes = SMCKeys::ValueCodec::encode(entry.type, number(*value, where + ".value"));
        if (!bytes)
            fail(where + ".value", "type \"" + entry.type + "\" holds no number");
        entry.bytes = *bytes;
    } else if (const json* text = member(item, "text")) {
        // The text is decoded as one byte per character before encodeText checks that it fits the
        // type.
        const auto bytes = SMCKeys::ValueCodec::encodeText(entry.type, latin1(*text, where + ".text"));
        if (!bytes)
            fail(where + ".text", "does not fit type \"" + entry.type + "\"");
        entry.bytes = *bytes;
        // As with bytes, the decoded text length fills in the size when nothing else gives one.
        if (!SMCKeys::ValueCodec::defaultSize(entry.type) && !member(item, "size"))
            entry.size = static_cast<std::uint32_t>(latin1(*text, where + ".text").size());
    }
    // An explicit size is applied last, so it overrides each size chosen above.
    if (const json* size = member(item, "size"))
        entry.size = static_cast<std::uint32_t>(whole(*size, 255, where + ".size", "expected a size 0 to 255"));
    if (const json* script = member(item, "script")) {
        if (!script->is_array())
            fail(where + ".script", "expected [[second, value], …]");
        // A given script replaces the old one entirely rather than adding steps to it.
        entry.script.clear();
        for (const auto& step : *script) {
            if (!step.is_array() || step.size() != 2)
                fail(where + ".script", "expected [[second, value], …]");
            entry.script.emplace_back(nonNegative(step[0], where + ".script"), number(step[1], where + ".script"));
        }
        // Pairs compare by second, then by value, so [[0, 1], [5, 2]] passes and [[5, 2], [0, 1]]
        // fails.
        if (!std::is_sorted(entry.script.begin(), entry.script.end()))
            fail(where + ".script", "steps must be in time order");
        // Encoding 0 tests that the type holds numbers, because each scripted step is a number.
        if (!SMCKeys::ValueCodec::encode(entry.type, 0))
            fail(where + ".script", "type \"" + entry.type + "\" holds no number");
    }
    return entry;
}

// The text members `names` of `item` into `fields`; missing ones stay empty.
void texts(const json& item, const std::string& where,
           std::initializer_list<std::pair<const char*, std::string*>> fields)
{
    // Each member present must be a text; a number there fails with its dotted location, such as
    // "facts.disk.volumeName".
    for (const auto& [name, field] : fields) {
        if (const json* value = member(item, name))
            *field = plainText(*value, where + "." + name);
    }
}

// Each item's location carries its index, so a bad second module reports "facts.memoryModules[1]".
template <class Item>
std::vector<Item> listOf(const json& value, const std::string& where, Item (*read)(const json&, const std::string&))
{
    if (!value.is_array())
        fail(where, "expected an array");
    std::vector<Item> items;
    for (std::size_t i = 0; i < value.size(); ++i)
        items.push_back(read(value[i], where + "[" + std::to_string(i) + "]"));
    return items;
}

Mac::MemoryModuleFacts memoryModule(const json& item, const std::string& where)
{
    // Every memory module field is an optional text.
    requireObject(item, where);
    Mac::MemoryModuleFacts module;
    texts(item, where,
          {{"slot", &module.slot}, {"size", &module.size}, {"type", &module.type}, {"speed", &module.speed}});
    return module;
}

Mac::GraphicsFacts graphicsFacts(const json& item, const std::string& where)
{
    requireObject(item, where);
    Mac::GraphicsFacts graphics;
    texts(item, where,
          {{"model", &graphics.model},
           {"vendor", &graphics.vendor},
           {"vram", &graphics.vram},
           {"vramShared", &graphics.vramShared}});
    if (const json* cores = member(item, "cores"))
        graphics.cores = static_cast<int>(whole(*cores, 4096, where + ".cores", "expected a count"));
    return graphics;
}

Mac::DiskFacts diskFacts(const json& item)
{
    requireObject(item, "facts.disk");
    Mac::DiskFacts disk;
    texts(item, "facts.disk",
          {{"volumeName", &disk.volumeName}, {"mediaName", &disk.mediaName}, {"deviceModel", &disk.deviceModel}});
    if (const json* size = member(item, "mediaSize"))
        disk.mediaSize = static_cast<std::int64_t>(
            whole(*size, std::uint64_t(INT64_MAX), "facts.disk.mediaSize", "expected a byte count"));
    if (const json* removable = member(item, "removable"))
        disk.removable = flag(*removable, "facts.disk.removable");
    return disk;
}

Mac::MachineFacts machineFacts(const json& facts)
{
    requireObject(facts, "facts");
    Mac::MachineFacts result;
    // A required text fails when absent; an optional one stays empty.
    auto text = [&](const char* name, std::string& field, bool required) {
        if (const json* value = member(facts, name)) {
            field = plainText(*value, std::string("facts.") + name);
        } else if (required) {
            fail("facts", std::string("missing \"") + name + "\"");
        }
    };
    auto count = [&](const char* name, int& field) {
        if (const json* value = member(facts, name))
            field = static_cast<int>(whole(*value, 4096, std::string("facts.") + name, "expected a count"));
    };
    // Required members are modelIdentifier, cpuBrand, osVersion, osBuild and architecture; the
    // rest may be left out.
    text("modelIdentifier", result.modelIdentifier, true);
    text("modelName", result.modelName, false);
    text("cpuBrand", result.cpuBrand, true);
    count("physicalCores", result.physicalCores);
    count("logicalCores", result.logicalCores);
    count("performanceCores", result.performanceCores);
    count("efficiencyCores", result.efficiencyCores);
    // memoryBytes accepts any unsigned 64-bit count and stays 0 when absent.
    if (const json* memory = member(facts, "memoryBytes"))
        result.memoryBytes = whole(*memory, UINT64_MAX, "facts.memoryBytes", "expected a byte count");
    text("osVersion", result.osVersion, true);
    text("osBuild", result.osBuild, true);
    text("architecture", result.architecture, true);
    // Only these two architecture names are accepted.
    if (result.architecture != "x86_64" && result.architecture != "arm64")
        fail("facts.architecture", "expected \"x86_64\" or \"arm64\"");
    text("serialNumber", result.serialNumber, false);
    text("platformUUID", result.platformUUID, false);
    if (const json* modules = member(facts, "memoryModules"))
        result.memoryModules = listOf(*modules, "facts.memoryModules", memoryModule);
    if (const json* graphics = member(facts, "graphics"))
        result.graphics = listOf(*graphics, "facts.graphics", graphicsFacts);
    if (const json* disk = member(facts, "disk"))
        result.disk = diskFacts(*disk);
    return result;
}

FanProfile fanProfile(const json& item, int index, const std::string& where)
{
    requireObject(item, where);
    FanProfile fan;
    // The fan's position in the array becomes its index, the digit in its key names.
    fan.index = index;
    const json* type = member(item, "type");
    if (!type)
        fail(where, "missing \"type\"");
    fan.type = fourBytes(*type, where + ".type");
    // The speed type must hold numbers, tested by encoding 0, because each speed key stores one.
    if (!SMCKeys::ValueCodec::encode(fan.type, 0))
        fail(where + ".type", "a fan speed type holds a number");
    auto speed = [&](const char* name, double& field, bool required) {
        if (const json* value = member(item, name))
            field = nonNegative(*value, where + "." + name);
        else if (required)
            fail(where, std::string("missing \"") + name + "\"");
    };
    speed("min", fan.minSpeed, true);
    speed("max", fan.maxSpeed, true);
    speed("current", fan.currentSpeed, true);
    // Without "target", the target speed starts equal to the current speed.
    fan.targetSpeed = fan.currentSpeed;
    speed("target", fan.targetSpeed, false);
    // Only min is checked against max; current and target may lie outside that range.
    if (fan.minSpeed > fan.maxSpeed)
        fail(where, "\"min\" above \"max\"");
    const json* keys = member(item, "keys");
    if (!keys || !keys->is_array())
        fail(where, "missing \"keys\" (suffixes such as \"Ac\")");
    for (const auto& suffix : *keys) {
        const auto read = Reader::asString(suffix);
        if (!read)
            fail(where + ".keys", "expected texts");
        const std::string& text = *read;
        // These are the suffixes addFanKeys can build; any other text fails.
        static const std::vector<std::string> known {"Ac", "Mn", "Mx", "Tg", "Md", "ID"};
        if (std::find(known.begin(), known.end(), text) == known.end())
            fail(where + ".keys", "unknown suffix \"" + text + "\"");
        fan.keys.push_back(text);
    }
    if (const json* name = member(item, "name"))
        fan.name = latin1(*name, where + ".name");
    return fan;
}

void addFanKeys(SMCKeys::KeyTable& table, const FanProfile& fan)
{
    // Each suffix becomes one key "F<index><suffix>": fan 1 with keys ["Ac", "Tg"] gives "F1Ac"
    // and "F1Tg". Each is upserted over any earlier entry of that name.
    for (const auto& suffix : fan.keys) {
        SMCKeys::KeyEntry entry;
        entry.key = SMCKeys::FanKey::name(fan.index, suffix);
        // The mode key is a writable single byte that starts at 0.
        if (suffix == "Md") {
            entry.type = "ui8 ";
            entry.size = 1;
            entry.writable = true;
        } else if (suffix == "ID") {
            // The name goes into a 16-byte "{fds" record. When encodeText refuses the name, the
            // failure is reported as a name over twelve characters.
            entry.type = "{fds";
            entry.size = 16;
            if (auto bytes = SMCKeys::ValueCodec::encodeText(entry.type, fan.name))
                entry.bytes = *bytes;
            else
                fail("fans[" + std::to_string(fan.index) + "].name", "at most twelve characters");
        } else {
            entry.type = fan.type;
            entry.size = SMCKeys::ValueCodec::defaultSize(fan.type).value_or(0);
            // "Tg" is the only known suffix left for the last branch, so it gets the target speed.
            const double value = suffix == "Ac"   ? fan.currentSpeed
                                 : suffix == "Mn" ? fan.minSpeed
                                 : suffix == "Mx" ? fan.maxSpeed
                                                  : fan.targetSpeed;
            // Zero bytes stand in if encoding fails.
            entry.bytes = SMCKeys::ValueCodec::encode(fan.type, value).value_or(SMCKeys::ValueBytes {});
            // Only the minimum and target speeds are writable; actual and maximum are not.
            entry.writable = suffix == "Mn" || suffix == "Tg";
        }
        table.upsert(std::move(entry));
    }
}

FaultRule faultRule(const json& item, const std::string& where)
{
    requireObject(item, where);
    FaultRule rule;
    // command, key and index are each optional; rule fields left out keep FaultRule's defaults.
    if (const json* command = member(item, "command"))
        rule.command = static_cast<std::uint8_t>(whole(*command, 255, where + ".command", "expected a command number"));
    if (const json* key = member(item, "key"))
        rule.key = fourBytes(*key, where + ".key");
    if (const json* index = member(item, "index"))
        rule.index = static_cast<std::uint32_t>(whole(*index, 0xFFFFFFFFu, where + ".index", "expected an index"));
    // A rule may name a key, an index or neither, but not both.
    if (rule.key && rule.index)
        fail(where, "give a key or an index, not both");
    const json* code = member(item, "code");
    if (!code)
        fail(where, "missing \"code\"");
    rule.code = resultCode(*code, where + ".code");
    if (const json* times = member(item, "times")) {
        const auto count = Reader::asUnsigned(*times, 1000000);
        // "always" becomes -1. A count must be 1 to 1000000, so 0, larger numbers and other texts
        // fail.
        if (Reader::asString(*times) == "always")
            rule.times = -1;
        else if (count && *count >= 1)
            rule.times = static_cast<int>(*count);
        else
            fail(where + ".times", "expected a count from 1 or \"always\"");
    }
    return rule;
}

// The sections a profile and an overlay share: "smc", "service", "faults".
void applySections(MachineProfile& profile, const json& root)
{
    // Each member is optional, so an overlay changes only what it names and leaves the rest of the
    // profile as it was.
    if (const json* smc = member(root, "smc")) {
        requireObject(*smc, "smc");
        if (const json* policy = member(*smc, "missingKeyPolicy")) {
            // Only the two texts listed are accepted; any other value, including a number, fails.
            if (*policy == "quiet")
                profile.device.missingKeyPolicy = MissingKeyPolicy::quiet;
            else if (*policy == "kernelError")
                profile.device.missingKeyPolicy = MissingKeyPolicy::kernelError;
            else
                fail("smc.missingKeyPolicy", "expected \"quiet\" or \"kernelError\"");
        }
        // missingKeyCode is stored apart from the policy and is accepted even when no policy is
        // given.
        if (const json* code = member(*smc, "missingKeyCode"))
            profile.device.missingKeyCode = resultCode(*code, "smc.missingKeyCode");
        if (const json* strict = member(*smc, "strictWrites"))
            profile.device.strictWrites = flag(*strict, "smc.strictWrites");
        // Removal runs before "keys", so one section can remove a key and define it afresh; keys
        // not in the table are passed over silently.
        if (const json* remove = member(*smc, "remove")) {
            if (!remove->is_array())
                fail("smc.remove", "expected an array of keys");
            for (const auto& key : *remove)
                profile.keys.remove(fourBytes(key, "smc.remove"));
        }
        if (const json* dynamic = member(*smc, "dynamicKeys")) {
            // "byKind" clears markedDynamic and "marked" sets it.
            if (*dynamic == "byKind")
                profile.markedDynamic = false;
            else if (*dynamic == "marked")
                profile.markedDynamic = true;
            else
                fail("smc.dynamicKeys", "expected \"byKind\" or \"marked\"");
        }
        if (const json* keys = member(*smc, "keys")) {
            if (!keys->is_array())
                fail("smc.keys", "expected an array");
            std::vector<SMCKeys::KeyEntry> entries;
            entries.reserve(keys->size());
            // All entries are parsed against the table as it stood before this list and then
            // merged in one upsertAll, so a key listed twice would not build on its first listing;
            // a duplicate fails instead.
            std::set<std::string, std::less<>> seen;
            for (std::size_t i = 0; i < keys->size(); ++i) {
                const std::string where = "smc.keys[" + std::to_string(i) + "]";
                SMCKeys::KeyEntry entry = keyEntry((*keys)[i], profile.keys, where);
                if (!seen.insert(entry.key).second)
                    fail(where, "key \"" + entry.key + "\" listed twice");
                // Giving "#KEY" a value or bytes turns the automatic count off, so the given
                // number stays. A "text" or other members alone leave counting on.
                if (entry.key == "#KEY" && (member((*keys)[i], "value") || member((*keys)[i], "bytes")))
                    profile.keys.setAutoKeyCount(false);
                entries.push_back(std::move(entry));
            }
            profile.keys.upsertAll(std::move(entries));
        }
        // Applied after "keys", so keyCount wins over any "#KEY" listed there. It replaces "#KEY"
        // with a plain ui32 entry, without dynamic or script fields.
        if (const json* count = member(*smc, "keyCount")) {
            const double n = nonNegative(*count, "smc.keyCount");
            SMCKeys::KeyEntry entry;
            entry.key = "#KEY";
            entry.type = "ui32";
            entry.size = 4;
            // Zero bytes stand in if encoding fails.
            entry.bytes = SMCKeys::ValueCodec::encode("ui32", n).value_or(SMCKeys::ValueBytes {});
            profile.keys.setAutoKeyCount(false);
            profile.keys.upsert(std::move(entry));
        }
    }
    if (const json* service = member(root, "service")) {
        requireObject(*service, "service");
        // present and matchingFailure belong to the service, while openFailure and closeFailure
        // are stored on the device.
        if (const json* present = member(*service, "present"))
            profile.service.present = flag(*present, "service.present");
        if (const json* code = member(*service, "matchingFailure"))
            profile.service.matchingFailure = resultCode(*code, "service.matchingFailure");
        if (const json* code = member(*service, "openFailure"))
            profile.device.openFailure = resultCode(*code, "service.openFailure");
        if (const json* code = member(*service, "closeFailure"))
            profile.device.closeFailure = resultCode(*code, "service.closeFailure");
    }
    if (const json* faults = member(root, "faults")) {
        if (!faults->is_array())
            fail("faults", "expected an array");
        // Faults are appended, so each overlay adds rules after those of the base profile.
        for (std::size_t i = 0; i < faults->size(); ++i)
            profile.device.faults.push_back(faultRule((*faults)[i], "faults[" + std::to_string(i) + "]"));
    }
}

void readBase(MachineProfile& profile, const json& root)
{
    requireObject(root, "profile");
    Reader reader(root);
    // The name must be a non-empty text; reader.ok() is checked after each read through the
    // reader.
    profile.name = reader.string("name");
    if (!reader.ok() || profile.name.empty())
        fail("name", "expected a profile name");
    if (const json* description = member(root, "description"))
        profile.description = plainText(*description, "description");
    // platform may be null or absent, which gives no value; an empty text fails.
    profile.platform = reader.optionalString("platform");
    if (!reader.ok() || (profile.platform && profile.platform->empty()))
        fail("platform", "expected a platform name or null");
    const json* facts = member(root, "facts");
    if (!facts)
        fail("profile", "missing \"facts\"");
    profile.facts = machineFacts(*facts);
    if (const json* thermal = member(root, "thermal")) {
        requireObject(*thermal, "thermal");
        // The thermal object is kept as its JSON text.
        profile.thermal = thermal->dump();
    }
    const json* smc = member(root, "smc");
    // The smc object and its keys are required here, although they are read only at the end, in
    // applySections, after the fan keys exist.
    if (!smc || !Reader(*smc).ok() || !member(*smc, "keys"))
        fail("profile", "missing \"smc\" with \"keys\"");

    if (const json* fans = member(root, "fans")) {
        // At most ten fans, matching the single digit FanKey uses for indices 0 to 9.
        if (!fans->is_array() || fans->size() > 10)
            fail("fans", "expected an array of at most ten fans");
        for (std::size_t i = 0; i < fans->size(); ++i) {
            profile.fans.push_back(fanProfile((*fans)[i], static_cast<int>(i), "fans[" + std::to_string(i) + "]"));
            addFanKeys(profile.keys, profile.fans.back());
        }
    }
    // "#KEY" starts with zero bytes. The refresh inside upsert then writes the table's size,
    // because a fresh table counts automatically.
    SMCKeys::KeyEntry count;
    count.key = "#KEY";
    count.type = "ui32";
    count.size = 4;
    profile.keys.upsert(count);
    SMCKeys::KeyEntry fanCount;
    fanCount.key = "FNum";
    fanCount.type = "ui8 ";
    fanCount.size = 1;
    // Two fans give FNum 2. smc.keys may still override it, since applySections runs next.
    fanCount.bytes[0] = static_cast<std::uint8_t>(profile.fans.size());
    profile.keys.upsert(fanCount);
    applySections(profile, root);
}

} // namespace

std::optional<std::string> MachineProfile::readText(const std::filesystem::path& path)
{
    // The whole file is read unchanged; a file that cannot be opened gives nullopt.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::filesystem::path MachineProfile::directory()
{
    // A non-empty AERLO_MACHINES_DIR wins over the bundle's Machines resource.
    if (const char* dir = std::getenv("AERLO_MACHINES_DIR"); dir && *dir)
        return dir;
    if (auto bundled = Foundation::Bundle::main().path("Machines"))
        return *bundled;
    // A main bundle without them (a test's): the build's bundle beside this program.
    return Foundation::Bundle::builtInBundlePath() / "Contents" / "Resources" / "Machines";
}

std::vector<std::string> MachineProfile::availableNames()
{
    std::vector<std::string> names;
    // With an error code, a missing or unreadable directory yields an empty list instead of
    // throwing.
    std::error_code error;
    // Only .json files directly in the directory count, so the Overlays folder and its files are
    // not listed; "m1.json" gives "m1".
    for (const auto& item : std::filesystem::directory_iterator(directory(), error))
        if (item.is_regular_file() && item.path().extension() == ".json")
            names.push_back(item.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

Foundation::Result<MachineProfile> MachineProfile::parse(std::string_view text)
{
    // With exceptions off, bad JSON yields a discarded value rather than throwing.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded())
        return Foundation::Error("not valid JSON");
    MachineProfile profile;
    // A failure thrown by any helper below becomes the Error's text, such as "fans[0]: missing
    // \"min\"".
    try {
        readBase(profile, root);
    } catch (const Failure& failure) {
        return Foundation::Error(failure.message);
    }
    return profile;
}

Foundation::Result<void> MachineProfile::applyOverlay(std::string_view text)
{
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded())
        return Foundation::Error("not valid JSON");
    // Changes go into a copy that replaces *this only on success, so a failing overlay leaves the
    // profile as it was.
    MachineProfile changed = *this;
    try {
        requireObject(root, "overlay");
        Reader reader(root);
        // An overlay needs a name, recorded in overlays in the order applied. The base's name,
        // facts, fans and thermal section cannot be changed by an overlay.
        const std::string name = reader.string("name");
        if (!reader.ok())
            fail("overlay", "missing \"name\"");
        applySections(changed, root);
        changed.overlays.push_back(name);
    } catch (const Failure& failure) {
        return Foundation::Error(failure.message);
    }
    *this = std::move(changed);
    return {};
}

std::optional<MachineProfile> MachineProfile::load(std::string_view spec)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream {std::string(spec)};
    // "base+a+b" splits into base, a and b. An empty spec, or one starting with '+', has no base
    // and fails.
    while (std::getline(stream, part, '+'))
        parts.push_back(part);
    if (parts.empty() || parts.front().empty()) {
        Foundation::Console::printError("Machine profile: no name given");
        return std::nullopt;
    }
    const std::string& base = parts.front();
    // A base with a slash or a .json ending is a file path; otherwise "mbp" means
    // directory()/mbp.json.
    const bool isPath = base.find('/') != std::string::npos || base.ends_with(".json");
    const std::filesystem::path path = isPath ? std::filesystem::path(base) : directory() / (base + ".json");

    auto report = [](const std::string& what, const std::string& reason) {
        Foundation::Console::printError("Machine profile " + what + ": " + reason);
    };
    const auto text = readText(path);
    if (!text) {
        report(base, "cannot read " + path.string());
        return std::nullopt;
    }
    auto profile = parse(*text);
    if (!profile) {
        report(base, profile.error());
        return std::nullopt;
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // Overlays are always names, looked up in directory()/Overlays and applied left to right;
        // the first failure ends the load and is printed.
        const std::filesystem::path overlayPath = directory() / "Overlays" / (parts[i] + ".json");
        const auto overlay = readText(overlayPath);
        if (!overlay) {
            report(base + "+" + parts[i], "cannot read " + overlayPath.string());
            return std::nullopt;
        }
        if (const auto applied = profile->applyOverlay(*overlay); !applied) {
            report(base + "+" + parts[i], applied.error());
            return std::nullopt;
        }
    }
    return std::move(*profile);
}

} // namespace SMCSim
