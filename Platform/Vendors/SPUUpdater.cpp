/*
 * Looks for a version newer than the host bundle's CFBundleVersion, and not marked skipped, in a
 * local appcast named by SUFeedURL. Checks run only after startUpdater succeeded. check posts them
 * to the main queue, and a repeating timer runs background ones while automatic checking is on.
 * The delegate hears every result. The user driver hears only user-initiated checks, and answer
 * then applies the user's choice.
 */
#include "Platform/Vendors/SPUUpdater.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Paths.h"
#include "Platform/Foundation/TextUtilities.h"
#include "Platform/Foundation/UserDefaults.h"

namespace Vendors {

namespace {

std::string infoText(const Foundation::Bundle& bundle, std::string_view key)
{
    const auto value = bundle.object(key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

SPUUpdater::SPUUpdater(Foundation::Bundle hostBundle, std::shared_ptr<SPUUserDriver> userDriver,
                       SPUUpdaterDelegate* delegate)
    : host_(std::move(hostBundle)), userDriver_(std::move(userDriver)), delegate_(delegate)
{
}

// Clears the shared flag that queued checks test, so a check posted before destruction does
// nothing.
SPUUpdater::~SPUUpdater()
{
    *alive_ = false;
    if (schedule_)
        schedule_->invalidate();
}

std::optional<std::filesystem::path> SPUUpdater::feedPath() const
{
    std::string feed = infoText(host_, "SUFeedURL");
    if (feed.rfind("file://", 0) == 0)
        feed.erase(0, 7);
    if (feed.empty() || feed.front() != '/')
        return std::nullopt;
    return Foundation::Paths::resolve(feed);
}

Foundation::Result<void> SPUUpdater::startUpdater()
{
    // Only presence is checked here. A feed that is not a local file fails later, on each check.
    if (infoText(host_, "SUFeedURL").empty()) {
        Foundation::Console::printError("The updater cannot start: the bundle names no feed (SUFeedURL).");
        return Foundation::Error("The bundle names no feed (SUFeedURL).");
    }
    started_ = true;
    return {};
}

void SPUUpdater::setAutomaticallyChecksForUpdates(bool automatic)
{
    automatic_ = automatic;
    if (schedule_)
        schedule_->invalidate();
    schedule_.reset();
    // Before startUpdater this only records the flag, and startUpdater schedules nothing, so
    // enable automatic checks after starting. The timer calls runCheck directly, and the
    // destructor invalidates it.
    if (automatic && started_)
        schedule_ = Foundation::Timer::scheduledTimer(scheduledCheckInterval, true,
                                                      [this](Foundation::Timer&) { runCheck(false); });
}

void SPUUpdater::checkForUpdates() { check(true); }

void SPUUpdater::checkForUpdatesInBackground() { check(false); }

void SPUUpdater::check(bool userInitiated)
{
    if (!started_)
        return;
    // The task holds its own copy of the alive flag, so the flag can still be read after the
    // updater is gone.
    Foundation::DispatchQueue::main().async([this, alive = alive_, userInitiated] {
        if (*alive)
            runCheck(userInitiated);
    });
}

void SPUUpdater::runCheck(bool userInitiated)
{
    const auto path = feedPath();
    const auto appcast = path ? SUAppcast::read(*path) : Foundation::Error("only local files are read");
    if (!appcast) {
        // One line, whatever the feed's address or its contents hold.
        const std::string description = Foundation::printableLine("The update feed \"" + infoText(host_, "SUFeedURL")
                                                                  + "\" cannot be read: " + appcast.error() + ".");
        Foundation::Console::printError(description);
        if (userInitiated && userDriver_)
            userDriver_->showUpdaterError(description);
        return;
    }
    if (delegate_)
        delegate_->didFinishLoadingAppcast(*this, *appcast);
    const std::string current = infoText(host_, "CFBundleVersion");
    const auto skipped = Foundation::UserDefaults::standard().string(skippedVersionKey);
    const SUAppcastItem* newest = nullptr;
    // Picks the highest version after `current`, leaving out the skipped one; among equal versions
    // the first item stays. With current "1.0", items "1.1" and "1.2", and "1.2" skipped, "1.1" is
    // offered.
    for (const SUAppcastItem& item : appcast->items)
        if (SUAppcast::versionOrdersBefore(current, item.versionString) && item.versionString != skipped
            && (!newest || SUAppcast::versionOrdersBefore(newest->versionString, item.versionString)))
            newest = &item;
    if (!newest) {
        if (delegate_)
            delegate_->updaterDidNotFindUpdate(*this);
        if (userInitiated && userDriver_)
            userDriver_->showUpdateNotFound();
        return;
    }
    const SUAppcastItem item = *newest;
    if (delegate_)
        delegate_->didFindValidUpdate(*this, item);
    // Only a user-initiated check asks the user. Background checks end with the delegate.
    if (userInitiated && userDriver_)
        answer(userDriver_->showUpdateFound(item, current), item);
}

void SPUUpdater::answer(SPUUserUpdateChoice choice, const SUAppcastItem& item)
{
    // The delegate gets the choice as an int, always with the state notDownloaded.
    if (delegate_)
        delegate_->userDidMakeChoice(*this, static_cast<int>(choice), item, SPUUserUpdateState::notDownloaded);
    switch (choice) {
    case SPUUserUpdateChoice::skip:
        // runCheck reads this key, so later checks pass this version over.
        Foundation::UserDefaults::standard().set(item.versionString, skippedVersionKey);
        if (delegate_)
            delegate_->userDidSkipThisVersion(*this, item);
        break;
    case SPUUserUpdateChoice::install:
        // With no delegate the install goes ahead, and a delegate may veto it. Going ahead only
        // shows installingUnavailable.
        if ((!delegate_ || delegate_->willInstallUpdate(*this, item)) && userDriver_)
            userDriver_->showInstallingUnavailable(item);
        break;
    case SPUUserUpdateChoice::dismiss:
        break;
    }
}

} // namespace Vendors
