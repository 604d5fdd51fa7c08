#include "Classes/App/AppDelegate.h"
#include "Classes/App/QVAppRelaunchManager.h"
#include "Classes/Sensors/SMC.h"
#include "Classes/Windows/FanControl/FanSpeedController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/XPC/Socket.h"
#include "tests/SMC/SimMachine.h"
#include "tests/Windows/FanControl/FanPanelTest.h"

#include <atomic>

using namespace Aerlo;
using namespace Aerlo::Testing;
using XPC::RecordingTransport;

namespace {

namespace fs = std::filesystem;

// The two-fan panel in the delegate's fan window, the delegate hearing the helper client as start-up
// makes it, and the helper's daemon installed and listening on its socket. The application's bundle runs
// this very program, on a simulated Mac whose fans run automatic; a relaunch is recorded.
class HelperLossTest : public FanPanelTest {
protected:
    void SetUp() override
    {
        FanPanelTest::SetUp();
        const fs::path built = Foundation::Bundle::main().bundlePath();
        const fs::path bundle = Foundation::Paths::root() / "Applications" / "Aerlo.app";
        fs::create_directories(bundle / "Contents" / "MacOS");
        fs::copy_file(built / "Contents" / "Info.json", bundle / "Contents" / "Info.json");
        fs::create_directory_symlink(built / "Contents" / "Resources", bundle / "Contents" / "Resources");
        fs::create_symlink(fs::read_symlink("/proc/self/exe"), bundle / "Contents" / "MacOS" / "Aerlo");
        Foundation::Bundle::setMainBundlePath(bundle);
        TestAccess::resetForTesting<QVAppRelaunchManager>();
        QVAppRelaunchManager::shared().setLauncher([this](const fs::path& executable, const std::vector<std::string>&) {
            relaunched_.push_back(executable);
            if (relaunchFailure_)
                return Foundation::Result<void>(Foundation::Error(*relaunchFailure_));
            return Foundation::Result<void>();
        });
        machine_ = std::make_unique<SimMachine>("mbp-m1pro-2fan");
        TestAccess::resetForTesting<SMC>(machine_->registry);
        setHelperInstalled(true);
        restartDaemon();
        responder_ = [this](const XPC::Request&) { return RecordingTransport::Response::of(daemon_); };
        delegate_ = AppDelegate::make();
        delegate_->observeHelper();
        defaults().set(std::int64_t {3000}, SettingsKey::leftFanSpeedAfterDrag);
        defaults().set(std::int64_t {4000}, SettingsKey::rightFanSpeedAfterDrag);
        panel_ = &loadPanelQuietly<FanSpeedController>();
        delegate_->fanSpeedWindowController = windowController_;
        // The user's choice: manual, both fans at their saved speeds.
        clickSegment(*panel_, 2);
        ASSERT_EQ(takeMessages(), manual());
        takeEvents();
        console_.clear();
    }
    void TearDown() override
    {
        delegate_->fanSpeedWindowController.reset();
        delegate_.reset();
        listening_.reset();
        TestAccess::resetForTesting<QVAppRelaunchManager>();
        TestAccess::resetForTesting<SMC>();
        machine_.reset();
        Foundation::Bundle::setMainBundlePath({});
        FanPanelTest::TearDown();
    }

    // The bundle's program replaced by a copy of itself, under a new inode, as a package upgrade does.
    static fs::path replaceProgram()
    {
        const auto executable = *Foundation::Bundle::main().executablePath();
        const fs::path copy = executable.string() + ".new";
        fs::copy_file(fs::canonical(executable), copy);
        fs::rename(copy, executable);
        return executable;
    }
    // The daemon restarts and refuses this program from now on; its first look at the new socket asks it.
    void restartRefusing()
    {
        daemon_ = Daemon::refusing;
        restartDaemon();
        loseHelperConnections();
        pass(SMCHelper::returnPollSeconds);
    }
    // A daemon that serves this program starts; its next look asks it.
    void serveAgain()
    {
        daemon_ = Daemon::serving;
        restartDaemon();
        pass(SMCHelper::minimumAskInterval);
    }
    // The daemon starts again: a new socket in the place of the last.
    void restartDaemon()
    {
        listening_.reset();
        int error = 0;
        listening_ = XPC::Socket::listen(SystemPlatform::HelperPaths::socket(SMCHelper::label), 0600, error);
        ASSERT_TRUE(listening_);
    }
    // The clock goes on `seconds`, the helper's connections answering at each of its looks.
    void pass(double seconds)
    {
        for (double passed = 0; passed < seconds; passed += SMCHelper::returnPollSeconds) {
            driver().advance(SMCHelper::returnPollSeconds);
            settleHelper();
        }
    }
    static std::vector<std::string> manual()
    {
        return {modeMessage(0, 1), modeMessage(1, 1), speedMessage(0, 3000), speedMessage(1, 4000)};
    }
    // Fan messages since the last call, without the questions asked of a lost daemon.
    std::vector<std::string> takeFanMessages()
    {
        std::vector<std::string> messages = takeMessages();
        std::erase(messages, "versionWithCompletion:");
        return messages;
    }
    static std::int64_t storedSegment() { return defaults().integer(SettingsKey::fanModeSelectedSegment); }

