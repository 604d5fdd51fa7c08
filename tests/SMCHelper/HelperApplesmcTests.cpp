// The daemon over the applesmc transport on a real table's fake driver tree: the files each fan mode
// writes, every restore path leaving "FS! " clear, and all of it while the SMC answers late.

#include "Classes/FanControl/FanRuleEvaluator.h"
#include "Platform/SMC/ApplesmcTransport.h"
#include "tests/SMCHelper/HelperTestSupport.h"
#include "tests/Support/SMC/FakeApplesmcTree.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace {

using Files = std::vector<std::string>;
constexpr const char* fanMode = "setFanModeWithId:mode:completion:";
constexpr const char* fanSpeed = "setFanSpeedWithId:value:completion:";

// The MacBookPro11,4: "fpe2" fans 2160…6156 (at 2157) and 2000…5700 (at 2002), "FS! ".
class HelperOnApplesmc : public HelperTest::HelperFixture {
protected:
    explicit HelperOnApplesmc(const std::string& profile = "mbp-intel-2fan",
                              SMCSim::FakeApplesmcTree::Options options = {})
        : HelperFixture(profile), tree(std::make_shared<SMCSim::FakeApplesmcTree>(loadProfile(profile), options))
    {
        useTree(tree);
    }

    // The daemon's SMC is the root transport over `driver`, on the machine's clock.
    void useTree(std::shared_ptr<SMCSim::FakeApplesmcTree> driver)
    {
        tree = std::move(driver);
        machine.registry = IOKit::ServiceRegistry::withSMC(std::make_shared<IOKit::ApplesmcTransport>(
            tree, true, IOKit::ApplesmcTransport::Driver::applesmc, std::filesystem::path(), machine.clock));
    }

    // A daemon made afresh over a fresh tree, changed by `beforeStart` first.
    void restart(const std::function<void(SMCSim::FakeApplesmcTree&)>& beforeStart = {})
    {
        daemon.reset();
        useTree(std::make_shared<SMCSim::FakeApplesmcTree>(loadProfile("mbp-intel-2fan")));
        if (beforeStart)
            beforeStart(*tree);
        makeDaemon();
    }

    int mask() const { return static_cast<int>(tree->value("FS! ").value_or(-1)); }

    // The files a run of messages wrote.
    Files writtenBy(const std::vector<std::pair<const char*, XPC::Message>>& messages)
    {
        tree->clearWrites();
        for (const auto& [sel, args] : messages)
            EXPECT_TRUE(send(sel, args));
        return tree->writtenFiles();
    }

    std::shared_ptr<SMCSim::FakeApplesmcTree> tree;
};

// The Mac Pro (2019) on a driver for T2 Macs: four "flt " fans, each with its mode key "F<i>Md", no "FS! ".
class HelperOnMacPro : public HelperOnApplesmc {
protected:
    HelperOnMacPro() : HelperOnApplesmc("macpro-intel-4fan", {.t2FanSupport = true}) {}
};

constexpr int lateErrors[] = {EIO, EBUSY, ETIMEDOUT};

// The last "restore" record, null when there is none.
nlohmann::json lastRestore()
{
    const auto records = HelperTest::logRecords("restore");
    return records.empty() ? nlohmann::json() : records.back();
}

} // namespace

