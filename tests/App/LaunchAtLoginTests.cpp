/*
 * Tests for the login-item code that writes XDG autostart desktop entries: the settings pane's
 * service, launch at login with its move from the helper to the main application, and outside
 * readers such as gio, systemd's generator and desktop-file-validate. Each test builds a fake
 * application bundle holding a login-item helper under a temporary root and sets it as the main
 * bundle. The fixture points XDG_DATA_HOME into the root and captures console output, so tests can
 * check that odd or damaged entries produce exactly the lines expected and nothing more.
 * OperatingSystemVersion objects set the reported system version for their scope.
 */
#include "Classes/App/LaunchAtLogin.h"
#include "Classes/App/SessionLoginItemService.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/Process.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/AppService.h"
#include "Platform/System/AutostartFolder.h"
#include "Platform/System/DesktopEntry.h"
#include "tests/QVToolsKit/OperatingSystemVersion.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/Eventually.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/Support/TempRoot.h"
#include "tests/Support/TestAccess.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace Aerlo;
using SystemPlatform::AppService;
using SystemPlatform::DesktopEntry;
namespace fs = std::filesystem;

namespace {

// Creates missing parent folders; an existing file is truncated and overwritten.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Maps each file name in the folder to its raw bytes, sorted by name so two snapshots compare
// directly. Any iteration error, such as a missing folder, stops the walk and yields what was read
// so far.
std::map<std::string, std::string> folderContents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::ifstream file(it->path(), std::ios::binary);
        contents[it->path().filename().string()] = std::string(std::istreambuf_iterator<char>(file), {});
    }
    return contents;
}

// The settings pane's login items (the installed service), over a fake main bundle under a temporary root
// that carries the login-item helper.
class LoginItems : public ::testing::Test {
protected:
    void SetUp() override { bundle_ = makeBundle("Apps/Aerlo Test.app"); }
    // Clears the main bundle path and the user defaults, so a migration flag or bundle from one
    // test cannot reach the next.
    void TearDown() override
    {
        Foundation::Bundle::setMainBundlePath({});
        TestAccess::resetForTesting<Foundation::UserDefaults>();
    }
    // Writes both Info.json files and empty executables, then makes the bundle the main one.
    // Calling it again replaces the bundle, which tests use for unusual paths.
    fs::path makeBundle(const std::string& relative)
    {
        const fs::path bundle = root_.path() / relative;
        writeFile(
            bundle / "Contents/Info.json",
            R"({"CFBundleExecutable": "Aerlo", "CFBundleIdentifier": "com.norvane.AerloOffline", "CFBundleName": "Aerlo"})");
        writeFile(bundle / "Contents/MacOS/Aerlo", "");
        const fs::path helper = bundle / "Contents/Library/LoginItems/AerloControlHelper.app/Contents";
        writeFile(helper / "Info.json",
                  R"({"CFBundleExecutable": "AerloControlHelper", )"
                  R"("CFBundleIdentifier": "com.norvane.AerloOfflineHelper", "CFBundleName": "AerloControlHelper"})");
        writeFile(helper / "MacOS/AerloControlHelper", "");
        Foundation::Bundle::setMainBundlePath(bundle);
        return bundle;
    }
    static fs::path folder() { return AppService::autostartFolder(); }
    // A minimal entry running executable, with extra lines appended such as "Hidden=true\n".
    static std::string entryFor(const std::string& executable, const std::string& extra = "")
    {
        return "[Desktop Entry]\nType=Application\nName=x\nExec=" + DesktopEntry::quotedExecArgument(executable) + "\n"
               + extra;
    }

    TempRoot root_;
    // Declared after root_ because it reads root_.path(), and members are initialised in
    // declaration order.
    ScopedEnvironment dataHome_ {"XDG_DATA_HOME", (root_.path() / "data").c_str()};
    ConsoleCapture console_;
    fs::path bundle_;
    SessionLoginItemService service_;
    // Tests call the service through its base interface.
    LoginItemService& items_ = service_;
};

} // namespace

// One add writes one entry named by the bundle identifier that runs the bundle's executable. A
// second add reports false and leaves every byte as it was.
TEST_F(LoginItems, AddWritesOneEntryStartingTheBundleAndASecondAddChangesNothing)
{
    const std::string path = bundle_.string();
    EXPECT_FALSE(items_.find(path));
    EXPECT_TRUE(items_.add(path));
    const auto contents = folderContents(folder());
    ASSERT_EQ(contents.size(), 1u);
    const auto entry = DesktopEntry::read(folder() / "com.norvane.AerloOffline.desktop");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->execArguments(), std::vector<std::string> {(bundle_ / "Contents/MacOS/Aerlo").string()});
    EXPECT_TRUE(items_.find(path));
    EXPECT_TRUE(items_.find(path + "/")) << "the same path, spelled with a trailing slash";
    EXPECT_FALSE(items_.add(path));
    EXPECT_EQ(folderContents(folder()), contents) << "byte for byte unchanged";
}

