// The applesmc transport on fake driver trees of real key tables: the driver's refusals, the writes
// that have a route (and only those, within the fan's range), refused keys, the fans' restore.

#include "Classes/Sensors/SMC.h"
#include "Platform/Foundation/ManualClock.h"
#include "Platform/SMC/ApplesmcTransport.h"
#include "Platform/SMC/SMCEndpoint.h"
#include "Platform/SMC/SocketSmcProtocol.h"
#include "Platform/SMC/SysfsApplesmcFiles.h"
#include "tests/SMC/SimMachine.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/SMC/FakeApplesmcTree.h"
#include "tests/Support/SMC/FakeMacsmcHwmonTree.h"
#include "tests/Support/TempRoot.h"
#include "tests/Support/TestAccess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

using Aerlo::FanMode;
using Aerlo::SMC;
using Files = std::vector<std::string>;

namespace {

// An SMC client over the applesmc transport on the fake tree of a key table, on a manual clock. `beforeOpen`
// changes the tree before the client's connection opens (and the transport maps the keys).
struct ApplesmcMachine {
    using Change = std::function<void(SMCSim::FakeApplesmcTree&)>;

    // Members are initialised in declaration order, so the clock and tree exist before the
    // transport that takes them, and the transport exists before smc. The transport is given
    // *clock, and the tests advance this clock to move its retry timing.
    std::shared_ptr<Foundation::ManualClock> clock = std::make_shared<Foundation::ManualClock>();
    std::shared_ptr<SMCSim::FakeApplesmcTree> tree;
    std::shared_ptr<IOKit::ApplesmcTransport> transport;
    std::unique_ptr<SMC> smc;

    // An empty indexLock path is the default. privileged is handed to the transport as is, apart
    // from the tree's own root option.
    ApplesmcMachine(SMCKeys::KeyTable keys, SMCSim::FakeApplesmcTree::Options options, bool privileged,
                    const Change& beforeOpen = {}, std::filesystem::path indexLock = {})
        : tree(std::make_shared<SMCSim::FakeApplesmcTree>(std::move(keys), options)),
          transport(std::make_shared<IOKit::ApplesmcTransport>(
              tree, privileged, IOKit::ApplesmcTransport::Driver::applesmc, std::move(indexLock), *clock)),
          smc(opened(*tree, transport, beforeOpen))
    {
    }
    // Builds the tree from a named profile's key table, with no index lock path.
    explicit ApplesmcMachine(const std::string& profile, SMCSim::FakeApplesmcTree::Options options = {},
                             bool privileged = true, const Change& beforeOpen = {})
        : ApplesmcMachine(loadProfile(profile).keys, options, privileged, beforeOpen)
    {
    }

    static std::unique_ptr<SMC> opened(SMCSim::FakeApplesmcTree& tree,
                                       const std::shared_ptr<IOKit::ApplesmcTransport>& transport,
                                       const Change& beforeOpen)
    {
        // beforeOpen runs before the SMC is made, because making it through
        // ServiceRegistry::withSMC opens the connection whose transport maps the keys; a change
        // made later would meet an already mapped tree.
        if (beforeOpen)
            beforeOpen(tree);
        return std::make_unique<SMC>(IOKit::ServiceRegistry::withSMC(transport));
    }
};

// Every key either client lists, with the values that differ between them.
std::vector<std::string> differences(SMC& actual, SMC& expected)
{
    // The union of both key lists, so a key that only one client lists is still read from both.
    std::set<std::string> keys;
    for (SMC* smc : {&actual, &expected})
        for (const auto& key : smc->getAllKeys())
            keys.insert(key);
    std::vector<std::string> wrong;
    for (const auto& key : keys)
        if (actual.getValue(key) != expected.getValue(key))
            wrong.push_back(key);
    return wrong;
}

} // namespace