TEST_F(HelperOnApplesmc, EachFanModeWritesExactlyItsFiles)
{
    makeDaemon();
    const Files system {"fan1_manual=0", "fan2_manual=0"};
    // Forcing a fan first sets its target to its speed held to its range.
    EXPECT_EQ(writtenBy({{fanMode, {0, 1}}, {fanMode, {1, 1}}, {fanSpeed, {0, 6156}}, {fanSpeed, {1, 5700}}}),
              (Files {"fan1_output=2160", "fan1_manual=1", "fan2_output=2002", "fan2_manual=1", "fan1_output=6156",
                      "fan2_output=5700"}));
    EXPECT_EQ(writtenBy({{fanMode, {0, 0}}, {fanMode, {1, 0}}}), system);

    // Manual: a speed beyond the maximum is held to it before it reaches the driver.
    EXPECT_EQ(writtenBy({{fanMode, {0, 1}}, {fanMode, {1, 1}}, {fanSpeed, {0, 3000}}, {fanSpeed, {1, 9000}}}),
              (Files {"fan1_output=2160", "fan1_manual=1", "fan2_output=2002", "fan2_manual=1", "fan1_output=3000",
                      "fan2_output=5700"}));
    EXPECT_EQ(lastReply(), "clamped to 5700");
    EXPECT_EQ(writtenBy({{fanMode, {0, 0}}, {fanMode, {1, 0}}}), system);

    // Custom: a rule at 50 %, sent as the rule evaluation sends it.
    std::vector<std::pair<const char*, XPC::Message>> custom;
    for (const auto& target : Aerlo::FanRuleEvaluator::targets(50, {2, 2160, 6156, 2000, 5700})) {
        custom.push_back({fanMode, {target.id, 1}});
        custom.push_back({fanSpeed, {target.id, target.speed}});
    }
    EXPECT_EQ(writtenBy(custom), (Files {"fan1_output=2160", "fan1_manual=1", "fan1_output=4158", "fan2_output=2002",
                                         "fan2_manual=1", "fan2_output=3850"}));
    EXPECT_EQ(writtenBy({{fanMode, {0, 0}}, {fanMode, {1, 0}}}), system);
    EXPECT_EQ(tree->value("FS! "), 0);
    EXPECT_EQ(tree->value("F0Mn"), 2160);
}

TEST_F(HelperOnApplesmc, EveryRestorePathLeavesTheMaskClear)
{
    // Forced when the daemon starts (it crashed, or the machine booted with the bits set).
    EXPECT_TRUE(tree->setValue("FS! ", 3));
    makeDaemon();
    EXPECT_EQ(tree->value("FS! "), 0);
    EXPECT_EQ(lastRestore()["fans"], nlohmann::json::array({0, 1}));

    // The client that forced a fan ends.
    const pid_t child = HelperTest::waitingChild();
    ASSERT_GE(child, 0);
    HelperTest::RecordingPeer other({child, ::getuid(), ::getgid()});
    ASSERT_TRUE(send(other, fanMode, {0, 1}));
    ASSERT_EQ(tree->value("FS! "), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(HelperTest::eventually([&] { return tree->value("FS! ") == 0; }, 1.0));

    // The daemon is stopped.
    ASSERT_TRUE(send(fanMode, {1, 1}));
    ASSERT_EQ(tree->value("FS! "), 2);
    daemon->terminate(SIGTERM);
    EXPECT_EQ(tree->value("FS! "), 0);
}

TEST_F(HelperOnApplesmc, SystemWhileTheMaskAnswersLateIsOkOnlyOnceTheDriverTookIt)
{
    // The first `times` reads of "FS! " time out (-1: until it answers again), from the first System click on.
    for (const int error : lateErrors)
        for (const int times : {1, 2, 3, 4, -1}) {
            SCOPED_TRACE(std::to_string(error) + " × " + std::to_string(times));
            restart();
            ASSERT_TRUE(send(fanMode, {0, 1}) && send(fanMode, {1, 1}));
            ASSERT_EQ(mask(), 3);
            tree->refuseData("FS! ", error, times);
            for (const int fan : {0, 1}) {
                ASSERT_TRUE(send(fanMode, {fan, 0}));
                if (lastReply() == "") {
                    EXPECT_EQ(mask() >> fan & 1, 0) << "fan " << fan << " answered ok, still forced";
                }
                if (times < 0) {
                    EXPECT_EQ(lastReply(), "fan " + std::to_string(fan) + " could not be set to automatic");
                }
            }
            daemon->tick(); // a tick while it may still answer late changes nothing said
            tree->refuseData("FS! ", 0);
            daemon->tick();
            EXPECT_EQ(mask(), 0);
        }
    // The writes that did not land are told in a record of their own.
    EXPECT_EQ(lastRestore()["reason"], "retry");
}

TEST_F(HelperOnApplesmc, NoReplyIsOkWithoutTheDriversWriteWhicheverFanKeyAnswersLate)
{
    for (const char* key : {"FNum", "FS! ", "F0Ac", "F0Mn", "F0Mx", "F0Tg"})
        for (const int error : lateErrors)
            for (const int times : {1, 2, -1}) {
                SCOPED_TRACE(std::string(key) + " " + std::to_string(error) + " × " + std::to_string(times));
                restart();
                ASSERT_TRUE(send(fanMode, {1, 1})); // its bit stays whatever happens to fan 0
                ASSERT_EQ(lastReply(), "");
                tree->refuseData(key, error, times);
                ASSERT_TRUE(send(fanMode, {0, 1}));
                if (lastReply() == "") {
                    EXPECT_EQ(mask() & 1, 1);
                }
                ASSERT_TRUE(send(fanSpeed, {0, 3000}));
                if (lastReply() == "") {
                    EXPECT_EQ(tree->value("F0Tg"), 3000);
                }
                ASSERT_TRUE(send(fanMode, {0, 0}));
                if (lastReply() == "") {
                    EXPECT_EQ(mask() & 1, 0);
                }
                EXPECT_EQ(mask() >> 1 & 1, 1);
                // Once it answers, fan 0 is automatic by the next tick; fan 1 is still forced.
                tree->refuseData(key, 0);
                machine.clock.advance(61);
                daemon->tick();
                EXPECT_EQ(mask(), 2);
            }
}

TEST_F(HelperOnApplesmc, AMaskReadThatTimedOutIsReadAgainByTheNextRequestAtOnce)
{
    for (const int error : lateErrors) {
        SCOPED_TRACE(error);
        restart();
        ASSERT_TRUE(send(fanMode, {0, 1}) && send(fanMode, {1, 1}));
        tree->refuseData("FS! ", error, 1);
        ASSERT_TRUE(send(fanMode, {0, 0}));
        // The user clicks again before any retry was due: the driver answers, the mask is written.
        ASSERT_TRUE(send(fanMode, {0, 0}));
        EXPECT_EQ(lastReply(), "");
        EXPECT_EQ(mask(), 2);
    }
}

TEST_F(HelperOnApplesmc, ForcingAFanWhileTheMaskAnswersLateNeverClearsAnothersBit)
{
    for (const int error : lateErrors)
        for (const int times : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(error) + " × " + std::to_string(times));
            restart();
            ASSERT_TRUE(send(fanMode, {0, 1}));
            ASSERT_EQ(mask(), 1);
            tree->refuseData("FS! ", error, times);
            ASSERT_TRUE(send(fanMode, {1, 1}));
            EXPECT_EQ(mask() & 1, 1);
            EXPECT_EQ(lastReply() == "", mask() == 3) << *lastReply();
            ASSERT_TRUE(send(fanMode, {1, 1}));
            EXPECT_EQ(lastReply(), "");
            EXPECT_EQ(mask(), 3);
        }
}

