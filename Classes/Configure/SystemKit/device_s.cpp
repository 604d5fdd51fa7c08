/*
 * Turns a device description (model, serial number, boot time, operating system, CPU, RAM, GPU,
 * disk and platform) into JSON and back through declarative field tables. Each jsonRecord pairs a
 * key with a member and, where needed, a codec for a nested record, a list, a raw-value
 * enumeration or the boot date. encode and decode hand the whole device to the top-level table,
 * which walks the nested ones. Enumerations travel as text through raw-value tables, except core
 * types, which travel as integers. makeDefault builds a placeholder device whose year comes from
 * the given clock.
 */
#include "Classes/Configure/SystemKit/device_s.h"

#include "Classes/Configure/Global/LocalizationTable.h"
#include "Platform/Foundation/JSONListCodec.h"
#include "Platform/Foundation/JSONMappedCodec.h"
#include "Platform/Foundation/JSONRecord.h"
#include "Platform/Foundation/RawValueTable.h"

#include <cmath>
#include <ctime>

namespace Aerlo {

using json = nlohmann::ordered_json;

namespace {

// Text for each deviceType, in table order; matchableDeviceTypes leaves out the first entry.
constexpr Foundation::RawValueTable<deviceType, 9> deviceTypeRawValues({
    "unknown",
    "macMini",
    "macPro",
    "iMac",
    "iMacPro",
    "macbook",
    "macbookAir",
    "macbookPro",
    "macStudio",
});

constexpr Foundation::RawValueTable<CPUType, 3> cpuTypeRawValues({"intel", "arm", "unknown"});

using Foundation::jsonField;
using Foundation::jsonList;
using Foundation::jsonMapped;
using Foundation::jsonRawValue;
using Foundation::jsonRecord;

// Each field pairs a JSON key with the member it fills; an optional third argument gives the codec
// for that member. Here the model's type is written as its raw text and read back through
// deviceTypeFromRawValue.
constexpr auto modelFields = jsonRecord<model_s>(
    jsonField("id", &model_s::id), jsonField("name", &model_s::name), jsonField("year", &model_s::year),
    jsonField("type", &model_s::type, jsonRawValue<std::string>(deviceTypeFromRawValue)),
    jsonField("modelNumber", &model_s::modelNumber));

constexpr auto versionFields =
    jsonRecord<OperatingSystemVersion>(jsonField("majorVersion", &OperatingSystemVersion::majorVersion),
                                       jsonField("minorVersion", &OperatingSystemVersion::minorVersion),
                                       jsonField("patchVersion", &OperatingSystemVersion::patchVersion));

constexpr auto osFields =
    jsonRecord<os_s>(jsonField("name", &os_s::name), jsonField("version", &os_s::version, versionFields),
                     jsonField("build", &os_s::build));

// The core type is the one enumeration stored as a number, read back through coreTypeFromRawValue.
constexpr auto coreFields =
    jsonRecord<core_s>(jsonField("id", &core_s::id), jsonField("name", &core_s::name),
                       jsonField("type", &core_s::type, jsonRawValue<int64_t>(coreTypeFromRawValue)));

constexpr auto cpuFields =
    jsonRecord<cpu_s>(jsonField("name", &cpu_s::name), jsonField("physicalCores", &cpu_s::physicalCores),
                      jsonField("logicalCores", &cpu_s::logicalCores), jsonField("eCores", &cpu_s::eCores),
                      jsonField("pCores", &cpu_s::pCores), jsonField("cores", &cpu_s::cores, jsonList(coreFields)));

constexpr auto dimmFields = jsonRecord<dimm_s>(jsonField("bank", &dimm_s::bank), jsonField("channel", &dimm_s::channel),
                                               jsonField("type", &dimm_s::type), jsonField("size", &dimm_s::size),
                                               jsonField("speed", &dimm_s::speed));

constexpr auto ramFields = jsonRecord<ram_s>(jsonField("dimms", &ram_s::dimms, jsonList(dimmFields)));

constexpr auto gpuFields = jsonRecord<gpu_s>(jsonField("name", &gpu_s::name), jsonField("vendor", &gpu_s::vendor),
                                             jsonField("vram", &gpu_s::vram), jsonField("cores", &gpu_s::cores));

constexpr auto diskFields = jsonRecord<disk_s>(jsonField("name", &disk_s::name), jsonField("model", &disk_s::model),
                                               jsonField("size", &disk_s::size));

// Nested tables: the CPU carries a list of cores, the RAM a list of DIMMs, and the GPU entry is
// itself a list of records.
constexpr auto infoFields = jsonRecord<info_s>(
    jsonField("cpu", &info_s::cpu, cpuFields), jsonField("ram", &info_s::ram, ramFields),
    jsonField("gpu", &info_s::gpu, jsonList(gpuFields)), jsonField("disk", &info_s::disk, diskFields));

using TimePoint = std::chrono::system_clock::time_point;

// Seconds since 1970; read back to whole microseconds, the precision the boot time is read with.
constexpr auto bootDateCodec = jsonMapped<double>(
    [](const TimePoint& date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); },
    [](double seconds) -> std::optional<TimePoint> {
        // Rounds to whole microseconds. For example, 12.3456789 s becomes 12345678.9 and then
        // 12345679 µs.
        const double micro = std::round(seconds * 1e6);
        // The negated test also catches NaN. Infinities and magnitudes beyond what int64_t
        // microseconds can hold (about 9.2e18) give no date instead of an overflowing cast.
        if (!(std::fabs(micro) < 9.2e18))
            return std::nullopt;
        return TimePoint(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds(static_cast<int64_t>(micro))));
    });

