// The encoder's argument string for one source, and the names of the files it writes.
#include <cmath>
#include <cstdlib>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/CommandBuilder.h"
#include "engine/ConverterEngine.h"
#include "engine/EngineText.h"
#include "engine/OutputNames.h"
#include "engine/ProfileTemplate.h"
#include "engine/SizeEstimate.h"
#include "engine/SubtitleUse.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"
#include "profiles/DeviceLimits.h"

using engine_text::Contains;
using engine_text::Format;
using engine_text::Lower;
using engine_text::ReplaceAll;

namespace {

// folder + base + ext, or the first of base_1, base_2, ... that is not taken yet (a dangling
// symbolic link takes a name too); base is cut to keep every name within 255 bytes.
std::string FirstFreeName(const std::string& folder, const std::string& base,
                          const std::string& ext) {
    return output_names::FirstFreeName(folder, base, ext);
}

// folder + "001" + ext, "002", ... : the first that is not taken yet.
std::string FirstFreeNumbered(const std::string& folder, const std::string& ext) {
    std::string candidate;
    for (int n = 1;; ++n) {
        candidate = folder + Format("%03d", n) + ext;
        if (!output_names::NameTaken(candidate))
            return candidate;
    }
}

// The leading decimal number of a list entry ("29.97", "25 fps"); 0 when there is none.
double LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    return engine_text::ParseDoubleC(text.substr(start, i - start).c_str());
}

std::string FrameRateText(double fps) {
    if (fps - 14.985 <= 0.001 && fps - 14.945 >= -0.001)
        return " 15000/1001";
    if (std::fabs(fps - 23.976) <= 0.001)
        return " 24000/1001";
    if (std::fabs(fps - 29.97) <= 0.001)
        return " 30000/1001";
    return engine_text::FormatC(" %f", fps);
}

std::string FontPath(const std::string& font) {
    if (!font.empty() && font[0] == '/')  // a font fontconfig found for the text's script
        return font;
    std::string folder = WindowsFolder() + "/fonts";
    std::string found = platform::FindFileNoCase(folder, font);
    return found.empty() ? folder + "/" + font : found;
}

}  // namespace

std::string CConverterEngine::OutputFormatOption(const std::string& extension) {
    std::string key;
    for (char c : extension)
        if (c != '.')
            key += c;
    key = engine_text::Upper(key);
    static const struct {
        const char* names[4];
        const char* option;
    } table[] = {
        {{"AVI", "DIV", "DIVX", "XVID"}, " -idx"},
        {{"MPEG", "MPG", "DAT", "VOB"}, " -of mpeg"},
        {{"WMV"}, " -of lavf -lavfopts format=wmv"},
        {{"ASF", "ASX"}, " -of lavf -lavfopts format=asf"},
        {{"MP4", "M4V"}, " -of lavf -lavfopts format=mp4"},
        {{"MOV", "QT"}, " -of lavf -lavfopts format=mov"},
        {{"3GP", "3G2"}, " -of lavf -lavfopts format=3gp"},
        {{"FLV"}, " -of lavf"},
        {{"RM", "RMVB"}, " -of lavf -lavfopts format=rm"},
        // Today's containers, so that "Same as original" keeps them too.
        {{"MKV", "MKA"}, " -of lavf -lavfopts format=matroska"},
        {{"WEBM"}, " -of lavf -lavfopts format=webm"},
        {{"TS", "M2TS", "MTS"}, " -of lavf -lavfopts format=mpegts"},
        {{"OGV", "OGG"}, " -of lavf -lavfopts format=ogg"},
    };
    for (const auto& row : table)
        for (const char* name : row.names)
            if (name && key == name)
                return row.option;
    return " -of xxxx";
}

