#include "profiles/ProfileDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/Folders.h"
#include "platform/IniFile.h"

// Printable, and of no meaning: it only keeps the shipped database from being read as text.
const char kProfileKey[8] = "Vc7#kQz";

namespace {

constexpr size_t kKeyLength = 7;

// Bounds a text the way the fixed buffers do, without splitting a UTF-8 character.
std::string Cut(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

// Writes without following a symbolic link planted at the path (the copy goes into a folder
// that other code also writes to).
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

void CopyField(char* field, size_t size, const std::string* value, size_t readLimit) {
    if (!value)
        return;  // missing key: the field stays zero
    // The reader's buffer bounds the value first, then the field bounds what is kept.
    CopyCell(field, size, Cut(*value, readLimit));
}

template <int N>
void ReadTextList(const platform::IniDocument& doc, const std::string& section, const char* key,
                  TextList<N>& list) {
    const std::string* v = doc.Find(section, key);
    if (v && !v->empty())
        ParseTextList(Cut(*v, 2047), list);
}

template <int N>
void ReadNumberList(const platform::IniDocument& doc, const std::string& section, const char* key,
                    NumberList<N>& list) {
    const std::string* v = doc.Find(section, key);
    if (v && !v->empty())
        ParseNumberList(Cut(*v, 2047), list);
}

int32_t ReadFlag(const platform::IniDocument& doc, const std::string& section, const char* key) {
    const std::string* v = doc.Find(section, key);
    return (v && v->compare(0, 3, "yes") == 0) ? 1 : 0;
}

}  // namespace

std::string DescrambleBytes(const std::string& bytes, const char* key) {
    std::string out(bytes.size(), '\0');
    size_t k = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c;
        if (k < kKeyLength) {
            c = key[k];
            ++k;
        } else {
            // After the seventh character the first one serves twice in a row.
            c = key[0];
            k = 0;
        }
        out[i] = static_cast<char>(bytes[i] ^ c);
    }
    return out;
}

bool DescrambleFile(const std::string& inPath, const char* key, const std::string& outPath,
                    std::string* errorText) {
    std::string bytes;
    if (!platform::ReadWholeFile(inPath, bytes)) {
        if (errorText)
            *errorText = "cannot open in-file.\n";
        return false;
    }
    if (outPath.empty() || !WriteWholeFile(outPath, DescrambleBytes(bytes, key))) {
        if (errorText)
            *errorText = "cannot open or create out-file.\n";
        return false;
    }
    return true;
}

int ReadSectionNames(std::vector<std::string>& names, const std::string& filePath) {
    platform::IniDocument doc;
    doc.Load(filePath);
    names.clear();
    for (const auto& name : doc.SectionNames())
        names.push_back(Cut(name, 259));
    return static_cast<int>(names.size());
}

std::vector<std::string> SplitBracedList(const std::string& value, int maxItems, bool* found) {
    std::vector<std::string> items;
    size_t brace = value.find('{');
    if (found)
        *found = brace != std::string::npos;
    if (brace == std::string::npos)
        return items;
    std::string current;
    for (size_t i = brace + 1;; ++i) {
        bool end = i >= value.size() || value[i] == '}';
        if (end || value[i] == ',') {
            if (static_cast<int>(items.size()) < maxItems)
                items.push_back(Cut(current, 31));
            current.clear();
            if (end)
                break;
        } else {
            current += value[i];
        }
    }
    return items;
}

int32_t ItemToInt(const std::string& item) {
    size_t i = 0;
    while (i < item.size() && (item[i] == ' ' || item[i] == '\t' || item[i] == '\n' ||
                               item[i] == '\r' || item[i] == '\v' || item[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < item.size() && (item[i] == '+' || item[i] == '-'))
        negative = item[i++] == '-';
    long long n = 0;
    for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
        n = n * 10 + (item[i] - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int32_t>(n);
}

void ReadProfiles(const std::string& plainPath, CProfileTable& table,
                  std::vector<std::string>& sectionNames) {
    std::string text;
    platform::ReadWholeFile(plainPath,
                            text);  // a missing file reads as empty, as the INI reading does
    ReadProfilesFromText(text, table, sectionNames);
}

void ReadProfilesFromText(const std::string& plainText, CProfileTable& table,
                          std::vector<std::string>& sectionNames) {
    platform::IniDocument doc;
    doc.Parse(plainText);  // parsed once; every key below is answered from memory
    sectionNames.clear();
    for (const auto& name : doc.SectionNames())
        sectionNames.push_back(Cut(name, 259));
    // The table has room for 64 profiles; later sections are left out, names included, so
    // that the names and the choices stay parallel to the profiles.
    if (sectionNames.size() > static_cast<size_t>(kMaxProfiles))
        sectionNames.resize(kMaxProfiles);
    table.profiles.assign(sectionNames.size(), CProfile());
    for (size_t i = 0; i < sectionNames.size(); ++i) {
        const std::string& sec = sectionNames[i];
        CProfile& p = table.profiles[i];
        CopyCell(p.sectionName, sizeof p.sectionName, sec);
        CopyField(p.profile_shortname, sizeof p.profile_shortname,
                  doc.Find(sec, "profile_shortname"), 2047);
        CopyField(p.file_extname, sizeof p.file_extname, doc.Find(sec, "file_extname"), 2047);
        ReadTextList(doc, sec, "video_codec", p.video_codec);
        ReadTextList(doc, sec, "video_quality", p.video_quality);
        ReadNumberList(doc, sec, "video_bitrate", p.video_bitrate);
        ReadNumberList(doc, sec, "video_qscale", p.video_qscale);
        ReadTextList(doc, sec, "video_size", p.video_size);
        ReadNumberList(doc, sec, "video_width", p.video_width);
        ReadNumberList(doc, sec, "video_height", p.video_height);
        ReadTextList(doc, sec, "video_frame", p.video_frame);
        ReadTextList(doc, sec, "video_aspect", p.video_aspect);
        ReadTextList(doc, sec, "video_tvtype", p.video_tvtype);
        ReadTextList(doc, sec, "audio_codec", p.audio_codec);
        ReadTextList(doc, sec, "audio_quality", p.audio_quality);
        ReadNumberList(doc, sec, "audio_bitrate", p.audio_bitrate);
        ReadTextList(doc, sec, "audio_sample", p.audio_sample);
        p.flag_onlyaudio = ReadFlag(doc, sec, "flag_onlyaudio");
        p.flag_psp = ReadFlag(doc, sec, "flag_psp");
        CopyField(p.command1, sizeof p.command1, doc.Find(sec, "command1"), 1023);
        CopyField(p.command2, sizeof p.command2, doc.Find(sec, "command2"), 1023);
        CopyField(p.joincmd, sizeof p.joincmd, doc.Find(sec, "joincmd"), 255);
    }
}

bool LoadProfileDatabase(const std::string& programFolder, const std::string& /*tempFolder*/,
                         CProfileTable& table, std::vector<std::string>& sectionNames,
                         std::string* errorText) {
    // Descrambled in memory: a copy in a file of a fixed name would be shared by two copies
    // starting at the same moment, and one of them could read it half written.
    std::string scrambled;
    if (!platform::ReadWholeFile(programFolder + "dsp_data.dll", scrambled)) {
        if (errorText)
            *errorText = "cannot open in-file.\n";
        return false;
    }
    ReadProfilesFromText(DescrambleBytes(scrambled, kProfileKey), table, sectionNames);
    return true;
}
