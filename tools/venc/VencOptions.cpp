/*
 * Turns command-line arguments into fields of a VencOptions record, and lists the same options for
 * help output and for callers that need their names. ParseVencOptions finds each option's row in
 * OptionTable and calls its setter; list options go on to a sub-option table or a filter parser,
 * and numbers end in the readers at the top. The tables are function-local statics built on first
 * use, and setters keep references to them, so they have to live as long as the program. Values go
 * straight into the caller's record in argument order: a repeated option overwrites the earlier
 * one, and a failure stops the parse with the earlier fields already set.
 */
#include "VencOptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <type_traits>
#include <utility>

namespace {

// --- value readers: the whole text must be the value, nothing is guessed ---------------------

bool ReadInt(const std::string& text, long minValue, long maxValue, int* out) {
    // An empty text needs its own test: strtol would convert nothing, leave end on the terminator
    // and return 0, which looks like a valid zero.
    if (text.empty())
        return false;
    // strtol reports overflow through errno alone and does not clear it on success, so a value
    // left by an earlier library call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    // A stop before the terminator means trailing text: "12x" stops at 'x', and "abc" stops at its
    // first letter. The limits are compared as long, before the narrowing to int, so a range
    // passed here has to fit an int. On failure *out keeps its old value.
    if (errno || *end != '\0' || v < minValue || v > maxValue)
        return false;
    *out = int(v);
    return true;
}

// Same contract as ReadInt for decimals: limits inclusive, *out written only on success. strtod
// follows the numeric locale of the C library, so "23.976" reads whole only while that locale uses
// a point.
bool ReadDouble(const std::string& text, double minValue, double maxValue, double* out) {
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan". A NaN compares false against both limits and would pass
    // the range test, hence the isfinite check.
    if (errno || *end != '\0' || !std::isfinite(v) || v < minValue || v > maxValue)
        return false;
    *out = v;
    return true;
}

// "30000/1001", "4/3", "23.976025", "25". Decimals are kept as a fraction over 1000000 and
// reduced; the pipeline snaps them to the standard rates.
bool ReadRational(const std::string& text, VencRational* out) {
    // Both separators mean the same, so 4:3 and 4/3 give one result. With both in the text the
    // slash wins and the colon then makes the denominator unreadable, so "4/3:2" fails.
    size_t slash = text.find('/');
    if (slash == std::string::npos)
        slash = text.find(':');
    if (slash != std::string::npos) {
        int n = 0, d = 0;
        if (!ReadInt(text.substr(0, slash), 1, INT_MAX, &n) ||
            !ReadInt(text.substr(slash + 1), 1, INT_MAX, &d))
            return false;
        // A written fraction is stored as it stands, without reducing: "50/2" stays 50/2. Both
        // sides have a minimum of 1, which rules out a zero denominator.
        out->num = n;
        out->den = d;
        return true;
    }
    double v = 0;
    if (!ReadDouble(text, 0.001, 1000000.0, &v))
        return false;
    // Example: 23.976025 becomes 23976025/1000000; the greatest common divisor is 25, so the
    // result is 959041/40000. Rounding rather than truncating keeps a decimal that has no exact
    // binary form from ending one millionth too low.
    long long n = llround(v * 1000000.0), d = 1000000;
    long long a = n, b = d;
    // Euclid's algorithm on copies of n and d; when b reaches 0, a holds the greatest common
    // divisor that both are then divided by.
    while (b) {
        long long t = a % b;
        a = b;
        b = t;
    }
    n /= a;
    d /= a;
    // Large values with many decimals can still exceed an int after reducing. Cutting a digit from
    // both sides keeps the ratio nearly the same: 12345.678901 gives 12345678901/1000000, which
    // becomes 1234567890/100000.
    while (n > INT_MAX || d > INT_MAX) {
        n /= 10;
        d /= 10;
    }
    if (n <= 0 || d <= 0)
        return false;
    out->num = int(n);
    out->den = int(d);
    return true;
}

// --- sub-option lists: "k=v:k=v:flag" ---------------------------------------------------------

enum class SubType { Flag, Int, Number, Text, Ratio };

// One row of a sub-option table. The setter writes into the full options record and returns false
// for a value it refuses; the message for that is written by ParseSubList, not by the setter.
struct SubOption {
    const char* name;
    SubType type;
    const char* meaning;
    std::function<bool(VencOptions&, const std::string&)> set;
};

// One item of a list option: "name=value", or "name" alone.
struct ListItem {
    std::string text;  // as written
    std::string name;
    std::string value;
    // Tells "name=" from "name": both have an empty value, but only the first was written with
    // one.
    bool hasValue = false;
};

// The one way a list option is split: items at `separator` (an empty list has none, a
// separator at its end adds none), each at its first '='. False as soon as `take` refuses one.
bool ForEachItem(const std::string& list, char separator,
                 const std::function<bool(const ListItem&)>& take) {
    std::stringstream in(list);
    ListItem item;
    // getline gives no extra item for a separator at the end, but it does give an empty one
    // between two separators. "a::b" therefore yields an item with an empty name, which the
    // callers refuse as unknown.
    while (std::getline(in, item.text, separator)) {
        // Only the first '=' splits, so a value may contain more of them. Without one, find
        // returns npos and substr(0, npos) takes the whole item as the name. Every field is set
        // anew on each round because the item object is reused.
        const size_t eq = item.text.find('=');
        item.name = item.text.substr(0, eq);
        item.hasValue = eq != std::string::npos;
        item.value = item.hasValue ? item.text.substr(eq + 1) : "";
        if (!take(item))
            return false;
    }
    return true;
}

// Applies a whole list to the options, item by item. Items before a refused one have already been
// stored, and a name given twice keeps its last value.
bool ParseSubList(const char* option, const std::vector<SubOption>& table, const std::string& list,
                  VencOptions& o, std::string* error) {
    // ForEachItem accepts an empty list without calling the lambda, so an empty list would pass as
    // a success if it were not caught here.
    if (list.empty()) {
        *error = std::string(option) + ": empty sub-option list";
        return false;
    }
    return ForEachItem(list, ':', [&](const ListItem& item) {
        const SubOption* found = nullptr;
        for (const SubOption& s : table)
            if (item.name == s.name)
                found = &s;
        if (!found) {
            *error = std::string(option) + ": unknown sub-option '" + item.name + "'";
            return false;
        }
        // Both sides being equal is the mismatch: a flag with a value ("trell=1") gives true ==
        // true, and a valued option without one ("vqscale") gives false == false. The || then
        // skips the setter, so a setter runs only when the item has the form its type asks for.
        if ((found->type == SubType::Flag) == item.hasValue || !found->set(o, item.value)) {
            *error = std::string(option) + ": malformed value for '" + item.name + "' in '" +
                     item.text + "'";
            return false;
        }
        return true;
    });
}

// Bit rates: kbit/s; values above 16000 are taken as bit/s (as in the command-line habit of
// the field) and converted.
bool ReadKbit(const std::string& v, int* out) {
    // Examples: 2500 stays 2500, 2500000 becomes 2500, and 16001 is already read as bit/s and
    // becomes 16. The division drops the remainder.
    int n = 0;
    if (!ReadInt(v, 1, 1000000000, &n))
        return false;
    *out = n > 16000 ? n / 1000 : n;
    return true;
}

// The newer options' rates (x265, VP9, VBV ceilings) are kbit/s only: a 4K ceiling is well
// above the 16000 at which the older fields switch to bit/s.
bool ReadRate(const std::string& v, int* out) {
    // Unlike ReadKbit, 20000 stays 20000 here instead of becoming 20.
    return ReadInt(v, 1, 1000000, out);
}

// --- sub-option rows --------------------------------------------------------------------------

// Builds the rows of one sub-option table. The values of a table live in one record of the
// options (o.lavc, o.x264, ...; the container tables use VencOptions itself), so each row
// names only its field, what it accepts and its meaning; the setter follows from those.
template <class R>
class SubRows {
public:
    using Set = std::function<bool(R&, const std::string&)>;

