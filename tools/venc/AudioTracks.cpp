/*
 * Carries the source's titles, languages and chapters into an output, and builds an output that
 * holds every audio track of its source. For the latter, RunWithEveryAudioTrack first decides
 * whether more than one track applies; if so, ConvertEveryTrack has the caller's runOne convert
 * the main output and then each further track into a scratch folder. PublishJoin then copies the
 * packets of those files, without converting them again, into one work file and publishes it under
 * the output's name. The main output must stay first in the file list, because the join takes its
 * metadata, chapters and default sound from that entry. CTrackHost stands between the real host
 * and the single runs, so that together they look like one conversion.
 */
#include "AudioTracks.h"
#include "ScratchFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EncodePlan.h"
#include "Failure.h"
#include "InputSource.h"
#include "VencOptions.h"
#include "WorkFile.h"

namespace venc {

// Both entry points ask this: CarrySourceTags before it copies tags, RunWithEveryAudioTrack before
// it makes more than one track. A muxer added here gets both behaviours.
bool TakesSourceTags(const std::string& muxer) {
    return muxer == "matroska" || muxer == "webm" || muxer == "mp4" || muxer == "mov";
}

// Cuts the chapters to the converted span and shifts them so that the span begins at 0. With start
// 60 and length 30, a chapter from 50 to 70 becomes 0 to 10, and one from 80 to 120 becomes 20 to
// 30.
std::vector<SourceChapter> ChaptersInSpan(const std::vector<SourceChapter>& chapters, double start,
                                          double length) {
    std::vector<SourceChapter> kept;
    // A negative length means up to the end of the source; infinity then leaves each chapter's own
    // end in force in the min below.
    const double end = length >= 0 ? start + length : INFINITY;
    for (const SourceChapter& c : chapters) {
        // Chapters that merely touch the span are dropped: one ending exactly at its start or
        // starting exactly at its end has nothing inside. Empty and reversed chapters go too.
        if (c.end <= start || c.start >= end || c.end <= c.start)
            continue;
        SourceChapter k = c;
        k.start = std::max(0.0, c.start - start);
        k.end = std::min(c.end, end) - start;
        // AddChapter stores whole milliseconds, so a shorter remnant could round to a chapter of
        // no length.
        if (k.end - k.start < 0.001)
            continue;
        kept.push_back(k);
    }
    return kept;
}

namespace {

// A missing tag and an empty one both give "", so callers test only for empty. The lookup ignores
// the case of the key.
std::string Tag(const AVDictionary* d, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e && e->value ? e->value : "";
}

// The source as read for its tags and its audio streams.
struct Source {
    FormatInputPtr fmt;
    std::vector<int> audio;  // stream indexes of the audio streams, in file order
    int chosen = -1;         // position in `audio` of the one converted (-aid, else the best)
    // A stream index in the file, unlike chosen, which is a position in the audio list; -1 when
    // there is no picture.
    int video = -1;
};

// True means the file was opened and probed, even when it holds no audio; chosen then stays -1 and
// callers must check it before indexing.
bool OpenSource(const std::string& path, int audioId, Source* s) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, LocalUrl(path).c_str(), nullptr, nullptr) < 0)
        return false;
    // Owned from here on, so the returns below close the file.
    s->fmt.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return false;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* st = raw->streams[i];
        // Cover art is reported as a video stream with the attached picture flag; without this
        // test it could be taken for the film's picture.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && s->video < 0 &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            s->video = int(i);
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            s->audio.push_back(int(i));
    }
    // audioId counts audio streams only. In a file with video 0 and audio 1 and 2, audioId 1
    // selects stream 2. A negative or too large number falls through to the best stream.
    if (audioId >= 0 && audioId < int(s->audio.size())) {
        s->chosen = audioId;
    } else if (!s->audio.empty()) {
        // The video stream is passed as the related one, so that sound of the same program is
        // preferred. The result is a stream index or a negative error; it is turned into a
        // position in the audio list, with the first track as the fallback.
        const int best = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, s->video, nullptr, 0);
        const auto at = std::find(s->audio.begin(), s->audio.end(), best);
        s->chosen = at == s->audio.end() ? 0 : int(at - s->audio.begin());
    }
    return true;
}

