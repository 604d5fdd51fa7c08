/*
 * Installs as the active machine a copy of the mbp-m1pro-2fan profile whose osVersion is the given
 * text. The destructor resets the active machine, and copying is deleted so that only one object
 * resets it.
 */
#pragma once

#include "Platform/SMC/MachineProfile.h"
#include "Platform/System/ActiveMachine.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// Pins the simulated machine's operating-system version while it lives.
class OperatingSystemVersion {
public:
    explicit OperatingSystemVersion(const std::string& version) { set(version); }
    ~OperatingSystemVersion() { SystemPlatform::ActiveMachine::reset(); }
    OperatingSystemVersion(const OperatingSystemVersion&) = delete;
    OperatingSystemVersion& operator=(const OperatingSystemVersion&) = delete;

    static void set(const std::string& version)
    {
        auto profile = SMCSim::MachineProfile::load("mbp-m1pro-2fan");
        // ASSERT_TRUE returns from set alone when the load fails, which leaves the active machine
        // as it was.
        ASSERT_TRUE(profile.has_value());
        profile->facts.osVersion = version;
        SystemPlatform::ActiveMachine::set(std::make_shared<const SMCSim::MachineProfile>(*profile));
    }
};