TEST(FakeApplesmcTree, RefusesWhatTheDriverRefuses)
{
    SMCSim::FakeApplesmcTree tree(loadProfile("mbp-intel-2fan"));
    // key_count gives 719, so indexes 0 to 718 are valid. 719 and non-numbers are refused with
    // EINVAL, while 718 with a trailing newline is taken.
    const auto count = tree.read("key_count").bytes;
    EXPECT_EQ(count, "719\n");
    EXPECT_EQ(tree.write("key_at_index", "719"), EINVAL);
    EXPECT_EQ(tree.write("key_at_index", "x"), EINVAL);
    EXPECT_EQ(tree.write("key_at_index", "718\n"), 0);
    // An output of 16384 is refused, while 3000 is accepted and read back with a newline. fan1_max
    // is read-only (EACCES), and a third fan on a two-fan machine has no file (ENOENT).
    EXPECT_EQ(tree.write("fan1_output", "16384"), EINVAL);
    EXPECT_EQ(tree.write("fan1_output", "3000"), 0);
    EXPECT_EQ(tree.read("fan1_output").bytes, "3000\n");
    EXPECT_EQ(tree.write("fan1_max", "3000"), EACCES);
    EXPECT_EQ(tree.write("fan3_output", "3000"), ENOENT);
    EXPECT_EQ(tree.read("fan1_label").bytes, "Left side  \n");

    // The type keeps its trailing space.
    for (std::uint32_t index = 0;; ++index) {
        ASSERT_EQ(tree.write("key_at_index", std::to_string(index)), 0);
        if (tree.read("key_at_index_name").bytes == "FNum\n") {
            EXPECT_EQ(tree.read("key_at_index_type").bytes, "ui8 \n");
            EXPECT_EQ(tree.read("key_at_index_data").bytes, std::string(1, '\2'));
            break;
        }
    }

    // "flt " fan keys: two bytes expected, four found, unless the driver knows T2 Macs.
    SMCSim::FakeApplesmcTree mainline(loadProfile("mba-intel-t2-1fan"));
    // Without t2FanSupport the fan input cannot be read and the output cannot be written; with it,
    // the same table's fan reads 2702.
    EXPECT_EQ(mainline.read("fan1_input").error, EINVAL);
    EXPECT_EQ(mainline.write("fan1_output", "3000"), EINVAL);
    SMCSim::FakeApplesmcTree patched(loadProfile("mba-intel-t2-1fan"), {.t2FanSupport = true});
    EXPECT_EQ(patched.read("fan1_input").bytes, "2702\n");

    SMCSim::FakeApplesmcTree user(loadProfile("mbp-intel-2fan"), {.root = false});
    EXPECT_EQ(user.write("key_at_index", "1"), EACCES);
}

TEST(ApplesmcTransport, OnlyRoutedWritesWithinTheFansRangeReachTheDriver)
{
    ApplesmcMachine mac("mbp-intel-2fan"); // fpe2 fans 2160…6156 and 2000…5700, "FS! "
    mac.smc->setFanSpeed(0, 3000);
    mac.smc->setFanMode(1, FanMode::forced);
    mac.smc->setFanMode(0, FanMode::forced);
    // Files are numbered from 1 and written in call order: fan 0's speed goes to fan1_output, then
    // fan 1 and fan 0 are forced through their manual files.
    EXPECT_EQ(mac.tree->writtenFiles(), (Files {"fan1_output=3000", "fan2_manual=1", "fan1_manual=1"}));
    // The forced bits show in FS!: fan 0 as 1 and fan 1 as 2, together 3.
    EXPECT_EQ(mac.smc->getValue("FS! "), 3);
    EXPECT_EQ(mac.smc->getValue("F0Tg"), 3000);
    mac.tree->clearWrites();
    mac.smc->resetFanControl(); // one bit per write
    EXPECT_EQ(mac.tree->writtenFiles(), (Files {"fan1_manual=0", "fan2_manual=0"}));
    mac.tree->clearWrites();

    // Fan 0's range is 2160…6156: one above the top and one below the bottom are refused before
    // anything is written.
    EXPECT_EQ(mac.smc->writeFpe2("F0Tg", 6157), IOKit::kIOReturnBadArgument);
    EXPECT_EQ(mac.smc->writeFpe2("F0Tg", 2159), IOKit::kIOReturnBadArgument);
    EXPECT_EQ(mac.smc->writeFpe2("F0Mn", 2000), IOKit::kIOReturnBadArgument); // below the minimum read at open
    EXPECT_EQ(mac.smc->writeFpe2("F0Mn", 2500), IOKit::kIOReturnSuccess);
    // F0Mx has no writable file, like fan1_max, and TC0P has no route at all, so both come back as
    // not privileged.
    EXPECT_EQ(mac.smc->writeFpe2("F0Mx", 5000), IOKit::kIOReturnNotPrivileged);
    EXPECT_EQ(mac.smc->writeFpe2("F2Tg", 3000), IOKit::kIOReturnSuccess); // no such key: nothing written
    EXPECT_EQ(mac.smc->write("TC0P", 2, {}), IOKit::kIOReturnNotPrivileged);
    std::array<std::uint8_t, 32> threeFans {0, 7};
    // The value 7 sets bits for three fans on a two-fan machine.
    EXPECT_EQ(mac.smc->write("FS! ", 2, threeFans), IOKit::kIOReturnBadArgument);
    // Of all these calls, only the minimum of 2500 reached the tree.
    EXPECT_EQ(mac.tree->writtenFiles(), (Files {"fan1_min=2500"}));

    ApplesmcMachine user("mbp-intel-2fan", {}, false);
    EXPECT_EQ(user.smc->writeFpe2("F0Tg", 3000), IOKit::kIOReturnNotPrivileged);
    // Unprivileged, the write is refused and the tree records no attempt at all, not even a failed
    // one.
    EXPECT_TRUE(user.tree->writes().empty());
}

