#include "app/AppSettings.h"

#include <cstdio>

#include "app/Utilities.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"

namespace {

const char kMain[] = "main";

std::string Text(const platform::IniDocument& doc, const std::string& section, const char* key,
                 const std::string& def, size_t maxBytes) {
    const std::string* v = doc.Find(section, key);
    return v ? CutText(*v, maxBytes) : def;
}

int Int(const platform::IniDocument& doc, const std::string& section, const char* key, int def) {
    const std::string* v = doc.Find(section, key);
    return v ? platform::LeadingInt(*v) : def;
}

std::string Number(int n) {
    return std::to_string(n);
}

// The [main] keys, in file order: each key once, with its field, its default and how it is
// written. A Flag reads any non-zero number as 1.
struct MainKey {
    enum Kind { Text, Int, Flag };
    enum Write { Always, WhenSet, Never };  // WhenSet: only a non-empty text
    const char* key;
    Kind kind;
    std::string CAppSettings::*text;
    int CAppSettings::*number;
    const char* textDefault;
    std::string (*computedDefault)();  // a default that depends on the machine
    int numberDefault;
    size_t maxBytes;
    Write write;
};

MainKey TextKey(const char* key, std::string CAppSettings::*field, const char* def, size_t maxBytes,
                MainKey::Write write = MainKey::Always) {
    return {key, MainKey::Text, field, nullptr, def, nullptr, 0, maxBytes, write};
}
MainKey TextKey(const char* key, std::string CAppSettings::*field, std::string (*def)(),
                size_t maxBytes) {
    return {key, MainKey::Text, field, nullptr, nullptr, def, 0, maxBytes, MainKey::Always};
}
MainKey IntKey(const char* key, int CAppSettings::*field, int def) {
    return {key, MainKey::Int, nullptr, field, nullptr, nullptr, def, 0, MainKey::Always};
}
MainKey FlagKey(const char* key, int CAppSettings::*field, int def,
                MainKey::Write write = MainKey::Always) {
    return {key, MainKey::Flag, nullptr, field, nullptr, nullptr, def, 0, write};
}

std::string DefaultOutputFolder() {
    return platform::VideosFolder() + "OutputFolder/";
}

const MainKey kMainKeys[] = {
    TextKey("OutputFolder", &CAppSettings::OutputFolder, DefaultOutputFolder, 1023),
    TextKey("AddFilesInitDir", &CAppSettings::AddFilesInitDir, platform::HomeFolder, 1023),
    IntKey("DecodeEngine", &CAppSettings::DecodeEngine, 0),
    IntKey("OutputFormat", &CAppSettings::OutputFormat, 0),
    IntKey("CPUUsage", &CAppSettings::CPUUsage, 0),
    IntKey("ConversionsAtOnce", &CAppSettings::ConversionsAtOnce, 0),
    TextKey("DiscLabel", &CAppSettings::DiscLabel, "MyDisc", 255),
    TextKey("LanguageFileName", &CAppSettings::LanguageFileName, "English", 255),
    IntKey("Volume", &CAppSettings::Volume, 8),
    IntKey("DVDChapter", &CAppSettings::DVDChapter, 2),
    IntKey("DvdImageForm", &CAppSettings::DvdImageForm, 0),
    IntKey("FitDisc", &CAppSettings::FitDisc, 0),
    IntKey("MaxFileMB", &CAppSettings::MaxFileMB, 0),
    IntKey("psp_id", &CAppSettings::psp_id, 1),
    IntKey("pspavc_id", &CAppSettings::pspavc_id, 1),
    FlagKey("CopyWhenFits", &CAppSettings::CopyWhenFits, 1),
    FlagKey("Deinterlace", &CAppSettings::Deinterlace, 1),
    FlagKey("KeepList", &CAppSettings::KeepList, 0),
    IntKey("Loudness", &CAppSettings::Loudness, 0),
    FlagKey("KeepAllAudio", &CAppSettings::KeepAllAudio, 0),
    FlagKey("AttachSideSubtitles", &CAppSettings::AttachSideSubtitles, 1),
    FlagKey("ShowThumbnails", &CAppSettings::ShowThumbnails, 1),
    // Written once the window has been shown; the command line never has them.
    TextKey("WindowGeometry", &CAppSettings::WindowGeometry, "", 4096, MainKey::WhenSet),
    TextKey("ListColumns", &CAppSettings::ListColumns, "", 255, MainKey::WhenSet),
    // Set by hand; never written, so the saved file keeps the user's line as it is.
    FlagKey("NotifyWhenDone", &CAppSettings::NotifyWhenDone, 1, MainKey::Never),
};

// The 13 per-profile keys, in file order, with the field each one holds.
struct ChoiceKey {
    const char* key;
    int CProfileChoice::*field;
};
const ChoiceKey kChoiceKeys[] = {
    {"showprofile", &CProfileChoice::showprofile},
    {"video_quality", &CProfileChoice::video_quality},
    {"video_codec", &CProfileChoice::video_codec},
    {"video_size", &CProfileChoice::video_size},
    {"video_frame", &CProfileChoice::video_frame},
    {"video_aspect", &CProfileChoice::video_aspect},
    {"video_letterbox", &CProfileChoice::video_letterbox},
    {"video_tvtype", &CProfileChoice::video_tvtype},
    {"audio_quality", &CProfileChoice::audio_quality},
    {"audio_codec", &CProfileChoice::audio_codec},
    {"audio_sample", &CProfileChoice::audio_sample},
    {"custom_width", &CProfileChoice::custom_width},
    {"custom_height", &CProfileChoice::custom_height},
    {"fit_size_mb", &CProfileChoice::fit_size_mb},
};

// Devices long out of shops: their profiles stay, ticked under "More Output Formats" but not in
// the box's first view, unless the settings file already says otherwise.
const char* const kDatedDevicePrefixes[] = {
    "blackberry-", "palm-",        "archos-",       "creative-",      "iriver-",
    "nokia-",      "motorola-",    "sonyericsson-", "microsoft-zune", "microsoft-winmobile",
    "sony-psp",    "sony-walkman", "apple-ipod",
};

}  // namespace

