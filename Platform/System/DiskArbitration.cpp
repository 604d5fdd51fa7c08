/*
 * Answers disk-arbitration queries from one shared State: a volume list set through setVolumes, or
 * else two volumes built from the active machine's profile and the host's root file system.
 * mountedVolumes, diskCreateFromVolumePath and diskCopyDescription all read that list through
 * currentVolumes, which builds a fresh list on each call while no list is set. The setters and
 * resetForTesting change the shared state under its mutex. The two failure flags make
 * mountedVolumes and sessionCreate give nothing until they are cleared, while the disk lookups
 * ignore them.
 */
#include "Platform/System/DiskArbitration.h"

#include "Platform/Foundation/SharedInstance.h"
#include "Platform/System/ActiveMachine.h"

#include <algorithm>
#include <mutex>
#include <sys/statvfs.h>

namespace SystemPlatform {

namespace {

struct State {
    std::mutex mutex;
    // Empty until setVolumes stores a list; setVolumes with nullopt, or resetForTesting, goes back
    // to the machine's volumes.
    std::optional<std::vector<MountedVolume>> volumes;
    bool volumeListFails = false;
    bool sessionFails = false;
};

State& state()
{
    static Foundation::SharedInstance<State> state;
    return state.get();
}

DiskDescription profileDescription(const Mac::DiskFacts& disk)
{
    return {
        {"DAMediaName", disk.mediaName},      {"DADeviceModel", disk.deviceModel}, {"DAMediaSize", disk.mediaSize},
        {"DAMediaRemovable", disk.removable}, {"DAVolumeName", disk.volumeName},
    };
}

struct RootFileSystem {
    std::int64_t size = 0;
    std::int64_t available = 0;
};

// The host's root file system: its size and the space an unprivileged user may take.
std::optional<RootFileSystem> rootFileSystem()
{
    struct statvfs root {};
    if (::statvfs("/", &root) != 0)
        return std::nullopt;
    // f_blocks and f_bavail count fragments of f_frsize bytes: 1,000,000 blocks of 4096 bytes give
    // a size of 4,096,000,000.
    const auto blockSize = static_cast<std::int64_t>(root.f_frsize);
    return RootFileSystem {static_cast<std::int64_t>(root.f_blocks) * blockSize,
                           static_cast<std::int64_t>(root.f_bavail) * blockSize};
}

DiskDescription rootFileSystemDescription(const std::optional<RootFileSystem>& root)
{
    DiskDescription description {{"DAMediaRemovable", false}};
    if (root)
        description.emplace("DAMediaSize", root->size);
    return description;
}

VolumeResourceValues resourceValues(const std::string& name, bool removable, const std::optional<RootFileSystem>& root,
                                    std::optional<std::int64_t> capacity, bool hidden)
{
    VolumeResourceValues values;
    values.name = name;
    // The profile's media size wins over the root file system's size. Available space is capped at
    // the total, so a 500 GB profile disk over a root with 600 GB free reports 500 GB available.
    values.totalCapacity = capacity ? capacity : (root ? std::optional(root->size) : std::nullopt);
    if (root && values.totalCapacity)
        values.availableCapacity = std::min(root->available, *values.totalCapacity);
    values.isRemovable = removable;
    values.isLocal = true;
    values.localizedFormatDescription = "APFS";
    values.isEjectable = removable;
    values.isInternal = !removable;
    values.isHidden = hidden;
    return values;
}

std::vector<MountedVolume> machineVolumes()
{
    const auto profile = ActiveMachine::profile();
    const auto root = rootFileSystem();
    // Name and capacity come from the profile's disk when it has one; otherwise the description
    // holds only what statvfs gave, with no size when that call failed.
    MountedVolume boot {"/", "Macintosh HD", std::nullopt, {}};
    bool removable = false;
    std::optional<std::int64_t> capacity;
    if (profile && profile->facts.disk) {
        boot.name = profile->facts.disk->volumeName;
        boot.description = profileDescription(*profile->facts.disk);
        removable = profile->facts.disk->removable;
        capacity = profile->facts.disk->mediaSize;
    } else {
        boot.description = rootFileSystemDescription(root);
    }
    boot.resources = resourceValues(boot.name, removable, root, capacity, false);
    // The data volume shares the boot volume's description and capacity, and takes its name with "
    // - Data" added; of the two, only it is marked hidden.
    MountedVolume data {"/System/Volumes/Data", boot.name + " - Data", boot.description,
                        resourceValues(boot.name + " - Data", removable, root, capacity, true)};
    return {std::move(boot), std::move(data)};
}

std::vector<MountedVolume> currentVolumes()
{
    {
        // The lock is released before machineVolumes runs, so the mutex is not held while the list
        // is built.
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.volumes)
            return *s.volumes;
    }
    return machineVolumes();
}

} // namespace

std::optional<std::vector<MountedVolume>> DiskArbitration::mountedVolumes()
{
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        if (s.volumeListFails)
            return std::nullopt;
    }
    return currentVolumes();
}

std::optional<DASession> DiskArbitration::sessionCreate()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.sessionFails)
        return std::nullopt;
    return DASession {};
}

std::optional<DADisk> DiskArbitration::diskCreateFromVolumePath(const DASession&, std::string_view path)
{
    for (const MountedVolume& volume : currentVolumes())
        if (volume.path == path && volume.description)
            return DADisk {volume.path};
    return std::nullopt;
}

std::optional<DiskDescription> DiskArbitration::diskCopyDescription(const DADisk& disk)
{
    // currentVolumes returns a copy, so moving the description out leaves the shared list
    // untouched.
    for (MountedVolume& volume : currentVolumes())
        if (volume.path == disk.volumePath)
            return std::move(volume.description);
    return std::nullopt;
}

void DiskArbitration::setVolumes(std::optional<std::vector<MountedVolume>> volumes)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.volumes = std::move(volumes);
}

void DiskArbitration::setVolumeListFailure(bool fails)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.volumeListFails = fails;
}

void DiskArbitration::setSessionFailure(bool fails)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.sessionFails = fails;
}

void DiskArbitration::resetForTesting()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.volumes.reset();
    s.volumeListFails = false;
    s.sessionFails = false;
}

} // namespace SystemPlatform
