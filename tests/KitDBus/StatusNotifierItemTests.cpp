#include "Platform/Foundation/Process.h"
#include "Platform/Kit/Appearance.h"
#include "Platform/Kit/Menu.h"
#include "Platform/Kit/Screen.h"
#include "Platform/Kit/StatusBar.h"
#include "Platform/Kit/Tray/DesktopAppearance.h"
#include "Platform/Kit/Tray/PanelAppearance.h"
#include "Platform/Kit/Tray/StatusItemTray.h"
#include "Platform/Kit/Tray/StatusNotifierHosts.h"
#include "Platform/Kit/Tray/StatusNotifierItem.h"
#include "tests/App/FakeLogind.h"
#include "tests/KitDBus/SessionBusTest.h"
#include "tests/Support/Kit/StatusItemContent.h"
#include "tests/Support/ScopedEnvironment.h"
#include "tests/Support/TestAccess.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Kit;

namespace {

// The program's presenters: each item in the desktop's tray.
std::unique_ptr<StatusBar::ItemPresenter> inTray(StatusItem& item) { return std::make_unique<StatusItemTray>(item); }

class StatusNotifierItemTest : public SessionBusTest {
protected:
    void SetUp() override
    {
        SessionBusTest::SetUp();
        StatusNotifierItem::registerMetaTypes();
        Foundation::ProcessOptions options;
        options.standardOutput = Foundation::ProcessOutput::discard;
        options.standardError = Foundation::ProcessOutput::discard;
        watcher_ = std::make_unique<Foundation::Process>(AERLO_SNI_WATCHER, std::vector<std::string> {}, options);
        ASSERT_TRUE(watcher_->run().ok());
        ASSERT_TRUE(spinUntil(
            [&] { return host().interface()->isServiceRegistered(StatusNotifierItem::watcherService).value(); }));
        // A panel that shows the items: a host registered with the watcher.
        ASSERT_TRUE(host().registerService("org.kde.StatusNotifierHost-test"));
        QDBusMessage call =
            QDBusMessage::createMethodCall(StatusNotifierItem::watcherService, StatusNotifierItem::watcherPath,
                                           StatusNotifierItem::watcherService, "RegisterStatusNotifierHost");
        call << QString("org.kde.StatusNotifierHost-test");
        // The watcher takes its name before it serves its object.
        ASSERT_TRUE(spinUntil([&] { return host().call(call).type() == QDBusMessage::ReplyMessage; }));
    }
    void TearDown() override
    {
        TestAccess::resetForTesting<StatusBar>();
        if (watcher_ && watcher_->isLaunched()) {
            watcher_->terminate();
            static_cast<void>(watcher_->waitUntilExit(5.0));
        }
        SessionBusTest::TearDown();
    }

    QStringList registeredItems()
    {
        const QVariant value = hostProperty(StatusNotifierItem::watcherService, StatusNotifierItem::watcherPath,
                                            StatusNotifierItem::watcherService, "RegisteredStatusNotifierItems");
        return value.toStringList();
    }
    QList<StatusNotifierItem::Pixmap> iconPixmaps(const std::string& service)
    {
        const QVariant value = hostProperty(QString::fromStdString(service), StatusNotifierItem::itemPath,
                                            StatusNotifierItem::itemInterface, "IconPixmap");
        return qdbus_cast<QList<StatusNotifierItem::Pixmap>>(value.value<QDBusArgument>());
    }
    // ARGB in network byte order at (x, y).
    static QRgb pixel(const StatusNotifierItem::Pixmap& pixmap, int x, int y)
    {
        const auto* bytes = reinterpret_cast<const uchar*>(pixmap.bytes.constData()) + (y * pixmap.width + x) * 4;
        return qRgba(bytes[1], bytes[2], bytes[3], bytes[0]);
    }