bool ProfileShownByDefault(const CProfile* profile) {
    if (!profile)
        return true;
    for (const char* prefix : kDatedDevicePrefixes)
        if (profile->ShortName().rfind(prefix, 0) == 0)
            return false;
    return true;
}

std::string SettingsFilePath(const std::string& programFolder, const std::string& productName) {
    if (!programFolder.empty() && platform::IsWritableFolder(programFolder))
        return programFolder + "savedata.dll";
    // An installed program folder is read-only: keep the settings per user instead.
    std::string folder = platform::ConfigFolder(productName);
    CreateFolderPath(folder);
    return folder + "savedata.dll";
}

void LoadSettings(CAppSettings& settings, const std::string& file) {
    platform::IniDocument doc;
    doc.Load(file);  // a missing file reads as empty: every value takes its default

    for (const MainKey& k : kMainKeys) {
        if (k.kind == MainKey::Text) {
            settings.*k.text =
                Text(doc, kMain, k.key, k.computedDefault ? k.computedDefault() : k.textDefault,
                     k.maxBytes);
        } else {
            const int v = Int(doc, kMain, k.key, k.numberDefault);
            settings.*k.number = k.kind == MainKey::Flag ? (v != 0 ? 1 : 0) : v;
        }
    }
    // The output names are the folder followed by the file name: keep the closing "/".
    if (!settings.OutputFolder.empty() && settings.OutputFolder.back() != '/')
        settings.OutputFolder += '/';
    // Only 0, 1 and 2 have a meaning; the probe and the command builder must agree on any
    // other value, and the Settings dialog must be able to show it.
    if (settings.DecodeEngine < 0)
        settings.DecodeEngine = 0;
    if (settings.DecodeEngine > 2)
        settings.DecodeEngine = 2;
    settings.AutoShutdown = 0;  // one run only

    settings.choices.clear();
    for (int i = 0; i < settings.profileCount; ++i) {
        CProfileChoice choice;
        const std::string section =
            i < static_cast<int>(settings.sectionNames.size()) ? settings.sectionNames[i] : "";
        // A profile the file says nothing of: a dated device starts hidden, unless it is the
        // one chosen (a choice never vanishes from the box).
        if (i != settings.OutputFormat && !ProfileShownByDefault(settings.profiles.At(i)))
            choice.showprofile = 0;
        for (const auto& k : kChoiceKeys)
            choice.*k.field = Int(doc, section, k.key, choice.*k.field);
        settings.choices.push_back(choice);
    }
}

bool SaveSettings(const CAppSettings& settings, const std::string& file) {
    platform::IniDocument doc;
    doc.Load(file);  // every line of the file that is not ours stays as it is
    for (const MainKey& k : kMainKeys) {
        if (k.write == MainKey::Never)
            continue;
        if (k.kind != MainKey::Text) {
            doc.Set(kMain, k.key, Number(settings.*k.number));
        } else if (k.write == MainKey::Always || !(settings.*k.text).empty()) {
            doc.Set(kMain, k.key, settings.*k.text);
        }
    }
    for (int i = 0; i < settings.profileCount; ++i) {
        if (i >= static_cast<int>(settings.choices.size()) ||
            i >= static_cast<int>(settings.sectionNames.size()) || settings.sectionNames[i].empty())
            break;
        const CProfileChoice& choice = settings.choices[i];
        for (const auto& k : kChoiceKeys)
            doc.Set(settings.sectionNames[i], k.key, Number(choice.*k.field));
    }
    return doc.Save(file);
}
