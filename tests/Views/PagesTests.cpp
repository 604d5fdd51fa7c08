/*
 * Tests the tutorial, user support and free apps pages. Any URL opened by a click is sent to a
 * recording opener, which each test installs into the workspace before it builds a page. The tests
 * cover four things: each button opens its one address, the about icon has enough pixels for two
 * per point, the "more" button picks its URL from the stored install time, and the ten-row app
 * list lays out its rows and opens the link of each row that is clicked. A console capture checks
 * what the pages log along the way.
 */
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/Views/FreeAppsItem.h"
#include "Classes/Views/FreeAppsViewController.h"
#include "Classes/Views/TutorialViewController.h"
#include "Classes/Views/UserSupportController.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Kit/Button.h"
#include "Platform/Kit/ImageView.h"
#include "Platform/Kit/ScrollView.h"
#include "Platform/System/Workspace.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/Kit/EventInjector.h"
#include "tests/Support/Kit/Snapshot.h"
#include "tests/Support/System/RecordingURLOpener.h"
#include "tests/Support/TestAccess.h"
#include "tests/Views/ViewsTest.h"

#include <gtest/gtest.h>

using namespace Aerlo;

namespace {

class PagesTest : public Testing::ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // The opener is installed before any page exists, so every click in the test lands in
        // opener_ rather than in the real workspace.
        TestAccess::resetForTesting<SystemPlatform::Workspace>(opener_);
    }
    void TearDown() override
    {
        // Called with no argument, this restores the default opener before the base teardown, so
        // no later test records into this fixture's opener.
        TestAccess::resetForTesting<SystemPlatform::Workspace>();
        ViewsTest::TearDown();
    }
    // The page's view in a window of its size.
    void show(Kit::ViewController& page)
    {
        makeWindow({680, 540}).addSubview(page.view());
        driver().runUntilIdle();
    }
    // The page's button titled with `key`.
    static Kit::Button& button(Kit::View& page, const char* key)
    {
        // Only direct subviews are searched, and a button matches by its localized title. A button
        // nested deeper, or a translation change, makes the lookup fail.
        for (const auto& view : page.subviews())
            if (auto* b = dynamic_cast<Kit::Button*>(view.get()); b && b->title() == LocalizationTable::text(key))
                return *b;
        // The key becomes the exception message, so a missing button fails the test and names the
        // key it was looking for.
        throw std::runtime_error(key);
    }
    std::vector<std::string> opened() const { return opener_->openedURLs(); }

    // The opener is shared because the workspace also holds it after resetForTesting.
    std::shared_ptr<SystemPlatform::RecordingURLOpener> opener_ =
        std::make_shared<SystemPlatform::RecordingURLOpener>();
    ConsoleCapture console_;
};

TEST_F(PagesTest, EachPageButtonOpensItsAddressOnce)
{
    TutorialViewController tutorial;
    UserSupportController support;
    FreeAppsViewController apps;
    const struct {
        Kit::ViewController& page;
        const char* key;
        const char* url;
    } buttons[] = {
        {tutorial, "tutorial.video", TutorialViewController::videoURL},
        {tutorial, "tutorial.questions", TutorialViewController::questionsURL},
        {support, "support.technical", UserSupportController::supportURL},
        {support, "support.community", UserSupportController::communityURL},
        {apps, "apps.website", FreeAppsViewController::websiteURL},
    };
    for (const auto& b : buttons) {
        // The pages are never put in a window here, so the click works on the page's view alone.
        button(*b.page.view(), b.key).performClick();
        EXPECT_EQ(opened(), (std::vector<std::string> {b.url})) << b.key;
        // Each button gets a fresh opener, so the next check sees exactly one URL. Two opens from
        // one click would fail the check instead of piling up across buttons.
        TestAccess::resetForTesting<SystemPlatform::Workspace>(
            opener_ = std::make_shared<SystemPlatform::RecordingURLOpener>());
    }
    // An empty console means none of the five clicks logged anything.
    EXPECT_EQ(console_.output(), "");
}

