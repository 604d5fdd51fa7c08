/*
 * Locates the program's bundle folder, reads its Contents/Info.json once per Bundle, and serves
 * resource paths and localized texts from Contents/Resources/<language>.lproj. The main bundle and
 * the stored language choice live in process-wide states, each behind its own mutex and filled on
 * first use. setMainBundlePath and resetForTesting replace or forget them. Tables are cached by
 * language and table name in a map that copies of a bundle share, so each is read from disk at
 * most once per language.
 */
#include "Platform/Foundation/Bundle.h"

#include "Platform/Foundation/SharedInstance.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>

namespace Foundation {

namespace {

// A JSON object file; an empty object when it is missing, corrupt or not an object.
nlohmann::json readObject(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (stream) {
        const std::string text {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
        // With no callback and exceptions off, bad JSON gives a discarded value instead of a
        // throw, so a corrupt file falls through to the empty object.
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object())
            return parsed;
    }
    return nlohmann::json::object();
}

std::shared_ptr<const nlohmann::json> readInfoDictionary(const std::filesystem::path& file)
{
    return std::make_shared<const nlohmann::json>(readObject(file));
}

// A resource name stays inside the resource folder.
bool isInsideName(const std::filesystem::path& name)
{
    // Example: "en/../x" fails on its ".." part, but "a/b" passes, which is why callers needing a
    // single component also reject '/'.
    if (name.empty() || name.is_absolute())
        return false;
    for (const auto& part : name)
        if (part == "..")
            return false;
    return true;
}

struct MainState {
    std::mutex mutex;
    std::optional<Bundle> bundle;
};

MainState& mainState()
{
    static Foundation::SharedInstance<MainState> state;
    return state.get();
}

} // namespace

// The tables read so far, by language and table name; shared by copies of a bundle.
struct Bundle::Localizations {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<const LocalizationTable>> tables;
};

// info_ is read from bundlePath_, which is declared earlier and so is already set; the member
// order must stay.
Bundle::Bundle(std::filesystem::path bundlePath)
    : bundlePath_(std::move(bundlePath)), info_(readInfoDictionary(infoDictionaryPath(bundlePath_))),
      localizations_(std::make_shared<Localizations>())
{
}

namespace {

struct StoredLanguage {
    std::mutex mutex;
    // read separates "not read yet" from a read that found no choice, so a missing choice is not
    // looked up again.
    bool read = false;
    std::optional<std::string> table;
};

StoredLanguage& storedLanguage()
{
    static Foundation::SharedInstance<StoredLanguage> shared;
    return shared.get();
}

// The table for the first language the user chose ("AppleLanguages" in the standard suite), when there
// is a choice: "zh…" gives "zh-Hans", a language the bundle has a folder for gives itself, others "en".
std::optional<std::string> readStoredLanguage()
{
    const auto languages = UserDefaults::standard().array(Bundle::appleLanguagesKey);
    if (!languages || languages->empty())
        return std::nullopt;
    const std::string* code = languages->front().asString();
    if (!code || code->empty())
        return std::nullopt;
    if (code->starts_with("zh"))
        return "zh-Hans";
    if (isInsideName(*code) && code->find('/') == std::string::npos) {
        std::error_code error;
        // This runs under storedLanguage's mutex, and main() takes only mainState's mutex, so the
        // two locks always nest in that order. A missing folder or a filesystem error gives "en".
        if (std::filesystem::is_directory(Bundle::main().resourcePath() / (*code + ".lproj"), error))
            return *code;
    }
    return "en";
}

} // namespace

std::string Bundle::preferredLocalization()
{
    {
        StoredLanguage& stored = storedLanguage();
        std::lock_guard lock(stored.mutex);
        if (!stored.read) {
            stored.table = readStoredLanguage();
            stored.read = true;
        }
        if (stored.table)
            return *stored.table;
    }
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::string_view(value).starts_with("zh") ? "zh-Hans" : "en";
    }
    return "en";
}

void Bundle::resetForTesting()
{
    StoredLanguage& stored = storedLanguage();
    std::lock_guard lock(stored.mutex);
    stored.read = false;
    stored.table.reset();
}

std::shared_ptr<const Bundle::LocalizationTable> Bundle::localizationTable(std::string_view table) const
{
    std::pair<std::string, std::string> name {preferredLocalization(), std::string(table)};
    std::lock_guard lock(localizations_->mutex);
    // operator[] inserts an empty pointer for a new pair, which is filled under the same lock. A
    // table that cannot be read, or a refused name, is cached as empty and never retried.
    auto& cached = localizations_->tables[name];
    if (!cached) {
        auto texts = std::make_shared<LocalizationTable>();
        if (isInsideName(name.second) && name.second.find('/') == std::string::npos) {
            const auto object = readObject(resourcePath() / (name.first + ".lproj") / (name.second + ".json"));
            for (const auto& [key, value] : object.items())
                if (value.is_string())
                    texts->emplace(key, value.get<std::string>());
        }
        cached = std::move(texts);
    }
    return cached;
}

