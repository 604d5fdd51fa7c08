/*
 * Tests the analytics layer: first-install events, a 30-day activity history and 31-day event
 * group histories kept through AnalyticsArchive in UserDefaults, and the events those produce.
 * SetUp clears the defaults and the SDK state and copies the built-in Info dictionary into a main
 * bundle under a temporary root. It also routes every sent event into events_ and sets the time
 * zone and manual wall clock together through at(). Helpers write histories ending on a chosen day
 * and read them back, and expectDays checks that a list is made of consecutive calendar days.
 * TearDown undoes the sink, SDK state, bundle path and defaults.
 */
#include "Classes/App/AnalyticsArchive.h"
#include "Classes/App/CalendarDay.h"
#include "Classes/App/QVAppCenter.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Vendors/MSACAnalytics.h"
#include "Platform/Vendors/MSACAppCenter.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/ManualRunLoopDriver.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/Support/TempRoot.h"
#include "tests/Support/TestAccess.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace Aerlo;
using Foundation::UserDefaults;
using Vendors::MSACEvent;

namespace {

using Lines = std::vector<std::string>;
using Events = std::vector<MSACEvent>;

constexpr double berlinMarchFirstNoon = 1772362800; // 2026-03-01 12:00 in Europe/Berlin
const std::string controlFans = "开始控制风扇";
const std::string controlFansGroup = "AppCenterGroupStartControlFans";

class QVAppCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Defaults are cleared first, so flags and archives from an earlier test do not leak into
        // this one.
        TestAccess::resetForTesting<UserDefaults>();
        const auto contents = root_.path() / "Aerlo.app" / "Contents";
        std::filesystem::create_directories(contents);
        // The main bundle is read from Info.json under Contents, so a copy of the built-in
        // dictionary must sit there before the bundle path is set.
        std::filesystem::copy_file(Foundation::Bundle::infoDictionaryPath(Foundation::Bundle::builtInBundlePath()),
                                   contents / "Info.json");
        Foundation::Bundle::setMainBundlePath(root_.path() / "Aerlo.app");
        TestAccess::resetForTesting<Vendors::MSACAppCenter>();
        // Every sent event is kept in order in events_; one test swaps in its own sink.
        Vendors::MSACAnalytics::setSink([this](const MSACEvent& event) { events_.push_back(event); });
        at("Europe/Berlin", berlinMarchFirstNoon);
    }
    void TearDown() override
    {
        Vendors::MSACAnalytics::setSink(nullptr);
        TestAccess::resetForTesting<Vendors::MSACAppCenter>();
        Foundation::Bundle::setMainBundlePath({});
        TestAccess::resetForTesting<UserDefaults>();
    }

    void at(const char* zone, double wallTime)
    {
        // The old scope is ended before the new one starts, so it captures the zone as it was
        // before any at() call.
        zone_.reset();
        zone_.emplace("TZ", zone);
        driver_.clock().setWallTime(wallTime);
    }
    // `count` days ending with `last`; `active(i)` for the i-th, oldest first.
    static void storeActivity(const std::string& last, int count, const std::function<bool(int)>& active)
    {
        // The text is taken to be a valid day and dereferenced without a check.
        const CalendarDay lastDay = *CalendarDay::fromText(last);
        std::vector<AppUserActivityModel> list;
        for (int i = 0; i < count; ++i)
            list.emplace_back(lastDay.adding(i - count + 1).text(), active(i));
        ASSERT_TRUE(AnalyticsArchive::saveActivityList(list));
    }
    static std::vector<AppUserActivityModel> activity()
    {
        auto loaded = AnalyticsArchive::loadActivityList();
        // Both the read and the presence of a list must hold; on failure the loader's error is
        // printed and an empty list comes back.
        EXPECT_TRUE(loaded && loaded.value()) << loaded.error();
        return loaded && loaded.value() ? *loaded.value() : std::vector<AppUserActivityModel> {};
    }
    // The group of the registration holding 31 days ending with `last`, one counter per day.
    static void storeGroup(const std::string& last, std::int64_t count = 0,
                           std::optional<std::string> name = controlFansGroup)
    {
        // The group starts with total 1 and no days; the loop fills 31 days, back = 30 down to 0,
        // each with one counter for the one event name.
        AppEventGroupModel group(std::move(name), 1, {});
        for (int back = 30; back >= 0; --back)
            group.dataList.emplace_back(CalendarDay::fromText(last)->adding(-back).text(),
                                        std::vector<AppEventGroupEventModel> {{controlFans, count}});
        ASSERT_TRUE(AnalyticsArchive::saveEventGroups({group}));
    }
    static std::vector<AppEventGroupModel> groups()
    {
        auto loaded = AnalyticsArchive::loadEventGroups();
        EXPECT_TRUE(loaded && loaded.value()) << loaded.error();
        return loaded && loaded.value() ? *loaded.value() : std::vector<AppEventGroupModel> {};
    }
    static void registerControlFans()
    {
        // One registration: the group name, its one event name and a total of 1, matching
        // storeGroup.
        QVAppCenter::registerEventGroups({AppCenterEventGroupRegisterModel(controlFansGroup, {controlFans}, 1)});
    }
    // Each day follows the one before by exactly one calendar day, the last being `last`.
    template <class Record>
    static void expectDays(const std::vector<Record>& days, std::size_t count, const std::string& first,
                           const std::string& last)
    {
        // An ASSERT, so front() and back() below never see an empty list.
        ASSERT_EQ(days.size(), count);
        EXPECT_EQ(days.front().date, first);
        EXPECT_EQ(days.back().date, last);
        for (std::size_t i = 1; i < days.size(); ++i)
            EXPECT_EQ(CalendarDay::fromText(*days[i - 1].date)->adding(1).text(), days[i].date) << i;
    }
    static std::optional<Foundation::PropertyListValue::Data> stored(std::string_view key)
    {
        // The raw stored bytes, for byte-for-byte comparisons.
        return UserDefaults::standard().data(key);
    }

    TempRoot root_;
    Foundation::ManualRunLoopDriver driver_;
    std::optional<ScopedEnvironment> zone_;
    ConsoleCapture console_;
    Events events_;
};

} // namespace

