/*
 * Starts the main application from the helper that sits inside it, then ends the helper.
 * applicationDidFinishLaunching checks whether an application with mainBundleIdentifier is already
 * running and calls launchMainApplication only if none is. launchMainApplication sets the
 * first-launch flag, finds the enclosing bundle with mainBundlePath and opens it. After
 * terminateDelay, whether or not anything was launched, the terminate callback runs on the main
 * queue.
 */
#include "AerloControlHelper/AppDelegate.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/System/Workspace.h"

#include <vector>

namespace AerloControlHelper {

namespace fs = std::filesystem;

AppDelegate::AppDelegate(std::function<void()> terminate) : terminate_(std::move(terminate)) {}

// Returns the bundle that holds this helper under Contents/Library/LoginItems, or nothing. For
// example, "/Applications/Main.app/Contents/Library/LoginItems/Helper.app" gives the components
// "/", "Applications", "Main.app", "Contents", "Library", "LoginItems" and "Helper.app", so n is 7
// and the result is "/Applications/Main.app".
std::optional<fs::path> AppDelegate::mainBundlePath(const fs::path& helperBundle)
{
    std::vector<fs::path> components;
    // Normalising can leave an empty last element when the path ends in a slash, and this filter
    // drops it.
    for (const fs::path& component : helperBundle.lexically_normal())
        if (!component.empty())
            components.push_back(component);
    // Five is the least that can match: the main bundle plus the four trailing components.
    if (components.size() < 5)
        return std::nullopt;
    const std::size_t n = components.size();
    const fs::path& helper = components[n - 1];
    if (helper.extension() != ".app" || helper.stem().empty() || components[n - 2] != "LoginItems"
        || components[n - 3] != "Library" || components[n - 4] != "Contents")
        return std::nullopt;
    fs::path main;
    // Joins every component except the last four.
    for (std::size_t i = 0; i + 4 < n; ++i)
        main /= components[i];
    if (main.extension() != ".app" || main.stem().empty())
        return std::nullopt;
    return main;
}

void AppDelegate::applicationDidFinishLaunching()
{
    bool running = false;
    // The loop does not stop at a match; any match sets running.
    for (const auto& application : SystemPlatform::Workspace::shared().runningApplications())
        if (application.bundleIdentifier && *application.bundleIdentifier == mainBundleIdentifier)
            running = true;
    if (!running)
        launchMainApplication();
    // This is captured as a raw pointer, so the delegate has to live until the delay ends.
    Foundation::DispatchQueue::main().asyncAfter(Foundation::DispatchTime::now() + terminateDelay, [this] {
        if (terminate_)
            terminate_();
    });
}

void AppDelegate::launchMainApplication()
{
    // The flag is set before the path is checked, so it is set even when the launch fails; it is
    // skipped only when the suite cannot be had.
    if (Foundation::UserDefaults* suite = Foundation::UserDefaults::suite(Foundation::UserDefaults::appGroupSuiteName))
        suite->set(true, firstLaunchKey);
    const fs::path helper = Foundation::Bundle::main().bundlePath();
    const auto main = mainBundlePath(helper);
    if (!main) {
        Foundation::Console::print("启动应用时发生错误: \"" + helper.string()
                                   + "\" does not lie in an application's Contents/Library/LoginItems.");
        return;
    }
    // Opens the main application without bringing it to the front.
    const auto launched = SystemPlatform::Workspace::shared().openApplication(*main, {.activates = false});
    if (!launched.ok())
        Foundation::Console::print("启动应用时发生错误: " + launched.error());
}

} // namespace AerloControlHelper
