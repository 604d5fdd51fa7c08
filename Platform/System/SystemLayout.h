#pragma once

#include "Platform/System/SystemExport.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace SystemPlatform {

// Where a root-owned helper install lives on a real machine, and the two programs it runs. Every path
// is under one prefix ("/" on a real machine; a temporary folder in tests, with fake programs there).
// Where the Debian package put the helper ("<prefix>/usr/libexec/aerlo" is there), its program,
// keep-alive, unit and udev rule are the package's: an install only writes the job and enables the unit.
struct AERLO_SYSTEM_EXPORT SystemLayout {
    std::filesystem::path prefix;
    bool packaged = false;
    // "<prefix>/usr/local/libexec/aerlo" (packaged: "<prefix>/usr/libexec/aerlo"): program and keep-alive
    std::filesystem::path installDirectory;
    std::filesystem::path jobDirectory; // "<prefix>/var/lib/aerlo": the job file, which the daemon's uninstall removes
    // "<prefix>/etc/systemd/system" (packaged: "<prefix>/usr/lib/systemd/system")
    std::filesystem::path unitDirectory;
    // "<prefix>/etc/udev/rules.d" (packaged: "<prefix>/usr/lib/udev/rules.d")
    std::filesystem::path udevRulesDirectory;
    std::filesystem::path runDirectory; // "<prefix>/run/aerlo": socket and pid files
    std::filesystem::path logDirectory; // "<prefix>/var/log/aerlo"
    std::filesystem::path pkexec; // "<prefix>/usr/bin/pkexec"
    std::filesystem::path systemctl; // "<prefix>/usr/bin/systemctl"
    std::filesystem::path systemdMarker; // "<prefix>/run/systemd/system": there while systemd runs the machine

    static SystemLayout under(const std::filesystem::path& prefix);
    // The package's layout under `prefix`, whether or not the package is there.
    static SystemLayout packagedUnder(const std::filesystem::path& prefix);
    // Under AERLO_SYSTEM_ROOT, else "/".
    static SystemLayout fromEnvironment();

    // systemd runs the machine and its systemctl can be run.
    bool hasSystemd() const;
    // "<unitDirectory>/<label>.service".
    std::filesystem::path unitFile(std::string_view label) const;
    // "<udevRulesDirectory>/60-<label>.rules": starts the unit when the applesmc driver is there.
    std::filesystem::path udevRule(std::string_view label) const;
    // The keep-alive that runs the helper where systemd does not: "<installDirectory>/<label>.keepalive", the
    // copy of an install (packaged: "<installDirectory>/keepalive", the package's own).
    std::filesystem::path keepAlive(std::string_view label) const;

    bool operator==(const SystemLayout&) const = default;
};

} // namespace SystemPlatform