namespace command_builder {

bool UsesDecodeScript(const CSourceItem& item, const JobRecord& job) {
    // Read as the probe reads it.
    const int engine = job.decodeEngine;
    return (engine != 0 && engine != 1) || (engine == 0 && item.useDirectShow == 1);
}

std::string OutputExtension(const CProfile* profile, const CSourceItem* item, bool joinMode,
                            const FirstSource& first) {
    if (!profile)
        return "";
    if (!profile->IsOriginal())
        return profile->Extension();
    const std::string& source = joinMode ? first.path : (item ? item->path : std::string());
    return ExtensionOf(source);
}

std::string SizeText(const CSourceItem& item, const CProfile& profile, const CProfileChoice& choice,
                     bool joinMode, const FirstSource& first, int& subtitlePosition,
                     int& subtitleWidth) {
    subtitlePosition = 100;
    subtitleWidth = 100;
    int w = profile.video_width.At(choice.video_size);
    int h = profile.video_height.At(choice.video_size);
    if ((w == 0 || h == 0) && !profile.IsDisc()) {
        // A join's parts all take the first one's size; a single source keeps its own, which
        // venc states as 0:0 so that it can keep the source's pixel aspect (or turn it into
        // square pixels of the same shape).
        if (joinMode)
            return Format("%d:%d", first.width, first.height);
        return "0:0";
    }
    if (w == 1 || h == 1) {
        w = choice.custom_width;
        h = choice.custom_height;
    }
    if (choice.video_letterbox == 0)
        return Format("%d:%d", w, h);
    // A letter box needs both pictures' proportions; without them (an audio-only source, an
    // unset custom size) the plain size is the only sound answer.
    if (w <= 0 || h <= 0 || item.width <= 0 || item.height <= 0)
        return Format("%d:%d", w, h);
    const double target = static_cast<double>(w) / h;
    const double source = static_cast<double>(item.width) / item.height;
    if (target <= source) {
        unsigned sh = static_cast<unsigned>(item.height) * static_cast<unsigned>(w) /
                      static_cast<unsigned>(item.width);
        subtitlePosition = static_cast<int>(100.0 - 50.0 * (h - static_cast<double>(sh)) / h);
        return Format("%d:-3,expand=%d:%d", w, w, h);
    }
    unsigned sw = static_cast<unsigned>(item.width) * static_cast<unsigned>(h) /
                  static_cast<unsigned>(item.height);
    subtitleWidth = static_cast<int>(static_cast<double>(sw) / w * 100.0);
    return Format("-3:%d,expand=%d:%d", h, w, h);
}

namespace {

// The shared block's name, the input, the trimmed span and how the source is taken.
std::string SourceArguments(const CSourceItem& item, const JobRecord& job,
                            const std::string& input) {
    std::string args = SfmArgument() + " " + platform::QuoteArgument(input);
    if (item.Trimmed())
        args += engine_text::FormatC(" -ss %.3f -endpos %.3f", item.trimStart / 1000.0,
                                     item.SpanMs() / 1000.0);
    // Copied when it already fits (a join's parts must all come out of the encoder alike, so
    // only single conversions), deinterlaced unless turned off.
    if (job.copyWhenFits && !job.joinMode)
        args += " -copyfit";
    if (!job.deinterlace)
        args += " -nodeint";
    return args;
}

// What the profile asks beyond its template: square pixels, its device's limits, a size
// target, loudness and every audio track.
std::string ProfileArguments(const CProfile& profile, const CProfileChoice& choice,
                             const JobRecord& job) {
    std::string args;
    // Files for devices and web players get square pixels.
    if (profile.WantsSquarePixels())
        args += " -squarepixels";
    // A device profile's output stays inside what its device plays.
    if (const DeviceLimits* limits = DeviceLimitsFor(profile.ShortName()))
        args += DeviceLimitOptions(*limits);
    // A size limit sets the rate of a file of its own: the profile's "Fit to size" choice or
    // the batch's limit, the smaller one; a disc's titles keep the disc's rates; an image's
    // title takes its share of the disc it fills.
    if (const long long target =
            size_estimate::SizeTarget(profile, choice, job.targetBytes, job.discTitleBytes);
        target > 0)
        args += Format(" -targetsize %lld", target);

    // Normalised loudness in place of the volume step (venc then leaves -af volume out); a
    // pass-through profile copies the sound as it is.
    if (job.loudness != 0 && !profile.IsOriginal())
        args += Format(" -loudness %d", job.loudness);

    // Every audio track, the chosen one first: venc keeps them where the container takes
    // them; a join's parts keep one, as their first part does.
    if (job.keepAllAudio && !job.joinMode)
        args += " -allaudio";
    return args;
}

// The chosen sound and subtitle streams, a subtitle file, and the output file, last.
std::string StreamArguments(const CSourceItem& item, const JobRecord& job,
                            const std::string& output, int subtitlePosition, int subtitleWidth) {
    std::string args;
    if (item.audioTrack != -1)
        args += Format(" -aid %d", item.audioTrack);
    const std::string subtitleOptions =
        " -subcp " + platform::QuoteArgument(item.subtitleCodePage) + " -font " +
        platform::QuoteArgument(FontPath(item.subtitleFont)) +
        Format(" -subpos %d -subwidth %d -subfont-text-scale %d", subtitlePosition, subtitleWidth,
               item.subtitleTextScale);
    // As tracks where the container takes them and the run is not a join's part.
    const bool tracks = !job.joinMode && TakesSubtitleTracks(ExtensionOf(output));
    args += SubtitleArguments(item, !item.subtitleFile.empty() && FileExists(item.subtitleFile),
                              tracks, subtitleOptions);
    args += " -o " + platform::QuoteArgument(output);
    return args;
}

}  // namespace

std::string FillTemplate(const CSourceItem& item, const CProfile& profile,
                         const CProfileChoice& choice, const JobRecord& job,
                         const FirstSource& first, int& subtitlePosition, int& subtitleWidth) {
    const bool joinMode = job.joinMode;
    std::string cmd = TemplateOf(profile, choice);

    // Placeholders, always in this order: a value put in earlier meets the later replacements.
    std::string videoCodec = profile.video_codec.At(choice.video_codec);
    if (videoCodec == "wmv8")
        videoCodec = "wmv2";
    cmd = ReplaceAll(cmd, "__video_codec__", Lower(videoCodec));
    // "Fit to size" fills the template as the first quality; the encoder sets the rate
    const int quality =
        choice.video_quality >= profile.video_quality.Count() ? 0 : choice.video_quality;
    cmd = ReplaceAll(cmd, "__video_bitrate__", Format("%d", profile.video_bitrate.At(quality)));
    cmd = ReplaceAll(cmd, "__audio_bitrate__",
                     Format("%d", profile.audio_bitrate.At(choice.audio_quality)));
    cmd = ReplaceAll(cmd, "__vqscale__", Format("%d", profile.video_qscale.At(quality)));
    cmd = ReplaceAll(cmd, "__audio_codec__", Lower(profile.audio_codec.At(choice.audio_codec)));
    cmd = ReplaceAll(cmd, "__audio_sample__",
                     profile.audio_sample.At(choice.audio_sample).substr(0, 5));
    // Worked out in 64 bits: the step comes from the settings file as it stands.
    cmd =
        ReplaceAll(cmd, "__volume__", Format("%lld", static_cast<long long>(job.volume) * 2 - 16));

    std::string aspect = profile.video_aspect.At(choice.video_aspect);
    if (Contains(aspect, "4:3")) {
        cmd = ReplaceAll(cmd, "__video_aspect__", "4/3");
    } else if (Contains(aspect, "16:9")) {
        cmd = ReplaceAll(cmd, "__video_aspect__", "16/9");
    } else if (profile.IsDvdImage() && !first.discAspect.empty()) {
        // one title set, one aspect: a title of the other shape is boxed into it
        cmd = ReplaceAll(cmd, "__video_aspect__", first.discAspect);
    } else {
        cmd = ReplaceAll(cmd, ":aspect=__video_aspect__", "");
    }

    double fps = LeadingNumber(profile.video_frame.At(choice.video_frame));
    if (fps < 0.1)
        fps = item.frameRate;
    cmd = ReplaceAll(cmd, "__video_frame__", FrameRateText(fps));

    cmd = ReplaceAll(
        cmd, "__video_size__",
        SizeText(item, profile, choice, joinMode, first, subtitlePosition, subtitleWidth));
    cmd = ReplaceAll(cmd, "__output_format__",
                     " " + CConverterEngine::OutputFormatOption(
                               OutputExtension(&profile, &item, joinMode, first)));
    return cmd;
}

std::string ConvertArgs(const CSourceItem& item, const CProfile& profile,
                        const CProfileChoice& choice, const JobRecord& job,
                        const FirstSource& first, const std::string& input,
                        const std::string& output) {
    int subtitlePosition = 100;
    int subtitleWidth = 100;
    const std::string cmd =
        FillTemplate(item, profile, choice, job, first, subtitlePosition, subtitleWidth);
    return SourceArguments(item, job, input) + " " + cmd + ProfileArguments(profile, choice, job) +
           StreamArguments(item, job, output, subtitlePosition, subtitleWidth);
}

}  // namespace command_builder

