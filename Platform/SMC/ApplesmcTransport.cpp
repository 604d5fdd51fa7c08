/*
 * Presents the Linux applesmc or hwmon sysfs files as an SMC user client: open, call and close
 * take the mutex, and each open and call first has load() map keys for the current instance of the
 * files. As a privileged applesmc transport the map walks the driver's key index under the
 * cross-process lock; otherwise keys are built from fan, temperature and hwmon files, whose values
 * fileData encodes as SMC types. call dispatches the record's command to key information, reads,
 * index lookups or writes. Reads that time out back off per key, and restoreFans, also run on
 * destruction after a write, undoes fan changes.
 */
#include "Platform/SMC/ApplesmcTransport.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/TextUtilities.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/SMC/FanKey.h"
#include "Platform/SMC/SMCRecordFields.h"
#include "Platform/SMC/ValueCodec.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

namespace IOKit {

using namespace SMCRecordFields;

namespace {

// SMC result bytes are put in the output record while the kernel call itself succeeds, so a
// missing or refused key is told apart from a transport failure.
constexpr std::uint8_t smcKeyNotFound = 0x84;
constexpr std::uint8_t smcNotReadable = 0x85;
constexpr std::uint8_t attributeReadable = 0x80;
constexpr std::uint8_t attributeWritable = 0x40;
// Upper bound on every fan file scan: fan1 to fan10.
constexpr int maximumFans = 10;
// Seconds before a key that timed out is tried again: doubled on each failure, up to the longest.
constexpr double firstRetry = 1;
constexpr double longestRetry = 60;

// A number file's value: decimal digits and one optional line feed, as kstrtoul reads them.
std::optional<std::uint32_t> parseDecimal(std::string_view text)
{
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    return Foundation::decimalNumber<std::uint32_t>(text);
}

// A text file's one line without its line feed.
std::string firstLine(std::string text)
{
    if (text.ends_with('\n'))
        text.pop_back();
    return text;
}

std::string fanFile(int fan, std::string_view attribute)
{
    // Fans are numbered from zero here and from one in sysfs: fan 0 with "min" gives "fan1_min".
    return "fan" + std::to_string(fan + 1) + "_" + std::string(attribute);
}

std::uint32_t bigEndian32(std::string_view bytes)
{
    std::uint32_t value = 0;
    // Most significant byte first: bytes 00 00 01 2C give 300.
    for (const char byte : bytes)
        value = value << 8 | static_cast<unsigned char>(byte);
    return value;
}

// The driver's errnos for an SMC that did not answer in time.
bool answeredLate(int error) { return ApplesmcTransport::resultForErrno(error) == kIOReturnIOError; }

SMCKeys::ValueBytes valueBytes(std::string_view bytes)
{
    // Zero-filled, so a shorter answer leaves the trailing bytes at 0, and a longer one is cut to
    // the array's size.
    SMCKeys::ValueBytes value {};
    std::copy_n(bytes.begin(), std::min(bytes.size(), value.size()), value.begin());
    return value;
}

// A speed key's value as the writers send it: whole RPM ("fpe2" drops its two fraction bits).
std::optional<long> wholeRPM(std::string_view type, const SMCKeys::ValueBytes& bytes)
{
    if (type == "fpe2")
        return static_cast<long>(bytes[0]) << 6 | bytes[1] >> 2;
    if (type == "flt ") {
        const auto value = SMCKeys::ValueCodec::decode(type, bytes);
        // Non-finite and negative values, and values of a million or more, count as unreadable
        // instead of being rounded.
        if (value && std::isfinite(*value) && *value >= 0 && *value < 1e6)
            return std::lround(*value);
    }
    return std::nullopt;
}

} // namespace

// Writes are allowed only for the applesmc driver, so privileged_ is cleared for the hwmon driver
// whatever the caller passes.
ApplesmcTransport::ApplesmcTransport(std::shared_ptr<ApplesmcFiles> files, bool privileged, Driver driver,
                                     std::filesystem::path indexLock, Foundation::Clock& clock)
    : files_(std::move(files)), privileged_(privileged && driver == Driver::applesmc), driver_(driver),
      indexLock_(std::move(indexLock)), clock_(clock)
{
}

// Several labels map to the same key, so either spelling of a sensor's label finds it.
// loadFromHwmon matches both kind and label text exactly.
const std::vector<ApplesmcTransport::HwmonSensor>& ApplesmcTransport::hwmonSensors()
{
    // The labels are the kernel's, from its device-tree files for the hwmon of the Apple-silicon SMC
    // (arch/arm64/boot/dts/apple/hwmon-*.dtsi): hwmon-common.dtsi names VD0R "AC Input Voltage", which
    // hwmon-laptop.dtsi renames "Charger Input Voltage". TB0T, TCHP and TW0P are named as in mainline and,
    // "… Temperature", as in the driver's v4 patch series.
    static const std::vector<HwmonSensor> sensors {
        {"power", "Total System Power", "PSTR"},
        {"power", "AC Input Power", "PDTR"},
        {"power", "3.8 V Rail Power", "PMVR"},
        {"power", "Heatpipe Power", "PHPC"},
        {"temp", "NAND Flash Temperature", "TH0x"},
        {"temp", "Battery Hotspot", "TB0T"},
        {"temp", "Battery Hotspot Temperature", "TB0T"},
        {"temp", "Charge Regulator Temp", "TCHP"},
        {"temp", "Charge Regulator Temperature", "TCHP"},
        {"temp", "WiFi/BT Module Temp", "TW0P"},
        {"temp", "WiFi/BT Module Temperature", "TW0P"},
        {"in", "AC Input Voltage", "VD0R"},
        {"in", "Charger Input Voltage", "VD0R"},
        {"in", "Battery Voltage", "SBAV"},
        {"curr", "AC Input Current", "ID0R"},
    };
    return sensors;
}

double ApplesmcTransport::hwmonScale(std::string_view kind)
{
    // hwmon files hold integers: power in microwatts, fan speed in RPM, and temperature, voltage
    // and current in thousandths. fileData divides the file's number by this scale.
    if (kind == "power")
        return 1e6;
    return kind == "fan" ? 1 : 1000;
}

ApplesmcTransport::~ApplesmcTransport()
{
    // The fans are put back only when this transport wrote something; restoreFans takes the mutex
    // itself.
    if (privileged_ && wrote_)
        restoreFans();
}

kern_return_t ApplesmcTransport::resultForErrno(int error)
{
    // EIO, ETIMEDOUT and EBUSY become kIOReturnIOError, which answeredLate and readBytes treat as
    // a late answer worth retrying. EINVAL and ERANGE become kIOReturnBadArgument, which readBytes
    // turns into a lasting refusal of the key.
    switch (error) {
    case 0:
        return kIOReturnSuccess;
    case EINVAL:
    case ERANGE:
        return kIOReturnBadArgument;
    case EIO:
    case ETIMEDOUT:
    case EBUSY:
        return kIOReturnIOError;
    case EACCES:
    case EPERM:
    case EROFS:
        return kIOReturnNotPrivileged;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return kIOReturnNoDevice;
    default:
        return kIOReturnError;
    }
}

// maps_ rises each time a map is built or changes, so a client that compares generations knows
// when what it learnt of the keys is stale.
std::uint64_t ApplesmcTransport::generation() const { return maps_.load(); }

kern_return_t ApplesmcTransport::load()
{
    const std::uint64_t instance = files_->instance();
    // Same driver instance and a map already built: only entries that answered late and an
    // uncounted fan total are tried again, and the stored result is returned.
    if (loaded_ && instance == instance_) {
        if (!unnamed_.empty() || !fansCounted_)
            completeMap();
        return *loaded_;
    }
    // A new instance, or no map yet, drops the whole old map. The start minimums, forced fans and
    // connections are kept.
    forgetMap();
    instance_ = instance;
    // Only a finished build sets loaded_. An early return leaves it empty, so the next open or
    // call starts over.
    const auto built = [this] {
        ++maps_;
        loaded_ = kIOReturnSuccess;
        return *loaded_;
    };
    if (driver_ == Driver::macsmcHwmon) {
        // The name file only shows that the hwmon device is there; its contents are not used.
        const auto name = files_->read("name");
        if (name.error)
            return resultForErrno(name.error);
        loadFromHwmon();
        return built();
    }
    const auto count = files_->read("key_count");
    const auto keys = count.error ? std::nullopt : parseDecimal(count.bytes);
    // A count that reads but does not parse is answered as an I/O error.
    if (!keys)
        return count.error ? resultForErrno(count.error) : kIOReturnIOError;
    // Moving the index under another process would hand it that process's key, and so would moving it
    // without the lock the other root processes take.
    if (!privileged_ || !indexLock_.available()) {
        loadFromFiles();
        return built();
    }
    // Writing index 0 tests whether the driver accepts index moves from this process before the
    // full walk.
    int probe = 0;
    {
        ApplesmcIndexLock::Hold hold(indexLock_);
        if (!hold.held())
            return kIOReturnIOError; // no map yet: the next exchange tries again
        probe = files_->write("key_at_index", "0");
    }
    // When the move is refused as not permitted, the keys come from the files as for an
    // unprivileged transport. Any other probe error still goes on to the walk, where readEntry
    // deals with each entry.
    if (probe == EACCES || probe == EPERM) {
        loadFromFiles();
        return built();
    }
    // names_ is sized to the driver's count first, so keyAtIndex can tell an entry not yet named
    // (an empty name) from an index past the end.
    names_.assign(*keys, {});
    for (std::uint32_t index = 0; index < *keys; ++index)
        readEntry(index);
    readFanCount();
    return built();
}

bool ApplesmcTransport::readEntry(std::uint32_t index)
{
    // Each entry takes the lock only for its own move and three reads, so other processes can move
    // the index between entries.
    ApplesmcIndexLock::Hold hold(indexLock_);
    // A lock that is not held counts as EBUSY, which answeredLate treats as late, so completeMap
    // retries the entry.
    int error = hold.held() ? files_->write("key_at_index", std::to_string(index)) : EBUSY;
    ApplesmcFiles::Contents name;
    ApplesmcFiles::Contents type;
    ApplesmcFiles::Contents length;
    if (!error) {
        name = files_->read("key_at_index_name");
        type = files_->read("key_at_index_type");
        length = files_->read("key_at_index_data_length");
        error = name.error ? name.error : type.error ? type.error : length.error;
    }
    const auto size = parseDecimal(length.bytes);
    // A late answer keeps the index in unnamed_ for completeMap. Any other failure, or a length
    // that is not a number, gives up on the entry and leaves its name empty.
    if (error || !size) {
        if (answeredLate(error))
            unnamed_.insert(index);
        else
            unnamed_.erase(index);
        return false;
    }
    unnamed_.erase(index);
    std::string key = firstLine(name.bytes);
    std::string typeText = firstLine(type.bytes);
    key.resize(4, '\0'); // the driver prints C strings: a NUL cuts them short
    typeText.resize(4, '\0');
    names_[index] = key;
    // emplace keeps an existing entry, so when two indices give the same name the first one read
    // keeps the key, while names_ lists both.
    keys_.emplace(std::move(key), KeyInfo {index, std::move(typeText), *size, Source::index, {}, {}});
    return true;
}

void ApplesmcTransport::completeMap()
{
    bool found = false;
    // Iterates over a copy because readEntry erases from unnamed_.
    for (const std::uint32_t index : std::set(unnamed_))
        found |= readEntry(index);
    // The fan state before this pass is compared afterwards to tell whether the map changed.
    const int fans = fanCount_;
    const bool counted = fansCounted_;
    if (!counted)
        readFanCount();
    // What a client learnt of the map's keys (a key it lacked, "FNum") holds no longer.
    if (found || fansCounted_ != counted || fanCount_ != fans)
        ++maps_;
}

void ApplesmcTransport::forgetMap()
{
    loaded_.reset();
    names_.clear();
    keys_.clear();
    unnamed_.clear();
    fanCount_ = 0;
    fansCounted_ = false;
    saidKeyCount_.reset();
    refused_.clear();
    failing_.clear();
}

int ApplesmcTransport::countFanFiles()
{
    int fans = 0;
    // A fan counts while its input file exists, whatever else reading that file gives.
    while (fans < maximumFans && files_->read(fanFile(fans, "input")).error != ENOENT)
        ++fans;
    return fans;
}

void ApplesmcTransport::readFanCount()
{
    std::string bytes;
    std::optional<int> counted;
    const KeyInfo* fans = find("FNum");
    // No FNum and no entry still missing means the map is complete and has no fans. A missing FNum
    // while entries are still missing stays uncounted, since FNum may be among them.
    if (!fans && unnamed_.empty())
        counted = 0;
    else if (const kern_return_t read = fans ? data(*fans, bytes) : kIOReturnIOError; read == kIOReturnSuccess)
        counted = bytes.empty() ? 0 : std::min<int>(static_cast<unsigned char>(bytes[0]), maximumFans);
    else if (read != kIOReturnIOError)
        counted = 0; // a count the driver refuses for good
    // The count is final only once no entry is missing; until then completeMap calls this again.
    fansCounted_ = counted && unnamed_.empty();
    if (!counted) {
        // The driver counted the fans when it loaded and made their files: those stand until "FNum" reads.
        fanCount_ = countFanFiles();
    } else if (!fansCounted_) {
        fanCount_ = *counted; // a fan's keys may be among the entries still missing
    } else {
        // Fans are counted from 0 while their "Ac" key is present, so an FNum of 3 with Ac keys
        // for fans 0 and 1 only gives 2.
        fanCount_ = 0;
        while (fanCount_ < *counted && find(SMCKeys::FanKey::name(fanCount_, "Ac")))
            ++fanCount_;
    }
    if (fansCounted_ && fanCount_ < *counted) {
        // A fan without keys would make a row of nothing.
        Foundation::Console::print("FNum counts " + std::to_string(*counted) + " fans, " + std::to_string(fanCount_)
                                   + " of them have keys: only those are listed.");
        // FNum becomes a constant holding the listed count at the same index, so clients that read
        // it agree with the keys. fans is set here, since a missing FNum made the count 0.
        keys_["FNum"] =
            KeyInfo {fans->index, "ui8 ", 1, Source::constant, {}, std::string(1, static_cast<char>(fanCount_))};
    }
    // The minimums of the first map: a map built again after the driver was reloaded keeps them.
    for (int fan = 0; fan < fanCount_; ++fan)
        if (const KeyInfo* minimum = find(SMCKeys::FanKey::name(fan, "Mn"));
            minimum && !startMinimum_.contains(fan) && data(*minimum, bytes) == 0)
            startMinimum_.emplace(fan, bytes);
}

void ApplesmcTransport::loadFromFiles()
{
    // add overwrites any entry of the same name. Every index is 0 until finishFileKeys numbers
    // them.
    const auto add = [this](std::string key, std::string type, std::uint32_t length, Source source, std::string file,
                            std::string bytes = {}) {
        keys_[std::move(key)] = KeyInfo {0, std::move(type), length, source, std::move(file), std::move(bytes)};
    };
    int files = 0; // the fans the driver made files for: those "FNum" counts
    int found = 0; // up to the last fan whose speed key the driver finds
    for (; files < maximumFans; ++files) {
        const int error = files_->read(fanFile(files, "input")).error;
        if (error == ENOENT)
            break;
        if (error != EINVAL)
            found = files + 1;
    }
    // The driver finds no key for a fan counted after the ones it reads. Where it reads none (four-byte fan
    // keys on a driver without T2 support) every fan stays, to show that it cannot be read.
    const int fans = found > 0 ? found : files;
    // FNum keeps the number of fan files even when fewer fans get keys, and readFanCount lowers
    // it. Example: fan1_input reads and fan2_input gives EINVAL, so files is 2, found is 1 and
    // fans is 1; FNum starts at 2, and readFanCount replaces it with 1 and prints the difference.
    add("FNum", "ui8 ", 1, Source::constant, {}, std::string(1, static_cast<char>(files)));
    for (int fan = 0; fan < fans; ++fan) {
        for (const auto& [suffix, attribute] :
             {std::pair {"Ac", "input"}, {"Mn", "min"}, {"Mx", "max"}, {"Sf", "safe"}, {"Tg", "output"}})
            add(SMCKeys::FanKey::name(fan, suffix), "fpe2", 2, Source::fanSpeed, fanFile(fan, attribute));
        // Only a label file that exists gives an ID key; fileData pads its text to 16 bytes.
        if (files_->read(fanFile(fan, "label")).error != ENOENT)
            add(SMCKeys::FanKey::name(fan, "ID"), "{fds", 16, Source::fanLabel, fanFile(fan, "label"));
    }
    // A manual bit the SMC did not give in time is read again, as any other key.
    if (const int error = files > 0 ? files_->read(fanFile(0, "manual")).error : ENOENT;
        error == 0 || answeredLate(error))
        add("FS! ", "ui16", 2, Source::mask, {});
    // Temperature channels are numbered from 1 and scanned up to the first label that fails to
    // read, so a gap ends the scan.
    for (int number = 1;; ++number) {
        const auto label = files_->read("temp" + std::to_string(number) + "_label");
        if (label.error)
            break;
        std::string key = firstLine(label.bytes);
        key.resize(4, '\0');
        // Each temperature key is named by the first four characters of its label and read as sp78
        // from the matching input file.
        add(std::move(key), "sp78", 2, Source::temperature, "temp" + std::to_string(number) + "_input");
    }
    finishFileKeys();
}

void ApplesmcTransport::loadFromHwmon()
{
    constexpr int channels = 32;
    // Every channel number below 32 is tried for each kind, skipping gaps. A label that is not in
    // hwmonSensors gives no key.
    for (const std::string_view kind : {"temp", "in", "curr", "power"})
        for (int number = 0; number < channels; ++number) {
            const std::string channel = std::string(kind) + std::to_string(number);
            const auto label = files_->read(channel + "_label");
            if (label.error)
                continue;
            const std::string text = firstLine(label.bytes);
            for (const auto& sensor : hwmonSensors())
                if (sensor.kind == kind && sensor.label == text)
                    keys_[std::string(sensor.key)] =
                        KeyInfo {0, "flt ", 4, Source::hwmon, channel + "_input", {}, hwmonScale(kind)};
        }
    int fans = 0;
    // Fans run from fan1 while their input file exists. Each of Ac, Mn, Mx and Tg is listed only
    // if its file exists.
    while (fans < maximumFans && files_->read(fanFile(fans, "input")).error != ENOENT) {
        for (const auto& [suffix, attribute] :
             {std::pair {"Ac", "input"}, {"Mn", "min"}, {"Mx", "max"}, {"Tg", "target"}})
            if (files_->read(fanFile(fans, attribute)).error != ENOENT)
                keys_[SMCKeys::FanKey::name(fans, suffix)] =
                    KeyInfo {0, "flt ", 4, Source::hwmon, fanFile(fans, attribute), {}, 1};
        // The driver's label names the fan, as its "ID" text does.
        if (files_->read(fanFile(fans, "label")).error != ENOENT)
            keys_[SMCKeys::FanKey::name(fans, "ID")] =
                KeyInfo {0, "{fds", 16, Source::fanLabel, fanFile(fans, "label"), {}, 1};
        ++fans;
    }
    // FNum counts the fans that have an input file, with keys or without.
    keys_["FNum"] = KeyInfo {0, "ui8 ", 1, Source::constant, {}, std::string(1, static_cast<char>(fans))};
    finishFileKeys();
}

void ApplesmcTransport::finishFileKeys()
{
    // One more than the keys so far, to count #KEY itself: with 20 keys listed, #KEY reads 21,
    // stored most significant byte first.
    const auto count = static_cast<std::uint32_t>(keys_.size() + 1);
    keys_["#KEY"] = KeyInfo {
        0, "ui32", 4, Source::constant, {}, {char(count >> 24), char(count >> 16), char(count >> 8), char(count)}, 1};
    // Indices follow the map's iteration order. forgetMap emptied names_, so indices start at 0
    // and keyAtIndex answers each one.
    for (auto& [key, info] : keys_) {
        info.index = static_cast<std::uint32_t>(names_.size());
        names_.push_back(key);
    }
    // Fans are counted after the indices are set, so an FNum that readFanCount replaces keeps its
    // index.
    readFanCount();
}

kern_return_t ApplesmcTransport::fileData(const KeyInfo& info, std::string& bytes)
{
    // Constants such as FNum and #KEY answer with the bytes stored at load.
    if (info.source == Source::constant) {
        bytes = info.bytes;
        return kIOReturnSuccess;
    }
    if (info.source == Source::mask) {
        // One bit per fan, with fan 0 the lowest: fan1_manual reading 1 and fan2_manual reading 0
        // give 0x0001, sent as bytes 00 01. One fan's unreadable or non-numeric file fails the
        // whole mask.
        std::uint16_t bits = 0;
        for (int fan = 0; fan < fanCount_; ++fan) {
            const auto manual = files_->read(fanFile(fan, "manual"));
            const auto value = parseDecimal(manual.bytes);
            if (manual.error || !value)
                return resultForErrno(manual.error ? manual.error : EIO);
            bits |= static_cast<std::uint16_t>((*value ? 1u : 0u) << fan);
        }
        bytes = {char(bits >> 8), char(bits)};
        return kIOReturnSuccess;
    }
    const auto contents = files_->read(info.file);
    if (contents.error)
        return resultForErrno(contents.error);
    if (info.source == Source::fanLabel) {
        // Four NUL bytes come before the label's text, and the result is padded or cut to the
        // key's 16 bytes, so at most 12 label characters fit.
        bytes = std::string(4, '\0') + firstLine(contents.bytes);
        bytes.resize(info.length, '\0');
        return kIOReturnSuccess;
    }
    const std::string text = firstLine(contents.bytes);
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole line must be a decimal long. Anything else answers kIOReturnIOError, which
    // readBytes backs off like a timeout.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return kIOReturnIOError;
    if (info.source == Source::hwmon) {
        // hwmon integers are scaled to units and sent as a 4-byte float: 45250 in a temp file
        // gives 45.25.
        const auto encoded = SMCKeys::ValueCodec::encode("flt ", static_cast<double>(value) / info.scale);
        bytes.assign(encoded->begin(), encoded->begin() + 4);
        return kIOReturnSuccess;
    }
    // Temperature files hold thousandths of a degree (45250 gives 45.25 as sp78). Fan files hold
    // whole RPM, encoded as fpe2.
    const auto encoded = info.source == Source::temperature
                             ? SMCKeys::ValueCodec::encode("sp78", static_cast<double>(value) / 1000)
                             : SMCKeys::ValueCodec::encode("fpe2", static_cast<double>(value));
    bytes.assign(encoded->begin(), encoded->begin() + 2);
    return kIOReturnSuccess;
}

const ApplesmcTransport::KeyInfo* ApplesmcTransport::find(std::string_view key) const
{
    const auto found = keys_.find(key);
    return found == keys_.end() ? nullptr : &found->second;
}

kern_return_t ApplesmcTransport::data(const KeyInfo& info, std::string& bytes)
{
    // Cleared first, so a failed read leaves no bytes behind.
    bytes.clear();
    if (info.source != Source::index)
        return fileData(info, bytes);
    // Keys from the index need the lock across both the move and the read, or another process
    // could move the index in between.
    ApplesmcIndexLock::Hold hold(indexLock_);
    if (!hold.held())
        return kIOReturnIOError; // the index stays where another process may have put it
    if (const int error = files_->write("key_at_index", std::to_string(info.index)))
        return resultForErrno(error);
    auto contents = files_->read("key_at_index_data");
    if (contents.error)
        return resultForErrno(contents.error);
    if (contents.bytes.size() != info.length)
        return kIOReturnBadArgument; // the driver's length check, as it refuses a mismatch
    bytes = std::move(contents.bytes);
    return kIOReturnSuccess;
}

std::optional<double> ApplesmcTransport::speed(int fan, std::string_view suffix)
{
    const std::string key = SMCKeys::FanKey::name(fan, suffix);
    const KeyInfo* info = find(key);
    std::string bytes;
    // No key, a failed read, or a type other than fpe2 or flt all give no speed.
    if (!info || data(*info, bytes) != kIOReturnSuccess)
        return std::nullopt;
    const auto rpm = wholeRPM(info->type, valueBytes(bytes));
    return rpm ? std::optional<double>(*rpm) : std::nullopt;
}

std::optional<std::uint16_t> ApplesmcTransport::mask()
{
    const KeyInfo* info = find("FS! ");
    std::string bytes;
    // A key of any length other than two bytes is not read as a mask.
    if (!info || info->length != 2 || data(*info, bytes) != kIOReturnSuccess)
        return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]));
}

