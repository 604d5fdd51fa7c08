/*
 * Replaces a file in one step. stageFrom writes the new text, or a copy of an open regular file,
 * into a hidden temporary beside the destination, sets its mode and optional later mtime, then
 * fsyncs and closes it. commit renames the temporary over the destination and fsyncs the folder.
 * temporary_ names the staged file until commit or discard, and discard runs again before each
 * stage and in the destructor. Each failure records its errno and returns an Error naming the step
 * and the path.
 */
#include "Platform/Foundation/AtomicFile.h"

#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/Posix.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Foundation {

namespace {

// Copies everything readable from `from` to `to`; false with errno set on a failure.
bool copyAll(int from, int to)
{
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!writeAll(to, std::string_view(buffer.data(), static_cast<size_t>(n))))
            return false;
    }
}

} // namespace

AtomicFile::AtomicFile(std::filesystem::path destination) : destination_(std::move(destination)) {}

AtomicFile::~AtomicFile() { discard(); }

Error AtomicFile::failed(std::string_view what, const std::filesystem::path& path, int error)
{
    failedErrno_ = error;
    return Error(std::string(what) + " \"" + path.string() + "\": " + errnoText(error));
}

Result<void> AtomicFile::stage(std::string_view contents, mode_t mode) { return stageFrom(-1, contents, mode); }

Result<void> AtomicFile::stageCopy(const std::filesystem::path& source, mode_t mode)
{
    // O_NONBLOCK keeps open from waiting on a FIFO or device, which the regular-file check then
    // rejects; fd closes itself on return.
    const FileDescriptor fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        return failed("Cannot read", source, errno);
    return stageCopy(fd.get(), source, mode);
}

Result<void> AtomicFile::stageCopy(int sourceFd, const std::filesystem::path& source, mode_t mode)
{
    struct stat attributes {};
    if (::fstat(sourceFd, &attributes) != 0)
        return failed("Cannot read", source, errno);
    if (!S_ISREG(attributes.st_mode))
        return Error("\"" + source.string() + "\" is not a regular file");
    if (::lseek(sourceFd, 0, SEEK_SET) != 0)
        return failed("Cannot read", source, errno);
    return stageFrom(sourceFd, {}, mode);
}

Result<void> AtomicFile::stageFrom(int sourceFd, std::string_view contents, mode_t mode)
{
    // Any earlier staged file is removed first, so one AtomicFile holds at most one temporary.
    discard();
    failedErrno_ = 0;
    // For /etc/app.conf the pattern is /etc/.app.conf.XXXXXX, which mkostemp fills in. The shared
    // folder keeps the later rename on one file system.
    std::string pattern = (destination_.parent_path() / ("." + destination_.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd)
        return failed("Cannot create a file beside", destination_, errno);
    temporary_ = pattern;

    bool written = sourceFd >= 0 ? copyAll(sourceFd, fd.get()) : writeAll(fd.get(), contents).ok();
    // The chain stops at the first failing call, so errno below is that call's error.
    written = written && keepModifiedAfter(fd.get()) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    if (written && sourceFd >= 0) {
        // Last, so that nothing written afterwards touches the times.
        struct stat attributes {};
        written = ::fstat(sourceFd, &attributes) == 0;
        const timespec times[2] = {attributes.st_atim, attributes.st_mtim};
        written = written && ::futimens(fd.get(), times) == 0;
    }
    // errno is saved before close. A close failure is reported only when everything before it
    // succeeded, so the first error wins.
    int error = written ? 0 : errno;
    if (!fd.close() && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        // Built before discard clears temporary_, so the message still names the temporary path.
        Error text = failed("Cannot write", temporary_, error);
        discard();
        return text;
    }
    return {};
}

Result<void> AtomicFile::commit()
{
    if (temporary_.empty())
        return Error("Nothing is staged for \"" + destination_.string() + "\"");
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        Error text = failed("Cannot replace", destination_, errno);
        discard();
        return text;
    }
    // Cleared once renamed, so a second commit reports that nothing is staged and discard unlinks
    // nothing.
    temporary_.clear();
    const FileDescriptor folder(::open(destination_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
    return {};
}

Result<void> AtomicFile::write(const std::filesystem::path& destination, std::string_view contents, mode_t mode)
{
    AtomicFile file(destination);
    if (auto staged = file.stage(contents, mode); !staged)
        return staged;
    return file.commit();
}

// Moves the modification time past the one asked for, when the clock has not; false with errno set on a failure.
bool AtomicFile::keepModifiedAfter(int fd) const
{
    if (!modifiedAfter_)
        return true;
    struct stat attributes {};
    if (::fstat(fd, &attributes) != 0)
        return false;
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    const std::int64_t after = nanoseconds(*modifiedAfter_);
    // Example: after is 5 s 0 ns and the new mtime is also 5 s 0 ns. That is not later, so the
    // mtime becomes 5 s 1 ns, and UTIME_OMIT keeps the access time.
    if (nanoseconds(attributes.st_mtim) > after)
        return true;
    const std::int64_t later = after + 1;
    const timespec times[2] = {{0, UTIME_OMIT}, {later / 1'000'000'000, later % 1'000'000'000}};
    return ::futimens(fd, times) == 0;
}

void AtomicFile::discard()
{
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

} // namespace Foundation
