#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/SMC/IOKitTypes.h"
#include "Platform/SMC/KeyTable.h"
#include "Platform/SMC/Machine.h"
#include "Platform/SMC/SMCExport.h"
#include "Platform/SMC/SimSmcDevice.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SMCSim {

// One fan of the machine and the keys "F<index><suffix>" it has ("Ac", "Mn", "Mx", "Tg", "Md", "ID").
struct AERLO_SMC_EXPORT FanProfile {
    int index = 0;
    std::string type; // the speed keys' type: "fpe2" or "flt "
    double minSpeed = 0;
    double maxSpeed = 0;
    double currentSpeed = 0;
    double targetSpeed = 0;
    std::vector<std::string> keys;
    std::string name; // the "ID" key's text
};

// How the kernel's registry shows the SMC service.
struct AERLO_SMC_EXPORT ServiceSettings {
    bool present = true;
    IOKit::kern_return_t matchingFailure = IOKit::kIOReturnSuccess;
};

// A simulated Mac: the machine and its facts, which the system layer reads as a Mac::Machine, its fans and
// SMC key table, loaded from JSON under the machines folder (<dir>/<name>.json), optionally with fault
// overlays on top (<dir>/Overlays/<overlay>.json). The format is described in Resources/Machines/README.md.
class AERLO_SMC_EXPORT MachineProfile : public Mac::Machine {
public:
    static constexpr std::string_view defaultName = "mbp-m1pro-2fan";

    std::vector<FanProfile> fans;
    SMCKeys::KeyTable keys;
    DeviceSettings device;
    ServiceSettings service;
    std::vector<std::string> overlays; // applied, in order
    std::string thermal; // the thermal model's "thermal" section as JSON text, empty when absent
    // The thermal model drives only the keys marked dynamic (imported tables); otherwise every
    // numeric "T…" and "P…" key.
    bool markedDynamic = false;

    // Where profiles are looked up: AERLO_MACHINES_DIR, else the main bundle's Resources/Machines,
    // else the source tree's Resources/Machines.
    static std::filesystem::path directory();
    // A profile's (or a table's) file, bytes as they are; nothing when it cannot be read.
    static std::optional<std::string> readText(const std::filesystem::path& path);
    // Profile names found in directory(), sorted.
    static std::vector<std::string> availableNames();
    // "name[+overlay…]"; a name holding "/" or ending in ".json" is a file path. Prints one line on
    // standard error and gives nothing when a file is missing or invalid.
    [[nodiscard]] static std::optional<MachineProfile> load(std::string_view spec);
    // A profile from JSON text, or what is wrong with it.
    [[nodiscard]] static Foundation::Result<MachineProfile> parse(std::string_view json);
    // Applies an overlay from JSON text; on failure the profile is unchanged.
    [[nodiscard]] Foundation::Result<void> applyOverlay(std::string_view json);
};

} // namespace SMCSim