    void startWatcher()
    {
        Foundation::ProcessOptions options;
        options.standardOutput = Foundation::ProcessOutput::discard;
        options.standardError = Foundation::ProcessOutput::discard;
        watcher_ = std::make_unique<Foundation::Process>(AERLO_SNI_WATCHER, std::vector<std::string> {}, options);
        ASSERT_TRUE(watcher_->run().ok());
    }
    void stopWatcher()
    {
        watcher_->terminate();
        ASSERT_TRUE(watcher_->waitUntilExit(5.0));
        ASSERT_TRUE(spinUntil(
            [&] { return !host().interface()->isServiceRegistered(StatusNotifierItem::watcherService).value(); }));
    }
    // The test's host registered with the watcher, as a panel does when a watcher appears.
    bool registerHost()
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(StatusNotifierItem::watcherService, StatusNotifierItem::watcherPath,
                                           StatusNotifierItem::watcherService, "RegisterStatusNotifierHost");
        call << QString("org.kde.StatusNotifierHost-test");
        return host().registerService("org.kde.StatusNotifierHost-test")
               && spinUntil([&] { return host().call(call).type() == QDBusMessage::ReplyMessage; });
    }
    // Runs the bus and the main run loop with its clock going on 20 ms at each turn.
    bool spinWithClock(const std::function<bool()>& condition)
    {
        return spinUntil([&] {
            advance(0.02);
            return condition();
        });
    }
    QDBusMessage callItem(const std::string& service, const char* path, const char* interface, const char* member,
                          const QList<QVariant>& arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(service), path, interface, member);
        call.setArguments(arguments);
        QDBusPendingCall pending = host().asyncCall(call);
        if (!spinUntil([&] { return pending.isFinished(); }))
            return {};
        return pending.reply();
    }

    std::unique_ptr<Foundation::Process> watcher_;
};

// A dbusmenu layout node as a host reads it.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;
};

