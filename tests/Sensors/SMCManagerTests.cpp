/*
 * Tests SMCManager over simulated SMC machines: its fixed key lists, the CPU temperature mean, the
 * forced bit per fan, the fan records that readFans builds, the global fan values that
 * refreshFanSpeeds writes, and fanCountFromValue. Each test builds a SensorsMachine, from a
 * profile name or from a small table made with smcTable, smcKey and numberKey, and then calls
 * SMCManager::shared(). The machine's device counts exchanges and logs keys, so the tests check
 * how many reads happen and in what order. Global fan values are first set to a marker, so any
 * value still holding it was never written.
 */
#include "Classes/Sensors/SMCManager.h"
#include "tests/Sensors/SensorsMachine.h"
#include "tests/Support/ConsoleCapture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace Aerlo;

namespace {

// Sets every fan value to a marker so that writes and non-writes show.
void markFanValues(double marker)
{
    // Writes through a pointer to each of the seven global fan values, so one loop reaches every
    // global that later checks read.
    for (double* value :
         {&fanCount, &fan0Speed, &fan0MinSpeed, &fan0MaxSpeed, &fan1Speed, &fan1MinSpeed, &fan1MaxSpeed})
        *value = marker;
}

// FNum says two fans, with a speed and a maximum for each. Because entries in `more` go through
// upsert, a caller can replace one of these or add new keys.
SMCKeys::KeyTable twoFans(std::initializer_list<SMCKeys::KeyEntry> more = {})
{
    // There are no minimum-speed keys, so RefreshTwoFans expects both minima to come out as 0.
    auto table = smcTable({smcKey("FNum", "ui8 ", {2}), numberKey("F0Ac", 2100), numberKey("F0Mx", 5800),
                           numberKey("F1Ac", 1900), numberKey("F1Mx", 6200)});
    for (const auto& entry : more)
        table.upsert(entry);
    return table;
}

} // namespace

// The Apple silicon list has 64 entries but only 51 distinct keys, because some keys repeat;
// "Tp01" alone appears three times. The Intel list includes two entries with a "%c" or "%C"
// pattern, checked here as they stand.
TEST(SMCManagerKeys, FixedLists)
{
    SMCManager manager;
    EXPECT_EQ(manager.cpuTempKeysAppleSilicon.size(), 64u);
    const std::set<std::string_view> distinct(manager.cpuTempKeysAppleSilicon.begin(),
                                              manager.cpuTempKeysAppleSilicon.end());
    EXPECT_EQ(distinct.size(), 51u);
    EXPECT_EQ(std::count(manager.cpuTempKeysAppleSilicon.begin(), manager.cpuTempKeysAppleSilicon.end(), "Tp01"), 3);
    EXPECT_EQ(manager.cpuTempKeysAppleSilicon.front(), "Tp09");
    EXPECT_EQ(manager.cpuTempKeysAppleSilicon.back(), "Tc9z");
    const std::vector<std::string_view> intel(manager.intelSMCKeys.begin(), manager.intelSMCKeys.end());
    EXPECT_EQ(intel, (std::vector<std::string_view> {"TN0P", "TM0P", "Tm0P", "TG0P", "TN0D", "TN0H", "TG0H", "TC0D",
                                                     "TC0E", "TC0F", "TC0H", "TC0P", "TCAD", "TC%c", "TC%C"}));
    // A fresh manager starts at key index 0 with a 110 degree CPU maximum.
    EXPECT_EQ(manager.currentSMCKeyIndex, 0);
    EXPECT_EQ(manager.maxCPUTemperature, 110.0);
}

