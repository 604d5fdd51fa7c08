/*
 * Produces a one-sample, `top`-style text report of the processes under a /proc-layout directory,
 * `procRoot`. run accepts only the flags in `usage` and requires "-l 1". processes then builds
 * rows from the numeric entries that have readable status and comm files and a VmRSS line, sorted
 * by memory. format puts a header block above the table (time, load averages, memory) and prints
 * at most `count` rows.
 */
#include "Platform/System/TopReport.h"

#include "Platform/Foundation/TextUtilities.h"
#include "Platform/Foundation/ToolMap.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace SystemPlatform {

namespace {

constexpr const char* usage = "usage: top -l 1 [-o mem] [-n processes] [-stats pid,command,mem]\n";

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number after `key` ("VmRSS:\t  1234 kB") in a /proc file of "key: value" lines.
std::optional<std::uint64_t> field(const std::string& text, std::string_view key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A colon must follow the key at once, so "VmRSS" does not match "VmRSSx: 5". Only the
        // first matching line counts. Stream extraction skips the blanks after the colon, so
        // "VmRSS:\t  1234 kB" gives 1234.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
            continue;
        std::istringstream value(line.substr(key.size() + 1));
        std::uint64_t number = 0;
        if (value >> number)
            return number;
        return std::nullopt;
    }
    return std::nullopt;
}

// One line per command: control characters would break the table.
std::string printableCommand(std::string command)
{
    // Strips the newline that a comm file ends with, then turns control bytes and DEL into '?'.
    // Bytes of 0x80 and above are kept.
    while (!command.empty() && command.back() == '\n')
        command.pop_back();
    for (char& c : command)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return command.empty() ? "?" : command;
}

// Longer text is not cut, so a 20-character command shifts its row's MEM column. padded("PID", 6)
// is "PID" followed by four spaces.
std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text + " ";
}

std::string headerBlock(std::size_t processCount, const std::filesystem::path& procRoot)
{
    std::string text = "Processes: " + std::to_string(processCount) + " total\n";
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    char date[32] = {};
    // The date line is left out when local time or formatting fails.
    if (::localtime_r(&now, &local) && std::strftime(date, sizeof date, "%Y/%m/%d %H:%M:%S", &local) > 0)
        text += std::string(date) + "\n";
    if (const auto load = readFile(procRoot / "loadavg")) {
        std::istringstream values(*load);
        std::string one, five, fifteen;
        if (values >> one >> five >> fifteen)
            text += "Load Avg: " + one + ", " + five + ", " + fifteen + "\n";
    }
    if (const auto memory = readFile(procRoot / "meminfo")) {
        const auto total = field(*memory, "MemTotal");
        const auto available = field(*memory, "MemAvailable");
        // meminfo counts in kB, and dividing by 1024 gives M. With MemTotal 8000000 and
        // MemAvailable 3000000 the line reads "4882M used, 2929M unused." The check keeps the
        // unsigned subtraction from wrapping. The line is dropped when either field is missing.
        if (total && available && *available <= *total)
            text += "PhysMem: " + std::to_string((*total - *available) / 1024) + "M used, "
                    + std::to_string(*available / 1024) + "M unused.\n";
    }
    return text;
}

std::optional<std::int64_t> wholeNumber(const std::string& text)
{
    return Foundation::decimalNumber<std::int64_t>(text);
}

} // namespace

std::vector<TopReport::Row> TopReport::processes(const std::filesystem::path& procRoot)
{
    std::vector<Row> rows;
    std::error_code error;
    // With the error_code overload, a directory that cannot be opened gives no entries and an
    // empty report, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(procRoot, error)) {
        const auto pid = wholeNumber(entry.path().filename().string());
        // Only positive decimal names count, so "self" is skipped.
        if (!pid || *pid <= 0)
            continue;
        const auto status = readFile(entry.path() / "status");
        const auto command = readFile(entry.path() / "comm");
        if (!status || !command)
            continue; // ended meanwhile
        const auto resident = field(*status, "VmRSS");
        if (!resident)
            continue; // a kernel thread
        rows.push_back({*pid, printableCommand(*command), *resident});
    }
    // Largest resident size first, and equal sizes by ascending pid.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.residentKiB != b.residentKiB ? a.residentKiB > b.residentKiB : a.pid < b.pid;
    });
    return rows;
}

std::string TopReport::memoryText(std::uint64_t kib)
{
    // Integer steps: 512 gives "512K" and 5000 gives "4M". From 10240 MiB on the result is whole
    // gigabytes, so 15000000 KiB (14648 MiB) gives "14G".
    if (kib < 1024)
        return std::to_string(kib) + "K";
    const std::uint64_t mib = kib / 1024;
    if (mib < 10 * 1024)
        return std::to_string(mib) + "M";
    return std::to_string(mib / 1024) + "G";
}

std::string TopReport::format(const std::vector<Row>& rows, std::size_t count, const std::filesystem::path& procRoot)
{
    // The header's total counts every row, but the table stops after `count`. A count of 0 leaves
    // only the header and the column titles.
    std::string text = headerBlock(rows.size(), procRoot) + "\n" + padded("PID", 6) + padded("COMMAND", 16) + "MEM\n";
    for (std::size_t i = 0; i < rows.size() && i < count; ++i)
        text += padded(std::to_string(rows[i].pid), 6) + padded(rows[i].command, 16) + memoryText(rows[i].residentKiB)
                + "\n";
    return text;
}

TopReport::Output TopReport::run(const std::vector<std::string>& arguments, const std::filesystem::path& procRoot)
{
    std::size_t count = static_cast<std::size_t>(-1);
    bool oneSample = false;
    // Options come in pairs. A flag without its value gets "" and fails its match. A repeated -n
    // lets the last one win.
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        const std::string value = hasValue ? arguments[i + 1] : "";
        // -o and -stats accept only the one value the table already uses, and they change nothing.
        if (option == "-l" && value == "1") {
            oneSample = true;
        } else if (option == "-o" && value == "mem") {
        } else if (option == "-stats" && value == "pid,command,mem") {
        } else if (option == "-n" && wholeNumber(value) && *wholeNumber(value) >= 0) {
            count = static_cast<std::size_t>(*wholeNumber(value));
        } else {
            return {1, {}, usage};
        }
    }
    // Without "-l 1" the usage text is returned, so an empty argument list fails too.
    if (!oneSample)
        return {1, {}, usage};
    return {0, format(processes(procRoot), count, procRoot), {}};
}

std::string TopReport::standInPath() { return Foundation::ToolMap::standIn("top"); }

void TopReport::installStandIn() { Foundation::ToolMap::set("/usr/bin/top", standInPath()); }

} // namespace SystemPlatform
