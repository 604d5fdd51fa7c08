/*
 * Moves the calling thread's file-system user and group to a client process's for as long as a
 * ClientFileIdentity lives. The constructor reads the client's group from its /proc status text
 * through singleGroup. It sets the group first, then the user, and undoes the group when the user
 * cannot be set. Only when both succeed is taken_ set, and only then does the destructor restore
 * the saved ids. confine installs a seccomp filter that lets setfsuid through only for the listed
 * users, the thread's current fsuid and the query value -1.
 */
#include "Tools/SMCHelper/ClientFileIdentity.h"

#include "Platform/Foundation/NumberText.h"
#include "Platform/Foundation/Posix.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Aerlo {

namespace {

// setfsuid and setfsgid answer the previous id whether or not they changed it: a second call tells.
bool setFileSystemUser(uid_t uid) { return ::setfsuid(uid), static_cast<uid_t>(::setfsuid(uid)) == uid; }
bool setFileSystemGroup(gid_t gid) { return ::setfsgid(gid), static_cast<gid_t>(::setfsgid(gid)) == gid; }

} // namespace

std::optional<gid_t> ClientFileIdentity::singleGroup(std::string_view status)
{
    // "Gid:\t<real>\t<effective>\t<saved>\t<fs>"
    const auto line = status.find("\nGid:");
    if (line == std::string_view::npos)
        return std::nullopt;
    // This is the text after "\nGid:" up to the end of the line. On a last line with no newline,
    // find gives npos, the length wraps to a huge value, and substr caps it at the end of the
    // string.
    std::string_view rest = status.substr(line + 5, status.find('\n', line + 1) - line - 5);
    std::optional<gid_t> group;
    // Only the real, effective and saved ids are compared, and the fourth is never read.
    // "Gid:\t100\t100\t100\t0" gives 100, while "Gid:\t100\t0\t100\t0" gives nothing.
    for (int field = 0; field < 3; ++field) {
        const auto begin = rest.find_first_not_of(" \t");
        if (begin == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(begin);
        gid_t value = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (error != std::errc() || (group && *group != value))
            return std::nullopt;
        group = value;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    }
    return group;
}

Foundation::Result<void> ClientFileIdentity::confine(const std::vector<uid_t>& users)
{
#if defined(__x86_64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_AARCH64;
#else
    (void)users;
    return Foundation::Error("No file-system identity filter for this architecture.");
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    std::vector<uid_t> allowed = users;
    // Passing -1 reads the current fsuid without changing it, and keeping that id allowed lets the
    // destructor set it back.
    allowed.push_back(static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))));
    allowed.push_back(static_cast<uid_t>(-1)); // the query
    // setfsuid with one of `allowed` (the low 32 bits, all the call reads) passes; any other fails with EPERM.
    std::vector<sock_filter> program {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setfsuid, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
    };
    // Entry i jumps allowed.size() - i forward on a match, past the remaining tests and the EPERM
    // return, onto the final ALLOW. With three ids, entry 0 skips 3 and entry 2 skips 1.
    for (std::size_t i = 0; i < allowed.size(); ++i)
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, allowed[i], static_cast<unsigned char>(allowed.size() - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog filter {static_cast<unsigned short>(program.size()), program.data()};
    // The kernel refuses a filter from a thread without a capability unless no-new-privileges is
    // set first.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
        || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
        return Foundation::Error("The file-system identity filter cannot be set: " + Foundation::errnoText(errno));
    return {};
#endif
}

ClientFileIdentity::ClientFileIdentity(const std::filesystem::path& procRoot, pid_t pid, uid_t uid)
{
    previousUID_ = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
    previousGID_ = static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
    // When the thread is already that user, nothing changes and taken_ stays false, so the
    // destructor restores nothing.
    if (uid == previousUID_)
        return;
    std::ifstream stream(procRoot / Foundation::NumberText::decimal(pid) / "status", std::ios::binary);
    const std::string status {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // The leading newline lets a Gid line at the very start of the text match "\nGid:". An
    // unreadable file gives empty text, hence no group, and the thread keeps its own ids.
    const auto group = singleGroup("\n" + status);
    if (!group || !setFileSystemGroup(*group))
        return;
    if (!setFileSystemUser(uid)) {
        // The group is undone so that a half-taken identity never outlives the constructor.
        setFileSystemGroup(previousGID_);
        return;
    }
    taken_ = true;
}

ClientFileIdentity::~ClientFileIdentity()
{
    if (!taken_)
        return;
    // Going back to the ids the thread had is always allowed.
    setFileSystemUser(previousUID_);
    setFileSystemGroup(previousGID_);
}

} // namespace Aerlo
