/*
 * Chooses how this process reaches an SMC and builds the service registry for it.
 * specFromEnvironment turns the AERLO_SMC variable and the driver files found in sysfs into a spec
 * string, and specFor settles the defaults. makeRegistry then maps each spec to a registry whose
 * one "AppleSMC" service is backed by a simulated device, a socket, or the applesmc or
 * macsmc-hwmon driver files. A spec that is unknown or cannot be served gives a registry with no
 * services, so later matching finds nothing.
 */
#include "Platform/SMC/SMCEndpoint.h"

#include "Platform/Foundation/Console.h"
#include "Platform/SMC/ApplesmcTransport.h"
#include "Platform/SMC/SimSmcTransport.h"
#include "Platform/SMC/SocketSmcTransport.h"
#include "Platform/SMC/SysfsApplesmcFiles.h"

#include <cstdlib>
#include <unistd.h>

namespace IOKit {

std::string SMCEndpoint::specFromEnvironment()
{
    // Detection runs only when the variable is unset or empty. macsmc is probed only when no
    // applesmc device exists, so applesmc wins when both are present.
    const char* variable = std::getenv("AERLO_SMC");
    const bool unset = !variable || !*variable;
    const bool applesmc = unset && SysfsApplesmcFiles::deviceExists();
    return specFor(variable, applesmc,
                   unset && !applesmc && SysfsApplesmcFiles::hwmonDirectory(SysfsApplesmcFiles::macsmcHwmonName));
}

// An empty or null spec prefers applesmc, then macsmc, then the simulator's default socket.
// "smcsim" always means that socket, and any other text, such as "inproc:mbp-m1pro-2fan", passes
// through unchanged.
std::string SMCEndpoint::specFor(const char* variable, bool applesmcPresent, bool macsmcPresent)
{
    const std::string_view spec = variable ? variable : "";
    if (spec.empty() && applesmcPresent)
        return "applesmc";
    if (spec.empty() && macsmcPresent)
        return "macsmc";
    if (spec.empty() || spec == "smcsim")
        return "socket:" + SocketSmcProtocol::defaultSocketPath().string();
    return std::string(spec);
}

std::shared_ptr<ServiceRegistry> SMCEndpoint::makeRegistry(std::string_view spec, bool privileged,
                                                           const std::filesystem::path& indexLock)
{
    // Rewritten to "socket:<default path>" and resolved again; the index lock is not passed on
    // because the socket branch does not use it.
    if (spec == "smcsim")
        return makeRegistry(specFor("smcsim", false), privileged);
    // The text after "inproc:" is a load spec such as "name+overlay", giving a device inside this
    // process. A failed load, which prints its own error, leaves an empty registry.
    if (spec.starts_with("inproc:")) {
        if (auto profile = SMCSim::MachineProfile::load(spec.substr(7))) {
            auto device = std::make_shared<SMCSim::SimSmcDevice>(*profile);
            return registryForDevice(std::move(device), profile->service, privileged);
        }
        return std::make_shared<ServiceRegistry>();
    }
    // A bare "socket:" with no path fails this test and ends in the unknown-spec error below.
    if (spec.starts_with("socket:") && spec.size() > 7) {
        auto registry = std::make_shared<ServiceRegistry>();
        registry->registerService("AppleSMC",
                                  std::make_shared<SocketSmcTransport>(std::string(spec.substr(7)), privileged));
        return registry;
    }
    if (spec == "applesmc") {
        auto registry = std::make_shared<ServiceRegistry>();
        // Writes are allowed only when privilege is asked for and the process runs with effective
        // uid 0.
        registry->registerService("AppleSMC",
                                  std::make_shared<ApplesmcTransport>(std::make_shared<SysfsApplesmcFiles>(),
                                                                      privileged && ::geteuid() == 0,
                                                                      ApplesmcTransport::Driver::applesmc, indexLock));
        return registry;
    }
    if (spec == "macsmc") {
        auto registry = std::make_shared<ServiceRegistry>();
        // This transport is always unprivileged; without the hwmon device the registry stays
        // empty.
        if (auto files = SysfsApplesmcFiles::hwmon(SysfsApplesmcFiles::macsmcHwmonName))
            registry->registerService("AppleSMC", std::make_shared<ApplesmcTransport>(
                                                      std::move(files), false, ApplesmcTransport::Driver::macsmcHwmon));
        else
            Foundation::Console::printError("AERLO_SMC: no macsmc-hwmon device");
        return registry;
    }
    Foundation::Console::printError("AERLO_SMC: no SMC transport for \"" + std::string(spec) + "\"");
    return std::make_shared<ServiceRegistry>();
}

// When the profile marks the service absent, no "AppleSMC" entry is registered, yet the matching
// failure is still set. A code of kIOReturnSuccess leaves matching working.
std::shared_ptr<ServiceRegistry> SMCEndpoint::registryForDevice(std::shared_ptr<SMCSim::SimSmcDevice> device,
                                                                const SMCSim::ServiceSettings& service, bool privileged)
{
    auto registry = std::make_shared<ServiceRegistry>();
    if (service.present)
        registry->registerService("AppleSMC", std::make_shared<SMCSim::SimSmcTransport>(std::move(device), privileged));
    registry->setMatchingFailure(service.matchingFailure);
    return registry;
}

} // namespace IOKit
