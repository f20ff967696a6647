/*
 * Holds the decisions behind the secondary dialogs as code without widgets, so they can run
 * without a window. Most functions turn text or settings into the texts, numbers or list positions
 * a dialog shows; a few read the language folder or an ini file. The output-format tree has a
 * fixed course: Build() takes a copy of the ticks from the settings, the two setters change that
 * copy, and Apply() writes it back. Until Apply() succeeds, the settings stay untouched.
 */
#include "ui/dialogs/DialogRules.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "app/AppSettings.h"
#include "app/LangTable.h"
#include "app/ProgramValues.h"
#include "engine/SourceItem.h"
#include "media/LanguageNames.h"
#include "platform/IniFile.h"
#include "platform/TextSplit.h"

namespace dialogs {

using platform::Split;

namespace {

// atoi of a piece: leading decimal digits, stopping at the first non-digit.
int LeadingDigits(const std::string& piece) {
    int value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9')
            break;
        // There is no overflow check here; the callers pass pieces of at most two characters, so
        // the value stays at 99 or below.
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string Left(const std::string& s, size_t n) {
    return s.substr(0, std::min(n, s.size()));
}
std::string Right(const std::string& s, size_t n) {
    return n >= s.size() ? s : s.substr(s.size() - n);
}

}  // namespace

uint32_t SecondsFromDigitForm(const std::string& digits) {
    // "013005" gives 1 hour, 30 minutes and 5 seconds, which is 5405. In a shorter text the pieces
    // overlap: "130" reads as 13, 30 and 30, which is 48630.
    const uint32_t hours = static_cast<uint32_t>(LeadingDigits(Left(digits, 2)));
    const uint32_t minutes = static_cast<uint32_t>(LeadingDigits(Right(Left(digits, 4), 2)));
    const uint32_t seconds = static_cast<uint32_t>(LeadingDigits(Right(digits, 2)));
    return hours * 3600 + minutes * 60 + seconds;
}

const char kSubtitleFilter[] =
    "All Files(*.srt,*.sub,*.ssa,*.ass,*.smi)|*.srt;*.sub;*.ssa;*.ass;*.smi;||";

std::string QtFileFilter(const std::string& filter) {
    const std::vector<std::string> parts = Split(filter, '|');
    std::string out;
    // Descriptions and pattern lists alternate, so the loop takes them in pairs. "Text|*.a;*.b;||"
    // becomes "Text (*.a *.b)"; the empty piece after the last ";" is skipped.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break;  // "||" ends the list
        std::string patterns;
        for (const std::string& p : Split(parts[i + 1], ';')) {
            if (p.empty())
                continue;
            if (!patterns.empty())
                patterns += ' ';
            patterns += p;
        }
        if (patterns.empty())
            continue;
        if (!out.empty())
            out += ";;";
        out += parts[i] + " (" + patterns + ")";
    }
    return out;
}

const char kFontMissingText[] =
    "Fail to load the font resource, please change the \"Subtilte Charset\" to try again.";

std::string TrackLine(const CTrackInfo& track) {
    // The buffer is one character longer than the field and starts zeroed, so a text that fills
    // the whole field still ends in a null character.
    char language[sizeof(track.language) + 1] = {};
    std::copy(track.language, track.language + sizeof(track.language), language);
    char name[sizeof(track.name) + 1] = {};
    std::copy(track.name, track.name + sizeof(track.name), name);
    // The table's English name, in the user's language where the language file has it.
    const std::string english = LanguageName(language);
    const std::string shown = Tr("LanguageNames", english.c_str());
    return std::to_string(track.streamId) + "   " + (shown.empty() ? english : shown) + "   " +
           name;
}

CTrackLists BuildTrackLists(const CSourceItem& item) {
    CTrackLists lists;
    // The first entry of kind 0 ends the table even if used entries follow it. Kinds other than 2
    // and 3 are passed over without ending the walk.
    for (int i = 0; i < kMaxTracks && item.tracks[i].kind != 0; ++i) {
        const CTrackInfo& t = item.tracks[i];
        if (t.kind == 2)
            lists.audio.push_back(TrackLine(t));
        if (t.kind == 3)
            lists.subtitle.push_back(TrackLine(t));
    }
    return lists;
}

// The position carries the meaning: eight percentages come before the original entry, which puts
// it at index 8, the value of kVolumeOriginal. Adding or removing an entry means changing that
// constant and kVolumeEntries as well.
std::vector<std::string> VolumeListTexts(const std::string& originalText) {
    return {"20%",  "30%",  "40%",  "50%",  "60%",  "70%",  "80%",  "90%", originalText,
            "125%", "150%", "175%", "200%", "225%", "250%", "275%", "300%"};
}

// The disc dialog stores the position in this list as DVDChapter, so reordering the entries
// changes what saved settings mean. That dialog also selects only indexes 0 to 4, so a longer list
// needs its check widened. The texts serve as translation keys too.
std::vector<std::string> DvdChapterTexts() {
    return {"No Split Chapter", "10minutes/chapter", "15minutes/chapter", "20minutes/chapter",
            "30minutes/chapter"};
}

// Skips blanks and tabs, takes one optional sign and reads digits up to the first other character:
// " 720p" gives 720, "-16" gives -16 and "abc" gives 0. Clamping after each digit keeps the long
// long from overflowing however long the text is.
int LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX;  // clamp: any such number is out of range anyway
    }
    return static_cast<int>(negative ? -value : value);
}