TEST(SMCManagerCPUTemperature, MeanOfTheKeysThatRead)
{
    struct Case {
        std::vector<SMCKeys::KeyEntry> keys;
        CPUTemperatureMean expected;
    };
    const std::vector<Case> cases {
        {{}, {0, 0}},
        // "Tp01" stands three times: (3 × 40 + 50) / 4 = 42.5, rounded away from zero.
        {{numberKey("Tp01", 40), numberKey("Tc0a", 50)}, {4, 43}},
        {{numberKey("Tc0a", 21.5)}, {1, 22}},
        {{numberKey("Tc0a", -21.5)}, {1, -22}},
        {{numberKey("Tc0a", 21.49)}, {1, 21}},
        // A zero value counts as unreadable.
        {{numberKey("Tc0a", 0), numberKey("Tc0b", 50)}, {1, 50}},
        // So does the firmware's "no sensor" value (81 00 in sp78 is -127), at -100 and below.
        {{numberKey("Tc0a", -127, "sp78"), numberKey("Tc0b", 50, "sp78")}, {1, 50}},
        {{numberKey("Tc0a", -100), numberKey("Tc0b", 50)}, {1, 50}},
        {{numberKey("Tc0a", -99.5), numberKey("Tc0b", 50)}, {2, -25}},
    };
    // Each case gets a new machine, so exchange counts and cached key information never carry over
    // from the case before.
    for (const auto& c : cases) {
        auto table = smcTable({});
        for (const auto& key : c.keys)
            table.upsert(key);
        SensorsMachine machine(table);
        const auto& keys = SMCManager::shared().cpuTempKeysAppleSilicon;
        const std::set<std::string_view> distinct(keys.begin(), keys.end());
        // The list's entries of keys the machine has.
        const auto present = static_cast<std::size_t>(std::count_if(keys.begin(), keys.end(), [&](const auto& key) {
            return std::any_of(c.keys.begin(), c.keys.end(), [&](const auto& entry) { return entry.key == key; });
        }));
        EXPECT_EQ(SMCManager::shared().averageCPUTemperature(), c.expected) << c.keys.size();
        // Each key's information asked once, a read for each entry of a key the machine has; no value kept
        // between calls.
        EXPECT_EQ(machine.device->exchangeCount(), distinct.size() + present);
        machine.device->resetLog();
        EXPECT_EQ(SMCManager::shared().averageCPUTemperature(), c.expected) << c.keys.size();
        // After the log is reset, the second call exchanges only for the present entries, 4 in the
        // "Tp01" case, and still gets the same mean.
        EXPECT_EQ(machine.device->exchangeCount(), present);
    }
}

// Fan n is forced when bit n of the "FS! " mask is set: mask 4 sets only bit 2, so only fan 2 is
// forced. If the key is absent, every fan reads as not forced.
TEST(SMCManagerForced, BitOfTheMask)
{
    struct Case {
        std::optional<double> mask;
        std::vector<bool> forced; // fans 0, 1, 2
    };
    const std::vector<Case> cases {
        {std::nullopt, {false, false, false}},
        {0, {false, false, false}},
        {1, {true, false, false}},
        {2, {false, true, false}},
        {3, {true, true, false}},
        {4, {false, false, true}},
        {7, {true, true, true}},
    };
    for (const auto& c : cases) {
        auto table = smcTable({});
        if (c.mask)
            table.upsert(numberKey("FS! ", *c.mask, "ui16"));
        SensorsMachine machine(table);
        for (int fan = 0; fan < 3; ++fan)
            EXPECT_EQ(SMCManager::shared().forced(fan), c.forced[fan])
                << "mask " << c.mask.value_or(-1) << " fan " << fan;
        // Fan numbers outside the mask's bits, whether negative or too high, report not forced
        // rather than failing.
        EXPECT_FALSE(SMCManager::shared().forced(-1));
        EXPECT_FALSE(SMCManager::shared().forced(10));
    }
}