// The top-level table: the platform is stored as raw text and read back through
// platformFromRawValue.
constexpr auto deviceFields = jsonRecord<device_s>(
    jsonField("model", &device_s::model, modelFields), jsonField("serialNumber", &device_s::serialNumber),
    jsonField("bootDate", &device_s::bootDate, bootDateCodec), jsonField("os", &device_s::os, osFields),
    jsonField("info", &device_s::info, infoFields),
    jsonField("platform", &device_s::platform, jsonRawValue<std::string>(platformFromRawValue)));

} // namespace

std::string_view rawValue(deviceType type) { return deviceTypeRawValues.text(type); }

std::optional<deviceType> deviceTypeFromRawValue(std::string_view raw) { return deviceTypeRawValues.value(raw); }

std::vector<deviceType> matchableDeviceTypes()
{
    std::vector<deviceType> list;
    // Starts at 1, so the list holds every deviceType value from 1 to the table size minus one,
    // leaving out value 0, which the table lists as "unknown".
    for (size_t i = 1; i < deviceTypeRawValues.size(); ++i)
        list.push_back(static_cast<deviceType>(i));
    return list;
}

int rawValue(coreType type) { return static_cast<int>(type); }

std::optional<coreType> coreTypeFromRawValue(int64_t raw)
{
    // Only -1, 1 and 2 are known; any other number, 0 included, yields no value.
    switch (raw) {
    case -1:
        return coreType::unknown;
    case 1:
        return coreType::efficiency;
    case 2:
        return coreType::performance;
    default:
        return std::nullopt;
    }
}

std::string_view rawValue(CPUType type) { return cpuTypeRawValues.text(type); }

std::optional<CPUType> cpuTypeFromRawValue(std::string_view raw) { return cpuTypeRawValues.value(raw); }

device_s device_s::makeDefault(const Foundation::Clock& clock)
{
    // Fractional seconds are dropped with floor before the conversion to time_t, and localtime_r
    // then breaks the time down in the local time zone.
    const auto seconds = static_cast<std::time_t>(std::floor(clock.wallTime()));
    std::tm local {};
    localtime_r(&seconds, &local);

    device_s device;
    device.model.id = "";
    device.model.name = LocalizationTable::text("Unknown");
    // tm_year counts years from 1900, so 1900 is added back to get the full year; the other device
    // members keep their default values.
    device.model.year = static_cast<int64_t>(local.tm_year) + 1900;
    device.model.type = deviceType::unknown;
    device.model.modelNumber = "";
    return device;
}

// Both directions delegate to the top-level field table, which recurses into the nested records.
json device_s::encode() const { return deviceFields.encode(*this); }

std::optional<device_s> device_s::decode(const json& value) { return deviceFields.decode(value); }

} // namespace Aerlo