MenuNode menuNode(const QDBusArgument& argument)
{
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(menuNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

TEST_F(StatusNotifierItemTest, TheHostGetsTransparentPixmapsTheLabelAndTheClicks)
{
    // An AppIndicator host: its service loads icons by name.
    ASSERT_TRUE(host().registerService("org.ayatana.indicator.application"));
    TestAccess::resetForTesting<StatusBar>(inTray);
    ASSERT_EQ(StatusItemTray::desktopProtocol(), StatusItemTray::Protocol::statusNotifier);
    auto item = StatusBar::system().statusItem(StatusItem::squareLength);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_NE(tray, nullptr);
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::statusNotifier);
    EXPECT_TRUE(tray->isShownOnDesktop());
    item->button()->setImage(Testing::squareTemplateImage());
    item->button()->setToolTip("1200 rpm\n1300 rpm\n45℃");
    int clicks = 0;
    item->button()->setAction(Control::Action([&](Control&) { ++clicks; }));
    advance(0);

    const std::string service = tray->notifier().serviceName();
    ASSERT_TRUE(spinUntil([&] { return registeredItems().join(' ').contains(QString::fromStdString(service)); }));
    const auto pixmaps = iconPixmaps(service);
    ASSERT_EQ(pixmaps.size(), 2);
    // The item's square at twice its points, and at half of that.
    for (const auto& [pixmap, side] : {std::pair {pixmaps[0], 44}, std::pair {pixmaps[1], 22}}) {
        ASSERT_EQ(pixmap.width, side);
        ASSERT_EQ(pixmap.height, side);
        ASSERT_EQ(pixmap.bytes.size(), side * side * 4);
        // Clear at the edges, the glyph black under aqua in the middle.
        EXPECT_EQ(qAlpha(pixel(pixmap, 0, 0)), 0) << side;
        EXPECT_EQ(qAlpha(pixel(pixmap, side - 1, side - 1)), 0) << side;
        EXPECT_GT(qAlpha(pixel(pixmap, side / 2, side / 2)), 200) << side;
        EXPECT_LT(qGray(pixel(pixmap, side / 2, side / 2)), 40) << side;
    }
    // Hosts that load icons by name find the same image as a file in the theme path.
    const QString folder = hostProperty(QString::fromStdString(service), StatusNotifierItem::itemPath,
                                        StatusNotifierItem::itemInterface, "IconThemePath")
                               .toString();
    const QString name = hostProperty(QString::fromStdString(service), StatusNotifierItem::itemPath,
                                      StatusNotifierItem::itemInterface, "IconName")
                             .toString();
    ASSERT_FALSE(name.isEmpty());
    const QImage file(folder + "/" + name + ".png");
    ASSERT_EQ(file.size(), QSize(44, 44));
    EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32).pixel(22, 22), pixel(pixmaps[0], 22, 22));
    EXPECT_EQ(qAlpha(file.pixel(0, 0)), 0);
    EXPECT_EQ(hostProperty(QString::fromStdString(service), StatusNotifierItem::itemPath,
                           StatusNotifierItem::itemInterface, "XAyatanaLabel")
                  .toString(),
              QString("1200 rpm 1300 rpm 45℃"));

    // The icon follows the appearance: a light glyph under dark aqua.
    Appearance::setSystem(Appearance::darkAqua());
    advance(0);
    ASSERT_TRUE(spinUntil([&] {
        const auto dark = iconPixmaps(service);
        return !dark.empty() && qGray(pixel(dark[0], 22, 22)) > 200;
    }));

    // A click on the host's panel: the button's action, the item placed where the host clicked.
    QDBusMessage activate = QDBusMessage::createMethodCall(
        QString::fromStdString(service), StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface, "Activate");
    activate << 700 << 12;
    host().asyncCall(activate);
    ASSERT_TRUE(spinUntil([&] { return clicks == 1; }));
    EXPECT_EQ(Screen::qtRectFromGlobal(item->screenFrame()).midX(), 700);

    // Hidden: passive, which hosts leave out.
    item->setVisible(false);
    advance(0);
    EXPECT_EQ(hostProperty(QString::fromStdString(service), StatusNotifierItem::itemPath,
                           StatusNotifierItem::itemInterface, "Status")
                  .toString(),
              QString("Passive"));

    // The files go with the item.
    StatusBar::system().removeStatusItem(*item);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(StatusNotifierItemTest, AHostIsSentATurnThatGoesForwardAtEverySpeedInFramesKeptByStep)
{
    TestAccess::resetForTesting<StatusBar>(inTray);
    // The slowest turn the host can be shown in its least number of steps.
    const double slowest = StatusItemTray::minimumTurnSteps / StatusItemTray::notifierMaximumFramesPerSecond;
    // The fan icon's turns: slow, middle and fast fans.
    for (const double period : {2.0, 1.0, 0.8}) {
        SCOPED_TRACE(period);
        auto item = StatusBar::system().statusItem(22);
        auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
        ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::statusNotifier);
        Testing::addTurningBar(*item, period);
        advance(0);
        const std::size_t before = tray->renderedFrames();
        // Two turns as shown, looked at a hundred times a second: each new frame turns the bar forward,
        // by less than a sixth of a turn (a three-blade glyph's half), and no second has more new frames
        // than the host's maximum.
        const double shownPeriod = std::max(period, slowest);
        double angle = Testing::turningBarAngle(tray->icon());
        std::vector<int> changedAt;
        for (int i = 1; i <= static_cast<int>(std::round(2 * shownPeriod * 100)); ++i) {
            advance(0.01);
            const double next = Testing::turningBarAngle(tray->icon());
            if (next == angle)
                continue;
            const double step = std::remainder(next - angle, 360.0);
            EXPECT_GT(step, 0) << "frame " << changedAt.size();
            EXPECT_LT(step, 60) << "frame " << changedAt.size();
            angle = next;
            changedAt.push_back(i);
        }
        const auto shown = static_cast<long long>(changedAt.size());
        // Every step of both turns (the last may fall just after them), and no more than needed.
        EXPECT_GE(shown, 2 * StatusItemTray::minimumTurnSteps - 1);
        EXPECT_LE(shown, 2
                             * std::max(StatusItemTray::minimumTurnSteps,
                                        std::llround(period * StatusItemTray::notifierFramesPerSecond)));
        // Hundredths of a second between frames at the host's maximum (one off for rounding).
        const int gap = static_cast<int>(std::lround(100 / StatusItemTray::notifierMaximumFramesPerSecond));
        for (std::size_t k = 1; k < changedAt.size(); ++k)
            EXPECT_GE(changedAt[k] - changedAt[k - 1], gap - 1) << "frame " << k;
        EXPECT_EQ(tray->renderedFrames() - before, tray->keptFrames() - 1) << "the second turn draws nothing";
        StatusBar::system().removeStatusItem(*item);
    }
}

