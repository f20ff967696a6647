// venc run for real on small clips made by the ffmpeg command at test time; the results are
// read back with ffprobe and by decoding frames and samples with ffmpeg.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "../platform/TempDir.h"
#include "../toolcommon/StartThroughParent.h"
#include "Libav.h"
#include "RunProgram.h"
#include "TestClips.h"
#include "TestFiles.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "platform/System.h"
#include "platform/WindowMessage.h"
#include "protocol/SharedBlock.h"

namespace {

const std::string kVenc = std::string(VC_TEST_PROGRAM_DIR) + "venc";

bool FileExists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

int Ffmpeg(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> all = {"-v", "error", "-nostdin", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    std::string out;
    int rc = RunProgram("/usr/bin/ffmpeg", all, {dir + "run.log", {}, 120000}).Into(&out);
    if (rc != 0)
        ADD_FAILURE() << "ffmpeg failed: " << out;
    return rc;
}

// ffprobe's "key=value" lines of the given entries, for one stream selector or the format.
std::map<std::string, std::string> Probe(const std::string& file, const std::string& select,
                                         const std::string& entries, const std::string& dir) {
    return ProbeEntries(file, select, entries, dir + "run.log");
}

double Number(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? -1 : atof(it->second.c_str());
}

// Gray pixels of the frame shown at `seconds`.
std::vector<uint8_t> GrayFrame(const std::string& file, double seconds, const std::string& dir) {
    std::string raw = dir + "frame.gray";
    unlink(raw.c_str());
    Ffmpeg({"-i", file, "-ss", std::to_string(seconds), "-frames:v", "1", "-f", "rawvideo",
            "-pix_fmt", "gray", raw},
           dir);
    std::string bytes = ReadWholeFile(raw);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The colour of the frame shown at `seconds`, averaged to one RGB pixel.
std::vector<int> ColourAt(const std::string& file, double seconds, const std::string& dir) {
    std::string raw = dir + "pixel.rgb";
    unlink(raw.c_str());
    Ffmpeg({"-i", file, "-ss", std::to_string(seconds), "-frames:v", "1", "-vf", "scale=1:1", "-f",
            "rawvideo", "-pix_fmt", "rgb24", raw},
           dir);
    std::string bytes = ReadWholeFile(raw);
    if (bytes.size() != 3)
        return {};
    return {uint8_t(bytes[0]), uint8_t(bytes[1]), uint8_t(bytes[2])};
}

// "red", "green", "blue" when one channel rules the pixel, else "other".
std::string ColourName(const std::vector<int>& rgb) {
    static const char* const names[] = {"red", "green", "blue"};
    if (rgb.size() != 3)
        return "none";
    for (int c = 0; c < 3; ++c)
        if (rgb[c] > 150 && rgb[(c + 1) % 3] < 90 && rgb[(c + 2) % 3] < 90)
            return names[c];
    return "other";
}

// The sound as mono 16-bit samples at 8 kHz.
std::vector<int16_t> MonoSamples(const std::string& file, const std::string& dir) {
    std::string raw = dir + "sound.s16";
    unlink(raw.c_str());
    Ffmpeg({"-i", file, "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le", raw}, dir);
    std::string bytes = ReadWholeFile(raw);
    std::vector<int16_t> s(bytes.size() / 2);
    memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, s.size());
    for (size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / (to - from)) : 0;
}

double Mean(const std::vector<uint8_t>& p, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < p.size(); ++i)
        sum += p[i];
    return to > from ? sum / (to - from) : 0;
}

// Writes a 3 s black 720x480 MPEG-4 clip with a DVD (bitmap) subtitle stream: a white box of
// 200x60 at (260, 380) shown from 0.5 s to 2.5 s. The ffmpeg command cannot turn text into
// bitmap subtitles, so the stream is encoded here with libavcodec's DVD subtitle encoder.
bool WriteDvdSubtitleClip(const std::string& path) {
    using namespace venc;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", path.c_str()) < 0)
        return false;
    FormatOutputPtr out(raw);
    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    const AVCodec* sc = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    CodecContextPtr venc(avcodec_alloc_context3(vc)), senc(avcodec_alloc_context3(sc));
    venc->width = 720;
    venc->height = 480;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = {1, 25};
    venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    senc->width = 720;
    senc->height = 480;
    senc->time_base = {1, 1000};
    if (avcodec_open2(venc.get(), vc, nullptr) < 0 || avcodec_open2(senc.get(), sc, nullptr) < 0)
        return false;
    AVStream* vs = avformat_new_stream(out.get(), nullptr);
    AVStream* ss = avformat_new_stream(out.get(), nullptr);
    avcodec_parameters_from_context(vs->codecpar, venc.get());
    avcodec_parameters_from_context(ss->codecpar, senc.get());
    vs->time_base = venc->time_base;
    ss->time_base = {1, 1000};
    if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out.get(), nullptr) < 0)
        return false;
    PacketPtr pkt = MakePacket();
    auto drain = [&]() {
        while (avcodec_receive_packet(venc.get(), pkt.get()) == 0) {
            pkt->stream_index = vs->index;
            av_packet_rescale_ts(pkt.get(), venc->time_base, vs->time_base);
            if (av_interleaved_write_frame(out.get(), pkt.get()) < 0)
                return false;
        }
        return true;
    };
    for (int i = 0; i < 75; ++i) {
        if (i == 12) {  // the subtitle, written when the picture reaches 0.5 s
            std::vector<uint8_t> index(200 * 60, 1);
            uint32_t palette[4] = {0x00000000, 0xffffffff, 0xff000000, 0xff808080};
            AVSubtitleRect rect{};
            rect.x = 260;
            rect.y = 380;
            rect.w = 200;
            rect.h = 60;
            rect.nb_colors = 4;
            rect.type = SUBTITLE_BITMAP;
            rect.data[0] = index.data();
            rect.linesize[0] = 200;
            rect.data[1] = reinterpret_cast<uint8_t*>(palette);
            rect.linesize[1] = 16;
            AVSubtitleRect* rects[1] = {&rect};
            AVSubtitle sub{};
            sub.num_rects = 1;
            sub.rects = rects;
            sub.start_display_time = 0;
            sub.end_display_time = 2000;
            sub.pts = 500000;
            std::vector<uint8_t> buf(1 << 20);
            int n = avcodec_encode_subtitle(senc.get(), buf.data(), int(buf.size()), &sub);
            if (n <= 0)
                return false;
            PacketPtr sp = MakePacket();
            if (av_new_packet(sp.get(), n) < 0)
                return false;
            memcpy(sp->data, buf.data(), n);
            sp->stream_index = ss->index;
            sp->pts = sp->dts = av_rescale_q(500, AVRational{1, 1000}, ss->time_base);
            sp->duration = av_rescale_q(2000, AVRational{1, 1000}, ss->time_base);
            if (av_interleaved_write_frame(out.get(), sp.get()) < 0)
                return false;
        }
        FramePtr f = MakeFrame();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = 720;
        f->height = 480;
        if (av_frame_get_buffer(f.get(), 0) < 0)
            return false;
        for (int p = 0; p < 3; ++p)
            memset(f->data[p], p ? 128 : 16, size_t(f->linesize[p]) * (p ? 240 : 480));
        f->pts = i;
        if (avcodec_send_frame(venc.get(), f.get()) < 0 || !drain())
            return false;
    }
    if (avcodec_send_frame(venc.get(), nullptr) < 0 || !drain())
        return false;
    return av_write_trailer(out.get()) >= 0;
}

