#pragma once

#include "Platform/SMC/SMCExport.h"

#include <cstdint>
#include <string>

namespace Mac {

// The boot volume and the disk it lies on.
struct AERLO_SMC_EXPORT DiskFacts {
    std::string volumeName; // "Macintosh HD"
    std::string mediaName; // "APPLE SSD AP0512R Media"
    std::string deviceModel; // "APPLE SSD AP0512R", as the disk reports it (padded)
    std::int64_t mediaSize = 0;
    bool removable = false;
};

} // namespace Mac
