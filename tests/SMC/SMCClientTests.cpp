/*
 * Checks the SMC client against a simulated SMC device, reached through SimMachine or through the
 * local RecordingTransport, which keeps every raw record and selector the client sends. The tests
 * pin the exact bytes of each command record and show that a read is command 9 (key information)
 * then command 5 (bytes). Key information, including a "no such key" answer, is kept per
 * connection, so only a new SMC object asks again. The other tests cover failed exchanges, key
 * validation and key codes, console lines on open and close failures, the shared instance, write
 * privilege, concurrent reads, error texts and fan key names.
 */
#include "Platform/SMC/MachError.h"
#include "SimMachine.h"
#include "tests/Support/ConsoleCapture.h"
#include "tests/Support/TestAccess.h"

#include <thread>

using Aerlo::SMC;
using Aerlo::SMCVal;
using SMCSim::SimSmcDevice;

namespace {

// Records the raw records the client sends, passing them on to a device.
class RecordingTransport : public IOKit::SMCTransport {
public:
    // The inner transport is opened privileged, so the write in the golden-record test reaches the
    // device instead of being refused.
    explicit RecordingTransport(std::shared_ptr<SimSmcDevice> device) : inner_(std::move(device), true) {}
    IOKit::kern_return_t open(std::uint32_t type, std::uint32_t& connection) override
    {
        return inner_.open(type, connection);
    }
    IOKit::kern_return_t call(std::uint32_t connection, std::uint32_t selector, const IOKit::SMCRecord& input,
                              IOKit::SMCRecord& output) override
    {
        // The record is copied before forwarding, so sent holds it exactly as the client built it;
        // sent and selectors grow together, one entry per call, whatever the device answers.
        sent.push_back(input);
        selectors.push_back(selector);
        return inner_.call(connection, selector, input, output);
    }
    IOKit::kern_return_t close(std::uint32_t connection) override { return inner_.close(connection); }

    std::vector<IOKit::SMCRecord> sent;
    std::vector<std::uint32_t> selectors;

private:
    SMCSim::SimSmcTransport inner_;
};

// Builds a zeroed record with only the listed offsets set, so an expected record names just its
// nonzero bytes; record({{42, 9}}) is all zeros except 9 at offset 42.
IOKit::SMCRecord record(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes)
{
    IOKit::SMCRecord out {};
    for (const auto& [offset, value] : bytes)
        out[offset] = value;
    return out;
}

// Members are built in declaration order, so clock exists before the device that takes it, and the
// device exists before the transport and client that wrap it.
struct Recorded {
    Foundation::ManualClock clock;
    std::shared_ptr<SimSmcDevice> device;
    std::shared_ptr<RecordingTransport> transport;
    std::unique_ptr<SMC> smc;

    Recorded()
        : device(std::make_shared<SimSmcDevice>(
            smcTable({smcKey("TC0P", "sp78", {0x32, 0x80}, 2, true), smcKey("XU32", "ui32", {0x12, 0x34, 0x56, 0x78})}),
            SMCSim::DeviceSettings {}, clock)),
          transport(std::make_shared<RecordingTransport>(device)),
          smc(std::make_unique<SMC>(IOKit::ServiceRegistry::withSMC(transport)))
    {
    }
};

} // namespace

// Reading TC0P, writing it and asking one index give four records: commands 9 and 5 for the read,
// 6 for the write, 8 for the index.
TEST(SMCClient, GoldenRecordsOfEachCommand)
{
    Recorded r;
    SMCVal value;
    value.key = "TC0P";
    ASSERT_EQ(r.smc->read(value), 0u);
    std::array<std::uint8_t, 32> bytes {};
    // Only bytes 0, 1 and 31 are nonzero, so the expected record shows the data area runs from
    // offset 48 (byte 0) to 79 (byte 31).
    bytes[0] = 0x1F;
    bytes[1] = 0x40;
    bytes[31] = 0x77;
    ASSERT_EQ(r.smc->write("TC0P", 2, bytes), 0u);
    // 0x0102 makes the byte order of the index visible: 0x02 lands at offset 44 and 0x01 at 45.
    EXPECT_FALSE(r.smc->keyAtIndex(0x0102)); // beyond the table, but the record went out

    // Four records, not five: the write sends no new command 9 because TC0P's key information is
    // still kept from the read.
    ASSERT_EQ(r.transport->sent.size(), 4u);
    // Command 9: the key only (key code little-endian at 0).
    EXPECT_EQ(r.transport->sent[0], record({{0, 0x50}, {1, 0x30}, {2, 0x43}, {3, 0x54}, {42, 9}}));
    // Command 5: the same key with the size from command 9 at 28.
    EXPECT_EQ(r.transport->sent[1], record({{0, 0x50}, {1, 0x30}, {2, 0x43}, {3, 0x54}, {28, 2}, {42, 5}}));
    // Command 6: key, size and all 32 bytes; no data type.
    EXPECT_EQ(
        r.transport->sent[2],
        record({{0, 0x50}, {1, 0x30}, {2, 0x43}, {3, 0x54}, {28, 2}, {42, 6}, {48, 0x1F}, {49, 0x40}, {79, 0x77}}));
    // Command 8: the index at 44, key 0.
    EXPECT_EQ(r.transport->sent[3], record({{42, 8}, {44, 0x02}, {45, 0x01}}));
    // All four commands go through selector 2.
    for (auto selector : r.transport->selectors)
        EXPECT_EQ(selector, 2u);
}

