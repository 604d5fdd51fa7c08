#include "Platform/System/DesktopApplications.h"

#include "Platform/Foundation/SharedInstance.h"
#include "Platform/System/DesktopEntry.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace SystemPlatform {

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<fs::path> pathList(const std::string& text)
{
    std::vector<fs::path> folders;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start && text[start] == '/')
            folders.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// The real file a command names: an absolute path, or the first executable of that name on $PATH.
std::optional<fs::path> resolvedProgram(const std::string& program)
{
    std::error_code error;
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string::npos) {
        if (program.front() != '/')
            return std::nullopt;
        const fs::path real = fs::canonical(program, error);
        return error ? std::nullopt : std::optional<fs::path>(real);
    }
    for (const fs::path& folder : pathList(environment("PATH"))) {
        const fs::path real = fs::canonical(folder / program, error);
        if (!error && fs::is_regular_file(real, error))
            return real;
    }
    return std::nullopt;
}

// The size folder's edge ("48x48" gives 48, "scalable" nothing).
int edgeOf(const fs::path& folder)
{
    const std::string name = folder.filename().string();
    int edge = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), edge);
    return error == std::errc() && end != name.data() && *end == 'x' ? edge : 0;
}

// One data folder's applications/ tree: the id of every entry in it, and the files of the entries a menu
// shows by the real file their Exec program names. Built again when a folder of the tree changes (its
// modification time, or the set of folders), or when $PATH does, since Exec names resolve through it.
struct FolderIndex {
    std::map<fs::path, fs::file_time_type> folders; // the tree's folders when it was built
    std::string searchPath;
    bool racy = true; // a folder changed while it was read: build again next time
    std::set<std::string, std::less<>> ids;
    std::multimap<fs::path, fs::path> byProgram;

    static std::string idOf(const fs::path& applications, const fs::path& file)
    {
        // The desktop-file id: the path under applications/ with "/" as "-".
        std::string id = file.lexically_relative(applications).string();
        std::replace(id.begin(), id.end(), '/', '-');
        return id;
    }

    // What a menu shows: an application entry to start, not hidden, not kept off menus, not run in a terminal.
    static bool shown(const DesktopEntry& entry)
    {
        return entry.value("Type") == "Application" && !entry.isTrue("Hidden") && !entry.isTrue("NoDisplay")
               && !entry.isTrue("Terminal") && !entry.execArguments().empty();
    }

    static std::map<fs::path, fs::file_time_type> foldersOf(const fs::path& applications)
    {
        std::map<fs::path, fs::file_time_type> folders;
        std::error_code error;
        if (const auto time = fs::last_write_time(applications, error); !error)
            folders.emplace(applications, time);
        for (fs::recursive_directory_iterator it(applications, error), end; !error && it != end; it.increment(error))
            if (std::error_code ignored; it->is_directory(ignored))
                if (const auto time = fs::last_write_time(it->path(), ignored); !ignored)
                    folders.emplace(it->path(), time);
        return folders;
    }

    // A folder added or removed changes the time of the one that holds it: the recorded folders' times
    // tell every change, without listing the entries.
    bool current(const fs::path& applications) const
    {
        if (racy || searchPath != environment("PATH"))
            return false;
        std::error_code error;
        if (folders.empty())
            return !fs::exists(applications, error);
        return std::ranges::all_of(folders, [](const auto& folder) {
            std::error_code missing;
            const auto time = fs::last_write_time(folder.first, missing);
            return !missing && time == folder.second;
        });
    }

