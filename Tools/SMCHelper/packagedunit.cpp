// packagedunit <unit file> <udev rule>: the helper's systemd unit and udev rule as the Debian package ships
// them, the same texts the system install writes, for the package's layout.
#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Console.h"
#include "Platform/System/HelperPaths.h"
#include "Platform/System/JobBlessService.h"
#include "Platform/System/SystemHelperInstall.h"
#include "Platform/System/SystemLayout.h"
#include "Tools/SMCHelper/HelperDaemon.h"

int main(int argc, char** argv)
{
    using namespace SystemPlatform;
    if (argc != 3) {
        Foundation::Console::printError("usage: packagedunit <unit file> <udev rule>");
        return 64;
    }
    const auto layout = SystemLayout::packagedUnder("/");
    HelperPaths::useSystemLayout(layout);
    const std::string label(Aerlo::HelperDaemon::label);
    const auto job =
        JobBlessService::job(label, "system", {}, 0, {}, SystemHelperInstall::daemonEnvironment(layout, std::nullopt));
    const auto unit = SystemHelperInstall::unitText(job, layout);
    if (!unit) {
        Foundation::Console::printError(unit.error());
        return 1;
    }
    for (const auto& [path, text] : {std::pair {argv[1], *unit}, {argv[2], SystemHelperInstall::udevRuleText(label)}})
        if (const auto written = Foundation::AtomicFile::write(path, text, 0644); !written) {
            Foundation::Console::printError(written.error());
            return 1;
        }
    return 0;
}
