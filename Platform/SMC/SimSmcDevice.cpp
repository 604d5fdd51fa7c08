/*
 * Implements the simulated SMC. Each call decodes an SMC record into an Exchange and checks the
 * connection, the selector and any injected faults. It then runs the command against the key table
 * and writes the reply into the output record. Read values can change over time through per-key
 * scripts or a DynamicValues model, evaluated at each read's device time. Every public method
 * except now() takes the one mutex, and exchanges are counted and kept in a bounded log for tests.
 */
#include "Platform/SMC/SimSmcDevice.h"

#include "Platform/SMC/MachineProfile.h"
#include "Platform/SMC/SMCRecordFields.h"

#include <algorithm>

namespace SMCSim {

using namespace IOKit::SMCRecordFields;

// start_ fixes time zero, so exchange times, scripts and now() count seconds since construction on
// this clock. The clock is held by reference and must outlive the device.
SimSmcDevice::SimSmcDevice(SMCKeys::KeyTable keys, DeviceSettings settings, Foundation::Clock& clock)
    : keys_(std::move(keys)), settings_(std::move(settings)), clock_(clock), start_(clock.now())
{
}

// Copies the profile's keys and device settings; its service settings belong to the registry.
SimSmcDevice::SimSmcDevice(const MachineProfile& profile, Foundation::Clock& clock)
    : SimSmcDevice(profile.keys, profile.device, clock)
{
}

// The handle is zeroed first so a failed open hands back 0. An injected open failure wins over the
// type check. Handles count up from 1 and each one records whether it may write.
kern_return_t SimSmcDevice::open(std::uint32_t type, bool privileged, std::uint32_t& connection)
{
    std::lock_guard lock(mutex_);
    connection = 0;
    if (settings_.openFailure != IOKit::kIOReturnSuccess)
        return settings_.openFailure;
    if (type != 0)
        return IOKit::kIOReturnUnsupported;
    connection = ++lastConnection_;
    connections_.emplace(connection, privileged);
    ++opens_;
    return IOKit::kIOReturnSuccess;
}

// An unknown handle gets MACH_SEND_INVALID_DEST even under an injected close failure. With a close
// failure the connection stays open and is not counted as closed.
kern_return_t SimSmcDevice::close(std::uint32_t connection)
{
    std::lock_guard lock(mutex_);
    if (!connections_.contains(connection))
        return IOKit::MACH_SEND_INVALID_DEST;
    if (settings_.closeFailure != IOKit::kIOReturnSuccess)
        return settings_.closeFailure;
    connections_.erase(connection);
    ++closes_;
    return IOKit::kIOReturnSuccess;
}

kern_return_t SimSmcDevice::call(std::uint32_t connection, std::uint32_t selector, const IOKit::SMCRecord& input,
                                 IOKit::SMCRecord& output)
{
    std::lock_guard lock(mutex_);
    // The request is decoded before the handle is checked, so calls on unknown handles are logged
    // and counted too.
    Exchange request;
    request.connection = connection;
    request.thread = std::this_thread::get_id();
    request.selector = selector;
    request.command = input[commandOffset];
    request.index = loadLE(input, data32Offset);
    request.dataSize = loadLE(input, dataSizeOffset);
    std::copy_n(input.begin() + bytesOffset, 32, request.bytes.begin());
    // Command 8 carries an index rather than a key, so its logged key stays empty.
    if (request.command != kCommandKeyAtIndex)
        request.key = fourCC(loadLE(input, keyOffset));
    request.time = clock_.now() - start_;

    output.fill(0);
    Reply reply;
    // Checks run in order: unknown handle, wrong selector, injected fault, then the command.
    // Faults apply only to exchanges that pass the first two checks.
    auto known = connections_.find(connection);
    if (known == connections_.end()) {
        reply.result = IOKit::MACH_SEND_INVALID_DEST;
    } else {
        request.privileged = known->second;
        if (selector != IOKit::kSMCUserClientSelector)
            reply.result = IOKit::kIOReturnBadArgument;
        else if (auto fault = takeFault(request))
            reply.result = *fault;
        else
            reply = execute(request.privileged, request, output);
    }
    // A kernel failure wipes whatever execute wrote, leaving only the SMC result byte.
    if (reply.result != IOKit::kIOReturnSuccess)
        output.fill(0);
    output[resultOffset] = reply.smcResult;

    request.result = reply.result;
    request.smcResult = reply.smcResult;
    // The counters count every exchange whatever the log's capacity. The log keeps the newest
    // logCapacity_ entries, and a capacity of 0 logs nothing.
    ++counts_[request.command];
    ++total_;
    if (logCapacity_ > 0) {
        log_.push_back(std::move(request));
        if (log_.size() > logCapacity_)
            log_.pop_front();
    }
    return reply.result;
}

// In quiet mode the reply is kernel success with SMC result 0x84; the reported size is 0 because
// the output was already zeroed.
SimSmcDevice::Reply SimSmcDevice::missingKey() const
{
    if (settings_.missingKeyPolicy == MissingKeyPolicy::kernelError)
        return {settings_.missingKeyCode, 0};
    return {IOKit::kIOReturnSuccess, kSMCKeyNotFound};
}

// The first matching rule in insertion order wins. A rule naming a key never matches command 8,
// and one naming an index never matches other commands; absent fields match anything. A positive
// count runs down, e.g. times 2 fails two exchanges and the rule is then erased. Negative counts
// never run down, and a rule at 0 is skipped.
std::optional<kern_return_t> SimSmcDevice::takeFault(const Exchange& request)
{
    auto& faults = settings_.faults;
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->times == 0 || (it->command && *it->command != request.command))
            continue;
        if (request.command == kCommandKeyAtIndex ? (it->key.has_value() || (it->index && *it->index != request.index))
                                                  : (it->index.has_value() || (it->key && *it->key != request.key)))
            continue;
        const kern_return_t code = it->code;
        if (it->times > 0 && --it->times == 0)
            faults.erase(it);
        return code;
    }
    return std::nullopt;
}