TEST(SMCClient, ReadIsKeyInformationThenBytesForTheSameKey)
{
    SimMachine m(smcTable({smcKey("XU32", "ui32", {0x12, 0x34, 0x56, 0x78})}));
    SMCVal value;
    value.key = "XU32";
    ASSERT_EQ(m.smc->read(value), 0u);
    EXPECT_EQ(value.dataSize, 4u);
    EXPECT_EQ(value.dataType, "ui32");
    // Five bytes are compared so the byte just past the four-byte size is shown to stay zero.
    EXPECT_EQ((std::vector<std::uint8_t>(value.bytes.begin(), value.bytes.begin() + 5)),
              (std::vector<std::uint8_t> {0x12, 0x34, 0x56, 0x78, 0}));

    // The device log shows both steps name the same key and that command 5 carries the size 4
    // learned from command 9.
    const auto log = m.device->exchanges();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].command, 9);
    EXPECT_EQ(log[1].command, 5);
    EXPECT_EQ(log[0].key, "XU32");
    EXPECT_EQ(log[1].key, "XU32");
    EXPECT_EQ(log[1].dataSize, 4u);
}

TEST(SMCClient, KeyInformationIsAskedOncePerConnection)
{
    SimMachine m(smcTable({smcKey("XU32", "ui32", {0x12, 0x34, 0x56, 0x78}), smcKey("TC0P", "sp78", {0x32, 0x80})}));
    // Drains the device log into "command key" strings and clears it, so each check sees only the
    // exchanges since the previous one.
    const auto commands = [&] {
        std::vector<std::string> done;
        for (const auto& exchange : m.device->exchanges())
            done.push_back(std::to_string(exchange.command) + " " + exchange.key);
        m.device->resetLog();
        return done;
    };
    EXPECT_EQ(m.smc->getValue("XU32"), 0x12345678);
    EXPECT_EQ(m.smc->getValue("TC0P"), 50.5);
    EXPECT_EQ(m.smc->getValue("XU32"), 0x12345678);
    EXPECT_EQ(m.smc->getValue("XNON"), std::nullopt);
    EXPECT_EQ(m.smc->getValue("XNON"), std::nullopt);
    // A key the SMC does not have is asked for once: no read follows "no such key".
    EXPECT_EQ(commands(), (std::vector<std::string> {"9 XU32", "5 XU32", "9 TC0P", "5 TC0P", "5 XU32", "9 XNON"}));

    // A second SMC on the same registry opens its own connection with an empty cache, so XU32 and
    // XNON are asked again, each once.
    SMC second(m.registry);
    EXPECT_EQ(second.getValue("XU32"), 0x12345678);
    EXPECT_EQ(second.getValue("XNON"), std::nullopt);
    EXPECT_EQ(second.getValue("XNON"), std::nullopt);
    EXPECT_EQ(commands(), (std::vector<std::string> {"9 XU32", "5 XU32", "9 XNON"})) << "a new connection asks again";

    // Closed and opened again: a key added meanwhile is found.
    m.device->upsertKey(smcKey("XNON", "ui8 ", {7}));
    second.close();
    // third is a fresh connection, so its command 9 for XNON finds the key upserted meanwhile and
    // reads its value 7.
    SMC third(m.registry);
    EXPECT_EQ(third.getValue("XNON"), 7);
}