// a and b name the same executable and both go; c runs another program, d is hidden and e is not
// an entry, so all three are kept unchanged.
TEST_F(LoginItems, RemoveTakesEveryEntryOfThePathAndLeavesTheOthers)
{
    const fs::path executable = bundle_ / "Contents/MacOS/Aerlo";
    writeFile(folder() / "a.desktop", entryFor(executable.string()));
    // The same bundle spelled otherwise: one matcher finds and removes it alike.
    writeFile(folder() / "b.desktop",
              entryFor((root_.path() / "Apps/./x/../Aerlo Test.app/Contents/MacOS/Aerlo").string()));
    writeFile(folder() / "c.desktop", entryFor("/usr/bin/other"));
    writeFile(folder() / "d.desktop", entryFor(executable.string(), "Hidden=true\n"));
    writeFile(folder() / "e.desktop", "not an entry");
    const auto before = folderContents(folder());

    EXPECT_TRUE(items_.remove(bundle_.string()));
    auto after = folderContents(folder());
    EXPECT_EQ(after.count("a.desktop") + after.count("b.desktop"), 0u);
    for (const char* kept : {"c.desktop", "d.desktop", "e.desktop"})
        EXPECT_EQ(after[kept], before.at(kept)) << kept;
    EXPECT_FALSE(items_.remove(bundle_.string())) << "nothing left to remove";
    EXPECT_FALSE(items_.find(bundle_.string()));
}

// The path holds quotes, backquotes, a dollar, a backslash, a percent, a hash, a semicolon and
// non-ASCII text. The test expects the entry to run a symlink under XDG_DATA_HOME/aerlo/autostart
// that points at the real executable.
TEST_F(LoginItems, APathWithQuotesDollarsPercentsAndChineseRoundTrips)
{
    bundle_ = makeBundle("Apps/风扇 \"q\" `b` $HOME \\ 100% #; x.app");
    EXPECT_TRUE(items_.add(bundle_.string()));
    EXPECT_TRUE(items_.find(bundle_.string()));
    const auto entry = DesktopEntry::read(folder() / "com.norvane.AerloOffline.desktop");
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->execArguments().size(), 1u);
    // Started through a link of ours, as the path holds a "%".
    const fs::path program = entry->execArguments().front();
    EXPECT_EQ(program.parent_path(), root_.path() / "data/aerlo/autostart");
    EXPECT_EQ(fs::read_symlink(program), bundle_ / "Contents/MacOS/Aerlo");
    EXPECT_TRUE(items_.remove(bundle_.string()));
}

// GLib, which GNOME's session starts login items with, refuses an Exec= whose program holds "%%": the
// entry starts the program through a path without "%", and gio launches it.
TEST_F(LoginItems, GLibLaunchesTheEntryOfAProgramWhosePathHoldsAPercent)
{
    ::OperatingSystemVersion system("14.5");
    // The executable is a shell script that touches a marker file, so a launch can be seen. The
    // loop runs the same check through the settings pane's add and through launch at login.
    bundle_ = makeBundle("Apps/Aerlo 100%.app");
    const fs::path executable = bundle_ / "Contents/MacOS/Aerlo";
    const fs::path started = root_.path() / "started";
    writeFile(executable, "#!/bin/sh\ntouch '" + started.string() + "'\n");
    fs::permissions(executable, fs::perms::owner_all);
    for (const bool settingsPane : {false, true}) {
        SCOPED_TRACE(settingsPane ? "settings pane" : "launch at login");
        fs::remove(started);
        if (settingsPane)
            ASSERT_TRUE(items_.add(bundle_.string()));
        else
            ASSERT_TRUE(LaunchAtLogin::setUsingAppService(true));
        const fs::path entry = folder() / "com.norvane.AerloOffline.desktop";
        EXPECT_TRUE(settingsPane ? items_.find(bundle_.string()) : LaunchAtLogin::isEnabled());
        const auto launched = Foundation::Process::run("/usr/bin/gio", {"launch", entry.string()});
        ASSERT_TRUE(launched.launched) << launched.launchError;
        EXPECT_EQ(launched.status, 0) << launched.stderr_;
        EXPECT_TRUE(eventually([&] { return fs::exists(started); }));
        if (settingsPane)
            EXPECT_TRUE(items_.remove(bundle_.string()));
        else
            EXPECT_TRUE(LaunchAtLogin::setUsingAppService(false));
        EXPECT_FALSE(fs::exists(entry));
    }
    EXPECT_EQ(console_.output(), "");
}

