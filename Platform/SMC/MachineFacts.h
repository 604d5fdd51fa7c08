#pragma once

#include "Platform/SMC/DiskFacts.h"
#include "Platform/SMC/GraphicsFacts.h"
#include "Platform/SMC/MemoryModuleFacts.h"
#include "Platform/SMC/SMCExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Mac {

// What a Mac's system record reports.
struct AERLO_SMC_EXPORT MachineFacts {
    std::string modelIdentifier; // "MacBookPro18,3"
    std::string modelName; // "MacBook Pro"
    std::string cpuBrand; // "Apple M1 Pro", "Intel(R) Core(TM) i7-4870HQ CPU @ 2.50GHz"
    int physicalCores = 0;
    int logicalCores = 0;
    int performanceCores = 0; // 0 where the machine has one kind of core
    int efficiencyCores = 0;
    std::uint64_t memoryBytes = 0;
    std::string osVersion; // "14.5"
    std::string osBuild; // "23F79"
    std::string architecture; // "x86_64" or "arm64"
    std::string serialNumber; // empty: the platform expert has none
    std::string platformUUID;
    std::vector<MemoryModuleFacts> memoryModules; // machines with memory slots
    std::vector<GraphicsFacts> graphics;
    std::optional<DiskFacts> disk; // absent: the host's root file system stands in
};

} // namespace Mac
