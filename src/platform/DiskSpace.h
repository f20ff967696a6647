#pragma once
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Free megabytes (available to this user) of the file system holding path; -1 on failure.
long long FreeMegabytes(const std::string& path);

// Local, writable, disk-backed file systems from the mount table, in mount order.
struct MountPoint {
    std::string path;    // mount point, ending with "/"
    std::string device;  // source device
    std::string type;    // file-system type
    std::string devId;   // "major:minor" of the file system
};
std::vector<MountPoint> FixedFileSystems();

// One line of /proc/self/mountinfo, with the octal escapes of the paths decoded.
struct MountEntry {
    std::string devId;         // "major:minor"
    std::string root;          // folder of the file system mounted here ("/" for all of it)
    std::string path;          // mount point, as in the table (no trailing "/" added)
    std::string options;       // per-mount options ("rw,relatime")
    std::string type;          // file-system type
    std::string source;        // source device
    std::string superOptions;  // per-file-system options
};
std::vector<MountEntry> ParseMountInfo(const std::string& text);
// Whether one mount is "fixed": a disk-backed type (ext2/3/4, xfs, btrfs, f2fs, vfat, exfat,
// ntfs, fuseblk, zfs, overlay, ...), mounted read-write. Pseudo and memory file systems
// (proc, sysfs, tmpfs, devtmpfs, cgroup, ...), network file systems (nfs, cifs, sshfs, ...),
// optical media and read-only mounts are not.
bool IsFixedFileSystem(const MountEntry& m);
// The fixed file systems of a mount table: a mount point mounted over again counts once (the
// last mount hides the earlier ones), mounts for which keep(path) is false are dropped (the
// live table drops mounts of single files), and a file system seen at several mount points
// (bind mounts) is offered once, at its first mount point, since they share their space.
std::vector<MountPoint> FixedFromMountInfo(
    const std::string& text, const std::function<bool(const std::string&)>& keep = {});
// Mount point (ending with "/") of the file system that holds path.
std::string MountPointOf(const std::string& path);

}  // namespace platform