TEST_F(QVAppCenterTest, TheFirstInstallIsSentOncePerSuiteWithItsChannel)
{
    bool flagSet = false;
    Vendors::MSACAnalytics::setSink([&](const MSACEvent& event) {
        // Read inside the sink, so it shows whether the flag was already set when the event went
        // out.
        flagSet = UserDefaults::suite(UserDefaults::appGroupSuiteName)->boolValue("AppFirstInstallkey");
        events_.push_back(event);
    });
    QVAppCenter::trackFirstInstall();
    // The second call for the same suite prints and sends nothing.
    QVAppCenter::trackFirstInstall();
    EXPECT_EQ(console_.lines(), Lines {"首次安装"});
    EXPECT_EQ(events_, (Events {{"App首次安装", {{"channel", "Offline"}, {"version", "2.4.0"}}}}));
    EXPECT_TRUE(flagSet);

    const auto receipt = Foundation::Bundle::main().appStoreReceiptURL();
    std::filesystem::create_directories(receipt.parent_path());
    // A receipt file in the bundle switches the channel property to App store.
    std::ofstream(receipt) << "receipt";
    events_.clear();
    // A suite not yet flagged sends the event again.
    QVAppCenter::trackFirstInstall("other.suite");
    EXPECT_EQ(events_, (Events {{"App首次安装", {{"channel", "App store"}, {"version", "2.4.0"}}}}));

    console_.clear();
    events_.clear();
    // An empty suite name cannot be opened: one error line, and no event.
    QVAppCenter::trackFirstInstall("");
    EXPECT_EQ(console_.lines(), Lines {"Failed to initialize UserDefaults with app group identifier"});
    EXPECT_TRUE(events_.empty());
}