TEST_F(HelperOnApplesmc, TheFansOfAClientThatQuitWhileTheMaskAnswersLateGoAutomaticOnceItAnswers)
{
    for (const int error : lateErrors) {
        SCOPED_TRACE(error);
        restart();
        const pid_t child = HelperTest::waitingChild();
        ASSERT_GE(child, 0);
        HelperTest::RecordingPeer other({child, ::getuid(), ::getgid()});
        ASSERT_TRUE(send(other, fanMode, {0, 1}));
        ASSERT_EQ(mask(), 1);
        const auto restores = HelperTest::logRecords("restore").size();
        tree->refuseData("FS! ", error);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(HelperTest::eventually([&] { return HelperTest::logRecords("restore").size() > restores; }));
        EXPECT_EQ(lastRestore()["fans"], nlohmann::json::array());
        daemon->tick();
        EXPECT_EQ(mask(), 1);
        tree->refuseData("FS! ", 0);
        daemon->tick();
        EXPECT_EQ(mask(), 0);
        EXPECT_EQ(lastRestore()["fans"], nlohmann::json::array({0}));
    }
}

TEST_F(HelperOnApplesmc, AtStartEveryFanIsSetAutomaticOnceTheMaskAnswers)
{
    for (const int error : lateErrors) {
        SCOPED_TRACE(error);
        // Forced when the daemon starts, the mask not answering; a tick while it still does not.
        restart([&](auto& driver) {
            ASSERT_TRUE(driver.setValue("FS! ", 3));
            driver.refuseData("FS! ", error);
        });
        daemon->tick();
        EXPECT_EQ(mask(), 3);
        tree->refuseData("FS! ", 0);
        daemon->tick();
        EXPECT_EQ(mask(), 0);
        EXPECT_EQ(lastRestore()["fans"], nlohmann::json::array({0, 1}));
    }
}