TEST(ApplesmcTransport, T2FansGoThroughTheirModeKeyAndFloatTargets)
{
    ApplesmcMachine patched("mba-intel-t2-1fan", {.t2FanSupport = true}); // flt 2700…8000, "F0Md", no "FS! "
    patched.smc->setFanMode(0, FanMode::forced);
    patched.smc->setFanSpeed(0, 4000);
    // T2 fans are forced through their own manual file and then take the float target; F0Md and
    // F0Tg read back what was written.
    EXPECT_EQ(patched.tree->writtenFiles(), (Files {"fan1_manual=1", "fan1_output=4000"}));
    EXPECT_EQ(patched.smc->getValue("F0Md"), 1);
    EXPECT_EQ(patched.smc->getValue("F0Tg"), 4000);

    // A mainline driver refuses the four-byte keys: the write fails, nothing changes.
    ConsoleCapture console;
    ApplesmcMachine mainline("mba-intel-t2-1fan");
    const auto before = mainline.smc->getValue("F0Tg");
    mainline.smc->setFanSpeed(0, 4000);
    // The attempt is made and recorded with the driver's EINVAL, which the client reports as a bad
    // argument in one console line.
    EXPECT_EQ(mainline.tree->writes(),
              (std::vector<SMCSim::FakeApplesmcTree::Write> {{"fan1_output", "4000", EINVAL}}));
    EXPECT_EQ(mainline.smc->getValue("F0Tg"), before);
    EXPECT_EQ(console.lines(), (Files {"写入时出错: " + SMC::errorText(IOKit::kIOReturnBadArgument)}));
}

TEST(ApplesmcTransport, AKeyTheDriverCannotGiveIsAbsentAfterOneLine)
{
    ApplesmcMachine mac("mbp-intel-2fan");
    ConsoleCapture console;
    // EINVAL from the driver is taken as final. Three reads a minute apart each come back absent,
    // and the key stays absent even once the driver gives data again, with a single error line.
    mac.tree->refuseData("TC0P", EINVAL);
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_FALSE(mac.smc->getValue("TC0P"));
        mac.clock->advance(60);
    }
    mac.tree->refuseData("TC0P", 0);
    EXPECT_FALSE(mac.smc->getValue("TC0P"));
    EXPECT_EQ(console.lines(), (Files {"Error read(TC0P): " + SMC::errorText(IOKit::kIOReturnBadArgument)}));
}

TEST(ApplesmcTransport, AKeyThatTimesOutIsTriedAgainLessOftenWithALineEachWay)
{
    // A timeout (EIO) is reported with the I/O-error text. Both the index path (root) and the
    // named files (not root) are run.
    const std::string timeout = SMC::errorText(IOKit::kIOReturnIOError);
    for (const bool root : {true, false}) {
        SCOPED_TRACE(root ? "index" : "named files");
        ApplesmcMachine mac("mbp-intel-2fan", {.root = root}, root);
        ConsoleCapture console;
        // The SMC answers late once, on the first read of each.
        mac.tree->refuseData("TC0P", EIO);
        mac.tree->refuseData("F0Ac", EIO);
        EXPECT_FALSE(mac.smc->getValue("TC0P"));
        EXPECT_FALSE(mac.smc->getValue("F0Ac"));
        mac.tree->refuseData("TC0P", 0);
        mac.tree->refuseData("F0Ac", 0);
        // Half a second is not enough; the first retry comes one second after the failure.
        mac.clock->advance(0.5);
        EXPECT_FALSE(mac.smc->getValue("TC0P")); // not tried yet
        mac.clock->advance(0.5);
        EXPECT_NEAR(mac.smc->getValue("TC0P").value_or(0), *mac.tree->value("TC0P"), 0.25);
        EXPECT_EQ(mac.smc->getValue("F0Ac"), std::round(*mac.tree->value("F0Ac")));
        EXPECT_EQ(console.lines(), (Files {"Error read(TC0P): " + timeout, "Error read(F0Ac): " + timeout,
                                           "The SMC key TC0P reads again.", "The SMC key F0Ac reads again."}));

        // A key that keeps failing for a minute, read every second: tried after 1, 2, 4 … seconds.
        console.clear();
        const auto before = mac.tree->operations();
        ASSERT_TRUE(mac.smc->getValue("TC0P"));
        // perRead is how many tree operations one good read costs, so the operations counted while
        // failing give the number of attempts.
        const auto perRead = mac.tree->operations() - before;
        mac.tree->refuseData("TC0P", EBUSY);
        const auto failing = mac.tree->operations();
        for (int second = 0; second < 60; ++second, mac.clock->advance(1))
            EXPECT_FALSE(mac.smc->getValue("TC0P"));
        // Gaps double from 1 s, giving attempts at 0, 1, 3, 7, 15 and 31 s. The next is due at 31
        // + 32 = 63 s, past the last read at 59 s.
        EXPECT_EQ(mac.tree->operations() - failing, 6 * perRead); // at 0, 1, 3, 7, 15 and 31 s
        mac.tree->refuseData("TC0P", 0);
        // At 60 s the data is back but the key is not due until 63 s, so it is still absent. At 63
        // s it reads, with one error line and one recovery line for the whole run.
        EXPECT_FALSE(mac.smc->getValue("TC0P"));
        mac.clock->advanceTo(mac.clock->now() + 3); // 63 s
        EXPECT_TRUE(mac.smc->getValue("TC0P"));
        EXPECT_EQ(console.lines(), (Files {"Error read(TC0P): " + timeout, "The SMC key TC0P reads again."}));
    }
}

