/*
 * Drives the Aerlo::SMC writers against a simulated SMC and checks both the bytes each write
 * exchange carries and the console lines printed on refusal or failure. Each case builds a
 * SimMachine from a hand-made key table or a named machine profile, calls one writer, then
 * inspects the device's exchange log (often filtered to write-byte commands) and the stored key
 * values. A fan mode change writes the fan's mode key when there is one and then
 * read-modify-writes the "FS! " bit mask. The speed, fixed-point, checked, retrying and battery
 * writers each refuse out-of-range input before any exchange. Console output is read through a
 * ConsoleCapture made before the calls it covers.
 */
#include "SimMachine.h"
#include "tests/Support/ConsoleCapture.h"

using Aerlo::FanMode;
using SMCSim::SimSmcDevice;

namespace {

// A table holding only the automatic "#KEY" count and "FS! " as a ui16, stored high byte first:
// mask 0x0203 becomes bytes {0x02, 0x03}.
SMCKeys::KeyTable maskMachine(std::uint16_t mask)
{
    return smcTable({smcKey("FS! ", "ui16", {std::uint8_t(mask >> 8), std::uint8_t(mask)})});
}

// Copies the first `count` payload bytes of an exchange so a prefix can be compared; a trailing 0
// in an expected prefix checks that nothing past the data size was filled.
std::vector<std::uint8_t> front(const SMCSim::Exchange& exchange, std::size_t count)
{
    return {exchange.bytes.begin(), exchange.bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

} // namespace

TEST(SMCWriters, ForcedMaskTransitionTable)
{
    // x, fan 0 forced, fan 0 automatic, fan 1 forced, fan 1 automatic; -1: nothing written.
    const int table[4][5] = {
        {0, 1, -1, 2, -1},
        {1, -1, 0, 3, -1},
        {2, 3, -1, -1, 0},
        {3, -1, 2, -1, 1},
    };
    // Column 0 holds the starting mask; every other cell builds a fresh machine, so each is an
    // independent transition.
    for (const auto& row : table) {
        for (int column = 1; column < 5; ++column) {
            // Columns 1 and 2 are fan 0, columns 3 and 4 fan 1; odd columns force, even ones
            // release.
            const int fan = column <= 2 ? 0 : 1;
            const FanMode mode = column % 2 == 1 ? FanMode::forced : FanMode::automatic;
            SCOPED_TRACE("x " + std::to_string(row[0]) + " fan " + std::to_string(fan) + " mode "
                         + std::to_string(int(mode)));
            SimMachine m(maskMachine(static_cast<std::uint16_t>(row[0])));
            ConsoleCapture console;
            m.smc->setFanMode(fan, mode);
            // A successful mode change prints nothing.
            EXPECT_EQ(console.output(), "");
            const auto writes = m.device->exchanges(SimSmcDevice::kCommandWriteBytes);
            // -1 marks a request whose bit already has the wanted state, e.g. mask 2 forcing fan
            // 1: the mask is read but never written.
            if (row[column] < 0) {
                EXPECT_TRUE(writes.empty());
                continue;
            }
            // This table has no mode key, so the mask write is the only write.
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].key, "FS! ");
            EXPECT_EQ(writes[0].dataSize, 2u);
            // The ui16 goes out high byte first; for x = 1 forcing fan 1 the low byte is 1 | 2 =
            // 3, and the third byte stays 0.
            EXPECT_EQ(front(writes[0], 3), (std::vector<std::uint8_t> {0, std::uint8_t(row[column]), 0}));
            // The device's decoded value equals the written mask.
            EXPECT_EQ(m.device->value("FS! "), row[column]);
        }
    }
}