// MP4 keeps a track's name only as its handler's name, which players show as its title.
void CopyStreamTags(const AVStream* from, AVStream* to, bool handlerName) {
    for (const char* key : {"language", "title"}) {
        const std::string v = Tag(from->metadata, key);
        // "und" is the standard code for an undetermined language, which tells a player nothing,
        // so the tag is left unset.
        if (!v.empty() && v != "und")
            av_dict_set(&to->metadata, key, v.c_str(), 0);
    }
    const std::string title = Tag(from->metadata, "title");
    if (handlerName && !title.empty())
        av_dict_set(&to->metadata, "handler_name", title.c_str(), 0);
}

// Appends one chapter to the context's own array, which libavformat frees with the context; that
// is why the memory comes from the av_ allocators. False means out of memory.
bool AddChapter(AVFormatContext* out, int id, const SourceChapter& c) {
    void* grown = av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*));
    if (!grown)
        return false;
    // Stored at once, because the reallocation may have moved the array and freed the old one,
    // even if the next allocation fails.
    out->chapters = static_cast<AVChapter**>(grown);
    auto* ch = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!ch)
        return false;
    ch->id = id;
    ch->time_base = AVRational{1, 1000};
    // With the millisecond time base, 12.3456 seconds becomes 12346.
    ch->start = int64_t(std::llround(c.start * 1000));
    ch->end = int64_t(std::llround(c.end * 1000));
    if (!c.title.empty())
        av_dict_set(&ch->metadata, "title", c.title.c_str(), 0);
    // The count rises only when the entry is complete, so a failure above never leaves a counted
    // but empty slot.
    out->chapters[out->nb_chapters++] = ch;
    return true;
}

}  // namespace

// Works as an extra: when the source cannot be opened or memory runs out, the output simply has
// fewer tags and no error is raised. It must run before the header is written, since the muxer
// takes metadata and chapters from there. Either stream may be null when the output lacks it.
void CarrySourceTags(AVFormatContext* out, const std::string& muxer, const VencOptions& o,
                     AVStream* video, AVStream* audio) {
    // Several inputs or a decode script offer no single source file whose tags would describe the
    // output.
    if (!TakesSourceTags(muxer) || o.inputs.size() != 1 || IsDecodeScript(o.inputs[0]))
        return;
    Source s;
    if (!OpenSource(o.inputs[0], o.audioId, &s))
        return;  // the conversion itself says what is wrong with the source
    const AVFormatContext* in = s.fmt.get();
    const std::string title = Tag(in->metadata, "title");
    if (!title.empty())
        av_dict_set(&out->metadata, "title", title.c_str(), 0);
    const bool handlerName = muxer == "mp4" || muxer == "mov";
    if (video && s.video >= 0)
        CopyStreamTags(in->streams[s.video], video, handlerName);
    if (audio && s.chosen >= 0)
        CopyStreamTags(in->streams[s.audio[size_t(s.chosen)]], audio, handlerName);
    // Chapters already set on the output win; the source's are not mixed in with them.
    if (out->nb_chapters > 0)
        return;
    std::vector<SourceChapter> chapters;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* c = in->chapters[i];
        chapters.push_back({c->start * av_q2d(c->time_base), c->end * av_q2d(c->time_base),
                            Tag(c->metadata, "title")});
    }
    // Numbers count the chapters kept, so a cut at the start leaves no gap: the first one kept is
    // always 1.
    int id = 1;
    for (const SourceChapter& c : ChaptersInSpan(chapters, o.startSeconds, o.lengthSeconds))
        if (!AddChapter(out, id++, c))
            return;
}

