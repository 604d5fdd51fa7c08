/*
 * Talks to the AppleSMC service through an IOKit registry: keys are packed into SMCKeyData records
 * and sent with call(), which also reconnects after a lost device and prints once when reading
 * stops or resumes. Reads go through read(), which caches each key's size and type per connection
 * generation, retries once if the SMC restarted mid-read, and, while a read scope is open, lets
 * concurrent readers of one key share a single exchange. Failures are remembered per key so
 * repeated timeouts print once and isUnreadable can answer. The fan and byte writers read a key
 * first to learn its size and type, then write bytes shaped for it.
 */
#include "Classes/Sensors/SMC.h"

#include "Classes/Sensors/SMCDataType.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/NumberText.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/SMC/FanKey.h"
#include "Platform/SMC/MachError.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace Aerlo {

using Foundation::Console;
using Foundation::NumberText;

namespace {

// The SMC's result for a key it does not have.
constexpr std::uint8_t keyNotFound = 0x84;
// The SMC's result for a key it has but will not read.
constexpr std::uint8_t keyNotReadable = 0x85;

// A whole number held in a double, written without a fraction.
std::string wholeNumber(double value)
{
    // Fixed notation with no fraction; the largest finite double needs 309 digits, within the
    // buffer.
    char text[400];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 0).ptr);
}

bool allZero(const std::array<std::uint8_t, 32>& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The fan's key, or nothing (with a printed line) for an index without keys.
std::optional<std::string> checkedFanKey(int fan, std::string_view suffix)
{
    // Refusing indices above 9 also keeps setFanMode's 1u << fan inside the 16-bit forced mask.
    if (fan < 0 || fan > 9) {
        Console::print("Refused fan index " + NumberText::decimal(fan) + ": fans are numbered 0 to 9");
        return std::nullopt;
    }
    return SMC::fanKey(fan, suffix);
}

// The fan's key for writing `rpm`, or nothing (with a printed line) for a bad index or a speed below 0.
std::optional<std::string> speedKey(int fan, std::string_view suffix, int rpm)
{
    auto key = checkedFanKey(fan, suffix);
    // The speed check runs only when the index passed, so a bad index prints one line, not two.
    if (key && rpm < 0) {
        Console::print("Refused fan speed " + NumberText::decimal(rpm) + ": below 0");
        return std::nullopt;
    }
    return key;
}

bool inRange(std::string_view key, int value, int high)
{
    if (value >= 0 && value <= high)
        return true;
    Console::print("Refused value " + NumberText::decimal(value) + " for " + SMC::latin1ToUTF8(key) + ": outside 0 to "
                   + NumberText::decimal(high));
    return false;
}

std::array<std::uint8_t, 4> floatBytes(float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // The float's bits in little-endian order; 1000.0f has bits 0x447A0000 and gives the bytes 00
    // 00 7A 44.
    return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
}

bool isByteType(const std::string& type) { return type == "hex_" || type == "ui8 "; }

} // namespace

std::function<void(void* storage)> SMC::sharedMaker(std::shared_ptr<IOKit::ServiceRegistry> registry)
{
    return [registry = std::move(registry)](void* storage) {
        // Placement-constructs into the SharedInstance's storage; a null registry goes through the
        // default constructor and its default registry.
        SMC* smc = registry ? new (storage) SMC(registry) : new (storage) SMC();
        // Marks the shared instance so its destructor stays silent about a failed close.
        smc->isShared_ = true;
    };
}

Foundation::SharedInstance<SMC>& SMC::sharedInstance()
{
    static Foundation::SharedInstance<SMC> instance(sharedMaker(nullptr));
    return instance;
}

SMC& SMC::shared() { return sharedInstance().get(); }

void SMC::resetForTesting(std::shared_ptr<IOKit::ServiceRegistry> registry)
{
    // The replacement maker carries the given registry, so tests can swap the IOKit layer under
    // shared().
    sharedInstance().resetForTesting(sharedMaker(std::move(registry)));
}

