#pragma once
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
};
std::vector<MountPoint> FixedFileSystems();
// Mount point (ending with "/") of the file system that holds path.
std::string MountPointOf(const std::string& path);

}  // namespace platform