kern_return_t ApplesmcTransport::open(std::uint32_t type, std::uint32_t& connection)
{
    // The mutex serialises open, close, call and restoreFans; the index lock and the map's state
    // rely on that.
    std::lock_guard lock(mutex_);
    connection = 0;
    // Only connection type 0 is served.
    if (type != 0)
        return kIOReturnUnsupported;
    if (const kern_return_t result = load(); result != kIOReturnSuccess)
        return result;
    // Each open takes a new number from the counter. close removes it, and call refuses it
    // afterwards.
    connection = ++lastConnection_;
    connections_.insert(connection);
    return kIOReturnSuccess;
}

kern_return_t ApplesmcTransport::close(std::uint32_t connection)
{
    std::lock_guard lock(mutex_);
    return connections_.erase(connection) ? kIOReturnSuccess : MACH_SEND_INVALID_DEST;
}

kern_return_t ApplesmcTransport::call(std::uint32_t connection, std::uint32_t selector, const SMCRecord& input,
                                      SMCRecord& output)
{
    std::lock_guard lock(mutex_);
    // Zeroed first, so every early return answers an empty record. It is zeroed again on failure,
    // so no partial answer is left.
    output.fill(0);
    if (!connections_.contains(connection))
        return MACH_SEND_INVALID_DEST;
    if (selector != kSMCUserClientSelector)
        return kIOReturnBadArgument;
    // The driver loaded again since the last exchange: its keys are mapped afresh first.
    if (const kern_return_t result = load(); result != kIOReturnSuccess)
        return result;
    const std::string key = fourCC(loadLE(input, keyOffset));
    kern_return_t result = kIOReturnUnsupported;
    // Unknown commands keep kIOReturnUnsupported.
    switch (input[commandOffset]) {
    case commandKeyInfo:
        result = keyInformation(key, output);
        break;
    case commandReadBytes:
        result = readBytes(key, loadLE(input, dataSizeOffset), output);
        break;
    case commandKeyAtIndex:
        result = keyAtIndex(loadLE(input, data32Offset), output);
        break;
    case commandWriteBytes:
        result = writeBytes(key, loadLE(input, dataSizeOffset), input);
        break;
    default:
        break;
    }
    if (result != kIOReturnSuccess)
        output.fill(0);
    return result;
}

