/*
 * Turns text subtitles into finished packets up front and feeds them to the muxer later, in step
 * with the picture. Setting up runs once per source: open the input, pick its subtitle stream,
 * decode each cue, cut it to the converted span, encode it again and keep the bytes with times in
 * milliseconds from the span's start. Writing then only walks those stored cues, with one position
 * per track that moves forward, so a cue goes out once. The output's streams must be added before
 * its header is written, and the closing call, which trims what is left, comes after the periodic
 * ones. The free functions beside this settle beforehand how a file is read and whether a stream
 * can be a text track.
 */
#include "SubtitleTrack.h"

#include <cstdio>
#include <cstring>

#include <iconv.h>

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/opt.h>
}

namespace venc {

namespace {

// av_strerror fills in a generic text even for a code it does not know, so the messages built from
// this are not left blank.
std::string AvText(int ret) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(ret, buf, sizeof buf);
    return buf;
}

// The stream index of the subtitle stream at this position; -1 when there is none.
int SubtitleStreamIndex(AVFormatContext* in, int streamPos) {
    int count = 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        // A negative position takes the first subtitle stream. Otherwise count numbers subtitle
        // streams only: with video, audio, subtitle, subtitle, position 1 passes index 2 (count 0)
        // and returns 3.
        if (streamPos < 0 || count == streamPos)
            return int(i);
        ++count;
    }
    return -1;
}

// error may be null when the caller only needs to know whether the input opens. The default
// interrupt has no callback, so reading then runs until it finishes or fails.
FormatInputPtr OpenInput(const std::string& path, std::string* error,
                         AVIOInterruptCB interrupt = AVIOInterruptCB{nullptr, nullptr}) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return nullptr;
    // The callback has to be on the context before the open, because the open itself may block;
    // that is why the context is allocated by hand.
    raw->interrupt_callback = interrupt;
    int ret = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
        if (error)
            *error = "cannot read the subtitles of '" + path + "': " + AvText(ret);
        return nullptr;
    }
    // Ownership starts only here: avformat_open_input frees the context itself when it fails, so
    // holding it in the smart pointer earlier would free it twice.
    FormatInputPtr in(raw);
    ret = avformat_find_stream_info(in.get(), nullptr);
    if (ret < 0) {
        if (error)
            *error = "cannot read the subtitles of '" + path + "': " + AvText(ret);
        return nullptr;
    }
    return in;
}

}  // namespace

std::string SubtitleFileUrl(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened keeps its path, which leaves the error to whoever opens it
    // next. An empty result is kept for a UTF-16 file whose conversion fails.
    if (!f)
        return path;
    std::string bytes;
    char buf[65536];
    size_t n;
    // The 64 MiB bound limits memory for a huge file and keeps the sizes cast to int further down
    // in range. Without a byte-order mark only the first two bytes matter.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (64u << 20))
        bytes.append(buf, n);
    std::fclose(f);
    const bool le = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool be = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    // The file: prefix stops libavformat from taking a relative name with a colon in it, such as
    // "a:b.srt", for a protocol. A path that starts with a slash cannot be misread that way.
    if (!le && !be)
        return !path.empty() && path[0] == '/' ? path : "file:" + path;
    iconv_t cd = iconv_open("UTF-8", le ? "UTF-16LE" : "UTF-16BE");
    if (cd == iconv_t(-1))
        return "";
    // A two-byte UTF-16 unit becomes at most three bytes of UTF-8 and a four-byte pair becomes
    // four, so twice the input is always room enough and one iconv call does the whole text.
    std::string utf8(bytes.size() * 2 + 16, '\0');
    // The mark is skipped because the byte order is already named to iconv; left in, it would come
    // out as a character ahead of the first cue.
    char* in = bytes.data() + 2;
    size_t inLeft = bytes.size() - 2;
    char* out = utf8.data();
    size_t outLeft = utf8.size();
    const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    // This also catches a text that ends in the middle of a character, for instance one with an
    // odd number of bytes.
    if (r == size_t(-1))
        return "";
    // outLeft is the unused room. For the four bytes FF FE 41 00 the buffer is 24 bytes, one is
    // written, 23 are left, and the string shrinks to "A".
    utf8.resize(utf8.size() - outLeft);
    std::string encoded(AV_BASE64_SIZE(utf8.size()), '\0');
    if (!av_base64_encode(encoded.data(), int(encoded.size()),
                          reinterpret_cast<const uint8_t*>(utf8.data()), int(utf8.size())))
        return "";
    // AV_BASE64_SIZE counts the closing zero byte, which must not end up in the URL: one byte of
    // text gives a size of 5 and four characters, "QQ==".
    encoded.resize(std::strlen(encoded.c_str()));
    return "data:text/plain;base64," + encoded;
}

