#include "Classes/App/App.h"
#include "Classes/App/AppDelegate.h"
#include "Classes/App/LoginItemService.h"
#include "Classes/App/QVAppRelaunchManager.h"
#include "Classes/App/QVUpdateManager.h"
#include "Classes/App/SessionLoginItemService.h"
#include "Classes/App/SettingsController.h"
#include "Classes/App/TerminationSignals.h"
#include "Classes/App/UpdateCheck.h"
#include "Classes/App/Utility.h"
#include "Classes/Configure/Global/BundleInfo.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Views/FreeAppsViewController.h"
#include "Classes/Views/TutorialViewController.h"
#include "Classes/Views/UserSupportController.h"
#include "Classes/Windows/Dashboard/DashboardViewController.h"
#include "Classes/Windows/FanControl/QVFanSpeedWindowController.h"
#include "Classes/Windows/FanControl/SensorsViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Kit/Application.h"
#include "Platform/Kit/Image.h"
#include "Platform/Kit/QtRunLoopDriver.h"
#include "Platform/Kit/StatusBar.h"
#include "Platform/Kit/Tray/DesktopAppearance.h"
#include "Platform/Kit/Tray/StatusItemTray.h"
#include "Platform/System/DefaultAuthorizationProvider.h"
#include "Platform/System/Logind/LogindPowerEventSource.h"
#include "Platform/System/SystemProfiler.h"
#include "Platform/System/TopReport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// --help and --version are answered on standard output, before any display or bus is needed; an option
// the program does not know is refused. Returns the exit status when the program is not to run.
std::optional<int> answerCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A menu-bar fan-control and sensor monitor for Mac hardware."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // Qt's own options, as QApplication takes them.
    for (const char* name : {"platform", "platformtheme", "plugin", "display", "style", "stylesheet", "qwindowgeometry",
                             "qwindowtitle", "qwindowicon", "session"}) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : {"reverse", "sync"}) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("aerlo"))).fileName();
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText().replace(QLatin1String("<executable_name>"), program)), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("Aerlo %s\n", Aerlo::appVersion().c_str());
        return 0;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    // Before anything reaches the system facts.
    SystemPlatform::SystemProfiler::installStandIn();
    SystemPlatform::TopReport::installStandIn();
    Kit::Application::setPrincipalClass<Aerlo::App>();

    // The status item repaints its small tray window many times a second: on X11 a shared-memory backing
    // store waits for the display server at every paint, a plain image upload does not.
    ::setenv("QT_XCB_NO_MITSHM", "1", 0);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Kit::QtRunLoopDriver runLoop;
    // The windows carry the application's icon and belong to its desktop entry.
    Kit::Application::shared().setApplicationIconImage(Kit::Image::named("AppIcon"));
    Kit::Application::shared().setDesktopEntryName(Foundation::Bundle::main().bundleIdentifier().value_or("Aerlo"));
    // Light or dark as the desktop says, live.
    Kit::DesktopAppearance desktopAppearance;
    // The status items show in the desktop's tray.
    Kit::StatusBar::system().setPresenterFactory(
        [](Kit::StatusItem& item) { return std::make_unique<Kit::StatusItemTray>(item); });

    Aerlo::TerminationSignals terminationSignals([](int) { Kit::Application::shared().terminate(); });

    auto authorization = std::make_shared<SystemPlatform::DefaultAuthorizationProvider>();
    authorization->setConfirmation([](const SystemPlatform::AuthorizationRights&) {
        return Aerlo::Utility::confirm(Aerlo::LocalizationTable::text("authorization.title"),
                                       Aerlo::LocalizationTable::text("authorization.message"))
                   ? SystemPlatform::AuthorizationConfirmation::allow
                   : SystemPlatform::AuthorizationConfirmation::cancel;
    });
    SystemPlatform::AuthorizationProvider::replaceShared(authorization);

    // The settings pane's launch-at-login box and update control.
    Aerlo::LoginItemService::replace(std::make_shared<Aerlo::SessionLoginItemService>());
    Aerlo::UpdateCheck::replace([] { Aerlo::QVUpdateManager::shared().checkForUpdates(nullptr); });
    // A test of the whole program sees the scheduled relaunch in seconds.
    Aerlo::QVAppRelaunchManager::shared().setIntervalOverride(
        Aerlo::QVAppRelaunchManager::parseIntervalOverride(std::getenv("AERLO_RELAUNCH_SECONDS")));

    // The settings window's panes.
    Aerlo::SettingsController::registerScene();
    Aerlo::SensorsViewController::registerScene();
    Aerlo::TutorialViewController::registerScene();
    Aerlo::FreeAppsViewController::registerScene();
    Aerlo::UserSupportController::registerScene();
    Aerlo::DashboardViewController::registerScene();
    Aerlo::QVFanSpeedWindowController::registerScenes();

    const std::shared_ptr<Aerlo::AppDelegate> delegate = Aerlo::AppDelegate::make();
    delegate->installApplicationMenu();
    delegate->powerEventSource = std::make_shared<SystemPlatform::LogindPowerEventSource>();
    Kit::Application& app = Kit::Application::shared();
    app.setWillTerminate([delegate] { delegate->applicationWillTerminate(); });
    // However the loop ends, the delegate hears of it once.
    QObject::connect(&application, &QCoreApplication::aboutToQuit,
                     [] { Kit::Application::shared().runWillTerminateOnce(); });

    delegate->applicationWillFinishLaunching();
    Foundation::DispatchQueue::main().async([delegate] { delegate->applicationDidFinishLaunching(); });
    return QApplication::exec();
}