kern_return_t ApplesmcTransport::keyInformation(std::string_view key, SMCRecord& output)
{
    const KeyInfo* info = find(key);
    if (!info) {
        // A missing key is an SMC-level answer carried in the result byte, while the kernel call
        // itself succeeds.
        output[resultOffset] = smcKeyNotFound;
        return kIOReturnSuccess;
    }
    if (refused_.contains(key)) {
        output[resultOffset] = smcNotReadable;
        return kIOReturnSuccess;
    }
    // Writable is reported only for the keys writeBytes routes on the applesmc driver: fan
    // minimums, targets, modes and FS!. The privilege check comes at the write itself.
    const bool routed = driver_ == Driver::applesmc
                        && (SMCKeys::FanKey::fanOf(key, "Mn") || SMCKeys::FanKey::fanOf(key, "Tg")
                            || SMCKeys::FanKey::fanOf(key, "Md") || key == "FS! ");
    storeLE(output, dataSizeOffset, info->length);
    storeLE(output, dataTypeOffset, fourCC(info->type));
    output[attributesOffset] = static_cast<std::uint8_t>(attributeReadable | (routed ? attributeWritable : 0));
    return kIOReturnSuccess;
}

kern_return_t ApplesmcTransport::readBytes(std::string_view key, std::uint32_t size, SMCRecord& output)
{
    const KeyInfo* info = find(key);
    if (!info || refused_.contains(key)) {
        output[resultOffset] = info ? smcNotReadable : smcKeyNotFound;
        return kIOReturnSuccess;
    }
    // The root helper's writes decide from its mode keys: those are read at each asking.
    const bool waits = !privileged_ || (key != "FS! " && !SMCKeys::FanKey::fanOf(key, "Md"));
    // Keys that do not wait skip the failing_ lookup, so their I/O errors are returned as they
    // come.
    const auto failing = waits ? failing_.find(key) : failing_.end();
    const double now = clock_.now();
    // Within a key's wait, the driver is not asked at all.
    if (failing != failing_.end() && now < failing->second.at)
        return kIOReturnNotReady;
    std::string bytes;
    const kern_return_t result = data(*info, bytes);
    // A bad argument, from a length mismatch or EINVAL or ERANGE, refuses the key for good. Later
    // reads and key information then answer not readable without asking the driver, until the map
    // is forgotten.
    if (result == kIOReturnBadArgument)
        refused_.emplace(key);
    // No answer in time: the first failure is reported, the later ones wait longer each.
    if (result == kIOReturnIOError && waits && failing == failing_.end()) {
        // Timeline: a failure at t=0 retries from t=1; a failure then waits 2 seconds (to t=3),
        // then 4 (to t=7), and so on, capped at 60 seconds.
        failing_.emplace(key, Retry {now + firstRetry, firstRetry});
        return result;
    }
    if (result == kIOReturnIOError && waits) {
        failing->second.wait = std::min(2 * failing->second.wait, longestRetry);
        failing->second.at = now + failing->second.wait;
        // Later failures answer not ready instead of an I/O error, so only the first one is
        // reported as a failure.
        return kIOReturnNotReady;
    }
    if (result != kIOReturnSuccess)
        return result;
    if (failing != failing_.end()) {
        Foundation::Console::print("The SMC key " + Foundation::UTF8::fromLatin1(key) + " reads again.");
        failing_.erase(failing);
    }
    // Copies at most 32 bytes, and no more than were asked for or read.
    std::copy_n(bytes.begin(), std::min<std::size_t>({size, bytes.size(), 32}), output.begin() + bytesOffset);
    // Only a #KEY read through the driver's index is checked against the map's size; the one built
    // from files counts the map itself.
    if (key == "#KEY" && info->source == Source::index && bytes.size() == 4 && bigEndian32(bytes) != names_.size())
        keyCountDiffers(bigEndian32(bytes));
    return kIOReturnSuccess;
}