TEST(SMCManagerFans, Names)
{
    struct Case {
        const char* profile;
        int count;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases {
        {"mbp-m1pro-2fan", 2, {"Left fan", "Right fan"}}, // two unnamed fans
        // Names from "F<i>ID" as the real machine pads them: spaces, then a NUL that stays.
        {"mbp-intel-2fan", 2, {std::string("Left side  \0", 12), std::string("Right side \0", 12)}},
        {"mba-intel-t2-1fan", 1, {"Fan #0"}}, // one unnamed fan
    };
    // Each profile reads exactly the fan count it lists, so the names vector must match one for
    // one.
    for (const auto& c : cases) {
        SensorsMachine machine(c.profile);
        std::vector<std::string> names;
        for (const auto& fan : SMCManager::shared().readFans(c.count))
            names.push_back(fan.name);
        EXPECT_EQ(names, c.names) << c.profile;
    }
    // More than two unnamed fans are numbered.
    SensorsMachine machine(smcTable({numberKey("F0Ac", 1000), numberKey("F1Ac", 1000), numberKey("F2Ac", 1000)}));
    const auto fans = SMCManager::shared().readFans(3);
    ASSERT_EQ(fans.size(), 3u);
    EXPECT_EQ(fans[1].name, "Fan #1");
    EXPECT_EQ(fans[2].name, "Fan #2");
}

TEST(SMCManagerFans, RecordsAndLocalisedNames)
{
    SensorsMachine machine("mbp-m1pro-2fan");
    const auto fans = SMCManager::shared().readFans(2);
    ASSERT_EQ(fans.size(), 2u);
    // The fields run in order: index, key, name, minimum, maximum, current speed, mode, then
    // group, type, three flags and unit. Here the actual speed (1206) lies between the minimum and
    // the maximum.
    EXPECT_EQ(fans[0], (Fan {0, "F0Ac", "Left fan", 1200, 5779, 1206, FanMode::automatic, SensorGroup::sensor,
                             SensorType::fan, false, false, false, "RPM"}));
    EXPECT_EQ(fans[1], (Fan {1, "F1Ac", "Right fan", 1200, 6241, 1198, FanMode::automatic, SensorGroup::sensor,
                             SensorType::fan, false, false, false, "RPM"}));

    // Only the name is passed through the hook. Any other text falls back to the generic word,
    // which is how the single-fan case below is built.
    SMCManager::shared().localizedText = [](std::string_view key) {
        return std::string(key == "Left fan" ? "左风扇" : key == "Right fan" ? "右风扇" : "风扇");
    };
    const auto localised = SMCManager::shared().readFans(2);
    EXPECT_EQ(localised[0].name, "左风扇");
    EXPECT_EQ(localised[1].name, "右风扇");
    // With one fan the base name is localised first and then " #0" is appended, giving "风扇 #0".
    EXPECT_EQ(SMCManager::shared().readFans(1)[0].name, "风扇 #0");
}

TEST(SMCManagerFans, DefaultsForMissingKeys)
{
    // With only F0Mx present, readFans fills in a minimum of 1.0, a speed of 0 and automatic mode,
    // and takes the maximum from the key.
    SensorsMachine machine(smcTable({numberKey("F0Mx", 6000)}));
    const auto fans = SMCManager::shared().readFans(1);
    ASSERT_EQ(fans.size(), 1u);
    EXPECT_EQ(fans[0].minSpeed, 1.0);
    EXPECT_EQ(fans[0].maxSpeed, 6000);
    EXPECT_EQ(fans[0].value, 0);
    EXPECT_EQ(fans[0].mode, FanMode::automatic);
}

TEST(SMCManagerFans, ModeFromTheModeKeyElseTheMask)
{
    {
        // Mask 2 sets only bit 1, so fan 0 stays automatic and fan 1 is forced.
        SensorsMachine machine(smcTable({numberKey("FS! ", 2, "ui16")}));
        const auto fans = SMCManager::shared().readFans(2);
        EXPECT_EQ(fans[0].mode, FanMode::automatic);
        EXPECT_EQ(fans[1].mode, FanMode::forced);
    }
    {
        // The mode key wins over the mask.
        SensorsMachine machine(
            smcTable({numberKey("FS! ", 3, "ui16"), numberKey("F0Md", 0, "ui8 "), numberKey("F1Md", 1, "ui8 ")}));
        // Mask 3 alone would force both fans, but F0Md 0 makes fan 0 automatic and F1Md 1 makes
        // fan 1 forced.
        const auto fans = SMCManager::shared().readFans(2);
        EXPECT_EQ(fans[0].mode, FanMode::automatic);
        EXPECT_EQ(fans[1].mode, FanMode::forced);
    }
}

TEST(SMCManagerFans, KeysReadInOrder)
{
    // Only F0Md exists, so for fan 1 the manager asks about "F1Md", finds nothing, and then
    // consults "FS! " before the minimum.
    SensorsMachine machine(smcTable({numberKey("F0Md", 1, "ui8 ")}));
    SMCManager::shared().readFans(2);
    // Fan 0 has a mode key; fan 1 falls back to the mask.
    EXPECT_EQ(machine.exchangedKeys(SMCSim::SimSmcDevice::kCommandKeyInfo),
              (std::vector<std::string> {"F0ID", "F0Md", "F0Mn", "F0Mx", "F0Ac", "F1ID", "F1Md", "FS! ", "F1Mn", "F1Mx",
                                         "F1Ac"}));
}

TEST(SMCManagerFans, CountsOutsideTheKeyRange)
{
    SensorsMachine machine(smcTable({}));
    // A count of zero or below returns at once, without any exchange with the device.
    EXPECT_TRUE(SMCManager::shared().readFans(0).empty());
    EXPECT_TRUE(SMCManager::shared().readFans(-3).empty());
    EXPECT_EQ(machine.device->exchangeCount(), 0u);
    // A count of 12 is clamped to 10 fans, F0 to F9, so no five-character key such as "F10Ac" is
    // ever asked for.
    const auto fans = SMCManager::shared().readFans(12);
    ASSERT_EQ(fans.size(), 10u);
    EXPECT_EQ(fans.back().key, "F9Ac");
    for (const auto& key : machine.exchangedKeys(SMCSim::SimSmcDevice::kCommandKeyInfo))
        EXPECT_EQ(key.size(), 4u) << key;
}

TEST(SMCManagerFanValues, LeftAndRightNameTheSameValues)
{
    // Each left or right name is the same object as the fan 0 or fan 1 value, not a copy of it.
    EXPECT_EQ(&leftFanSpeed, &fan0Speed);
    EXPECT_EQ(&leftFanMinSpeed, &fan0MinSpeed);
    EXPECT_EQ(&leftFanMaxSpeed, &fan0MaxSpeed);
    EXPECT_EQ(&rightFanSpeed, &fan1Speed);
    EXPECT_EQ(&rightFanMinSpeed, &fan1MinSpeed);
    EXPECT_EQ(&rightFanMaxSpeed, &fan1MaxSpeed);
}

TEST(SMCManagerFanValues, RefreshTwoFans)
{
    SensorsMachine machine(twoFans());
    markFanValues(7);
    ConsoleCapture console;
    SMCManager::shared().refreshFanSpeeds();
    EXPECT_EQ(fanCount, 2);
    EXPECT_EQ(leftFanSpeed, 2100);
    EXPECT_EQ(leftFanMinSpeed, 0);
    EXPECT_EQ(leftFanMaxSpeed, 5800);
    EXPECT_EQ(rightFanSpeed, 1900);
    EXPECT_EQ(rightFanMinSpeed, 0);
    EXPECT_EQ(rightFanMaxSpeed, 6200);
    // A fully readable table writes all seven values and prints nothing.
    EXPECT_EQ(console.output(), "");
}

TEST(SMCManagerFanValues, UnreadableMaximumAndSpeed)
{
    // When F0Mx cannot be read, refreshFanSpeeds writes -1 as the maximum. This differs from
    // readFans, which keeps its own default.
    SensorsMachine machine(smcTable({smcKey("FNum", "ui8 ", {1}), numberKey("F0Ac", 2500)}));
    markFanValues(7);
    SMCManager::shared().refreshFanSpeeds();
    EXPECT_EQ(fan0Speed, 2500);
    EXPECT_EQ(fan0MaxSpeed, -1);
    // One fan: fan 1's values are never written.
    EXPECT_EQ(fan1Speed, 7);
    EXPECT_EQ(fan1MinSpeed, 7);
    EXPECT_EQ(fan1MaxSpeed, 7);

    // Once the speed key is gone, the next refresh writes 0 rather than keeping 2500.
    EXPECT_TRUE(machine.device->removeKey("F0Ac"));
    SMCManager::shared().refreshFanSpeeds();
    EXPECT_EQ(fan0Speed, 0);
}

TEST(SMCManagerFanValues, UnreadableCountChangesNothing)
{
    struct Case {
        const char* what;
        std::optional<SMCKeys::KeyEntry> fnum;
    };
    // These byte patterns come from the case labels and are not decoded here.
    SMCKeys::KeyEntry nanCount = smcKey("FNum", "flt ", {0x00, 0x00, 0xC0, 0x7F});
    SMCKeys::KeyEntry infiniteCount = smcKey("FNum", "flt ", {0x00, 0x00, 0x80, 0x7F});
    const std::vector<Case> cases {
        {"absent", std::nullopt},          {"not a number", nanCount},
        {"infinite", infiniteCount},       {"negative", numberKey("FNum", -2)},
        {"huge", numberKey("FNum", 1e12)},
    };
    // Every unusable FNum, whether absent, not a number, infinite, negative or too large, prints
    // "FNum not found" once and leaves all seven markers untouched.
    for (const auto& c : cases) {
        auto table = twoFans();
        table.remove("FNum");
        if (c.fnum)
            table.upsert(*c.fnum);
        SensorsMachine machine(table);
        markFanValues(7);
        ConsoleCapture console;
        SMCManager::shared().refreshFanSpeeds();
        EXPECT_EQ(console.lines(), std::vector<std::string> {"FNum not found"}) << c.what;
        for (double value : {fanCount, fan0Speed, fan0MinSpeed, fan0MaxSpeed, fan1Speed, fan1MinSpeed, fan1MaxSpeed})
            EXPECT_EQ(value, 7) << c.what;
    }
}

TEST(SMCManagerFanValues, FanCountFromValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only whole counts from 0 to 255 are accepted, with fractions cut toward zero: 2.9 gives 2.
    // Values of 256 or more, negative values and NaN give no count.
    const std::vector<std::pair<std::optional<double>, std::optional<int>>> cases {
        {std::nullopt, std::nullopt},
        {nan, std::nullopt},
        {-1, std::nullopt},
        {256, std::nullopt},
        {0, 0},
        {2, 2},
        {2.9, 2},
        {255, 255},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(SMCManager::fanCountFromValue(value), expected) << value.value_or(-99);
}