TEST(SMCWriters, MaskBitsOfOtherFansStay)
{
    // One mask change: starting mask, fan, requested mode and the ui16 the writer must send.
    struct Case {
        std::uint16_t mask;
        int fan;
        FanMode mode;
        std::uint16_t written;
    };
    // Only the requested fan's bit changes: 1 | (1 << 2) = 5, 0xF & ~(1 << 3) = 7, 4 & ~(1 << 2) =
    // 0, and 1 << 9 = 0x200 lands in the high byte.
    const Case cases[] = {
        {1, 2, FanMode::forced, 5}, // fan 2 joins fan 0
        {0xF, 3, FanMode::automatic, 7}, // fan 3 leaves, 0-2 stay forced
        {4, 2, FanMode::automatic, 0},
        {0, 9, FanMode::forced, 0x200}, // the high byte carries fans 8 and 9
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mask) + " fan " + std::to_string(c.fan));
        SimMachine m(maskMachine(c.mask));
        m.smc->setFanMode(c.fan, c.mode);
        const auto writes = m.device->exchanges(SimSmcDevice::kCommandWriteBytes);
        ASSERT_EQ(writes.size(), 1u);
        // Compared high byte first.
        EXPECT_EQ(front(writes[0], 2),
                  (std::vector<std::uint8_t> {std::uint8_t(c.written >> 8), std::uint8_t(c.written)}));
    }

    // A mask that is no number counts as 0.
    SimMachine m(smcTable({smcKey("FS! ", "flt ", {0x00, 0x00, 0xC0, 0x7F})}));
    m.smc->setFanMode(1, FanMode::forced);
    const auto writes = m.device->exchanges(SimSmcDevice::kCommandWriteBytes);
    ASSERT_EQ(writes.size(), 1u);
    // From 0, forcing fan 1 sets 1 << 1 = 2, sent as the two bytes {0, 2} even though the stored
    // key is a float.
    EXPECT_EQ(front(writes[0], 2), (std::vector<std::uint8_t> {0, 2}));
}

TEST(SMCWriters, ModeKeyIsWrittenThenTheMaskStep)
{
    SimMachine m("mbp-m1pro-2fan");
    ConsoleCapture console;
    m.smc->setFanMode(0, FanMode::forced);
    // No "FS! " on this machine: the forced request still reads and writes it, quietly answered.
    EXPECT_EQ(m.writtenKeys(), (std::vector<std::string> {"F0Md", "FS! "}));
    const auto writes = m.device->exchanges(SimSmcDevice::kCommandWriteBytes);
    // The mode key is one byte, 1 for forced; the second byte 0 shows nothing else was filled.
    EXPECT_EQ(writes[0].dataSize, 1u);
    EXPECT_EQ(front(writes[0], 2), (std::vector<std::uint8_t> {1, 0}));
    // The mask write to the missing key carries size 0 and gets the SMC's key-not-found result,
    // which the writer does not print.
    EXPECT_EQ(writes[1].dataSize, 0u);
    EXPECT_EQ(writes[1].smcResult, SimSmcDevice::kSMCKeyNotFound);
    EXPECT_EQ(m.device->value("F0Md"), 1.0);
    EXPECT_EQ(console.output(), "");

    // Back to automatic: the mode byte only (the mask reads 0 and stays).
    m.device->resetLog();
    m.smc->setFanMode(0, FanMode::automatic);
    // The missing mask reads as 0, fan 0's bit is already clear, so no mask write follows the mode
    // byte.
    EXPECT_EQ(m.writtenKeys(), std::vector<std::string> {"F0Md"});
    EXPECT_EQ(m.device->value("F0Md"), 0.0);
}

TEST(SMCWriters, EveryFansModeByteIsWrittenFromZero)
{
    // A Mac Pro's four fans each have a mode byte and there is no mask.
    SimMachine m("macpro-intel-4fan");
    // Each iteration resets the log first, so the previous fan's automatic write is not in this
    // fan's check.
    for (int fan = 0; fan < 4; ++fan) {
        SCOPED_TRACE(fan);
        m.device->resetLog();
        m.smc->setFanMode(fan, FanMode::forced);
        const std::string key = "F" + std::to_string(fan) + "Md";
        // Forcing writes the fan's own mode key first, then "FS! " even on this profile.
        EXPECT_EQ(m.writtenKeys(), (std::vector<std::string> {key, "FS! "}));
        EXPECT_EQ(m.device->value(key), 1.0);
        // The client reads back the same value the device stores.
        EXPECT_EQ(m.smc->getValue(key), 1.0);
        m.smc->setFanMode(fan, FanMode::automatic);
        EXPECT_EQ(m.smc->getValue(key), 0.0);
    }
}