void ApplesmcTransport::keyCountDiffers(std::uint32_t count)
{
    // The driver counting otherwise too: its table changed under the map.
    const auto file = files_->read("key_count");
    // When the driver's own count also differs from the map, its table changed, and the map is
    // rebuilt at once.
    const auto driver = file.error ? std::nullopt : parseDecimal(file.bytes);
    if (driver && *driver != names_.size()) {
        forgetMap();
        load();
        return;
    }
    // Each distinct count is printed once, until forgetMap clears it on a rebuild.
    if (saidKeyCount_ == count)
        return;
    saidKeyCount_ = count;
    Foundation::Console::print("#KEY counts " + std::to_string(count) + " keys, the applesmc driver "
                               + std::to_string(names_.size()) + ": the driver's are listed.");
}

kern_return_t ApplesmcTransport::keyAtIndex(std::uint32_t index, SMCRecord& output)
{
    if (index >= names_.size())
        return kIOReturnBadArgument; // the driver refuses an index at or past the count
    // An entry that could not be read, late or refused, has an empty name and answers an I/O
    // error.
    if (names_[index].empty())
        return kIOReturnIOError;
    storeLE(output, keyOffset, fourCC(names_[index]));
    return kIOReturnSuccess;
}

kern_return_t ApplesmcTransport::writeBytes(std::string_view key, std::uint32_t size, const SMCRecord& input)
{
    if (!privileged_)
        return kIOReturnNotPrivileged;
    const KeyInfo* info = find(key);
    if (!info) {
        return kIOReturnSuccess; // as the SMC answers a key it does not have; nothing is written
    }
    const auto minimum = SMCKeys::FanKey::fanOf(key, "Mn");
    const auto target = SMCKeys::FanKey::fanOf(key, "Tg");
    const auto mode = SMCKeys::FanKey::fanOf(key, "Md");
    const auto fan = minimum ? minimum : target ? target : mode;
    // Only FS! and the Mn, Tg and Md keys of a counted fan have a sysfs file to write; anything
    // else answers not privileged.
    if (key != "FS! " && !(fan && *fan < fanCount_))
        return kIOReturnNotPrivileged; // no route in the driver
    if (size != info->length)
        return kIOReturnBadArgument;
    // Set before the write is tried, so even a failed write makes the destructor run restoreFans.
    wrote_ = true;
    if (key == "FS! ")
        return writeMask(input);
    if (mode) {
        const std::uint8_t value = input[bytesOffset];
        // The mode byte must be 0 or 1, and it becomes the manual file's 0 or 1.
        return value > 1 ? kIOReturnBadArgument : writeManual(*mode, value == 1);
    }
    return writeSpeed(*fan, minimum.has_value(), *info, input);
}