TEST(ApplesmcTransport, AKeyMapBuiltWhileTheSMCDidNotAnswerIsCompletedAtTheNextExchanges)
{
    const std::array<std::uint8_t, 32> automatic {};
    for (const int error : {EIO, EBUSY, ETIMEDOUT}) {
        SCOPED_TRACE(error);
        ConsoleCapture console;
        // A fan's speed key whose name the SMC did not give: the fan count stands, the key comes later.
        ApplesmcMachine named("mbp-intel-2fan", {}, true, [&](auto& tree) { tree.refuseEntry("F0Ac", error); });
        const auto generation = named.transport->generation();
        EXPECT_EQ(named.smc->getValue("FNum"), 2);
        EXPECT_FALSE(named.smc->getValue("F0Ac")); // still not given at the next exchange
        // A target write works without F0Ac in the map and goes to fan1_output.
        EXPECT_EQ(named.smc->writeFpe2("F0Tg", 3000), IOKit::kIOReturnSuccess);
        named.tree->refuseEntry("F0Ac", 0);
        EXPECT_EQ(named.smc->getValue("FNum"), 2); // the exchange that finds it
        // The changed generation shows that the map was completed, and F0Ac now reads the tree's
        // value.
        EXPECT_NE(named.transport->generation(), generation);
        EXPECT_EQ(named.smc->getValue("F0Ac"), named.tree->value("F0Ac"));
        EXPECT_EQ(named.tree->writtenFiles(), Files {"fan1_output=3000"});

        // "FNum" not read: the fans the driver made files for are written meanwhile.
        ApplesmcMachine counted("mbp-intel-2fan", {}, true, [&](auto& tree) {
            ASSERT_TRUE(tree.setValue("FS! ", 3));
            tree.refuseData("FNum", error);
        });
        // FNum is absent, not 0, yet writes still reach the fans that have files. F1Tg goes to
        // fan2_output, and the zero FS! bytes clear both manual bits, fan 1 then fan 2.
        EXPECT_FALSE(counted.smc->getValue("FNum")); // never 0 fans
        EXPECT_EQ(counted.smc->writeFpe2("F1Tg", 3000), IOKit::kIOReturnSuccess);
        EXPECT_EQ(counted.smc->write("FS! ", 2, automatic), IOKit::kIOReturnSuccess);
        EXPECT_EQ(counted.tree->writtenFiles(), (Files {"fan2_output=3000", "fan1_manual=0", "fan2_manual=0"}));
        counted.tree->refuseData("FNum", 0);
        // FNum reads again once the one-second retry delay has passed.
        counted.clock->advance(1);
        EXPECT_EQ(counted.smc->getValue("FNum"), 2);
        // Every errno in the list gives the I/O-error text, and the missing F0Ac entry of the
        // first machine added no line.
        EXPECT_EQ(console.lines(), (Files {"Error read(FNum): " + SMC::errorText(IOKit::kIOReturnIOError),
                                           "The SMC key FNum reads again."}));
    }
}

TEST(ApplesmcTransport, AKeyCountOtherThanTheDriversIsSaidOnceAndBuildsNothingAgain)
{
    ConsoleCapture console;
    ApplesmcMachine mac("mbp-intel-2fan", {}, true, [](auto& tree) { tree.setKeyCount(720); }); // "#KEY" 719
    const auto generation = mac.transport->generation();
    const auto before = mac.tree->operations();
    for (int tick = 0; tick < 20; ++tick)
        EXPECT_EQ(mac.smc->getValue("#KEY"), 719);
    // Twenty reads cost at most three operations each and leave the generation unchanged, so the
    // mismatch does not start a new mapping on every read.
    EXPECT_LE(mac.tree->operations() - before, 20u * 3);
    EXPECT_EQ(mac.transport->generation(), generation);
    EXPECT_EQ(console.lines(), Files {"#KEY counts 719 keys, the applesmc driver 720: the driver's are listed."});

    // The driver's own count changing: its table changed, and is mapped once more.
    mac.tree->setKeyCount(std::nullopt);
    EXPECT_EQ(mac.smc->getValue("#KEY"), 719);
    const auto rebuilt = mac.transport->generation();
    EXPECT_NE(rebuilt, generation);
    EXPECT_EQ(mac.smc->getValue("#KEY"), 719);
    EXPECT_EQ(mac.transport->generation(), rebuilt);
    EXPECT_EQ(console.lines().size(), 1u);
}

TEST(ApplesmcTransport, AManualBitThatTimesOutWhileTheFilesAreMappedIsReadAgain)
{
    for (const int error : {EIO, EBUSY, ETIMEDOUT}) {
        SCOPED_TRACE(error);
        ApplesmcMachine user("mbp-intel-2fan", {.root = false}, false, [&](auto& tree) {
            ASSERT_TRUE(tree.setValue("FS! ", 3));
            // The refusal falls on FS! while the named files are mapped at open; the bits still
            // read 3, so that read was tried again.
            tree.refuseData("FS! ", error, 1);
        });
        EXPECT_EQ(user.smc->getValue("FS! "), 3);
    }
}