TEST_F(QVAppCenterTest, StartStartsTheSdkTheHistoriesAndTheHourlyRun)
{
    // Half an hour before midnight, so the hourly run below crosses into the next day.
    at("Europe/Berlin", berlinMarchFirstNoon + 11.5 * 3600); // 23:30
    QVAppCenter::start();
    EXPECT_EQ(
        Vendors::MSACAppCenter::lastStart(),
        (Vendors::MSACAppCenter::Start {"3f9c1e27-8b4d-4a6e-9d12-5c7b0e4a8f31",
                                        {Vendors::MSACService::MSACAnalytics, Vendors::MSACService::MSACCrashes}}));
    EXPECT_EQ(console_.lines(), Lines {"首次安装"});
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].name, "App首次安装");
    const auto list = activity();
    // A fresh history: 30 days ending today, with only today active.
    expectDays(list, 30, "2026-01-31", "2026-03-01");
    EXPECT_EQ(std::ranges::count_if(list, &AppUserActivityModel::activity), 1);
    EXPECT_TRUE(list.back().activity);
    const auto stored = groups();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, controlFansGroup);
    EXPECT_EQ(stored[0].totalCount, 1);
    // The group's 31 days start one day earlier than the 30-day activity list.
    expectDays(stored[0].dataList, 31, "2026-01-30", "2026-03-01");
    EXPECT_EQ(stored[0].dataList[5].events, (std::vector<AppEventGroupEventModel> {{controlFans, 0}}));

    // An hour later the day has changed, and the hourly run moves the window on by one day.
    driver_.advance(3600);
    const auto later = activity();
    expectDays(later, 30, "2026-02-01", "2026-03-02");
    EXPECT_TRUE(later.back().activity);
}

TEST_F(QVAppCenterTest, ADayChangeSendsTheActiveUserEvents)
{
    // 20 of the last 30 days active, the oldest not: today makes 21.
    storeActivity("2026-02-28", 30, [](int i) { return i >= 10; });
    // The stored list ends yesterday. Days i >= 10 are active, 20 of them; the inactive oldest
    // drops out and active today comes in, giving 21.
    QVAppCenter::trackActiveDays();
    const auto list = activity();
    expectDays(list, 30, "2026-01-31", "2026-03-01");
    EXPECT_TRUE(list.back().activity);
    EXPECT_EQ(events_, (Events {{"高活跃用户", {{"active_day_count", "21"}}}}));

    events_.clear();
    storeActivity("2026-02-28", 30, [](int) { return true; });
    // All 30 active: the oldest (active) drops out and today comes in, still 30, so both events go
    // out.
    QVAppCenter::trackActiveDays();
    EXPECT_EQ(events_, (Events {{"高活跃用户", {{"active_day_count", "30"}}},
                                {"30天连续活跃用户", {{"active_day_count", "30"}}}}));

    // Again the same day: nothing sent, nothing changed.
    events_.clear();
    const auto before = stored(AnalyticsArchive::userActivityKey);
    QVAppCenter::trackActiveDays();
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(stored(AnalyticsArchive::userActivityKey), before);

    // Three days later: two inactive days and today.
    storeActivity("2026-02-26", 30, [](int) { return false; });
    QVAppCenter::trackActiveDays();
    const auto gap = activity();
    expectDays(gap, 30, "2026-01-31", "2026-03-01");
    EXPECT_FALSE(gap[27].activity);
    EXPECT_FALSE(gap[28].activity);
    EXPECT_TRUE(gap[29].activity);
}

