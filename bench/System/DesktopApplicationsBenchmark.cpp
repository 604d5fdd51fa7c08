// The name of a process from the desktop's entries, with 20,000 entries in the user's data folder, one of
// them naming the process. FirstLookup: a lookup that reads the folder (the first one, and the first after
// the folder changes); Lookup: every later one, from the folder's index.
//
//   bench_system [benchmark flags]

#include "Platform/System/DesktopApplications.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/Support/TempRoot.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using SystemPlatform::DesktopApplications;

namespace {

constexpr int entries = 20'000;

struct Folders {
    TempRoot root;
    ScopedEnvironment dataHome {"XDG_DATA_HOME", (root.path() / "data").c_str()};
    ScopedEnvironment dataDirs {"XDG_DATA_DIRS", (root.path() / "none").c_str()};
    fs::path applications = root.path() / "data" / "applications";
    fs::path self = fs::read_symlink("/proc/self/exe");

    Folders()
    {
        fs::create_directories(applications);
        for (int i = 0; i < entries; ++i)
            std::ofstream(applications / ("app-" + std::to_string(i) + ".desktop"))
                << "[Desktop Entry]\nType=Application\nName=App " << i << "\nName[de]=Programm " << i
                << "\nExec=/usr/bin/app-" << i << " %U\nIcon=app\n";
        std::ofstream(applications / "zz-self.desktop")
            << "[Desktop Entry]\nType=Application\nName=Self\nExec=" << self.string() << "\n";
        settle();
    }
    // The folder changed an hour ago, so that an index of it is trusted at once.
    void settle() const { fs::last_write_time(applications, fs::file_time_type::clock::now() - std::chrono::hours(1)); }
};

Folders& folders()
{
    static Folders shared;
    return shared;
}

void FirstLookup(benchmark::State& state)
{
    Folders& f = folders();
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(f.applications / "touched.desktop") << "x";
        fs::remove(f.applications / "touched.desktop");
        f.settle(); // another time: the index is stale
        state.ResumeTiming();
        benchmark::DoNotOptimize(DesktopApplications::forExecutable(f.self, {"de"}));
    }
}
BENCHMARK(FirstLookup)->Unit(benchmark::kMillisecond)->Iterations(5);

void Lookup(benchmark::State& state)
{
    Folders& f = folders();
    if (!DesktopApplications::forExecutable(f.self, {"de"})) {
        state.SkipWithError("no entry names this process");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DesktopApplications::forExecutable(f.self, {"de"}));
}
BENCHMARK(Lookup)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