TEST(SMCWriters, ModeFailuresPrintAndStop)
{
    {
        SimMachine m("mbp-m1pro-2fan");
        // Fails the writes (command 6) of F0Md with an I/O error; the failed mode write must stop
        // before "FS! " is touched.
        m.device->addFault({6, "F0Md", std::nullopt, IOKit::kIOReturnIOError, -1});
        ConsoleCapture console;
        m.smc->setFanMode(0, FanMode::forced);
        EXPECT_EQ(console.lines(), std::vector<std::string> {"Error write: (iokit/common) I/O error"});
        // Neither a read nor a write of the mask may follow, so every logged exchange is checked,
        // not only writes.
        for (const auto& e : m.device->exchanges())
            EXPECT_NE(e.key, "FS! ");
    }
    {
        // This profile turns missing keys into kernel errors, so reading "FS! " fails after the
        // mode byte was written.
        SimMachine m("mbp-m1pro-2fan+kernel-errors");
        ConsoleCapture console;
        m.smc->setFanMode(1, FanMode::forced);
        // Two lines: the failed mask read itself, then the fan-mode step that needed it.
        EXPECT_EQ(console.lines(),
                  (std::vector<std::string> {"Error read(FS! ): (iokit/common) data was not found",
                                             "Error read fan mode: (iokit/common) data was not found"}));
        // The mode byte went out before the mask read; no mask write follows the failed read.
        EXPECT_EQ(m.writtenKeys(), std::vector<std::string> {"F1Md"});
    }
    {
        // Unprivileged: the write that reaches the device fails with a privilege violation, and
        // the mask keeps its 0.
        SimMachine m(maskMachine(0), false);
        ConsoleCapture console;
        m.smc->setFanMode(0, FanMode::forced);
        EXPECT_EQ(console.lines(), std::vector<std::string> {"Error write: (iokit/common) privilege violation"});
        EXPECT_EQ(m.device->value("FS! "), 0.0);
    }
    {
        SimMachine m(maskMachine(0));
        ConsoleCapture console;
        // Fan indexes outside 0 to 9 and modes other than 0 and 1 are refused with one line each
        // and no exchange at all, not even a read.
        m.smc->setFanMode(10, FanMode::forced);
        m.smc->setFanMode(-1, FanMode::forced);
        m.smc->setFanMode(0, static_cast<FanMode>(2));
        EXPECT_EQ(console.lines(), (std::vector<std::string> {"Refused fan index 10: fans are numbered 0 to 9",
                                                              "Refused fan index -1: fans are numbered 0 to 9",
                                                              "Refused fan mode 2: expected 0 or 1"}));
        EXPECT_EQ(m.device->exchangeCount(), 0u);
    }
}

TEST(SMCWriters, FanSpeedLimitAndEncodings)
{
    {
        // No maximum key: 4000 is the limit.
        SimMachine m(smcTable({smcKey("F0Tg", "fpe2", {0x10, 0x00})}));
        ConsoleCapture console;
        // 4001 is one over the 4000 default, so a line is printed and nothing written; 4000 itself
        // is allowed.
        m.smc->setFanSpeed(0, 4001);
        EXPECT_EQ(console.lines(), std::vector<std::string> {"新风扇转速 (4001) 超过了最大转速 (4000)"});
        EXPECT_TRUE(m.writtenKeys().empty());
        m.smc->setFanSpeed(0, 4000);
        EXPECT_EQ(m.writtenKeys(), std::vector<std::string> {"F0Tg"});
        m.device->resetLog();
        m.smc->setFanSpeed(0, 2000);
        // fpe2 keeps two fraction bits: 2000 × 4 = 8000 = 0x1F40, high byte first, and the zeros
        // show only two bytes were filled.
        EXPECT_EQ(front(m.device->exchanges(6).at(0), 4), (std::vector<std::uint8_t> {0x1F, 0x40, 0, 0}));
    }
    {
        SimMachine m(smcTable({smcKey("F1Tg", "flt "), smcKey("F1Mx", "flt ", {0x00, 0x80, 0xBB, 0x45})})); // 6000
        ConsoleCapture console;
        m.smc->setFanSpeed(1, 2000);
        // The flt target carries 2000 as a float, low byte first, the same order as the 6000
        // maximum above.
        EXPECT_EQ(front(m.device->exchanges(6).at(0), 4), (std::vector<std::uint8_t> {0x00, 0x00, 0xFA, 0x44}));
        m.smc->setFanSpeed(1, 6000);
        // Equal to the maximum is allowed; one above is refused.
        EXPECT_EQ(m.device->value("F1Tg"), 6000.0);
        m.smc->setFanSpeed(1, 6001);
        EXPECT_EQ(console.lines(), std::vector<std::string> {"新风扇转速 (6001) 超过了最大转速 (6000)"});
        // Only the 2000 and 6000 writes reached the device.
        EXPECT_EQ(m.device->exchangeCount(6), 2u);
    }
    {
        // Another type is written back as read.
        SimMachine m(smcTable({smcKey("F0Tg", "ui16", {0x07, 0xD0})}));
        m.smc->setFanSpeed(0, 3000);
        // A ui16 target gets its stored bytes back rather than an encoding of 3000.
        EXPECT_EQ(front(m.device->exchanges(6).at(0), 3), (std::vector<std::uint8_t> {0x07, 0xD0, 0}));
    }
}

