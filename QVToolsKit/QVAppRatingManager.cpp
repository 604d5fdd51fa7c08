/*
 * Decides at launch whether to ask for a rating and, if so, asks after a delay. showWith() records
 * the first launch time and counts launches in user defaults, then schedules prompt() on the main
 * queue when enough launches and days have passed. prompt() stores when it showed and resets the
 * count before asking. On system version 15 and later it uses the review request; otherwise it
 * opens the store's review page.
 */
#include "QVToolsKit/QVAppRatingManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/ProcessInfo.h"
#include "Platform/System/StoreReviewController.h"
#include "Platform/System/Workspace.h"

#include <filesystem>
#include <string>

namespace QVToolsKit {

namespace {

constexpr double secondsPerDay = 86400;

double now() { return Foundation::RunLoop::main().clock().wallTime(); }

} // namespace

void QVAppRatingManager::showWith(std::string_view appID, std::int64_t minExecCount, std::int64_t daysSinceFirstLaunch,
                                  std::int64_t daysSinceLastPrompt, double delayInSeconds)
{
    std::error_code error;
    // Without a store receipt nothing is counted or shown. An error from exists() also counts as
    // no receipt.
    if (!std::filesystem::exists(Foundation::Bundle::main().appStoreReceiptURL(), error))
        return;

    auto& defaults = Foundation::UserDefaults::standard();
    double firstLaunch = defaults.doubleValue(firstLaunchTimeKey);
    // Zero is what doubleValue gives for a missing key, so it marks the very first launch.
    if (firstLaunch == 0) {
        firstLaunch = now();
        defaults.set(firstLaunch, firstLaunchTimeKey);
    }
    const std::int64_t count = defaults.integer(execCountKey) + 1;
    defaults.set(count, execCountKey);

    const double current = now();
    const double lastShow = defaults.doubleValue(lastShowTimeKey);
    const auto days = [](std::int64_t count) { return static_cast<double>(count) * secondsPerDay; };
    // With minExecCount 10 and daysSinceFirstLaunch 3, the tenth launch four days after the first
    // is due if there was no earlier prompt, or the last prompt was at least daysSinceLastPrompt
    // days ago.
    const bool due = count >= minExecCount && current - firstLaunch >= days(daysSinceFirstLaunch)
                     && (lastShow <= 0 || current - lastShow >= days(daysSinceLastPrompt));
    if (!due) {
        (void)defaults.synchronize();
        return;
    }
    Foundation::DispatchQueue::main().asyncAfter(
        Foundation::DispatchTime::now() + delayInSeconds,
        [appID = std::string(appID), dueTime = current + delayInSeconds] { prompt(appID, dueTime); });
}

void QVAppRatingManager::prompt(std::string_view appID, double dueTime)
{
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.set(dueTime, lastShowTimeKey);
    // Resetting the count means the next prompt again needs minExecCount launches.
    defaults.set(std::int64_t(0), execCountKey);
    (void)defaults.synchronize();
    if (SystemPlatform::ProcessInfo::isOperatingSystemAtLeast(15, 0)) {
        SystemPlatform::StoreReviewController::requestReview();
        return;
    }
    const std::string address =
        "itms-apps://" + std::string(storeHost) + "/app/id" + std::string(appID) + "?action=write-review";
    if (const auto url = Foundation::URL::string(address))
        (void)SystemPlatform::Workspace::shared().open(*url);
}

} // namespace QVToolsKit
