#pragma once
// Names of the files and folders a batch leaves in the output folder, and the moves that put
// them there. Nothing here ever replaces or removes what it did not make itself: a name is
// claimed by the operation that creates it (an exclusive create, a rename that refuses an
// existing target), and a name another program takes meanwhile sends us to the next one.
#include <string>

namespace output_names {

// The folder as a prefix of names: it always ends with "/", whatever the settings file holds.
std::string FolderPath(const std::string& folder);

// The longest name a folder entry may have on the file systems we write to, in bytes.
constexpr size_t kMaxNameBytes = 255;

// Anything at path, a dangling symbolic link included, takes the name.
bool NameTaken(const std::string& path);

// folder + stem + ext for n 0, folder + stem + "_<n>" + ext after; the stem is cut (never
// inside a UTF-8 character) so that the name fits kMaxNameBytes.
std::string NumberedName(const std::string& folder, const std::string& stem, int n,
                         const std::string& ext);

// The first of NumberedName(…, 0, …), (…, 1, …), ... that is not taken now. Another program
// may still take it before it is used; MoveToFreeName is the claim.
std::string FirstFreeName(const std::string& folder, const std::string& stem,
                          const std::string& ext);

enum class MoveResult { Moved, Taken, Failed };

// Moves the file from to the name to, which must not exist: Taken (and nothing changed) when
// something holds the name, Failed when the file cannot be moved (it stays at from). Works on
// file systems without hard links or without an exclusive rename (FAT, exFAT, some network
// and user-space ones) and across file systems (a copy beside the target, then the move).
MoveResult MoveNoReplace(const std::string& from, const std::string& to);

// Moves from to the first free NumberedName of folder, stem and ext, taking the next name
// whenever one is taken by the time of the move. The final path, or "" when the file could
// not be moved (it then stays at from).
std::string MoveToFreeName(const std::string& from, const std::string& folder,
                           const std::string& stem, const std::string& ext);

// Creates a new folder at the first free NumberedName of parent and stem (no extension),
// exclusively: an existing folder is never reused. With a companion extension (".iso") a
// name is free only when the folder's name with that extension is free too, so a file made
// beside the folder later can share its name. The path made, or "" on failure.
std::string MakeFreshFolder(const std::string& parent, const std::string& stem,
                            const std::string& companion = "");

// Renames the folder from to the first free NumberedName of parent and stem, never onto
// anything that exists. The new path, or "" when it could not be renamed (it stays at from).
std::string RenameFolderToFreeName(const std::string& from, const std::string& parent,
                                   const std::string& stem);

// A new private work folder in parent (".videoconverter-work-XXXXXX", mode 0700), ending
// with "/"; "" on failure.
std::string MakeWorkFolder(const std::string& parent);

}  // namespace output_names
