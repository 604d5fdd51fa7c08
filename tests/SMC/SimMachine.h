/*
 * Builds the simulated SMC setups the SMC tests share: key entries and tables made by hand,
 * machine profiles loaded by name, and SimMachine, which joins a SimSmcDevice, an IOKit registry
 * for it and an Aerlo::SMC client on one manual clock. Tests move time through the clock and read
 * the device's exchange log to see what the client sent.
 */
#pragma once

#include "Classes/Sensors/SMC.h"
#include "Platform/Foundation/ManualClock.h"
#include "Platform/SMC/MachineProfile.h"
#include "Platform/SMC/SMCEndpoint.h"
#include "Platform/SMC/SimSmcDevice.h"
#include "Platform/SMC/SimSmcTransport.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A key for hand-made tables: bytes from the front, size defaulting to the type's.
inline SMCKeys::KeyEntry smcKey(std::string key, std::string type, std::vector<std::uint8_t> bytes = {},
                                std::optional<std::uint32_t> size = std::nullopt, bool writable = true)
{
    SMCKeys::KeyEntry entry;
    entry.key = std::move(key);
    entry.type = std::move(type);
    // Size precedence: an explicit size, else the codec's default size for the type, else the
    // number of bytes given.
    entry.size =
        size.value_or(SMCKeys::ValueCodec::defaultSize(entry.type).value_or(static_cast<std::uint32_t>(bytes.size())));
    // Bytes are copied to the front of entry.bytes, so they must fit in it.
    std::copy(bytes.begin(), bytes.end(), entry.bytes.begin());
    entry.writable = writable;
    return entry;
}

inline SMCKeys::KeyTable smcTable(std::initializer_list<SMCKeys::KeyEntry> entries, bool withKeyCount = true)
{
    SMCKeys::KeyTable table;
    if (withKeyCount)
        table.upsert(smcKey("#KEY", "ui32", {}, 4, false));
    for (const auto& entry : entries)
        table.upsert(entry);
    return table;
}

inline SMCSim::MachineProfile loadProfile(const std::string& spec)
{
    auto profile = SMCSim::MachineProfile::load(spec);
    if (!profile)
        ADD_FAILURE() << "profile " << spec << " did not load";
    return profile ? *profile : SMCSim::MachineProfile {};
}

// A simulated Mac on a manual clock with an SMC client connected to it.
struct SimMachine {
    // Declared before device, so it is constructed first and already exists when the device is
    // given it.
    Foundation::ManualClock clock;
    std::shared_ptr<SMCSim::SimSmcDevice> device;
    std::shared_ptr<IOKit::ServiceRegistry> registry;
    std::unique_ptr<Aerlo::SMC> smc;

    explicit SimMachine(SMCKeys::KeyTable keys, bool privileged = true)
        : device(std::make_shared<SMCSim::SimSmcDevice>(std::move(keys), SMCSim::DeviceSettings {}, clock))
    {
        connect(SMCSim::ServiceSettings {}, privileged);
    }

    explicit SimMachine(const std::string& profileSpec, bool privileged = true)
    {
        const auto profile = loadProfile(profileSpec);
        device = std::make_shared<SMCSim::SimSmcDevice>(profile, clock);
        connect(profile.service, privileged);
    }

    void connect(const SMCSim::ServiceSettings& service, bool privileged)
    {
        registry = IOKit::SMCEndpoint::registryForDevice(device, service, privileged);
        smc = std::make_unique<Aerlo::SMC>(registry);
        // Cleared after connecting, so tests see only their own exchanges.
        device->resetLog();
    }

    // Keys of the write exchanges, in order.
    std::vector<std::string> writtenKeys() const
    {
        std::vector<std::string> keys;
        for (const auto& exchange : device->exchanges(SMCSim::SimSmcDevice::kCommandWriteBytes))
            keys.push_back(exchange.key);
        return keys;
    }
};