// Clips shared by all tests (read only); every test writes into its own folder.
class VencRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { clips_ = new TempDir(); }
    // Makes a clip the first time a test asks for it (ctest runs every test in a process of
    // its own, so each makes only what it uses).
    static std::string Clip(const std::string& name) {
        const std::string d = clips_->Path();
        if (FileExists(d + name))
            return d + name;
        if (name == "counter.mkv") {
            // 4 s, 320x240 at 25 fps: the luma of frame N is 40 + 2N, so a frame tells its
            // own number; a 440 Hz tone starts at exactly 2 s.
            Ffmpeg({"-f",        "lavfi",
                    "-i",        "nullsrc=s=320x240:r=25:d=4,geq=lum='40+2*N':cb=128:cr=128",
                    "-f",        "lavfi",
                    "-i",        "aevalsrc='if(gte(t,2),0.5*sin(2*PI*440*t),0)':s=44100:d=4",
                    "-c:v",      "libx264",
                    "-preset",   "ultrafast",
                    "-qp",       "0",
                    "-pix_fmt",  "yuv420p",
                    "-c:a",      "pcm_s16le",
                    "-shortest", d + name},
                   d);
        } else if (name == "multi.mkv") {
            // two audio and two subtitle streams with languages and titles
            std::ofstream(d + "a.srt") << "1\n00:00:00,000 --> 00:00:03,000\nhello\n";
            std::ofstream(d + "b.srt") << "1\n00:00:00,500 --> 00:00:03,000\nbonjour\n";
            Ffmpeg({"-f",
                    "lavfi",
                    "-i",
                    "testsrc=s=320x240:r=25:d=4",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=f=440:d=4:sample_rate=48000",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=f=880:d=4:sample_rate=48000,volume=8",
                    "-i",
                    d + "a.srt",
                    "-i",
                    d + "b.srt",
                    "-map",
                    "0",
                    "-map",
                    "1",
                    "-map",
                    "2",
                    "-map",
                    "3",
                    "-map",
                    "4",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-c:a",
                    "ac3",
                    "-b:a",
                    "96k",
                    "-c:s",
                    "srt",
                    "-metadata:s:a:0",
                    "language=eng",
                    "-metadata:s:a:0",
                    "title=Main",
                    "-metadata:s:a:1",
                    "language=fre",
                    "-metadata:s:a:1",
                    "title=Commentaire du realisateur, version longue",
                    "-metadata:s:s:0",
                    "language=eng",
                    "-metadata:s:s:0",
                    "title=English",
                    "-metadata:s:s:1",
                    "language=ger",
                    "-metadata:s:s:1",
                    "title=Deutsch",
                    d + name},
                   d);
        } else if (name == "wide.avi" || name == "square.avi") {
            // plain gray pictures of two shapes for the letter box
            Ffmpeg({"-f", "lavfi", "-i",
                    name == "wide.avi" ? "color=c=gray:s=640x360:r=25:d=2"
                                       : "color=c=gray:s=240x240:r=25:d=2",
                    "-c:v", "mpeg4", "-q:v", "2", d + name},
                   d);
        } else if (name == "black.avi") {
            // black picture for burnt-in text
            Ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=3", "-f", "lavfi", "-i",
                    "anullsrc=r=44100:cl=stereo", "-shortest", "-c:v", "mpeg4", "-c:a", "mp2",
                    d + name},
                   d);
        } else if (name == "long.mp4") {
            // 12 s of busy picture: long enough to stop in the middle
            ::Clip busy = CodedClip(12, "libx264", "aac", "640x480", "testsrc2");
            busy.shortest = false;
            busy.tone = 300;
            busy.extra = {"-preset", "ultrafast"};
            std::string why;
            EXPECT_TRUE(MakeClip(busy, d + name, &why)) << why;
        } else if (name == "odd.mkv") {
            // 333x201, red, full chroma so that nothing on the way rounds the size; with sound
            Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=333x201:r=25:d=1,format=yuv444p", "-f",
                    "lavfi", "-i", "sine=f=440:d=1", "-c:v", "ffv1", "-c:a", "pcm_s16le", d + name},
                   d);
        } else if (name == "tiny.mkv") {
            // one red pixel
            Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=16x16:r=25:d=1,format=rgb24,scale=1:1",
                    "-c:v", "ffv1", d + name},
                   d);
        } else if (name == "sound.wav") {
            Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=2", d + name}, d);
        } else if (name == "slides.mkv") {
            // 0.5 fps for 6 s: red from 0 s, green from 2 s, blue from 4 s to the end
            Ffmpeg({"-f", "lavfi", "-i",
                    "nullsrc=s=64x48:r=1/2:d=6,geq=r='255*eq(N,0)':g='255*eq(N,1)':b='255*eq(N,2)'",
                    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", d + name},
                   d);
        } else if (name == "de_DE.UTF-8") {
            // a German locale of our own (the machine may have none): LOCPATH points here
            std::string out;
            if (RunProgram("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", d + name},
                           {d + "run.log", {}, 120000})
                        .Into(&out) != 0 ||
                !FileExists(d + name + "/LC_NUMERIC"))
                return "";
        } else if (name == "dvdsub.mkv") {
            EXPECT_TRUE(WriteDvdSubtitleClip(d + name));
        } else {
            ADD_FAILURE() << "no recipe for clip " << name;
        }
        return d + name;
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }

    // Runs venc standalone; returns the exit code and keeps standard error in err_.
    int Venc(const std::vector<std::string>& args) {
        return RunProgram(kVenc, args, {dir_.Path() + "run.log", {}, 120000}).Into(&err_);
    }
    // The same in a German environment (decimal comma); empty when no such locale can be made.
    std::vector<std::string> GermanEnvironment() {
        std::string locale = Clip("de_DE.UTF-8");
        if (locale.empty())
            return {};
        return {"LOCPATH=" + clips_->Path(), "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
    }
    int VencIn(const std::vector<std::string>& env, const std::vector<std::string>& args) {
        return RunProgram(kVenc, args, {dir_.Path() + "run.log", env, 120000}).Into(&err_);
    }
    std::string Out(const std::string& name) const { return dir_.Path() + name; }
    // Names in the test folder that start with `prefix` or hold ".part" (temporary outputs).
    std::vector<std::string> OutputsLeft(const std::string& prefix) const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.Path().c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n.compare(0, prefix.size(), prefix) == 0 ||
                    n.find(".part") != std::string::npos)
                    names.push_back(n);
            }
            closedir(d);
        }
        return names;
    }

    static TempDir* clips_;
    TempDir dir_;
    std::string err_;
};
TempDir* VencRun::clips_ = nullptr;

// The program's side of a linked run: the shared block, the message socket, the runner.
class LinkedRun {
public:
    explicit LinkedRun(const std::string& logDir) : log_(logDir + "linked.log") {
        name_ = "Venc_Test_" + std::to_string(getpid()) + "_" + std::to_string(++counter_);
        ok_ = memory_.Create(name_, kSharedBlockSize) && receiver_.Listen(name_, getpid());
        if (ok_) {
            block_ = static_cast<SharedBlockLayout*>(memory_.View());
            memset(static_cast<void*>(block_), 0, kSharedBlockSize);
            block_->ownerWindow = getpid();
            block_->status = kStatusFailure;
        }
    }
    bool Ok() const { return ok_; }
    SharedBlockLayout* Block() { return block_; }
    const std::string& Name() const { return name_; }
    std::string Log() const { return ReadWholeFile(log_); }

    // Starts venc with " -sfm NAME" + rest and waits, taking the progress messages;
    // onMessage may act on them (the Stop button).
    // onPoll runs every 20 ms while venc runs.
    std::vector<platform::WindowMessage> Run(
        const std::string& rest,
        const std::function<void(const platform::WindowMessage&)>& onMessage = {},
        const std::function<void()>& onPoll = {}) {
        std::vector<platform::WindowMessage> got;
        platform::ChildProcess child;
        if (!child.Start(kVenc, " -sfm " + name_ + " " + rest, log_)) {
            ADD_FAILURE() << "venc did not start: " << child.ErrorText();
            return got;
        }
        const uint32_t start = platform::TickCount();
        auto drain = [&] {
            platform::WindowMessage m;
            while (receiver_.Receive(m)) {
                got.push_back(m);
                if (onMessage)
                    onMessage(m);
            }
        };
        while (!child.Wait(0)) {
            if (platform::TickCount() - start > 120000) {
                child.Kill(SIGKILL);
                child.Wait(5000);
                ADD_FAILURE() << "venc did not end in time";
                break;
            }
            pollfd p{receiver_.Fd(), POLLIN, 0};
            poll(&p, 1, 20);
            drain();
            if (onPoll)
                onPoll();
        }
        drain();
        return got;
    }

private:
    static int counter_;
    std::string log_;
    std::string name_;
    platform::SharedMemory memory_;
    platform::MessageReceiver receiver_;
    SharedBlockLayout* block_ = nullptr;
    bool ok_ = false;
};
int LinkedRun::counter_ = 0;

std::string Q(const std::string& path) {
    return platform::QuoteArgument(path);
}