TEST_F(StatusNotifierItemTest, AHostThatTakesPixmapsIsGivenNoIconName)
{
    TestAccess::resetForTesting<StatusBar>(inTray);
    auto item = StatusBar::system().statusItem(22);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::statusNotifier);
    Testing::addTurningBar(*item);
    advance(0);
    // It would load a file at every frame.
    const QString service = QString::fromStdString(tray->notifier().serviceName());
    ASSERT_TRUE(spinUntil([&] { return registeredItems().join(' ').contains(service); }));
    EXPECT_EQ(iconPixmaps(tray->notifier().serviceName()).size(), 2);
    EXPECT_EQ(hostProperty(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface, "IconName"),
              QVariant(QString()));
}

TEST_F(StatusNotifierItemTest, WithoutAHostTheTrayIsXEmbed)
{
    ASSERT_TRUE(host().unregisterService("org.kde.StatusNotifierHost-test"));
    // The watcher forgets a host whose name went away.
    ASSERT_TRUE(spinUntil([&] { return StatusItemTray::desktopProtocol() == StatusItemTray::Protocol::xembed; }));
}

TEST_F(StatusNotifierItemTest, TheItemIsRegisteredAgainAfterEachOfTwentyWatcherRestarts)
{
    StatusNotifierItem item("aerlo");
    const QString service = QString::fromStdString(item.serviceName());
    ASSERT_TRUE(spinWithClock([&] { return registeredItems().join(' ').contains(service); }));
    for (int restart = 1; restart <= 20; ++restart) {
        SCOPED_TRACE(restart);
        stopWatcher();
        startWatcher();
        // The watcher takes its name before it serves its object: a first registration may be refused.
        ASSERT_TRUE(spinWithClock([&] { return registeredItems().join(' ').contains(service); }));
    }
}

