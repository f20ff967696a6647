#pragma once
// The source list as it stands, kept in a file of its own beside the settings file so that a
// run that ends badly (a crash, a kill, a log-out that loses patience) costs the user nothing:
// the rows in their order with their ticks, trims, track and subtitle choices and their last
// result. The window that holds the single-instance lock owns the file; it rewrites it (a
// temporary file, flushed to the disk, and a rename) whenever the list changes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/SourceItem.h"

struct CSavedRow {
    CSourceItem item;  // the probe's findings and the user's choices for it
    bool checked = true;
    // The source file as it was when the row was saved: a restore probes a file again whose
    // size or modification time differs. -1: not known.
    int64_t size = -1;
    int64_t modifiedNs = -1;
    // The row's status: a stable key of the language file ("Status OK") or, for a status that
    // is no key of ours, the text shown; both empty while the row has none.
    std::string statusKey;
    std::string statusText;
    int result = 0;  // the last run's result + 1 (0: none since the status was reset)
    std::string reason, details, code;
    bool inBatch = false;  // ticked when the batch that was running at the save began
};

struct CSavedList {
    // True once the run that wrote the file ended as Exit ends it; false while it runs.
    bool clean = false;
    // The batch running at the save: "" none, "plain", "join" or "image".
    std::string batch;
    std::vector<CSavedRow> rows;
};

// The file's path: the settings file's folder + "sourcelist.json".
std::string SourceListPath(const std::string& settingsFile);

// The file's whole text (JSON, UTF-8; a text that is not UTF-8, such as a file name of other
// bytes, is kept byte for byte in base64).
std::string SourceListText(const CSavedList& list);

enum class ListReadResult { Missing, Read, Damaged };
// Reads the file. Damaged: it exists but is not a list this program wrote (why says what).
ListReadResult ReadSourceList(const std::string& path, CSavedList& list, std::string* why);
ListReadResult ParseSourceList(const std::string& text, CSavedList& list, std::string* why);

// Writes the text through a temporary file in the same folder and a rename: a reader sees
// the old list or the new one, never half of one. False when the file cannot be written.
bool WriteSourceList(const std::string& path, const std::string& text);

// Moves a damaged file out of the way: renamed to path + ".damaged" (".damaged-2", ... when
// that name is taken). Returns the new name, or "" when it could not be renamed (it is then
// removed, so that it cannot stand in the way of the next save).
std::string SetAsideSourceList(const std::string& path);

// Size and modification time of a file; false when it is not there (or not a regular file).
bool SourceFileStamp(const std::string& path, int64_t& size, int64_t& modifiedNs);