AVCodecID TextTrackCodec(const std::string& muxer, AVCodecID inputCodec) {
    // The cues' own codec matters for Matroska alone. SSA is stored as ASS there, and whatever
    // else comes in, mov_text for example, becomes SubRip.
    if (muxer == "matroska")
        return inputCodec == AV_CODEC_ID_ASS || inputCodec == AV_CODEC_ID_SSA ? AV_CODEC_ID_ASS
                                                                              : AV_CODEC_ID_SUBRIP;
    if (muxer == "mp4" || muxer == "mov")
        return AV_CODEC_ID_MOV_TEXT;
    if (muxer == "webm")
        return AV_CODEC_ID_WEBVTT;
    return AV_CODEC_ID_NONE;
}

// Opens the input separately and closes it again on return. False also covers an input that does
// not open or has no such stream, so it does not prove that the stream is text.
bool IsBitmapSubtitleStream(const std::string& path, int streamPos) {
    FormatInputPtr in = OpenInput(path, nullptr);
    if (!in)
        return false;
    const int index = SubtitleStreamIndex(in.get(), streamPos);
    if (index < 0)
        return false;
    const AVCodecDescriptor* d = avcodec_descriptor_get(in->streams[index]->codecpar->codec_id);
    return d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
}

// Has to run before the tracks are opened, since TextStreamIndex turns a bitmap stream down with
// an error. Only the first input is looked at, and inputs.empty() is tested before inputs[0] is
// touched.
void BurnPictureSubtitleTrack(VencOptions& o) {
    if (o.subtitleTrackId < 0 || o.inputs.empty() ||
        !IsBitmapSubtitleStream(o.inputs[0][0] == '/' ? o.inputs[0] : "file:" + o.inputs[0],
                                o.subtitleTrackId))
        return;
    std::fprintf(stderr, "venc: subtitle stream %d holds pictures, not text: burnt in\n",
                 o.subtitleTrackId);
    // The stream moves from one option to the other: a subtitleId set before is replaced, and
    // clearing subtitleTrackId keeps the same stream from being asked for as a track too.
    o.subtitleId = o.subtitleTrackId;
    o.subtitleTrackId = -1;
}

bool SubtitleTracks::Open(const std::vector<SubtitleTrackSource>& sources, AVFormatContext* out,
                          const std::string& muxer, double startSeconds, double lengthSeconds,
                          AVIOInterruptCB interrupt, std::string* error) {
    // Sources are taken in order, which is also the order of their streams in the output. The
    // first failure ends the work, with its reason in *error.
    for (const SubtitleTrackSource& s : sources)
        if (!ReadSource(s, out, muxer, startSeconds, lengthSeconds, interrupt, error))
            return false;
    return true;
}