// A plain file where the folder should be makes find, add and remove all fail without printing
// anything.
TEST_F(LoginItems, AnUnreadableListFailsQuietlyAndAFifoEntryIsPassedOver)
{
    writeFile(folder(), "a file where the folder belongs");
    EXPECT_FALSE(items_.find(bundle_.string()));
    EXPECT_FALSE(items_.add(bundle_.string()));
    EXPECT_FALSE(items_.remove(bundle_.string()));
    EXPECT_EQ(console_.output() + console_.errors(), "");

    fs::remove(folder());
    fs::create_directories(folder());
    // A symlink to a FIFO must be passed over rather than read, or the scan would block; the real
    // entry beside it is still found.
    ASSERT_EQ(::mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink(root_.path() / "fifo", folder() / "a.desktop");
    writeFile(folder() / "b.desktop", entryFor((bundle_ / "Contents/MacOS/Aerlo").string()));
    EXPECT_TRUE(items_.find(bundle_.string()));
}

// Under 12.6 launch at login writes the helper's entry, and migration leaves the migration key
// unset. Under 14.5 only the main entry counts, so the state reads as off until migration moves
// the entry across and sets the key.
TEST_F(LoginItems, LaunchAtLoginUsesTheHelperBefore13AndTheApplicationFrom13)
{
    const fs::path helperEntry = folder() / "com.norvane.AerloOfflineHelper.desktop";
    const fs::path mainEntry = folder() / "com.norvane.AerloOffline.desktop";
    {
        ::OperatingSystemVersion system("12.6");
        LaunchAtLogin::setEnabled(true);
        EXPECT_TRUE(fs::exists(helperEntry));
        EXPECT_FALSE(fs::exists(mainEntry));
        EXPECT_TRUE(LaunchAtLogin::isEnabled());
        LaunchAtLogin::migrateIfNeeded();
        EXPECT_FALSE(Foundation::UserDefaults::standard().object(LaunchAtLogin::migrationKey)) << "not before 13";
    }
    ::OperatingSystemVersion system("14.5");
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    LaunchAtLogin::migrateIfNeeded();
    EXPECT_TRUE(Foundation::UserDefaults::standard().boolValue(LaunchAtLogin::migrationKey));
    EXPECT_TRUE(fs::exists(mainEntry)) << "the helper's state carried over";
    EXPECT_FALSE(fs::exists(helperEntry));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());

    // With the key set, migration does nothing, even though the main entry is now missing.
    fs::remove(mainEntry);
    LaunchAtLogin::migrateIfNeeded();
    EXPECT_FALSE(fs::exists(mainEntry)) << "once only";
    LaunchAtLogin::setEnabled(false);
    EXPECT_EQ(console_.output(), "") << "disabling an absent entry holds";
}

TEST_F(LoginItems, AFailedCarryOverPrintsOneLineAndIsTriedAgain)
{
    ::OperatingSystemVersion system("14.5");
    writeFile(
        folder() / "com.norvane.AerloOfflineHelper.desktop",
        entryFor((bundle_ / "Contents/Library/LoginItems/AerloControlHelper.app/Contents/MacOS/AerloControlHelper")
                     .string()));
    // The main entry cannot be written: every name it may take holds another program's entry.
    std::vector<fs::path> taken;
    // Suffix 1 takes the bare name and later ones add "-N", e.g. with a maximum of 3: .desktop,
    // -2.desktop, -3.desktop.
    for (int suffix = 1; suffix <= SystemPlatform::AutostartFolder::maximumNameSuffix; ++suffix) {
        taken.push_back(
            folder() / ("com.norvane.AerloOffline" + (suffix == 1 ? "" : "-" + std::to_string(suffix)) + ".desktop"));
        writeFile(taken.back(), entryFor("/usr/bin/other"));
    }
    // Fails with one line and no key, so the helper's entry stays and the next call tries again;
    // after the names are freed that retry succeeds.
    LaunchAtLogin::migrateIfNeeded();
    const auto lines = console_.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("failed to enable launch at login: ", 0), 0u) << lines[0];
    EXPECT_FALSE(Foundation::UserDefaults::standard().object(LaunchAtLogin::migrationKey));
    EXPECT_TRUE(fs::exists(folder() / "com.norvane.AerloOfflineHelper.desktop")) << "the old item stays on";

    for (const fs::path& entry : taken)
        fs::remove(entry);
    LaunchAtLogin::migrateIfNeeded();
    EXPECT_TRUE(Foundation::UserDefaults::standard().boolValue(LaunchAtLogin::migrationKey));
    EXPECT_TRUE(fs::is_regular_file(folder() / "com.norvane.AerloOffline.desktop"));
}

