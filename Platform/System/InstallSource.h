#pragma once

#include "Platform/Foundation/FileDescriptor.h"
#include "Platform/Foundation/Result.h"
#include "Platform/System/SystemExport.h"

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace SystemPlatform {

// What root copies or hashes for the system install, checked on the one descriptor it then reads.
class AERLO_SYSTEM_EXPORT InstallSource {
public:
    // Fails, saying so, unless `path` and every folder above it belong to root (or to this process's own
    // user) and nobody else can change them: no other user may write to the file or its folders (with
    // `sharedFolders`, a folder everybody may write to when root owns it and it keeps others' files, as
    // /tmp does). `what` names the file in the message ("The helper tool").
    static Foundation::Result<void> checkOwnedByRoot(const std::filesystem::path& path, std::string_view what,
                                                     bool sharedFolders = true);
    // This process's image, opened through /proc/self/exe; fails unless `path` names that same file.
    static Foundation::Result<Foundation::FileDescriptor> openRunningImage(const std::filesystem::path& path);
    // The application a job serves: a regular executable file owned by root (or this process's own user) or
    // by `owner`, looked at through an O_PATH handle (a symbolic link is no file) and only then opened for
    // reading, through that handle.
    static Foundation::Result<Foundation::FileDescriptor> openClient(const std::filesystem::path& path, uid_t owner);
    // Fails when the ELF file open at `fd` carries a run path (DT_RPATH or DT_RUNPATH, even an empty one):
    // the loader would look for its libraries where the run path says. A file that is no ELF passes.
    static Foundation::Result<void> checkNoRunPath(int fd, const std::filesystem::path& name);
};

} // namespace SystemPlatform