namespace {

// The host as each run of a track sees it: its progress is its share of the whole, only the
// joined output's end is final, and its work file is the scratch folder's business.
class CTrackHost : public IVencHost {
public:
    explicit CTrackHost(IVencHost& host) : host_(host) {}
    // The part of the whole, in ten-thousandths, that the next run fills; set it before each run.
    void Share(int from, int to) { from_ = from, to_ = to; }
    bool AbortRequested() override { return host_.AbortRequested(); }
    void Progress(int value, bool force) override {
        (void)force;
        // A run's own 0 to 10000 is mapped onto its share: with a share of 7000 to 8350, a value
        // of 5000 is reported as 7675. The force flag is dropped because the end of one run is not
        // the end of the job.
        host_.Progress(from_ + int(int64_t(std::clamp(value, 0, 10000)) * (to_ - from_) / 10000),
                       false);
    }
    double SpanSeconds() override { return host_.SpanSeconds(); }
    int Threads() override { return host_.Threads(); }
    SharedBlockLayout* FactsBlock() override { return nullptr; }
    // The run only publishes into the scratch folder, so the real host is asked just for an abort.
    // PublishJoin makes the real call once, for the joined file.
    bool BeginPublishing() override { return !host_.AbortRequested(); }
    // Remembered instead of passed on: the output counts as copied only if every run copied, which
    // ConvertEveryTrack works out.
    void StreamsCopied() override { copied_ = true; }
    // Whether the run since the last call copied its streams.
    bool TakeCopied() {
        const bool c = copied_;
        // Cleared on reading, so that a later run which converts is not credited with an earlier
        // run's copy.
        copied_ = false;
        return c;
    }
    void SizeShrunk() override { host_.SizeShrunk(); }
    void Note(const std::string& line) override { host_.Note(line); }
    void Problem(ToolCause cause, const std::string& detail) override {
        host_.Problem(cause, detail);
    }
    void SizePass(int pass) override { host_.SizePass(pass); }
    void LoudnessProgress(int value) override { host_.LoudnessProgress(value); }

private:
    IVencHost& host_;
    int from_ = 0, to_ = 10000;
    bool copied_ = false;
};

// One input of the join, with the packet it offers next.
struct MergeInput {
    FormatInputPtr fmt;
    std::vector<int> outIndex;  // per input stream: the output stream, -1 left out
    PacketPtr next = MakePacket();
    bool ended = false;
    double nextTime = 0;  // seconds