TEST(SMCWriters, FanSpeedRefusalsAndFailures)
{
    // One refusal or failure with the exact console lines expected for it.
    struct Case {
        const char* name;
        SMCKeys::KeyTable keys;
        bool privileged;
        int fan;
        int rpm;
        std::vector<std::string> lines;
    };
    // 16384 is refused by the fpe2 range, not by F0Mx; an infinite maximum falls back to 4000; the
    // unprivileged write is rejected by the device.
    const std::vector<Case> cases {
        {"negative", smcTable({smcKey("F0Tg", "flt ")}), true, 0, -5, {"Refused fan speed -5: below 0"}},
        {"beyond fpe2",
         smcTable({smcKey("F0Tg", "fpe2"), smcKey("F0Mx", "flt ", {0x00, 0x40, 0x9C, 0x46})}),
         true,
         0,
         16384,
         {"Refused fan speed 16384: above 16383, the fpe2 limit"}},
        {"infinite maximum is 4000",
         smcTable({smcKey("F0Tg", "flt "), smcKey("F0Mx", "flt ", {0x00, 0x00, 0x80, 0x7F})}),
         true,
         0,
         4001,
         {"新风扇转速 (4001) 超过了最大转速 (4000)"}},
        {"fan index", smcTable({}), true, 12, 100, {"Refused fan index 12: fans are numbered 0 to 9"}},
        {"unprivileged",
         smcTable({smcKey("F0Tg", "flt ")}),
         false,
         0,
         1000,
         {"写入时出错: (iokit/common) privilege violation"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimMachine m(c.keys, c.privileged);
        ConsoleCapture console;
        m.smc->setFanSpeed(c.fan, c.rpm);
        EXPECT_EQ(console.lines(), c.lines);
        // No case may leave a value in F0Tg; a missing key counts as 0 here.
        EXPECT_EQ(m.device->value("F0Tg").value_or(0), 0.0);
    }
    SimMachine m(smcTable({}));
    // With missing keys as kernel errors, reading the F0Mx maximum fails first, then the fan-value
    // error follows.
    m.device->setMissingKeyPolicy(SMCSim::MissingKeyPolicy::kernelError, IOKit::kIOReturnNotFound);
    ConsoleCapture console;
    m.smc->setFanSpeed(0, 1000);
    EXPECT_EQ(console.lines(), (std::vector<std::string> {"Error read(F0Mx): (iokit/common) data was not found",
                                                          "读取风扇值时出错: (iokit/common) data was not found"}));
}

TEST(SMCWriters, ResetAndFixedPointWriters)
{
    SimMachine m(smcTable({smcKey("FS! ", "ui16", {0, 3}), smcKey("F0Mn", "fpe2")}));
    // Reset writes only "FS! ", both bytes zero, whatever bits were set (here 3).
    m.smc->resetFanControl();
    auto writes = m.device->exchanges(6);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].key, "FS! ");
    EXPECT_EQ(writes[0].dataSize, 2u);
    EXPECT_EQ(writes[0].bytes, SMCKeys::ValueBytes {});

    // writeFpe2 returns 0 on success; 2000 × 4 = 8000 = 0x1F40.
    EXPECT_EQ(m.smc->writeFpe2("F0Mn", 2000), 0u);
    EXPECT_EQ(front(m.device->exchanges(6).back(), 3), (std::vector<std::uint8_t> {0x1F, 0x40, 0}));
    EXPECT_EQ(m.smc->writeFpe2("F0Mn", 16383), 0u);
    // 16383 is the top of the range: 16383 × 4 = 65532 = 0xFFFC.
    EXPECT_EQ(front(m.device->exchanges(6).back(), 2), (std::vector<std::uint8_t> {0xFF, 0xFC}));

    m.device->resetLog();
    ConsoleCapture console;
    // Out of range returns kIOReturnBadArgument with a printed line and no exchange.
    EXPECT_EQ(m.smc->writeFpe2("F0Mn", 16384), IOKit::kIOReturnBadArgument);
    EXPECT_EQ(m.smc->writeFpe2("F0Mn", -1), IOKit::kIOReturnBadArgument);
    EXPECT_EQ(console.lines(), (std::vector<std::string> {"Refused value 16384 for F0Mn: outside 0 to 16383",
                                                          "Refused value -1 for F0Mn: outside 0 to 16383"}));
    EXPECT_EQ(m.device->exchangeCount(), 0u);

    // An unprivileged machine: the reset's write fails and is printed.
    SimMachine user(smcTable({smcKey("FS! ", "ui16")}), false);
    // Reuses the capture made above, emptied first.
    console.clear();
    user.smc->resetFanControl();
    EXPECT_EQ(console.lines(), std::vector<std::string> {"Error write: (iokit/common) privilege violation"});
}

