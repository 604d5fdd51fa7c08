/*
 * Tests the application delegate's once-a-second tick against simulated SMC machines and hand-made
 * key tables. The tests cover what a tick reads and posts, and how the timer keeps ticking under
 * modals and menus. They also cover the CPU temperature floor and the Intel key fallback, custom
 * fan rules, and how an SMC outage or a new connection is reported. Each test first picks a
 * machine or table, then drives the delegate's methods or the manual clock. It then compares the
 * recorded posts, status item calls, console lines and fan messages.
 */
#include "Classes/App/QVAlertManager.h"
#include "Classes/Configure/Global/LocalizationTable.h"
#include "Classes/Configure/Global/SettingsKey.h"
#include "Classes/FanControl/QVFanRulesManager.h"
#include "Platform/Kit/ScriptedAlertPresenter.h"
#include "tests/App/ControlCoreTest.h"
#include "tests/SMC/PluggedTransport.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace Aerlo;

class ControlTickTest : public ControlCoreTest {
protected:
    // Two fans at 1234.5 and 999.4 RPM with maxima 6000 and 5000, and one Apple-silicon CPU key.
    void useTwoFanTable(double cpu = 45.0)
    {
        // The fan count is stored as ui8 and every other key as flt; the CPU reading defaults to
        // 45.
        useTable(smcTable({valueKey("FNum", 2, "ui8 "), valueKey("F0Ac", 1234.5), valueKey("F1Ac", 999.4),
                           valueKey("F0Mx", 6000), valueKey("F1Mx", 5000), valueKey("Tp01", cpu)}));
    }
};

// The readers of a tick in their order, each reading for itself: the keys whose bytes they read.
std::vector<std::string> keysReadByTheTicksReaders(SensorsMachine& machine, bool arm)
{
    // Clears the device log so only the exchanges of the reads below are returned.
    machine.device->resetLog();
    SMCManager& manager = SMCManager::shared();
    // Each reader runs on its own here, so a key used by several readers shows up once per reader.
    manager.readFans(*SMCManager::fanCountFromValue(SMC::shared().getValue("FNum")));
    SensorsReader::shared()->read();
    // Only the ARM path averages the CPU keys; on the Intel profile this reader is skipped.
    if (arm)
        manager.averageCPUTemperature();
    manager.refreshFanSpeeds();
    return machine.exchangedKeys(SMCSim::SimSmcDevice::kCommandReadBytes);
}

TEST_F(ControlTickTest, ATickReadsEachKeyOnceInTheOrderOfItsFirstReadAndSeesWhatItsReadersWouldSee)
{
    // Each profile is paired with whether it takes the ARM path.
    for (const auto& [profile, arm] : {std::pair {"mbp-m1pro-2fan", true}, {"macpro-intel-4fan", false}}) {
        SCOPED_TRACE(profile);
        useMachine(profile);
        delegate_->updateFanSpeedAndTemperature(); // the list is built and the keys' information asked
        const auto unshared = keysReadByTheTicksReaders(*sensors_, arm);
        // The separate readers must repeat some key, or the shared-read check below would prove
        // nothing.
        ASSERT_GT(unshared.size(), firstOccurrences(unshared).size()) << "readers of a tick read keys again";
        const auto values = readValues(SensorsReader::shared()->list->sensors());
        const float read = arm ? SMCManager::shared().averageCPUTemperature().mean
                               : static_cast<float>(intelCPUAverageTemperature.load());
        // Mirrors the tick's floor: a reading below 20 is shown as 38.
        const float cpu = read < 20 ? 38 : read;
        const std::vector<double> fans {fanCount, fan0Speed, fan0MaxSpeed, fan1Speed, fan1MaxSpeed};
        takePosts();

        sensors_->device->resetLog();
        delegate_->updateFanSpeedAndTemperature();
        // A tick reads each key once, in the order the separate readers first touched them. An
        // exchange count equal to that key count means no key information is asked for again.
        EXPECT_EQ(sensors_->exchangedKeys(SMCSim::SimSmcDevice::kCommandReadBytes), firstOccurrences(unshared));
        EXPECT_EQ(sensors_->device->exchangeCount(), firstOccurrences(unshared).size()) << "no key information again";
        EXPECT_EQ(readValues(delegate_->sensorsList), values);
        EXPECT_FLOAT_EQ(delegate_->CPUTemperature, cpu);
        EXPECT_EQ((std::vector<double> {fanCount, fan0Speed, fan0MaxSpeed, fan1Speed, fan1MaxSpeed}), fans);
        // Each tick posts twice: dashboardFans, then fansController.
        EXPECT_EQ(takePosts().size(), 2u);

        // Nothing read in one tick serves the next.
        ASSERT_TRUE(sensors_->device->setValue("F0Ac", 2345));
        delegate_->updateFanSpeedAndTemperature();
        // The new F0Ac value shows up at once, so the previous tick's reads are not reused.
        EXPECT_EQ(fan0Speed, 2345);
    }
}

