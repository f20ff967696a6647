#include "engine/DiscFit.h"

#include <algorithm>
#include <cmath>

namespace disc_fit {

namespace {

// A CD's sectors: 74, 80 and 90 minutes at 75 sectors a second.
constexpr int64_t kCd650Sectors = 333000;
constexpr int64_t kCd700Sectors = 360000;
constexpr int64_t kCd800Sectors = 405000;
constexpr int64_t kForm2Bytes = 2324;  // MPEG data in each 2352-byte sector of a BIN
// The ISO 9660 and Video CD structures (up to the first track), and the gap before each
// title's track.
constexpr int64_t kCdSystemSectors = 1200;
constexpr int64_t kCdGapSectors = 225;
// DVD-5 and DVD-9 in 2048-byte sectors.
constexpr int64_t kDvd5Bytes = 2295104LL * 2048;
constexpr int64_t kDvd9Bytes = 4173824LL * 2048;
// The file systems and the IFO/BUP files of a small title set.
constexpr int64_t kDvdSystemBytes = 8LL << 20;
// What a program stream adds to its video and audio: pack and packet headers, the padding
// of the last packs, on a DVD the navigation packs (one 2048-byte pack per half second).
constexpr double kSvcdMuxShare = 0.04;
constexpr double kDvdMuxShare = 0.03;
constexpr double kDvdNavBytesPerSecond = 4096;
// The share of the disc the plan fills: a title's encode may land a little off its target.
constexpr double kAim = 0.98;

constexpr int kVcdVideoKbit = 1150;
constexpr int kSvcdMaxVideoKbit = 2516;
constexpr int kSvcdMinVideoKbit = 1000;
constexpr int kDvdMaxTotalKbit = 9800;
constexpr int kDvdMaxVideoKbit = 9000;
constexpr int kDvdMinVideoKbit = 1500;

// Bytes the streams of one title take at these rates.
int64_t TitleBytes(Format format, double seconds, int videoKbit, int audioKbit) {
    const double streams = (videoKbit + audioKbit) * 1000.0 / 8 * seconds;
    if (format == Format::Dvd)
        return int64_t(std::ceil(streams * (1 + kDvdMuxShare) + kDvdNavBytesPerSecond * seconds));
    return int64_t(std::ceil(streams * (1 + kSvcdMuxShare)));
}

}  // namespace

bool DiscNamed(const std::string& word, Disc* disc) {
    std::string w;
    for (char c : word)
        if (c != '-' && c != ' ')
            w += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const struct {
        const char* word;
        Disc disc;
    } words[] = {{"", Disc::None},       {"off", Disc::None},    {"cd650", Disc::Cd650},
                 {"cd700", Disc::Cd700}, {"cd800", Disc::Cd800}, {"dvd5", Disc::Dvd5},
                 {"dvd9", Disc::Dvd9}};
    for (const auto& e : words)
        if (w == e.word) {
            *disc = e.disc;
            return true;
        }
    return false;
}

const char* DiscWord(Disc disc) {
    switch (disc) {
        case Disc::Cd650:
            return "cd650";
        case Disc::Cd700:
            return "cd700";
        case Disc::Cd800:
            return "cd800";
        case Disc::Dvd5:
            return "dvd5";
        case Disc::Dvd9:
            return "dvd9";
        default:
            return "off";
    }
}

int64_t StreamBytes(Disc disc, Format format, int titles) {
    (void)format;
    int64_t sectors = 0;
    switch (disc) {
        case Disc::Cd650:
            sectors = kCd650Sectors;
            break;
        case Disc::Cd700:
            sectors = kCd700Sectors;
            break;
        case Disc::Cd800:
            sectors = kCd800Sectors;
            break;
        case Disc::Dvd5:
            return kDvd5Bytes - kDvdSystemBytes;
        case Disc::Dvd9:
            return kDvd9Bytes - kDvdSystemBytes;
        default:
            return 0;
    }
    sectors -= kCdSystemSectors + kCdGapSectors * std::max(titles, 1);
    return std::max<int64_t>(0, sectors) * kForm2Bytes;
}

Plan PlanFit(Disc disc, Format format, const std::vector<double>& titleSeconds, int audioKbit) {
    Plan p;
    p.capacityBytes = StreamBytes(disc, format, int(titleSeconds.size()));
    double total = 0;
    for (double s : titleSeconds)
        total += std::max(0.0, s);
    if (p.capacityBytes <= 0 || total <= 0)
        return p;
    const int maxVideo = format == Format::Svcd
                             ? kSvcdMaxVideoKbit
                             : std::min(kDvdMaxVideoKbit, kDvdMaxTotalKbit - audioKbit);
    const int minVideo = format == Format::Svcd ? kSvcdMinVideoKbit : kDvdMinVideoKbit;
    // A Video CD's stream is written at its fixed rate, 75 sectors a second: only whether
    // the minutes fit.
    if (format == Format::Vcd) {
        const int64_t sectors = p.capacityBytes / kForm2Bytes;
        int64_t used = 0;
        for (double s : titleSeconds) {
            const int64_t title = int64_t(std::ceil(std::max(0.0, s) * 75));
            used += title;
            p.titleBytes.push_back(title * kForm2Bytes);
        }
        if (used > sectors) {
            p.titleBytes.clear();
            p.minutesTooMany = int(std::ceil((used - sectors) / 75.0 / 60));
            return p;
        }
        p.videoKbit = kVcdVideoKbit;
        p.plannedBytes = used * kForm2Bytes;
        p.fillPerMille = int(used * 1000 / sectors);
        p.ok = true;
        return p;
    }
    const double budget = p.capacityBytes * kAim;
    // the rate that fills the budget: the titles cost fixed + perKbit * rate bytes
    const double fixed = double(TitleBytes(format, total, 0, audioKbit));
    const double perKbit = (double(TitleBytes(format, total, 1000, audioKbit)) - fixed) / 1000;
    const int fill = int(std::floor((budget - fixed) / perKbit));
    if (fill < minVideo) {
        // the minutes that fit at the lowest rate, and how many more there are
        const double perSecond = double(TitleBytes(format, 36000, minVideo, audioKbit)) / 36000;
        const double fitting = std::floor(budget / perSecond);
        p.minutesTooMany = int(std::ceil((total - fitting) / 60));
        p.minutesTooMany = std::max(p.minutesTooMany, 1);
        return p;
    }
    p.videoKbit = std::min(fill, maxVideo);
    for (double s : titleSeconds) {
        const int64_t bytes = TitleBytes(format, std::max(0.0, s), p.videoKbit, audioKbit);
        p.titleBytes.push_back(bytes);
        p.plannedBytes += bytes;
    }
    p.fillPerMille = int(p.plannedBytes * 1000 / p.capacityBytes);
    p.ok = true;
    return p;
}

int MeterPercent(const Plan& plan, const std::vector<double>& titleSeconds) {
    if (plan.ok)
        return (plan.fillPerMille + 5) / 10;
    double total = 0;
    for (double s : titleSeconds)
        total += std::max(s, 0.0);
    if (total <= 0)
        return 0;
    // the minutes that fit are the disc's 100 %
    const double fitting = total - plan.minutesTooMany * 60.0;
    if (fitting <= 0)
        return 999;
    return std::min(999, int(std::ceil(total * 100 / fitting)));
}

}  // namespace disc_fit
