#include "Platform/System/SystemHelperInstall.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileDigest.h"
#include "Platform/Foundation/Posix.h"
#include "Platform/Foundation/Process.h"
#include "Platform/SMC/SysfsApplesmcFiles.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/InstallSource.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace SystemPlatform {

namespace {

// pkexec's statuses when the authorization was dismissed, or refused (or could not be asked).
constexpr int polkitDismissed = 126;
constexpr int polkitRefused = 127;

JobBlessResult failure(JobBlessErrorCode code, std::string description)
{
    return JobBlessError {code, std::move(description)};
}

// A path as systemd reads it where it takes no quotes (a condition): its specifiers escaped.
std::string unitSpecifiersEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

// A value as systemd reads it in a unit: quoted, its backslashes, quotes and specifiers escaped.
std::string unitQuoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return unitSpecifiersEscaped(quoted + "\"");
}

} // namespace

std::string SystemHelperInstall::udevRuleText(std::string_view label)
{
    return "ACTION==\"add\", SUBSYSTEM==\"hwmon\", KERNELS==\""
           + std::filesystem::path(IOKit::SysfsApplesmcFiles::deviceDirectory).filename().string()
           + "\", TAG+=\"systemd\", ENV{SYSTEMD_WANTS}+=\"" + std::string(label) + ".service\"\n";
}

namespace {

std::string lastLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const auto start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// Runs the layout's systemctl; the failure says which command and why.
Foundation::Result<void> systemctl(const SystemLayout& layout, const std::vector<std::string>& arguments)
{
    const auto result = Foundation::Process::run(layout.systemctl.string(), arguments);
    std::string command = "systemctl";
    for (const auto& argument : arguments)
        command += " " + argument;
    if (!result.launched)
        return Foundation::Error(command + " could not be run: " + result.launchError + ".");
    if (result.reason != Foundation::ProcessTerminationReason::exit || result.status != 0) {
        const std::string why = lastLine(result.stderr_);
        return Foundation::Error(command + " failed" + (why.empty() ? std::string(".") : ": " + why));
    }
    return {};
}

// Where the root side installs for a caller of pkexec or sudo, who chooses no folder.
std::filesystem::path& callerPrefix()
{
    static std::filesystem::path prefix = "/";
    return prefix;
}

std::optional<uid_t> uidVariable(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text, text + std::char_traits<char>::length(text), value);
    if (error != std::errc() || *end != '\0')
        return std::nullopt;
    return static_cast<uid_t>(value);
}