// A script is a list of (start, value) pairs, and the last pair in list order whose start has
// passed wins. For example, {(0,40),(10,55)} gives 40 at 5 s and 55 at 12 s. The dynamic model is
// asked only when no step applies. If the key's type cannot encode the value, the stored bytes
// stay as they were.
void SimSmcDevice::refreshValue(SMCKeys::KeyEntry& entry, double time)
{
    std::optional<double> value;
    if (!entry.script.empty()) {
        for (const auto& [from, scripted] : entry.script)
            if (time >= from)
                value = scripted;
    }
    if (!value && dynamicValues_)
        value = dynamicValues_->valueFor(entry.key, keys_, time);
    if (value)
        if (auto bytes = SMCKeys::ValueCodec::encode(entry.type, *value))
            entry.bytes = *bytes;
}

SimSmcDevice::Reply SimSmcDevice::execute(bool privileged, const Exchange& request, IOKit::SMCRecord& output)
{
    switch (request.command) {
    case kCommandKeyInfo: {
        const SMCKeys::KeyEntry* entry = keys_.find(request.key);
        if (!entry)
            return missingKey();
        storeLE(output, dataSizeOffset, entry->size);
        storeLE(output, dataTypeOffset, fourCC(entry->type));
        output[attributesOffset] = entry->attributes();
        return {};
    }
    case kCommandReadBytes: {
        SMCKeys::KeyEntry* entry = keys_.find(request.key);
        if (!entry)
            return missingKey();
        // A refused read answers with the entry's recorded kernel code and SMC result, without
        // refreshing the value.
        if (entry->readRefused())
            return {entry->readFailure, entry->readResult};
        refreshValue(*entry, request.time);
        // The copy is capped by the requested size, the key's size and the 32-byte field; asking 4
        // bytes of a 2-byte key copies 2, and the rest stays zero.
        const std::size_t count = std::min<std::size_t>({request.dataSize, entry->size, 32});
        std::copy_n(entry->bytes.begin(), count, output.begin() + bytesOffset);
        return {};
    }
    case kCommandWriteBytes: {
        // Privilege is checked before the lookup, so an unprivileged write to a missing key
        // reports not-privileged.
        if (!privileged)
            return {IOKit::kIOReturnNotPrivileged, 0};
        SMCKeys::KeyEntry* entry = keys_.find(request.key);
        if (!entry)
            return missingKey();
        if (!entry->writable) {
            if (settings_.strictWrites)
                return {IOKit::kIOReturnBadArgument, 0};
            return {IOKit::kIOReturnSuccess, kSMCNotWritable};
        }
        // The size must match exactly, otherwise the reply is kernel success with SMC result 0x89.
        if (request.dataSize != entry->size)
            return {IOKit::kIOReturnSuccess, kSMCBadSize};
        const std::size_t count = std::min<std::size_t>(entry->size, 32);
        std::copy_n(request.bytes.begin(), count, entry->bytes.begin());
        // The written value replaces the key's script so later reads return it, and the dynamic
        // model is told of the write.
        entry->script.clear();
        if (dynamicValues_)
            dynamicValues_->keyWritten(entry->key, keys_, request.time);
        return {};
    }
    case kCommandKeyAtIndex: {
        // An index with no entry fails at the kernel with kIOReturnBadArgument.
        const SMCKeys::KeyEntry* entry = keys_.at(request.index);
        if (!entry)
            return {IOKit::kIOReturnBadArgument, 0};
        storeLE(output, keyOffset, fourCC(entry->key));
        return {};
    }
    default:
        return {IOKit::kIOReturnUnsupported, 0};
    }
}