TEST_F(ControlTickTest, TicksEverySecondWhileAModalOrAMenuIsUpToo)
{
    useTwoFanTable();
    delegate_->startTimer();
    // At 0.999 seconds nothing has ticked; the first tick falls exactly at one second. The speeds
    // are rounded, so 1234.5 gives 1235 and 999.4 gives 999.
    driver_.advance(0.999);
    EXPECT_TRUE(takePosts().empty());
    driver_.advance(0.001);
    EXPECT_EQ(takePosts(), (std::vector<std::string> {"dashboardFans 1235 999", "fansController 1235 999"}));

    std::size_t underTheModal = 0;
    driver_.runModal([&] {
        driver_.advance(3.0);
        underTheModal = takePosts().size();
    });
    // Three seconds under the modal give three ticks of two posts each.
    EXPECT_EQ(underTheModal, 6u) << "a tick a second under a modal";
    EXPECT_TRUE(takePosts().empty()) << "none missed, none made up after it";
    driver_.setMode(Foundation::RunLoop::Mode::eventTracking);
    driver_.advance(2.0);
    driver_.setMode(Foundation::RunLoop::Mode::default_);
    // Two seconds in event-tracking mode give two ticks, so four posts.
    EXPECT_EQ(takePosts().size(), 4u) << "a tick a second while a menu tracks";
    // Half a second past the last tick is too soon for another.
    driver_.advance(0.5);
    EXPECT_TRUE(takePosts().empty());

    delegate_->startTimer(); // replaces the timer: one tick per second still
    driver_.advance(1.0);
    EXPECT_EQ(takePosts().size(), 2u);

    // The weak pointer shows whether the delegate is freed once the test drops its only strong
    // reference.
    std::weak_ptr<AppDelegate> weak = delegate_;
    delegate_.reset();
    driver_.advance(2.0);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(takePosts().empty()) << "the timer holds the delegate weakly";
}

TEST_F(ControlTickTest, PostsRoundedSpeedsDashboardFirstAndRefreshesTheStatusItemAfterTheTick)
{
    useTwoFanTable();
    delegate_->updateFanSpeedAndTemperature();
    EXPECT_EQ(takePosts(), (std::vector<std::string> {"dashboardFans 1235 999", "fansController 1235 999"}));
    EXPECT_TRUE(statusItem_->calls.empty()) << "queued on the main queue";
    EXPECT_EQ(popup_->updates.size(), 1u);
    EXPECT_EQ(delegate_->sensorsList.size(), SensorsReader::shared()->list->sensors().size());
    driver_.runUntilIdle();
    // Only after runUntilIdle does the queued status refresh run, once.
    EXPECT_EQ(statusItem_->calls, std::vector<std::string> {"speeds 1235 999"});
    EXPECT_EQ(fanCount, 2);
    EXPECT_EQ(leftFanMaxSpeed, 6000);
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 45);
    EXPECT_TRUE(fanMessages().empty()) << "no rule is evaluated outside the custom mode";
}

TEST_F(ControlTickTest, TheCPUTemperatureHasAFloorOf38OnTheTickOnly)
{
    const struct {
        std::optional<bool> isARM;
        double intel;
        float before;
        float after;
    } cases[] = {
        {false, 19.9, 0, 38},
        {false, 20.0, 0, 20},
        {std::nullopt, 0, 25, 25},
        {std::nullopt, 0, 10, 38},
    };
    // On Intel the value comes from intelCPUAverageTemperature and is raised to 38 below 20, so
    // 19.9 gives 38 and 20.0 stays 20. With no architecture the old value is kept, but the same
    // floor still applies, so 10 becomes 38 and 25 stays.
    for (const auto& c : cases) {
        intelCPUAverageTemperature = c.intel;
        delegate_->CPUTemperature = c.before;
        delegate_->updateCPUTemperature(c.isARM);
        EXPECT_FLOAT_EQ(delegate_->CPUTemperature, c.after);
    }

    // On the ARM path a CPU key reading 12 is raised to 38 by the tick's update, while the
    // fallback keeps 12.
    useTwoFanTable(12.0);
    delegate_->updateCPUTemperature(true);
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 38);
    delegate_->updateCPUTemperatureFallback(true);
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 12) << "the fallback has no floor";
}

