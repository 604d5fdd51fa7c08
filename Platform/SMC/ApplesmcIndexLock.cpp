/*
 * Serialises moves of the applesmc key index across processes with flock(2) on one shared file.
 * descriptor() opens that file lazily and only once, and each Hold takes an exclusive lock for its
 * lifetime and drops it when destroyed. Tests can replace the flock call for the whole process
 * through setFlockForTesting.
 */
#include "Platform/SMC/ApplesmcIndexLock.h"

#include "Platform/Foundation/Console.h"
#include "Platform/Foundation/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace IOKit {

namespace {

std::function<int(int, int)>& flockCall()
{
    static std::function<int(int, int)> call;
    return call;
}

// An empty function falls through to the real flock.
int lockFile(int fd, int operation) { return flockCall() ? flockCall()(fd, operation) : ::flock(fd, operation); }

} // namespace

void ApplesmcIndexLock::setFlockForTesting(std::function<int(int, int)> call) { flockCall() = std::move(call); }

ApplesmcIndexLock::ApplesmcIndexLock(std::filesystem::path path) : path_(std::move(path)) {}

int ApplesmcIndexLock::descriptor()
{
    // After a failed open no second attempt is made, so the error is printed once. With no path
    // the file stays closed and -1 is returned.
    if (file_ || failed_ || path_.empty())
        return file_.get();
    file_.reset(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file_) {
        failed_ = true;
        Foundation::Console::printError("The applesmc key index lock " + path_.string() + " cannot be opened: "
                                        + Foundation::errnoText(errno) + "; the key index is left alone");
    }
    return file_.get();
}

bool ApplesmcIndexLock::available() { return path_.empty() || descriptor() >= 0; }

ApplesmcIndexLock::Hold::Hold(ApplesmcIndexLock& lock) : fd_(lock.descriptor())
{
    if (fd_ < 0) {
        // With no descriptor, the index may be moved only when there is no lock at all; a path
        // whose file failed to open forbids moving it.
        held_ = lock.path_.empty();
        return;
    }
    int result = 0;
    // flock is retried on EINTR. Any other failure sets fd_ to -1, so the destructor does not
    // unlock.
    do
        result = lockFile(fd_, LOCK_EX);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Another process may be moving the index: it stays as it is.
        fd_ = -1;
        held_ = false;
    }
}

ApplesmcIndexLock::Hold::~Hold()
{
    if (fd_ >= 0)
        lockFile(fd_, LOCK_UN);
}

} // namespace IOKit