FirstSource CConverterEngine::FirstSourceOfBatch() const {
    return FirstSource{batch_.firstSourcePath, batch_.firstSourceWidth, batch_.firstSourceHeight,
                       batch_.discAspect};
}

std::string CConverterEngine::OutputExtensionFor(const JobRecord& job,
                                                 const CSourceItem* item) const {
    return command_builder::OutputExtension(job.profile, item, job.joinMode, FirstSourceOfBatch());
}

std::string CConverterEngine::OutputFileName(const std::string& sourcePath,
                                             const JobRecord& job) const {
    const CProfile* profile = job.profile;
    if (profile && profile->IsVcdImage())
        return FirstFreeNumbered(batch_.workFolder, ".mpg");
    if (profile && profile->IsDvdImage())
        return FirstFreeNumbered(batch_.workFolder, ".vob");
    std::string base, ext;
    OutputNameParts(job, sourcePath, base, ext);
    return FirstFreeName(output_names::FolderPath(job.outputFolder), base, ext);
}

std::string CConverterEngine::ClaimNumbered(const std::string& folder, const std::string& ext) {
    std::string candidate;
    for (int n = 1;; ++n) {
        candidate = folder + Format("%03d", n) + ext;
        if (!output_names::NameTaken(candidate) && claimedNames_.count(candidate) == 0)
            break;
    }
    if (busy_)
        claimedNames_.insert(candidate);
    return candidate;
}

