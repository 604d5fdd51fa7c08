#include "Platform/System/InstallSource.h"
#include "tests/Support/TempRoot.h"

#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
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
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 2;
    Elf64_Phdr segments[2] {};
    segments[0].p_type = PT_LOAD;
    segments[1].p_type = PT_DYNAMIC;
    segments[1].p_offset = sizeof header + sizeof segments;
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
    for (const auto& [tag, carries] :
         {std::pair {Elf64_Sxword(DT_RUNPATH), true}, {Elf64_Sxword(DT_RPATH), true}, {DT_SONAME, false}}) {
        const auto path = root.path() / "program";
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
    EXPECT_TRUE(InstallSource::openRunningImage(self));

    // A file with the same bytes at the path is another file.
    TempRoot root;
    const auto copy = root.path() / "copy";
    fs::copy_file(self, copy);
    const auto opened = InstallSource::openRunningImage(copy);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "The helper tool \"" + copy.string() + "\" is no longer the program that runs.");
}
