/*
 * Manages login items as desktop entries in the autostart folder. snapshot lists the folder's
 * .desktop files in sorted order, each paired with the bundle its entry launches. insert writes a
 * new application entry for a bundle's executable under the first free name. remove deletes one
 * entry's file. comparable makes bundle paths absolute and normalised so they can be compared.
 */
#include "Platform/System/SessionLoginItems.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/System/AutostartFolder.h"
#include "Platform/System/DesktopEntry.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SystemPlatform {

namespace fs = std::filesystem;

namespace {

// Gives an empty path when the entry cannot be read, is not of Type Application, is Hidden, or has
// no command; otherwise the first Exec argument is mapped to its program, then to its bundle.
fs::path resolvedBundle(const fs::path& entryPath)
{
    const auto entry = DesktopEntry::read(entryPath);
    if (!entry || entry->value("Type") != "Application" || entry->isTrue("Hidden") || entry->execArguments().empty())
        return {};
    return SessionLoginItems::comparable(
        Foundation::Bundle::bundlePathForExecutable(AutostartFolder::launchedProgram(entry->execArguments().front())));
}

} // namespace

fs::path SessionLoginItems::comparable(const fs::path& path)
{
    if (path.empty())
        return {};
    std::error_code error;
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path, error);
    absolute = absolute.lexically_normal();
    // Drops a trailing separator: "/a/b/" normalises to "/a/b/" with an empty filename and becomes
    // "/a/b"; "/" has no relative path and stays.
    if (absolute.has_relative_path() && absolute.filename().empty())
        absolute = absolute.parent_path();
    return absolute;
}

std::optional<std::vector<SessionLoginItems::Item>> SessionLoginItems::snapshot()
{
    const fs::path folder = AutostartFolder::path();
    std::error_code error;
    const fs::file_status status = fs::symlink_status(folder, error);
    // A missing folder counts as no login items, while an error reading an existing folder gives
    // nullopt.
    if (status.type() == fs::file_type::not_found)
        return std::vector<Item> {};
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; it != end; it.increment(error)) {
        if (error)
            break;
        if (it->path().extension() == ".desktop")
            entries.push_back(it->path());
    }
    if (error)
        return std::nullopt;
    // Sorting makes the order independent of the directory's listing order.
    std::sort(entries.begin(), entries.end());
    std::vector<Item> items;
    for (const fs::path& entry : entries)
        items.push_back({entry, resolvedBundle(entry)});
    return items;
}

bool SessionLoginItems::insert(const fs::path& bundlePath)
{
    const Foundation::Bundle bundle(comparable(bundlePath));
    const auto executable = bundle.executablePath();
    if (!executable)
        return false;
    const auto text =
        DesktopEntry::applicationEntry(bundle.bundlePath().stem().string(), AutostartFolder::launchPath(*executable));
    if (!text)
        return false;
    const fs::path folder = AutostartFolder::path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error))
        return false;
    const std::string stem = bundle.bundleIdentifier().value_or(bundle.bundlePath().stem().string());
    // Candidate names are tried in order, and the entry goes to the first one with no occupant;
    // false when every name is taken.
    for (const fs::path& entry : AutostartFolder::names(stem))
        if (AutostartFolder::occupant(entry, *executable) == AutostartFolder::Occupant::none)
            return Foundation::AtomicFile::write(entry, *text, 0644).ok();
    return false;
}

bool SessionLoginItems::remove(const Item& item)
{
    std::error_code error;
    // True only when a file was actually removed without error.
    return fs::remove(item.entry, error) && !error;
}

} // namespace SystemPlatform