TEST(SMCClient, AMissingKeyReadsAsSizeZeroWithoutAnExchange)
{
    SimMachine m(smcTable({smcKey("XU32", "ui32", {0x12, 0x34, 0x56, 0x78})}));
    for (int read = 0; read < 2; ++read) {
        SMCVal value;
        value.key = "XNON";
        // 0x5A is a marker: it must survive, showing a "no such key" answer copies no bytes.
        value.bytes[0] = 0x5A;
        EXPECT_EQ(m.smc->read(value), 0u);
        EXPECT_EQ(value.dataSize, 0u);
        EXPECT_EQ(value.dataType, std::string(4, '\0'));
        EXPECT_EQ(value.bytes[0], 0x5A) << "no bytes come with \"no such key\"";
    }
    // One exchange for two reads: the second "no such key" comes from the connection's cache.
    EXPECT_EQ(m.device->exchanges().size(), 1u);
    EXPECT_FALSE(m.smc->isUnreadable("XNON"));
}

// A failed first exchange leaves the value as it was; a failed second one sets size and type only.
TEST(SMCClient, FailedExchangesOfARead)
{
    // failing is the command the device fails; dataSize, dataType and exchanges are what the read
    // must leave behind.
    struct Case {
        std::uint8_t failing;
        std::uint32_t dataSize;
        std::string dataType;
        std::size_t exchanges;
    };
    // Failing 9 stops after one exchange with nothing learned; failing 5 comes after command 9
    // succeeded, so size 2 and "sp78" are already set and two exchanges happened.
    for (const auto& c : {Case {9, 0, "", 1}, Case {5, 2, "sp78", 2}}) {
        SCOPED_TRACE(int(c.failing));
        SimMachine m(smcTable({smcKey("TC0P", "sp78", {0x32, 0x80})}));
        m.device->addFault({c.failing, "TC0P", std::nullopt, IOKit::kIOReturnIOError, 1});
        SMCVal value;
        value.key = "TC0P";
        // 0xEE fill shows that neither failure copies any bytes into the value.
        value.bytes.fill(0xEE);
        EXPECT_EQ(m.smc->read(value), IOKit::kIOReturnIOError);
        EXPECT_EQ(value.dataSize, c.dataSize);
        EXPECT_EQ(value.dataType, c.dataType);
        EXPECT_EQ(value.bytes[0], 0xEE);
        EXPECT_EQ(value.bytes[1], 0xEE);
        EXPECT_EQ(m.device->exchangeCount(), c.exchanges);
    }
}

TEST(SMCClient, SizeAboveThirtyTwoIsClampedAndNeverOverflows)
{
    std::vector<std::uint8_t> pattern(32);
    for (std::size_t i = 0; i < 32; ++i)
        pattern[i] = static_cast<std::uint8_t>(i + 1);
    // The key declares size 40 but the record holds 32 data bytes; pattern[i] is i + 1, so byte 31
    // reads 32 once the size is clamped.
    SimMachine m(smcTable({smcKey("MS40", "ch8*", pattern, 40)}));
    SMCVal value;
    value.key = "MS40";
    ASSERT_EQ(m.smc->read(value), 0u);
    EXPECT_EQ(value.dataSize, 32u);
    EXPECT_EQ(value.bytes[31], 32);
    // The clamp also reaches the wire: command 5 asks for 32 bytes, not 40.
    EXPECT_EQ(m.device->exchanges()[1].dataSize, 32u);

    // A write bigger than the record is refused before any exchange.
    m.device->resetLog();
    // A write size of 40 is rejected with bad argument before any record is sent.
    EXPECT_EQ(m.smc->write("MS40", 40, value.bytes), IOKit::kIOReturnBadArgument);
    EXPECT_EQ(m.device->exchangeCount(), 0u);
}

TEST(SMCClient, KeysMustBeFourBytes)
{
    SimMachine m(smcTable({}));
    // Lengths 0, 3, 5 and 5 are all refused for both read and write.
    for (const std::string key : {"", "TC0", "TC0PP", "F10Md"}) {
        SCOPED_TRACE(key);
        SMCVal value;
        value.key = key;
        EXPECT_EQ(m.smc->read(value), IOKit::kIOReturnBadArgument);
        EXPECT_EQ(m.smc->write(key, 1, {}), IOKit::kIOReturnBadArgument);
    }
    EXPECT_EQ(m.device->exchangeCount(), 0u);
}

TEST(SMCClient, KeyCodesRoundTripEveryByte)
{
    // The first character is the high byte: 'T' is 0x54 and 'P' is 0x50, which is why the golden
    // records start 0x50 0x30 0x43 0x54 at offset 0.
    EXPECT_EQ(SMC::keyCode("TC0P"), 0x54433050u);
    EXPECT_EQ(SMC::keyString(0x54433050), "TC0P");
    // Code 0 gives four NUL characters, not an empty string.
    EXPECT_EQ(SMC::keyString(0), std::string(4, '\0'));
    // Every byte value 0 to 255 in each of the four positions must survive code and back,
    // including NUL and bytes above 0x7F.
    for (int byte = 0; byte < 256; ++byte) {
        for (int position = 0; position < 4; ++position) {
            std::string key = "TC0P";
            key[static_cast<std::size_t>(position)] = static_cast<char>(byte);
            ASSERT_EQ(SMC::keyString(SMC::keyCode(key)), key);
        }
    }
}