TEST_F(QVAppCenterTest, ALastDayAheadLeavesTheHistoryAndAnUnreadableOneStartsAfresh)
{
    storeActivity("2026-03-02", 30, [](int) { return false; });
    const auto ahead = stored(AnalyticsArchive::userActivityKey);
    // The last day is one ahead of today: one line, and the stored bytes stay as they were.
    QVAppCenter::trackActiveDays();
    EXPECT_EQ(console_.lines(), Lines {"最后一条日期比当前日期大，有可能是用户改了日期"});
    EXPECT_EQ(stored(AnalyticsArchive::userActivityKey), ahead);

    const auto group = AppEventGroupModel("g", 1, {});
    const auto wrongClass = Foundation::KeyedArchiver::archivedData(std::vector<AppEventGroupModel> {group});
    const std::string keptAside = "无法解码的统计数据已保存到 UserActivityKey.corrupt";
    // Each case is an undecodable archive with its expected lines, and whether its bytes are set
    // aside before a fresh list replaces it.
    const struct {
        Foundation::PropertyListValue::Data data;
        Lines lines;
        bool damaged;
    } cases[] = {
        {{'x'}, {keptAside, "Error: The data couldn’t be read because it isn’t in the correct format."}, true},
        {*wrongClass, {keptAside, "Error: value for key 'root' was of unexpected class 'AppEventGroupModel'"}, true},
        {*Foundation::KeyedArchiver::archivedData(std::vector<AppUserActivityModel> {{"2026-02-30", true}}), {}, false},
        {*Foundation::KeyedArchiver::archivedData(std::vector<AppUserActivityModel> {{}}),
         {"Failed to decode 'date' as String"},
         false},
    };
    for (const auto& c : cases) {
        console_.clear();
        (void)UserDefaults::standard().removeObject(AnalyticsArchive::userActivityAsideKey);
        ASSERT_TRUE(UserDefaults::standard().set(c.data, AnalyticsArchive::userActivityKey));
        QVAppCenter::trackActiveDays();
        EXPECT_EQ(console_.lines(), c.lines);
        // A damaged archive is kept byte for byte before the fresh list replaces it.
        EXPECT_EQ(stored(AnalyticsArchive::userActivityAsideKey), c.damaged ? std::optional(c.data) : std::nullopt);
        const auto list = activity();
        expectDays(list, 30, "2026-01-31", "2026-03-01");
        // Every case ends in a fresh list where only today is active, and none of them sends an
        // event.
        EXPECT_EQ(std::ranges::count_if(list, &AppUserActivityModel::activity), 1);
    }
    EXPECT_TRUE(events_.empty());
}

TEST_F(QVAppCenterTest, ADamagedGroupArchiveIsKeptOnceBeforeTheFreshOneReplacesIt)
{
    const Foundation::PropertyListValue::Data damaged {'[', '\x01'};
    ASSERT_TRUE(UserDefaults::standard().set(damaged, AnalyticsArchive::eventGroupKey));
    registerControlFans();
    // Unreadable group data is set aside before replacement, and three lines say so.
    EXPECT_EQ(stored(AnalyticsArchive::eventGroupAsideKey), damaged);
    const std::string unreadable(Foundation::KeyedUnarchiver::unreadableData);
    // unreadableData supplies the shared error text, so the expectation follows the unarchiver's
    // own wording.
    EXPECT_EQ(console_.lines(), (Lines {"无法解码的统计数据已保存到 EventGroupKey.corrupt", "Error: " + unreadable,
                                        "Error unarchiving event group data: " + unreadable}));
    ASSERT_EQ(groups().size(), 1u);
    expectDays(groups()[0].dataList, 31, "2026-01-30", "2026-03-01");

    // A readable archive that holds no list of groups is replaced too, and kept first.
    const std::string_view root = R"({"$archive":"Aerlo.KeyedArchive","$version":1,"$root":"text"})";
    const Foundation::PropertyListValue::Data text(root.begin(), root.end());
    ASSERT_TRUE(UserDefaults::standard().set(text, AnalyticsArchive::eventGroupKey));
    console_.clear();
    registerControlFans();
    EXPECT_EQ(stored(AnalyticsArchive::eventGroupAsideKey), text);
    // A readable archive of the wrong shape prints only the aside line.
    EXPECT_EQ(console_.lines(), Lines {"无法解码的统计数据已保存到 EventGroupKey.corrupt"});
    EXPECT_EQ(groups().size(), 1u);
}

