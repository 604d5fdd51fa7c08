/*
 * Builds a Mac::Machine profile of the running host from Linux's /proc, DMI and device-tree files,
 * read relative to `root` so that any tree laid out like / can be profiled. contents reads each
 * file whole and gives an empty string for one that cannot be opened, so a missing source leaves
 * its facts at their defaults. DMI names the model on Intel machines. On Apple silicon, a known
 * chip in the device tree's compatible list then overrides the platform and the model name, and
 * sets the CPU brand when it is still empty.
 */
#include "Platform/System/HostMachine.h"

#include "Platform/Foundation/TextUtilities.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <sys/utsname.h>
#include <utility>

namespace SystemPlatform {

namespace {

std::string contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

constexpr std::string_view blanks = " \t\r\n";

// "name : value" lines, as /proc/cpuinfo and /proc/meminfo write them.
std::vector<std::pair<std::string, std::string>> fields(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> result;
    std::istringstream lines(text);
    // Lines without a colon are skipped, and both name and value are trimmed, so "cpu cores\t: 8"
    // gives ("cpu cores", "8").
    for (std::string line; std::getline(lines, line);)
        if (const auto colon = line.find(':'); colon != std::string::npos)
            result.emplace_back(Foundation::trimmed(std::string_view(line).substr(0, colon), blanks),
                                Foundation::trimmed(std::string_view(line).substr(colon + 1), blanks));
    return result;
}

int number(std::string_view text)
{
    int value = 0;
    // Text that does not start with a digit leaves 0; parsing stops at the first non-digit, so
    // "16318480 kB" gives 16318480.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The marketing name of a model identifier's family.
std::string modelName(std::string_view identifier)
{
    // Prefixes are checked in order, so longer ones come before those they start with:
    // "MacBookPro18,3" matches MacBook Pro before MacBook, and "Mac" catches what is left.
    static const std::pair<std::string_view, std::string_view> families[] = {{"MacBookPro", "MacBook Pro"},
                                                                             {"MacBookAir", "MacBook Air"},
                                                                             {"MacBook", "MacBook"},
                                                                             {"Macmini", "Mac mini"},
                                                                             {"MacPro", "Mac Pro"},
                                                                             {"iMacPro", "iMac Pro"},
                                                                             {"iMac", "iMac"},
                                                                             {"Xserve", "Xserve"},
                                                                             {"Mac", "Mac"}};
    for (const auto& [prefix, name] : families)
        if (identifier.starts_with(prefix))
            return std::string(name);
    return {};
}

// The Apple-silicon chip a device tree's "compatible" list names (its SoC entry "apple,t…"): the platform's
// raw value and the chip's name.
std::optional<std::pair<std::string_view, std::string_view>> appleChip(const std::string& compatible)
{
    static const std::pair<std::string_view, std::pair<std::string_view, std::string_view>> chips[] = {
        {"apple,t8103", {"m1", "M1"}},        {"apple,t6000", {"m1Pro", "M1 Pro"}},
        {"apple,t6001", {"m1Max", "M1 Max"}}, {"apple,t6002", {"m1Ultra", "M1 Ultra"}},
        {"apple,t8112", {"m2", "M2"}},        {"apple,t6020", {"m2Pro", "M2 Pro"}},
        {"apple,t6021", {"m2Max", "M2 Max"}}, {"apple,t6022", {"m2Ultra", "M2 Ultra"}},
        {"apple,t8122", {"m3", "M3"}},        {"apple,t6030", {"m3Pro", "M3 Pro"}},
        {"apple,t6031", {"m3Max", "M3 Max"}}, {"apple,t8132", {"m4", "M4"}},
        {"apple,t6040", {"m4Pro", "M4 Pro"}}, {"apple,t6041", {"m4Max", "M4 Max"}}};
    std::istringstream entries(compatible);
    // The compatible property is a list of NUL-terminated strings, so splitting at '\0' yields
    // each entry; the returned views point into the static table.
    for (std::string entry; std::getline(entries, entry, '\0');)
        for (const auto& [name, chip] : chips)
            if (entry == name)
                return chip;
    return std::nullopt;
}

} // namespace

Mac::Machine HostMachine::profile(const std::filesystem::path& root)
{
    Mac::Machine profile;
    profile.name = "host";
    profile.description = "this Mac";
    auto& facts = profile.facts;
    facts.modelIdentifier = Foundation::trimmed(contents(root / "sys/class/dmi/id/product_name"), blanks);
    facts.modelName = modelName(facts.modelIdentifier);

    // Every "processor" line is one logical core, while the model name and cpu cores are taken
    // from the first processor that gives them.
    for (const auto& [name, value] : fields(contents(root / "proc/cpuinfo"))) {
        if (name == "processor")
            ++facts.logicalCores;
        else if (name == "model name" && facts.cpuBrand.empty())
            facts.cpuBrand = value;
        else if (name == "cpu cores" && facts.physicalCores == 0)
            facts.physicalCores = number(value);
    }
    // When cpuinfo has no "cpu cores", each logical core counts as a physical one.
    if (facts.physicalCores == 0)
        facts.physicalCores = facts.logicalCores;

    for (const auto& [name, value] : fields(contents(root / "proc/meminfo")))
        if (name == "MemTotal") {
            constexpr std::uint64_t gib = 1ull << 30;
            // MemTotal is in kB and is rounded up to whole GiB: 16318480 kB is 16,710,123,520
            // bytes, about 15.6 GiB, which gives 17,179,869,184.
            const std::uint64_t bytes = static_cast<std::uint64_t>(number(value)) * 1024;
            facts.memoryBytes = (bytes + gib - 1) / gib * gib;
        }

    const std::string release(Foundation::trimmed(contents(root / "proc/sys/kernel/osrelease"), blanks));
    facts.osBuild = release;
    // The version keeps only the leading digits and dots, so "6.8.0-45-generic" gives 6.8.0, while
    // the build keeps the whole release string.
    facts.osVersion = release.substr(0, release.find_first_not_of("0123456789."));
    utsname host {};
    if (::uname(&host) == 0)
        facts.architecture = host.machine == std::string_view("aarch64") ? "arm64" : host.machine;
    if (facts.architecture == "x86_64")
        profile.platform = "intel";

    // Apple silicon has no DMI: its device tree names the model ("Apple MacBook Pro (14-inch, M1 Pro, 2021)")
    // and the chip.
    if (const auto chip = appleChip(contents(root / "proc/device-tree/compatible"))) {
        profile.platform = std::string(chip->first);
        if (facts.cpuBrand.empty())
            facts.cpuBrand = "Apple " + std::string(chip->second);
        // c_str() cuts the text at the device tree's terminating NUL before trimming. Dropping
        // "Apple " and everything from " (" leaves just the family, such as "MacBook Pro".
        std::string model(Foundation::trimmed(contents(root / "proc/device-tree/model").c_str(), blanks));
        if (model.starts_with("Apple "))
            model.erase(0, 6);
        facts.modelName = model.substr(0, model.find(" ("));
    }
    return profile;
}

} // namespace SystemPlatform