TEST(ApplesmcTransport, AnIndexLockThatCannotBeTakenLeavesTheIndexAlone)
{
    TempRoot root;
    ConsoleCapture console;
    const auto failing = [](int, int) {
        errno = ENOLCK;
        return -1;
    };
    // The lock file path lies in a fresh temporary folder, so the file itself can be opened and
    // only flock is replaced.
    ApplesmcMachine mac(loadProfile("mbp-intel-2fan").keys, {}, true, {}, root.path() / "index.lock");
    ASSERT_TRUE(mac.smc->getValue("TC0P"));
    // The hook stays in place until it is set back to nullptr, as each half here does.
    TestAccess::setFlockForTesting<IOKit::ApplesmcIndexLock>(failing);
    const auto before = mac.tree->operations();
    for (int second = 0; second < 3; ++second, mac.clock->advance(1))
        EXPECT_FALSE(mac.smc->getValue("TC0P"));
    EXPECT_EQ(mac.tree->operations(), before); // not a file touched, the index first
    TestAccess::setFlockForTesting<IOKit::ApplesmcIndexLock>(nullptr);
    // Four more seconds pass the retry delay that the failures built up, and the read succeeds
    // with the real flock.
    mac.clock->advance(4);
    EXPECT_TRUE(mac.smc->getValue("TC0P"));

    // A map begun while the lock cannot be taken is begun again, once it can.
    TestAccess::setFlockForTesting<IOKit::ApplesmcIndexLock>(failing);
    ApplesmcMachine later(loadProfile("mbp-intel-2fan").keys, {}, true, {}, root.path() / "index.lock");
    // With the lock failing while the transport maps, the client gets no connection (0) and the
    // tree sees a single operation.
    EXPECT_EQ(later.smc->conn, 0u);
    EXPECT_EQ(later.tree->operations(), 1u); // key_count
    TestAccess::setFlockForTesting<IOKit::ApplesmcIndexLock>(nullptr);
    // Once flock works, a new client over the same transport begins the map again and reads.
    SMC again(IOKit::ServiceRegistry::withSMC(later.transport));
    EXPECT_TRUE(again.getValue("TC0P"));
}

TEST(ApplesmcTransport, AReloadedDriverWithAnotherTableIsMappedAfresh)
{
    ConsoleCapture console;
    for (const char* name :
         {"imac-intel-1fan", "macpro-intel-4fan", "mba-intel-t2-1fan", "mbp-intel-2fan", "mini-intel-t2-1fan",
          "mba-m1-nofan", "mbp-m1pro-2fan", "mbp-m3max-2fan", "mbp-m4pro-2fan", "mini-m2-1fan", "mini-m4-1fan"})
        for (const bool root : {true, false}) {
            SCOPED_TRACE(std::string(name) + (root ? " index" : " named files"));
            const auto keys = loadProfile(name).keys;
            ApplesmcMachine mac(keys, {.root = root}, root);
            for (const auto& key : mac.smc->getAllKeys())
                static_cast<void>(mac.smc->getValue(key)); // what the client learnt of the first table
            const auto generation = mac.transport->generation();

            // The first temperature gone (the first the files number, where there are "sp78" ones), one more
            // in: as many keys, most of them at another index.
            auto changed = keys;
            // first points into keys, not changed, so removing its key from changed leaves it
            // valid; added is copied before the removal.
            const auto& entries = keys.entries();
            auto first = std::find_if(entries.begin(), entries.end(),
                                      [](const auto& entry) { return entry.key[0] == 'T' && entry.type == "sp78"; });
            if (first == entries.end())
                first =
                    std::find_if(entries.begin(), entries.end(), [](const auto& entry) { return entry.key[0] == 'T'; });
            ASSERT_NE(first, entries.end());
            auto added = *first;
            added.key = "TZ9Z";
            // TZ9Z gets the removed key's entry with bit 6 of its second byte flipped, so its
            // value differs from the removed key's.
            added.bytes[1] ^= 0x40;
            ASSERT_TRUE(changed.remove(first->key));
            changed.upsert(added);
            mac.tree->reload(changed);
            // A client built fresh on the changed table is the reference: the reloaded client must
            // read every key the same way and must have a new generation.
            ApplesmcMachine fresh(changed, {.root = root}, root);
            EXPECT_EQ(differences(*mac.smc, *fresh.smc), Files {});
            EXPECT_NE(mac.transport->generation(), generation);
        }

    // Files that go and come back with the first table.
    ApplesmcMachine mac("mbp-intel-2fan");
    const auto keys = loadProfile("mbp-intel-2fan").keys;
    auto changed = keys;
    ASSERT_TRUE(changed.remove("TB0T"));
    mac.tree->reload(changed);
    // Removing TB0T makes it absent and unloading makes everything absent. Reloading the first
    // table brings all keys back, TB0T included.
    ASSERT_FALSE(mac.smc->getValue("TB0T"));
    mac.tree->unload();
    EXPECT_FALSE(mac.smc->getValue("TC0P"));
    mac.tree->reload(keys);
    ApplesmcMachine fresh("mbp-intel-2fan");
    EXPECT_EQ(differences(*mac.smc, *fresh.smc), Files {});
    EXPECT_TRUE(mac.smc->getValue("TB0T"));
}