    static FolderIndex build(const fs::path& applications)
    {
        FolderIndex index;
        const auto started = fs::file_time_type::clock::now();
        index.searchPath = environment("PATH");
        index.folders = foldersOf(applications);
        std::error_code error;
        std::vector<fs::path> entries;
        for (fs::recursive_directory_iterator it(applications, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop" && it->is_regular_file(error))
                entries.push_back(it->path());
        for (const fs::path& file : entries) {
            index.ids.insert(idOf(applications, file));
            const auto entry = DesktopEntry::read(file);
            if (!entry || !shown(*entry))
                continue;
            if (const auto program = resolvedProgram(entry->execArguments().front()))
                index.byProgram.emplace(*program, file);
        }
        // A folder written within the file system's time step of the reading may change unseen.
        index.racy =
            index.folders != foldersOf(applications) || std::ranges::any_of(index.folders, [&](const auto& folder) {
                return folder.second >= started - std::chrono::milliseconds(50);
            });
        return index;
    }
};

// Every lookup takes the lock, from whichever thread names the processes it lists.
struct Indexes {
    std::mutex mutex;
    std::map<fs::path, FolderIndex> byFolder;
};

Indexes& indexes()
{
    static Foundation::SharedInstance<Indexes> instance;
    return instance.get();
}

} // namespace

std::vector<fs::path> DesktopApplications::dataFolders()
{
    std::vector<fs::path> folders;
    if (const std::string home = environment("XDG_DATA_HOME"); !home.empty() && home.front() == '/')
        folders.emplace_back(home);
    else if (const std::string user = environment("HOME"); !user.empty())
        folders.push_back(fs::path(user) / ".local" / "share");
    std::vector<fs::path> system = pathList(environment("XDG_DATA_DIRS"));
    if (system.empty())
        system = {"/usr/local/share", "/usr/share"};
    folders.insert(folders.end(), system.begin(), system.end());
    return folders;
}

std::vector<std::string> DesktopApplications::entryLanguages(std::string_view localization)
{
    if (localization.starts_with("zh"))
        return {"zh_CN", "zh_Hans", "zh"};
    const std::string language(localization.substr(0, localization.find_first_of("-_")));
    return language.empty() ? std::vector<std::string>() : std::vector<std::string> {language};
}

std::optional<DesktopApplications::Application>
DesktopApplications::forExecutable(const fs::path& executable, const std::vector<std::string>& languages)
{
    std::error_code error;
    const fs::path target = fs::weakly_canonical(executable, error);
    if (error || target.empty())
        return std::nullopt;
    std::lock_guard lock(indexes().mutex);
    const std::vector<fs::path> folders = dataFolders();
    std::erase_if(indexes().byFolder,
                  [&](const auto& entry) { return std::ranges::find(folders, entry.first) == folders.end(); });
    std::vector<const FolderIndex*> earlier;
    for (const fs::path& data : folders) {
        const fs::path applications = data / "applications";
        FolderIndex& index = indexes().byFolder[data];
        if (!index.current(applications))
            index = FolderIndex::build(applications);
        const auto [first, last] = index.byProgram.equal_range(target);
        std::vector<fs::path> files;
        for (auto it = first; it != last; ++it)
            files.push_back(it->second);
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            // An entry of the same id in an earlier folder shadows this one.
            const std::string id = FolderIndex::idOf(applications, file);
            if (std::ranges::any_of(earlier, [&](const FolderIndex* folder) { return folder->ids.contains(id); }))
                continue;
            const auto entry = DesktopEntry::read(file);
            if (!entry || !FolderIndex::shown(*entry))
                continue;
            std::optional<std::string> name;
            for (const std::string& language : languages)
                if ((name = entry->value("Name[" + language + "]")))
                    break;
            if (!name)
                name = entry->value("Name");
            if (!name || (*name = displayName(*name)).empty())
                continue;
            Application found {*name, {}};
            if (const auto icon = entry->value("Icon"))
                found.iconFile = iconFile(*icon).value_or(fs::path());
            return found;
        }
        earlier.push_back(&index);
    }
    return std::nullopt;
}

std::string DesktopApplications::displayName(std::string_view name)
{
    // UTF-8 in, as DesktopEntry checked it; the code points dropped: C0 and C1 controls, DEL, and the
    // bidirectional marks, embeddings, overrides and isolates.
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::string_view unit = name.substr(i, length);
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < unit.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(unit[k]) & 0x3F);
        const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
        const bool bidi = code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E)
                          || (code >= 0x2066 && code <= 0x2069);
        if (!control && !bidi)
            shown += unit;
        i += length;
    }
    return shown;
}

std::optional<fs::path> DesktopApplications::iconFile(std::string_view icon)
{
    std::error_code error;
    if (icon.empty())
        return std::nullopt;
    if (icon.front() == '/')
        return fs::is_regular_file(fs::path(icon), error) ? std::optional<fs::path>(fs::path(icon)) : std::nullopt;
    if (icon.find('/') != std::string_view::npos)
        return std::nullopt;
    const std::string file = std::string(icon) + ".png";
    for (const fs::path& data : dataFolders()) {
        std::optional<fs::path> best;
        int bestEdge = 0;
        const fs::path theme = data / "icons" / "hicolor";
        for (fs::directory_iterator it(theme, error), end; !error && it != end; it.increment(error)) {
            const fs::path candidate = it->path() / "apps" / file;
            const int edge = edgeOf(it->path());
            std::error_code missing;
            if (edge > bestEdge && fs::is_regular_file(candidate, missing)) {
                best = candidate;
                bestEdge = edge;
            }
        }
        error.clear();
        if (best)
            return best;
        if (const fs::path pixmap = data / "pixmaps" / file; fs::is_regular_file(pixmap, error))
            return pixmap;
        error.clear();
    }
    return std::nullopt;
}

} // namespace SystemPlatform
