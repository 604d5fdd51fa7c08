#pragma once

#include "Platform/SMC/ApplesmcFiles.h"
#include "Platform/SMC/SMCExport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace IOKit {

// The files of a device folder in sysfs (the applesmc device, or an hwmon folder): each read opens, reads to the end
// and closes; each write is a single write(2), as the driver's store functions expect. An hwmon folder is known by
// its driver's name: when it goes, or another device's folder takes its number, it is looked up again (instance()).
class AERLO_SMC_EXPORT SysfsApplesmcFiles : public ApplesmcFiles {
public:
    static constexpr const char* deviceDirectory = "/sys/devices/platform/applesmc.768";

    explicit SysfsApplesmcFiles(std::filesystem::path directory = deviceDirectory);
    // The files of the hwmon folder whose "name" is `name` under `classDirectory`; nothing when there is none.
    static std::shared_ptr<SysfsApplesmcFiles> hwmon(std::string_view name,
                                                     const std::filesystem::path& classDirectory = "/sys/class/hwmon");

    Contents read(std::string_view name) override;
    int write(std::string_view name, std::string_view text) override;
    // The folder's inode number: sysfs numbers a folder made anew with a number not used before. Thread-compatible:
    // an hwmon folder may move here, so its caller serialises this with the reads.
    std::uint64_t instance() override;

    // Whether the driver is loaded: its key count can be read under `directory`.
    static bool deviceExists(const std::filesystem::path& directory = deviceDirectory);

    // The name the macsmc-hwmon driver (Apple silicon) gives its hwmon folder.
    static constexpr std::string_view macsmcHwmonName = "macsmc_hwmon";
    // The hwmon folder under `classDirectory` whose "name" is `name`, if there is one.
    static std::optional<std::filesystem::path>
    hwmonDirectory(std::string_view name, const std::filesystem::path& classDirectory = "/sys/class/hwmon");

private:
    std::filesystem::path directory_;
    std::string hwmonName_; // empty: the folder is fixed
    std::filesystem::path classDirectory_;
    std::uint64_t found_ = 0; // the hwmon folder's inode when it was found, 0 while there is none
};

} // namespace IOKit
