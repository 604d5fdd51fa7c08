/*
 * Builds the files of a macsmc_hwmon folder over a key table and answers reads and writes of them.
 * The constructor turns the kernel-named channels whose keys the table holds, then each fan's
 * keys, into one map from channel or file name to key, label and scale. read looks a name up in
 * that map and formats the key's current value, while write only refuses and counts. One mutex
 * guards the table, the map and the count, so a test's setValue and the tested code's reads may
 * run on different threads.
 */
#include "tests/Support/SMC/FakeMacsmcHwmonTree.h"

#include "Platform/SMC/ApplesmcTransport.h"
#include "Platform/SMC/FanKey.h"
#include "Platform/SMC/MachineProfile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace SMCSim {

namespace {

struct KernelChannel {
    std::string_view kind;
    std::string_view key;
    std::string_view label;
};

using Kind = FakeMacsmcHwmonTree::Kind;
using Labels = FakeMacsmcHwmonTree::Labels;

// The channels the kernel's device-tree files (arch/arm64/boot/dts/apple) name for a machine: those of
// hwmon-common.dtsi, then the kind's own file's, which may rename a common one (a laptop's VD0R).
std::vector<KernelChannel> kernelChannels(Kind kind, Labels labels)
{
    // The common channels come first, and their order sets the numbers each kind's channels get.
    std::vector<KernelChannel> channels {
        {"curr", "ID0R", "AC Input Current"},       {"power", "PSTR", "Total System Power"},
        {"power", "PDTR", "AC Input Power"},        {"power", "PMVR", "3.8 V Rail Power"},
        {"temp", "TH0x", "NAND Flash Temperature"}, {"in", "VD0R", "AC Input Voltage"},
    };
    // v4 switches only the three labels the header names to their longer "… Temperature" forms.
    const bool v4 = labels == Labels::v4;
    const KernelChannel wifi {"temp", "TW0P", v4 ? "WiFi/BT Module Temperature" : "WiFi/BT Module Temp"};
    std::vector<KernelChannel> own;
    if (kind == Kind::laptop) // hwmon-laptop.dtsi
        own = {{"power", "PHPC", "Heatpipe Power"},
               {"temp", "TB0T", v4 ? "Battery Hotspot Temperature" : "Battery Hotspot"},
               {"temp", "TCHP", v4 ? "Charge Regulator Temperature" : "Charge Regulator Temp"},
               wifi,
               {"in", "SBAV", "Battery Voltage"},
               {"in", "VD0R", "Charger Input Voltage"}};
    else if (kind == Kind::mini) // hwmon-mini.dtsi
        own = {wifi};
    // A Studio's own file names its fans only.
    for (const auto& channel : own) {
        // An own channel whose key a common one already has replaces it in place, keeping its
        // position and so its number: a laptop's VD0R stays in the common slot but reads "Charger
        // Input Voltage". Other own channels are appended.
        const auto same = std::find_if(channels.begin(), channels.end(),
                                       [&](const KernelChannel& common) { return common.key == channel.key; });
        if (same != channels.end())
            *same = channel;
        else
            channels.push_back(channel);
    }
    return channels;
}

Kind kindOf(const MachineProfile& profile)
{
    // Any model that neither starts with "MacBook" nor is exactly "Mac Studio" is taken as a mini.
    const std::string& model = profile.facts.modelName;
    if (model.starts_with("MacBook"))
        return Kind::laptop;
    return model == "Mac Studio" ? Kind::studio : Kind::mini;
}

} // namespace

FakeMacsmcHwmonTree::FakeMacsmcHwmonTree(const MachineProfile& profile, Labels labels)
    : FakeMacsmcHwmonTree(profile.keys, kindOf(profile), labels)
{
}

