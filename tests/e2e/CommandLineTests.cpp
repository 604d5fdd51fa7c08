/*
 * Runs the built application as a child process with no display and checks what it prints for
 * help, version and an unknown option, and the exit status of each run.
 */
#include "Platform/Foundation/Process.h"

#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// What one run yields: exit status and both output streams as text.
struct Answer {
    int status = -1;
    std::string output;
    std::string error;
};

// The program with `arguments` and no display: what it answers, and its exit status.
Answer run(const std::vector<std::string>& arguments)
{
    Foundation::ProcessOptions options;
    // Starting would need a display, and fail without one.
    options.environmentOverrides = {
        {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", std::string("xcb")}};
    Foundation::Process program(AERLO_APP, arguments, options);
    // A failed start or a run still going after 20 s returns the default Answer (status -1, empty
    // texts), so every check below fails on the status.
    if (!program.run().ok() || !program.waitUntilExit(20.0))
        return {};
    return {program.terminationStatus(), program.standardOutputText(), program.standardErrorText()};
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndAnUnknownOptionIsRefused)
{
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const Answer answer = run({help});
        EXPECT_EQ(answer.status, 0);
        EXPECT_NE(answer.output.find("Usage: Aerlo [options]"), std::string::npos) << answer.output;
        EXPECT_NE(answer.output.find("--version"), std::string::npos) << answer.output;
        EXPECT_EQ(answer.error, "");
    }
    const Answer version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The output must be the program name, a space, a dotted number of two or more parts such as
    // 1.4 or 2.10.3, and exactly one newline.
    EXPECT_TRUE(std::regex_match(version.output, std::regex("Aerlo [0-9]+(\\.[0-9]+)+\n"))) << version.output;
    const Answer unknown = run({"--fans-off"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "");
    EXPECT_EQ(unknown.error, "Aerlo: Unknown option 'fans-off'.\n");
}

} // namespace