std::string SMC::fanKey(int fan, std::string_view suffix) { return SMCKeys::FanKey::name(fan, suffix); }

SMC::SMC() : SMC(IOKit::ServiceRegistry::defaultRegistry()) {}

SMC::SMC(std::shared_ptr<IOKit::ServiceRegistry> registry) : registry_(std::move(registry)) { open(); }

SMC::~SMC()
{
    // Nothing to close when connecting never succeeded or close already ran.
    if (conn == 0)
        return;
    const kern_return_t result = close();
    if (result != IOKit::kIOReturnSuccess && !isShared_)
        Console::print("error close smc connection: " + errorText(result));
}

void SMC::open()
{
    std::lock_guard lock(openMutex_);
    // Only a missing device is treated as an outage to reopen later in call(); other failures
    // leave conn at 0 with no retry.
    if (connect(false) == IOKit::kIOReturnNoDevice) {
        outage_ = IOKit::kIOReturnNoDevice;
        reopens_ = true;
    }
}

kern_return_t SMC::connect(bool quiet)
{
    // Reset before anything can fail, so a failed connect never leaves an old handle or its cached
    // key information.
    conn = 0;
    forgetKeyInfo();
    const auto fail = [&](const std::string& line, kern_return_t result) {
        if (!quiet)
            Console::print(line);
        return result;
    };
    const auto matching = registry_->serviceMatching("AppleSMC");
    IOKit::io_iterator_t iterator = 0;
    kern_return_t result = registry_->getMatchingServices(matching, iterator);
    if (result != IOKit::kIOReturnSuccess)
        return fail("Error IOServiceGetMatchingServices(): " + errorText(result), result);
    const IOKit::io_service_t device = registry_->iteratorNext(iterator);
    // The iterator is released before the device is checked, so no path keeps it; only the first
    // matching service is used.
    registry_->objectRelease(iterator);
    if (device == 0)
        return fail("Error IOIteratorNext(): " + errorText(IOKit::kIOReturnSuccess), IOKit::kIOReturnNotFound);
    IOKit::io_connect_t opened = 0;
    result = registry_->serviceOpen(device, 0, opened);
    registry_->objectRelease(device);
    if (result != IOKit::kIOReturnSuccess)
        return fail("Error IOServiceOpen(): " + errorText(result), result);
    conn = opened;
    return IOKit::kIOReturnSuccess;
}

kern_return_t SMC::close()
{
    // Stops call() from reconnecting after a close.
    reopens_ = false;
    // The handle is spent whatever the code.
    const kern_return_t result = registry_->serviceClose(conn);
    conn = 0;
    forgetKeyInfo();
    return result;
}

std::uint32_t SMC::keyCode(std::string_view key)
{
    std::uint32_t code = 0;
    // Big-endian packing: the first character ends in the top byte, and keyString reverses it for
    // four characters; a longer key would shift its first characters out.
    for (const char c : key)
        code = (code << 8) + static_cast<unsigned char>(c);
    return code;
}

std::string SMC::keyString(std::uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

std::string SMC::errorText(kern_return_t code, std::string_view fallback)
{
    const std::string text = IOKit::machErrorString(code);
    // Empty or non-ASCII text from machErrorString gives way to the fallback.
    const bool ascii = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
    });
    return ascii ? text : std::string(fallback);
}

std::string SMC::latin1ToUTF8(std::string_view bytes) { return Foundation::UTF8::fromLatin1(bytes); }