// The probe of the program: the facts and the stream table of a file with two audio and two
// subtitle streams, at most 3 s converted, status 0.
TEST_F(VencRun, ProbeFillsFactsAndStreamTable) {
    LinkedRun link(dir_.Path());
    ASSERT_TRUE(link.Ok());
    std::string out = Out("test.mpg");
    link.Run("-endpos 3 " + Q(Clip("multi.mkv")) +
             " -oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0 -lavcopts "
             "vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1 -ofps 23.976025 -o " +
             Q(out));
    SharedBlockLayout* b = link.Block();
    ASSERT_EQ(b->status, kStatusSuccess) << link.Log();
    EXPECT_STREQ(b->videoCodec, "h264");
    EXPECT_STREQ(b->audioCodec, "ac3");
    EXPECT_EQ(b->width, 320);
    EXPECT_EQ(b->height, 240);
    EXPECT_NEAR(b->frameRate, 25.0f, 0.01f);
    EXPECT_EQ(b->duration, 4u);
    EXPECT_EQ(b->sampleRate, 48000);
    EXPECT_EQ(b->channels, 1);
    EXPECT_EQ(b->audioBitrate, 96);
    struct Row {
        int kind;
        const char* language;
        const char* name;
    } rows[] = {{1, "", ""},
                {2, "eng", "Main"},
                {2, "fre", "Commentaire du realisateur, ver"},  // cut to 31 bytes + zero
                {3, "eng", "English"},
                {3, "ger", "Deutsch"},
                {0, "", ""}};
    for (int i = 0; i < 6; ++i) {
        const CTrackInfo& t = b->tracks[i];
        EXPECT_EQ(t.kind, rows[i].kind) << "entry " << i;
        if (rows[i].kind) {
            EXPECT_EQ(t.streamId, i) << "entry " << i;
        }
        EXPECT_STREQ(t.language, rows[i].language) << "entry " << i;
        EXPECT_STREQ(t.name, rows[i].name) << "entry " << i;
    }
    auto f = Probe(out, "", "format=duration", dir_.Path());
    EXPECT_GT(Number(f, "duration"), 2.5);
    EXPECT_LE(Number(f, "duration"), 3.05);
    auto v = Probe(out, "v", "stream=codec_name,r_frame_rate", dir_.Path());
    EXPECT_EQ(v["codec_name"], "mpeg1video");
    EXPECT_EQ(v["r_frame_rate"], "24000/1001");
}

// The probe reports the source's pixel aspect for its upright picture: a wide PAL DVD picture
// as 64:45, the same stored a quarter turn from upright as 45:64 beside its upright size.
TEST_F(VencRun, ProbeReportsTheUprightPixelAspect) {
    const std::string wide = Out("wide.mkv"), turned = Out("turned.mp4");
    std::string why;
    ASSERT_TRUE(MakeClip(WidePalClip(1), wide, &why)) << why;
    ASSERT_EQ(
        Ffmpeg({"-i", wide, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}, dir_.Path()), 0);
    struct Case {
        std::string file;
        int width, height, sarNum, sarDen;
    } cases[] = {{wide, 720, 576, 64, 45}, {turned, 576, 720, 45, 64}};
    for (const Case& c : cases) {
        LinkedRun link(dir_.Path());
        ASSERT_TRUE(link.Ok());
        link.Run("-endpos 3 " + Q(c.file) +
                 " -nosound -ovc lavc -of mpeg -lavcopts "
                 "vcodec=mpeg1video -mpegopts format=mpeg1 -o " +
                 Q(c.file + ".test.mpg"));
        SharedBlockLayout* b = link.Block();
        ASSERT_EQ(b->status, kStatusSuccess) << c.file << ": " << link.Log();
        EXPECT_EQ(b->width, c.width) << c.file;
        EXPECT_EQ(b->height, c.height) << c.file;
        EXPECT_EQ(b->sampleAspectNum, c.sarNum) << c.file;
        EXPECT_EQ(b->sampleAspectDen, c.sarDen) << c.file;
    }
}

// The probe string on common kinds of files: status 0 and the facts of each.
TEST_F(VencRun, ProbeReadsCommonFiles) {
    struct Case {
        const char* file;
        std::vector<std::string> codecs;
        const char* video;
        const char* audio;
    } cases[] = {
        {"c.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, "mpeg4", "mp3"},
        {"c.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2"}, "mpeg2video", "mp2"},
        {"c.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, "wmv2", "wmav2"},
        {"c.flv", {"-c:v", "flv", "-c:a", "libmp3lame"}, "flv1", "mp3"},
        {"c.mov",
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
         "h264",
         "aac"},
    };
    for (const Case& c : cases) {
        ::Clip clip;
        clip.seconds = 5;
        clip.size = "160x120";
        clip.extra = c.codecs;
        std::string why;
        ASSERT_TRUE(MakeClip(clip, Out(c.file), &why)) << why;
        LinkedRun link(dir_.Path());
        ASSERT_TRUE(link.Ok());
        std::string out = Out(std::string(c.file) + ".test.mpg");
        link.Run("-endpos 3 " + Q(Out(c.file)) +
                 " -oac mp3lame -ovc lavc -of mpeg -lameopts abr:br=192:mode=0 -lavcopts "
                 "vcodec=mpeg1video:keyint=12 -mpegopts format=mpeg1 -ofps 23.976025 -o " +
                 Q(out));
        SharedBlockLayout* b = link.Block();
        ASSERT_EQ(b->status, kStatusSuccess) << c.file << ": " << link.Log();
        EXPECT_STREQ(b->videoCodec, c.video) << c.file;
        EXPECT_STREQ(b->audioCodec, c.audio) << c.file;
        EXPECT_EQ(b->width, 160) << c.file;
        EXPECT_EQ(b->height, 120) << c.file;
        EXPECT_EQ(b->duration, 5u) << c.file;
        EXPECT_NEAR(b->frameRate, 25.0f, 0.01f) << c.file;
        EXPECT_EQ(b->sampleRate, 44100) << c.file;
        EXPECT_EQ(b->channels, 1) << c.file;
        // one video and one audio entry, in the file's own order
        EXPECT_EQ(b->tracks[0].kind + b->tracks[1].kind, 3) << c.file;
        EXPECT_NE(b->tracks[0].kind, b->tracks[1].kind) << c.file;
        EXPECT_EQ(b->tracks[2].kind, 0) << c.file;
        auto f = Probe(out, "", "format=duration", dir_.Path());
        EXPECT_LE(Number(f, "duration"), 3.05) << c.file;
        EXPECT_GT(Number(f, "duration"), 2.5) << c.file;
    }
}

// Files the tool cannot read leave status non-zero and no output.
TEST_F(VencRun, UnreadableInputsFail) {
    std::string junk = Out("junk.avi"), tiny = Out("tiny.mp4");
    std::string noise(64 * 1024, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    std::ofstream(junk, std::ios::binary) << noise;
    std::ofstream(tiny, std::ios::binary)
        << std::string(ReadWholeFile(Clip("counter.mkv")), 0, 700);
    for (const std::string& in : {junk, tiny, Out("missing.avi")}) {
        LinkedRun link(dir_.Path());
        ASSERT_TRUE(link.Ok());
        link.Run("-endpos 3 " + Q(in) + " -oac mp3lame -ovc lavc -of mpeg -o " + Q(Out("t.mpg")));
        EXPECT_NE(link.Block()->status, kStatusSuccess) << in;
        EXPECT_TRUE(OutputsLeft("t.mpg").empty()) << in;
    }
}

// -ss/-endpos cut to the frame, and the sound stays with the picture.
TEST_F(VencRun, TrimIsFrameAccurateAndInSync) {
    std::string out = Out("trim.avi");
    ASSERT_EQ(Venc({Clip("counter.mkv"), "-ss", "1", "-endpos", "2", "-ovc", "lavc", "-lavcopts",
                    "vcodec=mpeg4:vqscale=2", "-oac", "pcm", "-o", out}),
              0)
        << err_;
    auto v = Probe(out, "v", "stream=nb_frames", dir_.Path());
    EXPECT_EQ(Number(v, "nb_frames"), 50);  // 2 s at 25 fps
    // frame 25 of the source comes first, frame 74 last (gray is full range: neighbouring
    // frames differ by 2.3)
    auto gray = [](int frame) { return (40 + 2 * frame - 16) * 255.0 / 219.0; };
    std::vector<uint8_t> first = GrayFrame(out, 0, dir_.Path());
    ASSERT_EQ(first.size(), 320u * 240u);
    EXPECT_NEAR(Mean(first, 0, first.size()), gray(25), 1.0);
    std::vector<uint8_t> last = GrayFrame(out, 1.97, dir_.Path());
    EXPECT_NEAR(Mean(last, 0, last.size()), gray(74), 1.0);
    // the tone that starts at 2 s in the source starts at 1 s in the output
    std::vector<int16_t> s = MonoSamples(out, dir_.Path());
    EXPECT_NEAR(s.size() / 8000.0, 2.0, 0.03);
    size_t onset = 0;
    while (onset < s.size() && std::abs(s[onset]) < 2000)
        ++onset;
    EXPECT_NEAR(onset / 8000.0, 1.0, 0.01);
}

// -aid picks among the audio streams; -af volume changes the level in dB.
TEST_F(VencRun, AudioStreamChoiceAndVolume) {
    std::map<std::string, double> level;
    for (const auto& c : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"a0.avi", {"-aid", "0"}},
             {"a1.avi", {"-aid", "1"}},
             {"a1quiet.avi", {"-aid", "1", "-af", "volume=-6"}}}) {
        std::vector<std::string> args = {Clip("multi.mkv"), "-ovc", "lavc", "-oac", "pcm", "-o",
                                         Out(c.first)};
        args.insert(args.end(), c.second.begin(), c.second.end());
        ASSERT_EQ(Venc(args), 0) << c.first << ": " << err_;
        std::vector<int16_t> s = MonoSamples(Out(c.first), dir_.Path());
        level[c.first] = Rms(s, 4000, 24000);
    }
    // the second stream is 8 times louder (18 dB) than the first
    EXPECT_NEAR(level["a1.avi"] / level["a0.avi"], 8.0, 0.8);
    EXPECT_NEAR(level["a1quiet.avi"] / level["a1.avi"], 0.501, 0.03);
    EXPECT_NE(Venc({Clip("multi.mkv"), "-aid", "2", "-o", Out("a2.avi")}), 0);
    EXPECT_NE(err_.find("-aid 2"), std::string::npos) << err_;
}

