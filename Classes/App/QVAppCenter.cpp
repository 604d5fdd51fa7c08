/*
 * Records usage statistics for the analytics service and keeps two local histories in
 * AnalyticsArchive that feed them. start connects the service and sends a one-time install event.
 * It then counts active days, once now and again on a repeating timer, and registers the event
 * groups in use. The activity list keeps one entry per calendar day, up to keptActivityDays. Each
 * event group keeps a rolling list of days with per-event counters, up to keptGroupDays. Both
 * histories are loaded whole, extended with the days missed since their last entry, trimmed from
 * the front and saved back; threshold events are sent only when a new day is added.
 */
#include "Classes/App/QVAppCenter.h"

#include "Classes/App/AnalyticsArchive.h"
#include "Classes/App/CalendarDay.h"
#include "Classes/Configure/Global/BundleInfo.h"
#include "Classes/Configure/Global/JSONCoding.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/UTF8.h"
#include "Platform/Vendors/MSACAnalytics.h"
#include "Platform/Vendors/MSACAppCenter.h"
#include "QVToolsKit/QVDateManager.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace Aerlo {

namespace {

using Foundation::Console;
using Vendors::MSACAnalytics;

constexpr std::string_view controlFansGroup = "AppCenterGroupStartControlFans";
constexpr std::string_view controlFansEvent = "开始控制风扇";

std::optional<CalendarDay> dayOf(const std::optional<std::string>& text)
{
    return text ? CalendarDay::fromText(*text) : std::nullopt;
}

// The first day of a walk that ends today: the day after `last`, but never more than `kept` days back.
CalendarDay firstNewDay(CalendarDay last, CalendarDay today, std::size_t kept)
{
    // The later of the two days wins. Example with kept 30: if last was 3 days ago, the walk
    // starts 2 days ago and adds 3 days. If last was 100 days ago, it starts at today minus 29, so
    // at most `kept` days are added.
    return std::max(last.adding(1), today.adding(1 - static_cast<int>(kept)));
}

AppEventGroupChildModel dayRecord(CalendarDay day, const std::vector<std::string>& events)
{
    // Each listed event starts the day at zero.
    AppEventGroupChildModel record(day.text(), {});
    for (const std::string& event : events)
        record.events.emplace_back(event, 0);
    return record;
}

AppEventGroupModel newGroup(const std::string& name, const std::vector<std::string>& events, std::int64_t totalCount,
                            CalendarDay today)
{
    AppEventGroupModel group(name, totalCount, {});
    // Builds keptGroupDays records, oldest first, ending with today. With 3 kept days, for
    // example: today-2, today-1, today.
    for (int back = static_cast<int>(QVAppCenter::keptGroupDays) - 1; back >= 0; --back)
        group.dataList.push_back(dayRecord(today.adding(-back), events));
    return group;
}

// The stored groups, or none after `errorPrefix` and the error when the archive cannot be read.
std::vector<AppEventGroupModel> loadedGroups(std::string_view errorPrefix)
{
    // Keeps a failed load (printed, no groups) apart from a readable archive holding nothing,
    // which value_or turns into an empty list.
    auto loaded = AnalyticsArchive::loadEventGroups();
    if (!loaded) {
        Console::print(std::string(errorPrefix) + loaded.error());
        return {};
    }
    return std::move(loaded).value().value_or(std::vector<AppEventGroupModel>());
}

bool savedGroups(const std::vector<AppEventGroupModel>& groups)
{
    const auto saved = AnalyticsArchive::saveEventGroups(groups);
    if (!saved)
        Console::print("Error archiving event group data: " + saved.error());
    return saved.ok();
}

// Removes the first group of that name (or without one), saying so once it is saved.
void removeGroup(const std::optional<std::string>& name)
{
    std::vector<AppEventGroupModel> groups = loadedGroups("Error unarchiving event group data: ");
    // Matches on the optional name, so a nullopt name finds the first unnamed group.
    const auto group = std::ranges::find(groups, name, &AppEventGroupModel::name);
    if (group == groups.end())
        return;
    groups.erase(group);
    // The message is printed only after a successful save; a failed save has already printed its
    // own error.
    if (savedGroups(groups))
        Console::print("注销事件分组成功: " + name.value_or(""));
}

std::int64_t saturatedSum(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // On overflow the result is clamped to the extreme in b's direction. For example, max plus 1
    // gives max instead of wrapping round.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

void trackSetting(bool on, std::string_view onEvent, std::string_view offEvent)
{
    MSACAnalytics::trackEvent(on ? onEvent : offEvent);
}

} // namespace

void QVAppCenter::start()
{
    // Analytics and crash reporting start before any event below is tracked.
    Vendors::MSACAppCenter::start(appSecret, {Vendors::MSACService::MSACAnalytics, Vendors::MSACService::MSACCrashes});
    trackFirstInstall();
    (void)Foundation::Timer::scheduledTimer(activityTimerInterval, true, [](Foundation::Timer&) { trackActiveDays(); });
    trackActiveDays();
    // Registers the single group in use, with a threshold of 1. Any other stored group is then
    // removed as stale.
    registerEventGroups(
        {AppCenterEventGroupRegisterModel(std::string(controlFansGroup), {std::string(controlFansEvent)}, 1)});
}

void QVAppCenter::trackFirstInstall(std::string_view suiteName)
{
    Foundation::UserDefaults* suite = Foundation::UserDefaults::suite(suiteName);
    if (!suite) {
        Console::print("Failed to initialize UserDefaults with app group identifier");
        return;
    }
    // The flag lives in the shared suite, so the install event goes out once per suite, not once
    // per run.
    if (suite->boolValue(firstInstallKey))
        return;
    Console::print("首次安装");
    std::error_code ignored;
    // The channel depends only on whether the receipt file exists. An error while checking counts
    // as no receipt.
    const bool receipt = std::filesystem::exists(Foundation::Bundle::main().appStoreReceiptURL(), ignored);
    suite->set(true, firstInstallKey);
    MSACAnalytics::trackEvent("App首次安装",
                              {{"version", appVersion()}, {"channel", receipt ? "App store" : "Offline"}});
}

void QVAppCenter::trackActiveDays()
{
    auto loaded = AnalyticsArchive::loadActivityList();
    if (!loaded)
        Console::print("Error: " + loaded.error());
    std::vector<AppUserActivityModel> list;
    // A failed load and an empty archive both leave the list empty, and that resets it below.
    if (loaded && loaded.value())
        list = std::move(*loaded.value());
    const CalendarDay today = CalendarDay::today();
    const std::optional<CalendarDay> lastDay = list.empty() ? std::nullopt : dayOf(list.back().date);
    if (!lastDay) {
        // No history, an unreadable one, or a last day that cannot be read: start afresh, nothing sent.
        list = initialActivityList();
    } else if (*lastDay > today) {
        // A last day after today leaves the stored list unchanged and unsaved.
        Console::print("最后一条日期比当前日期大，有可能是用户改了日期");
        return;
    } else if (*lastDay == today) {
        // Same day: today is only marked active, and no threshold events are sent.
        list.back().activity = true;
    } else {
        // Missed days are added as inactive and today as active. Example: a last entry two days
        // ago adds yesterday (false) and today (true).
        for (CalendarDay day = firstNewDay(*lastDay, today, keptActivityDays); day <= today; day = day.adding(1))
            list.emplace_back(day.text(), day == today);
        // Keeps only the newest keptActivityDays entries.
        if (list.size() > keptActivityDays)
            list.erase(list.begin(), list.end() - keptActivityDays);
        const auto active = std::ranges::count_if(list, &AppUserActivityModel::activity);
        const MSACAnalytics::Properties properties {{"active_day_count", std::to_string(active)}};
        // Counts active days over the whole kept list. With 30 or more, both events are sent.
        if (active > 20)
            MSACAnalytics::trackEvent("高活跃用户", properties);
        if (active >= 30)
            MSACAnalytics::trackEvent("30天连续活跃用户", properties);
    }
    // Also saved after a reset, so the fresh list becomes the history the next count reads.
    if (const auto saved = AnalyticsArchive::saveActivityList(list); !saved)
        Console::print("Error: " + saved.error());
}

void QVAppCenter::registerEventGroups(const std::vector<AppCenterEventGroupRegisterModel>& registrations)
{
    auto loaded = AnalyticsArchive::loadEventGroups();
    if (!loaded)
        Console::print("Error: " + loaded.error());
    std::vector<AppEventGroupModel> groups = loaded
                                                 ? std::move(loaded).value().value_or(std::vector<AppEventGroupModel>())
                                                 : std::vector<AppEventGroupModel>();
    // A group without a name cannot be named for removal, and would stay for ever: removed too.
    const auto stale = [&](const AppEventGroupModel& group) {
        return !group.name || std::ranges::none_of(registrations, [&](const auto& registration) {
            return registration.name == *group.name;
        });
    };
    // Every stale group goes in one save, named from the last to the first.
    std::vector<std::string> removed;
    // An unnamed stale group is logged with an empty name.
    for (auto group = groups.rbegin(); group != groups.rend(); ++group)
        if (stale(*group))
            removed.push_back(group->name.value_or(""));
    if (!removed.empty()) {
        // Uses the same predicate as the loop above, so exactly the groups listed in `removed` go.
        std::erase_if(groups, stale);
        if (savedGroups(groups))
            for (const std::string& name : removed)
                Console::print("注销事件分组成功: " + name);
    }
    // Each registration then creates its group or brings it up to date. Every updateEventGroup
    // call loads and saves the archive again.
    for (const AppCenterEventGroupRegisterModel& registration : registrations)
        updateEventGroup(registration.name, registration.events, registration.totalCount);
}

void QVAppCenter::unregisterEventGroup(const std::string& name) { removeGroup(name); }

void QVAppCenter::updateEventGroup(const std::string& name, const std::vector<std::string>& events,
                                   std::int64_t totalCount)
{
    std::vector<AppEventGroupModel> groups = loadedGroups("Error unarchiving event group data: ");
    const CalendarDay today = CalendarDay::today();
    // Only the first group with that name is updated.
    const auto group = std::ranges::find(groups, std::optional<std::string>(name), &AppEventGroupModel::name);
    const std::optional<CalendarDay> lastDay =
        group == groups.end() || group->dataList.empty() ? std::nullopt : dayOf(group->dataList.back().date);
    if (group == groups.end()) {
        groups.push_back(newGroup(name, events, totalCount, today));
    } else if (!lastDay) {
        // Without days, or with a last day that cannot be read, the group would never move on: made anew.
        *group = newGroup(name, events, totalCount, today);
    } else if (*lastDay == today) {
        // Same day: events missing from today's counters are added at zero, and existing counts
        // are kept.
        std::vector<AppEventGroupEventModel>& counters = group->dataList.back().events;
        for (const std::string& event : events)
            if (std::ranges::find(counters, std::optional<std::string>(event), &AppEventGroupEventModel::event)
                == counters.end())
                counters.emplace_back(event, 0);
    } else if (*lastDay < today) {
        // Copied before new days are appended, because push_back may move the vector's storage.
        // This is the day that just ended, and it feeds the daily check.
        const AppEventGroupChildModel lastRecord = group->dataList.back();
        for (CalendarDay day = firstNewDay(*lastDay, today, keptGroupDays); day <= today; day = day.adding(1))
            group->dataList.push_back(dayRecord(day, events));
        std::vector<AppEventGroupChildModel>& days = group->dataList;
        if (days.size() > keptGroupDays)
            days.erase(days.begin(), days.end() - keptGroupDays);
        // The last 14 stored days, or all of them when there are fewer.
        const auto twoWeeks = days.end() - std::min<std::ptrdiff_t>(14, std::ssize(days));
        // The first 30 stored days, or all of them when there are fewer.
        const auto month = days.begin() + std::min<std::ptrdiff_t>(30, std::ssize(days));
        // totalCount is the threshold that each day's sum must exceed.
        trackEventGroup("日高频用户", group->name, {lastRecord}, events, totalCount);
        trackEventGroup("2周高频用户", group->name, {twoWeeks, days.end()}, events, totalCount);
        trackEventGroup("月高频用户", group->name, {days.begin(), month}, events, totalCount);
    }
    (void)savedGroups(groups);
}

void QVAppCenter::trackEventGroup(std::string_view eventName, const std::optional<std::string>& groupName,
                                  const std::vector<AppEventGroupChildModel>& window,
                                  const std::vector<std::string>& events, std::int64_t threshold)
{
    // An empty window sends nothing.
    if (window.empty())
        return;
    // Every day in the window must exceed the threshold. The first day at or below it ends the
    // check with no event. Example: threshold 1 and daily sums 3, 2, 1 stop at the third day.
    for (const AppEventGroupChildModel& day : window) {
        std::int64_t sum = 0;
        // Counters without an event name, or with one not in `events`, add nothing.
        for (const AppEventGroupEventModel& counter : day.events)
            if (counter.event && std::ranges::find(events, *counter.event) != events.end())
                sum = saturatedSum(sum, counter.count);
        if (sum <= threshold)
            return;
    }
    nlohmann::ordered_json eventList = nlohmann::ordered_json::array();
    bool writable = true;
    for (const std::string& event : events) {
        std::int64_t total = 0;
        // For each event, counts are summed across the window with saturation; a day without that
        // event adds nothing.
        for (const AppEventGroupChildModel& day : window) {
            const auto counter =
                std::ranges::find(day.events, std::optional<std::string>(event), &AppEventGroupEventModel::event);
            if (counter != day.events.end())
                total = saturatedSum(total, counter->count);
        }
        // One event name that is not valid UTF-8 makes the whole list unwritable, and the event is
        // then sent with an empty "events" value.
        writable = writable && Foundation::UTF8::isValid(event);
        eventList.push_back({{"event", event}, {"count", std::to_string(total)}});
    }
    std::optional<std::string> text;
    if (writable)
        text = JSONCoding::compactText(eventList);
    else
        Console::print("Error converting eventList to JSON string: " + std::string(JSONCoding::unwritableData));
    // "nil" appears only in this console line, never in the tracked event.
    Console::print("Generated JSON string: " + text.value_or("nil"));
    MSACAnalytics::trackEvent(eventName, {{"name", groupName.value_or("")}, {"events", text.value_or("")}});
}

std::vector<AppUserActivityModel> QVAppCenter::initialActivityList()
{
    const CalendarDay today = CalendarDay::today();
    std::vector<AppUserActivityModel> list;
    // Builds keptActivityDays entries, oldest first, with only the last one (today) active.
    for (int back = static_cast<int>(keptActivityDays) - 1; back >= 0; --back)
        list.emplace_back(today.adding(-back).text(), back == 0);
    return list;
}

std::optional<Foundation::PropertyListValue::Date> QVAppCenter::dateFromString(std::string_view text,
                                                                               std::string_view format)
{
    Foundation::DateFormatter formatter;
    formatter.setDateFormat(std::string(format));
    // A fixed POSIX locale, so parsing follows the format alone and not the user's regional
    // settings.
    formatter.setLocale("en_US_POSIX");
    return formatter.date(text);
}

bool QVAppCenter::isSameDay(Foundation::PropertyListValue::Date a, Foundation::PropertyListValue::Date b)
{
    return QVToolsKit::QVDateManager::isSameDay(a, b);
}

// Each setting sends one of two events, chosen by its new value.
void QVAppCenter::trackLaunchAtLogin(bool enabled) { trackSetting(enabled, "开启 开机自启动", "关闭 开机自启动"); }

void QVAppCenter::trackStatusBarIconHidden(bool hidden) { trackSetting(hidden, "隐藏 菜单栏图标", "显示 菜单栏图标"); }

void QVAppCenter::trackStatusBarIconAnimation(bool enabled)
{
    trackSetting(enabled, "开启--菜单栏图标动画", "关闭--菜单栏图标动画");
}

void QVAppCenter::trackFansSync(bool enabled) { trackSetting(enabled, "开启--同步控制", "关闭--同步控制"); }

} // namespace Aerlo
