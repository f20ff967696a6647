#pragma once
// File, folder, disk and time utilities. Paths are POSIX paths with "/".
#include <cstdint>
#include <functional>
#include <string>

std::string ProgramFolder();  // ends with "/"
std::string TempFolder();     // the private runtime folder, ends with "/"
std::string WindowsFolder();  // no trailing "/"; fonts live in WindowsFolder() + "/fonts/"
std::string SystemFolder();   // no trailing "/"

bool FileExists(const std::string& path);         // non-empty path and stat succeeds
bool FolderExists(const std::string& path);       // a folder that can be entered
bool CreateFolderPath(const std::string& path);   // creates missing parents too
bool DeleteFolderTree(const std::string& path);   // trailing "/" allowed; no symlink is followed
std::string FolderPart(const std::string& path);  // up to and including the last "/"; "" if none
std::string DoubleBackslashes(const std::string& text);
std::string BaseName(const std::string& path);  // between the last "/" and the last "."
// From the last "." of the file name (dot included); "" without one. A dot of a folder name is
// no extension: taking it would send an output into a sub-folder.
std::string ExtensionOf(const std::string& path);

long long FreeMegabytes(const std::string& path);   // -1 when the query fails
uint32_t FileSizeBytes(const std::string& path);    // low 32 bits
int64_t FileSize64(const std::string& path);        // -1 when unknown
std::string FileSizeText(const std::string& path);  // "%.2f MB" or "%.2f GB"
std::string FileSizeTextOf(int64_t bytes);

std::string TimeText(double seconds);    // "%02d:%02d:%02d"
std::string TimeDigits(double seconds);  // "%02d%02d%02d"
// A trim point in milliseconds: "HH:MM:SS", with ".mmm" only when the milliseconds are not 0.
std::string TrimTimeText(uint32_t milliseconds);

// Path check: 0 valid, 1 invalid, 2 cannot be created. A valid path is absolute; "/" alone
// is the root; every component is a name Linux accepts (not empty, at most NAME_MAX bytes,
// no NUL) other than ".."; a trailing "/" after the root and "//" are invalid.
int CheckFolderPath(const std::string& path, bool create);

// The folder browser's fixed English messages (not localised), filled with the path.
std::string FolderInvalidText(const std::string& path);       // "...is invalid. Please reenter."
std::string FolderMissingQuestion(const std::string& path);   // "...does not exist. Do you want..."
std::string FolderCannotCreateText(const std::string& path);  // "...can not be created..."

// The typed-path validation of the folder browser, without a window: warn(text) shows a
// message with an OK button, ask(text) a Yes/No question (true = Yes). Returns 0 when the
// path may be used, 1 invalid, 2 cannot be created, -1 when the user declined to create it.
int ValidateFolder(const std::string& path, const std::function<void(const std::string&)>& warn,
                   const std::function<bool(const std::string&)>& ask);

// Cuts text to at most maxBytes bytes without splitting a UTF-8 character.
std::string CutText(const std::string& text, size_t maxBytes);
