/*
 * Loads and saves the analytics histories as keyed archives in the standard defaults suite. load
 * decodes with only the allowed classes. When decoding fails, it first checks heldKeys, then tries
 * DamagedData::keepAside. If that copy fails, it records the bytes in heldKeys: later loads then
 * give nothing, and save skips writing, so the damaged bytes stay as they are. The held set lasts
 * for the process only. Each public method binds one key, its aside key and its class list to
 * these templates.
 */
#include "Classes/App/AnalyticsArchive.h"

#include "Classes/Configure/Global/DamagedData.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/UserDefaults.h"

#include <functional>
#include <set>
#include <string>

namespace Aerlo {

namespace {

using Foundation::KeyedArchiver;
using Foundation::KeyedUnarchiver;
using Foundation::Result;

// The damaged bytes, by suite file and key, whose copy could not be kept this run: they stay as they are,
// said once, and are not tried again until they change or the next start.
std::set<std::string>& heldKeys()
{
    // A function-local static: it is made on first use and kept until the process ends.
    static std::set<std::string> held;
    return held;
}

std::string heldName(std::string_view key, const Foundation::PropertyListValue::Data& bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Joins the suite file path, the key and the std::hash of the bytes with newlines. Changed
    // bytes hash differently, so they are tried again; two byte strings with the same hash share
    // one name.
    return Foundation::UserDefaults::standard().filePath().string() + "\n" + std::string(key) + "\n"
           + std::to_string(std::hash<std::string_view> {}(text));
}

// Whether the bytes under `key` are damaged ones that stay.
bool held(std::string_view key)
{
    const auto data = Foundation::UserDefaults::standard().data(key);
    // An absent key is never held.
    return data && heldKeys().contains(heldName(key, *data));
}

template <class Record>
Result<std::optional<std::vector<Record>>> load(std::string_view key, std::string_view asideKey,
                                                const KeyedUnarchiver::Classes& allowed)
{
    const auto data = Foundation::UserDefaults::standard().data(key);
    if (!data)
        return std::optional<std::vector<Record>>();
    auto records = KeyedUnarchiver::unarchivedArray<Record>(allowed, *data);
    // Passes only when decoding worked and an array came out.
    if (records && records.value())
        return records;
    // Bytes already held give nothing quietly, with no second copy attempt and no second print.
    if (heldKeys().contains(heldName(key, *data)))
        return std::optional<std::vector<Record>>();
    if (!DamagedData::keepAside(asideKey, *data, "无法解码的统计数据已保存到 ")) {
        heldKeys().insert(heldName(key, *data));
        Foundation::Console::print("The analytics data under \"" + std::string(key)
                                   + "\" cannot be read and no copy of it can be kept; it is left as it is, and "
                                     "analytics go on without it.");
        return std::optional<std::vector<Record>>();
    }
    // Once the copy is kept, the original failing result goes back, whether an error or an empty
    // optional, so the caller replaces the bytes.
    return records;
}

template <class Record>
Result<void> save(std::string_view key, const std::vector<Record>& records)
{
    // For held bytes, the save reports success without writing anything.
    if (held(key))
        return {};
    auto data = KeyedArchiver::archivedData(records);
    if (!data)
        return Foundation::Error(data.error());
    // A failed set gives unsavedData, and the value that was stored before stays.
    if (!Foundation::UserDefaults::standard().set(std::move(data).value(), key))
        return Foundation::Error(std::string(AnalyticsArchive::unsavedData));
    return {};
}

} // namespace

Result<std::optional<std::vector<AppUserActivityModel>>> AnalyticsArchive::loadActivityList()
{
    // Allows only the array class and the activity record class.
    return load<AppUserActivityModel>(
        userActivityKey, userActivityAsideKey,
        {std::string(KeyedArchiver::arrayClassName), std::string(AppUserActivityModel::className)});
}

Result<void> AnalyticsArchive::saveActivityList(const std::vector<AppUserActivityModel>& list)
{
    return save(userActivityKey, list);
}

Result<std::optional<std::vector<AppEventGroupModel>>> AnalyticsArchive::loadEventGroups()
{
    // Event groups nest children and events, so all four of their classes are allowed.
    return load<AppEventGroupModel>(
        eventGroupKey, eventGroupAsideKey,
        {std::string(KeyedArchiver::arrayClassName), std::string(AppEventGroupModel::className),
         std::string(AppEventGroupChildModel::className), std::string(AppEventGroupEventModel::className)});
}

Result<void> AnalyticsArchive::saveEventGroups(const std::vector<AppEventGroupModel>& groups)
{
    return save(eventGroupKey, groups);
}

} // namespace Aerlo
