#pragma once

#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/TestAccess.h"
#include "Platform/SMC/SMCExport.h"

#include <filesystem>
#include <functional>

namespace IOKit {

// The lock every process that moves the applesmc driver's one key index takes around each move and
// the reads that depend on it: flock(2) on a file that all of them open (in the helper's run folder).
// No path: no lock. A file that cannot be opened is said once on standard error, and the index is not to
// be moved at all (available() is false); nor is it while a lock the file gives cannot be taken (held() is
// false). Not thread-safe: its owner serialises.
class AERLO_SMC_EXPORT ApplesmcIndexLock {
public:
    explicit ApplesmcIndexLock(std::filesystem::path path = {});

    // Holds the lock while it lives, when it could be taken.
    class Hold {
    public:
        explicit Hold(ApplesmcIndexLock& lock);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Whether the index may be moved now: there is no lock, or this holds it.
        bool held() const { return held_; }

    private:
        int fd_;
        bool held_ = true;
    };

    const std::filesystem::path& path() const { return path_; }
    // Whether the index may be moved: there is no lock to take, or its file opens.
    bool available();

private:
    // The open lock file, or -1.
    int descriptor();

    std::filesystem::path path_;
    Foundation::FileDescriptor file_;
    bool failed_ = false;

    friend struct ::TestAccess;
    // Tests: what stands for flock(2) in every lock of the process (nullptr: flock itself).
    static void setFlockForTesting(std::function<int(int fd, int operation)> call);
};

} // namespace IOKit
