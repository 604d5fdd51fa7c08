/*
 * Simulates the applesmc driver's sysfs files over an SMC key table. read() and write() take a
 * file name and return what the driver would, a text line or raw bytes together with an errno,
 * under one mutex that also counts operations. Key enumeration goes through key_at_index, whose
 * written index selects the entry that the key_at_index_* files describe. The fanN_* files map to
 * per-fan keys, and the tempN_* files map to the sp78 temperature keys. Unloading sets the
 * instance to zero, which makes every file vanish until reload() installs a new table; refusal
 * tables inject errors per key for a set number of accesses.
 */
#include "tests/Support/SMC/FakeApplesmcTree.h"

#include "Platform/Foundation/TextUtilities.h"
#include "Platform/SMC/FanKey.h"
#include "Platform/SMC/MachineProfile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

namespace SMCSim {

namespace {

constexpr unsigned long maximumSpeed = 0x4000; // the driver's bound for fan speeds
// fanCount() caps FNum at this many, so fan files above fan10 never exist.
constexpr int maximumFans = 10;

std::string line(std::string_view text) { return std::string(text) + "\n"; }
std::string line(long long number) { return std::to_string(number) + "\n"; }

// The key as the driver prints it: a C string, cut at the first NUL.
std::string cString(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

// A number file's value: decimal digits and one optional line feed, as kstrtoul reads them.
std::optional<unsigned long> parseDecimal(std::string_view text)
{
    // Strips a single trailing line feed; the rest goes to decimalNumber unchanged.
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    return Foundation::decimalNumber<unsigned long>(text);
}

std::uint16_t bigEndian16(const SMCKeys::ValueBytes& bytes)
{
    // Big-endian: the bytes 0x12, 0xC0 give 0x12C0.
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

float littleEndianFloat(const SMCKeys::ValueBytes& bytes)
{
    std::uint32_t bits = 0;
    // Builds the 32-bit pattern from byte 3 down to byte 0, so byte 0 ends up lowest: the stored
    // float is little-endian.
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | bytes[static_cast<std::size_t>(i)];
    float value = 0;
    // memcpy reinterprets the bits without the aliasing issues of a pointer cast.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::optional<std::string_view> speedSuffix(std::string_view attribute)
{
    // Attributes not listed here make fanRead answer ENOENT; label and manual are handled before
    // this lookup.
    static const std::map<std::string_view, std::string_view> suffixes {
        {"input", "Ac"}, {"min", "Mn"}, {"max", "Mx"}, {"safe", "Sf"}, {"output", "Tg"}};
    const auto found = suffixes.find(attribute);
    return found == suffixes.end() ? std::nullopt : std::optional(found->second);
}

} // namespace

FakeApplesmcTree::FakeApplesmcTree(SMCKeys::KeyTable keys) : FakeApplesmcTree(std::move(keys), Options {}) {}

FakeApplesmcTree::FakeApplesmcTree(const MachineProfile& profile) : FakeApplesmcTree(profile.keys, Options {}) {}

FakeApplesmcTree::FakeApplesmcTree(SMCKeys::KeyTable keys, Options options) : keys_(std::move(keys)), options_(options)
{
}

FakeApplesmcTree::FakeApplesmcTree(const MachineProfile& profile, Options options)
    : FakeApplesmcTree(profile.keys, options)
{
}

IOKit::ApplesmcFiles::Contents FakeApplesmcTree::read(std::string_view name)
{
    std::lock_guard lock(mutex_);
    ++operations_;
    // readLocked expects the mutex to be held already; writeLocked calls it that way too.
    return readLocked(name);
}

int FakeApplesmcTree::write(std::string_view name, std::string_view text)
{
    {
        std::lock_guard lock(mutex_);
        ++operations_;
        const int error = writeLocked(name, text);
        // Index writes stay out of the log, so writes() shows only fan settings, failed ones
        // included with their error.
        if (name != "key_at_index")
            writes_.push_back({std::string(name), std::string(text), error});
        // Only a successful index write goes on to the yield, which happens after the lock is
        // released so that another thread can move the index in that gap.
        if (name != "key_at_index" || error)
            return error;
    }
    // Another user of the driver may move the index between this write and the read that follows.
    if (options_.yieldAfterIndexWrite)
        std::this_thread::yield();
    return 0;
}

int FakeApplesmcTree::fanCount() const
{
    const SMCKeys::KeyEntry* count = keys_.find("FNum");
    // The first byte of FNum is the count, capped at maximumFans; no FNum means no fans.
    return count ? std::min<int>(count->bytes[0], maximumFans) : 0;
}

std::optional<FakeApplesmcTree::FanFile> FakeApplesmcTree::fanFile(std::string_view name) const
{
    if (!name.starts_with("fan"))
        return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(name.data() + 3, name.data() + name.size(), number);
    // The name must be "fan", a number from 1 to fanCount(), an underscore and an attribute:
    // fan2_input gives fan 1 with attribute input, while fan0_input or fan2 without an underscore
    // are not fan files.
    if (error != std::errc() || end == name.data() + name.size() || *end != '_' || number < 1 || number > fanCount())
        return std::nullopt;
    return FanFile {number - 1, std::string(end + 1, name.data() + name.size())};
}

const SMCKeys::KeyEntry* FakeApplesmcTree::temperature(std::size_t number) const
{
    for (const auto& entry : keys_.entries())
        if (entry.key[0] == 'T' && entry.type == "sp78" && --number == 0)
            return &entry;
    return nullptr;
}

std::uint64_t FakeApplesmcTree::instance()
{
    std::lock_guard lock(mutex_);
    return instance_;
}

void FakeApplesmcTree::unload()
{
    std::lock_guard lock(mutex_);
    // A zero instance makes every read and write answer ENOENT until reload().
    instance_ = 0;
}

void FakeApplesmcTree::reload(SMCKeys::KeyTable keys)
{
    std::lock_guard lock(mutex_);
    keys_ = std::move(keys);
    // The index goes back to 0, since the old one may be out of range in the new table.
    index_ = 0;
    // Each load takes the next load count, so instance() differs after each reload and is nonzero
    // after one.
    instance_ = ++loads_;
}

IOKit::ApplesmcFiles::Contents FakeApplesmcTree::readLocked(std::string_view name)
{
    const auto refuse = [](int error) { return Contents {error, {}}; };
    if (instance_ == 0)
        return refuse(ENOENT);
    if (name == "name")
        return {0, "applesmc\n"};
    if (name == "key_count") {
        // A count set through setKeyCount takes precedence over #KEY, so tests can report more
        // keys than the table holds.
        if (keyCount_)
            return {0, line(static_cast<long long>(*keyCount_))};
        const auto count = keys_.value("#KEY");
        // No #KEY entry makes the count unreadable (EIO).
        return count ? Contents {0, line(static_cast<long long>(*count))} : refuse(EIO);
    }
    if (name == "key_at_index")
        return {0, line(static_cast<long long>(index_))};
    if (name.starts_with("key_at_index_")) {
        // Every key_at_index_* file describes the entry at the last index written; EINVAL if there
        // is none.
        const SMCKeys::KeyEntry* entry = keys_.at(index_);
        if (!entry)
            return refuse(EINVAL);
        const std::string_view field = name.substr(13);
        // Refusals for name, type and data_length come from refusedEntries_; data checks its own
        // table below.
        if (const int error = field != "data" ? refusal(refusedEntries_, entry->key) : 0)
            return refuse(error);
        if (field == "name")
            return {0, line(cString(entry->key))};
        if (field == "type")
            return {0, line(cString(entry->type))};
        if (field == "data_length")
            return {0, line(entry->size)};
        if (field == "data") {
            if (const int error = refusal(refusedData_, entry->key))
                return refuse(error);
            if (entry->readRefused())
                return refuse(EIO);
            // Data always has entry->size bytes: shorter stored bytes are padded with NULs and
            // longer ones are cut.
            std::string bytes(entry->size, '\0');
            std::copy_n(entry->bytes.begin(), std::min<std::size_t>(entry->size, entry->bytes.size()), bytes.begin());
            return {0, bytes};
        }
        return refuse(ENOENT);
    }
    if (const auto file = fanFile(name))
        return fanRead(*file);
    if (name.starts_with("temp")) {
        std::size_t number = 0;
        const auto [end, error] = std::from_chars(name.data() + 4, name.data() + name.size(), number);
        // A number that does not parse leaves entry null, so the name falls through to ENOENT.
        const SMCKeys::KeyEntry* entry = error == std::errc() ? temperature(number) : nullptr;
        const std::string_view attribute(end, static_cast<std::size_t>(name.data() + name.size() - end));
        if (entry && attribute == "_label")
            return {0, line(cString(entry->key))};
        if (entry && attribute == "_input") {
            if (const int error = refusal(refusedData_, entry->key))
                return refuse(error);
            if (entry->readRefused())
                return refuse(EIO);
            // Shifting the signed sp78 value right by 6 and multiplying by 250 gives thousandths
            // of a degree in quarter-degree steps: 0x32, 0x00 is 0x3200 >> 6 = 200, times 250 =
            // 50000.
            return {0, line(250LL * (static_cast<std::int16_t>(bigEndian16(entry->bytes)) >> 6))};
        }
    }
    return refuse(ENOENT);
}

std::optional<unsigned> FakeApplesmcTree::speed(const SMCKeys::KeyEntry& key, int& error) const
{
    // A key marked unreadable answers EIO before its size is looked at.
    if (key.readRefused()) {
        error = EIO;
        return std::nullopt;
    }
    if (key.size == 2)
        return bigEndian16(key.bytes) >> 2;
    // Four-byte floats count only with t2FanSupport, and only when finite and not negative; the
    // cast drops any fraction.
    if (options_.t2FanSupport && key.type == "flt " && key.size == 4) {
        const float value = littleEndianFloat(key.bytes);
        if (std::isfinite(value) && value >= 0)
            return static_cast<unsigned>(value);
    }
    error = EINVAL; // the driver reads two bytes and finds another length
    return std::nullopt;
}

IOKit::ApplesmcFiles::Contents FakeApplesmcTree::fanRead(const FanFile& file)
{
    if (file.attribute == "label") {
        const SMCKeys::KeyEntry* id = keys_.find(SMCKeys::FanKey::name(file.fan, "ID"));
        // The label is bytes 4 to 15 of the fan's ID key, cut at the first NUL; a shorter key
        // gives EINVAL.
        if (!id || id->size < 16)
            return {EINVAL, {}};
        const std::string text(id->bytes.begin() + 4, id->bytes.begin() + 16);
        return {0, line(cString(text))};
    }
    if (file.attribute == "manual") {
        // With t2FanSupport and a per-fan mode key, manual is bit 0 of that key; otherwise it is
        // the fan's bit in the 16-bit FS! mask.
        if (options_.t2FanSupport)
            if (const SMCKeys::KeyEntry* mode = keys_.find(SMCKeys::FanKey::name(file.fan, "Md"))) {
                if (const int error = refusal(refusedData_, mode->key))
                    return {error, {}};
                return {0, line(mode->bytes[0] & 1)};
            }
        if (const int error = refusal(refusedData_, "FS! "))
            return {error, {}};
        const SMCKeys::KeyEntry* mask = keys_.find("FS! ");
        if (!mask || mask->size != 2)
            return {EINVAL, {}};
        // Fan n is bit n of the mask: a mask of 0x0002 reports fan2_manual as 1 and fan1_manual as
        // 0.
        return {0, line((bigEndian16(mask->bytes) >> file.fan) & 1)};
    }
    const auto suffix = speedSuffix(file.attribute);
    const SMCKeys::KeyEntry* key = suffix ? keys_.find(SMCKeys::FanKey::name(file.fan, *suffix)) : nullptr;
    // An unknown attribute is no such file (ENOENT), while a known attribute whose key is missing
    // is a read failure (EINVAL).
    if (!suffix)
        return {ENOENT, {}};
    if (!key)
        return {EINVAL, {}};
    if (const int error = refusal(refusedData_, key->key))
        return {error, {}};
    int error = 0;
    const auto rpm = speed(*key, error);
    return rpm ? Contents {0, line(*rpm)} : Contents {error, {}};
}

int FakeApplesmcTree::storeSpeed(SMCKeys::KeyEntry& key, unsigned long rpm)
{
    if (key.size == 2) {
        // Two-byte keys hold rpm << 2, so 0x4000 and above would not fit in 16 bits.
        if (rpm >= maximumSpeed)
            return EINVAL;
        // Together the two bytes are rpm << 2 in big-endian order: 1200 gives 0x12, 0xC0.
        key.bytes[0] = static_cast<std::uint8_t>(rpm >> 6);
        key.bytes[1] = static_cast<std::uint8_t>(rpm << 2);
        return 0;
    }
    if (options_.t2FanSupport && key.type == "flt " && key.size == 4) {
        const auto bytes = SMCKeys::ValueCodec::encode(key.type, static_cast<double>(rpm));
        // Copies the four encoded float bytes over the key's bytes.
        std::copy_n(bytes->begin(), 4, key.bytes.begin());
        return 0;
    }
    return EINVAL;
}

int FakeApplesmcTree::fanWrite(const FanFile& file, unsigned long value)
{
    if (file.attribute == "manual") {
        if (options_.t2FanSupport)
            if (SMCKeys::KeyEntry* mode = keys_.find(SMCKeys::FanKey::name(file.fan, "Md"))) {
                if (const int error = refusal(refusedWrites_, mode->key))
                    return error;
                // Only bit 0 is kept: writing 3 stores 1.
                mode->bytes[0] = static_cast<std::uint8_t>(value & 1);
                return 0;
            }
        // The driver reads the mask, then writes it with the fan's bit changed.
        if (const int error = refusal(refusedData_, "FS! "))
            return error;
        if (const int error = refusal(refusedWrites_, "FS! "))
            return error;
        SMCKeys::KeyEntry* mask = keys_.find("FS! ");
        if (!mask || mask->size != 2)
            return EINVAL;
        std::uint16_t bits = bigEndian16(mask->bytes);
        const auto bit = static_cast<std::uint16_t>(1u << file.fan);
        // A nonzero value sets the fan's bit and zero clears it; the other fans' bits stay as they
        // were.
        bits = value ? bits | bit : bits & ~bit;
        mask->bytes[0] = static_cast<std::uint8_t>(bits >> 8);
        mask->bytes[1] = static_cast<std::uint8_t>(bits);
        return 0;
    }
    if (file.attribute != "min" && file.attribute != "output")
        return EACCES;
    SMCKeys::KeyEntry* key = keys_.find(SMCKeys::FanKey::name(file.fan, file.attribute == "min" ? "Mn" : "Tg"));
    // A missing key skips the refusal check and fails with EINVAL below.
    if (const int error = key ? refusal(refusedWrites_, key->key) : 0)
        return error;
    return key ? storeSpeed(*key, value) : EINVAL;
}

int FakeApplesmcTree::writeLocked(std::string_view name, std::string_view text)
{
    if (instance_ == 0)
        return ENOENT;
    const auto file = fanFile(name);
    const bool writable =
        name == "key_at_index"
        || (file && (file->attribute == "min" || file->attribute == "output" || file->attribute == "manual"));
    if (!writable)
        return readLocked(name).error == ENOENT ? ENOENT : EACCES;
    if (!options_.root)
        return EACCES;
    const auto value = parseDecimal(text);
    // Text that is not a plain decimal number gives EINVAL.
    if (!value)
        return EINVAL;
    if (file)
        return fanWrite(*file, *value);
    const auto count = keys_.value("#KEY");
    // The index must be below both the reported #KEY count and the real table size.
    if (!count || *value >= *count || *value >= keys_.size())
        return EINVAL;
    index_ = *value;
    return 0;
}

void FakeApplesmcTree::refuseData(std::string_view key, int error, int times)
{
    std::lock_guard lock(mutex_);
    refuse(refusedData_, key, error, times);
}

void FakeApplesmcTree::refuseWrites(std::string_view key, int error, int times)
{
    std::lock_guard lock(mutex_);
    refuse(refusedWrites_, key, error, times);
}

void FakeApplesmcTree::refuseEntry(std::string_view key, int error, int times)
{
    std::lock_guard lock(mutex_);
    refuse(refusedEntries_, key, error, times);
}

void FakeApplesmcTree::setKeyCount(std::optional<std::uint32_t> count)
{
    std::lock_guard lock(mutex_);
    keyCount_ = count;
}

void FakeApplesmcTree::refuse(Refusals& refusals, std::string_view key, int error, int times)
{
    // A zero error or zero times clears the key's refusal; a negative times never counts down, so
    // that refusal lasts until cleared.
    if (error && times != 0)
        refusals[std::string(key)] = Refusal {error, times};
    else
        refusals.erase(std::string(key));
}

int FakeApplesmcTree::refusal(Refusals& refusals, std::string_view key)
{
    const auto found = refusals.find(key);
    if (found == refusals.end())
        return 0;
    const int error = found->second.error;
    // A positive count drops by one with each refusal, and the entry is erased when the count
    // reaches zero.
    if (found->second.times > 0 && --found->second.times == 0)
        refusals.erase(found);
    return error;
}

std::optional<double> FakeApplesmcTree::value(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    return keys_.value(key);
}

bool FakeApplesmcTree::setValue(std::string_view key, double value)
{
    std::lock_guard lock(mutex_);
    return keys_.setValue(key, value);
}

std::vector<FakeApplesmcTree::Write> FakeApplesmcTree::writes() const
{
    std::lock_guard lock(mutex_);
    return writes_;
}

std::vector<std::string> FakeApplesmcTree::writtenFiles() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> files;
    // Lists only successful writes, each as file=text, such as fan1_min=1200.
    for (const auto& write : writes_)
        if (write.error == 0)
            files.push_back(write.file + "=" + write.text);
    return files;
}

void FakeApplesmcTree::clearWrites()
{
    std::lock_guard lock(mutex_);
    writes_.clear();
}

std::size_t FakeApplesmcTree::operations() const
{
    // Counts every read and write call, index writes included.
    std::lock_guard lock(mutex_);
    return operations_;
}

} // namespace SMCSim