TEST(SMCClient, EnumeratedHighByteKeysAndTypesStayLatin1)
{
    const std::string key {'T', '\xB0', '\x80', 'X'};
    SimMachine m(smcTable({smcKey(key, std::string {'s', '\xB0', '7', '8'}, {0x32, 0x00}, 2)}));
    // The table holds "#KEY" and the high-byte key, so two keys come back and index 1 is the
    // latter.
    const auto keys = m.smc->getAllKeys();
    ASSERT_EQ(keys.size(), 2u);
    SMCVal value;
    value.key = keys[1];
    ASSERT_EQ(value.key, key);
    ASSERT_EQ(m.smc->read(value), 0u);
    EXPECT_EQ(value.dataType, (std::string {'s', '\xB0', '7', '8'}));
    // Byte 0xB0 becomes the two-byte UTF-8 form of U+00B0; the stored type keeps the raw byte.
    EXPECT_EQ(SMC::latin1ToUTF8(value.dataType), "s\u00b078");

    // A zero byte in a type gives a NUL character in place.
    m.device->upsertKey(smcKey("XNUL", std::string("ui8\0", 4), {7}, 1));
    value = SMCVal();
    value.key = "XNUL";
    ASSERT_EQ(m.smc->read(value), 0u);
    EXPECT_EQ(value.dataType, std::string("ui8\0", 4));
}