FakeMacsmcHwmonTree::FakeMacsmcHwmonTree(SMCKeys::KeyTable keys, Kind kind, Labels labels) : keys_(std::move(keys))
{
    // One counter per kind; "in" is seeded at 0 so voltages number from 0, while try_emplace
    // starts every other kind at 1.
    std::map<std::string_view, int> next {{"in", 0}};
    for (const auto& sensor : kernelChannels(kind, labels)) {
        // A channel whose key the table lacks is skipped before it takes a number, so the numbers
        // stay dense.
        if (!keys_.find(sensor.key))
            continue;
        // The postfix increment hands out the current number and advances it: the first two "in"
        // channels become in0 and in1, the first "temp" becomes temp1.
        const int number = next.try_emplace(sensor.kind, 1).first->second++;
        channels_[std::string(sensor.kind) + std::to_string(number)] = Channel {
            std::string(sensor.key), std::string(sensor.label), IOKit::ApplesmcTransport::hwmonScale(sensor.kind)};
    }
    // Fans are counted from 0 for as long as "Ac" keys exist, and the first missing one ends the
    // loop; file names add one, so fan 0 serves fan1_input.
    for (int fan = 0; keys_.find(SMCKeys::FanKey::name(fan, "Ac")); ++fan) {
        for (const auto& [suffix, attribute] :
             {std::pair {"Ac", "input"}, {"Mn", "min"}, {"Mx", "max"}, {"Tg", "target"}})
            if (keys_.find(SMCKeys::FanKey::name(fan, suffix)))
                channels_["fan" + std::to_string(fan + 1) + "_" + attribute] =
                    Channel {SMCKeys::FanKey::name(fan, suffix), {}, 1};
        // The fan's label: its "ID" text (bytes 4 on, to the first NUL), where the table has one.
        if (const SMCKeys::KeyEntry* identifier = keys_.find(SMCKeys::FanKey::name(fan, "ID"))) {
            // Bytes 4 to 15, twelve in all; when they hold no NUL, find gives npos and substr
            // keeps all twelve.
            const std::string text(identifier->bytes.begin() + 4, identifier->bytes.begin() + 16);
            // The empty key makes read return the label text and keeps channelKeys from listing
            // it.
            channels_["fan" + std::to_string(fan + 1) + "_label"] = Channel {{}, text.substr(0, text.find('\0')), 1};
        }
    }
}

std::set<std::string> FakeMacsmcHwmonTree::channelKeys() const
{
    std::lock_guard lock(mutex_);
    std::set<std::string> keys;
    // Keyless channels (fan labels) are left out, and the set drops a key that two channels share.
    for (const auto& [name, channel] : channels_)
        if (!channel.key.empty())
            keys.insert(channel.key);
    return keys;
}

IOKit::ApplesmcFiles::Contents FakeMacsmcHwmonTree::read(std::string_view name)
{
    std::lock_guard lock(mutex_);
    if (name == "name")
        return {0, "macsmc_hwmon\n"};
    // Splits at the last underscore, so "temp1_input" gives "temp1" and "input"; fan files are
    // stored under their whole name and looked up whole.
    const auto separator = name.rfind('_');
    if (separator == std::string_view::npos)
        return {ENOENT, {}};
    const std::string_view attribute = name.substr(separator + 1);
    const bool fan = name.starts_with("fan");
    const auto found = channels_.find(fan ? name : name.substr(0, separator));
    // A non-fan channel serves only its label and input files; a fan file must match a stored name
    // exactly.
    if (found == channels_.end() || (!fan && attribute != "label" && attribute != "input"))
        return {ENOENT, {}};
    // Label files, and fan files without a key, read as the stored label with a newline.
    if (attribute == "label" || found->second.key.empty())
        return {0, found->second.label + "\n"};
    const auto value = keys_.value(found->second.key);
    // A key the table cannot give a value for, or a NaN or infinite value, reads as EIO.
    if (!value || !std::isfinite(*value))
        return {EIO, {}};
    // Scaled to the channel's unit and rounded to the nearest integer: with a scale of 1000,
    // 45.6789 reads as "45679\n".
    return {0, std::to_string(std::llround(*value * found->second.scale)) + "\n"};
}

int FakeMacsmcHwmonTree::write(std::string_view name, std::string_view)
{
    std::lock_guard lock(mutex_);
    // Every attempt is counted, even one at a file that does not exist.
    ++writeAttempts_;
    // With no underscore rfind gives npos and substr keeps the whole name; an existing file or a
    // name whose part before the last underscore is a channel gives EACCES, anything else ENOENT.
    return name == "name" || channels_.contains(name) || channels_.contains(name.substr(0, name.rfind('_'))) ? EACCES
                                                                                                             : ENOENT;
}

bool FakeMacsmcHwmonTree::setValue(std::string_view key, double value)
{
    std::lock_guard lock(mutex_);
    // Taken under the lock so a concurrent read sees either the old or the new value.
    return keys_.setValue(key, value);
}

std::size_t FakeMacsmcHwmonTree::writeAttempts() const
{
    std::lock_guard lock(mutex_);
    return writeAttempts_;
}

} // namespace SMCSim