    // Leaves record_ null; Row takes this case by the type R and does not use the pointer.
    SubRows() = default;  // the record is VencOptions itself
    explicit SubRows(R VencOptions::*record) : record_(record) {}

    SubOption Int(const char* name, int R::*field, long lo, long hi, const char* meaning) const {
        // The lambda copies the member pointer and the limits. It names no member of SubRows, so
        // it does not hold on to this object, which is gone once the table function returns.
        return Row(name, SubType::Int, meaning,
                   [=](R& r, const std::string& v) { return ReadInt(v, lo, hi, &(r.*field)); });
    }
    // kbit/s, a value above 16000 taken as bit/s (ReadKbit)
    SubOption Kbit(const char* name, int R::*field, const char* meaning) const {
        return Row(name, SubType::Int, meaning,
                   [=](R& r, const std::string& v) { return ReadKbit(v, &(r.*field)); });
    }
    // kbit/s whatever the size (ReadRate)
    SubOption KbitOnly(const char* name, int R::*field, const char* meaning) const {
        return Row(name, SubType::Int, meaning,
                   [=](R& r, const std::string& v) { return ReadRate(v, &(r.*field)); });
    }
    SubOption Number(const char* name, double R::*field, double lo, double hi,
                     const char* meaning) const {
        return Row(name, SubType::Number, meaning,
                   [=](R& r, const std::string& v) { return ReadDouble(v, lo, hi, &(r.*field)); });
    }
    SubOption Ratio(const char* name, VencRational R::*field, const char* meaning) const {
        return Row(name, SubType::Ratio, meaning,
                   [=](R& r, const std::string& v) { return ReadRational(v, &(r.*field)); });
    }
    // any non-empty text, passed on as written (an encoder or muxer name)
    SubOption Text(const char* name, std::string R::*field, const char* meaning) const {
        // The assignment comes before the check, so a refused empty value still clears the field.
        return Row(name, SubType::Text, meaning, [=](R& r, const std::string& v) {
            r.*field = v;
            return !v.empty();
        });
    }
    // one of the allowed words; the text is stored before it is checked
    SubOption Choice(const char* name, std::string R::*field, std::vector<const char*> allowed,
                     const char* meaning) const {
        return Row(name, SubType::Text, meaning, [=](R& r, const std::string& v) {
            r.*field = v;
            for (const char* a : allowed)
                if (v == a)
                    return true;
            return false;
        });
    }
    // a flag (no value) that sets the field to value
    template <class T>
    SubOption Flag(const char* name, T R::*field, T value, const char* meaning) const {
        // T is deduced from both the field and the value, so the two must have exactly the same
        // type. The setter ignores its text argument: ParseSubList has already refused a flag that
        // came with a value.
        return Row(name, SubType::Flag, meaning, [=](R& r, const std::string&) {
            r.*field = value;
            return true;
        });
    }
    SubOption Flag(const char* name, bool R::*field, const char* meaning) const {
        return Flag(name, field, true, meaning);
    }
    // a row whose rule is its own
    SubOption Custom(const char* name, SubType type, const char* meaning, Set set) const {
        return Row(name, type, meaning, std::move(set));
    }

private:
    // Wraps a setter for the record R into one for VencOptions, so that rows for different records
    // fit into one SubOption type.
    SubOption Row(const char* name, SubType type, const char* meaning, Set set) const {
        // The member is copied to a local so that the lambda captures the pointer itself. Naming
        // record_ inside the lambda would capture this, and the stored setters outlive the SubRows
        // object that made them.
        R VencOptions::*record = record_;
        return {name, type, meaning, [=](VencOptions& o, const std::string& v) {
                    // For R = VencOptions the pointer is null and must not be applied; the options
                    // record is passed on directly. The choice is made at compile time.
                    if constexpr (std::is_same_v<R, VencOptions>)
                        return set(o, v);
                    else
                        return set(o.*record, v);
                }};
    }

