/*
 * Checks what the system install accepts as a source file. An ELF helper that carries any run path
 * is refused. The running image opens only while its path still names the running file. A client
 * path that is a FIFO or a link is refused without being opened. elfWithDynamicTag builds a
 * minimal little-endian ELF64 image in memory, with one load segment and one dynamic segment, so
 * the run-path check can be given each dynamic tag.
 */
#include "Platform/System/InstallSource.h"
#include "tests/Support/TempRoot.h"

#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using SystemPlatform::InstallSource;

namespace {

// A 64-bit ELF file whose dynamic section holds `tag` (with an empty string) and then its end.
std::string elfWithDynamicTag(Elf64_Sxword tag)
{
    Elf64_Ehdr header {};
    std::copy_n(ELFMAG, SELFMAG, header.e_ident);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    // The program headers follow the file header directly, and the dynamic entries follow both
    // program headers, so every offset is a sum of sizes.
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 2;
    Elf64_Phdr segments[2] {};
    segments[0].p_type = PT_LOAD;
    segments[1].p_type = PT_DYNAMIC;
    segments[1].p_offset = sizeof header + sizeof segments;
    // Every string offset is zero, so a run path here is an empty string; the check must refuse it
    // on its tag alone. DT_NULL ends the list.
    const Elf64_Dyn entries[] = {{DT_NEEDED, {0}}, {tag, {0}}, {DT_NULL, {0}}};
    segments[1].p_filesz = sizeof entries;
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(reinterpret_cast<const char*>(segments), sizeof segments);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return bytes;
}

} // namespace

TEST(InstallSource, AnyRunPathEvenAnEmptyOneIsFound)
{
    TempRoot root;
    // DT_RUNPATH and DT_RPATH must both be refused, while DT_SONAME, which names no search path,
    // must pass.
    for (const auto& [tag, carries] :
         {std::pair {Elf64_Sxword(DT_RUNPATH), true}, {Elf64_Sxword(DT_RPATH), true}, {DT_SONAME, false}}) {
        const auto path = root.path() / "program";
        // trunc rewrites the same file on each round, so no bytes of an earlier tag remain.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << elfWithDynamicTag(tag);
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const auto checked = InstallSource::checkNoRunPath(fd, path);
        ::close(fd);
        EXPECT_EQ(checked.ok(), !carries) << tag;
        if (carries) {
            EXPECT_EQ(checked.error(), "\"" + path.string() + "\" carries a run path: root does not run it.");
        }
    }
}

TEST(InstallSource, TheRunningImageOpensOnlyThroughItsOwnPath)
{
    const auto self = fs::read_symlink("/proc/self/exe");
    // The path read from /proc/self/exe names the very file this process runs, so it opens.
    EXPECT_TRUE(InstallSource::openRunningImage(self));

    // A file with the same bytes at the path is another file.
    TempRoot root;
    const auto copy = root.path() / "copy";
    fs::copy_file(self, copy);
    // A byte-identical copy is still a different file, so it is refused.
    const auto opened = InstallSource::openRunningImage(copy);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "The helper tool \"" + copy.string() + "\" is no longer the program that runs.");
}

TEST(InstallSource, AClientThatIsNoFileIsRefusedWithoutBeingOpened)
{
    // Opening a FIFO or a device may act (a watchdog starts counting): the install only looks at it.
    TempRoot root;
    const auto fifo = root.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0755), 0);
    // Non-blocking, so the read below returns at once with an error when no open event was queued.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    const auto refused = InstallSource::openClient(fifo, ::getuid());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The application's executable \"" + fifo.string() + "\" is not a file.");
    char events[4096];
    // A failed read means no IN_OPEN event was queued, so the check looked at the FIFO without
    // opening it.
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    ::close(watch);

    // A link is not followed; the file itself opens for reading.
    const auto program = root.path() / "program";
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms(0755));
    fs::create_symlink(program, root.path() / "link");
    // The link points to a valid executable yet is refused as not a file, which shows that the
    // check does not follow links.
    EXPECT_EQ(InstallSource::openClient(root.path() / "link", ::getuid()).error(),
              "The application's executable \"" + (root.path() / "link").string() + "\" is not a file.");
    const auto opened = InstallSource::openClient(program, ::getuid());
    ASSERT_TRUE(opened);
    char first[2] {};
    // The descriptor returned reads from the start of the file.
    EXPECT_EQ(::read(opened->get(), first, 2), 2);
    EXPECT_EQ(std::string(first, 2), "#!");
}
