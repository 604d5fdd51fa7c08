#pragma once

#include "Platform/SMC/ApplesmcFiles.h"
#include "Platform/SMC/KeyTable.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SMCSim {

class MachineProfile;

// The applesmc device's files over a key table, with the driver's behaviour and refusals, for tests
// and benchmarks without hardware or root:
//   key_count, key_at_index (one index for every user; EINVAL at or past the count), key_at_index_name,
//   _type (trailing space kept, cut at a NUL), _data_length, _data (the key's exact bytes; EIO for a
//   read the firmware refuses); fanN_label, fanN_input/_min/_max/_safe/_output ("fpe2" keys of two
//   bytes only, else EINVAL), fanN_min and fanN_output writes (decimal below 16384, else EINVAL),
//   fanN_manual (one bit of "FS! "; any non-zero value sets it); tempN_label/_input ("sp78" keys from
//   'T' to 'U'). Missing files give ENOENT, writes to read-only files EACCES.
// With `t2FanSupport` the fan files also serve "flt " keys and fanN_manual writes "F<i>Md" where the
// machine has it, as the driver patched for T2 Macs does. unload() and reload() stand for the driver
// unloaded and loaded again (instance() tells the loads apart). Thread-safe.
class FakeApplesmcTree : public IOKit::ApplesmcFiles {
public:
    struct Options {
        bool t2FanSupport = false;
        bool root = true; // writes are allowed (the caller is root)
        // Gives the processor away between a key_at_index write and the read that follows, so that readers on
        // other threads or processes meet the index moved; only tests of such races want it: on a busy machine
        // every yield waits for the other runnable tasks.
        bool yieldAfterIndexWrite = false;
    };

    // One write that reached a file other than key_at_index, with the errno it got.
    struct Write {
        std::string file;
        std::string text;
        int error = 0;
        bool operator==(const Write&) const = default;
    };

    explicit FakeApplesmcTree(SMCKeys::KeyTable keys);
    FakeApplesmcTree(SMCKeys::KeyTable keys, Options options);
    explicit FakeApplesmcTree(const MachineProfile& profile);
    FakeApplesmcTree(const MachineProfile& profile, Options options);

    Contents read(std::string_view name) override;
    int write(std::string_view name, std::string_view text) override;
    std::uint64_t instance() override;

    // The driver unloaded: every file is missing.
    void unload();
    // The driver loaded again over `keys`: the index at 0, the files back.
    void reload(SMCKeys::KeyTable keys);

    // key_at_index_data of `key`, and the fan or temperature file that reads it, fail with `error` (0: they
    // read again); for "FS! " (or a T2 driver's "F<i>Md") the fanN_manual reads, and the mainline driver's
    // fanN_manual writes, which read the mask first. With `times`, only that many reads of the key fail.
    void refuseData(std::string_view key, int error, int times = -1);
    // Writes of `key` through its fan file fail with `error` (0: they work again).
    void refuseWrites(std::string_view key, int error, int times = -1);
    // The entry of `key` at its index (key_at_index_name, _type, _data_length) fails with `error`.
    void refuseEntry(std::string_view key, int error, int times = -1);
    // key_count shows `count` (nothing: "#KEY"), as a driver that counts otherwise than the SMC's "#KEY".
    void setKeyCount(std::optional<std::uint32_t> count);
    std::optional<double> value(std::string_view key) const;
    [[nodiscard]] bool setValue(std::string_view key, double value);

    std::vector<Write> writes() const;
    // The writes that succeeded, as "file=text".
    std::vector<std::string> writtenFiles() const;
    void clearWrites();
    // Reads and writes of any file since the start, key_at_index writes among them.
    std::size_t operations() const;

private:
    // A key's failing operations: the errno, and how many more fail (-1: until cleared).
    struct Refusal {
        int error = 0;
        int times = -1;
    };
    using Refusals = std::map<std::string, Refusal, std::less<>>;

    struct FanFile {
        int fan = -1; // from 0
        std::string attribute; // "input", "min", …, "manual", "label"
    };

    Contents readLocked(std::string_view name);
    int writeLocked(std::string_view name, std::string_view text);
    int fanCount() const;
    std::optional<FanFile> fanFile(std::string_view name) const;
    // The n-th (from 1) "sp78" key from 'T' to 'U', in index order.
    const SMCKeys::KeyEntry* temperature(std::size_t number) const;
    std::optional<unsigned> speed(const SMCKeys::KeyEntry& key, int& error) const;
    int storeSpeed(SMCKeys::KeyEntry& key, unsigned long rpm);
    Contents fanRead(const FanFile& file);
    int fanWrite(const FanFile& file, unsigned long value);
    // The errno `refusals` holds for `key` (one of its times taken), 0 for none.
    static int refusal(Refusals& refusals, std::string_view key);
    static void refuse(Refusals& refusals, std::string_view key, int error, int times);

    mutable std::mutex mutex_;
    SMCKeys::KeyTable keys_;
    Options options_;
    std::size_t index_ = 0;
    std::uint64_t instance_ = 1; // 0: unloaded
    std::uint64_t loads_ = 1;
    Refusals refusedData_;
    Refusals refusedWrites_;
    Refusals refusedEntries_;
    std::optional<std::uint32_t> keyCount_;
    std::vector<Write> writes_;
    std::size_t operations_ = 0;
};

} // namespace SMCSim
