#pragma once
// The rules of the secondary dialogs that need no window: reading a time field's digits,
// the subtitle chooser's filter, the track lists, the fixed lists, the custom size check,
// the language list, the shut-down countdown and the output-format tree.
#include <cstdint>
#include <string>
#include <vector>

struct CAppSettings;
class CSourceItem;
struct CTrackInfo;

namespace dialogs {

// --- split -----------------------------------------------------------------------------------

// Seconds of a time field's data ("hhmmss"): hours from the first two characters, minutes
// from the two that end the first four, seconds from the last two; each piece is its leading
// decimal number (0 without digits). A shorter text is read at the same positions.
uint32_t SecondsFromDigitForm(const std::string& digits);

// --- subtitle --------------------------------------------------------------------------------

// The subtitle file chooser's filter in the program's "description|patterns|...||" form.
extern const char kSubtitleFilter[];
// The same filter in Qt's form: "description (p1 p2);;...". Patterns are separated by ";" in
// the program's form; empty patterns and a description without patterns are dropped.
std::string QtFileFilter(const std::string& filter);

// Shown when no font of the chosen character set exists (fixed English text).
extern const char kFontMissingText[];

// --- properties ------------------------------------------------------------------------------

// "%d   %s   %s": stream number, the name of its language (section "LanguageNames" of the
// language file, else the table's English name), its title.
std::string TrackLine(const CTrackInfo& track);
struct CTrackLists {
    std::vector<std::string> audio;     // kind 2 entries, in table order
    std::vector<std::string> subtitle;  // kind 3 entries, in table order
};
// Walks the stream table up to the first entry of kind 0 (at most 16 entries).
CTrackLists BuildTrackLists(const CSourceItem& item);

// --- advanced --------------------------------------------------------------------------------

constexpr int kVolumeEntries = 17;
constexpr int kVolumeOriginal = 8;  // the entry that leaves the volume as it is
// "20%" ... "90%", original, "125%" ... "300%"; the encoder gets 2·index − 16.
std::vector<std::string> VolumeListTexts(const std::string& originalText);
// "No Split Chapter", "10minutes/chapter", ... (not localised).
std::vector<std::string> DvdChapterTexts();

// --- custom resolution -----------------------------------------------------------------------

// The decimal number at the start of text (0 when there is none).
int LeadingNumber(const std::string& text);
constexpr int kMinCustomSide = 16;
constexpr int kMaxCustomSide = 1920;
bool CustomSizeAccepted(const std::string& width, const std::string& height);

// --- settings --------------------------------------------------------------------------------

// Base names of the "*.ini" files of a folder (the name without ".ini", the suffix in
// exactly these letters), regular files only, sorted without regard to letter case.
std::vector<std::string> LanguageNamesIn(const std::string& languagesFolder);
// The name a language file gives its language in its own words ([General] "Language Own
// Name"), or the file's base name when it gives none.
std::string LanguageOwnName(const std::string& programFolder, const std::string& baseName);
// The entry to select for the language in force: the entry equal to it; else the last entry
// that contains it; else the first entry (0). -1 for an empty list.
int LanguageSelection(const std::vector<std::string>& names, const std::string& current);

// --- shut-down -------------------------------------------------------------------------------

constexpr int kShutdownSeconds = 30;
// The localised "30 Seconds" text with every "30" replaced by the seconds left.
std::string CountdownText(const std::string& localised, int secondsLeft);
// The power-off command: app.ini [main] ShutdownCommand, else "systemctl poweroff -i".
extern const char kDefaultShutdownCommand[];
std::string ShutdownCommandLine(const std::string& appIniPath);

// --- output format visibility ----------------------------------------------------------------

struct CFormatCategory {
    const char* caption;  // shown as it stands
    const char* prefix;   // a profile belongs when its short name contains it
};
constexpr int kFormatCategoryCount = 13;
extern const CFormatCategory kFormatCategories[kFormatCategoryCount];

// The ticks of the output-format tree. Every profile node remembers the table index of the
// profile it was made for, so that the ticks reach the right profiles even when some
// profiles belong to no category or to two.
class COutputFormatTree {
public:
    struct Node {
        int profile = -1;  // index into the profile table
        std::string text;
        bool ticked = false;
    };
    struct Category {
        std::string caption;
        bool ticked = false;
        std::vector<Node> nodes;
    };
    struct Result {
        int keptCurrent = 0;  // the current profile's showprofile value after OK
        int firstShown = -1;  // the smallest profile index left ticked
    };

    // One category per table entry; under each, the profiles (index 0 up to the first one
    // without a section name) whose short name contains its prefix, ticked when their
    // showprofile choice is not 0. sameAsOriginal names the "Same as original video" profile.
    void Build(const CAppSettings& settings, const std::string& sameAsOriginal);

    const std::vector<Category>& Categories() const { return categories_; }
    // A category's box clicked to tick: all its profiles follow.
    void SetCategoryTick(int category, bool tick);
    // A profile's box: the category is ticked exactly when all its profiles are.
    void SetProfileTick(int category, int node, bool tick);
    bool AnyProfileTicked() const;
    // OK: writes showprofile of every profile that has a node (1 when any of its nodes is
    // ticked); profiles without a node keep theirs. False, nothing written, when no node is
    // ticked.
    bool Apply(CAppSettings& settings, Result& result) const;

private:
    std::vector<Category> categories_;
};

// Profiles in use: index 0 up to the first profile without a section name (at most 64).
int UsedProfiles(const CAppSettings& settings);

}  // namespace dialogs
