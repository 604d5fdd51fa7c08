/*
 * Builds every SystemLayout path from a single prefix. under() chooses the packaged shape when
 * "<prefix>/usr/libexec/aerlo" is a folder, packagedUnder() always uses it, and fromEnvironment()
 * takes its prefix from AERLO_SYSTEM_ROOT. The path helpers below join a label onto the folders
 * set here.
 */
#include "Platform/System/SystemLayout.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <unistd.h>

namespace SystemPlatform {

namespace {

// The folders and programs every layout under `prefix` shares, with the helper's own folders under `usr`.
SystemLayout layoutUnder(const std::filesystem::path& prefix, bool packaged)
{
    SystemLayout layout;
    layout.prefix = prefix;
    layout.packaged = packaged;
    // Only the install, unit and udev folders differ between the packaged and local shapes; the
    // job, run and log folders and both programs are the same in both.
    layout.installDirectory = prefix / (packaged ? "usr/libexec/aerlo" : "usr/local/libexec/aerlo");
    layout.jobDirectory = prefix / "var/lib/aerlo";
    layout.unitDirectory = prefix / (packaged ? "usr/lib/systemd/system" : "etc/systemd/system");
    layout.udevRulesDirectory = prefix / (packaged ? "usr/lib/udev/rules.d" : "etc/udev/rules.d");
    layout.runDirectory = prefix / "run/aerlo";
    layout.logDirectory = prefix / "var/log/aerlo";
    layout.pkexec = prefix / "usr/bin/pkexec";
    layout.systemctl = prefix / "usr/bin/systemctl";
    layout.systemdMarker = prefix / "run/systemd/system";
    return layout;
}

} // namespace

SystemLayout SystemLayout::under(const std::filesystem::path& prefix)
{
    std::error_code error;
    // A missing or unreadable folder sets `error` instead of throwing, and the layout then counts
    // as not packaged.
    return layoutUnder(prefix, std::filesystem::is_directory(prefix / "usr/libexec/aerlo", error));
}

SystemLayout SystemLayout::packagedUnder(const std::filesystem::path& prefix) { return layoutUnder(prefix, true); }

SystemLayout SystemLayout::fromEnvironment()
{
    const char* prefix = std::getenv("AERLO_SYSTEM_ROOT");
    // An unset and an empty variable both fall back to "/".
    return under(prefix && *prefix ? prefix : "/");
}

bool SystemLayout::hasSystemd() const
{
    std::error_code error;
    // Both conditions must hold: the marker folder alone is not enough if systemctl cannot be
    // executed, and an error while checking counts as false.
    return std::filesystem::is_directory(systemdMarker, error) && ::access(systemctl.c_str(), X_OK) == 0;
}

std::filesystem::path SystemLayout::unitFile(std::string_view label) const
{
    return unitDirectory / (std::string(label) + ".service");
}

std::filesystem::path SystemLayout::udevRule(std::string_view label) const
{
    return udevRulesDirectory / ("60-" + std::string(label) + ".rules");
}

std::filesystem::path SystemLayout::keepAlive(std::string_view label) const
{
    // For label "x", the local shape gives "<installDirectory>/x.keepalive", while the packaged
    // shape gives the same "<installDirectory>/keepalive" for every label.
    return installDirectory / (packaged ? std::string("keepalive") : std::string(label) + ".keepalive");
}

} // namespace SystemPlatform