namespace {

// The source's subtitle stream at source.streamPos, the only one read; -1 with a reason
// when it has none there or it is not text.
int TextStreamIndex(AVFormatContext* in, const SubtitleTrackSource& source, const std::string& name,
                    std::string* error) {
    // From here on -1 means failure, whereas in source.streamPos it means the first stream; the
    // messages therefore show a position of -1 as 0.
    const int index = SubtitleStreamIndex(in, source.streamPos);
    if (index < 0) {
        *error = "'" + name + "' has no subtitle stream " +
                 std::to_string(std::max(0, source.streamPos));
        return -1;
    }
    // Only the subtitle stream's packets are read from a whole film.
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (int(i) != index)
            in->streams[i]->discard = AVDISCARD_ALL;
    const AVCodecDescriptor* desc = avcodec_descriptor_get(in->streams[index]->codecpar->codec_id);
    if (!desc || !(desc->props & AV_CODEC_PROP_TEXT_SUB)) {
        *error = "subtitle stream " + std::to_string(std::max(0, source.streamPos)) + " of '" +
                 name + "' is not text and cannot be a subtitle track";
        return -1;
    }
    return index;
}

CodecContextPtr OpenCueDecoder(const AVCodec* decoder, const AVStream* ist,
                               const SubtitleTrackSource& source, const std::string& name,
                               std::string* error) {
    CodecContextPtr dec(avcodec_alloc_context3(decoder));
    if (!dec) {
        *error = "out of memory reading the subtitles of '" + name + "'";
        return nullptr;
    }
    avcodec_parameters_to_context(dec.get(), ist->codecpar);
    // With the packet time base known, libavcodec can turn a packet's duration into the cue's end
    // time when the subtitle format gives none itself.
    dec->pkt_timebase = ist->time_base;
    // sub_charenc makes libavcodec convert the cue text from that code page to UTF-8 before
    // decoding it. Without it the text must be UTF-8 already, which is what ReadCues reports when
    // decoding fails.
    AVDictionary* decOpts = nullptr;
    if (!source.codePage.empty())
        av_dict_set(&decOpts, "sub_charenc", source.codePage.c_str(), 0);
    int ret = avcodec_open2(dec.get(), decoder, &decOpts);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether
    // the open worked or not.
    av_dict_free(&decOpts);
    if (ret < 0) {
        *error = "cannot read the subtitles of '" + name + "' as " + source.codePage + ": " +
                 AvText(ret);
        return nullptr;
    }
    return dec;
}

// The encoder of the track, with the decoder's header (ASS styles) when it has one.
CodecContextPtr OpenCueEncoder(const AVCodec* encoder, const AVCodecContext* dec,
                               std::string* error) {
    CodecContextPtr enc(avcodec_alloc_context3(encoder));
    if (!enc) {
        *error = std::string("out of memory opening the ") + encoder->name + " subtitle encoder";
        return nullptr;
    }
    // Milliseconds, the unit of the stored cues; AddTrackStream hands the same base to the output
    // stream.
    enc->time_base = AVRational{1, 1000};
    if (dec->subtitle_header && dec->subtitle_header_size > 0) {
        // The header must be in place before avcodec_open2, where the encoder reads it. It is a
        // copy from FFmpeg's allocator because the encoder context frees it as its own, and the
        // extra zeroed byte ends the text.
        enc->subtitle_header = static_cast<uint8_t*>(av_mallocz(dec->subtitle_header_size + 1));
        if (!enc->subtitle_header) {
            *error =
                std::string("out of memory opening the ") + encoder->name + " subtitle encoder";
            return nullptr;
        }
        std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
        enc->subtitle_header_size = dec->subtitle_header_size;
    }
    int ret = avcodec_open2(enc.get(), encoder, nullptr);
    if (ret < 0) {
        *error =
            std::string("cannot open the ") + encoder->name + " subtitle encoder: " + AvText(ret);
        return nullptr;
    }
    return enc;
}

// The track's stream in the output: the encoder's parameters, the language given (else the
// one the source's stream states), default or not.
AVStream* AddTrackStream(AVFormatContext* out, const AVCodecContext* enc, const AVStream* ist,
                         const SubtitleTrackSource& source, std::string* error) {
    AVStream* st = avformat_new_stream(out, nullptr);
    if (!st) {
        *error = "cannot add a subtitle track";
        return nullptr;
    }
    avcodec_parameters_from_context(st->codecpar, enc);
    st->time_base = enc->time_base;
    std::string language = source.language;
    // The language tag of the source stream is only a fallback, and with neither present the track
    // carries no language tag.
    if (language.empty())
        if (const AVDictionaryEntry* e = av_dict_get(ist->metadata, "language", nullptr, 0))
            language = e->value;
    if (!language.empty())
        av_dict_set(&st->metadata, "language", language.c_str(), 0);
    st->disposition = source.isDefault ? AV_DISPOSITION_DEFAULT : 0;
    return st;
}

}  // namespace