    // Fetches the next packet that belongs in the join. It returns 0 both for a packet and at the
    // end of the file, so callers must look at ended; a negative value is a read error.
    int Read() {
        for (;;) {
            // Releases the previous packet, including one just skipped, before the next read
            // overwrites it.
            av_packet_unref(next.get());
            const int ret = av_read_frame(fmt.get(), next.get());
            if (ret == AVERROR_EOF) {
                ended = true;
                return 0;
            }
            if (ret < 0)
                return ret;
            if (outIndex[size_t(next->stream_index)] < 0)
                continue;
            // Decode time comes first because it rises steadily within a stream, while
            // presentation time jumps back and forth when frames are reordered. A packet with
            // neither keeps the previous time and so follows directly after its predecessor.
            const int64_t ts = next->dts != AV_NOPTS_VALUE ? next->dts : next->pts;
            nextTime = ts == AV_NOPTS_VALUE
                           ? nextTime
                           : ts * av_q2d(fmt->streams[next->stream_index]->time_base);
            return 0;
        }
    }
};

// Joins the main output's streams and each track's sound into the work file, in time order.
// One converted file opened; the main output's metadata and chapters go onto the join.
bool OpenTrackFile(const std::string& file, bool main, AVFormatContext* out, MergeInput& input,
                   std::string* error) {
    AVFormatContext* raw = nullptr;
    int ret = avformat_open_input(&raw, LocalUrl(file).c_str(), nullptr, nullptr);
    if (ret < 0) {
        *error = "cannot read the converted track '" + file + "': " + AvError(ret);
        return false;
    }
    input.fmt.reset(raw);
    if ((ret = avformat_find_stream_info(raw, nullptr)) < 0) {
        *error = "cannot read the converted track '" + file + "': " + AvError(ret);
        return false;
    }
    // Further track files give only their sound; their metadata and chapters are ignored.
    if (!main)
        return true;
    av_dict_copy(&out->metadata, raw->metadata, 0);
    // A null value deletes the entry, so the intermediate file's encoder tag is not carried into
    // the join.
    av_dict_set(&out->metadata, "encoder", nullptr, 0);
    for (unsigned c = 0; c < raw->nb_chapters; ++c) {
        const AVChapter* ch = raw->chapters[c];
        // These times already belong to the converted file, so the chapters are added as they are
        // and not cut to the span again.
        SourceChapter sc{ch->start * av_q2d(ch->time_base), ch->end * av_q2d(ch->time_base),
                         Tag(ch->metadata, "title")};
        if (!AddChapter(out, int(c) + 1, sc)) {
            *error = "out of memory";
            return false;
        }
    }
    return true;
}

// The file's streams onto the join: the main output gives every stream it has, a track file
// its sound. The main output's first sound is the default one.
bool AddTrackStreams(AVFormatContext* out, const std::string& muxer, bool main, MergeInput& input,
                     std::string* error) {
    const AVFormatContext* raw = input.fmt.get();
    // Streams skipped below keep -1, which tells MergeInput::Read to drop their packets.
    input.outIndex.assign(raw->nb_streams, -1);
    bool firstAudio = true;
    for (unsigned s = 0; s < raw->nb_streams; ++s) {
        const AVStream* in = raw->streams[s];
        const AVMediaType type = in->codecpar->codec_type;
        if (!main && type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO &&
            type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        AVStream* st = avformat_new_stream(out, nullptr);
        if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0) {
            *error = "out of memory";
            return false;
        }
        // the MP4 family keeps its own tags (hvc1); Matroska chooses its codec ids itself
        if (muxer == "matroska" || muxer == "webm")
            st->codecpar->codec_tag = 0;
        // Only a proposal: the muxer may choose another time base when the header is written,
        // which is why InterleaveTracks rescales every packet to the output stream's actual one.
        st->time_base = in->time_base;
        st->sample_aspect_ratio = in->sample_aspect_ratio;
        st->avg_frame_rate = in->avg_frame_rate;
        st->r_frame_rate = in->r_frame_rate;
        av_dict_copy(&st->metadata, in->metadata, 0);
        av_dict_set(&st->metadata, "encoder", nullptr, 0);
        // Starts from nothing, so the default flags of the separate track files cannot leave
        // several sounds marked as default. Picture and subtitles keep just their default flag.
        st->disposition = 0;
        if (type == AVMEDIA_TYPE_AUDIO) {
            if (main && firstAudio)
                st->disposition = AV_DISPOSITION_DEFAULT;
            firstAudio = false;
        } else {
            st->disposition = in->disposition & AV_DISPOSITION_DEFAULT;
        }
        input.outIndex[s] = st->index;
    }
    return true;
}

// Call it once all files have added their streams, because the header fixes the set of streams.
bool StartJoinedOutput(AVFormatContext* out, const std::string& muxer, const VencOptions& o,
                       WorkFile& work, std::string* error) {
    int ret = avio_open(&out->pb, LocalUrl(work.Path()).c_str(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        Fail(error, OutputCause(ret, ToolCause::FolderNotWritable),
             "cannot write '" + work.Path() + "': " + AvError(ret));
        return false;
    }
    Dictionary muxOptions;
    // The single runs have this switched off; only here does it act on the file the user gets.
    if (o.faststart)
        muxOptions.Set("movflags", "+faststart");
    ret = avformat_write_header(out, muxOptions.Address());
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot start the " + muxer + " output: " + AvError(ret));
        return false;
    }
    return true;
}

// The files' packets into the join, the earliest first.
bool InterleaveTracks(AVFormatContext* out, std::vector<MergeInput>& inputs, IVencHost& host,
                      std::string* error) {
    int ret;
    // Every input needs a packet in hand before the first comparison of times.
    for (MergeInput& in : inputs)
        if ((ret = in.Read()) < 0) {
            *error = "cannot read a converted track: " + AvError(ret);
            return false;
        }
    for (int count = 0;; ++count) {
        // The abort request is polled once every 64 packets. The false carries no error text;
        // PublishJoin tells a stop from a failure by asking the host again.
        if ((count & 63) == 0 && host.AbortRequested())
            return false;
        MergeInput* pick = nullptr;
        // A linear search for the earliest packet. On equal times the earlier file wins, so the
        // main output goes before the tracks.
        for (MergeInput& in : inputs)
            if (!in.ended && (!pick || in.nextTime < pick->nextTime))
                pick = &in;
        if (!pick)
            return true;
        AVPacket* pkt = pick->next.get();
        // Looked up before the next line replaces the packet's input stream index with the output
        // one.
        const AVStream* from = pick->fmt->streams[pkt->stream_index];
        pkt->stream_index = pick->outIndex[size_t(pkt->stream_index)];
        // For example, 96000 in a 1/48000 time base becomes 2000 in a 1/1000 one; both are 2
        // seconds.
        av_packet_rescale_ts(pkt, from->time_base, out->streams[pkt->stream_index]->time_base);
        // The byte position was that of the converted file and means nothing in the joined one.
        pkt->pos = -1;
        // The muxer takes over the packet's data and leaves the packet blank, so the same packet
        // can be filled again by Read.
        ret = av_interleaved_write_frame(out, pkt);
        if (ret < 0) {
            Fail(error, OutputCause(ret), "cannot write the joined tracks: " + AvError(ret));
            return false;
        }
        if ((ret = pick->Read()) < 0) {
            *error = "cannot read a converted track: " + AvError(ret);
            return false;
        }
    }
}

// The order of steps is fixed: streams from all files, then header, packets and trailer. files[0]
// is treated as the main output.
bool JoinTracks(const std::vector<std::string>& files, const OutputContainer& container,
                const VencOptions& o, IVencHost& host, WorkFile& work, std::string* error) {
    std::vector<MergeInput> inputs(files.size());
    AVFormatContext* rawOut = nullptr;
    int ret = avformat_alloc_output_context2(&rawOut, nullptr, container.muxer.c_str(),
                                             LocalUrl(work.Path()).c_str());
    if (ret < 0 || !rawOut) {
        *error = "cannot make the " + container.muxer + " output: " + AvError(ret);
        return false;
    }
    FormatOutputPtr out(rawOut);
    for (size_t i = 0; i < files.size(); ++i)
        if (!OpenTrackFile(files[i], i == 0, out.get(), inputs[i], error) ||
            !AddTrackStreams(out.get(), container.muxer, i == 0, inputs[i], error))
            return false;
    if (!StartJoinedOutput(out.get(), container.muxer, o, work, error) ||
        !InterleaveTracks(out.get(), inputs, host, error))
        return false;
    ret = av_write_trailer(out.get());
    if (ret < 0) {
        Fail(error, OutputCause(ret), "cannot finish the output: " + AvError(ret));
        return false;
    }
    return true;
}

// Includes the dot: "/a/film.mkv" gives ".mkv". A dot in a folder name does not count, so
// "/a.b/film" gives "".
std::string Extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? std::string()
               : path.substr(dot);
}

