/*
 * Sets up and tears down the control-core fixture. SetUp resets the user defaults, builds the app
 * delegate wired to the recording status item and popup, and records each listed application
 * notification as a line. It also sets customFanModeFlag from the mode notifications it sees. The
 * helpers that switch the simulated machine first wait for the fallback's background read, and the
 * message helpers slice what was sent to the helper.
 */
#include "tests/App/ControlCoreTest.h"

#include "Classes/FanControl/QVFanRulesManager.h"
#include "tests/Support/TestAccess.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace Aerlo;

void ControlCoreTest::SetUp()
{
    HelperClientTest::SetUp();
    // The machine selected before the test is kept so TearDown can select it again; if the
    // variable is unset it stays empty and TearDown selects the empty profile.
    if (const char* machine = std::getenv("AERLO_MACHINE"))
        previousMachine_ = machine;
    TestAccess::resetForTesting<Foundation::UserDefaults>();
    customFanModeFlag = false;
    fanCount = 0;
    delegate_ = AppDelegate::make();
    delegate_->statusItem = statusItem_;
    delegate_->popupView = popup_;

    Foundation::NotificationCenter& centre = Foundation::NotificationCenter::defaultCenter();
    for (const std::string_view name :
         {NotificationName::dashboardFans, NotificationName::fansController, NotificationName::updateFanAutomatic,
          NotificationName::updateSigleFanAutomatic, NotificationName::systemFanMode, NotificationName::maximumFanMode,
          NotificationName::manualFanMode, NotificationName::customFanMode}) {
        // Each post becomes its name, followed by the leftSpeed and rightSpeed values when
        // present, e.g. "dashboardFans 1235 999"; those values must hold ints or any_cast throws.
        observers_.push_back(centre.addObserver(name, nullptr, [this](const Foundation::Notification& notification) {
            std::string line = notification.name;
            for (const char* key : {"leftSpeed", "rightSpeed"})
                if (const auto found = notification.userInfo.find(key); found != notification.userInfo.end())
                    line += " " + std::to_string(std::any_cast<int>(found->second));
            posts_.push_back(line);
            if (notification.name == NotificationName::customFanMode)
                customFanModeFlag = true;
            else if (notification.name == NotificationName::systemFanMode
                     || notification.name == NotificationName::maximumFanMode
                     || notification.name == NotificationName::manualFanMode)
                customFanModeFlag = false;
        }));
    }
}

void ControlCoreTest::TearDown()
{
    // Observers are dropped first so nothing posted during the rest of teardown reaches posts_ or
    // the flag.
    observers_.clear();
    // The background read uses the delegate and the active machine, so it must end before either
    // is dropped or changed.
    waitForFallbackRead();
    delegate_.reset();
    sensors_.reset();
    SystemPlatform::ActiveMachine::select(previousMachine_);
    TestAccess::resetForTesting<SystemKit>();
    customFanModeFlag = false;
    fanCount = fan0Speed = fan0MinSpeed = fan0MaxSpeed = fan1Speed = fan1MinSpeed = fan1MaxSpeed = 0;
    intelCPUAverageTemperature = 0;
    TestAccess::resetForTesting<Foundation::UserDefaults>();
    HelperClientTest::TearDown();
}

void ControlCoreTest::waitForFallbackRead()
{
    // Polls once a millisecond for at most 5000 tries, about five seconds; with no delegate it
    // returns at once.
    for (int i = 0; delegate_ && delegate_->isFallbackReadRunning() && i < 5000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ControlCoreTest::useMachine(const std::string& profile)
{
    waitForFallbackRead();
    SystemPlatform::ActiveMachine::select(profile);
    TestAccess::resetForTesting<SystemKit>();
    // A new machine must not be built while the old one still holds the shared SMC.
    sensors_.reset(); // its end resets the shared SMC: before the next machine shares its own
    sensors_ = std::make_unique<SensorsMachine>(profile);
}

void ControlCoreTest::useTable(SMCKeys::KeyTable keys, const std::string& profile)
{
    waitForFallbackRead();
    SystemPlatform::ActiveMachine::select(profile);
    TestAccess::resetForTesting<SystemKit>();
    sensors_.reset(); // its end resets the shared SMC: before the next machine shares its own
    sensors_ = std::make_unique<SensorsMachine>(std::move(keys));
}

std::vector<std::string> ControlCoreTest::fanMessages() const
{
    std::vector<std::string> lines;
    for (const auto& line : sent())
        if (line.rfind("setSMCPath:", 0) != 0)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> ControlCoreTest::newFanMessages()
{
    auto all = fanMessages();
    // min keeps the slice in range if the list is shorter than what was seen. For example, 4 seen
    // of 6 lines returns the last 2 and records 6.
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(seenMessages_, all.size())),
                                   all.end());
    seenMessages_ = all.size();
    return fresh;
}

// Returns the recorded posts and leaves the list empty, so each call yields only the posts made
// since the previous call.
std::vector<std::string> ControlCoreTest::takePosts() { return std::exchange(posts_, {}); }
