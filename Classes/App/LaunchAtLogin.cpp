/*
 * Reports and sets whether the application launches at login. On OS 13 or later it uses the main
 * application's own service registration; on earlier systems it uses the login item of a separate
 * helper bundle. migrateIfNeeded carries the helper's state over to the main application's entry
 * once, and records that in migrationKey.
 */
#include "Classes/App/LaunchAtLogin.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/AppService.h"
#include "Platform/System/ProcessInfo.h"

namespace Aerlo {

namespace {

using SystemPlatform::AppService;

// This is checked on every call, so each method picks its path at the time it runs.
bool usesAppService() { return SystemPlatform::ProcessInfo::isOperatingSystemAtLeast(13, 0); }

} // namespace

bool LaunchAtLogin::isEnabled()
{
    if (usesAppService())
        return AppService::mainApp().status() == AppService::Status::enabled;
    return legacyIsEnabled();
}

void LaunchAtLogin::setEnabled(bool enabled)
{
    // The results are discarded here; setUsingAppService logs its own failures.
    if (usesAppService())
        (void)setUsingAppService(enabled);
    else
        (void)AppService::setLoginItemEnabled(helperBundleIdentifier, enabled);
}

bool LaunchAtLogin::legacyIsEnabled()
{
    // The helper's own session job: an entry that starts the helper and that the desktop has not switched off.
    return AppService::loginItem(helperBundleIdentifier).status() == AppService::Status::enabled;
}

bool LaunchAtLogin::setUsingAppService(bool enabled)
{
    AppService service = AppService::mainApp();
    const bool registered = service.status() == AppService::Status::enabled;
    if (enabled) {
        // Enabling an entry that is already registered unregisters it first and then registers it
        // again.
        if (registered)
            (void)service.unregister();
        if (const auto result = service.register_(); !result.ok()) {
            Foundation::Console::print("failed to enable launch at login: " + result.error());
            return false;
        }
        return true;
    }
    // Disabling an entry that is not registered counts as success without any call being made.
    if (!registered)
        return true;
    if (const auto result = service.unregister(); !result.ok()) {
        Foundation::Console::print("failed to disable launch at login: " + result.error());
        return false;
    }
    return true;
}

void LaunchAtLogin::migrateIfNeeded()
{
    if (!usesAppService())
        return;
    Foundation::UserDefaults& defaults = Foundation::UserDefaults::standard();
    // Once the key is present, the migration never runs again.
    if (defaults.object(migrationKey))
        return;
    // Marked done, and the helper switched off, only once the main application's entry is as wanted.
    if (!setUsingAppService(legacyIsEnabled()))
        return;
    defaults.set(true, migrationKey);
    (void)AppService::setLoginItemEnabled(helperBundleIdentifier, false);
    (void)AppService::loginItem(helperBundleIdentifier).unregister();
}

} // namespace Aerlo