TEST(ApplesmcTransport, AFanCountBeyondTheFanKeysListsTheFansFound)
{
    auto keys = loadProfile("mbp-intel-2fan").keys;
    ASSERT_TRUE(keys.setValue("FNum", 3));
    for (const bool root : {true, false}) {
        SCOPED_TRACE(root ? "index" : "named files");
        ConsoleCapture console;
        ApplesmcMachine mac(keys, {.root = root}, root);
        // FNum says 3, but only two fans have keys: 2 is listed, F1Ac exists and F2Ac does not.
        EXPECT_EQ(mac.smc->getValue("FNum"), 2);
        EXPECT_TRUE(mac.smc->getValue("F1Ac"));
        EXPECT_FALSE(mac.smc->getValue("F2Ac"));
        std::array<std::uint8_t, 32> threeFans {0, 4};
        // The value 4 is the third fan's bit. Root gets a bad argument, while without root the
        // write is refused as not privileged.
        EXPECT_EQ(mac.smc->write("FS! ", 2, threeFans),
                  root ? IOKit::kIOReturnBadArgument : IOKit::kIOReturnNotPrivileged);
        EXPECT_EQ(console.lines(), Files {"FNum counts 3 fans, 2 of them have keys: only those are listed."});
    }
}

TEST(ApplesmcTransport, RestoreClearsForcedFansAndPutsBackTheMinimumReadAtOpen)
{
    ApplesmcMachine mac("mbp-intel-2fan");
    mac.smc->setFanMode(1, FanMode::forced);
    ASSERT_EQ(mac.smc->writeFpe2("F0Mn", 3000), IOKit::kIOReturnSuccess);
    mac.tree->clearWrites();
    // restoreFans lists fans 0 and 1. Fan 0 has its minimum put back to 2160, the value read at
    // open, and fan 1 leaves forced mode.
    EXPECT_EQ(mac.transport->restoreFans(), (std::vector<int> {0, 1}));
    EXPECT_EQ(mac.tree->writtenFiles(), (Files {"fan1_min=2160", "fan2_manual=0"}));
    EXPECT_EQ(mac.smc->getValue("FS! "), 0);

    // A transport that wrote restores when it goes.
    mac.smc->setFanMode(0, FanMode::forced);
    mac.tree->clearWrites();
    // The old tree is kept here because assigning a new machine releases the old transport. Its
    // restore then shows in that tree: fan 1's manual bit is cleared and FS! is 0.
    const auto tree = mac.tree;
    mac = ApplesmcMachine("imac-intel-1fan");
    EXPECT_EQ(tree->writtenFiles(), (Files {"fan1_manual=0"}));
    EXPECT_EQ(tree->value("FS! "), 0);
}

TEST(SMCEndpointTest, TheRealDriverIsTheDefaultWhereItsDeviceExists)
{
    const std::string simulator = "socket:" + IOKit::SocketSmcProtocol::defaultSocketPath().string();
    // A null or empty spec picks applesmc when the second argument is true, and the simulator
    // socket otherwise. smcsim gives the socket in both cases shown, and inproc specs pass
    // through.
    EXPECT_EQ(IOKit::SMCEndpoint::specFor(nullptr, true), "applesmc");
    EXPECT_EQ(IOKit::SMCEndpoint::specFor("", true), "applesmc");
    EXPECT_EQ(IOKit::SMCEndpoint::specFor(nullptr, false), simulator);
    EXPECT_EQ(IOKit::SMCEndpoint::specFor("smcsim", true), simulator);
    EXPECT_EQ(IOKit::SMCEndpoint::specFor("inproc:mbp-intel-2fan", true), "inproc:mbp-intel-2fan");
    // With the third argument true, macsmc is chosen when the second is false, and applesmc still
    // wins when both are true.
    EXPECT_EQ(IOKit::SMCEndpoint::specFor(nullptr, false, true), "macsmc");
    EXPECT_EQ(IOKit::SMCEndpoint::specFor(nullptr, true, true), "applesmc");
    EXPECT_EQ(IOKit::SMCEndpoint::specFor("smcsim", false, true), simulator);
}

TEST(SysfsApplesmcFiles, TheHwmonFolderIsFoundByItsName)
{
    TempRoot root;
    for (const auto& [folder, name] : {std::pair {"hwmon0", "acpitz\n"}, {"hwmon1", "macsmc_hwmon\n"}}) {
        std::filesystem::create_directories(root.path() / folder);
        std::ofstream(root.path() / folder / "name") << name;
    }
    EXPECT_EQ(IOKit::SysfsApplesmcFiles::hwmonDirectory("macsmc_hwmon", root.path()), root.path() / "hwmon1");
    // The whole name must match once its newline is dropped, so macsmc does not pick macsmc_hwmon.
    EXPECT_EQ(IOKit::SysfsApplesmcFiles::hwmonDirectory("macsmc", root.path()), std::nullopt);
}

