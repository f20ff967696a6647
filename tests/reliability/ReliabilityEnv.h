#pragma once
// What the reliability tests share: a private mount namespace for the tests that mount small or
// read-only file systems (the mounts vanish with the test process), and the children a process
// has.
#include <string>
#include <vector>

namespace reliability {

// Moves this process into a mount namespace of its own (root only). False with a reason when
// the machine does not allow it.
bool PrivateMounts(std::string* why);
// Mounts a tmpfs of the given size on the folder, or a read-only bind of the folder on
// itself. False with a reason.
bool MountTmpfs(const std::string& folder, const std::string& size, std::string* why);
bool MountReadOnly(const std::string& folder, std::string* why);
// Process ids of the children of parent (0: this process) whose command name is comm.
std::vector<int> ChildrenNamed(const std::string& comm, int parent = 0);

}  // namespace reliability
