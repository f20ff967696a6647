/*
 * Works out what the main window's format box and selectors show and what its row actions do, from
 * settings and plain values, without touching a widget. For the format box, BuildFormatList makes
 * a flat list of the listed profiles, GroupFormatList arranges it under category headers, and
 * ProfileFromFormatIndex runs both again to turn a row back into a profile. The functions share no
 * changing state, so a row number is good only while the settings it was made from stay the same.
 * The functions for moves, removal and the context menu expect the selected rows in ascending
 * order.
 */
#include "ui/main/MainRules.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "app/Utilities.h"
#include "platform/TextSplit.h"
#include "ui/dialogs/DialogRules.h"

// The count the Output Formats dialog uses too.
int UsedProfileCount(const CAppSettings& settings) {
    return dialogs::UsedProfiles(settings);
}

// A profile with no entry in choices counts as listed; one is hidden only when its entry has
// showprofile other than 1.
static bool Listed(const CAppSettings& settings, int i) {
    const CProfileChoice* k =
        (i >= 0 && i < static_cast<int>(settings.choices.size())) ? &settings.choices[i] : nullptr;
    return k == nullptr || k->showprofile == 1;
}

// entries[n] and profiles[n] describe the same profile. The More/Hide text is added to entries
// alone, so entries may be one longer and loops over profiles must use the size of profiles.
CFormatList BuildFormatList(const CAppSettings& settings, const TrFn& tr) {
    CFormatList list;
    const int used = UsedProfileCount(settings);
    bool allListed = true;
    for (int i = 0; i < used; ++i) {
        if (!Listed(settings, i)) {
            allListed = false;
            continue;
        }
        const std::string name = settings.profiles.At(i)->SectionName();
        list.entries.push_back(i == 0 && name == "Same as original video" ? tr("Same as original")
                                                                          : name);
        list.profiles.push_back(i);
    }
    // Entry of the current profile: its index less the hidden profiles before it (itself
    // included); a hidden or absent current profile shifts the selection as the count says.
    int hidden = 0;
    // With profiles 1 and 3 hidden and OutputFormat 4, hidden is 2 and the selection is entry 2,
    // which is profile 4 in the list 0, 2, 4. With the hidden profile 3 as current, it is entry 1,
    // profile 2.
    for (int i = 0; i <= settings.OutputFormat && i < used; ++i)
        if (!Listed(settings, i))
            ++hidden;
    list.selected = settings.OutputFormat - hidden;
    // Hidden profiles count here too, so the entry that brings them back stays even when few are
    // listed.
    if (used > 6) {
        list.hasMoreEntry = true;
        list.entries.push_back(allListed ? tr("Hide Output Formats") : tr("More Output Formats"));
    }
    // Compared with profiles, not entries, so that the More/Hide entry cannot become the
    // selection.
    if (list.selected < 0 || list.selected >= static_cast<int>(list.profiles.size()))
        list.selected = -1;
    return list;
}

namespace {
// Today's formats lead their category in the box, in this order (H.264, H.265 and AV1 in MP4,
// web upload, phones and TVs, then the other containers and sound only); every other profile
// follows in table order. Only the box's rows move: indices and saved choices stay.
const char* const kLeadingProfiles[] = {
    "generic-mp4",        "generic-hevc-mp4",   "generic-av1-mp4", "generic-webupload",
    "generic-phone-h264", "generic-phone-hevc", "generic-tv-hevc", "generic-console-hevc",
    "generic-mkv",        "generic-hevc-mkv",   "generic-av1-mkv", "generic-webm",
    "generic-vp9-webm",   "generic-av1-webm",   "generic-mp3",     "generic-m4a",
    "apple-iphone",       "apple-ipad",         "apple-appletv",   "apple-hevc",
};

// Gives the place in kLeadingProfiles, or the length of that table for any other profile and for
// null. All the others thus share one rank behind the leading ones.
int LeadRank(const CProfile* p) {
    const int count = static_cast<int>(sizeof kLeadingProfiles / sizeof kLeadingProfiles[0]);
    for (int r = 0; p && r < count; ++r)
        if (p->ShortName() == kLeadingProfiles[r])
            return r;
    return count;
}
}  // namespace