TEST(SMCWriters, CheckedAndRetryingWriters)
{
    SimMachine m(smcTable({smcKey("F0Md", "ui8 ", {0}), smcKey("XB04", "ui32", {9, 8, 7, 6})}));
    // writeFanKeyChecked sets the first byte and writes the other bytes back as read, so 9 becomes
    // 0x55 and 8, 7, 6 stay.
    EXPECT_TRUE(m.smc->writeFanKeyChecked("XB04", 0x55));
    EXPECT_EQ(front(m.device->exchanges(6).back(), 4), (std::vector<std::uint8_t> {0x55, 8, 7, 6}));

    // A key that is missing (size 0) gives false without a write.
    m.device->resetLog();
    EXPECT_FALSE(m.smc->writeFanKeyChecked("NONE", 1));
    EXPECT_EQ(m.device->exchangeCount(6), 0u);

    // One failed write is retried once.
    m.device->addFault({6, "F0Md", std::nullopt, IOKit::kIOReturnIOError, 1});
    // The fault spends its one failure on the first write, and the retry lands.
    EXPECT_TRUE(m.smc->writeWithRetry("F0Md", 1));
    EXPECT_EQ(m.device->exchangeCount(6), 2u);
    EXPECT_EQ(m.device->value("F0Md"), 1.0);

    m.device->resetLog();
    // A fault with -1 fails both tries: two writes are logged and false returned.
    m.device->addFault({6, "F0Md", std::nullopt, IOKit::kIOReturnIOError, -1});
    EXPECT_FALSE(m.smc->writeWithRetry("F0Md", 0));
    EXPECT_EQ(m.device->exchangeCount(6), 2u);
    // Cleared so no fault reaches the range checks below.
    m.device->clearFaults();

    m.device->resetLog();
    ConsoleCapture console;
    // Both writers take one byte: 256 and -1 are refused before any exchange.
    EXPECT_FALSE(m.smc->writeWithRetry("F0Md", 256));
    EXPECT_FALSE(m.smc->writeFanKeyChecked("F0Md", -1));
    EXPECT_EQ(console.lines(), (std::vector<std::string> {"Refused value 256 for F0Md: outside 0 to 255",
                                                          "Refused value -1 for F0Md: outside 0 to 255"}));
    EXPECT_EQ(m.device->exchangeCount(), 0u);
}

