/*
 * Implements the end-to-end fixture. SetUp exports the temporary root and the simulator choice, so
 * every program a test starts afterwards inherits them. A test then starts the smcsim simulator
 * for a machine profile and, as needed, installs the privileged helper daemon, runs a private
 * D-Bus session bus with other session programs, and launches the application with its output in a
 * log file. The tests drive the simulator through ctl commands and JSON snapshots, read the
 * daemon's log of selector calls, and inspect the application's X windows through xdotool and
 * screen grabs. TearDown stops everything in reverse order and reaps any leftover children.
 */
#include "tests/e2e/RunningApplicationTest.h"

#include "Classes/FanControl/HelperProtocol.h"
#include "Classes/FanControl/SMCHelper.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/JobBlessService.h"
#include "tests/KitX11/X11TestSupport.h"
#include "tests/Support/HelperLog.h"
#include "tests/Support/TestAccess.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using X11TestSupport::waitUntil;

namespace {

Foundation::ProcessResult runTool(const std::string& program, const std::vector<std::string>& arguments)
{
    return Foundation::Process::run(program, arguments);
}

std::string fileText(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// Screenshots go under the build folder. The folder is created on every call, so any test may be
// the first to save.
std::filesystem::path renderFolder()
{
    const auto folder = fs::path(AERLO_BINARY_DIR) / "test-renders" / "e2e";
    fs::create_directories(folder);
    return folder;
}

} // namespace

void RunningApplicationTest::SetUp()
{
    // Screen grabs and xdotool need an X11 connection, so any other Qt platform stops the test at
    // once.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "runs on a real display (run-with-tray.sh)";
    // The helper's daemon leaves its parent: it becomes this process's child, reaped at the end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The programs this test starts inherit the temporary root.
    ::setenv("AERLO_ROOT", root_.path().c_str(), 1);
    ::setenv("AERLO_SMC", "smcsim", 1); // the root's simulator, even on a real Mac
    ::unsetenv("AERLO_BUNDLE");
    // The build's bundle: its helper is the real daemon, its executable the client the daemon serves.
    Foundation::Bundle::setMainBundlePath(Foundation::Bundle::builtInBundlePath());
    // The defaults store is reset here and again in TearDown, so no defaults state carries from
    // one test to the next.
    TestAccess::resetForTesting<Foundation::UserDefaults>();
}

void RunningApplicationTest::TearDown()
{
    // The application is killed outright with SIGKILL, then waited for so that its process is
    // reaped.
    if (application_ && application_->isRunning()) {
        application_->signal(SIGKILL);
        application_->waitUntilExit();
    }
    application_.reset();
    // Session programs stop in the reverse of their start order, so a bus started first goes last,
    // after the programs that used it. Each gets 5 s, and a timeout is ignored.
    for (auto program = sessionPrograms_.rbegin(); program != sessionPrograms_.rend(); ++program)
        if ((*program)->isRunning()) {
            (*program)->terminate();
            static_cast<void>((*program)->waitUntilExit(5.0));
        }
    sessionPrograms_.clear();
    sessionBusAddress_.reset();
    (void)SystemPlatform::JobBlessService::stop(Aerlo::SMCHelper::label, 1.0);
    stopSimulator();
    int status = 0;
    // As child subreaper, this process inherits the daemon and any other orphaned descendants.
    // Collecting every exited child without blocking leaves no zombies behind for the next test.
    while (::waitpid(-1, &status, WNOHANG) > 0) {}
    TestAccess::resetForTesting<Foundation::UserDefaults>();
    Foundation::Bundle::setMainBundlePath({});
    ::unsetenv("AERLO_ROOT");
    ::unsetenv("AERLO_MACHINE");
}

void RunningApplicationTest::startSimulator(const std::string& profile)
{
    Foundation::ProcessOptions options;
    options.standardOutput = Foundation::ProcessOutput::discard;
    options.standardError = Foundation::ProcessOutput::discard;
    // The application's system facts (architecture, model) answer from the machine smcsim serves.
    ::setenv("AERLO_MACHINE", profile.c_str(), 1);
    // With --manual-clock, the tests move the simulator's time themselves, as fansAfterASecond
    // does with ctl advance 1.
    simulator_ = std::make_unique<Foundation::Process>(
        AERLO_SMCSIM, std::vector<std::string> {"--profile", profile, "--manual-clock"}, options);
    ASSERT_EQ(simulator_->run().error(), "");
    // The simulator counts as ready once a ctl snapshot exits with status 0, checked for up to 10
    // s.
    ASSERT_TRUE(waitUntil(
        [&] {
            return runTool(AERLO_SMCSIM, {"ctl", "snapshot"}).status == 0;
        },
        10))
        << "smcsim serves";
}

void RunningApplicationTest::stopSimulator()
{
    if (!simulator_)
        return;
    simulator_->terminate();
    EXPECT_TRUE(simulator_->waitUntilExit(5.0));
    simulator_.reset();
}

std::string RunningApplicationTest::control(const std::vector<std::string>& arguments) const
{
    // The arguments follow ctl, so control({"advance", "1"}) runs smcsim ctl advance 1.
    std::vector<std::string> all {"ctl"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // A simulator busy beside a loaded machine may not greet the tool within its 0.1 s: asked again while it runs.
    Foundation::ProcessResult result;
    waitUntil(
        [&] {
            result = runTool(AERLO_SMCSIM, all);
            // Retrying stops on success, or as soon as no simulator is running to answer, so a
            // dead simulator fails quickly instead of waiting the full 10 s.
            return result.status == 0 || !simulator_ || !simulator_->isRunning();
        },
        10);
    // On failure, the EXPECT records the tool's error text, and whatever standard output there was
    // is still returned.
    EXPECT_EQ(result.status, 0) << result.stderr_;
    return result.stdout_;
}

nlohmann::json RunningApplicationTest::snapshot() const
{
    // Parsing does not throw. Unparsable output becomes an empty object, so lookups such as
    // value("fans", …) fall back to their defaults.
    const auto parsed = nlohmann::json::parse(control({"snapshot"}), nullptr, false);
    return parsed.is_discarded() ? nlohmann::json::object() : parsed;
}

nlohmann::json RunningApplicationTest::fansAfterASecond() const
{
    control({"advance", "1"});
    // One simulated second passes before the snapshot is taken. A snapshot without a fans key
    // yields an empty array.
    return snapshot().value("fans", nlohmann::json::array());
}

bool RunningApplicationTest::isForced(const nlohmann::json& fans, std::size_t index)
{
    // An out-of-range index and a fan without a forced field both count as not forced.
    return index < fans.size() && fans[index].value("forced", false);
}

double RunningApplicationTest::target(const nlohmann::json& fans, std::size_t index)
{
    // -1 marks a missing fan or a fan without a target; it can never equal a real target such as
    // 3000.
    return index < fans.size() ? fans[index].value("target", -1.0) : -1.0;
}

bool RunningApplicationTest::manualAt3000InForce(nlohmann::json& fans) const
{
    // The fetched fans are stored in the caller's variable, so a failed check can print what was
    // seen.
    fans = fansAfterASecond();
    return isForced(fans, 0) && target(fans, 0) == 3000;
}

bool RunningApplicationTest::everyFanAutomatic(const nlohmann::json& fans)
{
    // An empty list fails, and a fan missing its forced field counts as forced. Only a list in
    // which every fan has forced set to false passes.
    return !fans.empty()
           && std::none_of(fans.begin(), fans.end(), [](const auto& fan) { return fan.value("forced", true); });
}

void RunningApplicationTest::installHelper()
{
    // The authorization holds only the bless right. The bless call uses it to install the daemon
    // under the helper's label in the system domain.
    const auto authorization = std::make_shared<SystemPlatform::Authorization>(
        std::vector<std::string> {std::string(SystemPlatform::kSMRightBlessPrivilegedHelper)});
    const auto result = SystemPlatform::JobBlessService::bless(SystemPlatform::kSMDomainSystemLaunchd,
                                                               Aerlo::SMCHelper::label, authorization);
    ASSERT_TRUE(result) << result.failure().localizedDescription;
    // The daemon counts as ready once its socket file exists.
    ASSERT_TRUE(waitUntil([] { return fs::exists(SystemPlatform::HelperPaths::socket(Aerlo::SMCHelper::label)); }, 10));
}

std::vector<std::string> RunningApplicationTest::helperLog() const
{
    return helperLogEntries(SystemPlatform::HelperPaths::logFile(Aerlo::SMCHelper::label));
}

std::string RunningApplicationTest::helperLogText() const
{
    return fileText(SystemPlatform::HelperPaths::logFile(Aerlo::SMCHelper::label));
}

// Returns the index just past the first matching entry at or after from, so passing the result
// back as from finds a later entry. For example, a match at index 4 returns 5. If nothing matches
// within the given seconds, the result is empty.
std::optional<std::size_t> RunningApplicationTest::awaitLogEntry(const std::string& entry, std::size_t from,
                                                                 double seconds) const
{
    std::optional<std::size_t> after;
    waitUntil(
        [&] {
            const auto log = helperLog();
            // from is clamped to the log size, so a log shorter than from gives an empty search
            // instead of an iterator past the end.
            const auto start = log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size()));
            const auto found = std::find(start, log.end(), entry);
            if (found != log.end())
                after = static_cast<std::size_t>(found - log.begin()) + 1;
            return after.has_value();
        },
        seconds);
    return after;
}