CGroupedFormatList GroupFormatList(const CAppSettings& settings, const CFormatList& flat,
                                   const TrFn& trCategory) {
    CGroupedFormatList grouped;
    const int listed = static_cast<int>(flat.profiles.size());
    // The first category whose prefix fits wins, so a profile appears once even if several would
    // fit. -1 puts it among the rows without a header.
    auto categoryOf = [&](int profile) {
        const CProfile* p = settings.profiles.At(profile);
        for (int c = 0; p && c < dialogs::kFormatCategoryCount; ++c)
            if (p->Has(dialogs::kFormatCategories[c].prefix))
                return c;
        return -1;
    };
    // The selected row is noted before the push, when the size of rows is the index the new row
    // will get. If one row and one header come first, flat entry 1 lands at row 2. A flat
    // selection of -1 matches no entry, so none is selected.
    auto add = [&](int entry) {
        CFormatRow row;
        row.text = flat.entries[entry];
        row.profile = flat.profiles[entry];
        if (entry == flat.selected)
            grouped.selected = static_cast<int>(grouped.rows.size());
        grouped.rows.push_back(row);
    };
    for (int e = 0; e < listed; ++e)
        if (categoryOf(flat.profiles[e]) < 0)
            add(e);
    for (int c = 0; c < dialogs::kFormatCategoryCount; ++c) {
        // The header is added with the first entry, so a category with no listed profile shows no
        // caption.
        bool header = false;
        std::vector<int> entries;
        for (int e = 0; e < listed; ++e)
            if (categoryOf(flat.profiles[e]) == c)
                entries.push_back(e);
        // The sort has to be stable: profiles of equal rank keep their table order that way.
        // "generic-mkv" has rank 8 and comes before "generic-mp3" with rank 14, wherever they
        // stand in the table.
        std::stable_sort(entries.begin(), entries.end(), [&](int a, int b) {
            return LeadRank(settings.profiles.At(flat.profiles[a])) <
                   LeadRank(settings.profiles.At(flat.profiles[b]));
        });
        for (int e : entries) {
            if (!header) {
                CFormatRow row;
                row.kind = CFormatRow::Header;
                row.text = trCategory(dialogs::kFormatCategories[c].caption);
                grouped.rows.push_back(row);
                header = true;
            }
            add(e);
        }
    }
    if (flat.hasMoreEntry) {
        CFormatRow row;
        row.kind = CFormatRow::More;
        // BuildFormatList puts the More/Hide text last, so back() is that text. The row's profile
        // stays -1.
        row.text = flat.entries.back();
        grouped.rows.push_back(row);
    }
    return grouped;
}

// Builds the rows again with texts left untranslated. Order and headers depend on the profiles and
// not on the translated text, so the row numbers match those of the box as long as the listed
// profiles are the same.
int ProfileFromFormatIndex(const CAppSettings& settings, int entry) {
    const CGroupedFormatList grouped = GroupFormatList(
        settings, BuildFormatList(settings, [](const std::string& key) { return key; }),
        [](const std::string& key) { return key; });
    if (entry >= 0 && entry < static_cast<int>(grouped.rows.size()) &&
        grouped.rows[entry].kind == CFormatRow::Profile)
        return grouped.rows[entry].profile;
    // as far as a walk over the table for that entry would have gone: past the last profile
    return UsedProfileCount(settings);
}

std::string CustomEntryText(const CProfileChoice& choice, const TrFn& tr) {
    // A width of 0 means that no custom size has been chosen. OnSizeChanged knows the entry by the
    // "..." or the "(" made here, so both forms must keep their mark.
    if (choice.custom_width == 0)
        return tr("Custom") + "...";
    char buf[128];
    std::snprintf(buf, sizeof buf, " (%dx%d)", choice.custom_width, choice.custom_height);
    return tr("Custom") + buf;
}

std::string FitSizeEntryText(const CProfileChoice& choice, const TrFn& tr) {
    if (choice.fit_size_mb <= 0)
        return tr("Fit to size") + "...";
    return tr("Fit to size") + " (" + std::to_string(choice.fit_size_mb) + " MB)";
}

std::string SizeEntryText(int i, const std::string& entry, const CProfileChoice& choice,
                          const TrFn& tr) {
    if (i == 0 && entry == "Original")
        return tr("Original");
    // Both the position and the exact text must fit, so a real size at index 1 is shown as it is.
    if (i == 1 && entry == "Custom...")
        return CustomEntryText(choice, tr);
    return entry;
}

std::string FrameEntryText(int i, const std::string& entry, const TrFn& tr) {
    if (i == 0 && entry == "Original")
        return tr("Original");
    if (i == 0 && entry == "Auto")
        return tr("Auto");
    return entry;
}