TEST_F(QVAppCenterTest, ADamagedArchiveWhoseCopyCannotBeKeptStaysWhereItIs)
{
    // Under the suite's size limit once, above it twice.
    const Foundation::PropertyListValue::Data damaged(1'800'000, 'x');
    ASSERT_TRUE(UserDefaults::standard().set(damaged, AnalyticsArchive::userActivityKey));
    QVAppCenter::trackActiveDays();
    // Called twice, yet the explanation is printed once, and the data stays where it is.
    QVAppCenter::trackActiveDays();
    EXPECT_EQ(stored(AnalyticsArchive::userActivityKey), damaged);
    EXPECT_EQ(stored(AnalyticsArchive::userActivityAsideKey), std::nullopt);
    const std::string why = "The analytics data under \"UserActivityKey\" cannot be read and no copy of it can be "
                            "kept; it is left as it is, and analytics go on without it.";
    EXPECT_EQ(std::ranges::count(console_.lines(), why), 1);
    EXPECT_EQ(console_.lines().back(), why);
    EXPECT_TRUE(events_.empty());

    // With room for the copy, the next start keeps it and starts afresh.
    ASSERT_TRUE(
        UserDefaults::standard().set(Foundation::PropertyListValue::Data {'x'}, AnalyticsArchive::userActivityKey));
    QVAppCenter::trackActiveDays();
    EXPECT_EQ(stored(AnalyticsArchive::userActivityAsideKey), std::optional(Foundation::PropertyListValue::Data {'x'}));
    expectDays(activity(), 30, "2026-01-31", "2026-03-01");
}

TEST_F(QVAppCenterTest, StaleGroupsAreRemovedInOneSave)
{
    std::vector<AppEventGroupModel> stored {AppEventGroupModel(controlFansGroup, 1, {})};
    for (const char* name : {"A", "B", "C"})
        stored.emplace_back(name, 1, std::vector<AppEventGroupChildModel> {});
    // The unnamed group is stored last, after C, B and A.
    stored.emplace_back(std::nullopt, 1, std::vector<AppEventGroupChildModel> {});
    ASSERT_TRUE(AnalyticsArchive::saveEventGroups(stored));
    int saves = 0;
    // Counts each write of the group key.
    const auto token = UserDefaults::standard().addObserver(
        AnalyticsArchive::eventGroupKey,
        [&](const std::string&, const std::optional<Foundation::PropertyListValue>&) { ++saves; });
    registerControlFans();
    // One save for the clean-up, one for the registered group's update.
    EXPECT_EQ(saves, 2);
    // Groups are removed last stored first: the unnamed one prints an empty name, then C, B, A.
    EXPECT_EQ(console_.lines(),
              (Lines {"注销事件分组成功: ", "注销事件分组成功: C", "注销事件分组成功: B", "注销事件分组成功: A"}));
    ASSERT_EQ(groups().size(), 1u);
    EXPECT_EQ(groups()[0].name, controlFansGroup);
}