kern_return_t SMC::call(const SMCKeyData& input, SMCKeyData& output)
{
    const SMCKeyData::Bytes in = input.serialise();
    SMCKeyData::Bytes out {};
    std::size_t outSize = out.size();
    // Reconnects lazily, checked again under openMutex_ so only one thread connects; quiet, since
    // open already printed why it failed.
    if (conn == 0 && reopens_) {
        std::lock_guard lock(openMutex_);
        if (conn == 0 && reopens_ && connect(true) == IOKit::kIOReturnSuccess)
            reopens_ = false;
        if (conn == 0) {
            // The zero-filled buffer is parsed so the caller's output never holds earlier data.
            output = SMCKeyData::parse(out);
            return IOKit::kIOReturnNoDevice; // still out: its line was printed
        }
    }
    const kern_return_t result = registry_->connectCallStructMethod(conn, IOKit::kSMCUserClientSelector, in.data(),
                                                                    in.size(), out.data(), &outSize);
    output = SMCKeyData::parse(out);
    const bool gone = result == IOKit::kIOReturnNoDevice;
    // A lost device invalidates cached key sizes and types.
    if (gone)
        forgetKeyInfo();
    // Acts only on a change of state: losing the device stores its code and prints once; the first
    // success after an outage clears it and prints once. Steady success or steady loss prints
    // nothing.
    if (gone != (outage_.load() != IOKit::kIOReturnSuccess)) {
        const kern_return_t before = outage_.exchange(gone ? result : IOKit::kIOReturnSuccess);
        if (gone && before == IOKit::kIOReturnSuccess)
            Console::print("The SMC cannot be read: " + errorText(result));
        else if (!gone && before != IOKit::kIOReturnSuccess)
            Console::print("The SMC can be read again.");
    }
    return result;
}

std::optional<kern_return_t> SMC::outage() const
{
    const kern_return_t code = outage_.load();
    return code == IOKit::kIOReturnSuccess ? std::nullopt : std::optional(code);
}

std::uint64_t SMC::generation() const { return registry_->connectionGeneration(conn); }

void SMC::printReadFailure(const std::string& line, std::string_view key, kern_return_t result)
{
    // During an outage call() has already said the SMC cannot be read, so per-key lines are held
    // back.
    if (outage())
        return;
    if (result == IOKit::kIOReturnIOError || result == IOKit::kIOReturnNotReady) {
        // Said at the first failure, for every reader of it, until the key reads again.
        std::lock_guard lock(unreadableMutex_);
        const auto found = late_.find(key);
        // Not-ready is never printed; an I/O error prints once per key, tracked by the flag read()
        // created in late_, until a successful read erases the entry.
        if (result == IOKit::kIOReturnNotReady || (found != late_.end() && found->second))
            return;
        if (found != late_.end())
            found->second = true;
    }
    Console::print(line);
}

kern_return_t SMC::read(SMCVal& value)
{
    // SMC keys are four characters; anything else is refused before touching the scope state.
    if (value.key.size() != 4)
        return IOKit::kIOReturnBadArgument;
    std::unique_lock lock(readScopeMutex_);
    // Another reader of the scope reading the key now: its result is this one's.
    readScopeChanged_.wait(lock, [&] {
        const auto found = sharedReads_.find(value.key);
        return found == sharedReads_.end() || found->second.done;
    });
    if (const auto found = sharedReads_.find(value.key); found != sharedReads_.end()) {
        value = found->second.value;
        return found->second.result;
    }
    // Outside any scope no entry is made, so every read goes to the SMC.
    if (readScopes_ > 0)
        sharedReads_.emplace(value.key, SharedRead {});
    // The exchange runs unlocked so reads of other keys are not held up.
    lock.unlock();
    const kern_return_t result = readFromSMC(value);
    {
        // A key the SMC did not answer in time stays unreadable until it reads again.
        const bool late = result == IOKit::kIOReturnIOError || result == IOKit::kIOReturnNotReady;
        std::lock_guard unreadable(unreadableMutex_);
        if (late)
            late_.try_emplace(value.key, false);
        else if (result == IOKit::kIOReturnSuccess)
            late_.erase(value.key);
    }
    lock.lock();
    // Only an entry still pending is filled; one erased by a write or by the last scope closing
    // stays gone.
    if (const auto found = sharedReads_.find(value.key); found != sharedReads_.end() && !found->second.done) {
        found->second = SharedRead {result, value, true};
        readScopeChanged_.notify_all();
    }
    return result;
}

