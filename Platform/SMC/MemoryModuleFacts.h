#pragma once

#include "Platform/SMC/SMCExport.h"

#include <string>

namespace Mac {

// A memory slot as the system profiler reports it ("BANK 0/ChannelA-DIMM0", "8 GB" or "empty", …).
struct AERLO_SMC_EXPORT MemoryModuleFacts {
    std::string slot;
    std::string size;
    std::string type;
    std::string speed;
};

} // namespace Mac