// Both limits are inclusive, so 16 and 1920 pass while 15 and 1921 do not. Text without a leading
// number reads as 0 and is refused.
bool CustomSizeAccepted(const std::string& width, const std::string& height) {
    const int w = LeadingNumber(width);
    const int h = LeadingNumber(height);
    return w >= kMinCustomSide && w <= kMaxCustomSide && h >= kMinCustomSide && h <= kMaxCustomSide;
}

// Falls back to the base name in three cases: the file does not load, it lacks the entry, or the
// entry is empty. The caller therefore has something to show for a broken language file as well.
std::string LanguageOwnName(const std::string& programFolder, const std::string& baseName) {
    platform::IniDocument file;
    if (!file.Load(LanguageFilePath(programFolder, baseName)))
        return baseName;
    const std::string* own = file.Find("General", "Language Own Name");
    return own && !own->empty() ? *own : baseName;
}

std::vector<std::string> LanguageNamesIn(const std::string& languagesFolder) {
    std::vector<std::string> names;
    DIR* dir = opendir(languagesFolder.c_str());
    // A folder that cannot be opened gives an empty list, for which LanguageSelection() returns
    // -1.
    if (!dir)
        return names;
    // Only what LanguageFilePath can open again is listed: the name with exactly ".ini"
    // appended, a regular file (a "*.INI" or a folder would be listed and then fail to load).
    const std::string folder = languagesFolder.empty() || languagesFolder.back() == '/'
                                   ? languagesFolder
                                   : languagesFolder + "/";
    while (const dirent* e = readdir(dir)) {
        const std::string file = e->d_name;
        // The length test also drops a file called just ".ini", which would leave an empty base
        // name.
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".ini") != 0)
            continue;
        struct stat st;
        // stat() follows symbolic links, so a link to a regular file is listed and a dangling one
        // is skipped.
        if (::stat((folder + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.push_back(file.substr(0, file.size() - 4));
    }
    closedir(dir);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = strcasecmp(a.c_str(), b.c_str());
        // Names that differ only in letter case fall back to an exact comparison, so their order
        // does not depend on the order in which the folder is read.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

int LanguageSelection(const std::vector<std::string>& names, const std::string& current) {
    if (names.empty())
        return -1;
    int containing = -1;
    // An equal name ends the search at once, while a containing one is only remembered and may be
    // replaced by a later one. For "Chinese" in a list of "Chinese A", "Chinese B" and "English"
    // the result is 1.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == current)
            return static_cast<int>(i);
        if (names[i].find(current) != std::string::npos)
            containing = static_cast<int>(i);
    }
    return containing >= 0 ? containing : 0;
}

std::string CountdownText(const std::string& localised, int secondsLeft) {
    const std::string number = std::to_string(secondsLeft);
    std::string out;
    for (size_t i = 0; i < localised.size();) {
        // Only the source text is scanned, so an inserted number is never replaced again. With 9
        // seconds left, "30 Seconds" becomes "9 Seconds".
        if (localised.compare(i, 2, "30") == 0) {
            out += number;
            i += 2;
        } else {
            out += localised[i++];
        }
    }
    return out;
}

const char kDefaultShutdownCommand[] = "systemctl poweroff -i";

std::string ShutdownCommandLine(const std::string& appIniPath) {
    platform::IniDocument ini;
    // The result of loading is not examined, because a missing or empty entry leads to the default
    // command in any case.
    ini.Load(appIniPath);
    const std::string* value = ini.Find("main", "ShutdownCommand");
    return (value && !value->empty()) ? *value : std::string(kDefaultShutdownCommand);
}

// The tree shows the categories in this order, and the number of rows has to match
// kFormatCategoryCount. The hyphen that ends each prefix matters: without it, a prefix would also
// match longer ones that begin with the same letters.
const CFormatCategory kFormatCategories[kFormatCategoryCount] = {
    {"Generic", "generic-"},
    {"VCD SVCD DVD", "disc-"},
    {"Apple", "apple-"},
    {"Sony", "sony-"},
    {"BlackBerry", "blackberry-"},
    {"Archos", "archos-"},
    {"Creative", "creative-"},
    {"iRiver", "iriver-"},
    {"Nokia", "nokia-"},
    {"Motorola", "motorola-"},
    {"Sony Ericsson", "sonyericsson-"},
    {"Palm", "palm-"},
    {"MicroSoft", "microsoft-"},
};

// Counting stops at the first gap, so a named profile behind an unnamed one is not in use.
int UsedProfiles(const CAppSettings& settings) {
    int n = 0;
    const int count = std::min(settings.profiles.Count(), kMaxProfiles);
    while (n < count && settings.profiles.At(n)->sectionName[0] != '\0')
        ++n;
    return n;
}

// Starts from an empty tree each time, so ticks not yet applied are lost. A profile whose short
// name matches two prefixes gets a node under both, and one that matches none gets no node.
void COutputFormatTree::Build(const CAppSettings& settings, const std::string& sameAsOriginal) {
    categories_.clear();
    const int used = UsedProfiles(settings);
    for (const CFormatCategory& def : kFormatCategories) {
        Category category;
        category.caption = def.caption;
        for (int i = 0; i < used; ++i) {
            const CProfile& p = *settings.profiles.At(i);
            if (!p.Has(def.prefix))
                continue;
            Node node;
            node.profile = i;
            const std::string name = p.SectionName();
            node.text =
                name.find("Same as original video") != std::string::npos ? sameAsOriginal : name;
            const bool inRange = i < static_cast<int>(settings.choices.size());
            // A profile without a choice record starts ticked, though Apply() has nowhere to store
            // its tick and passes over it.
            node.ticked = !inRange || settings.choices[i].showprofile != 0;
            category.nodes.push_back(node);
        }
        // all_of is true for an empty range, so a category without profiles starts ticked.
        category.ticked = std::all_of(category.nodes.begin(), category.nodes.end(),
                                      [](const Node& n) { return n.ticked; });
        categories_.push_back(category);
    }
}

void COutputFormatTree::SetCategoryTick(int category, bool tick) {
    if (category < 0 || category >= static_cast<int>(categories_.size()))
        return;
    Category& c = categories_[category];
    c.ticked = tick;
    for (Node& n : c.nodes)
        n.ticked = tick;
}

// Indexes out of range are ignored. Clearing one profile clears its category, and ticking the last
// open one ticks it again; a second node of the same profile elsewhere is not changed.
void COutputFormatTree::SetProfileTick(int category, int node, bool tick) {
    if (category < 0 || category >= static_cast<int>(categories_.size()))
        return;
    Category& c = categories_[category];
    if (node < 0 || node >= static_cast<int>(c.nodes.size()))
        return;
    c.nodes[node].ticked = tick;
    c.ticked = std::all_of(c.nodes.begin(), c.nodes.end(), [](const Node& n) { return n.ticked; });
}

bool COutputFormatTree::AnyProfileTicked() const {
    // The profile nodes are asked, not the categories, because an empty category can be ticked
    // without showing anything.
    for (const Category& c : categories_)
        for (const Node& n : c.nodes)
            if (n.ticked)
                return true;
    return false;
}

bool COutputFormatTree::Apply(CAppSettings& settings, Result& result) const {
    // This test comes first, so a refusal leaves both the settings and the caller's result
    // unchanged.
    if (!AnyProfileTicked())
        return false;
    const int count = static_cast<int>(settings.choices.size());
    std::vector<int> shown(count, -1);  // -1: no node; else 1 when any node is ticked
    for (const Category& c : categories_) {
        for (const Node& n : c.nodes) {
            if (n.profile < 0 || n.profile >= count)
                continue;
            // A ticked node wins whatever the order: a profile ticked under one category and
            // cleared under another ends up as 1, since 0 is written only over -1.
            if (n.ticked)
                shown[n.profile] = 1;
            else if (shown[n.profile] < 0)
                shown[n.profile] = 0;
        }
    }
    result = Result();
    for (int i = 0; i < count; ++i) {
        if (shown[i] < 0)
            continue;
        settings.choices[i].showprofile = shown[i];
        // The indexes rise, so the first hit is the smallest shown profile.
        if (shown[i] == 1 && result.firstShown < 0)
            result.firstShown = i;
    }
    // Read after the loop above so that it reflects the new ticks. If there is no choice record
    // for the current format, keptCurrent is 0.
    const CProfileChoice* current = settings.ChoiceAt(settings.OutputFormat);
    result.keptCurrent = current ? current->showprofile : 0;
    return true;
}

}  // namespace dialogs
