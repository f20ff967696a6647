#pragma once
// Folders the program uses. Paths use "/"; folder results end with "/" unless said otherwise.
#include <string>
#include <vector>

namespace platform {

// Folder of the running executable (/proc/self/exe), ending with "/".
std::string ProgramFolder();
// Tests and the CLI may point the program folder elsewhere (empty: back to the default).
void SetProgramFolderOverride(const std::string& folder);

// The private per-user runtime folder: $VC_RUNTIME_DIR if set, else
// $XDG_RUNTIME_DIR/videoconverter, else ${TMPDIR:-/tmp}/videoconverter-<uid>, made 0700 when
// missing. It is used only when it is a real folder owned by this user that nobody else can
// write into (it is then closed to others: mode 0700). Otherwise a fresh private folder
// ${TMPDIR:-/tmp}/<FreshFolderPrefix()>XXXXXX is made (holding the file "owner" with this
// process id, removed when the process ends normally) and VC_RUNTIME_DIR is pointed at it for
// this process and the tools it starts. Ends with "/". Empty only when no folder can be made.
std::string RuntimeFolder();
// "videoconverter-fresh-<uid>-": the start of the names of the fresh folders above.
std::string FreshFolderPrefix();
// name as one file name component of at most maxBytes bytes: "/" and NUL become "_"; a longer
// name keeps its start and ends with "~" and a hash of the whole name, so that two long names
// that differ only at their ends stay apart.
std::string ComponentName(const std::string& name, size_t maxBytes);
// The stand-in for the Windows system folder (decode scripts): the runtime folder without
// its trailing "/".
std::string SystemFolder();
// The stand-in for the Windows folder: the program folder without its trailing "/"; fonts
// are looked up in its "fonts" subfolder (WindowsFolder() + "/fonts/" + name).
std::string WindowsFolder();
// Per-user configuration folder: $XDG_CONFIG_HOME or ~/.config, then "/<product>/".
std::string ConfigFolder(const std::string& product);
// The user's home folder and Videos folder (XDG user dirs, else ~/Videos), ending with "/".
std::string HomeFolder();
std::string VideosFolder();

// Finds name in folder ignoring letter case; returns the full path of the existing entry
// or "" when there is none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

// Reads a whole regular file into out. False when it cannot be opened or read, or is no
// regular file (a FIFO or device at the path never blocks the read).
// The names in a folder (not "." and ".."), sorted; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

bool ReadWholeFile(const std::string& path, std::string& out);
// Writes a file without following a symbolic link at the path (O_NOFOLLOW), replacing an
// existing regular file. False on failure.
bool WriteFileNoFollow(const std::string& path, const std::string& bytes, int mode = 0600);
// Removes a folder and everything in it without following symbolic links out of the tree.
bool RemoveTree(const std::string& path);
// Creates one folder (0755). True when it exists afterwards.
bool MakeFolder(const std::string& path);
bool IsFolder(const std::string& path);
bool PathExists(const std::string& path);  // stat succeeds (file or folder)
bool IsWritableFolder(const std::string& path);

}  // namespace platform