TEST_F(QVAppCenterTest, DayWalksStepByCalendarDayAcrossDaylightSavingChanges)
{
    const struct {
        const char* zone;
        const char* last;
        double now;
        const char* firstActivity;
        const char* firstGroupDay;
        const char* today;
    } cases[] = {
        {"Europe/Berlin", "2026-10-24", 1793098800, "2026-09-28", "2026-09-27", "2026-10-27"},
        {"Europe/Berlin", "2026-10-20", 1806228000, "2027-02-27", "2027-02-26", "2027-03-28"},
        {"Australia/Sydney", "2026-04-01", 1791075600, "2026-09-05", "2026-09-04", "2026-10-04"},
        {"Australia/Sydney", "2026-04-03", 1775440800, "2026-03-08", "2026-03-07", "2026-04-06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.last);
        at(c.zone, c.now);
        // Both histories are shifted to today on calendar days, whatever clock change lies
        // between.
        storeActivity(c.last, 30, [](int) { return false; });
        storeGroup(c.last);
        QVAppCenter::trackActiveDays();
        registerControlFans();
        const auto list = activity();
        expectDays(list, 30, c.firstActivity, c.today);
        EXPECT_EQ(std::ranges::count_if(list, &AppUserActivityModel::activity), 1);
        expectDays(groups().at(0).dataList, 31, c.firstGroupDay, c.today);
    }
    EXPECT_TRUE(events_.empty());
}

TEST_F(QVAppCenterTest, StoredGroupsAreMovedOnRemovedOrRebuilt)
{
    // The next day: one day more, the oldest gone, the windows evaluated (counts of 0 pass none).
    storeGroup("2026-02-28");
    registerControlFans();
    expectDays(groups().at(0).dataList, 31, "2026-01-30", "2026-03-01");
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(console_.lines().empty());

    // A second event name the same day goes into the last day only.
    QVAppCenter::updateEventGroup(controlFansGroup, {controlFans, "second"}, 1);
    const auto days = groups().at(0).dataList;
    EXPECT_EQ(days.back().events, (std::vector<AppEventGroupEventModel> {{controlFans, 0}, {"second", 0}}));
    EXPECT_EQ(days[29].events, (std::vector<AppEventGroupEventModel> {{controlFans, 0}}));

    // A last day ahead leaves the group as it is.
    storeGroup("2026-03-05");
    const auto ahead = groups();
    registerControlFans();
    EXPECT_EQ(groups(), ahead);

    // Groups of no registration, or of no name, are removed; one without days is made anew.
    const std::vector<AppEventGroupModel> odd {AppEventGroupModel("OldGroup", 1, {}),
                                               AppEventGroupModel(std::nullopt, 1, {}),
                                               AppEventGroupModel(controlFansGroup, 5, {})};
    ASSERT_TRUE(AnalyticsArchive::saveEventGroups(odd));
    console_.clear();
    registerControlFans();
    // Removal lines come in reverse of storage: the unnamed group first, then OldGroup.
    EXPECT_EQ(console_.lines(), (Lines {"注销事件分组成功: ", "注销事件分组成功: OldGroup"}));
    const auto rebuilt = groups();
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0].totalCount, 1);
    expectDays(rebuilt[0].dataList, 31, "2026-01-30", "2026-03-01");
    EXPECT_TRUE(events_.empty());
}

TEST_F(QVAppCenterTest, AWindowPassingItsThresholdEveryDaySendsItsTotals)
{
    const std::vector<AppEventGroupChildModel> twoDays {{"2026-02-28", {{controlFans, 2}, {"other", 9}}},
                                                        {"2026-03-01", {{controlFans, 2}}}};
    // Counts of the listed names are summed over the days: 2 + 2 = 4, and other is left out.
    QVAppCenter::trackEventGroup("日高频用户", controlFansGroup, twoDays, {controlFans}, 1);
    EXPECT_EQ(console_.lines(), Lines {"Generated JSON string: [{\"event\":\"开始控制风扇\",\"count\":\"4\"}]"});
    EXPECT_EQ(events_,
              (Events {{"日高频用户",
                        {{"name", controlFansGroup}, {"events", "[{\"event\":\"开始控制风扇\",\"count\":\"4\"}]"}}}}));

    console_.clear();
    events_.clear();
    // One day at 1 against a threshold of 1 sends nothing, as does an empty list with a threshold
    // of -1.
    QVAppCenter::trackEventGroup("日高频用户", controlFansGroup, {{"2026-03-01", {{controlFans, 1}}}}, {controlFans},
                                 1);
    QVAppCenter::trackEventGroup("日高频用户", controlFansGroup, {}, {controlFans}, -1);
    EXPECT_TRUE(console_.lines().empty());
    EXPECT_TRUE(events_.empty());

    // A name that cannot be serialised: the event goes out with no list.
    QVAppCenter::trackEventGroup("月高频用户", std::nullopt, {{"2026-03-01", {{"\xff", 2}}}}, {"\xff"}, 1);
    EXPECT_EQ(console_.lines(),
              (Lines {"Error converting eventList to JSON string: The data couldn’t be written because it "
                      "isn’t in the correct format.",
                      "Generated JSON string: nil"}));
    EXPECT_EQ(events_, (Events {{"月高频用户", {{"name", ""}, {"events", ""}}}}));
    events_.clear();

    // Counted days reach the events after a day change.
    storeGroup("2026-02-28", 2);
    registerControlFans();
    Lines names;
    for (const MSACEvent& event : events_)
        names.push_back(event.name + " " + event.properties.at("events"));
    EXPECT_EQ(names, (Lines {"日高频用户 [{\"event\":\"开始控制风扇\",\"count\":\"2\"}]",
                             "月高频用户 [{\"event\":\"开始控制风扇\",\"count\":\"60\"}]"}));
}