void RunningApplicationTest::writePanelSettings(const fs::path& config, const std::string& plugin)
{
    // Panel 1 is placed at x=0, y=0, is 26 pixels high and spans the full length. Its plugin-ids
    // list puts plugin 2, the one named by plugin, before plugin 1, an expanding separator, so the
    // named plugin's items sit at the panel's left.
    fs::create_directories(config / "xfce4/xfconf/xfce-perchannel-xml");
    std::ofstream(config / "xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml")
        << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array"><value type="int" value="2"/><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator"><property name="expand" type="bool" value="true"/></property>
    <property name="plugin-2" type="string" value=")xml"
        << plugin << R"xml("/>
  </property>
</channel>
)xml";
}

void RunningApplicationTest::startSessionBus()
{
    // The bus listens on a socket file inside the temporary root, and the file's appearance shows
    // the daemon is ready.
    const fs::path socket = root_.path() / "session-bus";
    startSessionProgram("/usr/bin/dbus-daemon",
                        {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string()});
    ASSERT_TRUE(waitUntil([&] { return fs::exists(socket); }, 10));
    // The address is exported only after the socket exists, so programs started afterwards, the
    // application included, join this bus.
    sessionBusAddress_ =
        std::make_unique<ScopedEnvironment>("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket.string()).c_str());
}

Foundation::Process& RunningApplicationTest::startSessionProgram(const std::string& program,
                                                                 const std::vector<std::string>& arguments)
{
    Foundation::ProcessOptions quiet;
    quiet.standardOutput = Foundation::ProcessOutput::discard;
    quiet.standardError = Foundation::ProcessOutput::discard;
    // The process is kept in sessionPrograms_ so TearDown stops it. A failed start is recorded as
    // a test failure, but the Process is still returned.
    sessionPrograms_.push_back(std::make_unique<Foundation::Process>(program, arguments, quiet));
    EXPECT_EQ(sessionPrograms_.back()->run().error(), "") << program;
    return *sessionPrograms_.back();
}

// Because the shell execs, application_'s pid is the application's own. signal, terminate and
// processIdentifier therefore act on it directly, and applicationOutput reads the same log file.
void RunningApplicationTest::launchApplication(const fs::path& program)
{
    // The shell gives its process to the application (exec), whose output goes to a file.
    application_ = std::make_unique<Foundation::Process>(
        "/bin/sh", std::vector<std::string> {"-c", "exec \"$0\" >>\"$1\" 2>&1", program.string(),
                                             (root_.path() / "aerlo.log").string()});
    ASSERT_EQ(application_->run().error(), "");
}

fs::path RunningApplicationTest::copyBundle()
{
    // Builds a bundle under the root: Info.json and the executable are copied, and Frameworks,
    // Library and Resources are linked to the built bundle. It then becomes the main bundle, and
    // the copied executable's path is returned.
    const fs::path built = Foundation::Bundle::builtInBundlePath();
    const fs::path bundle = root_.path() / "Applications" / "Aerlo.app";
    fs::create_directories(bundle / "Contents" / "MacOS");
    fs::copy_file(built / "Contents" / "Info.json", bundle / "Contents" / "Info.json");
    for (const char* part : {"Frameworks", "Library", "Resources"})
        fs::create_directory_symlink(built / "Contents" / part, bundle / "Contents" / part);
    const fs::path program = bundle / "Contents" / "MacOS" / "Aerlo";
    fs::copy_file(AERLO_APP, program);
    Foundation::Bundle::setMainBundlePath(bundle);
    return program;
}

double RunningApplicationTest::applicationCPUSeconds() const
{
    // Fields 14 and 15 of /proc/<pid>/stat, after the name in parentheses: user and system time in ticks.
    const std::string stat = fileText("/proc/" + std::to_string(application_->processIdentifier()) + "/stat");
    // The command name may contain spaces or parentheses, so splitting starts two characters past
    // the last ')', at field 3. For example, utime 120 and stime 30 at 100 ticks per second give
    // 1.5 s.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string RunningApplicationTest::applicationOutput() const { return fileText(root_.path() / "aerlo.log"); }

bool RunningApplicationTest::awaitOutput(const std::string& text, double seconds) const
{
    return waitUntil([&] { return applicationOutput().find(text) != std::string::npos; }, seconds);
}

std::vector<RunningApplicationTest::Window> RunningApplicationTest::applicationWindows() const
{
    std::vector<Window> windows;
    if (!application_)
        return windows;
    const auto found = runTool("/usr/bin/xdotool",
                               {"search", "--onlyvisible", "--pid", std::to_string(application_->processIdentifier())});
    std::istringstream ids(found.stdout_);
    std::string id;
    while (ids >> id) {
        const auto geometry = runTool("/usr/bin/xdotool", {"getwindowgeometry", "--shell", id});
        // Lines "X=…", "Y=…", "WIDTH=…", "HEIGHT=…".
        std::map<std::string, int> values;
        std::istringstream lines(geometry.stdout_);
        std::string line;
        while (std::getline(lines, line))
            if (const auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        const int width = values["WIDTH"], height = values["HEIGHT"];
        // Windows whose geometry query failed or gave no size are left out.
        if (geometry.status == 0 && width > 0 && height > 0)
            windows.push_back({id, QRect(values["X"], values["Y"], width, height)});
    }
    return windows;
}

std::optional<RunningApplicationTest::Window> RunningApplicationTest::trayIcon() const
{
    // The first square window no larger than 32 pixels is taken as the tray icon.
    for (const auto& window : applicationWindows())
        if (window.frame.width() == window.frame.height() && window.frame.width() <= 32)
            return window;
    return std::nullopt;
}

std::optional<RunningApplicationTest::Window> RunningApplicationTest::fanWindow() const
{
    std::optional<Window> widest;
    // The widest window at least 300 pixels wide is taken as the fan panel.
    for (const auto& window : applicationWindows())
        if (window.frame.width() >= 300 && (!widest || window.frame.width() > widest->frame.width()))
            widest = window;
    return widest;
}

std::optional<RunningApplicationTest::Window> RunningApplicationTest::awaitFanWindow(double seconds) const
{
    std::optional<Window> last;
    std::optional<Window> shown;
    waitUntil(
        [&] {
            const auto now = fanWindow();
            // Shown once two looks agree (a frame animation has ended).
            if (now && last && now->id == last->id && now->frame == last->frame)
                shown = now;
            // last is replaced on every poll, so only two consecutive looks can agree; a window
            // that keeps moving never counts as shown.
            last = now;
            return shown.has_value();
        },
        seconds);
    return shown;
}

bool RunningApplicationTest::click(QPoint point) { return X11TestSupport::clickAt(point); }

bool RunningApplicationTest::pressKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments {"key", "--delay", "50"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return runTool("/usr/bin/xdotool", arguments).status == 0;
}

bool RunningApplicationTest::movePointer(QPoint point)
{
    // --sync makes xdotool wait until the pointer has actually moved before it exits.
    return runTool("/usr/bin/xdotool", {"mousemove", "--sync", std::to_string(point.x()), std::to_string(point.y())})
               .status
           == 0;
}

QImage RunningApplicationTest::screenshot(const std::string& name, const QRect& area)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The area is clipped to the primary screen before grabbing. The image is saved under the
    // given name and also returned for comparisons.
    const QRect bounded = area.intersected(screen->geometry());
    const QImage image = screen->grabWindow(0, bounded.x(), bounded.y(), bounded.width(), bounded.height()).toImage();
    image.save(QString::fromStdString((renderFolder() / (name + ".png")).string()));
    return image;
}

std::size_t RunningApplicationTest::occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // Counts matches that do not overlap, because each search resumes past the previous match; for
    // example, "aa" in "aaaa" counts 2.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string RunningApplicationTest::modeEntry(int fan, int mode)
{
    // Builds a daemon log entry in the form it is compared: the selector, a space, then
    // [fan,mode]. For example, modeEntry(1, 0) ends with " [1,0]".
    return std::string(Aerlo::HelperProtocol::Selector::setFanModeWithId) + " [" + std::to_string(fan) + ","
           + std::to_string(mode) + "]";
}

std::string RunningApplicationTest::speedEntry(int fan, int speed)
{
    // Same form with a speed, so speedEntry(0, 3000) ends with " [0,3000]".
    return std::string(Aerlo::HelperProtocol::Selector::setFanSpeedWithId) + " [" + std::to_string(fan) + ","
           + std::to_string(speed) + "]";
}
