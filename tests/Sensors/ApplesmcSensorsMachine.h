#pragma once

#include "Classes/Sensors/SMC.h"
#include "Classes/Sensors/SMCManager.h"
#include "Classes/Sensors/SensorsReader.h"
#include "Platform/Foundation/ManualClock.h"
#include "Platform/SMC/ApplesmcTransport.h"
#include "tests/SMC/SimMachine.h"
#include "tests/Support/SMC/FakeApplesmcTree.h"
#include "tests/Support/TestAccess.h"

#include <filesystem>
#include <memory>
#include <string>

// A Mac of `profile` behind the applesmc driver's files (root's transport, its back-off on `clock`),
// serving SMC::shared() with a fresh shared SMC manager and sensor reader; all three go back to their
// defaults afterwards.
struct ApplesmcSensorsMachine {
    explicit ApplesmcSensorsMachine(const std::string& profile)
        : tree(std::make_shared<SMCSim::FakeApplesmcTree>(loadProfile(profile)))
    {
        TestAccess::resetForTesting<Aerlo::SMC>(
            IOKit::ServiceRegistry::withSMC(std::make_shared<IOKit::ApplesmcTransport>(
                tree, true, IOKit::ApplesmcTransport::Driver::applesmc, std::filesystem::path(), clock)));
        TestAccess::resetForTesting<Aerlo::SMCManager>();
        TestAccess::resetForTesting<Aerlo::SensorsReader>();
    }
    ~ApplesmcSensorsMachine()
    {
        TestAccess::resetForTesting<Aerlo::SensorsReader>();
        TestAccess::resetForTesting<Aerlo::SMCManager>();
        TestAccess::resetForTesting<Aerlo::SMC>();
    }
    ApplesmcSensorsMachine(const ApplesmcSensorsMachine&) = delete;
    ApplesmcSensorsMachine& operator=(const ApplesmcSensorsMachine&) = delete;

    Foundation::ManualClock clock;
    std::shared_ptr<SMCSim::FakeApplesmcTree> tree;
};
