#include "Platform/Kit/StatusBar.h"
#include "Platform/Kit/Tray/StatusItemTray.h"
#include "tests/KitX11/X11TestSupport.h"
#include "tests/Support/Kit/StatusItemContent.h"

#include <QElapsedTimer>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace Kit;
using X11TestSupport::SilentTray;
using X11TestSupport::waitUntil;

namespace {

std::unique_ptr<StatusBar::ItemPresenter> inTray(StatusItem& item) { return std::make_unique<StatusItemTray>(item); }

} // namespace

// An icon the tray embeds is shown on the desktop, and stays so once the check is over.
TEST(TrayFallbackX11Test, AnIconTheTrayEmbedsIsShown)
{
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    StatusBar::system().setPresenterFactory(inTray);
    auto item = StatusBar::system().statusItem(StatusItem::squareLength);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_NE(tray, nullptr);
    std::vector<bool> told;
    StatusBar::system().setShownOnDesktopHandler(*item, [&](bool shown) { told.push_back(shown); });
    item->button()->setImage(Testing::squareTemplateImage());
    ASSERT_TRUE(waitUntil([&] { return !tray->isCheckingEmbedding(); }, 10));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(StatusBar::system().isShownOnDesktop(*item));
    EXPECT_FALSE(tray->trayIcon().geometry().topLeft().isNull()) << "it has a place in the tray";
    StatusBar::system().removeStatusItem(*item);
}

// The tray the icon falls back to must be there: a tray that holds the selection and does not embed the icon
// is no tray (the application then opens its window).
TEST(TrayFallbackX11Test, ATrayThatDoesNotEmbedTheIconIsNoTray)
{
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
    auto silent = std::make_unique<SilentTray>();
    StatusBar::system().setPresenterFactory(inTray);
    auto item = StatusBar::system().statusItem(StatusItem::squareLength);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_NE(tray, nullptr);
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::xembed);
    std::vector<bool> told;
    StatusBar::system().setShownOnDesktopHandler(*item, [&](bool shown) { told.push_back(shown); });
    item->button()->setImage(Testing::squareTemplateImage());

    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(waitUntil([&] { return !told.empty(); }, 10)) << "the silent tray was taken for one";
    EXPECT_EQ(told, std::vector<bool> {false});
    EXPECT_FALSE(StatusBar::system().isShownOnDesktop(*item));
    RecordProperty("millisecondsToNoTray", static_cast<int>(elapsed.elapsed()));
    StatusBar::system().removeStatusItem(*item);
}