TEST_F(PagesTest, TheAboutIconHasPixelsEnoughForTwoPerPoint)
{
    UserSupportController support;
    show(support);
    const Kit::ImageView* icon = nullptr;
    for (const auto& view : support.view()->subviews())
        if (auto* image = dynamic_cast<const Kit::ImageView*>(view.get()))
            icon = image;
    ASSERT_NE(icon, nullptr);
    // A frame 64 points wide, for example, needs an image at least 128 pixels wide.
    EXPECT_GE(icon->image().pixelsWide(), 2 * icon->frame().width());
    EXPECT_GE(icon->image().pixelsHigh(), 2 * icon->frame().height());
    // The window is snapshotted at scale 2 and saved under the "pages" group.
    Kit::Testing::Snapshot::of(window(), 2).save("pages", "about@2x");
}

TEST_F(PagesTest, MoreAppsChoosesByTheInstallTime)
{
    FreeAppsViewController apps;
    Kit::Button& more = button(*apps.view(), "apps.more");
    // now is read before any click, so the stored ages below are measured against a time no later
    // than the page's own clock read.
    const double now = Foundation::RunLoop::main().clock().wallTime();
    // The first click has no install time stored and the second has a string. The later check that
    // nothing was opened covers both clicks.
    more.performClick();
    defaults().set(std::string("abc"), SettingsKey::installTime);
    more.performClick();
    EXPECT_TRUE(opened().empty());
    const struct {
        Foundation::PropertyListValue stored;
        const char* url;
    } cases[] = {
        {now - 172800, FreeAppsViewController::storeURL},
        {now - 172801, FreeAppsViewController::allAppsURL},
        {static_cast<std::int64_t>(now) - 200000, FreeAppsViewController::allAppsURL},
        {now + 60, FreeAppsViewController::storeURL},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        defaults().set(c.stored, SettingsKey::installTime);
        more.performClick();
        expected.push_back(c.url);
    }
    EXPECT_EQ(opened(), expected);
    // The given prefix must not appear anywhere in the console after the clicks.
    EXPECT_EQ(console_.output().find("无效的 URL: "), std::string::npos);
}

TEST_F(PagesTest, TheListShowsTenAppsAndEachClickOpensItsRow)
{
    FreeAppsViewController apps;
    show(apps);
    Kit::CollectionView& list = *apps.collectionView;
    // Both counts are asserted first, so the loop's indexes into the list and into freeAppsData
    // stay in range.
    ASSERT_EQ(list.numberOfItems(), 10);
    ASSERT_EQ(apps.freeAppsData.size(), 10u);
    int storeRows = 0;
    for (long k = 0; k < 10; ++k) {
        const auto& row = apps.freeAppsData[static_cast<std::size_t>(k)];
        EXPECT_EQ(row.size(), 4u);
        for (const char* key : {"name", "icon", "desc", "link"})
            EXPECT_TRUE(row.count(key)) << key;
        EXPECT_GE(row.at("desc").size(), 8u);
        EXPECT_LE(row.at("desc").size(), 20u);
        // A description has 8 to 20 characters with exactly one space in it.
        EXPECT_EQ(std::count(row.at("desc").begin(), row.at("desc").end(), ' '), 1) << row.at("desc");
        EXPECT_TRUE(row.at("link").find(".example.") != std::string::npos);
        // rfind starting at position 0 is a starts-with test. Exactly one row may link to the
        // store prefix.
        storeRows += row.at("link").rfind("https://store.example.com/", 0) == 0;
        // Rows are stacked 80 points apart and are 650 wide. Row 3, for example, sits at y 240.
        EXPECT_EQ(list.frameForItem(k), (Kit::Rect {0, 80.0 * static_cast<double>(k), 650, 80}));
        auto* item = dynamic_cast<FreeAppsItem*>(list.itemAt({0, k}));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->icon->image().isValid()) << row.at("icon");
        EXPECT_EQ(item->link, row.at("link"));
    }
    EXPECT_EQ(storeRows, 1);

    Kit::Testing::EventInjector mouse(window());
    // Converting to nullptr gives window coordinates, which the event injector clicks in.
    const auto centre = [&](long k) {
        const Kit::Rect frame = list.frameForItem(k);
        return list.convertTo(Kit::Point {frame.midX(), frame.midY()}, nullptr);
    };
    // Row 1 is clicked twice. The expected list holds its link twice, so repeated clicks are not
    // merged, and the order of opens follows the order of clicks.
    mouse.click(centre(1));
    mouse.click(centre(1));
    mouse.click(centre(0));
    EXPECT_EQ(opened(), (std::vector<std::string> {apps.freeAppsData[1].at("link"), apps.freeAppsData[1].at("link"),
                                                   apps.freeAppsData[0].at("link")}));
}

} // namespace
