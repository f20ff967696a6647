#pragma once
// The persisted settings and the per-profile choices, kept in "savedata.dll" (an INI file).
#include <string>
#include <vector>

#include "profiles/ProfileDatabase.h"

struct CProfileChoice {
    int showprofile = 1;
    int video_quality = 0;
    int video_codec = 0;
    int video_size = 0;
    int video_frame = 0;
    int video_aspect = 0;
    int video_letterbox = 1;
    int video_tvtype = 0;
    int audio_quality = 0;
    int audio_codec = 0;
    int audio_sample = 0;
    int custom_width = 0;  // pixels, 0 = no custom size chosen yet
    int custom_height = 0;
    // megabytes of the "Fit to size" entry, which follows the video quality list's entries
    // (video_quality == that list's count); 0 = not chosen yet
    int fit_size_mb = 0;
};

struct CAppSettings {
    std::string OutputFolder;     // always ends with "/"; default: Videos folder + "OutputFolder/"
    std::string AddFilesInitDir;  // default: the home folder
    int OutputFormat = 0;         // index of the current profile; negative: none
    int DecodeEngine = 0;         // 0 Auto, 1 built-in, 2 the alternative (GStreamer) path
    int CPUUsage = 0;             // 0 all, 1 about 85 %, 2 about 70 %
    int ConversionsAtOnce = 0;    // rows of a batch converted side by side: 0 Auto, or a count
    int AutoShutdown = 0;         // this run only, never stored
    int NotifyWhenDone = 1;       // desktop notification at a batch's end; read, never written
    std::string DiscLabel = "MyDisc";
    std::string LanguageFileName = "English";
    int Volume = 8;        // volume step 0..16; the encoder gets Volume * 2 - 16 dB
    int DVDChapter = 2;    // chapter setting of DVD images
    int DvdImageForm = 0;  // a DVD image as 0 a folder, 1 a disc image (.iso), 2 both
    int FitDisc =
        0;  // image profiles fill a disc: 0 off, 1 CD 650, 2 CD 700, 3 CD 800, 4 DVD-5, 5 DVD-9
    int MaxFileMB = 0;     // each file of a batch at most this many megabytes, 0: no limit
    int psp_id = 1;        // kept unchanged
    int pspavc_id = 1;     // kept unchanged
    int CopyWhenFits = 1;  // 1: a source that already fits the choices is copied, not encoded
    int Deinterlace = 1;   // 1: interlaced sources are deinterlaced
    int KeepList = 0;      // 1: the source list comes back at every start, not only after a crash
    // Normalise loudness: the integrated loudness (LUFS, -70..-5) the sound of every converted
    // file is brought to, with its true peak under -1 dBTP; 0 (or any other value): off, the
    // volume step applies.
    int Loudness = 0;
    // 1: every audio track of a source is kept, the row's chosen one first (Matroska, WebM,
    // MP4 and MOV outputs; the others keep the chosen one)
    int KeepAllAudio = 0;
    int AttachSideSubtitles = 1;  // 1: a subtitle file beside an added video is attached to it
    // 1: the source list shows a small picture of each source
    int ShowThumbnails = 1;
    // The main window's place and size (Qt's saved geometry, base64) and the source list's
    // column widths ("w0,w1,w2,w3,w4"); empty: the default size, centred, fitted columns.
    std::string WindowGeometry;
    std::string ListColumns;

    std::vector<std::string> sectionNames;  // the database's section names
    int profileCount = 0;

    CProfileTable profiles;               // the profile table
    std::vector<CProfileChoice> choices;  // one per profile, same index

    const CProfile* CurrentProfile() const { return profiles.At(OutputFormat); }
    CProfileChoice* ChoiceAt(int i) {
        return (i >= 0 && i < static_cast<int>(choices.size())) ? &choices[i] : nullptr;
    }
    CProfileChoice* CurrentChoice() { return ChoiceAt(OutputFormat); }
};

// Path of the settings file: programFolder + "savedata.dll" when the program folder is
// writable, else the per-user configuration folder + "savedata.dll".
std::string SettingsFilePath(const std::string& programFolder, const std::string& productName);

// Whether a profile is listed in the Output Format box when the settings file has no
// showprofile of its own: every profile but those of dated devices (BlackBerry, Palm, ...).
bool ProfileShownByDefault(const CProfile* profile);
// Reads the file into the record (defaults for what is missing) and creates one choice per
// profile (profileCount and sectionNames must be set).
void LoadSettings(CAppSettings& settings, const std::string& file);
// Writes section "main" and every profile's choices; keeps every other line of the file.
// False when the file cannot be written (the record is unchanged).
bool SaveSettings(const CAppSettings& settings, const std::string& file);