TEST_F(QVAppCenterTest, RecordsArchiveTheirFieldsAndTheDayHelpersFollowTheCalendar)
{
    // An empty record archives only its activity flag; the date field is left out.
    const auto empty = Foundation::KeyedArchiver::archivedData(std::vector<AppUserActivityModel> {{}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::string(empty->begin(), empty->end()),
              R"({"$archive":"Aerlo.KeyedArchive","$version":1,"$root":{"$class":"NSArray","$objects":[)"
              R"({"$class":"AppUserActivityModel","activity":false}]}})");

    const std::vector<AppEventGroupModel> group {
        AppEventGroupModel(controlFansGroup, 1, {{"2026-03-01", {{controlFans, 0}}}})};
    ASSERT_TRUE(AnalyticsArchive::saveEventGroups(group));
    EXPECT_EQ(groups(), group);

    EXPECT_TRUE(QVAppCenter::isSameDay({1772319600}, {1772405999})); // 00:00:00 and 23:59:59 of 2026-03-01
    EXPECT_FALSE(QVAppCenter::isSameDay({1772405999}, {1772406000}));
    // A 25-hour day still counts as one day from its start to its end.
    EXPECT_TRUE(QVAppCenter::isSameDay({1792881000}, {1792967400})); // 00:30 and 23:30 of 2026-10-25, 25 hours
    // Month 13 is rejected.
    EXPECT_FALSE(QVAppCenter::dateFromString("2026-13-01", "yyyy-MM-dd"));
    EXPECT_EQ(QVAppCenter::dateFromString("2026-03-01", "yyyy-MM-dd"),
              Foundation::PropertyListValue::Date {1772319600});
    // A leading space or a one-digit month is rejected.
    EXPECT_FALSE(CalendarDay::fromText(" 2026-03-01"));
    EXPECT_FALSE(CalendarDay::fromText("2026-3-01"));
}

TEST_F(QVAppCenterTest, TheSettingsPaneEventsNameTheSwitchAndItsNewState)
{
    // Each switch is sent on, then off, naming its new state.
    for (const bool on : {true, false}) {
        QVAppCenter::trackLaunchAtLogin(on);
        QVAppCenter::trackStatusBarIconHidden(on);
        QVAppCenter::trackStatusBarIconAnimation(on);
        QVAppCenter::trackFansSync(on);
    }
    Lines names;
    for (const MSACEvent& event : events_)
        names.push_back(event.name + (event.properties.empty() ? "" : " with properties"));
    EXPECT_EQ(names, (Lines {"开启 开机自启动", "隐藏 菜单栏图标", "开启--菜单栏图标动画", "开启--同步控制",
                             "关闭 开机自启动", "显示 菜单栏图标", "关闭--菜单栏图标动画", "关闭--同步控制"}));
}