TEST(SMCClient, OpeningFailuresPrintTheirLineAndLeaveNoConnection)
{
    struct Case {
        // overlay is appended to the machine profile to make opening fail at one step; line is the
        // single console line that failure must print.
        const char* overlay;
        const char* line;
    };
    const Case cases[] = {
        {"matching-fails", "Error IOServiceGetMatchingServices(): (iokit/common) general error"},
        {"no-smc", "Error IOIteratorNext(): (os/kern) successful"},
        {"open-denied", "Error IOServiceOpen(): (iokit/common) privilege violation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overlay);
        ConsoleCapture console;
        SimMachine m(std::string("mbp-intel-2fan+") + c.overlay);
        EXPECT_EQ(console.lines(), std::vector<std::string> {c.line});
        // A failed open leaves conn at 0 and releases every IOKit object it took.
        EXPECT_EQ(m.smc->conn, 0u);
        EXPECT_EQ(m.registry->liveObjects(), 0u);

        console.clear();
        // Later reads on the dead connection fail with an invalid-port line and never reach the
        // device.
        EXPECT_FALSE(m.smc->getValue("TC0P"));
        EXPECT_EQ(console.lines(), std::vector<std::string> {"Error read(TC0P): (ipc/send) invalid destination port"});
        EXPECT_EQ(m.device->exchangeCount(), 0u);
    }
}

TEST(SMCClient, TearDownPrintsOnlyAFailedClose)
{
    SimMachine m(smcTable({}));
    EXPECT_NE(m.smc->conn, 0u);
    {
        ConsoleCapture console;
        // Destroying the client after a successful close prints nothing and closes once.
        m.smc.reset();
        EXPECT_EQ(console.output(), "");
        EXPECT_EQ(m.device->closeCount(), 1u);
    }
    // With close failing, the destructor is the one that prints the error line.
    m.device->setCloseFailure(IOKit::kIOReturnIOError);
    m.smc = std::make_unique<SMC>(m.registry);
    {
        ConsoleCapture console;
        m.smc.reset();
        EXPECT_EQ(console.lines(), std::vector<std::string> {"error close smc connection: (iokit/common) I/O error"});
    }
    // close() itself prints nothing and returns the code.
    m.smc = std::make_unique<SMC>(m.registry);
    ConsoleCapture console;
    // Calling close() directly returns the failure code silently.
    EXPECT_EQ(m.smc->close(), IOKit::kIOReturnIOError);
    EXPECT_EQ(console.output(), "");
}

TEST(SMCClient, SharedInstanceIsOneAndResettable)
{
    SimMachine m("mbp-m1pro-2fan");
    // Passing the registry makes shared() build its instance on this machine's SMC.
    TestAccess::resetForTesting<SMC>(m.registry);
    SMC& first = SMC::shared();
    EXPECT_EQ(&first, &SMC::shared());
    EXPECT_NE(first.conn, 0u);
    EXPECT_TRUE(first.getValue("F0Mx"));
    {
        ConsoleCapture console;
        // Close is made to fail so that a teardown line, if any, would show.
        m.device->setCloseFailure(IOKit::kIOReturnIOError);
        TestAccess::resetForTesting<SMC>();
        EXPECT_EQ(console.output(), ""); // the shared instance is never torn down with a line
    }
    // Back to 0 so later closes on this device succeed.
    m.device->setCloseFailure(0);
}

TEST(SMCClient, WritesNeedAPrivilegedConnection)
{
    // false opens an unprivileged connection: reads work, but the write to "FS! " is refused with
    // not privileged.
    SimMachine m("mbp-intel-2fan", false);
    EXPECT_TRUE(m.smc->getValue("TC0P"));
    std::array<std::uint8_t, 32> bytes {};
    EXPECT_EQ(m.smc->write("FS! ", 2, bytes), IOKit::kIOReturnNotPrivileged);
    EXPECT_EQ(IOKit::machErrorString(IOKit::kIOReturnNotPrivileged), "(iokit/common) privilege violation");
}

TEST(SMCClient, ExchangesFromSeveralThreadsStayWhole)
{
    SimMachine m("mbp-m1pro-2fan");
    constexpr int reads = 200;
    auto reader = [&](const char* key) {
        for (int i = 0; i < reads; ++i)
            ASSERT_TRUE(m.smc->getValue(key));
    };
    std::thread a(reader, "Tp01");
    std::thread b(reader, "F0Mx");
    a.join();
    b.join();
    const auto log = m.device->exchanges();
    // 2 × 200 command 5 reads plus one command 9 per key, since each key's information is asked
    // once on the shared connection.
    ASSERT_EQ(log.size(), 2u * reads + 2);
    // Per thread, command 9 once, then command 5 for the same key with the size it gave.
    std::map<std::thread::id, std::vector<SMCSim::Exchange>> byThread;
    for (const auto& e : log)
        byThread[e.thread].push_back(e);
    ASSERT_EQ(byThread.size(), 2u);
    // Grouped by thread, each run is one command 9 then only command 5 for the same key, size 4
    // and success, so no exchange from the other thread got mixed into a read.
    for (const auto& [thread, exchanges] : byThread) {
        EXPECT_EQ(exchanges.front().command, 9);
        for (std::size_t i = 1; i < exchanges.size(); ++i) {
            EXPECT_EQ(exchanges[i].command, 5);
            EXPECT_EQ(exchanges[i].key, exchanges.front().key);
            EXPECT_EQ(exchanges[i].dataSize, 4u);
            EXPECT_EQ(exchanges[i].result, 0u);
        }
    }
}

TEST(SMCClient, MachErrorTexts)
{
    // The last row shows the fallback for a code with no text: its group name and the code in
    // lowercase hex.
    const std::pair<IOKit::kern_return_t, const char*> table[] = {
        {0, "(os/kern) successful"},
        {0xE00002BC, "(iokit/common) general error"},
        {0xE00002C0, "(iokit/common) no such device"},
        {0xE00002C1, "(iokit/common) privilege violation"},
        {0xE00002C2, "(iokit/common) invalid argument"},
        {0xE00002C7, "(iokit/common) unsupported function"},
        {0xE00002CA, "(iokit/common) I/O error"},
        {0xE00002CD, "(iokit/common) device not open"},
        {0xE00002F0, "(iokit/common) data was not found"},
        {0x10000003, "(ipc/send) invalid destination port"},
        {0xE0000999, "(iokit/common) unknown error code 0xe0000999"},
    };
    for (const auto& [code, text] : table)
        EXPECT_EQ(SMC::errorText(code), text);
}

TEST(SMCClient, FanKeysAreFPlusIndexPlusSuffix)
{
    using Suffix = SMC::FanKeySuffix;
    // Each key is "F", the fan index and a two-character suffix, as 9 with mode gives "F9Md".
    const std::pair<std::string, std::string> cases[] = {
        {SMC::fanKey(0, Suffix::actualSpeed), "F0Ac"},  {SMC::fanKey(1, Suffix::minimumSpeed), "F1Mn"},
        {SMC::fanKey(2, Suffix::maximumSpeed), "F2Mx"}, {SMC::fanKey(3, Suffix::targetSpeed), "F3Tg"},
        {SMC::fanKey(9, Suffix::mode), "F9Md"},         {SMC::fanKey(0, Suffix::identifier), "F0ID"},
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
}
