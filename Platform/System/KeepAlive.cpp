/*
 * Supervises one program as a child process and starts it again whenever it ends with anything but
 * exit status 0. run() blocks the stop signals and SIGCHLD, then takes them one at a time with
 * sigwaitinfo and sigtimedwait instead of through handlers. Each pass forks and execs the program,
 * writes its pid once the exec has happened, and waits for it to exit or for a stop signal. After
 * a crash, runOnce runs the program once with the after-crash argument, and then the loop pauses
 * for the time nextDelay gives. main() turns the command line into Options and hands them to
 * run().
 */
#include "Platform/System/KeepAlive.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/NumberText.h"
#include "Platform/Foundation/Posix.h"
#include "Platform/System/DaemonProcess.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace SystemPlatform {

namespace {

using Clock = std::chrono::steady_clock;

timespec toTimespec(double seconds)
{
    // Negative input clamps to zero, so sigtimedwait never gets a negative time. For example, 1.25
    // becomes {1, 250000000}.
    seconds = std::max(0.0, seconds);
    const auto whole = static_cast<time_t>(seconds);
    return {whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Gives a log text such as "signal 9" for a child killed by SIGKILL, or "status 3" for one that
// exited with code 3.
std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(WEXITSTATUS(status));
}

// Waits up to `seconds` for the child to end; its wait status, or nothing.
std::optional<int> reap(pid_t child, double seconds)
{
    // run() blocks SIGCHLD before any fork, so the signal stays pending and sigtimedwait can take
    // it as the wake-up.
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        // While the child still runs, WNOHANG makes waitpid return 0. Any other result, including
        // an error, falls through to the time check.
        if (::waitpid(child, &status, WNOHANG) == child)
            return status;
        const double left = seconds - since(start);
        if (left <= 0)
            return std::nullopt;
        // Each wait lasts at most 50 ms. A SIGCHLD taken by someone else, or one that came from
        // another child, only delays the next waitpid by that much.
        const timespec wait = toTimespec(std::min(left, 0.05));
        ::sigtimedwait(&children, nullptr, &wait);
    }
}

// Runs `program argument` to its end, at most `seconds` (then SIGKILL); false when it did not exit with 0.
bool runOnce(const std::string& program, const std::string& argument, double seconds, const sigset_t& mask,
             char** environment)
{
    const pid_t child = ::fork();
    // A failed fork counts as a failed run.
    if (child < 0)
        return false;
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
        ::execve(program.c_str(), arguments, environment);
        ::_exit(127);
    }
    // If the run overruns, it is killed and given 5 more seconds to be reaped so that no zombie is
    // left. If it still cannot be reaped, the result is false.
    auto status = reap(child, seconds);
    if (!status) {
        ::kill(child, SIGKILL);
        status = reap(child, 5.0);
    }
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

} // namespace

double KeepAlive::nextDelay(double previous, double ranSeconds, const Options& options)
{
    // With the defaults, back-to-back quick crashes give pauses of 0.1, 0.2, 0.4 and so on up to
    // 6.4 s, and then 10 s from then on. The first crash (previous 0) and any run of at least 10 s
    // give 0.1 s again.
    if (ranSeconds >= options.stableSeconds || previous <= 0)
        return options.firstDelay;
    return std::min(previous * 2, options.maximumDelay);
}

