#pragma once

#include "Platform/SMC/MachineFacts.h"
#include "Platform/SMC/SMCExport.h"

#include <optional>
#include <string>

namespace Mac {

// A Mac as the system-facts stand-ins report it: the real one the program runs on (read by the system
// layer) or a simulated one (SMCSim::MachineProfile, which adds its SMC and fans).
struct AERLO_SMC_EXPORT Machine {
    std::string name; // "host" for the real one, else the profile's name
    std::string description;
    std::optional<std::string> platform; // "intel", "m1Pro", … ; absent for an unknown platform
    MachineFacts facts;
};

} // namespace Mac
