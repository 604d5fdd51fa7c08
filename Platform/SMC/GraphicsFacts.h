#pragma once

#include "Platform/SMC/SMCExport.h"

#include <string>

namespace Mac {

// A graphics processor as the system profiler reports it; empty texts and 0 cores are left out.
struct AERLO_SMC_EXPORT GraphicsFacts {
    std::string model;
    std::string vendor;
    std::string vram; // dedicated memory, "2 GB"
    std::string vramShared; // memory shared with the system, "1536 MB"
    int cores = 0;
};

} // namespace Mac