int KeepAlive::run(const Options& options, char** environment)
{
    sigset_t endings;
    sigemptyset(&endings);
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&endings, number);
    // Only `endings` are waited for during the pause. `handled` adds SIGCHLD for the time a child
    // runs.
    sigset_t handled = endings;
    sigaddset(&handled, SIGCHLD);
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &handled, &previousMask);

    const std::string program = options.program.string();
    // If the keep-alive's own pid file cannot be written, the error is logged and supervision goes
    // on.
    if (!options.ownPidFile.empty())
        if (const auto written =
                Foundation::AtomicFile::write(options.ownPidFile, std::to_string(::getpid()) + "\n", 0644);
            !written)
            Foundation::Console::printError("keepalive: " + written.error());
    const auto finish = [&] {
        // The own pid file is removed only while it still names this process, so a file already
        // rewritten by a newer keep-alive is left alone.
        if (!options.ownPidFile.empty() && DaemonProcess::readPidFile(options.ownPidFile) == ::getpid())
            ::unlink(options.ownPidFile.c_str());
        return 0;
    };
    // Starting at 0 makes the first nextDelay return firstDelay.
    double delay = 0;
    for (;;) {
        const auto started = Clock::now();
        // The pid file names the child once it runs the program: a pipe closed by the exec tells.
        Foundation::FileDescriptor execPipe[2];
        (void)Foundation::FileDescriptor::openPipe(execPipe); // without one the pid file is written at once
        const pid_t child = ::fork();
        if (child == 0) {
            ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
            char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
            ::execve(program.c_str(), arguments, environment);
            // The errno value only unblocks the parent's read, which does not look at it. The exit
            // status 127 is what marks the failure.
            const int error = errno;
            (void)!::write(execPipe[1].get(), &error, sizeof error);
            ::_exit(127);
        }
        // The parent closes its write end so that the read below sees end-of-file once the child's
        // copy goes, whether by exec or by exit.
        execPipe[1].reset();
        if (child > 0 && execPipe[0]) {
            int error = 0;
            // The read returns 0 or the errno bytes; either way the pid file is written after it.
            // The loop retries only when a signal interrupts the read.
            while (::read(execPipe[0].get(), &error, sizeof error) < 0 && errno == EINTR) {}
        }
        execPipe[0].reset();
        int status = 0;
        bool stopping = false;
        if (child < 0) {
            Foundation::Console::printError("keepalive: cannot start " + program + ": " + Foundation::errnoText(errno));
            // The value 127 << 8 is the wait status of an exit with code 127. WIFEXITED and
            // WEXITSTATUS then read it as a failed exit, so the restart path runs.
            status = 127 << 8;
        } else {
            if (const auto written = Foundation::AtomicFile::write(options.pidFile, std::to_string(child) + "\n", 0644);
                !written)
                Foundation::Console::printError("keepalive: " + written.error());
            for (;;) {
                siginfo_t info {};
                const int number = ::sigwaitinfo(&handled, &info);
                if (number == SIGCHLD) {
                    // A SIGCHLD can be left over from the after-crash run. WNOHANG confirms that
                    // this child has really ended before the loop is left.
                    if (::waitpid(child, &status, WNOHANG) == child)
                        break;
                    continue;
                }
                // sigwaitinfo returns -1 when it is interrupted, and that is not a stop request.
                if (number <= 0)
                    continue;
                stopping = true;
                ::kill(child, SIGTERM);
                auto reaped = reap(child, options.stopSeconds);
                if (!reaped) {
                    ::kill(child, SIGKILL);
                    reaped = reap(child, 5.0);
                }
                // If the child cannot be reaped even after SIGKILL, the status reads as 0.
                // `stopping` already ends the loop in that case.
                status = reaped.value_or(0);
                break;
            }
            // The pid file is removed only while it still names this child.
            if (DaemonProcess::readPidFile(options.pidFile) == child)
                ::unlink(options.pidFile.c_str());
        }
        // Any end other than exit 0 or a requested stop is treated as a crash.
        if (stopping || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            return finish();

        if (!options.afterCrash.empty()
            && !runOnce(program, options.afterCrash, options.restoreSeconds, previousMask, environment))
            Foundation::Console::printError("keepalive: " + program + " " + options.afterCrash + " failed");
        // `started` is taken before the fork, so the run time counts from the start attempt. A
        // crash within 10 s keeps doubling the pause.
        delay = nextDelay(delay, since(started), options);
        Foundation::Console::printError("keepalive: " + program + " ended (" + describe(status)
                                        + "); starting it again in " + Foundation::NumberText::fixed(delay, 1) + " s");
        const auto pauseStart = Clock::now();
        for (;;) {
            const double left = delay - since(pauseStart);
            if (left <= 0)
                break;
            const timespec wait = toTimespec(left);
            // SIGCHLD is not in `endings`, so it stays pending during the pause. Only a stop
            // signal cuts the pause short, and it ends the keep-alive without another start.
            const int number = ::sigtimedwait(&endings, nullptr, &wait);
            if (number > 0)
                return finish();
        }
    }
}

int KeepAlive::main(int argc, char** argv, char** environment)
{
    const std::string_view usage =
        "usage: keepalive --pid-file <path> [--own-pid-file <path>] [--after-crash <argument>] <program>";
    Options options;
    // Options come in pairs, each at most once, and only while at least one argument is left for
    // the program. For "keepalive --pid-file p prog" (argc 4), the pid file is taken at next = 1.
    // At next = 3, 3 + 2 < 4 fails, and prog is argv[3]. An unknown or repeated option stops the
    // loop early, so next + 1 != argc and the usage is printed.
    int next = 1;
    for (; next + 2 < argc; next += 2) {
        const std::string_view option = argv[next];
        if (option == "--pid-file" && options.pidFile.empty())
            options.pidFile = argv[next + 1];
        else if (option == "--own-pid-file" && options.ownPidFile.empty())
            options.ownPidFile = argv[next + 1];
        else if (option == "--after-crash" && options.afterCrash.empty())
            options.afterCrash = argv[next + 1];
        else
            break;
    }
    if (next + 1 != argc || options.pidFile.empty()) {
        Foundation::Console::printError(usage);
        // 64 is the sysexits usage error.
        return 64;
    }
    options.program = argv[next];
    return run(options, environment);
}

std::filesystem::path KeepAlive::standInProgram()
{
    return Foundation::Bundle::main().bundlePath() / "Contents" / "Library" / "LaunchServices" / "keepalive";
}

} // namespace SystemPlatform
