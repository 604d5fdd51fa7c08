#pragma once

#include "Platform/Foundation/Result.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace Aerlo {

// The calling thread's file-system identity (fsuid and fsgid) set to a client process's own while that
// process is inspected, and set back when this goes. The kernel lets a thread read /proc/<pid>/exe of a
// process whose user and group ids all equal its file-system ids, so the daemon needs no capability that
// would let it reach into other processes; with the client's identity it can reach only what the client
// itself can. Other threads keep the daemon's identity.
class ClientFileIdentity {
public:
    // Takes the identity of process `pid` of user `uid` (its group read from <procRoot>/<pid>/status), unless
    // the thread has that user's already. A process whose real, effective and saved group ids differ, or
    // whose identity this thread may not take, is inspected with the thread's own.
    ClientFileIdentity(const std::filesystem::path& procRoot, pid_t pid, uid_t uid);
    ~ClientFileIdentity();
    ClientFileIdentity(const ClientFileIdentity&) = delete;
    ClientFileIdentity& operator=(const ClientFileIdentity&) = delete;

    // Whether the thread has the client's identity now.
    bool taken() const { return taken_; }
    // From now on no thread of this process takes a file-system user but its own and `users` (a system-call
    // filter; no-new-privileges is set first): the right to take a client's identity reaches no other user's
    // processes. Call it before other threads start.
    static Foundation::Result<void> confine(const std::vector<uid_t>& users);
    // The group of a "/proc/<pid>/status" text when its real, effective and saved group ids agree.
    static std::optional<gid_t> singleGroup(std::string_view status);

private:
    uid_t previousUID_ = 0;
    gid_t previousGID_ = 0;
    bool taken_ = false;
};

} // namespace Aerlo