// Why the options keep one track, though every one was asked for; "" when nothing does.
const char* WhyOneTrack(const VencOptions& o) {
    // The first reason that applies is returned; its text completes the note written by
    // RunWithEveryAudioTrack.
    if (o.inputs.size() != 1)
        return "a join keeps the first part's form";
    if (IsDecodeScript(o.inputs[0]))
        return "a decode script gives one track";
    if (o.targetBytes > 0)
        return "a size target counts one track";
    return "";
}

// A further track's conversion: its sound alone, to `output`.
VencOptions TrackOptions(const VencOptions& one, int track, const std::string& output) {
    // Starts from the main options, so the start and length stay the same and the tracks line up
    // with the picture when joined. track is a position among the audio streams, as audioId is in
    // OpenSource.
    VencOptions t = one;
    t.noVideo = true;
    t.audioId = track;
    t.subtitleId = -1;
    t.subtitleFile.clear();
    t.faststart = false;
    t.output = output;
    return t;
}

// The converted files joined onto a work file that becomes the output.
VencResult PublishJoin(const std::vector<std::string>& files, const OutputContainer& container,
                       const VencOptions& o, IVencHost& host, bool copied, std::string* error) {
    WorkFile work([&host](const std::string& path) { host.WorkFile(path); });
    if (!work.Create(o.output, error))
        return VencResult::Failure;
    // JoinTracks returns false for a stop as well as for an error, so the host is asked which it
    // was.
    if (!JoinTracks(files, container, o, host, work, error))
        return host.AbortRequested() ? VencResult::Stopped : VencResult::Failure;
    // The last point at which a stop takes effect; nothing stands under the output's name until
    // PublishAs.
    if (!host.BeginPublishing())
        return VencResult::Stopped;
    if (!work.PublishAs(o.output, error))
        return VencResult::Failure;
    if (copied)
        host.StreamsCopied();
    host.Progress(10000, true);
    return VencResult::Success;
}

