// The job record from the settings.
#include "engine/JobRecord.h"

#include <algorithm>

#include "app/ProgramValues.h"
#include "engine/LoudnessTargets.h"

JobRecord JobRecord::FromSettings() {
    CAppSettings& settings = Settings();
    JobRecord job;
    job.profile = settings.CurrentProfile();
    // The choice is copied by value, so the record keeps its own. With no current choice,
    // hasChoice stays false and Choice() gives null.
    if (const CProfileChoice* choice = settings.CurrentChoice()) {
        job.choice = *choice;
        job.hasChoice = true;
    }
    job.outputFolder = settings.OutputFolder;
    job.joinMode = ProgramValues().joinMode;
    job.decodeEngine = settings.DecodeEngine;
    job.copyWhenFits = settings.CopyWhenFits;
    job.deinterlace = settings.Deinterlace;
    job.volume = settings.Volume;
    job.loudness = loudness::Effective(settings.Loudness);
    job.keepAllAudio = settings.KeepAllAudio;
    job.cpuUsage = settings.CPUUsage;
    job.atOnce = std::max(0, settings.ConversionsAtOnce);
    job.discLabel = settings.DiscLabel;
    // Zero or less means no limit, so the other value wins: 0 and 700000000 give 700000000, not 0.
    auto smaller = [](long long a, long long b) {
        return a <= 0 ? b : b <= 0 ? a : std::min(a, b);
    };
    // Megabytes are decimal here, and the LL factor makes the product 64-bit: 5000 becomes
    // 5000000000, beyond a 32-bit int.
    job.targetBytes = smaller(settings.MaxFileMB > 0 ? settings.MaxFileMB * 1000000LL : 0,
                              ProgramValues().targetBytes);
    job.dvdChapter = settings.DVDChapter;
    job.dvdForm = std::clamp(settings.DvdImageForm, 0, 2);
    // Out of range turns the fit off instead of clamping: 7 becomes 0, not 5.
    job.fitDisc = settings.FitDisc >= 1 && settings.FitDisc <= 5 ? settings.FitDisc : 0;
    job.autoShutdown = settings.AutoShutdown;
    return job;
}