kern_return_t ApplesmcTransport::writeSpeed(int fan, bool minimum, const KeyInfo& info, const SMCRecord& input)
{
    SMCKeys::ValueBytes bytes {};
    std::copy_n(input.begin() + bytesOffset, bytes.size(), bytes.begin());
    const auto rpm = wholeRPM(info.type, bytes);
    if (!rpm)
        return kIOReturnNotPrivileged; // the driver writes only these two types
    // The driver and the SMC check nothing: the fan's range is held here.
    std::optional<double> lowest;
    if (minimum) {
        // A minimum may not go below the fan's minimum from the first map. A target must lie
        // between the current Mn and Mx. Example: a start minimum of 1200 and an Mx of 6000 refuse
        // a minimum of 1000, and with Mn at 2000 a target of 1500 is refused.
        if (const auto start = startMinimum_.find(fan); start != startMinimum_.end())
            lowest = wholeRPM(info.type, valueBytes(start->second));
    } else {
        lowest = speed(fan, "Mn");
    }
    const auto highest = speed(fan, "Mx");
    // Bounds that cannot be read refuse the write with an I/O error.
    if (!lowest || !highest)
        return kIOReturnIOError;
    if (*rpm < *lowest || *rpm > *highest)
        return kIOReturnBadArgument;
    // The RPM is written as decimal text to fanN_min or fanN_output.
    return resultForErrno(files_->write(fanFile(fan, minimum ? "min" : "output"), std::to_string(*rpm)));
}

