#pragma once
// Rules of the main window that need no pixels: the Output Format box's entries and their
// mapping to profiles, the special entries of the selectors, row moves and removal, the
// context menu's greying, and the file-type filter tests. What the command line shows as well
// (totals, the disc meter, the Stop question) lives in the engine's SharedRules.
#include <functional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "engine/SharedRules.h"  // the totals line, meter minutes and disc meter scale
#include "profiles/Profile.h"

// --- Output Format box -------------------------------------------------------------------
struct CFormatList {
    std::vector<std::string> entries;  // listed profiles, then the More/Hide entry if any
    std::vector<int> profiles;         // profile index of each listed entry (not More/Hide)
    int selected = -1;                 // entry of the current profile; -1 none
    bool hasMoreEntry = false;         // more than 6 profiles: last entry is More/Hide
};
// Number of profiles in the table up to the first one without a section name.
int UsedProfileCount(const CAppSettings& settings);
CFormatList BuildFormatList(const CAppSettings& settings, const TrFn& tr);
// The box as shown: the listed profiles gathered under the caption of their category (a
// header row that cannot be chosen), categories in the order of the Output Formats tree and
// profiles in table order within each; profiles of no category ("Same as original") come
// first without a header, the More/Hide entry last. A long list stays findable by device.
struct CFormatRow {
    enum Kind { Profile, Header, More };
    Kind kind = Profile;
    std::string text;
    int profile = -1;  // Profile rows only
};
struct CGroupedFormatList {
    std::vector<CFormatRow> rows;
    int selected = -1;  // the row of the flat list's selected profile; -1 none
};
// trCategory localises a category caption (the tree's own lookup).
CGroupedFormatList GroupFormatList(const CAppSettings& settings, const CFormatList& flat,
                                   const TrFn& trCategory);
// Profile index of row s of the box; where the walk over the table ended when no profile sits
// at that row (no selection, a header, or the More/Hide entry): an index that names no profile.
int ProfileFromFormatIndex(const CAppSettings& settings, int entry);

// --- selector entries ----------------------------------------------------------------------
std::string CustomEntryText(const CProfileChoice& choice, const TrFn& tr);
// The "Fit to size" entry after the video quality list: "Fit to size..." until megabytes are
// chosen, then "Fit to size (25 MB)".
std::string FitSizeEntryText(const CProfileChoice& choice, const TrFn& tr);
// Entry i of the picture-size list of a profile that is not a disc profile.
std::string SizeEntryText(int i, const std::string& entry, const CProfileChoice& choice,
                          const TrFn& tr);
std::string FrameEntryText(int i, const std::string& entry, const TrFn& tr);
std::string AspectEntryText(int i, const std::string& entry, const TrFn& tr);

// --- rows ------------------------------------------------------------------------------------
// Moves (from, to) of single rows, in the order they are made, for Move Up / Move Down of
// the selected rows (ascending). Empty when nothing moves (no selection, or the first
// selected row is row 0 for Up, or the last row is selected for Down).
std::vector<std::pair<int, int>> MoveUpSteps(const std::vector<int>& selected);
std::vector<std::pair<int, int>> MoveDownSteps(const std::vector<int>& selected, int rowCount);
// The row to select after removing the selected rows (ascending) from oldCount rows; -1 none.
int SelectionAfterRemove(const std::vector<int>& selected, int oldCount);

struct CContextMenuState {
    bool remove = true, removeAll = true, moveUp = true, moveDown = true;
    bool split = true, subtitle = true, properties = true;
    bool checkAll = true, uncheckAll = true;
};
CContextMenuState ContextMenuState(const std::vector<int>& selected, int rowCount);

// --- files ----------------------------------------------------------------------------------
// The extension test of Add Folder and drops: the text after the last "." of the full path
// (the whole path without one) must occur, case-sensitively, in the filter text.
bool ExtensionAccepted(const std::string& path, const std::string& filter);
// "Desc|*.a;*.b|Desc2|*.*||" -> "Desc (*.a *.b);;Desc2 (*.*)" for Qt's file dialog.
std::string QtFilterFromBrand(const std::string& filter);
// Case-insensitive, locale-aware ascending order of paths.
void SortPathsCaseInsensitive(std::vector<std::string>& paths);
