/*
 * Checks ToolMap, which turns the path of a tool that Process runs into the path actually used on
 * this system. A tool may map to itself, to a replacement such as /bin/sh for a missing zsh, or to
 * nothing when it is unavailable. set and remove change the mapping for the current process, and
 * resetting brings back the defaults. Process::run goes through the map, so a test can swap in a
 * script that records its arguments. standIn names a replacement program beside the main bundle's
 * executable.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/ToolMap.h"
#include "tests/Support/TempRoot.h"
#include "tests/Support/TestAccess.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using Foundation::Process;
using Foundation::ToolMap;

namespace {

class ToolMapTest : public ::testing::Test {
protected:
    // Mappings are process-wide, so they are cleared before and after each test so that no
    // replacement leaks between tests.
    void SetUp() override { TestAccess::resetForTesting<ToolMap>(); }
    void TearDown() override { TestAccess::resetForTesting<ToolMap>(); }

    // An executable script in the temporary folder.
    std::filesystem::path script(const std::string& name, const std::string& body)
    {
        const auto path = folder_.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        // Owner read, write and execute, so Process can launch the script.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    TempRoot folder_;
};

} // namespace

TEST_F(ToolMapTest, DefaultsPointAtLinuxFallBacksOrNothing)
{
    const bool hasZsh = access("/bin/zsh", X_OK) == 0 || access("/usr/bin/zsh", X_OK) == 0;
    const auto zsh = ToolMap::resolve("/bin/zsh");
    ASSERT_TRUE(zsh);
    // zsh resolves to itself when installed and to /bin/sh otherwise, so the result depends on
    // this machine.
    EXPECT_EQ(hasZsh, *zsh != "/bin/sh") << *zsh;

    for (const char* same : {"/bin/sh", "/bin/ls", "/bin/kill", "/bin/hostname"})
        EXPECT_EQ(ToolMap::resolve(same), std::optional<std::string>(same)) << same;
    // Tools with no counterpart here resolve to nothing by default.
    for (const char* macOnly : {"/usr/bin/say", "/usr/bin/codesign", "/usr/sbin/system_profiler", "/usr/bin/top",
                                "/usr/bin/open", "/usr/sbin/sysctl"})
        EXPECT_EQ(ToolMap::resolve(macOnly), std::nullopt) << macOnly;
    EXPECT_EQ(ToolMap::resolve("/usr/bin/env"), std::optional<std::string>("/usr/bin/env"));
}

TEST_F(ToolMapTest, ZshRunsThroughItsFallBack)
{
    Process::Options options;
    // Standard error is merged into standard output, so both echoes appear in one string in the
    // order they were written.
    options.standardError = Process::Output::standardOutput;
    const auto result = Process::run("/bin/zsh", {"-c", "echo a; echo b 1>&2"}, options);
    ASSERT_TRUE(result.launched) << result.launchError;
    EXPECT_EQ(result.stdout_, "a\nb\n");
}

TEST_F(ToolMapTest, FakesStandInForMacTools)
{
    // The fake prints its own path and each argument in angle brackets, which shows both that the
    // replacement ran and that the arguments reached it unchanged.
    const auto fake = script("codesign", "printf '<%s>' \"$0\" \"$@\"; echo; echo 'Authority=Apple Development' >&2\n");
    ToolMap::set("/usr/bin/codesign", fake.string());
    const auto result = Process::run("/usr/bin/codesign", {"-dv", "--verbose=4", "/Applications/Aerlo.app"});
    ASSERT_TRUE(result.launched) << result.launchError;
    EXPECT_EQ(result.stdout_, "<" + fake.string() + "><-dv><--verbose=4></Applications/Aerlo.app>\n");
    EXPECT_EQ(result.stderr_, "Authority=Apple Development\n");

    // A program that Linux has can be replaced too, and the replacement taken back.
    ToolMap::set("/bin/ls", fake.string());
    EXPECT_EQ(ToolMap::resolve("/bin/ls"), fake.string());
    // Mapping to an empty string marks the program as not available, so launching it reports an
    // error instead of running the real tool.
    ToolMap::set("/bin/ls", "");
    EXPECT_EQ(Process::run("/bin/ls", {}).launchError,
              "Could not launch \"/bin/ls\": the program is not available on this system");
    // Removing the entry brings back the default mapping, here the same path.
    ToolMap::remove("/bin/ls");
    EXPECT_EQ(ToolMap::resolve("/bin/ls"), "/bin/ls");
    ToolMap::set("/usr/bin/say", fake.string());
    // A reset drops every mapping set during the test, so codesign goes back to nothing as well.
    TestAccess::resetForTesting<ToolMap>();
    EXPECT_EQ(ToolMap::resolve("/usr/bin/say"), std::nullopt);
    EXPECT_EQ(ToolMap::resolve("/usr/bin/codesign"), std::nullopt);
}

// Our stand-ins lie beside the bundle's program, in the build as installed: no path of the build is kept.
TEST_F(ToolMapTest, AStandInIsBesideTheBundlesProgram)
{
    const auto bundle = folder_.path() / "Aerlo.app";
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    Foundation::Bundle::setMainBundlePath(bundle);
    EXPECT_EQ(ToolMap::standIn("top"), (bundle / "Contents/MacOS/top").string()) << "a bundle without its program";
    std::ofstream(bundle / "Contents/Info.json") << R"({"CFBundleExecutable": "Aerlo", "CFBundleIdentifier": "x"})";
    std::ofstream(bundle / "Contents/MacOS/Aerlo") << "";
    // The main bundle is set again so the newly written Info.json is read instead of the earlier
    // lookup.
    Foundation::Bundle::setMainBundlePath(bundle);
    EXPECT_EQ(ToolMap::standIn("top"), (bundle / "Contents/MacOS/top").string());
    // The override is cleared so later tests find the main bundle in the usual way.
    Foundation::Bundle::setMainBundlePath({});
}
