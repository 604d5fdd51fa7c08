/*
 * Renders a simulated Mac's MachineFacts in the shapes the system profiler prints. run() takes the
 * active machine's profile and splits its arguments into the "-json" switch and the "SP…" data
 * types. report() then either fills an ordered JSON object keyed by data type from hardware(),
 * memory() and displays(), or appends hardwareText() once for each hardware request. On arm64 the
 * output gets chip and core-split fields; otherwise intelProcessor() supplies a cleaned processor
 * name and speed. Because ordered_json keeps insertion order, keys appear in the order these
 * functions add them.
 */
#include "Platform/System/SystemProfiler.h"

#include "Platform/Foundation/TextUtilities.h"
#include "Platform/Foundation/ToolMap.h"
#include "Platform/System/ActiveMachine.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace SystemPlatform {

namespace {

using json = nlohmann::ordered_json;

void eraseAll(std::string& text, std::string_view part)
{
    // Searching again from `at` finds the next occurrence, because the text after an erased match
    // has shifted down to `at`.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// "Intel(R) Core(TM) i7-4870HQ CPU @ 2.50GHz" → "Intel Core i7-4870HQ" and "2.5 GHz".
std::pair<std::string, std::string> intelProcessor(std::string brand)
{
    eraseAll(brand, "(R)");
    eraseAll(brand, "(TM)");
    std::string speed;
    // Everything after '@' is taken as the speed, and the brand keeps only what comes before it.
    if (const auto at = brand.find('@'); at != std::string::npos) {
        speed = Foundation::trimmed(std::string_view(brand).substr(at + 1));
        brand.erase(at);
        if (speed.ends_with("GHz")) {
            // "2.50GHz" becomes "2.50" and then "2.5", while "3.00" becomes "3." and then "3".
            // Zeros are only cut when a dot exists, so "20" stays "20". A speed without a "GHz"
            // suffix is returned trimmed and otherwise unchanged.
            speed = Foundation::trimmed(std::string_view(speed).substr(0, speed.size() - 3));
            if (speed.find('.') != std::string::npos) {
                speed.erase(speed.find_last_not_of('0') + 1);
                if (speed.ends_with('.'))
                    speed.pop_back();
            }
            speed += " GHz";
        }
    }
    // Only the first " CPU" is removed; 4 is its length.
    if (const auto at = brand.find(" CPU"); at != std::string::npos)
        brand.erase(at, 4);
    return {Foundation::trimmed(brand), speed};
}

// "16 GB", or MB below a whole GiB.
std::string memoryText(std::uint64_t bytes)
{
    constexpr std::uint64_t gib = std::uint64_t(1) << 30;
    // 17179869184 bytes is exactly 16 GiB, which gives "16 GB". 1610612736 bytes is not a whole
    // GiB, so it gives 1610612736 >> 20, "1536 MB". Anything under 1 MiB gives "0 MB".
    if (bytes >= gib && bytes % gib == 0)
        return std::to_string(bytes / gib) + " GB";
    return std::to_string(bytes >> 20) + " MB";
}

bool appleSilicon(const Mac::MachineFacts& facts) { return facts.architecture == "arm64"; }

json hardware(const Mac::MachineFacts& facts)
{
    json item = json::object();
    item["_name"] = "hardware_overview";
    if (appleSilicon(facts)) {
        item["chip_type"] = facts.cpuBrand;
    } else {
        const auto [name, speed] = intelProcessor(facts.cpuBrand);
        item["cpu_type"] = name;
        item["current_processor_speed"] = speed;
    }
    item["machine_model"] = facts.modelIdentifier;
    item["machine_name"] = facts.modelName;
    // Apple silicon packs its cores as "proc total:performance:efficiency", for example "proc
    // 10:8:2"; other machines get the plain core count as a number.
    if (appleSilicon(facts))
        item["number_processors"] = "proc " + std::to_string(facts.physicalCores) + ":"
                                    + std::to_string(facts.performanceCores) + ":"
                                    + std::to_string(facts.efficiencyCores);
    else
        item["number_processors"] = facts.physicalCores;
    item["physical_memory"] = memoryText(facts.memoryBytes);
    // Empty identifiers are left out instead of being written as empty strings.
    if (!facts.platformUUID.empty())
        item["platform_UUID"] = facts.platformUUID;
    if (!facts.serialNumber.empty())
        item["serial_number"] = facts.serialNumber;
    return json::array({item});
}

json memory(const Mac::MachineFacts& facts)
{
    json entry = json::object();
    // With no per-slot modules, the data type holds only the total memory text.
    if (facts.memoryModules.empty()) {
        entry["SPMemoryDataType"] = memoryText(facts.memoryBytes);
        return json::array({entry});
    }
    json items = json::array();
    for (const Mac::MemoryModuleFacts& module : facts.memoryModules) {
        // A slot whose size is "empty" reports "empty" for speed, status and type as well,
        // ignoring the module's other fields.
        const bool empty = module.size == "empty";
        json item = json::object();
        item["_name"] = module.slot;
        item["dimm_size"] = module.size;
        item["dimm_speed"] = empty ? "empty" : module.speed;
        item["dimm_status"] = empty ? "empty" : "ok";
        item["dimm_type"] = empty ? "empty" : module.type;
        items.push_back(item);
    }
    entry["_items"] = items;
    entry["_name"] = "Memory Slots";
    // These two values are fixed and are not taken from the facts.
    entry["global_ecc_state"] = "ecc_disabled";
    entry["is_memory_upgradeable"] = "No";
    return json::array({entry});
}

json displays(const Mac::MachineFacts& facts)
{
    json list = json::array();
    for (const Mac::GraphicsFacts& graphics : facts.graphics) {
        json item = json::object();
        item["_name"] = graphics.model;
        if (!graphics.vram.empty())
            item["spdisplays_vram"] = graphics.vram;
        if (!graphics.vramShared.empty())
            item["spdisplays_vram_shared"] = graphics.vramShared;
        item["spdisplays_vendor"] = graphics.vendor;
        item["sppci_bus"] = "spdisplays_builtin";
        // Cores are written as a string, and only when positive.
        if (graphics.cores > 0)
            item["sppci_cores"] = std::to_string(graphics.cores);
        item["sppci_device_type"] = "spdisplays_gpu";
        item["sppci_model"] = graphics.model;
        list.push_back(item);
    }
    return list;
}

std::string hardwareText(const Mac::MachineFacts& facts)
{
    std::string text = "Hardware:\n\n    Hardware Overview:\n\n";
    // Each line is indented six spaces under the "Hardware Overview:" heading.
    const auto line = [&](std::string_view key, std::string_view value) {
        text += "      ";
        text += key;
        text += ": ";
        text += value;
        text += "\n";
    };
    line("Model Name", facts.modelName);
    line("Model Identifier", facts.modelIdentifier);
    if (appleSilicon(facts)) {
        line("Chip", facts.cpuBrand);
        line("Total Number of Cores", std::to_string(facts.physicalCores) + " ("
                                          + std::to_string(facts.performanceCores) + " performance and "
                                          + std::to_string(facts.efficiencyCores) + " efficiency)");
    } else {
        const auto [name, speed] = intelProcessor(facts.cpuBrand);
        line("Processor Name", name);
        line("Processor Speed", speed);
        // Non-arm64 machines always report a single processor.
        line("Number of Processors", "1");
        line("Total Number of Cores", std::to_string(facts.physicalCores));
    }
    line("Memory", memoryText(facts.memoryBytes));
    if (!facts.serialNumber.empty())
        line("Serial Number (system)", facts.serialNumber);
    if (!facts.platformUUID.empty())
        line("Hardware UUID", facts.platformUUID);
    // The closing blank line keeps consecutive reports apart when several are appended.
    return text + "\n";
}

} // namespace

std::string SystemProfiler::report(const Mac::Machine& machine, const std::vector<std::string>& dataTypes, bool asJSON)
{
    const Mac::MachineFacts& facts = machine.facts;
    // Plain text covers only the hardware report, so a request without "SPHardwareDataType" gives
    // the empty string.
    if (!asJSON) {
        std::string text;
        for (const std::string& type : dataTypes)
            if (type == "SPHardwareDataType")
                text += hardwareText(facts);
        return text;
    }
    json root = json::object();
    // A type named twice writes the same key twice, so the object keeps one entry for it.
    for (const std::string& type : dataTypes) {
        if (type == "SPHardwareDataType")
            root[type] = hardware(facts);
        else if (type == "SPMemoryDataType")
            root[type] = memory(facts);
        else if (type == "SPDisplaysDataType")
            root[type] = displays(facts);
        else
            root[type] = json::array();
    }
    // Two-space indentation, followed by a trailing newline.
    return root.dump(2) + "\n";
}

std::string SystemProfiler::run(const std::vector<std::string>& arguments)
{
    const auto profile = ActiveMachine::profile();
    // With no active machine the output is empty rather than an error.
    if (!profile)
        return {};
    bool asJSON = false;
    std::vector<std::string> dataTypes;
    // Arguments that are neither "-json" nor start with "SP" are ignored; data types keep their
    // command-line order.
    for (const std::string& argument : arguments) {
        if (argument == "-json")
            asJSON = true;
        else if (argument.starts_with("SP"))
            dataTypes.push_back(argument);
    }
    return report(*profile, dataTypes, asJSON);
}

std::string SystemProfiler::standInPath() { return Foundation::ToolMap::standIn("system_profiler"); }

void SystemProfiler::installStandIn() { Foundation::ToolMap::set("/usr/sbin/system_profiler", standInPath()); }

} // namespace SystemPlatform