// A program root installs, opened (or `image`, already open) and checked: root-owned in root-owned
// folders, no run path.
Foundation::Result<Foundation::FileDescriptor>
openSource(const std::filesystem::path& path, std::string_view what,
           const std::shared_ptr<const Foundation::FileDescriptor>& image)
{
    if (auto owned = InstallSource::checkOwnedByRoot(path, what); !owned)
        return Foundation::Error(owned.error());
    Foundation::FileDescriptor fd(image ? ::dup(image->get()) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return Foundation::Error(std::string(what) + " \"" + path.string()
                                 + "\" cannot be read: " + Foundation::errnoText(errno) + ".");
    if (auto checked = InstallSource::checkNoRunPath(fd.get(), path); !checked)
        return Foundation::Error(checked.error());
    return fd;
}

// Run through pkexec or sudo: on behalf of a user, who chooses no folder, program or back end.
bool runForCaller() { return uidVariable("PKEXEC_UID") || uidVariable("SUDO_UID"); }

// What a caller of pkexec or sudo may not choose; nothing when `option` may be taken.
std::optional<std::string> refusedForCaller(std::string_view option, std::string_view value)
{
    if (!runForCaller() || option == "--client" || (option == "--smc" && value == "applesmc"))
        return std::nullopt;
    return std::string(option) + " is not taken from a user through pkexec or sudo.";
}

// Reloads systemd, enables and (re)starts the job's unit and returns once the daemon listens, as the
// stand-in install does once it runs.
JobBlessResult startUnit(const LaunchDaemonJob& job, const SystemLayout& layout)
{
    std::error_code error;
    const std::string name = layout.unitFile(job.label).filename().string();
    // The old daemon's socket goes first, so that the one waited for is the new daemon's.
    std::filesystem::remove(job.socketPath, error);
    for (const auto& arguments : {std::vector<std::string> {"daemon-reload"}, {"enable", name}, {"restart", name}})
        if (auto done = systemctl(layout, arguments); !done)
            return failure(JobBlessErrorCode::launchFailure, done.error());
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(JobBlessService::startTimeoutSeconds);
    while (!std::filesystem::exists(std::filesystem::symlink_status(job.socketPath, error))) {
        if (std::chrono::steady_clock::now() > deadline)
            return failure(JobBlessErrorCode::launchFailure, "The helper did not start.");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

// The package's helper: its job, then its unit enabled and started (or its keep-alive run).
JobBlessResult installPackaged(const LaunchDaemonJob& job, const SystemLayout& layout)
{
    if (const auto placed = JobBlessService::place(job, {}); !placed.ok())
        return placed;
    if (!layout.hasSystemd())
        return JobBlessService::startUnderKeepAlive(job);
    std::error_code error;
    if (!std::filesystem::exists(layout.unitFile(job.label), error))
        return failure(JobBlessErrorCode::toolNotValid,
                       "The package's unit \"" + layout.unitFile(job.label).string() + "\" is missing.");
    return startUnit(job, layout);
}

} // namespace

void SystemHelperInstall::resetForTesting(const std::filesystem::path& prefix) { callerPrefix() = prefix; }

JobBlessResult SystemHelperInstall::installThroughPolkit(const std::filesystem::path& tool,
                                                         const std::filesystem::path& client,
                                                         const SystemLayout& layout)
{
    // The program where it lies (a package links it into the bundle), as polkit's action names it.
    std::error_code error;
    const auto program = std::filesystem::canonical(tool, error);
    std::vector<std::string> arguments {error ? tool.string() : program.string(), std::string(installArgument),
                                        "--client", client.string()};
    if (layout.prefix != "/")
        arguments.insert(arguments.end(), {"--system-root", layout.prefix.string()});
    // The real driver is the installed helper's own back end; only a test's build takes another.
    if (const char* smc = std::getenv("AERLO_SMC"); smc && *smc && std::string_view(smc) != "applesmc")
        arguments.insert(arguments.end(), {"--smc", smc});
    Foundation::ProcessOptions options;
    options.standardOutput = Foundation::ProcessOutput::discard;
    const auto result = Foundation::Process::run(layout.pkexec.string(), arguments, options);
    if (!result.launched)
        return failure(JobBlessErrorCode::authorizationFailure,
                       "The administrator's authorization could not be asked for: " + result.launchError + ".");
    if (result.reason == Foundation::ProcessTerminationReason::exit && result.status == polkitDismissed)
        return failure(JobBlessErrorCode::authorizationFailure, "The administrator's authorization was dismissed.");
    if (result.reason == Foundation::ProcessTerminationReason::exit && result.status == polkitRefused)
        return failure(JobBlessErrorCode::authorizationFailure, "The administrator's authorization was refused.");
    if (result.reason != Foundation::ProcessTerminationReason::exit || result.status != 0) {
        const std::string why = lastLine(result.stderr_);
        return failure(JobBlessErrorCode::internalFailure, why.empty() ? "The helper could not be installed." : why);
    }
    return {};
}

std::map<std::string, std::string> SystemHelperInstall::daemonEnvironment(const SystemLayout& layout,
                                                                          const std::optional<std::string>& smc)
{
    std::map<std::string, std::string> environment {
        {"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
        {"AERLO_HELPER_INSTALL", "system"},
    };
    if (layout.prefix != "/")
        environment["AERLO_SYSTEM_ROOT"] = layout.prefix.string();
    if (smc)
        environment["AERLO_SMC"] = *smc;
    return environment;
}

JobBlessResult SystemHelperInstall::install(const Request& request)
{
    const auto layout = HelperPaths::systemLayout();
    if (!layout)
        return failure(JobBlessErrorCode::internalFailure, "No system layout to install the helper into.");
    if (!HelperPaths::isValidLabel(request.label))
        return failure(JobBlessErrorCode::invalidLabel, "The helper label \"" + request.label + "\" is not valid.");
    std::error_code error;
    const auto client = std::filesystem::canonical(request.client, error);
    if (error)
        return failure(JobBlessErrorCode::clientNotValid,
                       "The application's executable \"" + request.client.string() + "\" cannot be read.");
    const auto clientFile = InstallSource::openClient(client, request.clientUID);
    if (!clientFile)
        return failure(JobBlessErrorCode::clientNotValid, clientFile.error());
    const auto digest = Foundation::FileDigest::sha256(clientFile->get());
    if (!digest)
        return failure(JobBlessErrorCode::clientNotValid,
                       "The application's executable \"" + client.string() + "\" cannot be read.");

    auto tool = openSource(request.tool, "The helper tool", request.toolImage);
    if (!tool)
        return failure(JobBlessErrorCode::toolNotValid, tool.error());
    std::optional<Foundation::FileDescriptor> keepAlive;
    if (!layout->hasSystemd() && !layout->packaged) {
        auto opened = openSource(request.tool.parent_path() / "keepalive", "The keep-alive", nullptr);
        if (!opened)
            return failure(JobBlessErrorCode::toolNotValid, opened.error());
        keepAlive = std::move(*opened);
    }

    const auto environment = daemonEnvironment(*layout, request.smc);
    // The package's application is served by its path while only root can change it: each upgrade
    // changes its digest.
    const bool byPath = layout->packaged && InstallSource::checkOwnedByRoot(client, "The client", false).ok();
    const auto job = JobBlessService::job(request.label, "system", client, request.clientUID,
                                          byPath ? std::string() : *digest, environment);
    const auto unit = unitText(job, *layout);
    if (!unit)
        return failure(JobBlessErrorCode::internalFailure, unit.error());

    // An earlier install kept its job, readable by all, beside the program.
    std::filesystem::remove(layout->installDirectory / (request.label + ".plist"), error);
    // The package's helper runs as it was unpacked: only its job is written.
    if (layout->packaged)
        return installPackaged(job, *layout);
    if (const auto placed = JobBlessService::place(job, request.tool, tool->get()); !placed.ok())
        return placed;
    if (keepAlive)
        return JobBlessService::startUnderKeepAlive(job, keepAlive->get());

    if (auto made = Foundation::makeDirectories(layout->unitDirectory); !made)
        return failure(JobBlessErrorCode::internalFailure, made.error());
    if (auto written = Foundation::AtomicFile::write(layout->unitFile(request.label), *unit, 0644); !written)
        return failure(JobBlessErrorCode::internalFailure, written.error());
    if (auto made = Foundation::makeDirectories(layout->udevRulesDirectory); !made)
        return failure(JobBlessErrorCode::internalFailure, made.error());
    if (auto written =
            Foundation::AtomicFile::write(layout->udevRule(request.label), udevRuleText(request.label), 0644);
        !written)
        return failure(JobBlessErrorCode::internalFailure, written.error());
    return startUnit(job, *layout);
}

int SystemHelperInstall::main(std::string_view label, const std::filesystem::path& tool,
                              const std::vector<std::string>& arguments, bool testOptions,
                              std::shared_ptr<const Foundation::FileDescriptor> toolImage)
{
    Request request;
    request.label = std::string(label);
    request.tool = tool;
    request.toolImage = std::move(toolImage);
    std::filesystem::path prefix = "/";
    const auto usage = [label, testOptions] {
        Foundation::Console::printError("usage: " + std::string(label) + " " + std::string(installArgument)
                                        + " --client <application>"
                                        + (testOptions ? " [--system-root <folder>] [--smc <spec>]" : ""));
        return 64;
    };
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size() || arguments[i + 1].empty())
            return usage();
        if (arguments[i] != "--client"
            && (!testOptions || (arguments[i] != "--system-root" && arguments[i] != "--smc")))
            return usage();
        if (const auto refused = refusedForCaller(arguments[i], arguments[i + 1])) {
            Foundation::Console::printError(*refused);
            return 64;
        }
        if (arguments[i] == "--client")
            request.client = arguments[i + 1];
        else if (arguments[i] == "--system-root")
            prefix = arguments[i + 1];
        else
            request.smc = arguments[i + 1];
    }
    if (request.client.empty())
        return usage();
    request.clientUID = uidVariable("PKEXEC_UID").value_or(uidVariable("SUDO_UID").value_or(::getuid()));
    HelperPaths::useSystemLayout(SystemLayout::under(runForCaller() ? callerPrefix() : prefix));
    const auto installed = install(request);
    if (!installed.ok()) {
        Foundation::Console::printError(installed.failure().localizedDescription);
        return 1;
    }
    return 0;
}

Foundation::Result<void> SystemHelperInstall::uninstall(std::string_view label)
{
    const auto layout = HelperPaths::systemLayout();
    if (!layout)
        return Foundation::Error("No system layout to remove the helper from.");
    std::error_code error;
    const auto unit = layout->unitFile(label);
    // Its stop runs the restore step. A stop that fails still leaves the unit disabled and the job gone, so
    // that nothing starts the helper again.
    Foundation::Result<void> stopped;
    if (layout->hasSystemd() && std::filesystem::exists(std::filesystem::symlink_status(unit, error)))
        stopped = systemctl(*layout, {"stop", unit.filename().string()});
    else
        stopped = JobBlessService::stop(label);
    const auto removed = JobBlessService::remove(label);
    if (!stopped)
        return Foundation::Error(stopped.error() + (removed ? std::string() : " " + removed.error()));
    return removed;
}

int SystemHelperInstall::uninstallMain(std::string_view label, const std::vector<std::string>& arguments,
                                       bool testOptions)
{
    std::filesystem::path prefix = runForCaller() ? callerPrefix() : "/";
    if (testOptions && arguments.size() == 2 && arguments[0] == "--system-root" && !arguments[1].empty()) {
        if (const auto refused = refusedForCaller(arguments[0], arguments[1])) {
            Foundation::Console::printError(*refused);
            return 64;
        }
        prefix = arguments[1];
    } else if (!arguments.empty()) {
        Foundation::Console::printError("usage: " + std::string(label) + " " + std::string(uninstallArgument)
                                        + (testOptions ? " [--system-root <folder>]" : ""));
        return 64;
    }
    HelperPaths::useSystemLayout(SystemLayout::under(prefix));
    if (auto removed = uninstall(label); !removed) {
        Foundation::Console::printError(removed.error());
        return 1;
    }
    return 0;
}

Foundation::Result<std::string> SystemHelperInstall::unitText(const LaunchDaemonJob& job, const SystemLayout& layout)
{
    const auto smc = job.environmentVariables.find("AERLO_SMC");
    const bool realDriver = smc == job.environmentVariables.end() || smc->second == "applesmc";
    std::string text = "[Unit]\nDescription=Aerlo SMC helper (" + job.label + ")\n";
    // The job file names the one client served, its digest and the helper's environment (a URI: left out
    // for a path it would have to escape).
    if (const auto jobFile = HelperPaths::jobFile(job.label).string();
        jobFile.find_first_of(" \t%\"\\") == std::string::npos)
        text += "Documentation=file:" + jobFile + "\n";
    // Started at boot, or once the driver is there (its udev rule), while a job says whom to serve.
    text += "After=systemd-modules-load.service\n";
    text += "ConditionPathExists=" + unitSpecifiersEscaped(HelperPaths::jobFile(job.label).string()) + "\n";
    if (realDriver)
        text += "ConditionPathExists="
                + (std::filesystem::path(IOKit::SysfsApplesmcFiles::deviceDirectory) / "key_count").string() + "\n";
    text += "\n[Service]\nType=simple\n";
    text += "ExecStart=" + unitQuoted(job.program.string()) + "\n";
    // Every stop, a crash among them, returns the fans to automatic before any restart.
    text += "ExecStopPost=-" + unitQuoted(job.program.string()) + " --restore\n";
    text += "Restart=on-failure\nRestartSec=1\n";
    for (const auto& [name, value] : job.environmentVariables)
        text += "Environment=" + unitQuoted(name + "=" + value) + "\n";
    // systemd makes the run and log folders; the key index lock in the run folder outlives a restart. Of
    // the install, the daemon may remove only its job (its uninstall): the program, keep-alive and unit
    // stay read-only to it.
    text +=
        "RuntimeDirectory=aerlo\nRuntimeDirectoryMode=0755\nRuntimeDirectoryPreserve=restart\nLogsDirectory=aerlo\n";
    text += "ReadWritePaths=";
    for (const auto& folder : {std::filesystem::path(IOKit::SysfsApplesmcFiles::deviceDirectory), layout.runDirectory,
                               layout.logDirectory, layout.jobDirectory})
        text += "-" + unitQuoted(folder.string()) + " ";
    text.back() = '\n';
    // It looks at a client's /proc/<pid>/exe with the client's own file-system identity (setfsuid, setfsgid):
    // no capability that reaches into another process (ptrace, another's memory or open files), nor a
    // call that would make it another user for good.
    text += "CapabilityBoundingSet=CAP_SETUID CAP_SETGID\n"
            "NoNewPrivileges=yes\n"
            "ProtectSystem=strict\n"
            "ProtectHome=read-only\n"
            "PrivateDevices=yes\n"
            "PrivateNetwork=yes\n"
            "PrivateIPC=yes\n"
            "PrivateMounts=yes\n"
            "ProtectHostname=yes\n"
            "ProtectClock=yes\n"
            "ProtectKernelTunables=yes\n"
            "ProtectKernelModules=yes\n"
            "ProtectKernelLogs=yes\n"
            "ProtectControlGroups=yes\n"
            "RestrictAddressFamilies=AF_UNIX\n"
            "IPAddressDeny=any\n"
            "RestrictNamespaces=yes\n"
            "LockPersonality=yes\n"
            "MemoryDenyWriteExecute=yes\n"
            "RestrictRealtime=yes\n"
            "RestrictSUIDSGID=yes\n"
            "SystemCallArchitectures=native\n"
            "SystemCallFilter=@system-service\n"
            "SystemCallFilter=~@privileged @resources @setuid process_vm_readv process_vm_writev\n"
            "SystemCallFilter=setfsuid setfsgid\n"
            "SystemCallErrorNumber=EPERM\n"
            "DevicePolicy=closed\n"
            // Nor does it ask the service manager, over its socket or the system bus, to run anything.
            "InaccessiblePaths=-/run/systemd/private -/run/dbus/system_bus_socket\n"
            "KeyringMode=private\n";
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    const auto lines = [](std::string_view value) { return value.find_first_of("\n\r") != std::string_view::npos; };
    bool broken = lines(job.label) || lines(job.program.string()) || lines(layout.prefix.string());
    for (const auto& [name, value] : job.environmentVariables)
        broken = broken || lines(name) || lines(value);
    if (broken)
        return Foundation::Error("The helper's unit cannot name a value with a line break.");
    return text;
}

Foundation::Result<void> SystemHelperInstall::removeUnit(std::string_view label, const SystemLayout& layout)
{
    const auto unit = layout.unitFile(label);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(unit, error)))
        return {};
    const bool systemd = layout.hasSystemd();
    std::string problems;
    const auto note = [&problems](const std::string& problem) { problems += (problems.empty() ? "" : " ") + problem; };
    if (systemd)
        if (auto disabled = systemctl(layout, {"disable", unit.filename().string()}); !disabled)
            note(disabled.error());
    // A packaged unit and rule are the package's own.
    for (const auto& file :
         layout.packaged ? std::vector<std::filesystem::path> {} : std::vector {unit, layout.udevRule(label)}) {
        std::filesystem::remove(file, error);
        if (error)
            note("Cannot remove \"" + file.string() + "\": " + error.message() + ".");
    }
    if (systemd)
        if (auto reloaded = systemctl(layout, {"daemon-reload"}); !reloaded)
            note(reloaded.error());
    if (!problems.empty())
        return Foundation::Error(problems);
    return {};
}

} // namespace SystemPlatform
