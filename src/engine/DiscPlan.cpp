// Fit to disc for the ticked rows, and the room a disc image needs: what the window's meter,
// the free-space rule and the batch's plan share.
#include "app/ProgramValues.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"

using engine_text::Format;

namespace {
using engine_text::kMain;

disc_fit::Format FormatOf(const CProfile& profile) {
    return profile.IsSvcdImage()  ? disc_fit::Format::Svcd
           : profile.IsVcdImage() ? disc_fit::Format::Vcd
                                  : disc_fit::Format::Dvd;
}
}  // namespace

// Fit to disc: the rate that fills the chosen disc with the ticked titles, each title's
// share as its size target; false with a message when the minutes are too many.
bool CConverterEngine::PlanDiscFit(const JobRecord& job, const std::vector<int>& rows) {
    discTitleBytes_.clear();
    const CProfile* profile = job.profile;
    if (!job.fitDisc || !job.MakesImage() || !job.hasChoice)
        return true;
    const disc_fit::Format format = FormatOf(*profile);
    std::vector<double> seconds;
    for (int r : rows) {
        const CSourceItem* item = items_.ItemAt(r);
        seconds.push_back(item ? item->Span() : 0);
    }
    const int audioKbit = profile->audio_bitrate.At(job.choice.audio_quality);
    const disc_fit::Plan plan = disc_fit::PlanFit(static_cast<disc_fit::Disc>(job.fitDisc), format,
                                                  seconds, audioKbit > 0 ? audioKbit : 224);
    if (!plan.ok) {
        view_.ShowMessage(engine_text::WithValue(Tr(kMain, "Fit disc too many"),
                                                 std::to_string(plan.minutesTooMany)));
        return false;
    }
    // A Video CD keeps its fixed rate: its titles need no target.
    if (format != disc_fit::Format::Vcd)
        for (size_t i = 0; i < rows.size() && i < plan.titleBytes.size(); ++i)
            discTitleBytes_[rows[i]] = plan.titleBytes[i];
    return true;
}

CConverterEngine::DiscFitState CConverterEngine::TickedDiscFit(const JobRecord& job) const {
    DiscFitState state;
    if (!job.fitDisc || !job.MakesImage() || !job.hasChoice)
        return state;
    for (int r : TickedRows())
        if (const CSourceItem* item = items_.ItemAt(r))
            state.seconds.push_back(item->Span());
    const int audioKbit = job.profile->audio_bitrate.At(job.choice.audio_quality);
    state.plan = disc_fit::PlanFit(static_cast<disc_fit::Disc>(job.fitDisc), FormatOf(*job.profile),
                                   state.seconds, audioKbit > 0 ? audioKbit : 224);
    state.active = true;
    return state;
}

long long CConverterEngine::ImageNeedMegabytes(const JobRecord& job) const {
    const CProfile* profile = job.profile;
    if (!profile || !profile->IsDiscImage())
        return 0;
    // work files and image folder, and with a DVD's disc image file a third copy: the
    // folder stays until the image file is written, whichever form is kept
    const long long copies = profile->IsDvdImage() && job.dvdForm != 0 ? 3 : 2;
    const DiscFitState fit = TickedDiscFit(job);
    if (fit.active && fit.plan.ok)
        return (fit.plan.plannedBytes + 999999) / 1000000 * copies;
    // the meter's minutes of a disc: about 4435 MB a DVD, 750 MB a CD
    const long long k = profile->IsDvdImage() ? 4435 : 750;
    int capacity = discCapacity_;
    if (capacity <= 0) {
        const CProfileChoice* choice = job.Choice();
        capacity = DiscCapacityFor(*profile, choice ? choice->video_quality : 0);
    }
    return capacity > 0 ? MeterValue() * k * copies / capacity : 0;
}