kern_return_t SMC::readFromSMC(SMCVal& value)
{
    for (int attempt = 0;; ++attempt) {
        // Taken before the key information so a restart during the exchange can be noticed.
        const std::uint64_t generation = registry_->connectionGeneration(conn);
        KeyInfo info;
        kern_return_t result = keyInfo(value.key, generation, info);
        if (result != IOKit::kIOReturnSuccess)
            return result;
        value.dataSize = info.dataSize;
        value.dataType = info.dataType;
        // It cannot appear while the connection lasts; its read would answer "no such key" with no bytes.
        if (info.missing)
            return IOKit::kIOReturnSuccess;

        SMCKeyData input;
        SMCKeyData output;
        input.key = keyCode(value.key);
        input.dataSize = value.dataSize;
        input.command = static_cast<std::uint8_t>(SMCCommand::readBytes);
        // After a restart on the first attempt the loop fetches key information again under the
        // new generation; a second restart is not retried.
        result = call(input, output);
        // The SMC restarted under the read: its information may have changed.
        if (attempt == 0 && registry_->connectionGeneration(conn) != generation)
            continue;
        if (result != IOKit::kIOReturnSuccess)
            return result;
        // dataSize is at most 32, held so by keyInfo, so the copy stays within both 32-byte
        // arrays.
        std::copy_n(output.bytes.begin(), value.dataSize, value.bytes.begin());
        return IOKit::kIOReturnSuccess;
    }
}

kern_return_t SMC::keyInfo(const std::string& key, std::uint64_t generation, KeyInfo& info)
{
    {
        std::lock_guard lock(keyInfoMutex_);
        // A new generation empties the cache before any lookup, so sizes learned on an earlier
        // connection are never served.
        if (keyInfoGeneration_ != generation) {
            keyInfo_.clear();
            keyInfoGeneration_ = generation;
        } else if (const auto found = keyInfo_.find(key); found != keyInfo_.end()) {
            info = found->second;
            return IOKit::kIOReturnSuccess;
        }
    }
    SMCKeyData input;
    SMCKeyData output;
    input.key = keyCode(key);
    input.command = static_cast<std::uint8_t>(SMCCommand::readKeyInfo);
    const kern_return_t result = call(input, output);
    if (result != IOKit::kIOReturnSuccess)
        return result;
    // A key the SMC has but will not read is remembered for isUnreadable, though its information
    // is still cached.
    if (output.result == keyNotReadable) {
        std::lock_guard lock(unreadableMutex_);
        unreadable_.insert(key);
    }
    // The record carries 32 value bytes; a larger reported size is held to that.
    info = KeyInfo {std::min<std::uint32_t>(output.dataSize, 32), keyString(output.dataType),
                    output.result == keyNotFound};
    std::lock_guard lock(keyInfoMutex_);
    // Stored only if no reconnect or forgetKeyInfo happened during the exchange.
    if (keyInfoGeneration_ == generation)
        keyInfo_.insert_or_assign(key, info);
    return IOKit::kIOReturnSuccess;
}

void SMC::forgetKeyInfo()
{
    std::lock_guard lock(keyInfoMutex_);
    keyInfo_.clear();
    // No generation: what an exchange under way learns is not kept either.
    keyInfoGeneration_ = std::numeric_limits<std::uint64_t>::max();
}

void SMC::openReadScope()
{
    std::lock_guard lock(readScopeMutex_);
    ++readScopes_;
}

void SMC::closeReadScope()
{
    std::lock_guard lock(readScopeMutex_);
    // Shared results live only while at least one scope is open; nested scopes are counted.
    if (--readScopes_ == 0) {
        sharedReads_.clear();
        readScopeChanged_.notify_all();
    }
}