TEST(SysfsApplesmcFiles, AnHwmonFolderThatGoesIsFoundAgainByItsNameNeverByItsNumber)
{
    TempRoot root;
    const auto folder = [&](const char* name, const char* driver, const char* speed) {
        std::filesystem::create_directories(root.path() / name);
        std::ofstream(root.path() / name / "name") << driver << "\n";
        std::ofstream(root.path() / name / "fan1_input") << speed << "\n";
    };
    folder("hwmon0", "acpitz", "100");
    folder("hwmon1", "macsmc_hwmon", "1206");
    const auto files = IOKit::SysfsApplesmcFiles::hwmon("macsmc_hwmon", root.path());
    ASSERT_TRUE(files);
    SMC smc(IOKit::ServiceRegistry::withSMC(
        std::make_shared<IOKit::ApplesmcTransport>(files, false, IOKit::ApplesmcTransport::Driver::macsmcHwmon)));
    EXPECT_EQ(smc.getValue("F0Ac"), 1206);

    // Loaded again under another number; another device's folder takes the old one (made while it still
    // exists, as sysfs never gives a new folder a number just freed).
    folder("hwmon3", "macsmc_hwmon", "2200");
    folder("next", "nvme", "9999");
    std::filesystem::remove_all(root.path() / "hwmon1");
    std::filesystem::rename(root.path() / "next", root.path() / "hwmon1");
    // The read follows the name to hwmon3 (2200), not the number to the nvme folder now at hwmon1
    // (9999).
    EXPECT_EQ(smc.getValue("F0Ac"), 2200);

    // Gone: nothing is read, until it comes back.
    std::filesystem::remove_all(root.path() / "hwmon3");
    EXPECT_EQ(smc.getValue("F0Ac"), std::nullopt);
    // With no folder of that name, reads are absent and the client reports an outage until one
    // appears again, here as hwmon5.
    EXPECT_TRUE(smc.outage());
    folder("hwmon5", "macsmc_hwmon", "1800");
    EXPECT_EQ(smc.getValue("F0Ac"), 1800);
    EXPECT_FALSE(IOKit::SysfsApplesmcFiles::hwmon("macsmc", root.path()));
}

TEST(ApplesmcTransport, HwmonChannelsReadInTheirKeysUnits)
{
    // Channel files as the driver gives them: milli-degrees, microwatts, whole RPM.
    struct Files : IOKit::ApplesmcFiles {
        Contents read(std::string_view name) override
        {
            static const std::map<std::string_view, std::string> files {
                {"name", "macsmc_hwmon\n"},     {"temp1_label", "NAND Flash Temperature\n"},
                {"temp1_input", "-1250\n"},     {"temp2_label", "Something Else\n"},
                {"temp2_input", "40000\n"},     {"power1_label", "Total System Power\n"},
                {"power1_input", "12500000\n"}, {"fan1_input", "1206\n"},
                {"fan1_max", "5779\n"}};
            const auto found = files.find(name);
            // Any file not in the map is missing (ENOENT), and every write is refused with EACCES.
            return found == files.end() ? Contents {ENOENT, {}} : Contents {0, found->second};
        }
        int write(std::string_view, std::string_view) override { return EACCES; }
    };
    SMC smc(IOKit::ServiceRegistry::withSMC(std::make_shared<IOKit::ApplesmcTransport>(
        std::make_shared<Files>(), true, IOKit::ApplesmcTransport::Driver::macsmcHwmon)));
    // −1250 milli-degrees is −1.25 and 12500000 microwatts is 12.5 W. Fan values pass through, and
    // with no fan1_min file F0Mn is absent.
    EXPECT_EQ(smc.getValue("TH0x"), -1.25);
    EXPECT_EQ(smc.getValue("PSTR"), 12.5);
    EXPECT_EQ(smc.getValue("F0Ac"), 1206);
    EXPECT_EQ(smc.getValue("F0Mx"), 5779);
    EXPECT_EQ(smc.getValue("F0Mn"), std::nullopt);
    // The single fan1 channel gives FNum 1.
    EXPECT_EQ(smc.getValue("FNum"), 1);
    // A label no device tree gives names no key.
    EXPECT_EQ(smc.getAllKeys(), (std::vector<std::string> {"#KEY", "F0Ac", "F0Mx", "FNum", "PSTR", "TH0x"}));
    // Writes are refused as not privileged, even though this transport was made privileged.
    EXPECT_EQ(smc.writeFpe2("F0Tg", 2000), IOKit::kIOReturnNotPrivileged);
}

