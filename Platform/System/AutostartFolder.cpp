/*
 * Manages the autostart folder's entry names, how an entry is classified, and the links that stand
 * in for executables whose path contains '%'. names lists the candidate entry paths for a stem.
 * occupant reads one entry and checks whether its first Exec argument is the given executable.
 * launchPath and launchedProgram map between an executable and its link, so an entry that starts
 * the link still counts as starting the program. An unreadable entry is reported at most once per
 * path for the life of the process.
 */
#include "Platform/System/AutostartFolder.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/System/DesktopApplications.h"
#include "Platform/System/DesktopEntry.h"
#include "Platform/System/SessionLoginItems.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <unistd.h>

namespace SystemPlatform {

namespace fs = std::filesystem;

namespace {

void reportOnce(const fs::path& entry)
{
    static std::set<fs::path> reported;
    if (reported.insert(entry).second)
        Foundation::Console::print("The autostart entry \"" + entry.string()
                                   + "\" cannot be read (damaged, or not a regular file); it is left as it is.");
}

// Where the links to programs whose path holds a "%" go.
fs::path linkFolder() { return DesktopApplications::dataFolders().front() / "aerlo" / "autostart"; }

// A link's name for `executable`: its own name without "%", then the path's FNV-1a hash, so that two
// programs of one name in different folders get links of their own.
std::string linkName(const fs::path& executable)
{
    // Hashes every byte of the full path with 64-bit FNV-1a, so two folders holding programs of
    // the same name give different hashes.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : executable.string())
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string name;
    for (const char c : executable.filename().string())
        if (c != '%')
            name += c;
    char digits[17];
    // Formatted as 16 zero-padded hex digits. For example, "/opt/a%b/tool" gives "tool-" followed
    // by 16 hex digits.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return name + "-" + digits;
}

} // namespace

fs::path AutostartFolder::launchPath(const fs::path& executable)
{
    // A path without '%' is used as it is, and no link is made.
    if (executable.string().find('%') == std::string::npos)
        return executable;
    const fs::path folder = linkFolder();
    // A link folder that itself contains '%', or that is relative, is no use, so the executable is
    // returned unchanged.
    if (folder.string().find('%') != std::string::npos || !folder.is_absolute())
        return executable;
    const fs::path link = folder / linkName(executable);
    std::error_code error;
    // A link that already points at this executable is reused without being rewritten.
    if (fs::is_symlink(link, error) && fs::read_symlink(link, error) == executable)
        return link;
    fs::create_directories(folder, error);
    // Made beside and renamed over, so that the link is never missing.
    const fs::path staged = folder / ("." + link.filename().string() + "." + std::to_string(::getpid()));
    fs::remove(staged, error);
    fs::create_symlink(executable, staged, error);
    if (!error)
        fs::rename(staged, link, error);
    // On any failure the staged link is removed and the raw executable is returned.
    if (error) {
        fs::remove(staged, error);
        return executable;
    }
    return link;
}

fs::path AutostartFolder::launchedProgram(const fs::path& program)
{
    std::error_code error;
    // Only a symlink lying directly in the link folder is followed, and only one level deep. Any
    // other program is returned unchanged.
    if (SessionLoginItems::comparable(program).parent_path() != SessionLoginItems::comparable(linkFolder())
        || !fs::is_symlink(program, error))
        return program;
    const fs::path target = fs::read_symlink(program, error);
    return error ? program : target;
}

fs::path AutostartFolder::path() { return Foundation::Paths::configHome() / "autostart"; }

std::vector<fs::path> AutostartFolder::names(std::string_view stem)
{
    std::vector<fs::path> names;
    // Stems that are empty, contain '/', or are "." or ".." give no names, so no path can lead
    // outside the folder.
    if (stem.empty() || stem.find('/') != std::string_view::npos || stem == "." || stem == "..")
        return names;
    const fs::path folder = path();
    for (int suffix = 1; suffix <= maximumNameSuffix; ++suffix)
        names.push_back(folder / (std::string(stem) + (suffix == 1 ? "" : "-" + std::to_string(suffix)) + ".desktop"));
    return names;
}

AutostartFolder::Occupant AutostartFolder::occupant(const fs::path& entry, const fs::path& executable)
{
    std::error_code error;
    // symlink_status is used so that a dangling link counts as occupied, not free.
    if (fs::symlink_status(entry, error).type() == fs::file_type::not_found)
        return Occupant::none;
    const auto read = DesktopEntry::read(entry);
    if (!read) {
        reportOnce(entry);
        return Occupant::unreadable;
    }
    const auto& arguments = read->execArguments();
    if (read->value("Type") == "Application" && !arguments.empty()
        && SessionLoginItems::comparable(launchedProgram(arguments.front()))
               == SessionLoginItems::comparable(executable))
        return Occupant::starts;
    return Occupant::other;
}

void AutostartFolder::reportUnreadable(std::string_view stem)
{
    std::error_code error;
    // Reports each present but unreadable entry among the stem's names, subject to the same
    // once-per-path rule.
    for (const fs::path& entry : names(stem))
        if (fs::symlink_status(entry, error).type() != fs::file_type::not_found && !DesktopEntry::read(entry))
            reportOnce(entry);
}

} // namespace SystemPlatform