TEST_F(StatusNotifierItemTest, AHostThatComesLaterGetsTheItemWithinTwoSecondsAndTheItemLeavesWithIt)
{
    ASSERT_TRUE(host().unregisterService("org.kde.StatusNotifierHost-test"));
    ASSERT_TRUE(spinUntil([&] { return StatusItemTray::desktopProtocol() == StatusItemTray::Protocol::xembed; }));
    TestAccess::resetForTesting<StatusBar>(inTray);
    auto item = StatusBar::system().statusItem(22);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::xembed);
    // No XEmbed tray on this display either.
    ASSERT_FALSE(StatusBar::system().isShownOnDesktop(*item));
    std::vector<bool> told;
    StatusBar::system().setShownOnDesktopHandler(*item, [&](bool shown) { told.push_back(shown); });
    item->button()->setImage(Testing::squareTemplateImage());
    advance(0);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(registerHost());
    ASSERT_TRUE(spinUntil([&] {
        return tray->protocol() == StatusItemTray::Protocol::statusNotifier
               && registeredItems().join(' ').contains(QString::fromStdString(tray->notifier().serviceName()));
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(StatusBar::system().isShownOnDesktop(*item));
    EXPECT_EQ(told, std::vector<bool> {true});
    // It shows what the item shows.
    EXPECT_EQ(iconPixmaps(tray->notifier().serviceName()).size(), 2);

    // The panel goes: back to the desktop's other tray, which is not there either.
    ASSERT_TRUE(host().unregisterService("org.kde.StatusNotifierHost-test"));
    ASSERT_TRUE(spinUntil([&] { return tray->protocol() == StatusItemTray::Protocol::xembed; }));
    EXPECT_FALSE(StatusBar::system().isShownOnDesktop(*item));
    EXPECT_EQ(told, (std::vector<bool> {true, false}));
}

TEST_F(StatusNotifierItemTest, AHostThatOpensMenusGetsTheHostMenuAndItsClicksRunTheItems)
{
    ASSERT_TRUE(host().registerService("org.ayatana.indicator.application"));
    TestAccess::resetForTesting<StatusBar>(inTray);
    auto item = StatusBar::system().statusItem(22);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::statusNotifier);
    int clicks = 0;
    item->button()->setAction(Control::Action([&](Control&) { ++clicks; }));
    std::vector<std::string> chosen;
    auto menu = std::make_shared<Menu>();
    menu->addItem("Open Aerlo", {[&](MenuItem&) { chosen.push_back("open"); }});
    menu->addItem(MenuItem::separatorItem());
    menu->addItem("Fan_speeds", {[&](MenuItem&) { chosen.push_back("speeds"); }}).setEnabled(false);
    menu->addItem("Quit", {[&](MenuItem&) { chosen.push_back("quit"); }});
    // Set without a pass of the run loop: a host may read the item at once.
    item->setHostMenu(menu);
    const std::string service = tray->notifier().serviceName();
    EXPECT_EQ(hostProperty(QString::fromStdString(service), StatusNotifierItem::itemPath,
                           StatusNotifierItem::itemInterface, "Menu")
                  .value<QDBusObjectPath>()
                  .path(),
              QString("/MenuBar"));

    const QDBusMessage reply =
        callItem(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const MenuNode root = menuNode(reply.arguments().value(1).value<QDBusArgument>());
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value("children-display").toString(), QString("submenu"));
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].properties.value("label").toString(), QString("Open Aerlo"));
    EXPECT_EQ(root.children[1].properties.value("type").toString(), QString("separator"));
    // An underscore is a mnemonic to the host: doubled, it shows as itself.
    EXPECT_EQ(root.children[2].properties.value("label").toString(), QString("Fan__speeds"));
    EXPECT_EQ(root.children[2].properties.value("enabled"), QVariant(false));
    EXPECT_EQ(root.children[3].properties.value("label").toString(), QString("Quit"));
    std::vector<int> ids;
    for (const MenuNode& child : root.children)
        ids.push_back(child.id);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 4u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0), 0);

    // The host opens the menu, then sends the choice.
    EXPECT_EQ(callItem(service, "/MenuBar", "com.canonical.dbusmenu", "AboutToShow", {0}).arguments().value(0),
              QVariant(false));
    const QVariant data = QVariant::fromValue(QDBusVariant(QString()));
    ASSERT_EQ(
        callItem(service, "/MenuBar", "com.canonical.dbusmenu", "Event", {ids[0], QString("clicked"), data, 0u}).type(),
        QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen, std::vector<std::string> {"open"});
    // A disabled item and a hover do nothing; an id the menu never had is an error.
    callItem(service, "/MenuBar", "com.canonical.dbusmenu", "Event", {ids[2], QString("clicked"), data, 0u});
    callItem(service, "/MenuBar", "com.canonical.dbusmenu", "Event", {ids[3], QString("hovered"), data, 0u});
    EXPECT_EQ(
        callItem(service, "/MenuBar", "com.canonical.dbusmenu", "Event", {9999, QString("clicked"), data, 0u}).type(),
        QDBusMessage::ErrorMessage);
    advance(0);
    EXPECT_EQ(chosen, std::vector<std::string> {"open"});
    EXPECT_EQ(clicks, 0);

    // The AppIndicator hosts' middle click opens what a click opens.
    ASSERT_EQ(callItem(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface,
                       "XAyatanaSecondaryActivate", {0u})
                  .type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(spinUntil([&] { return clicks == 1; }));
}