kern_return_t SMC::write(std::string_view key, std::uint32_t dataSize, const std::array<std::uint8_t, 32>& bytes)
{
    if (key.size() != 4 || dataSize > 32)
        return IOKit::kIOReturnBadArgument;
    SMCKeyData input;
    SMCKeyData output;
    input.key = keyCode(key);
    input.command = static_cast<std::uint8_t>(SMCCommand::writeBytes);
    input.dataSize = dataSize;
    input.bytes = bytes;
    {
        // A read of the key later in the scope sees what was written.
        std::lock_guard lock(readScopeMutex_);
        // Erasing the entry, even a pending one, makes its reader skip storing the result and
        // sends waiters back to the SMC.
        if (const auto found = sharedReads_.find(key); found != sharedReads_.end()) {
            sharedReads_.erase(found);
            readScopeChanged_.notify_all();
        }
    }
    return call(input, output);
}

std::optional<std::string> SMC::keyAtIndex(std::uint32_t index)
{
    SMCKeyData input;
    SMCKeyData output;
    input.command = static_cast<std::uint8_t>(SMCCommand::readIndex);
    // The index travels in data32; the key comes back in the output's key field.
    input.data32 = index;
    if (call(input, output) != IOKit::kIOReturnSuccess)
        return std::nullopt;
    return keyString(output.key);
}

std::optional<double> SMC::getValue(std::string_view key)
{
    SMCVal value;
    value.key = std::string(key);
    const kern_return_t result = read(value);
    if (result != IOKit::kIOReturnSuccess) {
        // A bad-argument read, such as a key not four characters long, is remembered as
        // unreadable.
        if (result == IOKit::kIOReturnBadArgument) {
            std::lock_guard lock(unreadableMutex_);
            unreadable_.emplace(key);
        }
        printReadFailure("Error read(" + latin1ToUTF8(key) + "): " + errorText(result), key, result);
        return std::nullopt;
    }
    return numberOf(key, value);
}

std::optional<double> SMC::numberOf(std::string_view key, const SMCVal& value)
{
    // A key with no data bytes gives nothing.
    if (value.dataSize == 0)
        return std::nullopt;
    // Every fan's mode byte holds a real 0 (a Mac Pro's fans 2 and 3 are forced as fans 0 and 1 are).
    if (allZero(value.bytes) && key != "FS! " && !SMCKeys::FanKey::fanOf(key, "Md"))
        return std::nullopt;
    // An unknown data type gives nothing, as does a value decodeSMCValue cannot decode.
    const auto type = smcDataType(value.dataType);
    const auto number = type ? decodeSMCValue(*type, value.bytes) : std::nullopt;
    // Temperature keys start with T; a reading at or below noSensorTemperature is treated as no
    // reading.
    if (number && key.starts_with('T') && *number <= noSensorTemperature)
        return std::nullopt;
    return number;
}

bool SMC::isUnreadable(std::string_view key) const
{
    std::lock_guard lock(unreadableMutex_);
    // A key counts as unreadable if a read was refused as a bad argument, its information said not
    // readable, or it last failed with a timeout code.
    return unreadable_.find(key) != unreadable_.end() || late_.find(key) != late_.end();
}

std::optional<std::uint32_t> SMC::keyDataSize(std::string_view key)
{
    // A key not four characters long has size 0.
    if (key.size() != 4)
        return 0;
    KeyInfo info;
    const kern_return_t result = keyInfo(std::string(key), registry_->connectionGeneration(conn), info);
    if (result == IOKit::kIOReturnNotFound)
        return 0; // an SMC that answers a key it lacks with this code
    if (result != IOKit::kIOReturnSuccess)
        return std::nullopt;
    // A key the SMC reports missing has size 0; nothing means the size could not be learned.
    return info.missing ? 0 : info.dataSize;
}