    R VencOptions::*record_ = nullptr;
};

// The table is a static because other code keeps its address: the setter made by Sub() and
// OptionSpec::subTable both refer to it. The same holds for the table functions below.
const std::vector<SubOption>& LavcTable() {
    using L = VencLavcOptions;
    // Built on every call but used only on the first, when the static table is filled; the
    // finished rows do not refer to it.
    const SubRows<L> row(&VencOptions::lavc);
    static const std::vector<SubOption> table = {
        row.Text("vcodec", &L::vcodec, "video encoder (mpeg1video, mpeg2video, mpeg4, h264, ...)"),
        row.Kbit("vbitrate", &L::vbitrate, "video bit rate, kbit/s"),
        row.Int("vqscale", &L::vqscale, 1, 31, "constant quantiser 1..31"),
        row.Int("vqmin", &L::vqmin, 1, 31, "smallest quantiser"),
        row.Int("vqmax", &L::vqmax, 1, 31, "largest quantiser"),
        row.Int("keyint", &L::keyint, 1, 1000, "largest distance between key frames"),
        row.Int("vmax_b_frames", &L::maxBFrames, 0, 16, "B-frames between references"),
        row.Int("vrc_buf_size", &L::rcBufSize, 1, 1000000, "rate-control (VBV) buffer, kbit"),
        row.Kbit("vrc_maxrate", &L::rcMaxRate, "highest bit rate, kbit/s"),
        row.Kbit("vrc_minrate", &L::rcMinRate, "lowest bit rate, kbit/s"),
        row.Ratio("aspect", &L::aspect, "display aspect ratio (4/3, 16/9, 1.7777)"),
        row.Int("threads", &L::threads, 0, 64, "encoder threads, 0 automatic"),
        row.Int("mbd", &L::mbd, 0, 2, "macroblock decision 0..2"),
        row.Flag("trell", &L::trell, "trellis quantisation"),
        row.Text("acodec", &L::acodec, "audio encoder (mp2, ac3, aac, wmav2, libmp3lame, ...)"),
        row.Kbit("abitrate", &L::abitrate, "audio bit rate, kbit/s"),
    };
    return table;
}

const std::vector<SubOption>& XvidTable() {
    using X = VencXvidOptions;
    // Here bitrate goes through ReadKbit, so 1500 and 1500000 both mean 1500 kbit/s.
    const SubRows<X> row(&VencOptions::xvid);
    static const std::vector<SubOption> table = {
        row.Kbit("bitrate", &X::bitrate, "video bit rate, kbit/s"),
        row.Int("fixed_quant", &X::fixedQuant, 1, 31, "constant quantiser 1..31"),
        row.Int("max_bframes", &X::maxBFrames, 0, 4, "B-frames between references"),
    };
    return table;
}

// -x264encopts and -x265encopts: the same names, each encoder's own presets and profiles.
// oldRates: bitrate keeps the older fields' bit/s reading above 16000 (x264 templates use it).
std::vector<SubOption> H26xTable(VencX264Options VencOptions::*record,
                                 std::vector<const char*> profiles, const char* profileText,
                                 double maxLevel, bool oldRates) {
    using X = VencX264Options;
    // The record is a parameter because x264 and x265 use the same options type in two members of
    // VencOptions. The rows are returned by value, and each caller keeps its own static copy.
    const SubRows<X> row(record);
    return {
        oldRates ? row.Kbit("bitrate", &X::bitrate, "video bit rate, kbit/s")
                 : row.KbitOnly("bitrate", &X::bitrate, "video bit rate, kbit/s"),
        row.Number("crf", &X::crf, 0, 51, "constant rate factor 0..51"),
        row.Choice("preset", &X::preset,
                   {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow",
                    "slower", "veryslow", "placebo"},
                   "speed preset (ultrafast .. veryslow)"),
        row.Choice("profile", &X::profile, profiles, profileText),
        // kept as written ("3.1", the encoder takes the text); only its number is checked
        row.Custom("level", SubType::Text, "level such as 3, 3.1 or 5.1",
                   [maxLevel](X& x, const std::string& v) {
                       // The number serves for the range check alone and is then dropped. With a
                       // highest level of 6.2, "3.1" passes and "7" fails; the text is in the
                       // field in both cases.
                       double d = 0;
                       x.level = v;
                       return ReadDouble(v, 1, maxLevel, &d);
                   }),
        row.Int("keyint", &X::keyint, 1, 1000, "largest distance between key frames"),
        row.KbitOnly("vbv_maxrate", &X::vbvMaxrate, "highest bit rate (VBV), kbit/s"),
        row.Int("vbv_bufsize", &X::vbvBufsize, 1, 1000000, "VBV buffer, kbit"),
    };
}

// The last argument selects the bit-rate reading: bitrate=20000 is stored as 20 here, but as 20000
// through X265Table.
const std::vector<SubOption>& X264Table() {
    static const std::vector<SubOption> table = H26xTable(
        &VencOptions::x264, {"baseline", "main", "high"}, "baseline, main, high", 6.2, true);
    return table;
}

// The record argument decides where the values go. A wrong one would still compile, since both
// members have the same type, and would write H.265 settings into the H.264 record.
const std::vector<SubOption>& X265Table() {
    static const std::vector<SubOption> table = H26xTable(
        &VencOptions::x265, {"main", "mainstillpicture"}, "main, mainstillpicture", 6.2, false);
    return table;
}

const std::vector<SubOption>& Av1Table() {
    using A = VencAv1Options;
    // crf and preset are whole numbers here, so "crf=30.5" is refused, while the H.264 and H.265
    // tables read crf as a decimal.
    const SubRows<A> row(&VencOptions::av1);
    static const std::vector<SubOption> table = {
        row.Int("crf", &A::crf, 0, 63, "constant rate factor 0..63"),
        row.Int("preset", &A::preset, 0, 13, "speed preset 0 (slowest) .. 13 (fastest)"),
        row.Int("keyint", &A::keyint, 1, 1000, "largest distance between key frames"),
    };
    return table;
}

const std::vector<SubOption>& Vp9Table() {
    using V = VencVp9Options;
    // The bitrate row takes kbit/s at any size, so 25000 stays 25000.
    const SubRows<V> row(&VencOptions::vp9);
    static const std::vector<SubOption> table = {
        row.Int("crf", &V::crf, 0, 63, "constant rate factor 0..63"),
        row.Int("speed", &V::speed, 0, 8, "speed 0 (slowest) .. 8 (fastest)"),
        row.KbitOnly("bitrate", &V::bitrate, "video bit rate, kbit/s (with crf: the ceiling)"),
        row.Int("keyint", &V::keyint, 1, 1000, "largest distance between key frames"),
    };
    return table;
}

const std::vector<SubOption>& LameTable() {
    using M = VencLameOptions;
    // abr, cbr and vbr write the same field, so the last one in the list decides the mode. q and
    // vbr share the quality field, but q leaves the mode alone: "cbr:q=2" stays constant bit rate.
    // The sub-option named mode sets channelMode, not the field M::mode.
    const SubRows<M> row(&VencOptions::lame);
    static const std::vector<SubOption> table = {
        row.Flag("abr", &M::mode, VencLameMode::Abr, "average bit rate (br=)"),
        row.Flag("cbr", &M::mode, VencLameMode::Cbr, "constant bit rate (br=)"),
        // the mode and its quality at once; the mode is set even if the quality is refused
        row.Custom("vbr", SubType::Int, "variable bit rate at quality 0 (best) .. 9",
                   [](M& m, const std::string& v) {
                       m.mode = VencLameMode::Vbr;
                       return ReadInt(v, 0, 9, &m.quality);
                   }),
        row.Int("q", &M::quality, 0, 9, "variable bit rate quality 0 (best) .. 9"),
        row.Int("br", &M::bitrate, 8, 320, "bit rate, kbit/s"),
        row.Int("mode", &M::channelMode, 0, 3, "0 stereo, 1 joint stereo, 2 dual channel, 3 mono"),
    };
    return table;
}

const std::vector<SubOption>& MpegTable() {
    using O = VencOptions;
    // No record is named, so these rows write into VencOptions itself. Both this table and
    // LavfTable have a sub-option called format, and each sets a field of its own.
    const SubRows<O> row;
    static const std::vector<SubOption> table = {
        row.Choice("format", &O::mpegFormat, {"mpeg1", "mpeg2", "xvcd", "xsvcd", "dvd"},
                   "mpeg1, mpeg2, xvcd (VCD), xsvcd (SVCD), dvd (DVD-Video VOB)"),
        row.Int("muxrate", &O::muxRate, 100, 100000, "mux rate, kbit/s"),
        row.Int("vbuf_size", &O::vbufSize, 8, 4096, "video buffer, KB"),
    };
    return table;
}

const std::vector<SubOption>& LavfTable() {
    using O = VencOptions;
    // format accepts any non-empty text at this point; the names in its help text are not checked
    // against, unlike the fixed words of MpegTable.
    const SubRows<O> row;
    static const std::vector<SubOption> table = {
        row.Text("format", &O::lavfFormat,
                 "mp4, mov, 3gp, 3g2, asf, wmv, flv, rm, matroska, webm, ipod, psp, mp3"),
        row.Flag("faststart", &O::faststart,
                 "MP4/MOV: the index at the front, for playing while loading"),
    };
    return table;
}

// -vf: "scale=W:H[,expand=W:H][,harddup]"; a -3 dimension keeps the aspect, 0 is the source's.
bool ParseVideoFilter(const ListItem& item, VencOptions& o, std::string* error) {
    // harddup takes no value. "harddup=1" fails this test, matches no other name and is reported
    // as an unknown filter.
    if (item.name == "harddup" && !item.hasValue) {
        o.vf.harddup = true;
        return true;
    }
    if (item.name != "scale" && item.name != "expand") {
        *error = "-vf: unknown video filter '" + item.name + "'";
        return false;
    }
    const std::string& args = item.value;
    // A filter without '=' has an empty value, so no colon is found and it ends as malformed
    // sizes.
    size_t colon = args.find(':');
    int w = 0, h = 0;
    // The lower limit of -3 lets the special values through but also -1 and -2, which dimOk
    // refuses below. If the width cannot be read, h is left at 0; ok is false then, so it is not
    // used.
    bool ok = colon != std::string::npos && ReadInt(args.substr(0, colon), -3, 8192, &w) &&
              ReadInt(args.substr(colon + 1), -3, 8192, &h);
    bool scale = item.name == "scale";
    // scale: any size (the encoder's steps are met later), 0 for the source's own
    // side, -3 for the side that keeps the aspect; expand: a box of positive sizes
    auto dimOk = [&](int d) { return d >= 1 || (scale && (d == 0 || d == -3)); };
    // One side may follow from the other, but two of -3 leave nothing to work from. Examples:
    // "scale=640:-3" and "scale=0:-3" pass, "scale=-3:-3" and "expand=0:576" fail.
    if (!ok || !dimOk(w) || !dimOk(h) || (w == -3 && h == -3)) {
        *error = "-vf: malformed sizes in '" + item.text + "'";
        return false;
    }
    // Sizes are stored only after both have passed, so a refused filter leaves the earlier pair in
    // place.
    if (scale) {
        o.vf.scaleWidth = w;
        o.vf.scaleHeight = h;
    } else {
        o.vf.expandWidth = w;
        o.vf.expandHeight = h;
    }
    return true;
}

// -af: "volume=DB" (dB, may be negative; an optional ":0/1" of the old syntax is accepted).
bool ParseAudioFilter(const ListItem& item, VencOptions& o, std::string* error) {
    if (item.name != "volume") {
        *error = "-af: unknown audio filter '" + item.name + "'";
        return false;
    }
    const std::string& args = item.value;
    // "volume=-3.5:1" splits into "-3.5" and "1"; without a colon the whole value is the number
    // and the rest is empty. The part after the colon is checked but not stored.
    std::string db = args.substr(0, args.find(':'));
    std::string rest = args.find(':') == std::string::npos ? "" : args.substr(args.find(':') + 1);
    if (!ReadDouble(db, -200, 60, &o.volumeDb) || !(rest.empty() || rest == "0" || rest == "1")) {
        *error = "-af: malformed volume in '" + item.text + "'";
        return false;
    }
    // Records that a volume was named at all, since volume=0 could not be told from an absent
    // filter by a volumeDb of 0.
    o.volumeGiven = true;
    return true;
}

// A -vf or -af list: filters apart at ',', each one parsed by `parse`.
bool ParseFilterList(const char* option, const std::string& list, VencOptions& o,
                     std::string* error,
                     bool (*parse)(const ListItem&, VencOptions&, std::string*)) {
    // ForEachItem returns true for an empty list without calling the lambda; this flag is how that
    // case is told from a list whose filters were all accepted.
    bool any = false;
    const bool ok = ForEachItem(list, ',', [&](const ListItem& item) {
        any = true;
        // The filter parser has already written the message when it returns false, so the result
        // is only passed on.
        return parse(item, o, error);
    });
    if (ok && !any) {
        *error = std::string(option) + ": empty filter list";
        return false;
    }
    return ok;
}

bool ParseVideoFilters(const std::string& list, VencOptions& o, std::string* error) {
    return ParseFilterList("-vf", list, o, error, &ParseVideoFilter);
}

bool ParseAudioFilters(const std::string& list, VencOptions& o, std::string* error) {
    return ParseFilterList("-af", list, o, error, &ParseAudioFilter);
}

// --- the option table ---------------------------------------------------------------------

enum class ValueType { Flag, Int, Seconds, Number, Rate, Text, Path, List };

// One command-line option. The setter may fill its third argument with a message of its own; left
// empty, it makes ParseVencOptions write the general one. subTable is set for options built by
// ListOpt and stays null for filter options, although both have the type List.
struct OptionSpec {
    const char* name;
    ValueType type;
    const char* meaning;
    std::function<bool(VencOptions&, const std::string&, std::string*)> set;
    const std::vector<SubOption>* subTable = nullptr;
};

using Setter = std::function<bool(VencOptions&, const std::string&, std::string*)>;

// The returned setter keeps the name pointer and a reference to the table, not copies. Both must
// outlive it, which string literals and the static tables do; a temporary table would leave the
// reference dangling.
Setter Sub(const char* option, const std::vector<SubOption>& table) {
    return [option, &table](VencOptions& o, const std::string& v, std::string* e) {
        return ParseSubList(option, table, v, o, e);
    };
}

// Adapts a setter that has no message of its own. The error argument is dropped, so a refusal gets
// the general "malformed value" text.
Setter Simple(std::function<bool(VencOptions&, const std::string&)> f) {
    return [f](VencOptions& o, const std::string& v, std::string*) { return f(o, v); };
}

// --- option rows ------------------------------------------------------------------------------

// Each builder states an option's name, the field it sets, what it accepts and its help text.
// Text and path values must not be empty; they are stored before that is checked.

OptionSpec Opt(const char* name, ValueType type, const char* meaning,
               std::function<bool(VencOptions&, const std::string&)> set) {
    return {name, type, meaning, Simple(std::move(set))};
}

OptionSpec FlagOpt(const char* name, bool VencOptions::*field, const char* meaning) {
    // The assignment yields true, which is also the setter's sign of success.
    return Opt(name, ValueType::Flag, meaning,
               [field](VencOptions& o, const std::string&) { return o.*field = true; });
}

// a flag that turns a setting off which is on by default
OptionSpec FlagOffOpt(const char* name, bool VencOptions::*field, const char* meaning) {
    return Opt(name, ValueType::Flag, meaning, [field](VencOptions& o, const std::string&) {
        // The assignment cannot be returned as in FlagOpt: it yields false, which the parser would
        // take for a refused value.
        o.*field = false;
        return true;
    });
}

OptionSpec IntOpt(const char* name, int VencOptions::*field, long lo, long hi,
                  const char* meaning) {
    return Opt(name, ValueType::Int, meaning, [=](VencOptions& o, const std::string& v) {
        return ReadInt(v, lo, hi, &(o.*field));
    });
}

// Seconds and plain numbers are read in the same way. The type changes only the placeholder in the
// help text, SECONDS or NUMBER.
OptionSpec DoubleOpt(const char* name, ValueType type, double VencOptions::*field, double lo,
                     double hi, const char* meaning) {
    return Opt(name, type, meaning, [=](VencOptions& o, const std::string& v) {
        return ReadDouble(v, lo, hi, &(o.*field));
    });
}

OptionSpec SecondsOpt(const char* name, double VencOptions::*field, double lo, double hi,
                      const char* meaning) {
    return DoubleOpt(name, ValueType::Seconds, field, lo, hi, meaning);
}

OptionSpec NumberOpt(const char* name, double VencOptions::*field, double lo, double hi,
                     const char* meaning) {
    return DoubleOpt(name, ValueType::Number, field, lo, hi, meaning);
}

OptionSpec RateOpt(const char* name, VencRational VencOptions::*field, const char* meaning) {
    return Opt(name, ValueType::Rate, meaning, [field](VencOptions& o, const std::string& v) {
        return ReadRational(v, &(o.*field));
    });
}

OptionSpec StringOpt(const char* name, ValueType type, std::string VencOptions::*field,
                     const char* meaning) {
    return Opt(name, type, meaning, [field](VencOptions& o, const std::string& v) {
        o.*field = v;
        // Returning false for an empty text catches an argument given as "", which
        // ParseVencOptions passes on like any other value.
        return !v.empty();
    });
}

OptionSpec TextOpt(const char* name, std::string VencOptions::*field, const char* meaning) {
    return StringOpt(name, ValueType::Text, field, meaning);
}

OptionSpec PathOpt(const char* name, std::string VencOptions::*field, const char* meaning) {
    return StringOpt(name, ValueType::Path, field, meaning);
}

// one of the listed words, each standing for a value of the field; any other word fails and
// leaves the field as it was
template <class T>
OptionSpec ChoiceOpt(const char* name, T VencOptions::*field,
                     std::vector<std::pair<const char*, T>> choices, const char* meaning) {
    return Opt(name, ValueType::Text, meaning, [=](VencOptions& o, const std::string& v) {
        // The list is copied into the setter, but its words are pointers and have to be string
        // literals. The comparison is by content, since v is a std::string, and is case-sensitive.
        for (const auto& [word, value] : choices) {
            if (v == word) {
                o.*field = value;
                return true;
            }
        }
        return false;
    });
}

// "k=v:k=v:flag" with the names of the given table
OptionSpec ListOpt(const char* name, const std::vector<SubOption>& table, const char* meaning) {
    // The table is handed over twice: to the setter for parsing, and as subTable for the help text
    // and the name list.
    return {name, ValueType::List, meaning, Sub(name, table), &table};
}

// a filter chain with its own parser, which writes its own error message
OptionSpec FilterOpt(const char* name,
                     bool (*parse)(const std::string&, VencOptions&, std::string*),
                     const char* meaning) {
    return {
        name, ValueType::List, meaning,
        [parse](VencOptions& o, const std::string& v, std::string* e) { return parse(v, o, e); }};
}

// The single list of options: the parser, the help text and the name list all walk it, so a new
// row is enough to add an option to the three. The row order is the order of the help text.
const std::vector<OptionSpec>& OptionTable() {
    using O = VencOptions;
    using V = VencVideoMode;
    using A = VencAudioMode;
    static const std::vector<OptionSpec> table = {
        TextOpt("-sfm", &O::sharedBlock, "name of the shared block (absent: standalone run)"),
        PathOpt("-o", &O::output, "output file (must not exist)"),
        SecondsOpt("-ss", &O::startSeconds, 0, 1e7, "start position in the input, seconds"),
        SecondsOpt("-endpos", &O::lengthSeconds, 0, 1e7,
                   "length to convert from the start position, seconds"),
        IntOpt("-threads", &O::threads, 0, 64,
               "threads for decoding, filtering and encoding, 0 automatic (a -lavcopts "
               "threads= keeps the encoder's)"),
        ChoiceOpt("-ovc", &O::videoMode,
                  {{"copy", V::Copy},
                   {"lavc", V::Lavc},
                   {"xvid", V::Xvid},
                   {"x264", V::X264},
                   {"x265", V::X265},
                   {"av1", V::Av1},
                   {"vp9", V::Vp9}},
                  "video: copy, lavc, xvid, x264, x265, av1, vp9"),
        ChoiceOpt("-oac", &O::audioMode,
                  {{"copy", A::Copy},
                   {"mp3lame", A::Mp3Lame},
                   {"lavc", A::Lavc},
                   {"pcm", A::Pcm},
                   {"opus", A::Opus}},
                  "audio: copy, mp3lame, lavc, pcm, opus (bit rate: -lavcopts abitrate)"),
        FlagOpt("-nosound", &O::noSound, "write no audio"),
        FlagOpt("-novideo", &O::noVideo, "write no video"),
        ListOpt("-lavcopts", LavcTable(), "libavcodec settings"),
        ListOpt("-xvidencopts", XvidTable(), "MPEG-4 (xvid) settings"),
        ListOpt("-x264encopts", X264Table(), "H.264 (x264) settings"),
        ListOpt("-x265encopts", X265Table(), "H.265 (x265) settings"),
        ListOpt("-av1encopts", Av1Table(), "AV1 (SVT-AV1) settings"),
        ListOpt("-vp9encopts", Vp9Table(), "VP9 (libvpx) settings"),
        ListOpt("-lameopts", LameTable(), "MP3 settings"),
        FilterOpt("-vf", ParseVideoFilters,
                  "scale=W:H, scale=W:-3,expand=W:H, scale=-3:H,expand=W:H, harddup"),
        FilterOpt("-af", ParseAudioFilters, "volume=DB"),
        IntOpt("-srate", &O::sampleRate, 8000, 192000, "audio sample rate, Hz"),
        IntOpt("-channels", &O::channels, 1, 8, "audio channels 1..8"),
        RateOpt("-ofps", &O::ofps, "output frame rate (25, 23.976025, 30000/1001)"),
        ChoiceOpt("-of", &O::container,
                  {{"mpeg", VencContainer::Mpeg},
                   {"avi", VencContainer::Avi},
                   {"lavf", VencContainer::Lavf}},
                  "container family: mpeg, avi, lavf"),
        ListOpt("-mpegopts", MpegTable(), "MPEG program stream settings"),
        ListOpt("-lavfopts", LavfTable(), "container of -of lavf"),
        // the tag is stored before its length is checked
        Opt("-ffourcc", ValueType::Text, "AVI video tag, four characters",
            [](VencOptions& o, const std::string& v) {
                o.fourcc = v;
                // The length counts bytes, so "XVID" passes, while a text with a character of
                // several UTF-8 bytes can fail even if it shows four characters.
                return v.size() == 4;
            }),
        FlagOpt("-idx", &O::aviIndex, "AVI with an index (always written)"),
        FlagOpt("-noodml", &O::noOpenDml, "AVI without the OpenDML extension"),
        IntOpt("-aid", &O::audioId, 0, 1000,
               "audio stream, position among the audio streams from 0"),
        IntOpt("-sid", &O::subtitleId, 0, 1000,
               "subtitle stream to burn in, position among the subtitle streams"),
        PathOpt("-sub", &O::subtitleFile, "external subtitle file to burn in"),
        TextOpt("-subcp", &O::subtitleCodePage,
                "code page of the subtitle text (CP1252, UTF-8, GBK, ...)"),
        PathOpt("-font", &O::fontFile, "font file for the subtitles"),
        IntOpt("-subpos", &O::subtitlePos, 0, 100,
               "subtitle position, per cent of the height (100 bottom)"),
        IntOpt("-subwidth", &O::subtitleWidth, 10, 100,
               "subtitle width, per cent of the picture width"),
        NumberOpt("-subfont-text-scale", &O::subtitleTextScale, 0, 100,
                  "subtitle text size, per cent of the diagonal"),
        PathOpt("-subtrack", &O::subtitleTrackFile,
                "subtitle file written as a text subtitle track (read with -subcp)"),
        IntOpt("-sidtrack", &O::subtitleTrackId, 0, 1000,
               "subtitle stream written as a text subtitle track, position among the subtitle "
               "streams"),
        TextOpt("-sublang", &O::subtitleLanguage,
                "language of the -subtrack track, ISO 639-2 code (rus, ger, eng)"),
        FlagOpt("-copyfit", &O::copyFit,
                "copy the streams instead of encoding when the source already meets every setting"),
        FlagOffOpt("-nodeint", &O::deinterlace,
                   "keep an interlaced source's fields (no deinterlacing)"),
        FlagOpt("-squarepixels", &O::squarePixels,
                "square pixels: a source of other pixels is scaled to its display aspect"),
        Opt("-maxframe", ValueType::Text,
            "largest frame the playing device shows, WxH: a larger frame shrinks into it",
            [](VencOptions& o, const std::string& v) {
                // Example: "1280x720" splits into 1280 and 720. Only a lower-case x separates; in
                // "1280x720x2" the second part is "720x2", which ReadInt refuses.
                const size_t x = v.find('x');
                if (x == std::string::npos)
                    return false;
                // Read into locals first, so that a good width with a bad height does not change
                // one half of the stored frame.
                int w = 0, h = 0;
                if (!ReadInt(v.substr(0, x), 16, 8192, &w) ||
                    !ReadInt(v.substr(x + 1), 16, 8192, &h))
                    return false;
                o.maxFrameWidth = w;
                o.maxFrameHeight = h;
                return true;
            }),
        RateOpt("-maxfps", &O::maxFps,
                "highest frame rate the playing device shows: a faster source is slowed to it"),
        IntOpt("-maxkbit", &O::maxKbit, 16, 1000000,
               "highest video bit rate the playing device takes, kbit/s (a ceiling with a buffer)"),
        Opt("-targetsize", ValueType::Int,
            "the output at most this many bytes (4096 .. 10^13): the bit rate follows from the "
            "length; two passes where the encoder has them, one more when the result misses",
            [](VencOptions& o, const std::string& v) {
                // ReadInt does not fit here: its result is an int, and 10^13 is also beyond a
                // 32-bit long. strtoll works on at least 64 bits and needs the same errno reset.
                char* end = nullptr;
                errno = 0;
                const long long n = strtoll(v.c_str(), &end, 10);
                if (v.empty() || *end || errno || n < 4096 || n > 10000000000000LL)
                    return false;
                o.targetBytes = n;
                return true;
            }),
        Opt("-maxlevel", ValueType::Text,
            "highest codec level the playing device takes (H.264 1.3, 3.1; H.265 4.1; "
            "MPEG-4 Part 2 3, 4a, 5)",
            [](VencOptions& o, const std::string& v) {
                // The name is checked before it is stored, so a refused level leaves the earlier
                // one. The codec plays no part in this check: "4a" passes whatever encoder is
                // chosen.
                if (!IsKnownLevelName(v))
                    return false;
                o.maxLevel = v;
                return true;
            }),
        NumberOpt("-loudness", &O::loudness, -70, -5,
                  "integrated loudness to bring the sound to, LUFS (-23 EBU R128, -16, -14), "
                  "true peak under -1 dBTP; measured in a first pass, replaces -af volume"),
        FlagOpt("-allaudio", &O::allAudio,
                "keep every audio track of the source, the chosen one first (Matroska, WebM, "
                "MP4, MOV)"),
    };
    return table;
}

// The placeholder the help text shows after an option's name. A flag has none because it takes no
// value.
const char* TypeName(ValueType t) {
    switch (t) {
        case ValueType::Flag:
            return "";
        case ValueType::Int:
            return "N";
        case ValueType::Seconds:
            return "SECONDS";
        case ValueType::Number:
            return "NUMBER";
        case ValueType::Rate:
            return "RATE";
        case ValueType::Text:
            return "TEXT";
        case ValueType::Path:
            return "FILE";
        case ValueType::List:
            return "LIST";
    }
    // Reached only by a value outside the enumeration. With no default label in the switch,
    // compilers can warn when a new ValueType has no case.
    return "";
}

}  // namespace

