/*
 * Reads and writes the files of one sysfs device folder, opening each file anew for every call and
 * closing it through the descriptor wrapper. An object built directly uses its folder as given;
 * one built by hwmon() also remembers the driver's name, the class folder and the folder's inode.
 * instance() compares the current inode with the remembered one and searches the class folder by
 * name again when they differ. While an hwmon object has no folder (inode 0), read and write
 * answer ENOENT without touching the filesystem. hwmonDirectory finds a folder by the contents of
 * its "name" file.
 */
#include "Platform/SMC/SysfsApplesmcFiles.h"

#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/Posix.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace IOKit {

namespace {

// A failed stat gives 0, so 0 also means "no folder" to found_ and instance().
std::uint64_t inodeOf(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
}

} // namespace

SysfsApplesmcFiles::SysfsApplesmcFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::shared_ptr<SysfsApplesmcFiles> SysfsApplesmcFiles::hwmon(std::string_view name,
                                                              const std::filesystem::path& classDirectory)
{
    const auto folder = hwmonDirectory(name, classDirectory);
    if (!folder)
        return nullptr;
    auto files = std::make_shared<SysfsApplesmcFiles>(*folder);
    files->hwmonName_ = name;
    files->classDirectory_ = classDirectory;
    // The inode taken now is what instance() later checks the folder against.
    files->found_ = inodeOf(*folder);
    return files;
}

ApplesmcFiles::Contents SysfsApplesmcFiles::read(std::string_view name)
{
    Contents contents;
    // Only hwmon objects can fail here: a lost folder reports ENOENT instead of opening the old
    // path.
    if (!hwmonName_.empty() && found_ == 0) {
        contents.error = ENOENT;
        return contents;
    }
    const Foundation::FileDescriptor fd(::open((directory_ / name).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        contents.error = errno;
        return contents;
    }
    // On a failed read the bytes stay empty and the error is the errno left by the read.
    if (auto bytes = Foundation::readAll(fd.get()))
        contents.bytes = std::move(bytes).value();
    else
        contents.error = errno;
    return contents;
}

int SysfsApplesmcFiles::write(std::string_view name, std::string_view text)
{
    if (!hwmonName_.empty() && found_ == 0)
        return ENOENT;
    const Foundation::FileDescriptor fd(::open((directory_ / name).c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd)
        return errno;
    // A write interrupted by a signal is retried; any other failure or a short count ends the
    // call.
    ssize_t count = 0;
    do
        count = ::write(fd.get(), text.data(), text.size());
    while (count < 0 && errno == EINTR);
    // Writing "1500" and getting 3 back gives EIO; getting 4 back gives 0.
    return count < 0 ? errno : (static_cast<std::size_t>(count) == text.size() ? 0 : EIO);
}

std::uint64_t SysfsApplesmcFiles::instance()
{
    const std::uint64_t inode = inodeOf(directory_);
    // A fixed folder returns its inode as is, 0 when it is missing.
    if (hwmonName_.empty() || (inode != 0 && inode == found_))
        return inode;
    // Gone, or another device's folder under its number: the driver's is looked up again by its name.
    const auto folder = hwmonDirectory(hwmonName_, classDirectory_);
    // When the search fails, found_ becomes 0 and directory_ keeps its old path, so reads and
    // writes give ENOENT until a later call finds the folder.
    found_ = folder ? inodeOf(*folder) : 0;
    if (folder)
        directory_ = *folder;
    return found_;
}

bool SysfsApplesmcFiles::deviceExists(const std::filesystem::path& directory)
{
    return ::access((directory / "key_count").c_str(), R_OK) == 0;
}

std::optional<std::filesystem::path> SysfsApplesmcFiles::hwmonDirectory(std::string_view name,
                                                                        const std::filesystem::path& classDirectory)
{
    std::error_code error;
    // The error_code overload makes a missing or unreadable class folder an empty loop, hence
    // nullopt.
    for (const auto& entry : std::filesystem::directory_iterator(classDirectory, error)) {
        // The temporary has no hwmon name, so its read goes straight to the file.
        const auto contents = SysfsApplesmcFiles(entry.path()).read("name");
        // Sysfs attributes usually end in a newline, so the name matches with or without one.
        if (!contents.error && (contents.bytes == name || contents.bytes == std::string(name) + "\n"))
            return entry.path();
    }
    return std::nullopt;
}

} // namespace IOKit