kern_return_t ApplesmcTransport::writeMask(const SMCRecord& input)
{
    const auto wanted = static_cast<std::uint16_t>(input[bytesOffset] << 8 | input[bytesOffset + 1]);
    // Any bit at or above fanCount_ refuses the whole mask: with 2 fans, 0x0004 >> 2 is 1.
    if (wanted >> fanCount_)
        return kIOReturnBadArgument; // a bit of a fan the machine does not have
    const auto current = mask();
    // Every fan's bit is written that is not known to stand: the first failure is the answer.
    kern_return_t answer = kIOReturnSuccess;
    for (int fan = 0; fan < fanCount_; ++fan) {
        const bool forced = (wanted >> fan) & 1;
        // When the current mask reads, fans already in the wanted mode are not written; an
        // unreadable mask writes every fan.
        if (current && ((*current >> fan) & 1) == forced)
            continue;
        // Every fan is tried even after a failure, and the first failure is the one kept.
        if (const kern_return_t result = writeManual(fan, forced); answer == kIOReturnSuccess)
            answer = result;
    }
    return answer;
}

kern_return_t ApplesmcTransport::writeManual(int fan, bool forced)
{
    const kern_return_t result = resultForErrno(files_->write(fanFile(fan, "manual"), forced ? "1" : "0"));
    // forced_ records the fans this transport forced, so restoreFans releases them even when their
    // mode cannot be read back.
    if (result == kIOReturnSuccess && forced)
        forced_.insert(fan);
    else if (result == kIOReturnSuccess)
        forced_.erase(fan);
    return result;
}