// The letter-box forms of the size rule: black bars above and below a wide picture, left and
// right of a narrow one.
TEST_F(VencRun, LetterBox) {
    ASSERT_EQ(Venc({Clip("wide.avi"), "-vf", "scale=320:-3,expand=320:240", "-ovc", "lavc",
                    "-lavcopts", "vcodec=mpeg4:vqscale=2", "-o", Out("wide.avi")}),
              0)
        << err_;
    auto v = Probe(Out("wide.avi"), "v", "stream=width,height", dir_.Path());
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["height"], "240");
    std::vector<uint8_t> p = GrayFrame(Out("wide.avi"), 0.5, dir_.Path());
    ASSERT_EQ(p.size(), 320u * 240u);
    // 320x180 picture centred: bars of 30 rows
    EXPECT_LT(Mean(p, 0, 320 * 26), 20);
    EXPECT_GT(Mean(p, 320 * 34, 320 * 206), 100);
    EXPECT_LT(Mean(p, 320 * 214, 320 * 240), 20);

    ASSERT_EQ(Venc({Clip("square.avi"), "-vf", "scale=-3:240,expand=320:240", "-ovc", "lavc",
                    "-lavcopts", "vcodec=mpeg4:vqscale=2", "-o", Out("narrow.avi")}),
              0)
        << err_;
    p = GrayFrame(Out("narrow.avi"), 0.5, dir_.Path());
    ASSERT_EQ(p.size(), 320u * 240u);
    auto column = [&](int x0, int x1) {
        double sum = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = x0; x < x1; ++x)
                sum += p[y * 320 + x];
        return sum / (240.0 * (x1 - x0));
    };
    EXPECT_LT(column(0, 36), 20);  // 40 columns of black on each side
    EXPECT_GT(column(44, 276), 100);
    EXPECT_LT(column(284, 320), 20);
}

// -ofps converts the frame rate; decimal NTSC rates become the exact fractions.
TEST_F(VencRun, FrameRateConversion) {
    struct Case {
        const char* rate;
        const char* container;  // -of value
        const char* file;
        const char* expected;
        int frames;  // 4 s
    } cases[] = {
        {"30000/1001", "avi", "r1.avi", "30000/1001", 120},
        {"23.976025", "mpeg", "r2.mpg", "24000/1001", 96},
        {"15", "avi", "r3.avi", "15/1", 60},
        // MPEG-1 has no 15 fps under normal compliance: the nearest standard rate is taken
        {"15", "mpeg", "r4.mpg", "24000/1001", 96},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {
            Clip("counter.mkv"), "-nosound", "-ovc",     "lavc", "-ofps", c.rate, "-of",
            c.container,         "-o",       Out(c.file)};
        if (std::string(c.container) == "mpeg")
            args.insert(args.end(), {"-lavcopts", "vcodec=mpeg1video"});
        ASSERT_EQ(Venc(args), 0) << c.rate << ": " << err_;
        std::string count;
        RunProgram("/usr/bin/ffprobe",
                   {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                    "stream=r_frame_rate,nb_read_frames", "-of", "default=nw=1", Out(c.file)},
                   {dir_.Path() + "run.log", {}, 120000})
            .Into(&count);
        EXPECT_NE(count.find(std::string("r_frame_rate=") + c.expected), std::string::npos)
            << c.rate << ": " << count;
        size_t at = count.find("nb_read_frames=");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(atoi(count.c_str() + at + 15), c.frames, 1) << c.rate;
    }
}

// An external subtitle file is burnt into the picture with the given font.
TEST_F(VencRun, ExternalSubtitleIsBurntIn) {
    std::string srt = Out("words.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:02,500\nWWWW MMMM\n";
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    ASSERT_TRUE(FileExists(font));
    auto brightBelow = [&](const std::vector<uint8_t>& p, int fromRow) {
        int n = 0;
        for (size_t i = size_t(fromRow) * 320; i < p.size(); ++i)
            n += p[i] > 160;
        return n;
    };
    ASSERT_EQ(
        Venc({Clip("black.avi"), "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vqscale=2", "-sub", srt,
              "-subcp", "UTF-8", "-font", font, "-subfont-text-scale", "5", "-o", Out("sub.avi")}),
        0)
        << err_;
    std::vector<uint8_t> with = GrayFrame(Out("sub.avi"), 1.0, dir_.Path());
    ASSERT_EQ(with.size(), 320u * 240u);
    EXPECT_GT(brightBelow(with, 160), 300);  // white letters in the lower third
    EXPECT_EQ(brightBelow(with, 0) - brightBelow(with, 120), 0);  // nothing in the upper half
    std::vector<uint8_t> after = GrayFrame(Out("sub.avi"), 2.8, dir_.Path());
    EXPECT_EQ(brightBelow(after, 0), 0);  // the line has ended

    // -subpos raises the text: at 50 it sits around the middle, not at the bottom
    ASSERT_EQ(Venc({Clip("black.avi"), "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vqscale=2",
                    "-sub", srt, "-font", font, "-subpos", "50", "-o", Out("subhigh.avi")}),
              0)
        << err_;
    std::vector<uint8_t> high = GrayFrame(Out("subhigh.avi"), 1.0, dir_.Path());
    EXPECT_EQ(brightBelow(high, 200), 0);
    EXPECT_GT(brightBelow(high, 60) - brightBelow(high, 180), 100);
}

// The code page converts legacy text only: a UTF-8 file looks the same whatever -subcp says.
TEST_F(VencRun, Utf8SubtitleIgnoresCodePage) {
    std::string srt = Out("utf8.srt");
    std::ofstream(srt)
        << "1\n00:00:00,000 --> 00:00:02,500\n\xC3\x84\xC3\x96\xC3\x9C \xC3\xA9t\xC3\xA9\n";
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    for (const char* cp : {"UTF-8", "CP1252"}) {
        ASSERT_EQ(Venc({Clip("black.avi"), "-endpos", "1.5", "-ovc", "lavc", "-lavcopts",
                        "vcodec=mpeg4:vqscale=2", "-sub", srt, "-subcp", cp, "-font", font, "-o",
                        Out(std::string(cp) + ".avi")}),
                  0)
            << err_;
    }
    std::vector<uint8_t> a = GrayFrame(Out("UTF-8.avi"), 1.0, dir_.Path());
    std::vector<uint8_t> b = GrayFrame(Out("CP1252.avi"), 1.0, dir_.Path());
    ASSERT_EQ(a.size(), 320u * 240u);
    int lit = 0, differ = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        lit += a[i] > 160;
        differ += std::abs(a[i] - b[i]) > 40;
    }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(differ, 0);
}