TEST_F(StatusNotifierItemTest, EveryIconFileNamedToAHostChangesTheFolderTimeAHostRescansBy)
{
    // An AppIndicator host: GTK finds a new file in the theme path only once the folder's time, in whole
    // seconds, differs from the time it read the folder at.
    ASSERT_TRUE(host().registerService("org.ayatana.indicator.application"));
    TestAccess::resetForTesting<StatusBar>(inTray);
    auto item = StatusBar::system().statusItem(22);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::statusNotifier);
    Testing::addTurningBar(*item, 2.0);
    advance(0);
    const std::string folder = tray->notifier().iconFolder();
    ASSERT_FALSE(folder.empty());
    const QString service = QString::fromStdString(tray->notifier().serviceName());
    auto folderTime = [&] {
        struct stat status {};
        return ::stat(folder.c_str(), &status) == 0 ? status.st_mtime : time_t {0};
    };
    // A host that reads the folder when it is sent a name, within the same second as the files are written.
    QStringList names;
    std::vector<time_t> times;
    for (int i = 0; i < 40; ++i) {
        advance(0.05);
        const QString name =
            hostProperty(service, StatusNotifierItem::itemPath, StatusNotifierItem::itemInterface, "IconName")
                .toString();
        if (name.isEmpty() || names.contains(name))
            continue;
        ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(folder) + "/" + name + ".png"));
        names << name;
        times.push_back(folderTime());
    }
    // Each step of the turn an image of its own.
    ASSERT_EQ(names.size(), StatusItemTray::minimumTurnSteps);
    for (std::size_t k = 1; k < times.size(); ++k)
        EXPECT_GT(times[k], times[k - 1]) << "file " << k;
}

TEST_F(StatusNotifierItemTest, FoldersLeftByEndedProcessesOrByThisProcessBeforeARelaunchGo)
{
    const std::filesystem::path runtime = temp().path() / "runtime";
    std::filesystem::create_directories(runtime);
    ScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.c_str());
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string self = std::to_string(::getpid());
    for (const std::string& name : {"aerlo-tray-" + self + "-Ab12Cd", "aerlo-tray-" + std::to_string(ended) + "-Ef34Gh",
                                    std::string("aerlo-tray-1-Ij56Kl"), std::string("other-1-Mn78Op")}) {
        std::filesystem::create_directories(runtime / name);
        std::ofstream(runtime / name / "aerlo-tray-22x22-0.png") << "png";
    }

    StatusNotifierItem item("aerlo");
    const std::filesystem::path own = item.iconFolder();
    ASSERT_EQ(own.parent_path(), runtime);
    EXPECT_EQ(own.filename().string().rfind("aerlo-tray-" + self + "-", 0), 0u);
    // This process's image before a relaunch in place, and an ended process: gone. A running process's and
    // another program's: kept.
    EXPECT_FALSE(std::filesystem::exists(runtime / ("aerlo-tray-" + self + "-Ab12Cd")));
    EXPECT_FALSE(std::filesystem::exists(runtime / ("aerlo-tray-" + std::to_string(ended) + "-Ef34Gh")));
    EXPECT_TRUE(std::filesystem::exists(runtime / "aerlo-tray-1-Ij56Kl"));
    EXPECT_TRUE(std::filesystem::exists(runtime / "other-1-Mn78Op"));
    EXPECT_TRUE(std::filesystem::is_directory(own));

    // A second item of this process keeps the first one's folder.
    StatusNotifierItem second("aerlo");
    EXPECT_TRUE(std::filesystem::is_directory(own));
    EXPECT_NE(second.iconFolder(), own.string());
}

TEST_F(StatusNotifierItemTest, TheSessionBusGoingAwayEndsNothingAndTheItemLeavesTheGoneHost)
{
    // GNOME's settings through dconf, which reads over the session bus.
    ScopedEnvironment backend("GSETTINGS_BACKEND", "dconf");
    ScopedEnvironment config("XDG_CONFIG_HOME", (temp().path() / "config").c_str());
    DesktopAppearance appearance;
    TestAccess::resetForTesting<StatusBar>(inTray);
    auto item = StatusBar::system().statusItem(22);
    auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
    ASSERT_EQ(tray->protocol(), StatusItemTray::Protocol::statusNotifier);
    std::vector<bool> told;
    StatusBar::system().setShownOnDesktopHandler(*item, [&](bool shown) { told.push_back(shown); });

    stopBus();
    // GIO would end the process here (SIGTERM) for a connection that closes.
    ASSERT_TRUE(spinUntil([&] { return tray->protocol() == StatusItemTray::Protocol::xembed; }));
    EXPECT_FALSE(StatusBar::system().isShownOnDesktop(*item));
    EXPECT_EQ(told, std::vector<bool> {false});
    advance(1);
}