// The entry goes into the session's config autostart folder, not into a .config under the home the
// tests use.
TEST_F(LoginItems, EntriesGoToTheSessionsAutostartFolderAndNotUnderTheRoot)
{
    ::OperatingSystemVersion system("14.5");
    LaunchAtLogin::setEnabled(true);
    EXPECT_TRUE(fs::is_regular_file(root_.configHome() / "autostart/com.norvane.AerloOffline.desktop"));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    EXPECT_FALSE(fs::exists(Foundation::Paths::home() / ".config")) << "no session reads the stand-in home";
}

// An entry with our name that runs another program is the user's. Switching off leaves it
// untouched, switching on writes ours as -2 beside it, and switching off again removes only -2.
TEST_F(LoginItems, SwitchingOffAndOnLeavesAUsersOwnEntryOfTheSameName)
{
    ::OperatingSystemVersion system("14.5");
    const fs::path theirs = folder() / "com.norvane.AerloOffline.desktop";
    writeFile(theirs, entryFor("/usr/bin/other", "Comment=mine\n"));
    const std::string before = folderContents(folder()).at(theirs.filename().string());
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_TRUE(LaunchAtLogin::setUsingAppService(false));
    EXPECT_EQ(folderContents(folder()), (std::map<std::string, std::string> {{theirs.filename().string(), before}}));

    EXPECT_TRUE(LaunchAtLogin::setUsingAppService(true));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    const auto ours = DesktopEntry::read(folder() / "com.norvane.AerloOffline-2.desktop");
    ASSERT_TRUE(ours) << "written beside theirs";
    EXPECT_EQ(ours->execArguments(), std::vector<std::string> {(bundle_ / "Contents/MacOS/Aerlo").string()});
    EXPECT_EQ(folderContents(folder()).at(theirs.filename().string()), before);

    EXPECT_TRUE(LaunchAtLogin::setUsingAppService(false));
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_EQ(folderContents(folder()), (std::map<std::string, std::string> {{theirs.filename().string(), before}}));
    EXPECT_EQ(console_.output(), "");
}

// The helper counts as enabled only through an entry that runs the helper and is not Hidden.
// Another program's entry under the helper's name does not count.
TEST_F(LoginItems, TheHelpersStateIsThatOfItsOwnEntryOnly)
{
    const fs::path helper =
        bundle_ / "Contents/Library/LoginItems/AerloControlHelper.app/Contents/MacOS/AerloControlHelper";
    writeFile(folder() / "com.norvane.AerloOfflineHelper.desktop", entryFor("/usr/bin/other"));
    EXPECT_FALSE(LaunchAtLogin::legacyIsEnabled()) << "another program's entry under the helper's name";
    writeFile(folder() / "com.norvane.AerloOfflineHelper-2.desktop", entryFor(helper.string(), "Hidden=true\n"));
    EXPECT_FALSE(LaunchAtLogin::legacyIsEnabled()) << "switched off by the desktop";
    writeFile(folder() / "com.norvane.AerloOfflineHelper-2.desktop", entryFor(helper.string()));
    EXPECT_TRUE(LaunchAtLogin::legacyIsEnabled());
}

