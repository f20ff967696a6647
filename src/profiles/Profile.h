#pragma once
// One output profile of the profile database, with fixed-size fields as the database format
// defines them. Text cells hold at most 31 bytes; a list ends at its first empty cell or at
// its capacity. Integer lists parallel their text lists.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

constexpr int kCellBytes = 32;

inline void CopyCell(char* field, size_t size, const std::string& text);
constexpr int kMaxProfiles = 64;

template <int N>
struct TextList {
    char cells[N][kCellBytes] = {};
    static constexpr int kCapacity = N;
    // Number of items: cells up to the first empty one, at most N.
    int Count() const;
    // Item i, or "" past the list's end (within or beyond the capacity).
    std::string At(int i) const;
    void Set(int i, const std::string& text);  // bounded copy; ignored outside 0..N-1
    void Clear() { *this = TextList<N>(); }
};

template <int N>
struct NumberList {
    int32_t values[N] = {};
    static constexpr int kCapacity = N;
    int32_t At(int i) const { return (i >= 0 && i < N) ? values[i] : 0; }
};

struct CProfile {
    char sectionName[256] = {};
    char profile_shortname[32] = {};
    char file_extname[8] = {};
    TextList<16> video_codec;
    TextList<16> video_quality;
    NumberList<16> video_bitrate;
    NumberList<16> video_qscale;
    TextList<64> video_size;
    NumberList<64> video_width;
    NumberList<64> video_height;
    TextList<16> video_frame;
    TextList<8> video_aspect;
    TextList<8> video_tvtype;
    TextList<16> audio_codec;
    TextList<32> audio_quality;
    NumberList<32> audio_bitrate;
    TextList<16> audio_sample;
    int32_t flag_onlyaudio = 0;
    int32_t flag_psp = 0;
    char command1[1024] = {};
    char command2[1024] = {};
    char joincmd[256] = {};

    std::string SectionName() const { return sectionName; }
    std::string ShortName() const { return profile_shortname; }
    std::string Extension() const { return file_extname; }

    // Kind tests: case-sensitive substring tests on the short name.
    bool Has(const char* part) const;
    bool IsDisc() const { return Has("vcd") || Has("dvd"); }
    bool IsDiscImage() const { return Has("img"); }
    bool IsDvdImage() const { return Has("dvdimg"); }
    bool IsVcdImage() const { return Has("vcdimg"); }  // includes "svcdimg"
    bool IsSvcdImage() const { return Has("svcdimg"); }
    bool IsAvi() const { return Has("avi"); }
    bool IsOriginal() const { return Has("original"); }
    // Files for devices and web players get square pixels (docs/picture-shape.md): every
    // profile outside the generic, disc and pass-through ones, and the generic ones made for
    // a phone, a television, a console or a web site. AVI, FLV, 3GP and the other old
    // containers get square pixels from the encoder whatever the profile.
    bool WantsSquarePixels() const {
        if (IsOriginal() || IsDisc())
            return false;
        if (std::strncmp(profile_shortname, "generic-", 8) != 0)
            return true;
        for (const char* device :
             {"generic-webupload", "generic-phone-", "generic-tv-", "generic-console-"})
            if (std::strncmp(profile_shortname, device, std::strlen(device)) == 0)
                return true;
        return false;
    }
    // Kinds are substring tests, as the database's short names are built from parts. One rule
    // is an exact name: a plain conversion's file keeps the source's extension only for the
    // profile that is exactly "original", the pass-through whose output is the source's own
    // container. A profile that merely mentions it keeps the same-format options and join,
    // but its file is named by its file_extname, as files converted until now are.
    // The video quality list ends with "Fit to size" (each file at most N MB, the rate chosen
    // by the encoder): every profile that encodes video at a bit rate of its own, which the
    // disc, image and pass-through profiles do not.
    bool TakesSizeTarget() const {
        return !IsDisc() && !IsDiscImage() && !IsOriginal() && video_quality.Count() > 0;
    }
    // The index of that entry: one past the list's entries.
    int FitSizeEntry() const { return video_quality.Count(); }
    bool IsExactlyOriginal() const { return std::strcmp(profile_shortname, "original") == 0; }
};

// ---- TextList ------------------------------------------------------------------------------

template <int N>
int TextList<N>::Count() const {
    int n = 0;
    while (n < N && cells[n][0] != '\0')
        ++n;
    return n;
}

template <int N>
std::string TextList<N>::At(int i) const {
    if (i < 0 || i >= Count())
        return std::string();
    return std::string(cells[i]);
}

template <int N>
void TextList<N>::Set(int i, const std::string& text) {
    if (i < 0 || i >= N)
        return;
    CopyCell(cells[i], kCellBytes, text);
}

// Bounded copy into a zero-terminated field of `size` bytes; an over-long text is cut at a
// character boundary (UTF-8) so that no half character is stored.
inline void CopyCell(char* field, size_t size, const std::string& text) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    text.copy(field, n);
    for (size_t k = n; k < size; ++k)
        field[k] = '\0';
}