// WCAG's contrast ratio of two colours.
double contrast(QRgb a, QRgb b)
{
    auto luminance = [](QRgb c) {
        auto channel = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// An ARGB pixel laid over an opaque background.
QRgb over(QRgb pixel, QRgb background)
{
    const int alpha = qAlpha(pixel);
    auto mix = [&](int top, int bottom) { return (top * alpha + bottom * (255 - alpha)) / 255; };
    return qRgb(mix(qRed(pixel), qRed(background)), mix(qGreen(pixel), qGreen(background)),
                mix(qBlue(pixel), qBlue(background)));
}

TEST_F(StatusNotifierItemTest, TheGlyphIsDrawnForThePanelItSitsOnWithClearContrast)
{
    // Xfce's settings service with its panel dark, whatever the application's light scheme.
    ScopedEnvironment config("XDG_CONFIG_HOME", (temp().path() / "config").c_str());
    Foundation::ProcessOptions options;
    options.standardOutput = Foundation::ProcessOutput::discard;
    options.standardError = Foundation::ProcessOutput::discard;
    Foundation::Process xfconf(AERLO_XFCONFD, {}, options);
    ASSERT_TRUE(xfconf.run().ok());
    ASSERT_TRUE(spinUntil([&] { return host().interface()->isServiceRegistered("org.xfce.Xfconf").value(); }));
    auto setDarkPanel = [&](bool dark) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty");
        call << QString("xfce4-panel") << QString("/panels/dark-mode") << QVariant::fromValue(QDBusVariant(dark));
        return host().call(call).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(setDarkPanel(true));
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "XFCE");
    Appearance::setSystem(Appearance::aqua());

    const QRgb darkPanel = qRgb(0x30, 0x30, 0x30);
    const QRgb lightPanel = qRgb(0xf2, 0xf2, 0xf2);
    auto glyphOn = [&](QRgb panel) {
        TestAccess::resetForTesting<StatusBar>(inTray);
        auto item = StatusBar::system().statusItem(StatusItem::squareLength);
        auto* tray = dynamic_cast<StatusItemTray*>(StatusBar::system().presenterFor(*item));
        item->button()->setImage(Testing::squareTemplateImage());
        advance(0);
        const std::string service = tray->notifier().serviceName();
        EXPECT_TRUE(spinUntil([&] { return !iconPixmaps(service).empty(); }));
        const auto pixmaps = iconPixmaps(service);
        const StatusNotifierItem::Pixmap& pixmap = pixmaps.value(0);
        const QRgb glyph = pixel(pixmap, pixmap.width / 2, pixmap.height / 2);
        EXPECT_GT(qAlpha(glyph), 200);
        const double ratio = contrast(over(glyph, panel), panel);
        StatusBar::system().removeStatusItem(*item);
        return ratio;
    };
    // A light glyph on the dark panel: clear (4.5 is the least for text).
    EXPECT_GT(glyphOn(darkPanel), 4.5);

    // The panel made light: a dark glyph on it.
    ASSERT_TRUE(setDarkPanel(false));
    EXPECT_EQ(PanelAppearance::ofDesktop("XFCE", host())->name(), Appearance::aqua().name());
    EXPECT_GT(glyphOn(lightPanel), 4.5);

    // GNOME Shell's top bar is dark whatever the scheme; where the desktop does not say, the scheme decides.
    EXPECT_EQ(PanelAppearance::ofDesktop("ubuntu:GNOME", host())->name(), Appearance::darkAqua().name());
    EXPECT_FALSE(PanelAppearance::ofDesktop("KDE", host()).has_value());
    EXPECT_FALSE(PanelAppearance::ofDesktop("GNOME-Classic:GNOME", host()).has_value());
    xfconf.terminate();
    static_cast<void>(xfconf.waitUntilExit(5.0));
}

} // namespace