std::optional<std::string> SMC::getStringValue(std::string_view key)
{
    SMCVal value;
    value.key = std::string(key);
    const kern_return_t result = read(value);
    if (result != IOKit::kIOReturnSuccess) {
        printReadFailure("Error read(): " + errorText(result), key, result);
        return std::nullopt;
    }
    // Empty or all-zero data gives nothing before the type is checked.
    if (value.dataSize == 0 || allZero(value.bytes))
        return std::nullopt;
    if (value.dataType != "{fds") {
        Console::print("unsupported data type " + latin1ToUTF8(value.dataType) + " for key: " + latin1ToUTF8(key));
        return std::nullopt;
    }
    // Trim the tab and the space separators of U+0000..U+00FF (space, no-break space); line breaks and
    // NULs stay.
    auto isBlank = [](std::uint8_t b) { return b == 0x09 || b == 0x20 || b == 0xA0; };
    // The text is taken from value bytes 4 up to 16, twelve bytes, then trimmed at both ends.
    auto first = value.bytes.begin() + 4;
    auto last = value.bytes.begin() + 16;
    while (first != last && isBlank(*first))
        ++first;
    while (last != first && isBlank(*(last - 1)))
        --last;
    return latin1ToUTF8(std::string(first, last));
}

std::vector<std::string> SMC::getAllKeys()
{
    const auto count = getValue("#KEY");
    // A missing, non-finite or negative #KEY count yields no keys.
    if (!count || !std::isfinite(*count) || *count < 0) {
        Console::print("错误：未找到键的数量");
        return {};
    }
    // Truncated and capped at maxKeyCount; indices whose lookup fails are skipped, so fewer keys
    // than the count can come back.
    const auto n = static_cast<std::uint32_t>(std::min(std::trunc(*count), double(maxKeyCount)));
    std::vector<std::string> keys;
    keys.reserve(n);
    for (std::uint32_t index = 0; index < n; ++index)
        if (auto key = keyAtIndex(index))
            keys.push_back(std::move(*key));
    return keys;
}

void SMC::setFanMode(int fan, FanMode mode)
{
    const auto modeKey = checkedFanKey(fan, FanKeySuffix::mode);
    if (!modeKey)
        return;
    const int raw = static_cast<int>(mode);
    // Only raw values 0 and 1 are accepted, written as the mode key's first byte.
    if (raw != 0 && raw != 1) {
        Console::print("Refused fan mode " + NumberText::decimal(raw) + ": expected 0 or 1");
        return;
    }
    // A key the SMC answers it lacks (also as a kernel error) counts as absent; any other failed read stops
    // the change: nothing is decided from a value not read.
    const auto readMode = [this](SMCVal& value) {
        const kern_return_t result = read(value);
        if (result != IOKit::kIOReturnSuccess)
            printReadFailure("Error read(" + latin1ToUTF8(value.key) + "): " + errorText(result), value.key, result);
        // Only not-found lets setFanMode carry on, so any other failure also prints a mode line.
        if (result != IOKit::kIOReturnSuccess && result != IOKit::kIOReturnNotFound)
            Console::print("Error read fan mode: " + errorText(result));
        return result;
    };

    SMCVal value;
    value.key = *modeKey;
    kern_return_t result = readMode(value);
    if (result != IOKit::kIOReturnSuccess && result != IOKit::kIOReturnNotFound)
        return;
    // A not-found result or zero data size skips the mode write but still updates the forced mask;
    // the write keeps the key's own size.
    if (result == IOKit::kIOReturnSuccess && value.dataSize > 0) {
        std::array<std::uint8_t, 32> bytes {};
        bytes[0] = static_cast<std::uint8_t>(raw);
        result = write(*modeKey, value.dataSize, bytes);
        if (result != IOKit::kIOReturnSuccess) {
            Console::print("Error write: " + errorText(result));
            return;
        }
    }

    // Forced mask: bit i is fan i; the other fans' bits stay.
    SMCVal mask;
    mask.key = "FS! ";
    result = readMode(mask);
    if (result != IOKit::kIOReturnSuccess && result != IOKit::kIOReturnNotFound)
        return;
    const auto current = result == IOKit::kIOReturnSuccess ? numberOf(mask.key, mask) : std::nullopt;
    // A reading outside 0 to 0xFFFF or not finite counts as an empty mask.
    const std::uint32_t x = current && std::isfinite(*current) && *current >= 0 && *current <= 0xFFFF
                                ? static_cast<std::uint32_t>(std::trunc(*current))
                                : 0;
    const std::uint32_t bit = 1u << fan;
    // Fan 2 forced over a mask of 1 gives 1 | 4 = 5; setting fan 0 back to automatic from 5 gives
    // 4.
    const std::uint32_t t = mode == FanMode::forced ? (x | bit) : (x & ~bit);
    if (t == x)
        return;
    // A missing FS! key reads as an empty mask, so this stops only when a change was needed.
    if (result != IOKit::kIOReturnSuccess) {
        Console::print("Error read fan mode: " + errorText(result));
        return;
    }
    std::array<std::uint8_t, 32> bytes {};
    // The mask goes big-endian in the first two bytes, at the size the read reported: 5 becomes 00
    // 05.
    bytes[0] = static_cast<std::uint8_t>(t >> 8);
    bytes[1] = static_cast<std::uint8_t>(t & 0xFF);
    result = write("FS! ", mask.dataSize, bytes);
    if (result != IOKit::kIOReturnSuccess)
        Console::print("Error write: " + errorText(result));
}

