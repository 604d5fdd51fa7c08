/*
 * Converts a LaunchDaemonJob to and from the JSON of its job file. json() writes every key in a
 * fixed order through ordered_json, and fromJSON reads them back through JSONObjectReader,
 * returning nothing if any key is absent or of the wrong type. read() limits the file's size and
 * parses it with exceptions turned off, and write() stores the pretty-printed JSON atomically.
 */
#include "Platform/System/LaunchDaemonJob.h"

#include "Platform/Foundation/AtomicFile.h"
#include "Platform/Foundation/JSONObjectReader.h"

#include <fstream>
#include <iterator>
#include <limits>

namespace SystemPlatform {

namespace {

// Files over 1 MiB are rejected before any of their contents is read.
constexpr std::uintmax_t maximumJobFileSize = 1024 * 1024;

} // namespace

nlohmann::ordered_json LaunchDaemonJob::json() const
{
    nlohmann::ordered_json job;
    job["Label"] = label;
    job["Program"] = program.string();
    job["Domain"] = domain;
    job["SocketPath"] = socketPath.string();
    job["AllowedClientPath"] = allowedClientPath.string();
    // The key is written even when the list is empty, because fromJSON needs every key to be
    // present.
    job["AllowedClientUIDs"] = nlohmann::ordered_json::array();
    for (const uid_t uid : allowedClientUIDs)
        job["AllowedClientUIDs"].push_back(static_cast<std::uint64_t>(uid));
    job["AllowedClientSHA256"] = allowedClientSHA256;
    job["EnvironmentVariables"] = nlohmann::ordered_json::object();
    for (const auto& [name, value] : environmentVariables)
        job["EnvironmentVariables"][name] = value;
    job["StandardOutPath"] = standardOutPath.string();
    job["StandardErrorPath"] = standardErrorPath.string();
    return job;
}

std::optional<LaunchDaemonJob> LaunchDaemonJob::fromJSON(const nlohmann::json& json)
{
    using Reader = Foundation::JSONObjectReader<nlohmann::json>;
    Reader reader(json);
    LaunchDaemonJob job;
    job.label = reader.string("Label");
    job.program = reader.string("Program");
    job.domain = reader.string("Domain");
    job.socketPath = reader.string("SocketPath");
    job.allowedClientPath = reader.string("AllowedClientPath");
    job.allowedClientSHA256 = reader.string("AllowedClientSHA256");
    job.standardOutPath = reader.string("StandardOutPath");
    job.standardErrorPath = reader.string("StandardErrorPath");
    for (const auto& item : reader.array("AllowedClientUIDs")) {
        // Each uid must be a whole number no larger than uid_t's maximum. A single bad entry
        // rejects the whole job.
        const auto uid = Reader::asUnsigned(item, std::numeric_limits<uid_t>::max());
        if (!uid)
            return std::nullopt;
        job.allowedClientUIDs.push_back(static_cast<uid_t>(*uid));
    }
    for (const auto& [name, item] : reader.object("EnvironmentVariables").items()) {
        // Every environment value must be a string; one of any other type rejects the job.
        const auto value = Reader::asString(item);
        if (!value)
            return std::nullopt;
        job.environmentVariables[name] = *value;
    }
    // One check, made after every key has been read, decides whether the job is valid.
    if (!reader.ok())
        return std::nullopt;
    return job;
}

Foundation::Result<LaunchDaemonJob> LaunchDaemonJob::read(const std::filesystem::path& path)
{
    // The same message covers a missing file, an oversized one and one that cannot be opened.
    const auto unreadable = Foundation::Error("The job file " + path.string() + " cannot be read.");
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > maximumJobFileSize)
        return unreadable;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return unreadable;
    const std::string contents {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing.
    const auto parsed = nlohmann::json::parse(contents, nullptr, false);
    auto job = parsed.is_discarded() ? std::nullopt : fromJSON(parsed);
    if (!job)
        return Foundation::Error("The job file " + path.string() + " holds no valid job.");
    return std::move(*job);
}

Foundation::Result<void> LaunchDaemonJob::write(const std::filesystem::path& path) const
{
    // The JSON is indented by two spaces and ends with a newline.
    return Foundation::AtomicFile::write(path, json().dump(2) + "\n", 0644);
}

} // namespace SystemPlatform