// The match is by exact text, not by number: "3" and "3b" are known, "3.0" is not. The names of
// several codecs share one list, so a true result does not say that a given codec has the level.
bool IsKnownLevelName(const std::string& level) {
    static const char* const kNames[] = {"0",   "0b",  "1", "1b",  "1.1", "1.2", "1.3", "2",
                                         "2.1", "2.2", "3", "3b",  "3.1", "3.2", "4",   "4a",
                                         "4.1", "4.2", "5", "5.1", "5.2", "6",   "6.1", "6.2"};
    for (const char* n : kNames)
        if (level == n)
            return true;
    return false;
}

// Reads the arguments from left to right and stops at the first error. It adds to the record it is
// given: inputs are appended, and fields no argument names keep their values. Repeating a list
// option merges the two, since each item sets just its own field.
bool ParseVencOptions(const std::vector<std::string>& argv, VencOptions& o, std::string* error) {
    // Stands in for a null error pointer, so the code below can write messages without testing for
    // it each time.
    std::string scratch;
    if (!error)
        error = &scratch;
    bool onlyInputs = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        // The length test comes before arg[0] and also makes a lone "-" an input name. An empty
        // argument takes this path too and is refused inside.
        if (onlyInputs || arg.size() < 2 || arg[0] != '-') {
            if (arg.empty()) {
                *error = "empty input file name";
                return false;
            }
            o.inputs.push_back(arg);
            continue;
        }
        // Everything after "--" is an input, even with a leading '-'. A second "--" does not get
        // here, because onlyInputs is tested first, and becomes an input name itself.
        if (arg == "--") {
            onlyInputs = true;
            continue;
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : OptionTable())
            if (arg == s.name)
                spec = &s;
        if (!spec) {
            *error = "unknown option '" + arg + "'";
            return false;
        }
        std::string value;
        // The next argument is taken as the value whatever it looks like. This is what lets
        // "-loudness -23" work; it also means that in "-o -ss 5" the output is named "-ss".
        if (spec->type != ValueType::Flag) {
            if (i + 1 >= argv.size()) {
                *error = "option " + arg + " needs a value";
                return false;
            }
            // Moving i on keeps the loop from reading the value again as an option or an input.
            value = argv[++i];
        }
        // A separate text, empty for each option, shows whether the setter explained its refusal.
        // If so, its message is used alone: "-vf: unknown video filter 'crop'" instead of the
        // general one.
        std::string subError;
        if (!spec->set(o, value, &subError)) {
            *error =
                subError.empty() ? "malformed value '" + value + "' for option " + arg : subError;
            return false;
        }
    }
    return true;
}