// A text subtitle stream of the input chosen with -sid is burnt in.
TEST_F(VencRun, SubtitleStreamIsBurntIn) {
    ASSERT_EQ(Venc({Clip("multi.mkv"), "-sid", "1", "-endpos", "2", "-ovc", "lavc", "-lavcopts",
                    "vcodec=mpeg4:vqscale=2", "-o", Out("sid.avi")}),
              0)
        << err_;
    ASSERT_EQ(Venc({Clip("multi.mkv"), "-endpos", "2", "-ovc", "lavc", "-lavcopts",
                    "vcodec=mpeg4:vqscale=2", "-o", Out("nosid.avi")}),
              0)
        << err_;
    std::vector<uint8_t> a = GrayFrame(Out("sid.avi"), 1.0, dir_.Path());
    std::vector<uint8_t> b = GrayFrame(Out("nosid.avi"), 1.0, dir_.Path());
    ASSERT_EQ(a.size(), b.size());
    int differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ += std::abs(a[i] - b[i]) > 60;
    EXPECT_GT(differ, 150);
    EXPECT_NE(Venc({Clip("multi.mkv"), "-sid", "2", "-o", Out("sid2.avi")}), 0);
}

// A bitmap subtitle stream (DVD) chosen with -sid is laid over the picture while it is shown.
TEST_F(VencRun, BitmapSubtitleStreamIsOverlaid) {
    ASSERT_EQ(Venc({Clip("dvdsub.mkv"), "-sid", "0", "-vf", "scale=360:240", "-ovc", "lavc",
                    "-lavcopts", "vcodec=mpeg4:vqscale=2", "-o", Out("bitmap.avi")}),
              0)
        << err_;
    auto bright = [](const std::vector<uint8_t>& p) {
        int n = 0;
        for (uint8_t v : p)
            n += v > 120;
        return n;
    };
    std::vector<uint8_t> shown = GrayFrame(Out("bitmap.avi"), 1.5, dir_.Path());
    ASSERT_EQ(shown.size(), 360u * 240u);
    // the box, scaled by one half: 100x30 pixels around (130..230, 190..220)
    EXPECT_GT(bright(shown), 2500);
    EXPECT_GT(shown[205 * 360 + 180], 200);
    EXPECT_LT(shown[100 * 360 + 180], 40);
    EXPECT_EQ(bright(GrayFrame(Out("bitmap.avi"), 0.2, dir_.Path())), 0);
    EXPECT_EQ(bright(GrayFrame(Out("bitmap.avi"), 2.8, dir_.Path())), 0);

    // Asked for as a track, a picture stream cannot be text: it is burnt in, and said.
    ASSERT_EQ(Venc({Clip("dvdsub.mkv"), "-sidtrack", "0", "-vf", "scale=360:240", "-of", "lavf",
                    "-lavfopts", "format=matroska", "-ovc", "lavc", "-lavcopts",
                    "vcodec=mpeg4:vqscale=2", "-o", Out("bitmap.mkv")}),
              0)
        << err_;
    EXPECT_NE(err_.find("holds pictures, not text: burnt in"), std::string::npos) << err_;
    EXPECT_GT(bright(GrayFrame(Out("bitmap.mkv"), 1.5, dir_.Path())), 2500);
}

// Three parts joined: by stream copy with continuous timestamps, and re-encoded from inputs
// of different shapes; parts that differ cannot be joined by copy.
TEST_F(VencRun, JoinThreeParts) {
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i) {
        parts.push_back(Out("00" + std::to_string(i + 1) + ".avi"));
        ASSERT_EQ(Venc({Clip("counter.mkv"), "-ss", std::to_string(i), "-endpos", "1", "-ovc",
                        "lavc", "-lavcopts", "vcodec=mpeg4", "-oac", "mp3lame", "-o", parts[i]}),
                  0)
            << err_;
    }
    std::vector<std::string> args = {"-oac",    "copy",     "-ovc", "copy", "-idx",
                                     "-noodml", "-ffourcc", "DX50", "-o",   Out("joined.avi")};
    args.insert(args.end(), parts.begin(), parts.end());
    ASSERT_EQ(Venc(args), 0) << err_;
    auto v = Probe(Out("joined.avi"), "v", "stream=codec_tag_string,nb_frames", dir_.Path());
    EXPECT_EQ(v["codec_tag_string"], "DX50");
    EXPECT_EQ(Number(v, "nb_frames"), 75);
    std::string pts;
    RunProgram("/usr/bin/ffprobe",
               {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time", "-of",
                "csv=p=0", Out("joined.avi")},
               {dir_.Path() + "run.log", {}, 120000})
        .Into(&pts);
    std::istringstream in(pts);
    double t = 0, previous = -1;
    int n = 0;
    while (in >> t) {
        if (n) {
            EXPECT_NEAR(t - previous, 0.04, 0.001) << "packet " << n;
        }
        previous = t;
        ++n;
    }
    EXPECT_EQ(n, 75);
    auto a = Probe(Out("joined.avi"), "a", "stream=codec_name", dir_.Path());
    EXPECT_EQ(a["codec_name"], "mp3");
    EXPECT_NEAR(MonoSamples(Out("joined.avi"), dir_.Path()).size() / 8000.0, 3.0, 0.1);

    // re-encoded join of different shapes into one MP4
    ASSERT_EQ(Venc({"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4", "-oac", "lavc", "-vf",
                    "scale=320:240", "-of", "lavf", "-lavfopts", "format=mp4", "-o",
                    Out("mixed.mp4"), Clip("wide.avi"), parts[2], Clip("black.avi")}),
              0)
        << err_;
    auto f = Probe(Out("mixed.mp4"), "", "format=duration", dir_.Path());
    EXPECT_NEAR(Number(f, "duration"), 1 + 2 + 3, 0.15);
    // the first part has no sound: the later parts' sound is kept, in step, after silence
    std::vector<int16_t> s = MonoSamples(Out("mixed.mp4"), dir_.Path());
    EXPECT_NEAR(s.size() / 8000.0, 6.0, 0.15);
    EXPECT_LT(Rms(s, 0, 15000), 50);        // silence under the silent part
    EXPECT_GT(Rms(s, 16800, 23200), 1000);  // the third part of the counter clip: its tone

    // copy of parts that differ: status 1, a clear line, nothing written
    LinkedRun link(dir_.Path());
    ASSERT_TRUE(link.Ok());
    link.Block()->conversionRun = 1;
    link.Run("-oac copy -ovc copy -o " + Q(Out("bad.avi")) + " " + Q(parts[0]) + " " +
             Q(Clip("wide.avi")));
    EXPECT_EQ(link.Block()->status, kStatusFailure);
    EXPECT_NE(link.Log().find("cannot join"), std::string::npos) << link.Log();
    EXPECT_TRUE(OutputsLeft("bad").empty());
}

