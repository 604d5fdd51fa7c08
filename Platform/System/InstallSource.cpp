/*
 * Checks and opens the files that root copies or hashes for a system install. The ownership check
 * climbs from the file through each real folder above it up to the root, using lstat so that links
 * are seen. The openers return a descriptor to the very file whose attributes were compared or
 * inspected, so later reads see that file and not whatever the path names by then. The run-path
 * check parses ELF headers through such a descriptor with pread.
 */
#include "Platform/System/InstallSource.h"

#include "Platform/Foundation/Posix.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SystemPlatform {

namespace {

using Foundation::Error;

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// Loops over short reads and retries after EINTR. An error or end of file before `size` bytes
// gives false. Because pread takes an explicit offset, the descriptor's own file position is left
// unchanged.
bool readAt(int fd, void* buffer, std::size_t size, off_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Whether the dynamic section of an ELF file of one class holds a run path; nothing when it cannot be read.
template <class Header, class ProgramHeader, class Dynamic>
std::optional<bool> hasRunPath(int fd)
{
    Header header {};
    // A program header size different from the struct for this class makes the file unreadable
    // rather than guessed at.
    if (!readAt(fd, &header, sizeof header, 0) || header.e_phentsize != sizeof(ProgramHeader))
        return std::nullopt;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment {};
        if (!readAt(fd, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment)))
            return std::nullopt;
        if (segment.p_type != PT_DYNAMIC)
            continue;
        // Walks whole entries that fit within the segment's file size: 496 bytes of 16-byte 64-bit
        // entries give at most 31. The scan stops at DT_NULL.
        for (std::size_t offset = 0; offset + sizeof(Dynamic) <= segment.p_filesz; offset += sizeof(Dynamic)) {
            Dynamic entry {};
            if (!readAt(fd, &entry, sizeof entry, static_cast<off_t>(segment.p_offset + offset)))
                return std::nullopt;
            if (entry.d_tag == DT_NULL)
                break;
            // Any run-path tag counts, whatever string it points to, including an empty one.
            if (entry.d_tag == DT_RPATH || entry.d_tag == DT_RUNPATH)
                return true;
        }
    }
    // Also reached when there is no PT_DYNAMIC segment at all, as in a static executable.
    return false;
}

// Why nobody but root (or this process's user) can change the file or folder, or why not.
std::optional<std::string> changeableByOthers(const struct stat& attributes, bool sharedFolder)
{
    // Ownership is checked first, so a file owned by another user is refused even when nobody can
    // write to it. The sticky-bit exception needs root ownership: /tmp at mode 1777 owned by root
    // passes as a shared folder, but the same mode owned by another user does not.
    const uid_t owner = attributes.st_uid;
    if (owner != 0 && owner != ::geteuid())
        return "belongs to uid " + std::to_string(owner);
    if ((attributes.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return std::nullopt;
    if (sharedFolder && owner == 0 && (attributes.st_mode & S_ISVTX) != 0)
        return std::nullopt;
    return std::string("can be changed by others");
}

} // namespace

Foundation::Result<void> InstallSource::checkOwnedByRoot(const std::filesystem::path& path, std::string_view what,
                                                         bool sharedFolders)
{
    const auto refused = [&](const std::filesystem::path& part, const std::string& why) {
        return Error(std::string(what) + " " + quoted(path) + " is refused for a system install: " + quoted(part) + " "
                     + why + "; it must belong to root in folders only root can change.");
    };
    // Its folders where they really are, so that each folder above them is checked too.
    std::error_code error;
    // Only the folders are resolved. The last component is left as it is, so lstat sees a link
    // there and refuses it instead of following it.
    const auto folders = std::filesystem::canonical(std::filesystem::absolute(path, error).parent_path(), error);
    if (error)
        return refused(path, "cannot be found");
    // False for the first step, which is the file itself, so the shared-folder exception applies
    // to folders only.
    bool folder = false;
    for (auto part = folders / path.filename();; part = part.parent_path()) {
        struct stat attributes {};
        if (::lstat(part.c_str(), &attributes) != 0)
            return refused(part, "cannot be read: " + Foundation::errnoText(errno));
        if (S_ISLNK(attributes.st_mode))
            return refused(part, "is a symbolic link");
        if (const auto why = changeableByOthers(attributes, folder && sharedFolders))
            return refused(part, *why);
        if (part == part.root_path())
            return {};
        folder = true;
    }
}

Foundation::Result<Foundation::FileDescriptor> InstallSource::openRunningImage(const std::filesystem::path& path)
{
    // stat on `path` follows links, so a link to the running program's file is accepted. Replacing
    // or renaming the file after start changes its device or inode and fails the comparison.
    Foundation::FileDescriptor image(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!image)
        return Error("The running program cannot be read: " + Foundation::errnoText(errno) + ".");
    struct stat running {};
    struct stat named {};
    if (::fstat(image.get(), &running) != 0 || ::stat(path.c_str(), &named) != 0 || running.st_dev != named.st_dev
        || running.st_ino != named.st_ino)
        return Error("The helper tool " + quoted(path) + " is no longer the program that runs.");
    return image;
}

Foundation::Result<Foundation::FileDescriptor> InstallSource::openClient(const std::filesystem::path& path, uid_t owner)
{
    const std::string name = "The application's executable " + quoted(path);
    const auto unreadable = [&name] { return Error(name + " cannot be read: " + Foundation::errnoText(errno) + "."); };
    // Looked at before anything opens it for reading: opening a device or a FIFO may act.
    const Foundation::FileDescriptor handle(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat attributes {};
    if (!handle || ::fstat(handle.get(), &attributes) != 0)
        return unreadable();
    if (!S_ISREG(attributes.st_mode))
        return Error(name + " is not a file.");
    // Any one of the owner, group or other execute bits is enough.
    if ((attributes.st_mode & 0111) == 0)
        return Error(name + " is not executable.");
    // Accepted owners are root, the given `owner`, and this process's effective user.
    if (attributes.st_uid != 0 && attributes.st_uid != owner && attributes.st_uid != ::geteuid())
        return Error(name + " belongs neither to root nor to uid " + std::to_string(owner) + ".");
    // The very file looked at, opened for reading through its handle.
    Foundation::FileDescriptor client(
        ::open(("/proc/self/fd/" + std::to_string(handle.get())).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!client)
        return unreadable();
    return client;
}

Foundation::Result<void> InstallSource::checkNoRunPath(int fd, const std::filesystem::path& name)
{
    unsigned char identification[EI_NIDENT] {};
    // A file too short for the identification bytes, or without the ELF magic, passes unchecked.
    if (!readAt(fd, identification, sizeof identification, 0) || std::memcmp(identification, ELFMAG, SELFMAG) != 0)
        return {};
    // Any class byte other than 64-bit is parsed with the 32-bit layouts.
    const auto found = identification[EI_CLASS] == ELFCLASS64 ? hasRunPath<Elf64_Ehdr, Elf64_Phdr, Elf64_Dyn>(fd)
                                                              : hasRunPath<Elf32_Ehdr, Elf32_Phdr, Elf32_Dyn>(fd);
    if (!found)
        return Error(quoted(name) + " is no ELF file that can be read.");
    if (*found)
        return Error(quoted(name) + " carries a run path: root does not run it.");
    return {};
}

} // namespace SystemPlatform