std::string AspectEntryText(int i, const std::string& entry, const TrFn& tr) {
    if (i == 0 && entry == "Auto")
        return tr("Auto");
    if (i == 0 && entry == "Original")
        return tr("Original");
    // The first entry is handled above; from here the ratio may stand anywhere in the text, and an
    // entry with neither ratio is returned unchanged.
    if (entry.find("4:3") != std::string::npos)
        return tr("4:3 Standard TV");
    if (entry.find("16:9") != std::string::npos)
        return tr("16:9 Wide TV");
    return entry;
}

// Rows 1 and 3 give (1,0) and (3,2). Going from the top, each step is done before the row below it
// moves up, so the row numbers of later steps still hold. With row 0 selected nothing moves at
// all, not even the other rows.
std::vector<std::pair<int, int>> MoveUpSteps(const std::vector<int>& selected) {
    std::vector<std::pair<int, int>> steps;
    if (selected.empty() || selected.front() == 0)
        return steps;
    for (int j : selected)
        steps.emplace_back(j, j - 1);
    return steps;
}

std::vector<std::pair<int, int>> MoveDownSteps(const std::vector<int>& selected, int rowCount) {
    std::vector<std::pair<int, int>> steps;
    if (selected.empty() || selected.back() >= rowCount - 1)
        return steps;
    // Goes from the bottom up: rows 1 and 2 of 4 give (2,3), then (1,2). The other way round,
    // moving row 1 to 2 would push the second selected row to 1, and the next step would move the
    // first one again.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        steps.emplace_back(*it, *it + 1);
    return steps;
}

int SelectionAfterRemove(const std::vector<int>& selected, int oldCount) {
    if (selected.empty())
        return -1;
    const int newCount = oldCount - static_cast<int>(selected.size());
    int r = selected.front();
    // Removing rows 1 and 2 of 5 selects row 1, the row that moved up into the gap. Removing 3 and
    // 4 of 5 leaves 3 rows, so the last one, 2, is selected. Removing all rows gives -1.
    if (r >= newCount)
        r = newCount - 1;
    return r;
}

// Everything starts enabled and is just switched off here. Up and Down use the same edge tests as
// MoveUpSteps and MoveDownSteps, so an enabled entry has steps to make.
CContextMenuState ContextMenuState(const std::vector<int>& selected, int rowCount) {
    CContextMenuState s;
    if (selected.empty()) {
        s.remove = s.split = s.subtitle = s.properties = s.moveUp = s.moveDown = false;
    } else {
        if (selected.back() == rowCount - 1)
            s.moveDown = false;
        if (selected.front() == 0)
            s.moveUp = false;
        // These act on a single row, so they are off for several.
        if (selected.size() > 1)
            s.split = s.subtitle = s.properties = false;
    }
    if (rowCount == 0)
        s.removeAll = s.checkAll = s.uncheckAll = false;
    return s;
}

bool ExtensionAccepted(const std::string& path, const std::string& filter) {
    // "/films/a.mp4" gives "mp4", which occurs in "*.avi;*.mp4" and is accepted; "MP4" would not
    // be found there.
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    return filter.find(ext) != std::string::npos;
}

std::string QtFilterFromBrand(const std::string& filter) {
    const std::vector<std::string> parts = platform::Split(filter, '|');
    std::string out;
    // Parts are read as pairs of description and pattern; a last part without a partner is left
    // out.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string desc = parts[i];
        const std::string& pattern = parts[i + 1];
        if (desc.empty() && pattern.empty())
            break;  // the "||" end
        // Qt reads the patterns from the description's last parentheses: drop a pattern
        // list that the description already shows in the platform's form.
        const size_t open = desc.rfind('(');
        // "Video (*.avi;*.mp4)" becomes "Video " here, and the loop below takes the space off the
        // end. back() is reached only after a "(" was found, so the text is not empty.
        if (open != std::string::npos && desc.back() == ')')
            desc.erase(open);
        while (!desc.empty() && desc.back() == ' ')
            desc.pop_back();
        std::string patterns;
        // Qt separates the patterns of one filter with spaces, where this form uses semicolons.
        for (char c : pattern)
            patterns += (c == ';') ? ' ' : c;
        if (!out.empty())
            out += ";;";
        out += desc + " (" + patterns + ")";
    }
    return out;
}

// Sorts in place. Paths that compare as equal keep the order they came in, because the sort is
// stable. The collator is made once and used for every comparison.
void SortPathsCaseInsensitive(std::vector<std::string>& paths) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        return collator.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
}