    using Daemon = RecordingTransport::Response::Service;
    std::atomic<Daemon> daemon_ {Daemon::serving};
    std::optional<XPC::Socket> listening_;
    std::shared_ptr<AppDelegate> delegate_;
    FanSpeedController* panel_ = nullptr;
    std::unique_ptr<SimMachine> machine_;
    std::vector<fs::path> relaunched_;
    std::optional<std::string> relaunchFailure_;
};

// The daemon restarted and refuses this program from then on: one line and one alert, the fans shown
// automatic; five minutes of waiting ask it again a few times and say nothing more. The helper reinstalled
// for this program serves it again, and the user's manual mode comes back.
TEST_F(HelperLossTest, ARefusalIsToldOnceWithTheReinstallAlertAndTheChosenModeComesBackWithTheHelper)
{
    alerts_->enqueue(Kit::AlertScript::button(1, LocalizationTable::text("helper.refuses.title"))); // "Later"
    restartRefusing();
    EXPECT_EQ(console_.lines(), std::vector<std::string> {"The helper refuses this program: the fans run automatic. "
                                                          "Reinstall the helper to control them."});
    ASSERT_EQ(alerts_->shown().size(), 1u);
    EXPECT_EQ(alerts_->shown()[0].buttons, (std::vector<std::string> {LocalizationTable::text("helper.reinstall"),
                                                                      LocalizationTable::text("helper.later")}));
    EXPECT_EQ(panel_->fanModeSegmented->selectedSegment(), 0) << "what is in force";
    EXPECT_EQ(storedSegment(), 2) << "what the user chose";

    const std::size_t before = helperConnectionsMade();
    pass(300);
    EXPECT_LE(helperConnectionsMade() - before, 10u) << "asked again after a back-off only";
    EXPECT_EQ(console_.lines().size(), 1u);
    EXPECT_EQ(alerts_->shown().size(), 1u);
    EXPECT_TRUE(takeFanMessages().empty()) << "nothing but the questions";

    // Reinstalled for this program: the new daemon serves it, and the manual mode goes again.
    serveAgain();
    EXPECT_EQ(console_.lines().back(), "The helper came back: the fan mode chosen is applied again.");
    EXPECT_EQ(panel_->fanModeSegmented->selectedSegment(), 2);
    EXPECT_EQ(takeFanMessages(), manual());
    EXPECT_TRUE(alerts_->failures().empty());
    EXPECT_TRUE(relaunched_.empty());
}

// The daemon gone for longer than its wait, its fans handed back to the system: the panel shows them
// automatic. When a daemon is back, the mode the user chose goes again, not the system mode shown.
TEST_F(HelperLossTest, AnOutageNeverReplacesTheChosenModeWithTheSystemMode)
{
    daemon_ = Daemon::gone;
    loseHelperConnections();
    pass(SMCHelper::returnWaitSeconds + 1);
    EXPECT_EQ(console_.lines(), std::vector<std::string> {"The helper did not come back: the fans run automatic."});
    EXPECT_EQ(panel_->fanModeSegmented->selectedSegment(), 0);
    EXPECT_TRUE(alerts_->shown().empty());

    // A second loss inside the wait for it: a daemon that dies as it starts, then one that stays.
    restartDaemon();
    pass(SMCHelper::minimumAskInterval);
    EXPECT_EQ(panel_->fanModeSegmented->selectedSegment(), 0);
    serveAgain();
    EXPECT_EQ(console_.lines().back(), "The helper came back: the fan mode chosen is applied again.");
    EXPECT_EQ(panel_->fanModeSegmented->selectedSegment(), 2);
    EXPECT_EQ(takeFanMessages(), manual());
    EXPECT_EQ(storedSegment(), 2);
}

} // namespace

namespace {

// An upgrade: the program file replaced under the running program, then its helper restarted, which now
// refuses the old image. The program starts again from the new file, as its scheduled relaunch does,
// without an alert and with the user's mode still the one stored for the new start.
TEST_F(HelperLossTest, RefusedAfterItsFileWasReplacedTheProgramStartsAgainFromTheNewFile)
{
    const fs::path executable = replaceProgram();
    restartRefusing();
    EXPECT_EQ(relaunched_, std::vector<fs::path> {executable});
    EXPECT_EQ(console_.lines(), std::vector<std::string> {"The helper refuses this program, whose file was replaced: "
                                                          "it starts again from the new one."});
    EXPECT_TRUE(alerts_->shown().empty());
    EXPECT_EQ(storedSegment(), 2);
    EXPECT_TRUE(takeFanMessages().empty()) << "nothing goes to a helper that refuses";
}

// The start from the new file fails: the refusal is told after all, once, with the reinstall alert.
TEST_F(HelperLossTest, ARestartFromTheNewFileThatFailsLeavesTheRefusalTold)
{
    replaceProgram();
    relaunchFailure_ = "exec failed";
    alerts_->enqueue(Kit::AlertScript::button(1, LocalizationTable::text("helper.refuses.title")));
    restartRefusing();
    EXPECT_EQ(relaunched_.size(), 1u);
    EXPECT_EQ(console_.lines(),
              (std::vector<std::string> {"The helper refuses this program, whose file was replaced: it starts again "
                                         "from the new one.",
                                         "重启应用失败: exec failed",
                                         "The helper refuses this program: the fans run automatic. Reinstall the "
                                         "helper to control them."}));
    EXPECT_EQ(alerts_->shown().size(), 1u);
    pass(120);
    EXPECT_EQ(relaunched_.size(), 1u) << "tried again with the scheduled relaunch only";
    EXPECT_EQ(console_.lines().size(), 3u);
}

} // namespace
