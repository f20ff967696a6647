#pragma once
// What the reliability tests share: clips made once per suite with the ffmpeg command, small
// helpers to run programs without a shell, and a private mount namespace for the tests that
// mount small or read-only file systems (the mounts vanish with the test process).
#include <string>
#include <vector>

namespace reliability {

// Runs a program (no shell), waits for it, returns its exit code (128 + signal when killed);
// its standard output and error go to logPath.
int RunProgram(const std::string& exe, const std::vector<std::string>& args,
               const std::string& logPath, const std::vector<std::string>& env = {});
// A clip of the given length made with lavfi sources; false when ffmpeg fails.
bool MakeClip(const std::string& path, int seconds, const char* vcodec = "mpeg4",
              const char* acodec = "mp3", const char* size = "320x240");
// Duration in seconds read with ffprobe, -1 when it cannot read the file.
double ProbeDuration(const std::string& file, const std::string& scratchFolder);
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