std::vector<int> ApplesmcTransport::restoreFans()
{
    std::lock_guard lock(mutex_);
    std::vector<int> written;
    // load() rebuilds the map if the driver was reloaded. startMinimum_ outlives that, so the
    // first map's minimums are the ones restored.
    if (!privileged_ || load() != kIOReturnSuccess)
        return written;
    const bool hasMask = find("FS! ") != nullptr;
    const auto bits = mask();
    for (int fan = 0; fan < fanCount_; ++fan) {
        bool touched = false;
        std::string bytes;
        // A mode that cannot be read counts as forced.
        const KeyInfo* mode = find(SMCKeys::FanKey::name(fan, "Md"));
        // A fan goes back to automatic if this transport forced it, if its Md key is unreadable or
        // non-zero, or if FS! exists and either cannot be read or has the fan's bit set.
        const bool modeForced = mode && (data(*mode, bytes) != kIOReturnSuccess || bytes.empty() || bytes[0] != 0);
        const bool maskForced = hasMask && (!bits || ((*bits >> fan) & 1));
        if (forced_.contains(fan) || modeForced || maskForced)
            touched = writeManual(fan, false) == kIOReturnSuccess;
        const auto start = startMinimum_.find(fan);
        const KeyInfo* minimum = find(SMCKeys::FanKey::name(fan, "Mn"));
        // The minimum is rewritten only when the current Mn reads and differs from the start
        // bytes.
        if (start != startMinimum_.end() && minimum && data(*minimum, bytes) == kIOReturnSuccess
            && bytes != start->second)
            if (const auto rpm = wholeRPM(minimum->type, valueBytes(start->second)))
                touched |= files_->write(fanFile(fan, "min"), std::to_string(*rpm)) == 0;
        // A fan counts as written if releasing its mode or restoring its minimum succeeded.
        if (touched)
            written.push_back(fan);
    }
    return written;
}

} // namespace IOKit