// One decoded cue cut to the span [startMs, endMs) and moved to its start, encoded; false
// when the encoder fails. A cue outside the span adds nothing.
bool SubtitleTracks::EncodeCue(AVCodecContext* enc, AVSubtitle& sub, int64_t pktMs, int64_t startMs,
                               int64_t endMs, std::vector<uint8_t>& buffer, std::vector<Cue>* cues,
                               std::string* error) {
    // Display times are offsets in milliseconds from the packet's time, so both ends are put on
    // the input's clock before they are compared with the span.
    int64_t cueStart = pktMs + sub.start_display_time;
    int64_t cueEnd = pktMs + sub.end_display_time;
    if (sub.end_display_time == 0 || sub.end_display_time == UINT32_MAX)
        cueEnd = cueStart + 5000;  // a cue without an end shows a while
    // The span is half open: a cue that ends exactly at startMs or starts exactly at endMs is left
    // out. Leaving one out counts as success.
    if (cueEnd <= startMs || cueStart >= endMs || sub.num_rects == 0)
        return true;
    // For a span of 10000 to 20000, a cue from 9000 to 12000 is cut to 10000 to 12000 and stored
    // with start 0 and duration 2000.
    cueStart = std::max(cueStart, startMs);
    cueEnd = std::min(cueEnd, endMs);
    // The encoder wants the start in pts, in AV_TIME_BASE units, and refuses a start_display_time
    // other than 0, so the whole offset goes into pts.
    sub.pts = av_rescale_q(cueStart - startMs, AVRational{1, 1000}, AV_TIME_BASE_Q);
    sub.start_display_time = 0;
    sub.end_display_time = uint32_t(cueEnd - cueStart);
    const int size = avcodec_encode_subtitle(enc, buffer.data(), int(buffer.size()), &sub);
    if (size < 0) {
        *error = "cannot encode a subtitle cue: " + AvText(size);
        return false;
    }
    // An encoder may return 0 bytes for a cue, and then no entry is kept. The buffer is shared by
    // all cues, hence the copy of just the bytes written.
    if (size > 0)
        cues->push_back({cueStart - startMs, cueEnd - cueStart,
                         std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)});
    return true;
}

// Every cue of the stream read, decoded and encoded for the track; a cue that is not text in
// the code page given fails the whole track, once all are read.
bool SubtitleTracks::ReadCues(AVFormatContext* in, int index, AVCodecContext* dec,
                              AVCodecContext* enc, int64_t startMs, int64_t endMs,
                              const SubtitleTrackSource& source, const std::string& name,
                              std::vector<Cue>* cues, std::string* error) {
    const AVStream* ist = in->streams[index];
    PacketPtr pkt(av_packet_alloc());
    std::vector<uint8_t> buffer(1 << 16);
    int unreadable = 0, cuesRead = 0;
    int ret;
    // Reading starts at the beginning of the input, not at startMs, so cues before the span are
    // decoded too and count in the check at the end. The loop condition sets ret anew each time,
    // so after the loop it holds the reader's result and not a decoder's.
    while ((ret = av_read_frame(in, pkt.get())) >= 0) {
        // Honouring AVDISCARD_ALL is up to the demuxer, so packets of other streams are still
        // passed over here.
        if (pkt->stream_index != index) {
            av_packet_unref(pkt.get());
            continue;
        }
        AVSubtitle sub{};
        int got = 0;
        ret = avcodec_decode_subtitle2(dec, &sub, &got, pkt.get());
        // The time is taken before the packet is released, as unref resets its fields. A packet
        // without a time counts as 0.
        const int64_t pktMs = pkt->pts == AV_NOPTS_VALUE
                                  ? 0
                                  : av_rescale_q(pkt->pts, ist->time_base, AVRational{1, 1000});
        av_packet_unref(pkt.get());
        ++cuesRead;
        if (ret < 0)
            ++unreadable;  // not text in the code page given
        if (ret < 0 || !got)
            continue;
        const bool encoded = EncodeCue(enc, sub, pktMs, startMs, endMs, buffer, cues, error);
        avsubtitle_free(&sub);
        if (!encoded)
            return false;
    }
    // Only the end of the file is a normal finish; a read stopped by the interrupt callback also
    // lands here and fails the track.
    if (ret < 0 && ret != AVERROR_EOF) {
        *error = "cannot read the subtitles of '" + name + "': " + AvText(ret);
        return false;
    }
    // A cue left out would be lost without a word: the wrong code page is said instead.
    if (unreadable > 0) {
        *error = std::to_string(unreadable) + " of " + std::to_string(cuesRead) +
                 " subtitle cues of '" + name + "' are not " +
                 (source.codePage.empty() ? std::string("UTF-8") : source.codePage) + " text";
        return false;
    }
    return true;
}

