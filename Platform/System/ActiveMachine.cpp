/*
 * Holds one process-wide machine description in a mutex-guarded shared State, built on the first
 * call to profile(). The first load picks the source: when AERLO_MACHINE is unset and the SMC
 * endpoint names a real driver, the host machine is described; otherwise the named or default
 * profile is loaded. select, set and reset change what the next profile() call returns.
 */
#include "Platform/System/ActiveMachine.h"

#include "Platform/Foundation/SharedInstance.h"
#include "Platform/SMC/MachineProfile.h"
#include "Platform/SMC/SMCEndpoint.h"
#include "Platform/System/HostMachine.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

namespace SystemPlatform {

namespace {

struct State {
    std::mutex mutex;
    // Kept apart from `machine` so that a failed load, which leaves the machine null, is
    // remembered and not retried until reset.
    bool loaded = false;
    std::shared_ptr<const Mac::Machine> machine;
};

State& state()
{
    static Foundation::SharedInstance<State> state;
    return state.get();
}

std::string specFromEnvironment()
{
    // An empty value counts as unset, so the default profile name is used.
    if (const char* name = std::getenv("AERLO_MACHINE"); name && *name)
        return name;
    return std::string(SMCSim::MachineProfile::defaultName);
}

// The SMC is one of a real Mac's drivers.
bool isRealDriver(std::string_view spec) { return spec == "applesmc" || spec == "macsmc"; }

} // namespace

std::shared_ptr<const Mac::Machine> ActiveMachine::profile()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) {
        // Set before the load, so a failed load stays null instead of being tried again on every
        // call.
        s.loaded = true;
        const char* named = std::getenv("AERLO_MACHINE");
        if ((!named || !*named) && isRealDriver(IOKit::SMCEndpoint::specFromEnvironment()))
            s.machine = std::make_shared<const Mac::Machine>(HostMachine::profile());
        else if (auto loaded = SMCSim::MachineProfile::load(specFromEnvironment()))
            s.machine = std::make_shared<const Mac::Machine>(std::move(*loaded)); // the facts only
    }
    return s.machine;
}

std::string ActiveMachine::spec() { return specFromEnvironment(); }

void ActiveMachine::select(std::string_view spec)
{
    if (spec.empty())
        ::unsetenv("AERLO_MACHINE");
    else
        ::setenv("AERLO_MACHINE", std::string(spec).c_str(), 1);
    // Clears the state so that the next profile() call reads the variable just written.
    reset();
}

void ActiveMachine::set(std::shared_ptr<const Mac::Machine> machine)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.loaded = true;
    s.machine = std::move(machine);
}

void ActiveMachine::reset()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.machine.reset();
}

} // namespace SystemPlatform
