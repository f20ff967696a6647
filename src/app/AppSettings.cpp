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
};

}  // namespace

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

    settings.OutputFolder =
        Text(doc, kMain, "OutputFolder", platform::VideosFolder() + "OutputFolder/", 1023);
    // The output names are the folder followed by the file name: keep the closing "/".
    if (!settings.OutputFolder.empty() && settings.OutputFolder.back() != '/')
        settings.OutputFolder += '/';
    settings.AddFilesInitDir = Text(doc, kMain, "AddFilesInitDir", platform::HomeFolder(), 1023);
    settings.DecodeEngine = Int(doc, kMain, "DecodeEngine", 0);
    // Only 0, 1 and 2 have a meaning; the probe and the command builder must agree on any
    // other value, and the Settings dialog must be able to show it.
    if (settings.DecodeEngine < 0) settings.DecodeEngine = 0;
    if (settings.DecodeEngine > 2) settings.DecodeEngine = 2;
    settings.OutputFormat = Int(doc, kMain, "OutputFormat", 0);
    settings.CPUUsage = Int(doc, kMain, "CPUUsage", 0);
    settings.DiscLabel = Text(doc, kMain, "DiscLabel", "MyDisc", 255);
    settings.LanguageFileName = Text(doc, kMain, "LanguageFileName", "English", 255);
    settings.Volume = Int(doc, kMain, "Volume", 8);
    settings.DVDChapter = Int(doc, kMain, "DVDChapter", 2);
    settings.psp_id = Int(doc, kMain, "psp_id", 1);
    settings.pspavc_id = Int(doc, kMain, "pspavc_id", 1);
    settings.CopyWhenFits = Int(doc, kMain, "CopyWhenFits", 1) != 0 ? 1 : 0;
    settings.Deinterlace = Int(doc, kMain, "Deinterlace", 1) != 0 ? 1 : 0;
    settings.WindowGeometry = Text(doc, kMain, "WindowGeometry", "", 4096);
    settings.ListColumns = Text(doc, kMain, "ListColumns", "", 255);
    settings.AutoShutdown = 0;  // one run only
    // Set by hand; never written, so the saved file keeps the user's line as it is.
    settings.NotifyWhenDone = Int(doc, kMain, "NotifyWhenDone", 1) != 0 ? 1 : 0;

    settings.choices.clear();
    for (int i = 0; i < settings.profileCount; ++i) {
        CProfileChoice choice;
        const std::string section =
            i < static_cast<int>(settings.sectionNames.size()) ? settings.sectionNames[i] : "";
        for (const auto& k : kChoiceKeys)
            choice.*k.field = Int(doc, section, k.key, choice.*k.field);
        settings.choices.push_back(choice);
    }
}

bool SaveSettings(const CAppSettings& settings, const std::string& file) {
    platform::IniDocument doc;
    doc.Load(file);  // every line of the file that is not ours stays as it is
    doc.Set(kMain, "OutputFolder", settings.OutputFolder);
    doc.Set(kMain, "AddFilesInitDir", settings.AddFilesInitDir);
    doc.Set(kMain, "DecodeEngine", Number(settings.DecodeEngine));
    doc.Set(kMain, "OutputFormat", Number(settings.OutputFormat));
    doc.Set(kMain, "CPUUsage", Number(settings.CPUUsage));
    doc.Set(kMain, "DiscLabel", settings.DiscLabel);
    doc.Set(kMain, "LanguageFileName", settings.LanguageFileName);
    doc.Set(kMain, "Volume", Number(settings.Volume));
    doc.Set(kMain, "DVDChapter", Number(settings.DVDChapter));
    doc.Set(kMain, "psp_id", Number(settings.psp_id));
    doc.Set(kMain, "pspavc_id", Number(settings.pspavc_id));
    doc.Set(kMain, "CopyWhenFits", Number(settings.CopyWhenFits));
    doc.Set(kMain, "Deinterlace", Number(settings.Deinterlace));
    // Written once the window has been shown; the command line never has them.
    if (!settings.WindowGeometry.empty()) doc.Set(kMain, "WindowGeometry", settings.WindowGeometry);
    if (!settings.ListColumns.empty()) doc.Set(kMain, "ListColumns", settings.ListColumns);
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