TEST_F(ControlTickTest, AnotherArchitectureKeepsTheTemperature)
{
    auto profile = std::make_shared<SMCSim::MachineProfile>(loadProfile("mbp-m1pro-2fan"));
    // This architecture gives nullopt, and the temperature is then left as it was.
    profile->facts.architecture = "ppc";
    SystemPlatform::ActiveMachine::set(profile);
    EXPECT_EQ(AppDelegate::machineIsARM(), std::nullopt);
    delegate_->CPUTemperature = 55;
    delegate_->updateCPUTemperature(AppDelegate::machineIsARM());
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 55);
}

TEST_F(ControlTickTest, InCustomModeTheTickEvaluatesTheRules)
{
    useTwoFanTable();
    QVFanRulesManager::saveFanRules({{"Any Sensor", 40, "All Fans", 50}});
    // Outside custom mode the rule is not evaluated, so nothing is sent.
    delegate_->updateFanSpeedAndTemperature();
    EXPECT_TRUE(fanMessages().empty());
    customFanModeFlag = true;
    delegate_->updateFanSpeedAndTemperature();
    // The rule is met at 45 °C, which is above 40. Each fan is set to manual at half its maximum:
    // 6000 gives 3000 and 5000 gives 2500.
    EXPECT_EQ(newFanMessages(), (std::vector<std::string> {modeMessage(0, 1), speedMessage(0, 3000), modeMessage(1, 1),
                                                           speedMessage(1, 2500)}));
    EXPECT_TRUE(delegate_->hasSetFanSpeed);
}

TEST_F(ControlTickTest, ACustomRuleForcesTheFansAndTheStatusItemFollowsWhileAnAlertWaitsForTheUser)
{
    // A CPU reading of 77 meets the rule above 65, so each tick forces both fans to their maxima,
    // 6000 and 5000.
    useTwoFanTable(77.0);
    QVFanRulesManager::saveFanRules({{"Any Sensor", 65, "All Fans", 100}});
    customFanModeFlag = true;
    delegate_->startTimer();
    auto alerts = std::make_shared<Kit::ScriptedAlertPresenter>();
    Kit::AlertPresenter::replaceShared(alerts);
    std::vector<std::string> whileOpen;
    std::vector<std::string> statusWhileOpen;
    Kit::AlertScript answer;
    // Runs while the alert is up in modal mode. Three simulated seconds must give three ticks of
    // fan messages and three status refreshes.
    answer.whileShown = [&] {
        driver_.advance(3.0);
        whileOpen = newFanMessages();
        statusWhileOpen = statusItem_->calls;
    };
    alerts->enqueue(answer);
    QVAlertManager::showHelperRefusedAlert();
    Kit::AlertPresenter::replaceShared(nullptr);

    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown()[0].mode, Foundation::RunLoop::Mode::modal);
    const std::vector<std::string> perTick {modeMessage(0, 1), speedMessage(0, 6000), modeMessage(1, 1),
                                            speedMessage(1, 5000)};
    std::vector<std::string> threeTicks;
    for (int tick = 0; tick < 3; ++tick)
        threeTicks.insert(threeTicks.end(), perTick.begin(), perTick.end());
    EXPECT_EQ(whileOpen, threeTicks);
    // The status item keeps showing the speeds read from the table, 1235 and 999, even though the
    // fans are forced.
    EXPECT_EQ(statusWhileOpen, (std::vector<std::string> {"speeds 1235 999", "speeds 1235 999", "speeds 1235 999"}));
}