void SMC::setFanSpeed(int fan, int rpm)
{
    const auto maxKey = speedKey(fan, FanKeySuffix::maximumSpeed, rpm);
    if (!maxKey)
        return;
    const auto readMax = getValue(*maxKey);
    // An unreadable or non-finite maximum leaves 4000 as the ceiling.
    const double max = readMax && std::isfinite(*readMax) ? std::trunc(*readMax) : 4000;
    if (rpm > max) {
        Console::print("新风扇转速 (" + NumberText::decimal(rpm) + ") 超过了最大转速 (" + wholeNumber(max) + ")");
        return;
    }

    SMCVal value;
    value.key = fanKey(fan, FanKeySuffix::targetSpeed);
    kern_return_t result = read(value);
    if (result != IOKit::kIOReturnSuccess) {
        Console::print("读取风扇值时出错: " + errorText(result, "未知错误"));
        return;
    }
    // The target key's own type decides the encoding.
    if (value.dataType == "flt ") {
        const auto bytes = floatBytes(static_cast<float>(rpm));
        std::copy(bytes.begin(), bytes.end(), value.bytes.begin());
    } else if (value.dataType == "fpe2") {
        // 16383 is the largest speed whose fpe2 form, rpm times 4 in a big-endian 16-bit word,
        // fits.
        if (rpm > 16383) {
            Console::print("Refused fan speed " + NumberText::decimal(rpm) + ": above 16383, the fpe2 limit");
            return;
        }
        // 1000 rpm: 1000 >> 6 is 15 and (1000 % 64) << 2 is 160, so the bytes 15 160 hold 4000.
        value.bytes[0] = static_cast<std::uint8_t>(rpm >> 6);
        value.bytes[1] = static_cast<std::uint8_t>((rpm % 64) << 2);
        value.bytes[2] = 0;
        value.bytes[3] = 0;
    }
    result = write(value.key, value.dataSize, value.bytes);
    if (result != IOKit::kIOReturnSuccess)
        Console::print("写入时出错: " + errorText(result, "未知错误"));
}

void SMC::resetFanControl()
{
    // Two zero bytes clear every bit of the forced mask at once.
    const kern_return_t result = write("FS! ", 2, {});
    if (result != IOKit::kIOReturnSuccess)
        Console::print("Error write: " + errorText(result));
}