// A decode script: the source named in it (backslashes doubled) is decoded by GStreamer at a
// constant 30 frames per second.
TEST_F(VencRun, DecodeScriptGoesThroughGStreamer) {
    std::string odd = Out("back\\slash clip.avi");  // a name with a backslash in it
    ASSERT_EQ(link(Clip("long.mp4").c_str(), odd.c_str()), 0);
    std::string doubled;
    for (char c : odd)
        doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
    std::string script = Out("temp_0000_vconv.aok");
    std::ofstream(script, std::ios::binary)
        << "DirectShowSource(\"" << doubled << "\",fps=30.0,convertfps=true)\n"
        << "Subtitle(\" \",size=12,x=-1,y=-1)";
    LinkedRun link(dir_.Path());
    ASSERT_TRUE(link.Ok());
    link.Run("-endpos 3 " + Q(script) +
             " -oac mp3lame -ovc lavc -of mpeg -lavcopts "
             "vcodec=mpeg1video -mpegopts format=mpeg1 -o " +
             Q(Out("aok.mpg")));
    SharedBlockLayout* b = link.Block();
    ASSERT_EQ(b->status, kStatusSuccess) << link.Log();
    EXPECT_EQ(b->width, 640);
    EXPECT_EQ(b->height, 480);
    EXPECT_FLOAT_EQ(b->frameRate, 30.0f);
    EXPECT_EQ(b->duration, 12u);
    EXPECT_EQ(b->sampleRate, 44100);
    std::string count;
    RunProgram("/usr/bin/ffprobe",
               {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                "stream=r_frame_rate,nb_read_frames", "-of", "default=nw=1", Out("aok.mpg")},
               {dir_.Path() + "run.log", {}, 120000})
        .Into(&count);
    EXPECT_NE(count.find("r_frame_rate=30/1"), std::string::npos) << count;
    EXPECT_NE(count.find("nb_read_frames=90"), std::string::npos) << count;
    EXPECT_GT(MonoSamples(Out("aok.mpg"), dir_.Path()).size(), 8000u * 2);

    // streams that the source does not have are refused as for any input
    EXPECT_EQ(Venc({script, "-sid", "0", "-o", Out("sid.avi")}), 1);
    EXPECT_NE(err_.find("-sid 0"), std::string::npos) << err_;
    EXPECT_EQ(Venc({script, "-aid", "3", "-o", Out("aid.avi")}), 1);
    EXPECT_NE(err_.find("-aid 3"), std::string::npos) << err_;
    // a file that is no decode script
    std::ofstream(Out("bad.aok")) << "Import(\"x.avs\")\n";
    EXPECT_EQ(Venc({Out("bad.aok"), "-o", Out("bad.avi")}), 1);
    EXPECT_NE(err_.find("not a decode script"), std::string::npos) << err_;
}

// Progress: message 1824, first parameter 0, rising, ending at 10000; the block says 0.
TEST_F(VencRun, ProgressMessagesRiseToTheEnd) {
    LinkedRun link(dir_.Path());
    ASSERT_TRUE(link.Ok());
    link.Block()->conversionRun = 1;
    link.Block()->spanLength = 12;
    auto messages = link.Run(Q(Clip("long.mp4")) +
                             " -oac lavc -ovc lavc -of mpeg -mpegopts "
                             "format=dvd -lavcopts vcodec=mpeg2video:acodec=ac3 -vf "
                             "scale=720:480 -o " +
                             Q(Out("p.vob")));
    ASSERT_EQ(link.Block()->status, kStatusSuccess) << link.Log();
    ASSERT_GE(messages.size(), 3u);
    int64_t previous = -1;
    for (const auto& m : messages) {
        EXPECT_EQ(m.message, WM_TOOL_PROGRESS);
        EXPECT_EQ(m.first, 0);
        EXPECT_GE(m.second, previous);
        previous = m.second;
    }
    EXPECT_EQ(messages.back().second, 10000);
    EXPECT_LT(messages[messages.size() - 2].second, 10000);
    // a DVD stream carries NAV packets
    auto nav = Probe(Out("p.vob"), "d", "stream=codec_name", dir_.Path());
    EXPECT_EQ(nav["codec_name"], "dvd_nav_packet");
}

// Stop: the abort request ends the run with status 2 and leaves no file behind; standalone,
// SIGTERM does the same with exit status 2.
TEST_F(VencRun, AbortLeavesNothing) {
    LinkedRun link(dir_.Path());
    ASSERT_TRUE(link.Ok());
    link.Block()->conversionRun = 1;
    link.Block()->spanLength = 12;
    SharedBlockLayout* b = link.Block();
    auto messages =
        link.Run(Q(Clip("long.mp4")) +
                     " -oac mp3lame -ovc x264 -x264encopts "
                     "preset=slow -o " +
                     Q(Out("stopped.avi")),
                 [&](const platform::WindowMessage&) { StoreShared(b->abortRequest, 1); });
    EXPECT_EQ(b->status, kStatusStopped) << link.Log();
    ASSERT_FALSE(messages.empty());
    EXPECT_LT(messages.back().second, 10000);
    EXPECT_TRUE(OutputsLeft("stopped").empty());

    platform::ChildProcess child;
    ASSERT_TRUE(child.StartArgv(
        kVenc,
        {Clip("long.mp4"), "-ovc", "x264", "-x264encopts", "preset=slow", "-o", Out("term.avi")},
        Out("term.log")));
    // stop once it is converting (its progress line shows), not while it is still loading
    for (int i = 0;
         i < 300 && ReadWholeFile(Out("term.log")).find("Converting") == std::string::npos; ++i)
        usleep(20000);
    child.Kill(SIGTERM);
    ASSERT_TRUE(child.Wait(20000));
    EXPECT_EQ(child.ExitCode(), 2) << ReadWholeFile(Out("term.log"));
    EXPECT_TRUE(OutputsLeft("term.avi").empty());
}