void CConverterEngine::OutputNameParts(const JobRecord& job, const std::string& sourcePath,
                                       std::string& base, std::string& ext) {
    const CProfile* profile = job.profile;
    base = BaseName(sourcePath);
    ext = profile && profile->IsExactlyOriginal()
              ? ExtensionOf(sourcePath)
              : (profile ? profile->Extension() : std::string());
}

std::string CConverterEngine::BuildConvertCommand(int row, const JobRecord& job) {
    const CSourceItem* item = items_.ItemAt(row);
    if (!item || !job.profile || !job.hasChoice)
        return "";
    const FirstSource first = FirstSourceOfBatch();

    // Where the encoder writes: a join's numbered part, or in a batch a numbered file in the
    // batch's own work folder, where no other program can take its name (the batch moves it to
    // the first free name of the output folder once it is complete). Outside a batch, the
    // first free name of the output folder.
    // Rows running side by side have not written their files yet: a name given to one of this
    // batch's rows is taken even while nothing is there (a join's parts and a disc's titles keep
    // the order their rows started in).
    std::string output;
    if (job.joinMode) {
        output = ClaimNumbered(batch_.workFolder, command_builder::OutputExtension(
                                                      job.profile, item, job.joinMode, first));
    } else if (StagesPlainOutput(job)) {
        std::string base, ext;
        OutputNameParts(job, item->path, base, ext);
        output = ClaimNumbered(batch_.workFolder, ext);
    } else if (job.profile->IsVcdImage() || job.profile->IsDvdImage()) {
        output = ClaimNumbered(batch_.workFolder, job.profile->IsVcdImage() ? ".mpg" : ".vob");
    } else {
        output = OutputFileName(item->path, job);
    }

    // What it reads: the source, or its decode script.
    std::string input = item->path;
    if (command_builder::UsesDecodeScript(*item, job)) {
        if (!WriteDecoderScript(item->path)) {
            view_.ShowMessage(engine_text::kDecoderScriptFailed);
            return "";
        }
        input = scriptPath_;
    }

    const std::string args =
        command_builder::ConvertArgs(*item, *job.profile, job.choice, job, first, input, output);
    batch_.lastOutputPath = output;
    return args;
}
