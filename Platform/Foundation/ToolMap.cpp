/*
 * Keeps one process-wide map from fixed macOS program paths to the program to start on this
 * system. The map is built from defaults() on first use, and every read or change goes through
 * withMap under one mutex. An empty target marks a program as unavailable, and a path missing from
 * the map passes through unchanged. standIn locates helper programs shipped beside the main
 * executable.
 */
#include "Platform/Foundation/ToolMap.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/SharedInstance.h"

#include <mutex>
#include <unistd.h>

namespace Foundation {

namespace {

// access checks execute permission for the real user; a missing file fails the same way.
bool isExecutable(const char* path) { return ::access(path, X_OK) == 0; }

std::string shellForZsh()
{
    // Tries /bin/zsh, then /usr/bin/zsh; with neither installed, "/bin/zsh" maps to /bin/sh.
    for (const char* zsh : {"/bin/zsh", "/usr/bin/zsh"})
        if (isExecutable(zsh))
            return zsh;
    return "/bin/sh";
}

// A command-line audio player, when one is installed.
std::string audioPlayer()
{
    for (const char* player : {"/usr/bin/paplay", "/usr/bin/aplay"})
        if (isExecutable(player))
            return player;
    // An empty result maps "/usr/bin/afplay" to nothing, so resolve reports it as unavailable.
    return "";
}

using Map = std::map<std::string, std::string, std::less<>>;

// The std::less<> comparator lets find take a string_view without building a string.
Map defaultMap()
{
    Map map;
    for (auto& [mac, target] : ToolMap::defaults())
        map.emplace(mac, target);
    return map;
}

struct State {
    std::mutex mutex;
    std::optional<Map> map;
};

State& state()
{
    static Foundation::SharedInstance<State> state;
    return state.get();
}

// Runs `body` on the map under its lock, the defaults loaded on first use.
template <typename Body>
auto withMap(Body&& body)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Loaded lazily, so the filesystem probes in defaults() run at first use, not at startup.
    if (!s.map)
        s.map = defaultMap();
    return body(*s.map);
}

} // namespace

std::map<std::string, std::string> ToolMap::defaults()
{
    return {
        {"/bin/zsh", shellForZsh()},
        {"/bin/sh", "/bin/sh"},
        {"/bin/ls", "/bin/ls"},
        {"/bin/kill", "/bin/kill"},
        {"/bin/hostname", "/bin/hostname"},
        // Linux has programs at some of these paths, but with other options and output: stand-ins answer instead.
        {"/usr/bin/say", ""},
        {"/usr/bin/afplay", audioPlayer()},
        {"/usr/bin/codesign", ""},
        {"/usr/sbin/system_profiler", ""},
        {"/usr/bin/top", ""},
        {"/usr/bin/open", ""},
        {"/usr/sbin/sysctl", ""},
    };
}

std::optional<std::string> ToolMap::resolve(std::string_view macPath)
{
    // For example, by default "/usr/bin/say" gives nullopt, "/bin/ls" gives "/bin/ls", and an
    // unmapped "/usr/bin/env" comes back unchanged.
    return withMap([&](Map& map) -> std::optional<std::string> {
        const auto found = map.find(macPath);
        if (found == map.end())
            return std::string(macPath);
        if (found->second.empty())
            return std::nullopt;
        return found->second;
    });
}

void ToolMap::set(std::string_view macPath, std::string_view target)
{
    withMap([&](Map& map) { map.insert_or_assign(std::string(macPath), std::string(target)); });
}

void ToolMap::remove(std::string_view macPath)
{
    withMap([&](Map& map) {
        if (const auto found = map.find(macPath); found != map.end())
            map.erase(found);
    });
}

void ToolMap::resetForTesting()
{
    // Rebuilding re-runs the probes, so a shell or player installed since the first load is picked
    // up.
    withMap([](Map& map) { map = defaultMap(); });
}

std::string ToolMap::standIn(std::string_view name)
{
    const Bundle bundle = Bundle::main();
    const auto executable = bundle.executablePath();
    // When the bundle reports no executable path, it falls back to the bundle's Contents/MacOS
    // directory.
    return ((executable ? executable->parent_path() : bundle.bundlePath() / "Contents" / "MacOS") / name).string();
}

} // namespace Foundation