// Outputs: the containers of the output-format table, with their codecs.
TEST_F(VencRun, OutputFormats) {
    struct Case {
        std::vector<std::string> options;
        const char* file;
        const char* format;  // ffprobe format_name contains it
        const char* video;   // codec
    } cases[] = {
        {{"-of", "mpeg", "-mpegopts", "format=xvcd", "-lavcopts",
          "vcodec=mpeg1video:vbitrate=1150:vrc_maxrate=1150:vrc_buf_size=327:aspect=4/"
          "3:acodec=mp2:abitrate=224",
          "-oac", "lavc", "-ovc", "lavc", "-vf", "scale=352:240,harddup", "-srate", "44100",
          "-ofps", "30000/1001"},
         "vcd.mpg",
         "mpeg",
         "mpeg1video"},
        {{"-of", "mpeg", "-mpegopts", "format=xsvcd", "-lavcopts",
          "vcodec=mpeg2video:vbitrate=2040:vrc_maxrate=2500:vrc_buf_size=1835:acodec=mp2", "-oac",
          "lavc", "-ovc", "lavc", "-vf", "scale=480:480", "-ofps", "30000/1001"},
         "svcd.mpg",
         "mpeg",
         "mpeg2video"},
        {{"-oac", "mp3lame", "-ovc", "xvid", "-xvidencopts", "bitrate=800:max_bframes=1",
          "-ffourcc", "XVID", "-of", "avi", "-idx"},
         "x.avi",
         "avi",
         "mpeg4"},
        {{"-of", "lavf", "-lavfopts", "format=mov", "-ovc", "x264", "-oac", "lavc", "-lavcopts",
          "acodec=aac"},
         "m.mov",
         "mov",
         "h264"},
        {{"-of", "lavf", "-lavfopts", "format=3gp", "-ovc", "lavc", "-lavcopts",
          "vcodec=h263:acodec=aac", "-oac", "lavc", "-vf", "scale=176:144", "-srate", "8000",
          "-channels", "1"},
         "p.3gp",
         "3gp",
         "h263"},
        {{"-of", "lavf", "-lavfopts", "format=wmv", "-ovc", "lavc", "-lavcopts",
          "vcodec=wmv2:acodec=wmav2", "-oac", "lavc"},
         "w.wmv",
         "asf",
         "wmv2"},
        {{"-of", "lavf", "-ovc", "lavc", "-lavcopts", "vcodec=flv", "-oac", "mp3lame", "-srate",
          "22050"},
         "f.flv",
         "flv",
         "flv1"},
        {{"-of", "lavf", "-lavfopts", "format=rm", "-ovc", "lavc", "-lavcopts",
          "vcodec=rv10:acodec=ac3", "-oac", "lavc"},
         "r.rm",
         "rm",
         "rv10"},
        {{"-of", "lavf", "-lavfopts", "format=matroska", "-ovc", "lavc", "-lavcopts",
          "vcodec=mpeg4:acodec=libvorbis", "-oac", "lavc"},
         "k.mkv",
         "matroska",
         "mpeg4"},
        {{"-of", "lavf", "-lavfopts", "format=webm", "-ovc", "lavc", "-lavcopts",
          "vcodec=libvpx:acodec=libopus", "-oac", "lavc", "-srate", "48000"},
         "web.webm",
         "webm",
         "vp8"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {Clip("counter.mkv"), "-endpos", "1", "-o", Out(c.file)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Venc(args), 0) << c.file << ": " << err_;
        auto f = Probe(Out(c.file), "", "format=format_name", dir_.Path());
        EXPECT_NE(f["format_name"].find(c.format), std::string::npos) << c.file;
        auto v = Probe(Out(c.file), "v", "stream=codec_name", dir_.Path());
        EXPECT_EQ(v["codec_name"], c.video) << c.file;
        auto a = Probe(Out(c.file), "a", "stream=codec_name", dir_.Path());
        EXPECT_FALSE(a["codec_name"].empty()) << c.file;
    }
    // the unknown output-format option of the command builder fails clearly
    EXPECT_EQ(Venc({Clip("counter.mkv"), "-of", "xxxx", "-o", Out("n.xyz")}), 1);
    EXPECT_NE(err_.find("xxxx"), std::string::npos) << err_;
}

// A 4:4:4 source becomes 4:2:0, so the device templates' H.264 profiles can be met.
TEST_F(VencRun, FullChromaSourceMeetsBaselineProfile) {
    ASSERT_EQ(Probe(Clip("multi.mkv"), "v", "stream=pix_fmt", dir_.Path())["pix_fmt"], "yuv444p");
    ASSERT_EQ(Venc({Clip("multi.mkv"), "-endpos", "1", "-oac", "lavc", "-ovc", "x264",
                    "-x264encopts", "bitrate=500:profile=baseline:level=3", "-lavcopts",
                    "acodec=aac:abitrate=96:aspect=4/3", "-of", "lavf", "-lavfopts", "format=ipod",
                    "-o", Out("phone.m4v")}),
              0)
        << err_;
    auto v = Probe(Out("phone.m4v"), "v", "stream=pix_fmt,profile", dir_.Path());
    EXPECT_EQ(v["pix_fmt"], "yuv420p");
    EXPECT_NE(v["profile"].find("Baseline"), std::string::npos) << v["profile"];
}

// The whole argument string in one argument (it begins with a blank) is split the program's
// way, quotes and all.
TEST_F(VencRun, WholeArgumentStringInOneArgument) {
    std::string out = Out("one arg \"quoted\".avi");
    ASSERT_EQ(Venc({" " + Q(Clip("black.avi")) + " -endpos 1 -ovc lavc -lavcopts vcodec=mpeg4 -o " +
                    Q(out)}),
              0)
        << err_;
    EXPECT_TRUE(FileExists(out));
}

// Never overwrite: an existing output stays as it was and the run fails; an unknown option
// fails before anything is written, and with a block leaves status 1.
TEST_F(VencRun, RefusalsLeaveFilesAlone) {
    std::string existing = Out("keep.avi");
    std::ofstream(existing) << "precious";
    EXPECT_EQ(Venc({Clip("black.avi"), "-o", existing}), 1);
    EXPECT_NE(err_.find("exists"), std::string::npos) << err_;
    EXPECT_EQ(ReadWholeFile(existing), "precious");

    // a span past the end gives nothing to convert: failure, not an empty file
    EXPECT_EQ(Venc({Clip("black.avi"), "-ss", "100", "-o", Out("late.avi")}), 1);
    EXPECT_NE(err_.find("nothing to convert"), std::string::npos) << err_;
    EXPECT_TRUE(OutputsLeft("late").empty());

    EXPECT_EQ(Venc({Clip("black.avi"), "-quality", "9", "-o", Out("u.avi")}), 1);
    EXPECT_NE(err_.find("unknown option '-quality'"), std::string::npos) << err_;
    LinkedRun link(dir_.Path());
    ASSERT_TRUE(link.Ok());
    link.Run(Q(Clip("black.avi")) + " -lavcopts vcodec=mpeg4:warp=9 -o " + Q(Out("u.avi")));
    EXPECT_EQ(link.Block()->status, kStatusFailure);
    EXPECT_NE(link.Log().find("warp"), std::string::npos) << link.Log();
    EXPECT_TRUE(OutputsLeft("u.avi").empty());
}

// The engine hands a source's own size to the encoder ("Original"), odd or tiny as it may be:
// every encoder gets a size it takes, the shape kept; the picture fills the frame unless the
// encoder only knows fixed sizes (H.263: fitted in with borders). In a German environment.
TEST_F(VencRun, OddAndTinySizesMeetEachEncoder) {
    const std::vector<std::string> env = GermanEnvironment();
    EXPECT_FALSE(env.empty()) << "no German locale could be made";
    struct Case {
        const char* clip;
        std::vector<std::string> options;
        const char* file;
        const char* codec;
        int width, height;
        bool bordered;  // black rows above and below the picture
    } cases[] = {
        {"odd.mkv",
         {"-ovc", "x264", "-x264encopts", "profile=baseline", "-oac", "lavc", "-lavcopts",
          "acodec=aac", "-of", "lavf", "-lavfopts", "format=mp4", "-vf", "scale=333:201"},
         "x.mp4",
         "h264",
         332,
         200,
         false},
        {"odd.mkv",
         {"-ovc", "lavc", "-lavcopts", "vcodec=wmv2:acodec=wmav2", "-oac", "lavc", "-of", "lavf",
          "-lavfopts", "format=wmv", "-vf", "scale=333:201"},
         "w.wmv",
         "wmv2",
         332,
         200,
         false},
        {"odd.mkv",
         {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg2video", "-nosound", "-of", "mpeg", "-vf",
          "scale=333:-3"},
         "m.mpg",
         "mpeg2video",
         332,
         202,
         false},
        {"odd.mkv",
         {"-ovc", "lavc", "-lavcopts", "vcodec=mpeg4", "-nosound", "-vf", "scale=0:0"},
         "s.avi",
         "mpeg4",
         332,
         200,
         false},
        {"odd.mkv",
         {"-ovc", "lavc", "-lavcopts", "vcodec=rv10", "-nosound", "-of", "lavf", "-lavfopts",
          "format=rm"},
         "r.rm",
         "rv10",
         336,
         208,
         false},
        {"odd.mkv",
         {"-ovc", "lavc", "-lavcopts", "vcodec=h263", "-nosound", "-of", "lavf", "-lavfopts",
          "format=3gp"},
         "h.3gp",
         "h263",
         352,
         288,
         true},
        {"tiny.mkv",
         {"-ovc", "x264", "-of", "lavf", "-lavfopts", "format=mp4", "-vf", "scale=1:1"},
         "t.mp4",
         "h264",
         2,
         2,
         false},
        // libx265 refuses anything under 16x16 without saying so in advance
        {"tiny.mkv",
         {"-ovc", "lavc", "-lavcopts", "vcodec=libx265", "-of", "lavf", "-lavfopts",
          "format=matroska", "-vf", "scale=1:1"},
         "t.mkv",
         "hevc",
         16,
         16,
         false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {Clip(c.clip), "-o", Out(c.file)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(VencIn(env, args), 0) << c.file << ": " << err_;
        auto v = Probe(Out(c.file), "v", "stream=codec_name,width,height,color_space", dir_.Path());
        EXPECT_EQ(v["codec_name"], c.codec) << c.file;
        EXPECT_EQ(Number(v, "width"), c.width) << c.file;
        EXPECT_EQ(Number(v, "height"), c.height) << c.file;
        std::vector<uint8_t> gray = GrayFrame(Out(c.file), 0.5, dir_.Path());
        ASSERT_EQ(gray.size(), size_t(c.width) * c.height) << c.file;
        // red is about 76 in gray read as BT.601, 54 as BT.709 (streams that say so; ffmpeg's
        // gray is the luma as it stands); the rows at the top are black borders or picture
        const double red = v["color_space"] == "bt709" ? 54 : 76;
        double top = Mean(gray, 0, size_t(c.width) * std::max(1, c.height / 20));
        double middle =
            Mean(gray, size_t(c.width) * (c.height / 2), size_t(c.width) * (c.height / 2 + 1));
        EXPECT_NEAR(middle, red, 12) << c.file;
        if (c.bordered)
            EXPECT_LT(top, 30) << c.file;
        else
            EXPECT_NEAR(top, red, 12) << c.file;
    }
}

// A source without a picture sent to a video profile gives the profile's sound alone; a disc
// form, which needs a picture, is refused with that reason and leaves nothing.
TEST_F(VencRun, SourceWithoutVideoGivesTheSoundOrTheReason) {
    ASSERT_EQ(
        Venc({Clip("sound.wav"), "-ovc", "x264", "-oac", "lavc", "-lavcopts", "acodec=aac", "-of",
              "lavf", "-lavfopts", "format=mp4", "-vf", "scale=0:0", "-o", Out("sound.mp4")}),
        0)
        << err_;
    EXPECT_TRUE(Probe(Out("sound.mp4"), "v", "stream=codec_name", dir_.Path()).empty());
    EXPECT_EQ(Probe(Out("sound.mp4"), "a", "stream=codec_name", dir_.Path())["codec_name"], "aac");
    EXPECT_NEAR(Number(Probe(Out("sound.mp4"), "", "format=duration", dir_.Path()), "duration"),
                2.0, 0.1);

    EXPECT_EQ(Venc({Clip("sound.wav"), "-ovc", "lavc", "-oac", "lavc", "-of", "mpeg", "-mpegopts",
                    "format=dvd", "-lavcopts", "vcodec=mpeg2video:acodec=ac3", "-vf",
                    "scale=720:480", "-o", Out("disc.vob")}),
              1);
    EXPECT_NE(err_.find("no video stream"), std::string::npos) << err_;
    EXPECT_EQ(err_.find("scale"), std::string::npos) << err_;
    EXPECT_TRUE(OutputsLeft("disc").empty());
}

// A slide show at 0.5 fps keeps its last picture for its whole two seconds at 23.976 fps, on
// libav's path and on GStreamer's, trimmed or not, in a German environment.
TEST_F(VencRun, SlideShowHoldsItsLastPicture) {
    const std::vector<std::string> env = GermanEnvironment();
    EXPECT_FALSE(env.empty()) << "no German locale could be made";
    const std::string script = Out("slides.aok");
    std::ofstream(script, std::ios::binary)
        << "DirectShowSource(\"" << Clip("slides.mkv") << "\",fps=30.0,convertfps=true)\n";
    struct Case {
        std::string input;
        std::vector<std::string> span;
        const char* file;
        double seconds;                                       // of the output
        std::vector<std::pair<double, const char*>> colours;  // output instant, colour
    } cases[] = {
        {Clip("slides.mkv"), {}, "all.avi", 6.0, {{1, "red"}, {3, "green"}, {5.95, "blue"}}},
        // the cut falls inside pictures: the red one shown at 1 s starts the output
        {Clip("slides.mkv"),
         {"-ss", "1", "-endpos", "4"},
         "cut.avi",
         4.0,
         {{0.5, "red"}, {1.5, "green"}, {3.95, "blue"}}},
        {Clip("slides.mkv"), {"-ss", "5"}, "tail.avi", 1.0, {{0, "blue"}, {0.95, "blue"}}},
        {Clip("slides.mkv"), {"-endpos", "3.5"}, "short.avi", 3.5, {{1, "red"}, {3.45, "green"}}},
        {script, {}, "gst.avi", 6.0, {{1, "red"}, {3, "green"}, {5.95, "blue"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {c.input,     "-nosound",     "-ovc",  "lavc",
                                         "-lavcopts", "vcodec=mpeg4", "-ofps", "23.976025",
                                         "-o",        Out(c.file)};
        args.insert(args.end(), c.span.begin(), c.span.end());
        ASSERT_EQ(VencIn(env, args), 0) << c.file << ": " << err_;
        std::string count;
        RunProgram("/usr/bin/ffprobe",
                   {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                    "stream=r_frame_rate,nb_read_frames", "-of", "default=nw=1", Out(c.file)},
                   {dir_.Path() + "run.log", {}, 120000})
            .Into(&count);
        EXPECT_NE(count.find("r_frame_rate=24000/1001"), std::string::npos) << count;
        size_t at = count.find("nb_read_frames=");
        ASSERT_NE(at, std::string::npos) << count;
        EXPECT_NEAR(atoi(count.c_str() + at + 15), c.seconds * 24000 / 1001, 1.5) << c.file;
        for (const auto& when : c.colours)
            EXPECT_EQ(ColourName(ColourAt(Out(c.file), when.first, dir_.Path())), when.second)
                << c.file << " at " << when.first << " s";
    }
}

// Stop while venc waits on a source that never delivers: a FIFO that nobody writes to (venc
// hangs in open), or one whose writer stays silent (venc hangs in a read), read by libav or by
// GStreamer. The Stop button, or SIGTERM without a block, ends the run within a few seconds
// with status 2, and the work file goes.
TEST_F(VencRun, StopEndsARunBlockedOnAFifo) {
    const std::string fifo = Out("queued.mkv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string script = Out("queued.aok");
    std::ofstream(script, std::ios::binary) << "DirectShowSource(\"" << fifo << "\")\n";
    struct Case {
        std::string input;
        bool silentWriter;
    } cases[] = {{fifo, false}, {fifo, true}, {script, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + (c.silentWriter ? " with a silent writer" : ""));
        int writer = c.silentWriter ? open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        LinkedRun link(dir_.Path());
        ASSERT_TRUE(link.Ok());
        link.Block()->conversionRun = 1;
        link.Block()->spanLength = 10;
        uint32_t askedAt = 0;
        link.Run(Q(c.input) + " -ovc lavc -oac lavc -o " + Q(Out("stuck.avi")), {}, [&] {
            if (askedAt == 0 && !OutputsLeft("stuck").empty()) {
                usleep(300000);  // well inside the wait by now
                StoreShared(link.Block()->abortRequest, 1);
                askedAt = platform::TickCount();
            }
            // 20 s only proves that it ends
            ASSERT_TRUE(askedAt == 0 || platform::TickCount() - askedAt < 20000)
                << "venc did not stop";
        });
        if (writer >= 0)
            close(writer);
        EXPECT_NE(askedAt, 0u) << "venc never created its work file: " << link.Log();
        EXPECT_EQ(LoadShared(link.Block()->status), kStatusStopped) << link.Log();
        EXPECT_TRUE(OutputsLeft("stuck").empty());
    }

    platform::ChildProcess child;
    ASSERT_TRUE(child.StartArgv(kVenc, {fifo, "-o", Out("term.avi")}, Out("term.log")));
    for (int i = 0; i < 1000 && OutputsLeft("term.avi").empty(); ++i)
        usleep(10000);
    ASSERT_FALSE(OutputsLeft("term.avi").empty()) << ReadWholeFile(Out("term.log"));
    usleep(300000);
    child.Kill(SIGTERM);
    ASSERT_TRUE(child.Wait(20000)) << "venc did not stop";
    EXPECT_EQ(child.ExitCode(), 2) << ReadWholeFile(Out("term.log"));
    EXPECT_TRUE(OutputsLeft("term.avi").empty());
}

// The program (or the command line) is killed while venc waits on a FIFO: venc goes with it,
// leaving status 2 and no work file, instead of waiting on as an orphan.
TEST_F(VencRun, VencDiesWithItsParent) {
    const std::string fifo = Out("queued.mkv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    LinkedRun link(dir_.Path());
    ASSERT_TRUE(link.Ok());
    link.Block()->conversionRun = 1;
    link.Block()->spanLength = 10;
    ParentAndTool p = StartThroughParent(
        kVenc, {"-sfm", link.Name(), fifo, "-o", Out("orphan.avi")}, Out("orphan.log"));
    ASSERT_GT(p.tool, 0);
    for (int i = 0; i < 1000 && OutputsLeft("orphan.avi").empty(); ++i)
        usleep(10000);
    ASSERT_FALSE(OutputsLeft("orphan.avi").empty()) << ReadWholeFile(Out("orphan.log"));
    kill(p.parent, SIGKILL);
    waitpid(p.parent, nullptr, 0);
    bool gone = false;
    for (int i = 0; i < 400 && !gone; ++i) {  // 20 s: only proves that it ends
        gone = ProcessGone(p.tool);
        if (!gone)
            usleep(50000);
    }
    if (!gone)
        kill(p.tool, SIGKILL);
    EXPECT_TRUE(gone) << "venc outlived its parent";
    EXPECT_EQ(LoadShared(link.Block()->status), kStatusStopped) << ReadWholeFile(Out("orphan.log"));
    EXPECT_TRUE(OutputsLeft("orphan.avi").empty());
}

}  // namespace