TEST_F(HelperOnApplesmc, TheRestoreStepTriesAgainWhileTheDriverRefuses)
{
    for (const double answersAfter : {0.35, 5.0}) {
        SCOPED_TRACE(answersAfter);
        ASSERT_TRUE(tree->setValue("FS! ", 3));
        tree->refuseData("FS! ", ETIMEDOUT);
        Aerlo::FanWriter writer(machine.registry);
        EXPECT_EQ(writer.restoreAutomatic(false), std::vector<int> {});
        const double start = machine.clock.now();
        std::vector<double> waits;
        const auto restored = writer.retryPendingFor(0.6, [&](double seconds) {
            waits.push_back(seconds);
            machine.clock.advance(seconds);
            if (machine.clock.now() - start >= answersAfter - 1e-9)
                tree->refuseData("FS! ", 0);
        });
        if (answersAfter < 0.6) {
            EXPECT_EQ(restored, (std::vector<int> {0, 1}));
            EXPECT_EQ(mask(), 0);
            EXPECT_EQ(waits.size(), 4u);
        } else {
            // For as long as it may: the daemon started next goes on.
            EXPECT_EQ(restored, std::vector<int> {});
            EXPECT_EQ(waits.size(), 6u);
            EXPECT_TRUE(writer.hasPending());
            tree->refuseData("FS! ", 0);
            EXPECT_EQ(writer.retryPending(), (std::vector<int> {0, 1}));
        }
    }
}

TEST_F(HelperOnMacPro, TheRestoreWritesEveryModeKeyWithoutReadingItFirst)
{
    for (const int error : lateErrors) {
        SCOPED_TRACE(error);
        daemon.reset();
        useTree(std::make_shared<SMCSim::FakeApplesmcTree>(loadProfile("macpro-intel-4fan"),
                                                           SMCSim::FakeApplesmcTree::Options {.t2FanSupport = true}));
        ASSERT_TRUE(tree->setValue("F0Md", 1));
        ASSERT_TRUE(tree->setValue("F2Md", 1));
        tree->refuseData("F0Md", error);
        makeDaemon();
        EXPECT_EQ(tree->value("F0Md"), 0);
        EXPECT_EQ(tree->value("F2Md"), 0);
        // Said done once fan 0's mode reads back so.
        EXPECT_EQ(lastRestore()["fans"], nlohmann::json::array({2}));
        tree->refuseData("F0Md", 0);
        daemon->tick();
        EXPECT_EQ(lastRestore()["reason"], "retry");
        EXPECT_EQ(lastRestore()["fans"], nlohmann::json::array({0}));

        // A signal, the same.
        ASSERT_TRUE(send(fanMode, {1, 1}));
        tree->refuseData("F1Md", error);
        daemon->terminate(SIGTERM);
        EXPECT_EQ(tree->value("F1Md"), 0);
        tree->refuseData("F1Md", 0);
    }
}

TEST_F(HelperOnApplesmc, AFanNameOrCountNotGivenWhileTheMapIsBuiltNeverMeansNoFans)
{
    for (const int error : lateErrors) {
        SCOPED_TRACE(error);
        // The name of fan 0's speed key not given, and not at the first request either.
        restart([&](auto& driver) { driver.refuseEntry("F0Ac", error); });
        ASSERT_TRUE(send(fanMode, {0, 1}));
        EXPECT_EQ(lastReply()->find("no fans"), std::string::npos) << *lastReply();
        EXPECT_EQ(lastReply() == "", mask() == 1);
        tree->refuseEntry("F0Ac", 0);
        ASSERT_TRUE(send(fanMode, {1, 1}));
        EXPECT_EQ(lastReply(), "");
        ASSERT_TRUE(send(fanSpeed, {1, 3000}));
        EXPECT_EQ(lastReply(), "");

        // "FNum" not read: the fans are written all the same, as soon as it reads.
        restart([&](auto& driver) { driver.refuseData("FNum", error); });
        tree->refuseData("FNum", 0);
        machine.clock.advance(1);
        tree->clearWrites();
        ASSERT_TRUE(send(fanMode, {0, 1}));
        EXPECT_EQ(lastReply(), "");
        ASSERT_TRUE(send(fanSpeed, {0, 3000}));
        EXPECT_EQ(lastReply(), "");
        ASSERT_TRUE(send(fanMode, {0, 0}));
        EXPECT_EQ(lastReply(), "");
        EXPECT_EQ(tree->writtenFiles(),
                  (Files {"fan1_output=2160", "fan1_manual=1", "fan1_output=3000", "fan1_manual=0"}));
    }
}