TEST_F(ControlTickTest, WithoutAFanCountOnlyThePopupAndTheStatusItemChange)
{
    const struct {
        bool showTemperature;
        std::int64_t unitIndex;
        std::vector<std::string> calls;
    } cases[] = {
        {true, 0, {"hide fans", "width 65", "temperature 45℃"}},
        {true, 1, {"hide fans", "width 65", "temperature 113℉"}},
        {false, 0, {"hide fans", "width 30", "hide temperature"}},
    };
    useTable(smcTable({valueKey("Tp01", 45.0)}));
    (void)SystemKit::shared(); // the system record is gathered here, not by a background read mid-case
    for (const auto& c : cases) {
        Foundation::UserDefaults::standard().set(c.showTemperature, SettingsKey::isDisplayCPUStatusBar);
        setInteger(SettingsKey::temperatureUnitIndex, c.unitIndex);
        statusItem_->calls.clear();
        // Waits out any background read so the console holds only this tick's line.
        waitForFallbackRead();
        console_.clear();
        delegate_->updateFanSpeedAndTemperature();
        // With no FNum key the tick logs once and takes the path without fans, so nothing is
        // posted.
        EXPECT_EQ(console_.lines(), std::vector<std::string> {"FNum not found"});
        EXPECT_EQ(statusItem_->calls, c.calls);
        EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 45);
        EXPECT_TRUE(takePosts().empty());
        driver_.runUntilIdle();
        EXPECT_EQ(statusItem_->calls, c.calls) << "no speed refresh is queued";
    }
    // Each of the three cases queues one popup update.
    EXPECT_EQ(popup_->updates.size(), 3u) << "the copy is queued on the main queue";
}

TEST_F(ControlTickTest, OnIntelTheFallbackWalksTheCPUKeysAndKeepsItsPlace)
{
    // Keys 0-2 fail (absent, 0 and 120 °C), key 3 "TG0P" reads 70.
    useTable(smcTable({valueKey("TM0P", 0), valueKey("Tm0P", 120), valueKey("TG0P", 70), valueKey("TC0P", 50)}),
             "mbp-intel-2fan");
    fanCount = 1;
    // Starting from index 0, keys 0 to 2 fail and the walk stops at TG0P, keeping index 3 for the
    // next call.
    SMCManager::shared().currentSMCKeyIndex = 0;
    delegate_->updateFanSpeedAndTemperature();
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 70);
    EXPECT_EQ(SMCManager::shared().currentSMCKeyIndex, 3);
    EXPECT_EQ(statusItem_->calls, (std::vector<std::string> {"hide fans", "width 30", "hide temperature"}));

    // From "TN0D" onwards only "TC0P" (index 11) reads; a huge index wraps to the key count.
    SMCManager::shared().currentSMCKeyIndex = 4 + 15 * 1000;
    // From the wrapped index the walk first reaches TC0P, the only key left that reads, and keeps
    // its index 11.
    delegate_->updateCPUTemperatureFallback(false);
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 50);
    EXPECT_EQ(SMCManager::shared().currentSMCKeyIndex, 11);

    // In an empty table every key fails: the temperature becomes 0 and the index returns to 11
    // after a full round.
    useTable(smcTable({}), "mbp-intel-2fan");
    SMCManager::shared().currentSMCKeyIndex = 11;
    delegate_->updateCPUTemperatureFallback(false);
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 0) << "every key fails";
    EXPECT_EQ(SMCManager::shared().currentSMCKeyIndex, 11) << "a whole round ends where it began";
}