void SimSmcDevice::setOpenFailure(kern_return_t code)
{
    std::lock_guard lock(mutex_);
    settings_.openFailure = code;
}

void SimSmcDevice::setCloseFailure(kern_return_t code)
{
    std::lock_guard lock(mutex_);
    settings_.closeFailure = code;
}

void SimSmcDevice::setMissingKeyPolicy(MissingKeyPolicy policy, kern_return_t code)
{
    std::lock_guard lock(mutex_);
    settings_.missingKeyPolicy = policy;
    settings_.missingKeyCode = code;
}

void SimSmcDevice::setStrictWrites(bool strict)
{
    std::lock_guard lock(mutex_);
    settings_.strictWrites = strict;
}

void SimSmcDevice::addFault(FaultRule rule)
{
    std::lock_guard lock(mutex_);
    settings_.faults.push_back(std::move(rule));
}

void SimSmcDevice::clearFaults()
{
    std::lock_guard lock(mutex_);
    settings_.faults.clear();
}

void SimSmcDevice::setDynamicValues(std::shared_ptr<DynamicValues> values)
{
    std::lock_guard lock(mutex_);
    dynamicValues_ = std::move(values);
}

std::optional<SMCKeys::KeyEntry> SimSmcDevice::entry(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const SMCKeys::KeyEntry* found = keys_.find(key);
    return found ? std::optional<SMCKeys::KeyEntry>(*found) : std::nullopt;
}

std::vector<SMCKeys::KeyEntry> SimSmcDevice::entries() const
{
    std::lock_guard lock(mutex_);
    return keys_.entries();
}

std::optional<double> SimSmcDevice::value(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    return keys_.value(key);
}

// The script is cleared so that no scripted step overrides the value set here.
bool SimSmcDevice::setValue(std::string_view key, double value)
{
    std::lock_guard lock(mutex_);
    SMCKeys::KeyEntry* found = keys_.find(key);
    if (found)
        found->script.clear();
    return keys_.setValue(key, value);
}

bool SimSmcDevice::setBytes(std::string_view key, const SMCKeys::ValueBytes& bytes)
{
    std::lock_guard lock(mutex_);
    SMCKeys::KeyEntry* found = keys_.find(key);
    if (!found)
        return false;
    found->bytes = bytes;
    found->script.clear();
    return true;
}

void SimSmcDevice::upsertKey(SMCKeys::KeyEntry entry)
{
    std::lock_guard lock(mutex_);
    keys_.upsert(std::move(entry));
}

bool SimSmcDevice::removeKey(std::string_view key)
{
    std::lock_guard lock(mutex_);
    return keys_.remove(key);
}

// The lock is held while edit runs, so edit must not call this device's other methods, because
// std::mutex is not recursive.
void SimSmcDevice::editKeys(const std::function<void(SMCKeys::KeyTable&)>& edit)
{
    std::lock_guard lock(mutex_);
    edit(keys_);
}

std::vector<Exchange> SimSmcDevice::exchanges() const
{
    std::lock_guard lock(mutex_);
    return {log_.begin(), log_.end()};
}

// Only exchanges still held in the bounded log are returned, while exchangeCount(command) still
// counts the dropped ones.
std::vector<Exchange> SimSmcDevice::exchanges(std::uint8_t command) const
{
    std::lock_guard lock(mutex_);
    std::vector<Exchange> matching;
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(matching),
                 [command](const Exchange& e) { return e.command == command; });
    return matching;
}

std::size_t SimSmcDevice::exchangeCount() const
{
    std::lock_guard lock(mutex_);
    return total_;
}

std::size_t SimSmcDevice::exchangeCount(std::uint8_t command) const
{
    std::lock_guard lock(mutex_);
    auto it = counts_.find(command);
    return it == counts_.end() ? 0 : it->second;
}

std::size_t SimSmcDevice::openCount() const
{
    std::lock_guard lock(mutex_);
    return opens_;
}

std::size_t SimSmcDevice::closeCount() const
{
    std::lock_guard lock(mutex_);
    return closes_;
}

std::size_t SimSmcDevice::openConnections() const
{
    std::lock_guard lock(mutex_);
    return connections_.size();
}

// Shrinking drops the oldest entries first. A capacity of 0 also swaps in an empty deque to free
// its memory.
void SimSmcDevice::setLogCapacity(std::size_t capacity)
{
    std::lock_guard lock(mutex_);
    logCapacity_ = capacity;
    while (log_.size() > capacity)
        log_.pop_front();
    if (capacity == 0)
        std::deque<Exchange>().swap(log_);
}

// Open connections and handle numbering are kept across a reset.
void SimSmcDevice::resetLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
    counts_.clear();
    total_ = opens_ = closes_ = 0;
}

// No lock is taken because clock_ and start_ never change after construction.
double SimSmcDevice::now() const { return clock_.now() - start_; }

} // namespace SMCSim
