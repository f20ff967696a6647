/*
 * Reads an INI file into an ordered list of lines, looks values up or changes them there, and
 * writes the list back. Each line keeps its raw text beside the parsed section, key and value:
 * lookups use the parsed fields, output uses the raw text, so an edit has to update both. The free
 * functions at the end build a fresh document per call, load it, then query it or set one key and
 * save. Saving prefers a temporary file renamed over the target, so readers see either the old or
 * the new content.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/Folders.h"

namespace platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Names are compared case-insensitively in ASCII only: UTF-8 multi-byte letters stay as
// they are, which is what a byte-oriented file format can promise.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string Unquote(const std::string& v) {
    // The size check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        return v.substr(1, v.size() - 2);
    return v;
}

bool HasLineBreak(const std::string& s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the bytes, so the next round continues from where this one
        // stopped.
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool IniDocument::Load(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        // Parsing empty text drops whatever the document held from an earlier load, so a failed
        // read never leaves old entries behind.
        Parse("");
        return false;
    }
    Parse(text);
    return true;
}

void IniDocument::Parse(const std::string& text) {
    lines_.clear();
    eol_ = "\n";
    bom_.clear();
    size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bom_ = text.substr(0, 3);
        pos = 3;
    }
    // The first line that ends in a line feed settles the style for the whole file: with "a\n"
    // followed by "b\r\n", both lines are written back with "\n".
    bool eolDecided = false;
    std::string section;
    bool inSection = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string raw = text.substr(pos, end - pos);
        // Every carriage return before the line feed belongs to the line end: keeping any of
        // them in the line would make each write take one more away (writes are stable).
        if (!raw.empty() && raw.back() == '\r') {
            while (!raw.empty() && raw.back() == '\r')
                raw.pop_back();
            if (!eolDecided)
                eol_ = "\r\n";
        }
        if (nl != std::string::npos)
            eolDecided = true;
        pos = nl == std::string::npos ? text.size() : nl + 1;

        Line line;
        line.raw = raw;
        std::string t = Trim(raw);
        if (!t.empty() && t[0] == '[') {
            size_t close = t.find(']');
            // For "[ab] x" the bracket is at 3, so two characters from index 1 give "ab"; without
            // a closing bracket the rest of the line is the name.
            section = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = true;
            line.header = true;
        } else if (inSection && !t.empty() && t[0] != ';') {
            // Only the first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". A line
            // without '=' or with an empty key stays as raw text only.
            size_t eq = t.find('=');
            if (eq != std::string::npos) {
                std::string key = Trim(t.substr(0, eq));
                if (!key.empty()) {
                    line.entry = true;
                    line.key = key;
                    line.value = Unquote(Trim(t.substr(eq + 1)));
                }
            }
        }
        line.section = section;
        lines_.push_back(std::move(line));
    }
}

std::string IniDocument::Text() const {
    std::string out = bom_;
    for (const Line& l : lines_) {
        // Each line gets a line end, so a last line that had none in the file gains one when
        // written.
        out += l.raw;
        out += eol_;
    }
    return out;
}

bool IniDocument::Save(const std::string& path) const {
    const std::string text = Text();
    // Keep the mode of an existing file; a new settings file is private to its user.
    mode_t mode = 0600;
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;

    // The temporary file sits in the target's own folder because rename cannot cross file systems;
    // the process id keeps two running processes from picking the same name.
    std::string tmp = path + ".tmp" + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        // The data is flushed to disk before the rename, so the new name should not come to point
        // at content that was never stored.
        bool ok = WriteAll(fd, text) && fsync(fd) == 0;
        // close stands first in the condition so that the descriptor is released even when writing
        // failed.
        ok = close(fd) == 0 && ok;
        if (ok && rename(tmp.c_str(), path.c_str()) == 0)
            return true;
        // Once the temporary file could be created, a failure ends here with the target untouched;
        // the in-place rewrite below is only for when it could not be created.
        unlink(tmp.c_str());
        return false;
    }
    // A folder we may not create files in can still hold a file we may write: rewrite it
    // in place then (never creating it, never through a symbolic link).
    fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, text);
    ok = close(fd) == 0 && ok;
    return ok;
}

// The pointer refers into the line list, so it must not be used after the document is parsed
// again, changed or destroyed.
const std::string* IniDocument::Find(const std::string& section, const std::string& key) const {
    for (const Line& l : lines_) {
        if (l.entry && SameName(l.section, section) && SameName(l.key, key))
            return &l.value;
    }
    return nullptr;
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& l : lines_) {
        if (!l.header)
            continue;
        bool seen = false;
        for (const std::string& n : names) {
            if (SameName(n, l.section)) {
                seen = true;
                break;
            }
        }
        if (!seen)
            names.push_back(l.section);
    }
    return names;
}

bool IniDocument::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
    // A name or value that would end the line, open a section or hide the key behind a
    // comment would change other entries of the file: refuse it.
    std::string k = Trim(key);
    std::string s = Trim(section);
    // Line breaks are looked for in the untrimmed arguments, since Trim removes only blanks and
    // tabs and the value goes into the raw line as given. The first character is tested on the
    // trimmed key, which is what Parse would see.
    if (k.empty() || HasLineBreak(key) || HasLineBreak(section) || HasLineBreak(value) ||
        k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';' ||
        s.find(']') != std::string::npos)
        return false;

    Line entry;
    entry.section = s;
    entry.entry = true;
    entry.key = k;
    // The stored value is cleaned just as Parse would do it, so Find returns the same before
    // saving and after reloading, while the raw line keeps quotes and outer blanks.
    entry.value = Unquote(Trim(value));
    entry.raw = k + "=" + value;

    size_t header = std::string::npos;  // first header of the section
    // The search covers the whole file before anything is inserted, so a key in a later block of a
    // repeated section is replaced there instead of being added twice.
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        if (l.entry && SameName(l.section, s) && SameName(l.key, k)) {
            // keep the key's spelling as the file has it
            entry.section = l.section;
            entry.key = l.key;
            entry.raw = l.key + "=" + value;
            // The whole line is replaced, including its spacing: "  Key = 1" set to 2 becomes
            // "Key=2".
            l = entry;
            return true;
        }
        if (l.header && header == std::string::npos && SameName(l.section, s))
            header = i;
    }
    if (header != std::string::npos) {
        // after the last entry of the section's first block, so that comments and blank
        // lines before the next header stay where they are
        size_t at = header;
        // With a header at 0, an entry at 1, a blank line at 2 and the next header at 3, the new
        // entry lands at index 2. A section without entries gets it directly below its header.
        for (size_t i = header + 1; i < lines_.size() && !lines_[i].header; ++i)
            if (lines_[i].entry)
                at = i;
        entry.section = lines_[header].section;
        lines_.insert(lines_.begin() + static_cast<long>(at) + 1, entry);
        return true;
    }
    // A blank line separates the new section from earlier text, unless the document is empty or
    // already ends in a blank line.
    if (!lines_.empty() && !Trim(lines_.back().raw).empty()) {
        Line blank;
        blank.section = lines_.back().section;
        lines_.push_back(blank);
    }
    Line head;
    head.raw = "[" + s + "]";
    head.section = s;
    head.header = true;
    lines_.push_back(head);
    lines_.push_back(entry);
    return true;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file,
                                    size_t maxChars) {
    IniDocument doc;
    doc.Load(file);
    const std::string* v = doc.Find(section, key);
    std::string out = v ? *v : def;
    if (out.size() > maxChars) {
        // The limit counts bytes. Cutting "aé" (61 C3 A9) to 2 finds the continuation byte A9 at
        // index 2, steps back to C3 and keeps just "a".
        size_t cut = maxChars;
        // never leave half of a UTF-8 character behind
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& file) {
    IniDocument doc;
    doc.Load(file);
    const std::string* v = doc.Find(section, key);
    // An empty value yields the default, but one without leading digits, such as "abc", yields 0.
    if (!v || v->empty())
        return def;
    return LeadingInt(*v);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& file) {
    IniDocument doc;
    doc.Load(file);
    if (!doc.Set(section, key, value))
        return false;
    return doc.Save(file);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file) {
    IniDocument doc;
    doc.Load(file);
    return doc.SectionNames();
}

int LeadingInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Capping at one above INT_MAX inside the loop keeps long digit strings from overflowing,
        // yet leaves room for INT_MIN: "-2147483648" reaches 2147483648 and is then negated, while
        // the same digits without a sign are lowered to INT_MAX below.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v);
}

}  // namespace platform