// Builds the help text from the tables: one line per option, and under an option with a sub-option
// table one indented line per sub-option.
std::string VencOptionSummary() {
    std::string out;
    for (const OptionSpec& s : OptionTable()) {
        std::string head = std::string(s.name) + " " + TypeName(s.type);
        // Pads to 26 columns, or by one space when the head is too long for that.
        // "-subfont-text-scale NUMBER" has 26 characters already and grows to 27, so the meaning
        // does not run into it.
        head.resize(std::max<size_t>(head.size() + 1, 26), ' ');
        out += "  " + head + s.meaning + "\n";
        if (s.subTable) {
            for (const SubOption& sub : *s.subTable) {
                std::string k = std::string(sub.name) + (sub.type == SubType::Flag ? "" : "=");
                // The widths belong together: an indent of 6 and 22 columns here equal the 2 and
                // 26 above, so both kinds of meaning start at column 28. Changing one needs the
                // other changed as well.
                k.resize(std::max<size_t>(k.size() + 1, 22), ' ');
                out += "      " + k + sub.meaning + "\n";
            }
        }
    }
    return out;
}

// Gives the names without help text, in table order. An option without a sub-option table gets an
// empty list; this includes -vf and -af, whose filter names are known to their parsers alone.
std::vector<VencOptionNames> VencOptionTableNames() {
    std::vector<VencOptionNames> out;
    for (const OptionSpec& s : OptionTable()) {
        VencOptionNames names{s.name, {}};
        if (s.subTable)
            for (const SubOption& sub : *s.subTable)
                names.subOptions.push_back(sub.name);
        out.push_back(names);
    }
    return out;
}