std::string Bundle::localizedString(std::string_view forKey, std::string_view value, std::string_view table) const
{
    // Example: key "Fan" with no entry returns value "Fans" when given, else "Fan".
    const auto texts = localizationTable(table.empty() ? "Localizable" : table);
    if (const auto found = texts->find(forKey); found != texts->end())
        return found->second;
    return std::string(value.empty() ? forKey : value);
}

std::shared_ptr<const Bundle::LocalizationTable> Bundle::localizedInfoDictionary() const
{
    return localizationTable("InfoPlist");
}

Bundle Bundle::main()
{
    MainState& state = mainState();
    std::lock_guard lock(state.mutex);
    if (!state.bundle) {
        std::error_code error;
        // If reading the link fails, the executable is empty. That skips straight to AERLO_BUNDLE,
        // and without it buildBundleBeside gives an empty bundle path.
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        const char* environment = std::getenv("AERLO_BUNDLE");
        state.bundle.emplace(
            mainBundlePath(error ? std::filesystem::path() : executable, environment ? environment : ""));
    }
    // A copy that shares info_ and the table cache with the stored bundle.
    return *state.bundle;
}

void Bundle::setMainBundlePath(const std::filesystem::path& bundlePath)
{
    MainState& state = mainState();
    std::lock_guard lock(state.mutex);
    if (bundlePath.empty())
        state.bundle.reset();
    else
        state.bundle.emplace(bundlePath);
}

std::filesystem::path Bundle::bundlePathForExecutable(const std::filesystem::path& executable)
{
    const auto macOS = executable.parent_path();
    const auto contents = macOS.parent_path();
    const auto bundle = contents.parent_path();
    // Example: /opt/Aerlo.app/Contents/MacOS/aerlo gives /opt/Aerlo.app; /opt/bin/aerlo fails the
    // "MacOS" test and gives an empty path.
    if (executable.filename().empty() || macOS.filename() != "MacOS" || contents.filename() != "Contents"
        || bundle.extension() != ".app" || bundle.stem().empty())
        return {};
    return bundle;
}

std::filesystem::path Bundle::mainBundlePath(const std::filesystem::path& executable,
                                             std::string_view environmentBundle)
{
    if (auto bundle = bundlePathForExecutable(executable); !bundle.empty())
        return bundle;
    if (!environmentBundle.empty())
        return std::filesystem::path(environmentBundle);
    return buildBundleBeside(executable);
}

std::filesystem::path Bundle::buildBundleBeside(const std::filesystem::path& executable)
{
    if (executable.empty())
        return {};
    return executable.parent_path().parent_path() / "Aerlo.app";
}

std::filesystem::path Bundle::builtInBundlePath()
{
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return buildBundleBeside(error ? std::filesystem::path() : executable);
}

std::filesystem::path Bundle::infoDictionaryPath(const std::filesystem::path& bundlePath)
{
    return bundlePath / "Contents" / "Info.json";
}

std::filesystem::path Bundle::resourcePath() const { return bundlePath_ / "Contents" / "Resources"; }

std::filesystem::path Bundle::appStoreReceiptURL() const
{
    return bundlePath_ / "Contents" / "_MASReceipt" / "receipt";
}

std::optional<std::filesystem::path> Bundle::executablePath() const
{
    const auto name = object("CFBundleExecutable");
    if (!name.is_string() || !isInsideName(name.get<std::string>()))
        return std::nullopt;
    return bundlePath_ / "Contents" / "MacOS" / name.get<std::string>();
}

nlohmann::json Bundle::object(std::string_view forInfoDictionaryKey) const
{
    const auto found = info_->find(forInfoDictionaryKey);
    return found == info_->end() ? nlohmann::json() : *found;
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    const auto identifier = object("CFBundleIdentifier");
    if (!identifier.is_string())
        return std::nullopt;
    return identifier.get<std::string>();
}

std::optional<std::filesystem::path> Bundle::path(std::string_view forResource, std::string_view ofType) const
{
    // Example: ("icon", ".png") and ("icon", "png") both look for Resources/icon.png; ("icon", "")
    // looks for Resources/icon.
    if (ofType.starts_with('.'))
        ofType.remove_prefix(1);
    std::string name(forResource);
    if (!ofType.empty())
        name += "." + std::string(ofType);
    // forResource is checked on its own, because an empty name with a type would pass as ".png".
    if (forResource.empty() || !isInsideName(name))
        return std::nullopt;
    auto candidate = resourcePath() / name;
    std::error_code error;
    if (!std::filesystem::exists(candidate, error))
        return std::nullopt;
    return candidate;
}

std::optional<std::filesystem::path> Bundle::url(std::string_view forResource, std::string_view withExtension) const
{
    return path(forResource, withExtension);
}

} // namespace Foundation