TEST(ApplesmcTransport, HwmonChannelsAreFoundByTheKernelsLabelsOfEveryKindAndRevision)
{
    using Tree = SMCSim::FakeMacsmcHwmonTree;
    // A desktop's table with the input voltage the common device-tree file names.
    auto desktop = loadProfile("mini-m4-1fan").keys;
    desktop.upsert(smcKey("VD0R", "flt ", {0x00, 0x00, 0x40, 0x41})); // 12 V
    const std::vector<std::pair<SMCKeys::KeyTable, Tree::Kind>> machines {
        {loadProfile("mbp-m1pro-2fan").keys, Tree::Kind::laptop},
        {desktop, Tree::Kind::mini},
        {desktop, Tree::Kind::studio},
    };
    for (const auto& [keys, kind] : machines)
        for (const auto labels : {Tree::Labels::mainline, Tree::Labels::v4}) {
            // kind × 2 + labels gives each of the six runs its own trace number.
            SCOPED_TRACE(static_cast<int>(kind) * 2 + static_cast<int>(labels));
            const auto tree = std::make_shared<Tree>(keys, kind, labels);
            SMC smc(IOKit::ServiceRegistry::withSMC(std::make_shared<IOKit::ApplesmcTransport>(
                tree, false, IOKit::ApplesmcTransport::Driver::macsmcHwmon)));
            const auto channels = tree->channelKeys();
            EXPECT_TRUE(channels.contains("VD0R"));
            // TW0P is found on every kind but the studio, TB0T on the laptop only, and VD0R on all
            // three.
            EXPECT_EQ(channels.contains("TW0P"), kind != Tree::Kind::studio);
            EXPECT_EQ(channels.contains("TB0T"), kind == Tree::Kind::laptop);
            const auto listed = smc.getAllKeys();
            for (const auto& key : channels) {
                SCOPED_TRACE(key);
                EXPECT_NE(std::find(listed.begin(), listed.end(), key), listed.end());
                // Every channel the tree offers is listed and reads its table value to within
                // 0.001.
                EXPECT_NEAR(smc.getValue(key).value_or(-1e9), *keys.value(key), 1e-3);
            }
        }
}

TEST(ApplesmcTransport, ReadsFromManyThreadsNeverTakeAnotherKeysIndex)
{
    // Four threads, two per key, read 300 times each. The two expected values differ, so a read
    // answered through the other key's index counts as wrong.
    ApplesmcMachine mac("mbp-intel-2fan", {.yieldAfterIndexWrite = true});
    const auto minimum = mac.smc->getValue("F0Mn");
    const auto maximum = mac.smc->getValue("F1Mx");
    ASSERT_TRUE(minimum && maximum && *minimum != *maximum);
    std::atomic<int> wrong {0};
    std::vector<std::thread> readers;
    for (int thread = 0; thread < 4; ++thread)
        readers.emplace_back([&, thread] {
            const char* key = thread % 2 ? "F1Mx" : "F0Mn";
            const auto expected = thread % 2 ? maximum : minimum;
            for (int read = 0; read < 300; ++read)
                wrong += mac.smc->getValue(key) != expected;
        });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST(SysfsApplesmcFiles, WholeReadsAndWritesWithTheKernelsErrno)
{
    TempRoot root;
    const auto device = root.path() / "applesmc.768";
    std::filesystem::create_directories(device);
    // An empty folder is no device; once key_count and key_at_index exist, it is one.
    EXPECT_FALSE(IOKit::SysfsApplesmcFiles::deviceExists(device));
    std::ofstream(device / "key_count") << "719\n";
    std::ofstream(device / "key_at_index") << "0\n";
    EXPECT_TRUE(IOKit::SysfsApplesmcFiles::deviceExists(device));

    IOKit::SysfsApplesmcFiles files(device);
    EXPECT_EQ(files.read("key_count").bytes, "719\n");
    EXPECT_EQ(files.read("fan1_input").error, ENOENT);
    EXPECT_EQ(files.write("key_at_index", "12"), 0);
    // Reading back 12 with no newline shows that the write put exactly the given text.
    EXPECT_EQ(files.read("key_at_index").bytes, "12"); // one write(2) of exactly the text
    EXPECT_EQ(files.write("fan1_output", "2000"), ENOENT);
    std::filesystem::permissions(device / "key_count", std::filesystem::perms::owner_read);
    // This is checked only without root, since root ignores the owner-read permission.
    if (::geteuid() != 0) {
        EXPECT_EQ(files.write("key_count", "1"), EACCES);
    }
}

TEST(SysfsApplesmcFiles, AFolderMadeAnewIsAnotherInstance)
{
    TempRoot root;
    const auto device = root.path() / "applesmc.768";
    IOKit::SysfsApplesmcFiles files(device);
    // Before the folder exists the instance is 0. Once the folder is made it is non-zero and stays
    // the same across calls.
    EXPECT_EQ(files.instance(), 0u);
    std::filesystem::create_directories(device);
    const auto first = files.instance();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(files.instance(), first);
    // Made while the first still exists, as sysfs never gives a new folder a number just freed.
    std::filesystem::create_directories(root.path() / "next");
    std::filesystem::remove(device);
    std::filesystem::rename(root.path() / "next", device);
    EXPECT_NE(files.instance(), first);
}