// Every track converted on its own (the main output with the picture and the chosen
// sound first), then joined into the output.
VencResult ConvertEveryTrack(const VencOptions& o, const VencOptions& one, const Source& source,
                             const OutputContainer& container, IVencHost& host,
                             const RunOneOutput& runOne, std::string* error) {
    ScratchFolder folder(host, "tracks", "the audio tracks");
    if (!folder.Create(error))
        return VencResult::Failure;
    const std::string ext = Extension(o.output);
    // Shares of the progress: the main output (the picture, the chosen sound), every further
    // track, and the join.
    const int others = int(source.audio.size()) - 1;
    const int joinShare = 300;
    // With a picture and three sounds, the main output gets 7000 and the two others (10000 - 300 -
    // 7000) / 2 = 1350 each. With sound alone, the three share 9700 evenly at 3233 each.
    const int mainShare = o.noVideo ? (10000 - joinShare) / (others + 1) : 7000;
    // The division needs at least one further track, which the caller ensures by turning away
    // sources with fewer than two.
    const int trackShare = (10000 - joinShare - mainShare) / others;
    CTrackHost trackHost(host);
    std::vector<std::string> files;
    VencOptions main = one;
    main.output = folder.Path() + "/main" + ext;
    main.faststart = false;  // the joined file gets its index where it asks
    trackHost.Share(0, mainShare);
    VencResult r = runOne(main, trackHost, error);
    if (r != VencResult::Success)
        return r;
    files.push_back(main.output);
    bool copied = trackHost.TakeCopied();
    int at = mainShare;
    for (int k = 0; k < int(source.audio.size()); ++k) {
        // The main output already holds this track. This relies on its run picking the same sound
        // as OpenSource did; otherwise one track would appear twice and another would be lost.
        if (k == source.chosen)
            continue;
        if (host.AbortRequested())
            return VencResult::Stopped;
        const VencOptions track =
            TrackOptions(one, k, folder.Path() + "/track-" + std::to_string(k) + ext);
        trackHost.Share(at, at + trackShare);
        host.Note("every audio track: track " + std::to_string(k + 1) + " of " +
                  std::to_string(source.audio.size()));
        r = runOne(track, trackHost, error);
        if (r != VencResult::Success)
            return r;
        files.push_back(track.output);
        // One converted track makes the whole output count as converted. Once copied is false the
        // flag is no longer read, which does no harm as the result cannot turn true again.
        copied = copied && trackHost.TakeCopied();
        at += trackShare;
    }
    // Makes up for rounding in the shares: three sounds of 3233 end at 9699, not 9700.
    host.Progress(10000 - joinShare, false);
    return PublishJoin(files, container, o, host, copied, error);
}

}  // namespace

// Falls back to a single ordinary run whenever more tracks are impossible or pointless, with a
// note of the reason where the request for every track is not met. The checks that need only the
// options come before the source is opened.
VencResult RunWithEveryAudioTrack(const VencOptions& o, IVencHost& host, std::string* error,
                                  const RunOneOutput& runOne) {
    VencOptions one = o;
    one.allAudio = false;
    OutputContainer container;
    if (!ResolveContainer(o, &container, error))
        return VencResult::Failure;
    auto alone = [&](const std::string& why) {
        host.Note("every audio track: " + why + "; one track is kept");
        return runOne(one, host, error);
    };
    if (!TakesSourceTags(container.muxer))
        return alone("the " + container.muxer + " format takes only one here");
    if (o.noSound)
        return runOne(one, host, error);
    const char* why = WhyOneTrack(o);
    if (*why)
        return alone(why);
    // Checked before any conversion, because the runs write to scratch names and the output's own
    // name would otherwise first matter at the very end of a long job.
    if (access(o.output.c_str(), F_OK) == 0) {
        *error = "the output file '" + o.output + "' exists already; venc never overwrites";
        return VencResult::Failure;
    }
    Source source;
    // A source with one sound or none needs no join, so the ordinary run writes the output
    // directly.
    if (!OpenSource(o.inputs[0], o.audioId, &source) || source.audio.size() < 2)
        return runOne(one, host, error);  // the conversion itself says what is wrong
    return ConvertEveryTrack(o, one, source, container, host, runOne, error);
}

}  // namespace venc