// Entry -1 holds a NUL inside an Exec quote, and -2 is a symlink to a FIFO. Enabling skips both
// and writes -3, printing one line for each unreadable entry.
TEST_F(LoginItems, AnUnreadableEntryOfOursGetsOneLineAndLaunchAtLoginWorksBesideIt)
{
    ::OperatingSystemVersion system("14.5");
    const fs::path damaged = folder() / "com.norvane.AerloOffline.desktop";
    writeFile(damaged, std::string("[Desktop Entry]\nExec=\"") + '\0' + "\n");
    const fs::path device = folder() / "com.norvane.AerloOffline-2.desktop";
    ASSERT_EQ(::mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink(root_.path() / "fifo", device);

    EXPECT_TRUE(LaunchAtLogin::setUsingAppService(true));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    EXPECT_TRUE(DesktopEntry::read(folder() / "com.norvane.AerloOffline-3.desktop"));
    const auto lines = console_.lines();
    ASSERT_EQ(lines.size(), 2u) << console_.output();
    EXPECT_EQ(lines[0], "The autostart entry \"" + damaged.string()
                            + "\" cannot be read (damaged, or not a regular file); it is left as it is.");
    EXPECT_NE(lines[1].find("\"" + device.string() + "\" cannot be read"), std::string::npos) << lines[1];

    // Switching off removes only -3. The unreadable entries stay, and reading the folder again
    // prints no new lines.
    EXPECT_TRUE(LaunchAtLogin::setUsingAppService(false));
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_TRUE(fs::is_regular_file(damaged));
    EXPECT_TRUE(fs::is_symlink(device));
    EXPECT_FALSE(fs::exists(folder() / "com.norvane.AerloOffline-3.desktop"));
    EXPECT_EQ(console_.lines().size(), 2u) << "one line each, however often the folder is read";
}

// The settings pane also adds beside an unreadable entry of ours as -2, prints one line naming it,
// and leaves it in place on remove.
TEST_F(LoginItems, TheSettingsPaneAddsBesideAnUnreadableEntryOfOursWithOneLine)
{
    const fs::path damaged = folder() / "com.norvane.AerloOffline.desktop";
    writeFile(damaged, "\x01\xff not an entry");
    EXPECT_TRUE(items_.add(bundle_.string()));
    EXPECT_TRUE(items_.find(bundle_.string()));
    EXPECT_TRUE(DesktopEntry::read(folder() / "com.norvane.AerloOffline-2.desktop"));
    ASSERT_EQ(console_.lines().size(), 1u) << console_.output();
    EXPECT_NE(console_.lines()[0].find(damaged.string()), std::string::npos) << console_.lines()[0];
    EXPECT_TRUE(items_.remove(bundle_.string()));
    EXPECT_TRUE(fs::is_regular_file(damaged)) << "left as it is";
}

// The session's own reader: systemd's autostart generator, which desktops on systemd start their login items
// with, finds the entry in XDG_CONFIG_HOME/autostart and starts our executable; the entry is a valid desktop file.
TEST_F(LoginItems, TheSessionsAutostartGeneratorStartsTheWrittenEntry)
{
    ::OperatingSystemVersion system("14.5");
    // The generator is expected to point the unit at this executable, so the file is made
    // executable.
    fs::permissions(bundle_ / "Contents/MacOS/Aerlo", fs::perms::owner_all);
    ASSERT_TRUE(LaunchAtLogin::setUsingAppService(true));
    const fs::path entry = folder() / "com.norvane.AerloOffline.desktop";

    // The generator takes three output folders (normal, early, late); all three are the same
    // folder here.
    const fs::path units = root_.path() / "units";
    fs::create_directories(units);
    // A config-dirs value that names a missing folder keeps system-wide autostart entries out of
    // the run; debug logging puts the generator's reasoning on stderr when an assertion fails.
    Foundation::ProcessOptions options;
    options.environmentOverrides = {{"XDG_CONFIG_DIRS", (root_.path() / "no-system-config").string()},
                                    {"SYSTEMD_LOG_LEVEL", "debug"}};
    const auto generated = Foundation::Process::run("/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator",
                                                    {units.string(), units.string(), units.string()}, options);
    ASSERT_TRUE(generated.launched) << generated.launchError;
    EXPECT_EQ(generated.status, 0) << generated.stderr_;
    std::ifstream unit(units / "app-com.norvane.AerloOffline@autostart.service");
    const std::string text(std::istreambuf_iterator<char>(unit), {});
    EXPECT_NE(text.find("SourcePath=" + entry.string() + "\n"), std::string::npos) << text << generated.stderr_;
    // systemd's ":" prefix on ExecStart turns off variable expansion, so the quoted path is run as
    // written.
    EXPECT_NE(text.find("ExecStart=:\"" + (bundle_ / "Contents/MacOS/Aerlo").string() + "\"\n"), std::string::npos)
        << text;

    // Exit status 0 and empty output mean the entry passed with no errors or warnings.
    const auto validated = Foundation::Process::run("/usr/bin/desktop-file-validate", {entry.string()});
    ASSERT_TRUE(validated.launched) << validated.launchError;
    EXPECT_EQ(validated.status, 0) << validated.stdout_ << validated.stderr_;
    EXPECT_EQ(validated.stdout_, "");
}
