/*
 * Derives the folders and file names a privileged helper uses, each file named after the helper's
 * label. Every folder comes from a system layout when one is in effect, else from
 * Foundation::Paths or KeepAlive. The layout is decided once per process, either from the
 * environment on first use or by useSystemLayout. resetForTesting makes the next call read the
 * environment again.
 */
#include "Platform/System/HelperPaths.h"

#include "Platform/Foundation/Paths.h"
#include "Platform/SMC/SMCEndpoint.h"
#include "Platform/System/KeepAlive.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace SystemPlatform {

namespace {

std::filesystem::path named(const std::filesystem::path& folder, std::string_view label, std::string_view extension)
{
    // An empty extension leaves the label itself as the file name; label "helper" in the run
    // folder with ".sock" gives <run>/helper.sock.
    return folder / (std::string(label) + std::string(extension));
}

struct LayoutState {
    std::mutex mutex;
    bool read = false;
    std::optional<SystemLayout> layout;
};

LayoutState& layoutState()
{
    // Because the state is never deleted, it can still be used by code that runs during static
    // destruction.
    static auto* state = new LayoutState(); // lives as long as the process
    return *state;
}

std::optional<SystemLayout> layoutFromEnvironment()
{
    const char* install = std::getenv("AERLO_HELPER_INSTALL");
    // AERLO_HELPER_INSTALL decides when it is set, and only "system" selects the layout. When it
    // is unset, an SMC endpoint spec of "applesmc" selects the layout.
    const bool system =
        install ? std::string_view(install) == "system" : IOKit::SMCEndpoint::specFromEnvironment() == "applesmc";
    return system ? std::optional(SystemLayout::fromEnvironment()) : std::nullopt;
}

} // namespace

std::optional<SystemLayout> HelperPaths::systemLayout()
{
    auto& state = layoutState();
    std::lock_guard lock(state.mutex);
    // `read` tells not-yet-read apart from read-and-absent, so the environment is not consulted
    // again when it yields no layout.
    if (!state.read) {
        state.layout = layoutFromEnvironment();
        state.read = true;
    }
    return state.layout;
}

void HelperPaths::useSystemLayout(std::optional<SystemLayout> layout)
{
    auto& state = layoutState();
    std::lock_guard lock(state.mutex);
    state.layout = std::move(layout);
    // Marking it read keeps a later systemLayout call from replacing the chosen layout, nullopt
    // included, with the environment's.
    state.read = true;
}

void HelperPaths::resetForTesting()
{
    auto& state = layoutState();
    std::lock_guard lock(state.mutex);
    state.layout.reset();
    state.read = false;
}

std::filesystem::path HelperPaths::privilegedHelperTools()
{
    // Every path getter calls systemLayout anew, so a layout set later changes the paths returned
    // from then on.
    const auto layout = systemLayout();
    return layout ? layout->installDirectory : Foundation::Paths::privilegedHelperTools();
}

std::filesystem::path HelperPaths::launchDaemons()
{
    const auto layout = systemLayout();
    return layout ? layout->jobDirectory : Foundation::Paths::resolve("/Library/LaunchDaemons");
}

std::filesystem::path HelperPaths::runDirectory()
{
    const auto layout = systemLayout();
    return layout ? layout->runDirectory : Foundation::Paths::resolve("/var/run");
}

std::filesystem::path HelperPaths::logDirectory()
{
    const auto layout = systemLayout();
    return layout ? layout->logDirectory : Foundation::Paths::resolve("/var/log");
}

std::filesystem::path HelperPaths::keepAliveProgram(std::string_view label)
{
    const auto layout = systemLayout();
    return layout ? layout->keepAlive(label) : KeepAlive::standInProgram();
}

std::filesystem::path HelperPaths::installedProgram(std::string_view label)
{
    return named(privilegedHelperTools(), label, "");
}

std::filesystem::path HelperPaths::jobFile(std::string_view label) { return named(launchDaemons(), label, ".plist"); }

std::filesystem::path HelperPaths::socket(std::string_view label) { return named(runDirectory(), label, ".sock"); }

std::filesystem::path HelperPaths::pidFile(std::string_view label) { return named(runDirectory(), label, ".pid"); }

std::filesystem::path HelperPaths::keepAlivePidFile(std::string_view label)
{
    return named(runDirectory(), label, ".keepalive.pid");
}

std::filesystem::path HelperPaths::smcIndexLock(std::string_view label)
{
    return named(runDirectory(), label, ".applesmc.lock");
}

std::filesystem::path HelperPaths::logFile(std::string_view label) { return named(logDirectory(), label, ".log"); }

std::filesystem::path HelperPaths::consoleLog(std::string_view label)
{
    return named(logDirectory(), label, ".console.log");
}

std::filesystem::path HelperPaths::bundledProgram(const std::filesystem::path& bundlePath, std::string_view label)
{
    return named(bundlePath / "Contents" / "Library" / "LaunchServices", label, "");
}

bool HelperPaths::isValidLabel(std::string_view label)
{
    // A label is joined straight to a folder, so one that is empty, a dot entry, or holds a slash
    // or NUL would not name a single file inside that folder.
    return !label.empty() && label != "." && label != ".." && label.find('/') == std::string_view::npos
           && label.find('\0') == std::string_view::npos;
}

} // namespace SystemPlatform
