/*
 * Checks how SMC::shared() behaves when its transport stops answering. PluggedMachine puts a
 * PluggedTransport in front of the simulated device, and each test flips its pulled flag between
 * reads. The tests require one console line when an outage starts and one when it ends, and no
 * values while it lasts. After an outage the key information must be fetched again. A key
 * remembered as absent must be asked again after an outage or after a change of the driver's
 * generation number.
 */
#include "Classes/Sensors/SMC.h"
#include "Classes/Sensors/SensorsReader.h"
#include "tests/SMC/PluggedTransport.h"
#include "tests/Sensors/SensorsMachine.h"
#include "tests/Support/ConsoleCapture.h"

#include <cmath>

using namespace Aerlo;

namespace {

struct PluggedMachine : SensorsMachine {
    PluggedMachine()
        : SensorsMachine(smcTable({smcKey("FNum", "ui8 ", {2}), numberKey("F0Ac", 1200), numberKey("F0Mn", 1000),
                                   numberKey("F0Mx", 5000), numberKey("F1Ac", 1300), numberKey("F1Mn", 1100),
                                   numberKey("F1Mx", 6000), numberKey("Tp09", 40), numberKey("Tp0T", 50),
                                   numberKey("TW0P", 35), numberKey("VD0R", 12.5)}))
    {
        // The registry has to be replaced before share() runs again, because share() rebuilds the
        // shared SMC on whatever registry holds; the base constructor's share() used the plain
        // one.
        registry = PluggedTransport::registryWith(plug);
        share();
    }
    // Default member initialisers run after the base is built, so device already exists here; the
    // transport stands in front of that same device, which the tests still edit directly.
    std::shared_ptr<PluggedTransport> plug = std::make_shared<PluggedTransport>(device, false);
};

} // namespace

TEST(SMCOutage, OneLineWhenItStartsOneWhenItEndsAndNothingBetween)
{
    PluggedMachine machine;
    ConsoleCapture console;
    SMC& smc = SMC::shared();
    EXPECT_EQ(smc.getValue("F0Ac"), 1200);
    EXPECT_EQ(smc.getValue("F9Ac"), std::nullopt); // a key the machine lacks is no outage
    EXPECT_EQ(smc.outage(), std::nullopt);
    // Drops what the healthy reads printed, so the check at the end sees only outage messages.
    console.clear();

    machine.plug->pulled = true;
    // Forty failed reads in a row must still leave only the single start line checked below.
    for (int tick = 0; tick < 40; ++tick)
        EXPECT_EQ(smc.getValue("F0Ac"), std::nullopt);
    // While the outage lasts, outage() holds the error that began it; the next clean read clears
    // it.
    EXPECT_EQ(smc.outage(), IOKit::kIOReturnNoDevice);
    machine.plug->pulled = false;
    EXPECT_EQ(smc.getValue("F0Ac"), 1200);
    EXPECT_EQ(smc.outage(), std::nullopt);
    EXPECT_EQ(console.lines(),
              (std::vector<std::string> {"The SMC cannot be read: " + SMC::errorText(IOKit::kIOReturnNoDevice),
                                         "The SMC can be read again."}));
}

TEST(SMCOutage, ReadingsHaveNoValueWhileTheSMCIsOutAndComeBackByThemselves)
{
    PluggedMachine machine;
    ConsoleCapture console;
    auto reader = machine.reader(Platform::m1);
    reader->read();
    ASSERT_EQ(byKey(reader->list->sensors()).at("F0Ac").value(), 1200);

    machine.plug->pulled = true;
    reader->read();
    // No stale value and no zero: nothing, which every text shows as "-".
    for (const auto& sensor : reader->list->sensors()) {
        // Raw readings and computed temperatures must be NaN; other computed readings, such as
        // energy, power or the fastest fan, are not checked here.
        if (!sensor.isComputed() || sensor.type() == SensorType::temperature) {
            EXPECT_TRUE(std::isnan(sensor.value())) << sensor.key() << " " << sensor.value();
        }
    }
    EXPECT_EQ(byKey(reader->list->sensors()).at("VD0R").formattedValue(), "-V");

    machine.plug->pulled = false;
    reader->read();
    EXPECT_EQ(byKey(reader->list->sensors()).at("F0Ac").value(), 1200);
    EXPECT_EQ(byKey(reader->list->sensors()).at("Tp09").value(), 40);
}

TEST(SMCOutage, AKeysInformationIsAskedAgainAfterAnOutage)
{
    PluggedMachine machine;
    ConsoleCapture console;
    SMC& smc = SMC::shared();
    EXPECT_EQ(smc.getValue("F0Ac"), 1200);
    machine.plug->pulled = true;
    EXPECT_EQ(smc.getValue("F0Ac"), std::nullopt);
    // The SMC that comes back holds the key in another type and size.
    machine.device->upsertKey(numberKey("F0Ac", 1500, "fpe2"));
    machine.plug->pulled = false;
    // 1500 shows that the type and size known before the outage were looked up again rather than
    // reused.
    EXPECT_EQ(smc.getValue("F0Ac"), 1500);
}

TEST(SMCOutage, AMissingKeyIsAskedAgainAfterAnOutageOrANewGeneration)
{
    PluggedMachine machine;
    ConsoleCapture console;
    SMC& smc = SMC::shared();
    const auto asked = [&] {
        std::size_t count = 0;
        for (const auto& exchange : machine.device->exchanges())
            count += exchange.key == "F2Ac";
        machine.device->resetLog();
        return count;
    };
    machine.device->resetLog();
    EXPECT_EQ(smc.getValue("F2Ac"), std::nullopt);
    EXPECT_EQ(smc.getValue("F2Ac"), std::nullopt);
    // Two lookups and one exchange: an absent key is remembered and not asked again.
    EXPECT_EQ(asked(), 1u);

    machine.plug->pulled = true;
    // A failed read of any key, here Tp09, is enough to begin the outage that later clears the
    // absent-key memory.
    EXPECT_EQ(smc.getValue("Tp09"), std::nullopt);
    machine.device->upsertKey(numberKey("F2Ac", 1400));
    machine.plug->pulled = false;
    EXPECT_EQ(smc.getValue("F2Ac"), 1400);

    // The driver's key index changed: what it had not is asked again.
    EXPECT_EQ(smc.getValue("F3Ac"), std::nullopt);
    machine.device->upsertKey(numberKey("F3Ac", 1500));
    // With the generation unchanged, a key added after it was found absent stays unasked and
    // absent.
    EXPECT_EQ(smc.getValue("F3Ac"), std::nullopt);
    // Raising the transport's generation number marks a changed key index, after which F3Ac is
    // looked up afresh and found.
    ++machine.plug->generationNumber;
    EXPECT_EQ(smc.getValue("F3Ac"), 1500);
}