bool SubtitleTracks::ReadSource(const SubtitleTrackSource& source, AVFormatContext* out,
                                const std::string& muxer, double start, double length,
                                AVIOInterruptCB interrupt, std::string* error) {
    // The name is preferred in messages because the path may be a data: URL that holds the entire
    // subtitle text. For the same reason the message from OpenInput is replaced below.
    const std::string& name = source.name.empty() ? source.path : source.name;
    FormatInputPtr in = OpenInput(source.path, error, interrupt);
    if (!in) {
        *error = "cannot read the subtitles of '" + name + "'";
        return false;
    }
    const int index = TextStreamIndex(in.get(), source, name, error);
    if (index < 0)
        return false;
    AVStream* ist = in->streams[index];
    const AVCodecID outCodec = TextTrackCodec(muxer, ist->codecpar->codec_id);
    if (outCodec == AV_CODEC_ID_NONE) {
        *error = "the " + muxer + " container takes no subtitle tracks";
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(ist->codecpar->codec_id);
    const AVCodec* encoder = avcodec_find_encoder(outCodec);
    if (!decoder || !encoder) {
        *error = std::string("no ") + (decoder ? "encoder" : "decoder") + " for the subtitles";
        return false;
    }
    CodecContextPtr dec = OpenCueDecoder(decoder, ist, source, name, error);
    if (!dec)
        return false;
    CodecContextPtr enc = OpenCueEncoder(encoder, dec.get(), error);
    if (!enc)
        return false;
    Track track;
    track.st = AddTrackStream(out, enc.get(), ist, source, error);
    if (!track.st)
        return false;
    // Adding 0.5 rounds to the nearest millisecond. A start of 1.5 and a length of 2.25 give 1500
    // and 3750; a negative length leaves the end open.
    const int64_t startMs = int64_t(start * 1000 + 0.5);
    const int64_t endMs = length < 0 ? INT64_MAX : startMs + int64_t(length * 1000 + 0.5);
    if (!ReadCues(in.get(), index, dec.get(), enc.get(), startMs, endMs, source, name, &track.cues,
                  error))
        return false;
    // The muxer needs the encoder's header (ASS styles, mov_text's sample description).
    if (enc->extradata_size > 0 && !track.st->codecpar->extradata)
        avcodec_parameters_from_context(track.st->codecpar, enc.get());
    // The track joins the list only once all its cues are encoded, so WriteDue does not meet a
    // half-read one.
    tracks_.push_back(std::move(track));
    return true;
}

// Trims each track's unwritten cues and lets WriteDue send them. With an end of 10 seconds, a cue
// at 9000 lasting 4000 is shortened to 1000 and one at 10000 is dropped.
bool SubtitleTracks::WriteRest(AVFormatContext* out, double endSeconds, std::string* error) {
    const int64_t endMs = int64_t(endSeconds * 1000);
    for (Track& t : tracks_) {
        // The cues are packed in place from next onwards: kept never passes i, so nothing unread
        // is overwritten, and the order stays.
        size_t kept = t.next;
        for (size_t i = t.next; i < t.cues.size(); ++i) {
            Cue& c = t.cues[i];
            if (c.startMs >= endMs)
                continue;
            c.durationMs = std::min(c.durationMs, endMs - c.startMs);
            t.cues[kept++] = c;
        }
        t.cues.resize(kept);
    }
    return WriteDue(out, endSeconds, error);
}

bool SubtitleTracks::WriteDue(AVFormatContext* out, double seconds, std::string* error) {
    // Very large values become INT64_MAX, because converting a double beyond the range of int64_t
    // is undefined.
    const int64_t dueMs = seconds >= 1e15 ? INT64_MAX : int64_t(seconds * 1000);
    PacketPtr pkt(av_packet_alloc());
    for (Track& t : tracks_) {
        // Stops at the first cue that is not due yet, so cues go out in the order they were read.
        // One that starts exactly at dueMs is written as well.
        while (t.next < t.cues.size() && t.cues[t.next].startMs <= dueMs) {
            const Cue& c = t.cues[t.next++];
            if (av_new_packet(pkt.get(), int(c.data.size())) < 0) {
                *error = "out of memory for a subtitle cue";
                return false;
            }
            std::memcpy(pkt->data, c.data.data(), c.data.size());
            pkt->stream_index = t.st->index;
            // The time base is read from the stream at this point because the muxer may have
            // changed it when the header was written.
            pkt->pts = pkt->dts = av_rescale_q(c.startMs, AVRational{1, 1000}, t.st->time_base);
            pkt->duration = av_rescale_q(c.durationMs, AVRational{1, 1000}, t.st->time_base);
            pkt->flags |= AV_PKT_FLAG_KEY;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves for the next cue.
            const int ret = av_interleaved_write_frame(out, pkt.get());
            if (ret < 0) {
                *error = "cannot write a subtitle cue: " + AvText(ret);
                return false;
            }
        }
    }
    return true;
}

}  // namespace venc
