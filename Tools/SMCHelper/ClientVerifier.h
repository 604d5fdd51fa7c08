#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/XPC/Socket.h"
#include "Tools/SMCHelper/HelperConfiguration.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <tuple>

namespace Aerlo {

// Decides whether a peer of the helper's socket may be served: its uid must be allowed and, unless
// this is a development run, the program it runs (the resolved /proc/<pid>/exe) must be the
// allowed client with the recorded SHA-256 (none recorded: a client file only root can change). The process's start
// time and image are read before and after the check, so that a pid taken over or an exec meanwhile fails it; a
// verified process is remembered by its pid, start time, image file and that file's SHA-256, so that the check of
// each message is cheap and a message from a process that runs another image since it was admitted is refused (a
// new connection is checked again). A change to the image file's status alone (a hard link, a chmod, a touch) is not
// another image: its bytes are hashed again and still pass.
// The process is inspected with its own file-system identity (ClientFileIdentity), not with a capability.
// Known limit: code loaded into the genuine client (LD_PRELOAD, ptrace) passes.
// Called from the listener's queue, for every connection and message.
class ClientVerifier {
public:
    explicit ClientVerifier(HelperConfiguration configuration, std::filesystem::path procRoot = "/proc");

    // Admits the peer of a new connection to be served, or says why not.
    [[nodiscard]] Foundation::Result<void> admitPeer(const XPC::PeerCredentials& peer);
    // Admits the bytes `sender` wrote on the connection of `peer` to be read, or says why not: only
    // the process that connected, still running the allowed client, may write on its connection.
    [[nodiscard]] Foundation::Result<void> admitSender(const XPC::PeerCredentials& peer,
                                                       const XPC::PeerCredentials& sender);
    // The start time of a process that passed the check.
    std::optional<std::uint64_t> verifiedStartTime(pid_t pid) const;

    const HelperConfiguration& configuration() const { return configuration_; }
    // The start time (field 22) of a /proc/<pid>/stat text; nothing when it cannot be parsed.
    static std::optional<std::uint64_t> startTime(std::string_view stat);

private:
    using FileIdentity = std::tuple<dev_t, ino_t, off_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    // A process as it runs: its start time and the file of its image (a change to the file changes its ctime).
    struct Identity {
        std::uint64_t startTime = 0;
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t changed = 0; // ctime, nanoseconds
        bool operator==(const Identity&) const = default;
    };

    // A verified process and the SHA-256 of the image it was admitted with.
    struct Verified {
        Identity identity;
        std::string sha256;
    };

    Foundation::Result<void> admit(const XPC::PeerCredentials& peer, bool connecting);
    // The same run of a process on the same image file, whatever that file's status.
    static bool sameRunAndFile(const Identity& one, const Identity& other);
    // Whether the process, found as `now`, runs the very file and bytes it was admitted with.
    bool runsAdmittedImage(pid_t pid, const Verified& admitted, const Identity& now);
    Foundation::Result<void> admitExecutable(pid_t pid);
    // A job without a digest (a packaged application) admits its client by path while only root can change
    // the file: an upgrade changes the digest, not the path.
    static Foundation::Result<void> admitByPath(const std::filesystem::path& executable, const std::string& process);
    std::optional<Identity> identity(pid_t pid) const;
    std::optional<std::uint64_t> readStartTime(pid_t pid) const;
    std::optional<std::string> digest(const std::filesystem::path& executable);

    HelperConfiguration configuration_;
    std::filesystem::path procRoot_;
    mutable std::mutex mutex_;
    std::map<pid_t, Verified> verified_; // processes that passed
    std::map<FileIdentity, std::string> digests_; // SHA-256 by file identity
};

} // namespace Aerlo
