/*
 * Checks how Bundle finds an application bundle and reads it: the bundle is worked out from an
 * executable path, and the main bundle comes from the running program, then the AERLO_BUNDLE
 * variable, then the build's own bundle. The tests also read keys from Contents/Info.json, where a
 * missing or broken file gives empty values, look up resources under Contents/Resources, and check
 * that the build copies every source resource. Localised strings are taken from "<language>.lproj"
 * tables chosen by LANGUAGE or by the stored language list. The fixture builds throw-away bundle
 * trees in a temporary folder. Several tests change process-wide state (environment, main bundle
 * override, defaults, cached language) and put it back before they end.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/Support/TempRoot.h"
#include "tests/Support/TestAccess.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using Foundation::Bundle;
namespace fs = std::filesystem;

namespace {

class BundleTest : public ::testing::Test {
protected:
    // Bundle::main() keeps what it found, and setting an empty path drops that, so each test
    // starts with a fresh lookup instead of the bundle a previous test chose.
    void TearDown() override { Bundle::setMainBundlePath({}); }

    // A bundle tree "<name>.app" in the temporary folder with the given Info.json text (none when empty).
    fs::path makeBundle(const fs::path& where, const std::string& info)
    {
        // Both folders are created even when a test never writes into them, so resourcePath()
        // names a real folder and files can be touched under Resources/Machines straight away.
        fs::create_directories(where / "Contents" / "MacOS");
        fs::create_directories(where / "Contents" / "Resources" / "Machines");
        // An empty text writes no Info.json at all, which is how the missing-file case is built. A
        // non-empty text replaces any earlier file.
        if (!info.empty())
            std::ofstream(where / "Contents" / "Info.json") << info;
        return where;
    }

    // One byte is written so the path exists as a regular file for the lookups to find.
    void touch(const fs::path& path) { std::ofstream(path) << "x"; }

    TempRoot folder_;
};

// Six keys, one of them a boolean rather than a string, so the tests can check that non-string
// values are kept and counted.
const std::string aerloInfo = R"({
  "CFBundleExecutable": "Aerlo",
  "CFBundleIdentifier": "com.norvane.AerloOffline",
  "CFBundleName": "Aerlo",
  "CFBundleShortVersionString": "2.4.0",
  "CFBundleVersion": "240",
  "LSUIElement": true
})";

} // namespace

TEST_F(BundleTest, BundleIsFoundFromTheExecutablePath)
{
    struct Case {
        fs::path executable;
        fs::path bundle;
    };
    // The bundle is the innermost folder with a non-empty name ending in ".app" whose executable
    // sits in Contents/MacOS. An executable elsewhere under Contents, a folder without ".app", a
    // bare ".app", a relative name or an empty path all give an empty path.
    const Case cases[] = {
        {"/Applications/Aerlo.app/Contents/MacOS/Aerlo", "/Applications/Aerlo.app"},
        {"/b/Aerlo.app/Contents/Library/LoginItems/AerloControlHelper.app/Contents/MacOS/AerloControlHelper",
         "/b/Aerlo.app/Contents/Library/LoginItems/AerloControlHelper.app"},
        {"/b/Aerlo.app/Contents/Library/LaunchServices/com.norvane.AerloOffline.SMC.Helper", ""},
        {"/b/build/tests/FoundationTests", ""},
        {"/b/Aerlo/Contents/MacOS/Aerlo", ""},
        {"/b/.app/Contents/MacOS/Aerlo", ""},
        {"/b/Aerlo.app/Contents/Resources/Aerlo", ""},
        {"Aerlo", ""},
        {"", ""},
    };
    // The executable is streamed into each failure so a broken case can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(Bundle::bundlePathForExecutable(c.executable), c.bundle) << c.executable;
}

TEST_F(BundleTest, MainBundleOutsideABundleComesFromTheEnvironmentOrTheBuild)
{
    // The executable's own bundle wins over the environment value.
    EXPECT_EQ(Bundle::mainBundlePath("/x/Aerlo.app/Contents/MacOS/Aerlo", "/env/Other.app"), "/x/Aerlo.app");
    EXPECT_EQ(Bundle::mainBundlePath("/x/build/bin/smcsim", "/env/Other.app"), "/env/Other.app");
    // With no bundle around the executable and no environment value, the result here is
    // "Aerlo.app" beside the executable's "bin" folder, e.g. "/x/build/bin/smcsim" gives
    // "/x/build/Aerlo.app".
    EXPECT_EQ(Bundle::mainBundlePath("/x/build/bin/smcsim", ""), "/x/build/Aerlo.app");
    EXPECT_EQ(Bundle::builtInBundlePath(), fs::path(AERLO_BINARY_DIR) / "Aerlo.app");

    // This test program lies outside any bundle.
    const char* saved = std::getenv("AERLO_BUNDLE");
    // The text is copied because the pointer from getenv may be overwritten by the setenv and
    // unsetenv calls that follow.
    const std::string savedValue = saved ? saved : "";
    const auto bundle = makeBundle(folder_.path() / "Env.app", aerloInfo);
    setenv("AERLO_BUNDLE", bundle.c_str(), 1);
    // Clearing the override drops the cached main bundle, so the next main() reads AERLO_BUNDLE
    // again.
    Bundle::setMainBundlePath({});
    EXPECT_EQ(Bundle::main().bundlePath(), bundle);
    unsetenv("AERLO_BUNDLE");
    // Unsetting the variable changes nothing until the cache is cleared, because main() looks the
    // bundle up once.
    EXPECT_EQ(Bundle::main().bundlePath(), bundle); // found once
    Bundle::setMainBundlePath({});
    // With no variable set and this test program outside any bundle, the lookup falls back to the
    // bundle inside the build folder.
    EXPECT_EQ(Bundle::main().bundlePath(), Bundle::builtInBundlePath());
    // The variable is put back only if it was set before, since it was already unset above.
    if (saved)
        setenv("AERLO_BUNDLE", savedValue.c_str(), 1);
}

TEST_F(BundleTest, InfoDictionaryKeys)
{
    const Bundle bundle(makeBundle(folder_.path() / "Aerlo.app", aerloInfo));
    EXPECT_EQ(bundle.bundleIdentifier(), "com.norvane.AerloOffline");
    EXPECT_EQ(bundle.object("CFBundleShortVersionString"), "2.4.0");
    EXPECT_EQ(bundle.object("CFBundleVersion"), "240");
    EXPECT_EQ(bundle.object("CFBundleName"), "Aerlo");
    // Non-string values come back as JSON values of their own type, and a key that is not present
    // reads as null.
    EXPECT_EQ(bundle.object("LSUIElement"), true);
    EXPECT_TRUE(bundle.object("CFBundleDisplayName").is_null());
    EXPECT_EQ(bundle.infoDictionary().size(), 6u);
    // The executable path is Contents/MacOS joined with the CFBundleExecutable value.
    EXPECT_EQ(bundle.executablePath(), folder_.path() / "Aerlo.app/Contents/MacOS/Aerlo");
    EXPECT_EQ(bundle.resourcePath(), folder_.path() / "Aerlo.app/Contents/Resources");
    EXPECT_EQ(Bundle::infoDictionaryPath(bundle.bundlePath()), folder_.path() / "Aerlo.app/Contents/Info.json");

    // A non-empty override makes main() return that bundle instead of searching.
    Bundle::setMainBundlePath(bundle.bundlePath());
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "com.norvane.AerloOffline");
}

TEST_F(BundleTest, MissingOrCorruptInfoGivesEmptyValues)
{
    // The cases are: no file, truncated text, an array, a bare string, a raw NUL inside a string
    // (not valid JSON), and keys holding values of the wrong type.
    const std::string infos[] = {"",
                                 "{\"CFBundleIdentifier\": ",
                                 "[\"CFBundleIdentifier\"]",
                                 "\"text\"",
                                 std::string("{\"CFBundleIdentifier\":\"a\0b\"}", 28),
                                 R"({"CFBundleIdentifier": 7, "CFBundleExecutable": ["Aerlo"]})"};
    // Each case gets its own folder because makeBundle leaves an older Info.json in place when the
    // new text is empty.
    int n = 0;
    for (const auto& info : infos) {
        const Bundle bundle(makeBundle(folder_.path() / ("B" + std::to_string(n++) + ".app"), info));
        EXPECT_EQ(bundle.bundleIdentifier(), std::nullopt) << info;
        EXPECT_EQ(bundle.executablePath(), std::nullopt) << info;
        EXPECT_TRUE(bundle.object("CFBundleVersion").is_null()) << info;
        // Even after a failed read, infoDictionary() is still a JSON object, so callers can look
        // up keys without checking its type first.
        EXPECT_TRUE(bundle.infoDictionary().is_object()) << info;
    }
    // This folder is never created, so there is neither an Info.json nor a Resources folder to
    // search.
    const Bundle nowhere(folder_.path() / "Nowhere.app");
    EXPECT_TRUE(nowhere.infoDictionary().empty());
    EXPECT_EQ(nowhere.path("SMC"), std::nullopt);
}

TEST_F(BundleTest, ResourceLookup)
{
    const Bundle bundle(makeBundle(folder_.path() / "Aerlo.app", aerloInfo));
    const auto resources = bundle.resourcePath();
    touch(resources / "SMC");
    touch(resources / "Machines" / "MacBookPro18,3.json");
    touch(resources / "icon.png");
    fs::create_directories(resources / "QVProgressHUD.bundle");

    EXPECT_EQ(bundle.path("SMC"), resources / "SMC");
    EXPECT_EQ(bundle.path("icon", "png"), resources / "icon.png");
    // The extension may be given with or without its leading dot, and may also be left inside the
    // name.
    EXPECT_EQ(bundle.path("icon", ".png"), resources / "icon.png");
    EXPECT_EQ(bundle.path("icon.png"), resources / "icon.png");
    // Folders are found as well as files, and a name may reach into a sub-folder of Resources.
    EXPECT_EQ(bundle.path("QVProgressHUD", "bundle"), resources / "QVProgressHUD.bundle");
    EXPECT_EQ(bundle.path("Machines/MacBookPro18,3", "json"), resources / "Machines/MacBookPro18,3.json");
    EXPECT_EQ(bundle.url("icon", "png"), resources / "icon.png");

    // No extension is guessed: "icon" alone misses "icon.png".
    EXPECT_EQ(bundle.path("icon"), std::nullopt);
    EXPECT_EQ(bundle.path("icon", "jpg"), std::nullopt);
    EXPECT_EQ(bundle.path(""), std::nullopt);
    EXPECT_EQ(bundle.path("", "png"), std::nullopt);
    // Names that climb out of Resources with ".." and absolute paths are refused, even when the
    // absolute path points inside Resources.
    EXPECT_EQ(bundle.path("../Info", "json"), std::nullopt);
    EXPECT_EQ(bundle.path((resources / "SMC").string()), std::nullopt);
}

TEST_F(BundleTest, TheBuildLaysOutTheApplicationBundle)
{
    // This test needs the build to have laid out the bundle under AERLO_BINARY_DIR before the
    // tests run.
    const Bundle bundle(fs::path(AERLO_BINARY_DIR) / "Aerlo.app");
    EXPECT_EQ(bundle.bundleIdentifier(), "com.norvane.AerloOffline");
    EXPECT_EQ(bundle.object("CFBundleExecutable"), "Aerlo");
    EXPECT_EQ(bundle.object("CFBundleName"), "Aerlo");
    // The short version must match the project version that the build passes in as
    // AERLO_PROJECT_VERSION.
    EXPECT_EQ(bundle.object("CFBundleShortVersionString"), AERLO_PROJECT_VERSION);
    EXPECT_TRUE(bundle.object("CFBundleVersion").is_string());
    EXPECT_FALSE(bundle.object("CFBundleVersion").get<std::string>().empty());

    // Every resource of the source tree is in the bundle, sub-folders kept.
    const fs::path source = fs::path(AERLO_SOURCE_DIR) / "Resources";
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const auto relative = fs::relative(entry.path(), source);
        // Only the last path component is checked for a leading dot, so files with hidden names
        // are skipped. CMakeLists.txt is left out only at the top of Resources.
        if (!entry.is_regular_file() || relative == "CMakeLists.txt" || relative.filename().string().starts_with('.'))
            continue;
        const auto copy = bundle.path(relative.string());
        // ASSERT stops at the first missing file, because the comparison below would dereference
        // an empty result.
        ASSERT_TRUE(copy) << relative;
        // Binary mode keeps the byte comparison exact on every platform.
        std::ifstream original(entry.path(), std::ios::binary), copied(*copy, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(original), {}),
                  std::string(std::istreambuf_iterator<char>(copied), {}))
            << relative;
    }
}

namespace {

// A table is a JSON file at Contents/Resources/<language>.lproj/<table>.json.
void writeTable(const fs::path& bundle, const std::string& language, const std::string& table, const std::string& json)
{
    const fs::path folder = bundle / "Contents/Resources" / (language + ".lproj");
    fs::create_directories(folder);
    std::ofstream(folder / (table + ".json")) << json;
}

} // namespace

TEST_F(BundleTest, LocalisedStringsComeFromTheTableOfThePreferredLanguage)
{
    const fs::path bundle = makeBundle(folder_.path() / "Strings.app", aerloInfo);
    writeTable(bundle, "en", "Localizable", R"({"greeting": "Hello", "number": 3})");
    writeTable(bundle, "zh-Hans", "Localizable", R"({"greeting": "你好"})");
    writeTable(bundle, "en", "Menu", R"({"greeting": "Hi from the menu"})");
    // Truncated text, used to show that a table which fails to parse behaves like a missing key.
    writeTable(bundle, "en", "Broken", R"({"greeting": )");

    const struct {
        const char* language;
        const char* greeting;
    } languages[] = {{"zh_CN.UTF-8", "你好"}, {"zh", "你好"}, {"en_GB.UTF-8", "Hello"}, {"de_DE", "Hello"}};
    for (const auto& l : languages) {
        ::setenv("LANGUAGE", l.language, 1);
        const Bundle strings(bundle);
        EXPECT_EQ(strings.localizedString("greeting"), l.greeting) << l.language;
    }
    ::setenv("LANGUAGE", "en", 1);
    const Bundle strings(bundle);
    EXPECT_EQ(Bundle::preferredLocalization(), "en");
    // A key that is missing comes back as the key itself, unless a fallback value is given.
    EXPECT_EQ(strings.localizedString("missing"), "missing");
    EXPECT_EQ(strings.localizedString("missing", "fallback"), "fallback");
    // A value that is not a string counts as missing, so the key is returned.
    EXPECT_EQ(strings.localizedString("number"), "number"); // not a text
    EXPECT_EQ(strings.localizedString("greeting", "", "Menu"), "Hi from the menu");
    EXPECT_EQ(strings.localizedString("greeting", "", "Broken"), "greeting");
    // A table name that climbs out of the .lproj folder is refused, so the key comes back.
    EXPECT_EQ(strings.localizedString("greeting", "", "../en.lproj/Localizable"), "greeting");
    // Switching the language at run time takes the other table.
    ::setenv("LANGUAGE", "zh_TW", 1);
    // The language is read again at each call, so this same Bundle object now gives zh-Hans; zh_TW
    // falls to the only Chinese table available.
    EXPECT_EQ(Bundle::preferredLocalization(), "zh-Hans");
    EXPECT_EQ(strings.localizedString("greeting"), "你好");
    ::unsetenv("LANGUAGE");
}

TEST_F(BundleTest, TheStoredLanguageWinsOverTheEnvironmentAndIsReadOncePerProcess)
{
    // Starting from fresh defaults makes sure no language list stored by an earlier test is read.
    TestAccess::resetForTesting<Foundation::UserDefaults>();
    const fs::path bundle = makeBundle(folder_.path() / "Choice.app", aerloInfo);
    // An empty de.lproj folder gives the "de" case a table to resolve to. The expected zh-Hans and
    // en results are reached without any such folder in this bundle.
    fs::create_directories(bundle / "Contents" / "Resources" / "de.lproj");
    Bundle::setMainBundlePath(bundle);
    ::setenv("LANGUAGE", "zh_CN", 1);
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    const struct {
        const char* stored;
        const char* table;
    } cases[] = {{"zh-Hant", "zh-Hans"}, {"en-GB", "en"}, {"de", "de"}, {"fr", "en"}, {"../de", "en"}, {"", "zh-Hans"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(defaults.set(Foundation::PropertyListValue::Array {std::string(c.stored), std::string("en")},
                                 Bundle::appleLanguagesKey));
        // The chosen language is cached for the process, so it must be reset before each stored
        // value can take effect.
        TestAccess::resetForTesting<Bundle>();
        EXPECT_EQ(Bundle::preferredLocalization(), c.table) << c.stored;
    }
    // A choice made while running applies at the next start.
    ASSERT_TRUE(defaults.set(Foundation::PropertyListValue::Array {std::string("zh-Hans")}, Bundle::appleLanguagesKey));
    TestAccess::resetForTesting<Bundle>();
    EXPECT_EQ(Bundle::preferredLocalization(), "zh-Hans");
    ASSERT_TRUE(defaults.set(Foundation::PropertyListValue::Array {std::string("en")}, Bundle::appleLanguagesKey));
    // Without a reset the earlier choice stays, so a change stored while running shows only after
    // a restart.
    EXPECT_EQ(Bundle::preferredLocalization(), "zh-Hans");
    ::unsetenv("LANGUAGE");
    // Defaults are reset again so the stored language list does not reach later tests.
    TestAccess::resetForTesting<Foundation::UserDefaults>();
}

TEST_F(BundleTest, TheLocalisedInfoDictionaryAndTheReceiptPath)
{
    const fs::path bundle = makeBundle(folder_.path() / "Info.app", aerloInfo);
    // CFBundleName holds a number, so only the string entry is expected to be kept.
    writeTable(bundle, "zh-Hans", "InfoPlist", R"({"CFBundleDisplayName": "风扇", "CFBundleName": 7})");
    ::setenv("LANGUAGE", "zh_CN", 1);
    const Bundle info(bundle);
    EXPECT_EQ(*info.localizedInfoDictionary(), (Bundle::LocalizationTable {{"CFBundleDisplayName", "风扇"}}));
    ::setenv("LANGUAGE", "en_US", 1);
    // No en InfoPlist table exists, so the result is an empty table rather than no table, which is
    // why it can be dereferenced.
    EXPECT_TRUE(info.localizedInfoDictionary()->empty());
    ::unsetenv("LANGUAGE");
    // The receipt path is a fixed location under Contents, whether or not the file exists.
    EXPECT_EQ(info.appStoreReceiptURL(), bundle / "Contents/_MASReceipt/receipt");
}