kern_return_t SMC::writeFpe2(std::string_view key, int value)
{
    if (!inRange(key, value, 16383))
        return IOKit::kIOReturnBadArgument;
    std::array<std::uint8_t, 32> bytes {};
    bytes[0] = static_cast<std::uint8_t>(value >> 6);
    // Same encoding as setFanSpeed's fpe2 branch: for 0 to 16383, masking (value << 2) keeps what
    // (value % 64) << 2 gives.
    bytes[1] = static_cast<std::uint8_t>((value << 2) & 0xFF);
    return write(key, 2, bytes);
}

bool SMC::writeFanKeyChecked(std::string_view key, int value)
{
    if (!inRange(key, value, 255))
        return false;
    SMCVal current;
    current.key = std::string(key);
    // Read first to learn the key's size; only the first byte changes, the rest are written back
    // as read.
    if (read(current) != IOKit::kIOReturnSuccess || current.dataSize == 0)
        return false;
    current.bytes[0] = static_cast<std::uint8_t>(value);
    return write(key, current.dataSize, current.bytes) == IOKit::kIOReturnSuccess;
}

bool SMC::writeFanKey(std::string_view key, const std::vector<std::uint8_t>& bytes)
{
    SMCVal current;
    current.key = std::string(key);
    if (read(current) != IOKit::kIOReturnSuccess || current.dataSize == 0)
        return false;
    // Bytes past the given vector keep their read values, and only the key's reported size is
    // written.
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 32), current.bytes.begin());
    return write(key, current.dataSize, current.bytes) == IOKit::kIOReturnSuccess;
}

void SMC::writeFanKeyBytes(int fan, int rpm)
{
    const auto targetKey = speedKey(fan, FanKeySuffix::targetSpeed, rpm);
    if (!targetKey)
        return;
    // The rpm goes as little-endian float bytes, whatever the target key's type.
    const auto bytes = floatBytes(static_cast<float>(rpm));
    static_cast<void>(writeFanKey(*targetKey, {bytes.begin(), bytes.end()})); // this writer reports nothing
}

bool SMC::writeWithRetry(std::string_view key, int value)
{
    if (!inRange(key, value, 255))
        return false;
    // The second write runs only when the first failed; each one reads the key again.
    return writeFanKeyChecked(key, value) || writeFanKeyChecked(key, value);
}

bool SMC::probeChargeKey()
{
    SMCVal value;
    value.key = "CH0B";
    // A key the SMC reports missing also reads as success in readFromSMC, so it passes this probe
    // too.
    const kern_return_t result = read(value);
    if (result != IOKit::kIOReturnSuccess) {
        Console::print("Error read fan value: " + errorText(result));
        return false;
    }
    return true;
}

std::optional<int> SMC::readByteValue(std::string_view key)
{
    SMCVal value;
    value.key = std::string(key);
    const kern_return_t result = read(value);
    if (result != IOKit::kIOReturnSuccess) {
        Console::print("Error read fan value: " + errorText(result));
        return std::nullopt;
    }
    // Only the single-byte types hex_ and ui8 give a value, the first byte.
    if (!isByteType(value.dataType))
        return std::nullopt;
    Console::print("intValue " + NumberText::decimal(value.bytes[0]));
    return value.bytes[0];
}

void SMC::writeBytesValue(std::string_view key, int newValue)
{
    SMCVal value;
    value.key = std::string(key);
    kern_return_t result = read(value);
    if (result != IOKit::kIOReturnSuccess) {
        Console::print("Error read fan value: " + errorText(result));
        return;
    }
    Console::print("设置电池状态数值 " + NumberText::decimal(newValue));
    // Byte types get the new value in their first byte after a 0 to 255 check.
    if (isByteType(value.dataType)) {
        if (!inRange(key, newValue, 255))
            return;
        Console::print("bytes " + NumberText::decimal(newValue));
        value.bytes[0] = static_cast<std::uint8_t>(newValue);
    }
    result = write(key, value.dataSize, value.bytes);
    if (result != IOKit::kIOReturnSuccess)
        Console::print("Error read fan value: " + errorText(result));
}

} // namespace Aerlo
