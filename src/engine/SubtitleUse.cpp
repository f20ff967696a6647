/*
 * Decides whether an item's subtitles become tracks or are burnt in, builds the encoder's
 * arguments for that and tells which use to show. The arguments and the shown use follow the same
 * rule, so a change to one needs the same change in the other.
 */
#include "engine/SubtitleUse.h"

#include <strings.h>

#include "app/ProgramValues.h"
#include "engine/CommandBuilder.h"
#include "engine/SourceItem.h"
#include "platform/CommandLine.h"

bool TakesSubtitleTracks(const std::string& extension) {
    std::string ext = extension;
    // One leading dot is dropped: ".MKV" matches "mkv", but "..mkv" does not.
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    for (const char* e : {"mkv", "mka", "mp4", "m4v", "mov", "webm"})
        if (strcasecmp(ext.c_str(), e) == 0)
            return true;
    return false;
}

bool CurrentOutputTakesSubtitleTracks(const CSourceItem& item) {
    const CProfile* profile = Settings().CurrentProfile();
    if (!profile || ProgramValues().joinMode)
        return false;
    return TakesSubtitleTracks(
        command_builder::OutputExtension(profile, &item, false, FirstSource{}));
}

std::string SubtitleArguments(const CSourceItem& item, bool fileExists, bool tracks,
                              const std::string& burnOptions) {
    std::string args;
    // AsTrack and TrackWhereTaken both ask for a track; they differ only when the output takes
    // none.
    const bool asTrack = tracks && item.subtitleUse != CSourceItem::BurnIn;
    // The stream and the file are handled independently, so an item with both gets options for
    // both. Stream 2 gives " -sidtrack 2" as a track, else " -sid 2" followed by burnOptions.
    if (item.subtitleTrack != -1) {
        if (asTrack)
            args += " -sidtrack " + std::to_string(item.subtitleTrack);
        else
            args += " -sid " + std::to_string(item.subtitleTrack) + burnOptions;
    }
    if (!item.subtitleFile.empty() && fileExists) {
        if (asTrack) {
            args += " -subtrack " + platform::QuoteArgument(item.subtitleFile) + " -subcp " +
                    platform::QuoteArgument(item.subtitleCodePage);
            if (!item.subtitleLanguage.empty())
                args += " -sublang " + platform::QuoteArgument(item.subtitleLanguage);
        } else if (item.subtitleUse != CSourceItem::TrackWhereTaken) {
            // A file found beside the video is not burnt in unless the user says so.
            args += " -sub " + platform::QuoteArgument(item.subtitleFile) + burnOptions;
        }
    }
    return args;
}

SubtitleUseShown ShownSubtitleUse(const CSourceItem& item, bool tracks) {
    if (item.subtitleFile.empty() && item.subtitleTrack == -1)
        return SubtitleUseShown::None;
    if (tracks && item.subtitleUse != CSourceItem::BurnIn)
        return SubtitleUseShown::Track;
    // A chosen stream is burnt in even under TrackWhereTaken, so only an item with just a file
    // counts as not used.
    if (item.subtitleUse == CSourceItem::TrackWhereTaken && item.subtitleTrack == -1)
        return SubtitleUseShown::NotUsed;
    return SubtitleUseShown::BurnIn;
}