TEST(SMCWriters, FanKeyBytes)
{
    SimMachine m(smcTable({smcKey("F0Tg", "flt "), smcKey("XB08", "ui32", {1, 2, 3, 4})}));
    // writeFanKey puts the given bytes over the front and keeps the rest as read.
    EXPECT_TRUE(m.smc->writeFanKey("XB08", {0xAA, 0xBB}));
    EXPECT_EQ(front(m.device->exchanges(6).back(), 4), (std::vector<std::uint8_t> {0xAA, 0xBB, 3, 4}));
    // A missing key gives false.
    EXPECT_FALSE(m.smc->writeFanKey("NONE", {1}));

    // Encodes a speed into fan 0's target by that key's type, here flt.
    m.smc->writeFanKeyBytes(0, 2000);
    EXPECT_EQ(front(m.device->exchanges(6).back(), 4), (std::vector<std::uint8_t> {0x00, 0x00, 0xFA, 0x44}));
    EXPECT_EQ(m.device->value("F0Tg"), 2000.0);

    m.device->resetLog();
    ConsoleCapture console;
    // A negative speed is refused before any exchange.
    m.smc->writeFanKeyBytes(0, -1);
    EXPECT_EQ(console.lines(), std::vector<std::string> {"Refused fan speed -1: below 0"});
    EXPECT_EQ(m.device->exchangeCount(), 0u);
}

TEST(SMCWriters, BatteryKeys)
{
    // The Intel machine with the charge key later machines have.
    const auto chargeKey = smcKey("CH0B", "hex_", {0}, 1, true);
    SimMachine m("mbp-intel-2fan");
    // Adds a one-byte writable "hex_" charge key to the Intel profile.
    m.device->upsertKey(chargeKey);
    ConsoleCapture console;
    EXPECT_TRUE(m.smc->probeChargeKey());
    EXPECT_EQ(m.smc->readByteValue("CH0B"), 0);
    EXPECT_EQ(m.smc->readByteValue("BNum"), 1);
    // TC0P gives no byte value and prints no line.
    EXPECT_FALSE(m.smc->readByteValue("TC0P"));
    // Only the two byte reads print their value.
    EXPECT_EQ(console.lines(), (std::vector<std::string> {"intValue 0", "intValue 1"}));

    console.clear();
    // The write prints the requested value, then the byte sent.
    m.smc->writeBytesValue("CH0B", 2);
    EXPECT_EQ(console.lines(), (std::vector<std::string> {"设置电池状态数值 2", "bytes 2"}));
    EXPECT_EQ(m.device->value("CH0B"), 2.0);

    // Another type: the line, then the bytes as read go back.
    console.clear();
    m.device->resetLog();
    // Kept to show the write sent TC0P's bytes back unchanged.
    const auto before = m.device->value("TC0P");
    ASSERT_TRUE(before);
    m.smc->writeBytesValue("TC0P", 7);
    EXPECT_EQ(console.lines(), std::vector<std::string> {"设置电池状态数值 7"});
    EXPECT_EQ(m.writtenKeys(), std::vector<std::string> {"TC0P"});
    EXPECT_EQ(m.device->value("TC0P"), before); // the bytes as read went back

    console.clear();
    m.device->resetLog();
    // 300 does not fit one byte: the request line still prints, then the refusal, and nothing is
    // written.
    m.smc->writeBytesValue("CH0B", 300);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string> {"设置电池状态数值 300", "Refused value 300 for CH0B: outside 0 to 255"}));
    EXPECT_TRUE(m.writtenKeys().empty());

    SimMachine user("mbp-intel-2fan", false);
    user.device->upsertKey(chargeKey);
    console.clear();
    // The request and byte lines come before the privilege error.
    user.smc->writeBytesValue("CH0B", 1);
    EXPECT_EQ(console.lines(), (std::vector<std::string> {"设置电池状态数值 1", "bytes 1",
                                                          "Error read fan value: (iokit/common) privilege violation"}));

    // Missing keys as kernel errors: the probe, the read and the write print the same not-found
    // line three times in all.
    SimMachine apple("mbp-m1pro-2fan+kernel-errors");
    console.clear();
    EXPECT_FALSE(apple.smc->probeChargeKey());
    EXPECT_FALSE(apple.smc->readByteValue("CH0B"));
    apple.smc->writeBytesValue("CH0B", 1);
    EXPECT_EQ(console.lines(), std::vector<std::string>(3, "Error read fan value: (iokit/common) data was not found"));
}