TEST_F(ControlTickTest, TheFallbackNeverQueuesASecondReadWhileOneRuns)
{
    useTable(smcTable({valueKey("Tp01", 45.0)}));
    // Counts the reads of Tp01 recorded in the device log.
    const auto readsOfTheKey = [&] {
        const auto keys = sensors_->exchangedKeys(SMCSim::SimSmcDevice::kCommandReadBytes);
        return std::count(keys.begin(), keys.end(), "Tp01");
    };
    delegate_->refreshSensors(); // builds the list
    sensors_->device->resetLog();
    delegate_->refreshSensors();
    // The number of Tp01 reads in one full pass, the baseline for the check at the end.
    const auto perPass = readsOfTheKey();
    ASSERT_GT(perPass, 0);

    // The list held by another thread: the fallback's read stalls at its start.
    std::promise<void> holding;
    std::promise<void> release;
    // The holder keeps the sensor list inside modifySensors until release is set, so the
    // fallback's read blocks at its start.
    std::thread holder([&] {
        SensorsReader::shared()->list->modifySensors([&](std::vector<Sensor_p>&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    // Four ticks without a fan count arrive while the read is stalled; none of them may start
    // another read.
    for (int i = 0; i < 4; ++i)
        delegate_->updateWithoutFanCount();
    EXPECT_TRUE(delegate_->isFallbackReadRunning());
    // The log is cleared just before the stalled read resumes, so only that read's exchanges are
    // counted.
    sensors_->device->resetLog();
    release.set_value();
    holder.join();
    waitForFallbackRead();
    EXPECT_FALSE(delegate_->isFallbackReadRunning());
    EXPECT_EQ(readsOfTheKey(), perPass) << "one background pass";
}

TEST_F(ControlTickTest, WhileTheSMCIsOutTheItemSaysSoWithoutAReadingAndOneLineEachWay)
{
    useTwoFanTable();
    // The plugged transport wraps the simulated device; setting pulled later makes the SMC
    // unreachable.
    auto plug = std::make_shared<PluggedTransport>(sensors_->device, false);
    sensors_->registry = PluggedTransport::registryWith(plug);
    sensors_->share();
    Foundation::UserDefaults::standard().set(true, SettingsKey::isDisplayCPUStatusBar);
    setInteger(SettingsKey::temperatureUnitIndex, 0);
    delegate_->updateFanSpeedAndTemperature();
    EXPECT_FALSE(delegate_->sensorsUnreadable);
    takePosts();

    plug->pulled = true;
    console_.clear();
    statusItem_->calls.clear();
    // Three ticks during the outage log the unreadable line only once.
    for (int tick = 0; tick < 3; ++tick) {
        waitForFallbackRead();
        delegate_->updateFanSpeedAndTemperature();
    }
    EXPECT_TRUE(delegate_->sensorsUnreadable);
    // While unreadable the temperature is NaN, and the status item shows a dash in place of a
    // reading.
    EXPECT_TRUE(std::isnan(delegate_->CPUTemperature));
    EXPECT_EQ(console_.lines(),
              (std::vector<std::string> {"The SMC cannot be read: " + SMC::errorText(IOKit::kIOReturnNoDevice)}));
    ASSERT_GE(statusItem_->calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(statusItem_->calls.begin(), statusItem_->calls.begin() + 4),
              (std::vector<std::string> {"tool tip " + LocalizationTable::text("sensors.unreadable"), "hide fans",
                                         "width 65", "temperature -℃"}));
    EXPECT_TRUE(takePosts().empty());

    // When the SMC comes back, two lines are logged: readable again, then the fan mode applied
    // again.
    plug->pulled = false;
    console_.clear();
    waitForFallbackRead();
    delegate_->updateFanSpeedAndTemperature();
    EXPECT_FALSE(delegate_->sensorsUnreadable);
    EXPECT_EQ(console_.lines(),
              (std::vector<std::string> {"The SMC can be read again.",
                                         "The helper or the SMC came back: the fan mode in force is applied again."}));
    EXPECT_FLOAT_EQ(delegate_->CPUTemperature, 45);
}

TEST_F(ControlTickTest, AnSMCRestartShorterThanATickIsSeenByItsNewConnectionAndTheModeAppliedAgainOnce)
{
    useTwoFanTable();
    auto plug = std::make_shared<PluggedTransport>(sensors_->device, false);
    sensors_->registry = PluggedTransport::registryWith(plug);
    sensors_->share();
    delegate_->updateFanSpeedAndTemperature();
    console_.clear();
    delegate_->updateFanSpeedAndTemperature();
    // The same connection on the next tick means there is nothing to apply again.
    EXPECT_EQ(console_.lines(), std::vector<std::string> {}) << "the same connection: nothing to apply again";

    // Gone and back between two ticks: no exchange failed, only the connection is new.
    ++plug->generationNumber;
    delegate_->updateFanSpeedAndTemperature();
    EXPECT_FALSE(delegate_->sensorsUnreadable);
    EXPECT_EQ(console_.lines(),
              std::vector<std::string> {"The helper or the SMC came back: the fan mode in force is applied again."});
    console_.clear();
    delegate_->updateFanSpeedAndTemperature();
    EXPECT_EQ(console_.lines(), std::vector<std::string> {});

    // A long outage ends on a new connection too: applied again once, not twice.
    plug->pulled = true;
    waitForFallbackRead();
    // This tick fails against the pulled transport; the next one sees both the return and a new
    // connection.
    delegate_->updateFanSpeedAndTemperature();
    plug->pulled = false;
    ++plug->generationNumber;
    console_.clear();
    waitForFallbackRead();
    delegate_->updateFanSpeedAndTemperature();
    // The return and the new connection together apply the mode again only once.
    EXPECT_EQ(console_.lines(),
              (std::vector<std::string> {"The SMC can be read again.",
                                         "The helper or the SMC came back: the fan mode in force is applied again."}));
}
