/*
 * Turns the list of sources into JSON text and back, and moves that text to and from the disk.
 * SourceListText builds one object per row through RowObject; ReadSourceList loads the file and
 * hands it to ParseSourceList, which checks each row with ReadRow and accepts the list as a whole
 * or not at all. The key names in RowObject and ReadRow have to agree, because a missing key is
 * mostly not an error but leaves the default. Writing goes through a temporary file, and
 * SetAsideSourceList moves a list out of the way under a free name.
 */
#include "ui/main/SourceListFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Written to each list and required on reading: a list with another number, or with none, is
// reported as damaged.
constexpr int kFormat = 1;

// A file name on Linux is bytes and need not be valid UTF-8, while a JSON string must be text. The
// conversion there and back shows whether anything was lost: the single byte 0xFF comes back as a
// replacement character, differs, and is stored as {"base64": "/w=="}.
QJsonValue Bytes(const std::string& s) {
    const QByteArray raw(s.data(), static_cast<qsizetype>(s.size()));
    const QString text = QString::fromUtf8(raw);
    if (text.toUtf8() == raw)
        return text;
    return QJsonObject{{QStringLiteral("base64"), QString::fromLatin1(raw.toBase64())}};
}

// Takes both forms that Bytes writes. Broken base64 is refused instead of being decoded as far as
// it goes, since a shortened path would name another file.
bool ReadBytes(const QJsonValue& v, std::string& out) {
    if (v.isString()) {
        const QByteArray b = v.toString().toUtf8();
        out.assign(b.constData(), static_cast<size_t>(b.size()));
        return true;
    }
    if (v.isObject() && v.toObject().value(QStringLiteral("base64")).isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            v.toObject().value(QStringLiteral("base64")).toString().toLatin1(),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return false;
        out.assign(decoded.decoded.constData(), static_cast<size_t>(decoded.decoded.size()));
        return true;
    }
    return v.isUndefined();  // a missing text keeps its default
}

// A field that is missing keeps its default; one of the wrong kind makes the file damaged.
bool ReadInt(const QJsonObject& o, const char* key, int& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isDouble())
        return false;
    out = v.toInt();
    return true;
}
bool ReadInt64(const QJsonObject& o, const char* key, int64_t& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isDouble() && !v.isString())
        return false;
    // Written as text: a double does not hold every nanosecond count.
    bool ok = true;
    out = v.isString() ? v.toString().toLongLong(&ok) : static_cast<int64_t>(v.toDouble());
    return ok;
}
bool ReadUint(const QJsonObject& o, const char* key, uint32_t& out) {
    // Starting from the present value lets a missing key pass through ReadInt64 unchanged. The
    // range is checked in 64 bits, before the cast could cut a negative or too large number into a
    // plausible one.
    int64_t v = out;
    if (!ReadInt64(o, key, v) || v < 0 || v > 0xffffffffLL)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}
// A trim point: "<key>Ms" in milliseconds; a list written before it held whole seconds under
// "<key>", which keep their meaning.
bool ReadTrim(const QJsonObject& o, const char* key, uint32_t& outMs) {
    // The newer key wins when both are there. An older list with "trimStart" 90 and no
    // "trimStartMs" gives 90000. At most 4294967 seconds are accepted, as one more would overflow
    // 32 bits when multiplied by 1000.
    const std::string msKey = std::string(key) + "Ms";
    if (o.contains(QLatin1String(msKey.c_str())))
        return ReadUint(o, msKey.c_str(), outMs);
    uint32_t seconds = outMs / 1000u;
    if (!ReadUint(o, key, seconds) || seconds > UINT32_MAX / 1000u)
        return false;
    outMs = seconds * 1000u;
    return true;
}
bool ReadText(const QJsonObject& o, const char* key, std::string& out) {
    return ReadBytes(o.value(QLatin1String(key)), out);
}

// Fills a fixed text cell. At most N - 1 bytes are copied over zeros, so the cell always ends with
// a zero byte; a longer text is cut at that byte, which can fall inside a UTF-8 character.
template <size_t N>
void CopyCell(char (&cell)[N], const std::string& s) {
    std::memset(cell, 0, N);
    std::memcpy(cell, s.data(), std::min(s.size(), N - 1));
}

// Builds the JSON of one row. The sizes, times and other 64-bit or unsigned values are written as
// decimal text, the plain int fields as JSON numbers; ReadInt refuses text, so a field cannot
// change from one form to the other on this side alone.
QJsonObject RowObject(const CSavedRow& row) {
    const CSourceItem& it = row.item;
    QJsonObject o;
    o.insert(QStringLiteral("path"), Bytes(it.path));
    o.insert(QStringLiteral("checked"), row.checked);
    o.insert(QStringLiteral("size"), QString::number(row.size));
    o.insert(QStringLiteral("modified"), QString::number(row.modifiedNs));
    o.insert(QStringLiteral("duration"), QString::number(it.duration));
    o.insert(QStringLiteral("trimStartMs"), QString::number(it.trimStart));
    o.insert(QStringLiteral("trimEndMs"), QString::number(it.trimEnd));
    o.insert(QStringLiteral("videoCodec"), Bytes(it.videoCodec));
    o.insert(QStringLiteral("frameRate"), it.frameRate);
    o.insert(QStringLiteral("videoBitrate"), it.videoBitrate);
    o.insert(QStringLiteral("width"), it.width);
    o.insert(QStringLiteral("height"), it.height);
    o.insert(QStringLiteral("sampleAspectNum"), it.sampleAspectNum);
    o.insert(QStringLiteral("sampleAspectDen"), it.sampleAspectDen);
    o.insert(QStringLiteral("audioCodec"), Bytes(it.audioCodec));
    o.insert(QStringLiteral("audioBitrate"), it.audioBitrate);
    o.insert(QStringLiteral("sampleRate"), it.sampleRate);
    o.insert(QStringLiteral("channels"), it.channels);
    o.insert(QStringLiteral("subtitleFile"), Bytes(it.subtitleFile));
    o.insert(QStringLiteral("subtitleCodePage"), Bytes(it.subtitleCodePage));
    o.insert(QStringLiteral("subtitleFont"), Bytes(it.subtitleFont));
    o.insert(QStringLiteral("subtitleCharset"), it.subtitleCharset);
    o.insert(QStringLiteral("subtitleTextScale"), it.subtitleTextScale);
    o.insert(QStringLiteral("audioTrack"), it.audioTrack);
    o.insert(QStringLiteral("subtitleTrack"), it.subtitleTrack);
    // The key and the member have different names; lists already saved use this key, and ReadRow
    // looks for it.
    o.insert(QStringLiteral("useDecodeScript"), it.useDirectShow);
    o.insert(QStringLiteral("subtitleUse"), it.subtitleUse);
    if (!it.subtitleLanguage.empty())
        o.insert(QStringLiteral("subtitleLanguage"), Bytes(it.subtitleLanguage));
    QJsonArray tracks;
    for (int i = 0; i < it.UsedTracks(); ++i) {
        const CTrackInfo& t = it.tracks[i];
        tracks.append(QJsonObject{{QStringLiteral("kind"), t.kind},
                                  {QStringLiteral("streamId"), t.streamId},
                                  {QStringLiteral("language"), Bytes(t.language)},
                                  {QStringLiteral("name"), Bytes(t.name)}});
    }
    o.insert(QStringLiteral("tracks"), tracks);
    if (!row.statusKey.empty())
        o.insert(QStringLiteral("statusKey"), Bytes(row.statusKey));
    if (!row.statusText.empty())
        o.insert(QStringLiteral("statusText"), Bytes(row.statusText));
    // With result 0 the reason, details and code are not written, even if they hold text, and read
    // back as their defaults.
    if (row.result != 0) {
        o.insert(QStringLiteral("result"), row.result);
        o.insert(QStringLiteral("reason"), Bytes(row.reason));
        o.insert(QStringLiteral("details"), Bytes(row.details));
        o.insert(QStringLiteral("code"), Bytes(row.code));
    }
    if (row.inBatch)
        o.insert(QStringLiteral("inBatch"), true);
    return o;
}

// Fills one row and tells whether it can be used. After the first failure the && chain skips the
// remaining reads, so a refused row may be half filled and must be thrown away, as ParseSourceList
// does. The path is the one field that has to be there.
bool ReadRow(const QJsonObject& o, CSavedRow& row) {
    CSourceItem& it = row.item;
    bool ok = ReadText(o, "path", it.path) && !it.path.empty();
    const QJsonValue checked = o.value(QStringLiteral("checked"));
    ok = ok && (checked.isBool() || checked.isUndefined());
    // A row without the key counts as ticked; a value of another kind has already made ok false.
    row.checked = checked.toBool(true);
    ok = ok && ReadInt64(o, "size", row.size) && ReadInt64(o, "modified", row.modifiedNs);
    ok = ok && ReadUint(o, "duration", it.duration) && ReadTrim(o, "trimStart", it.trimStart) &&
         ReadTrim(o, "trimEnd", it.trimEnd);
    ok = ok && ReadText(o, "videoCodec", it.videoCodec) &&
         ReadText(o, "audioCodec", it.audioCodec) && ReadText(o, "subtitleFile", it.subtitleFile) &&
         ReadText(o, "subtitleCodePage", it.subtitleCodePage) &&
         ReadText(o, "subtitleFont", it.subtitleFont);
    const QJsonValue rate = o.value(QStringLiteral("frameRate"));
    ok = ok && (rate.isDouble() || rate.isUndefined());
    it.frameRate = rate.toDouble(0);
    ok = ok && ReadInt(o, "videoBitrate", it.videoBitrate) && ReadInt(o, "width", it.width) &&
         ReadInt(o, "height", it.height) && ReadInt(o, "sampleAspectNum", it.sampleAspectNum) &&
         ReadInt(o, "sampleAspectDen", it.sampleAspectDen) &&
         ReadInt(o, "audioBitrate", it.audioBitrate) && ReadInt(o, "sampleRate", it.sampleRate) &&
         ReadInt(o, "channels", it.channels) && ReadInt(o, "subtitleCharset", it.subtitleCharset) &&
         ReadInt(o, "subtitleTextScale", it.subtitleTextScale) &&
         ReadInt(o, "audioTrack", it.audioTrack) && ReadInt(o, "subtitleTrack", it.subtitleTrack) &&
         ReadInt(o, "useDecodeScript", it.useDirectShow);
    // Checked against its range here, so that no value outside the known choices gets into a row
    // from an edited or damaged file.
    ok = ok && ReadInt(o, "subtitleUse", it.subtitleUse) && it.subtitleUse >= 0 &&
         it.subtitleUse <= CSourceItem::TrackWhereTaken &&
         ReadText(o, "subtitleLanguage", it.subtitleLanguage);
    // A trim outside the source would give the converter a span that wraps round.
    ok = ok && it.duration <= UINT32_MAX / 1000u && it.trimStart <= it.trimEnd &&
         it.trimEnd <= it.DurationMs();
    const QJsonValue tracks = o.value(QStringLiteral("tracks"));
    ok = ok && (tracks.isArray() || tracks.isUndefined());
    const QJsonArray list = tracks.toArray();
    // The loop below indexes it.tracks with i, so a list longer than kMaxTracks must be refused
    // before it starts.
    ok = ok && list.size() <= kMaxTracks;
    for (qsizetype i = 0; ok && i < list.size(); ++i) {
        const QJsonObject t = list.at(i).toObject();
        CTrackInfo& info = it.tracks[i];
        std::string language, name;
        // An entry that is no object has turned into an empty one in t, which would pass as a
        // track with missing fields; the test on the list's own entry catches it. A track of kind
        // 0 refuses the row.
        ok = list.at(i).isObject() && ReadInt(t, "kind", info.kind) && info.kind != 0 &&
             ReadInt(t, "streamId", info.streamId) && ReadText(t, "language", language) &&
             ReadText(t, "name", name);
        CopyCell(info.language, language);
        CopyCell(info.name, name);
    }
    ok = ok && ReadText(o, "statusKey", row.statusKey) &&
         ReadText(o, "statusText", row.statusText) && ReadInt(o, "result", row.result) &&
         row.result >= 0 && ReadText(o, "reason", row.reason) &&
         ReadText(o, "details", row.details) && ReadText(o, "code", row.code);
    const QJsonValue inBatch = o.value(QStringLiteral("inBatch"));
    ok = ok && (inBatch.isBool() || inBatch.isUndefined());
    row.inBatch = inBatch.toBool(false);
    return ok;
}

}  // namespace

// Puts the list beside the settings file: "conf/app.ini" gives "conf/sourcelist.json". Without a
// slash the result is the bare name, relative to the current folder.
std::string SourceListPath(const std::string& settingsFile) {
    const size_t slash = settingsFile.rfind('/');
    return (slash == std::string::npos ? std::string() : settingsFile.substr(0, slash + 1)) +
           "sourcelist.json";
}

std::string SourceListText(const CSavedList& list) {
    QJsonObject top;
    top.insert(QStringLiteral("format"), kFormat);
    top.insert(QStringLiteral("clean"), list.clean);
    // Left out when empty; the reader turns a missing key into an empty string again.
    if (!list.batch.empty())
        top.insert(QStringLiteral("batch"), QString::fromStdString(list.batch));
    QJsonArray rows;
    for (const CSavedRow& row : list.rows)
        rows.append(RowObject(row));
    top.insert(QStringLiteral("rows"), rows);
    const QByteArray text = QJsonDocument(top).toJson(QJsonDocument::Indented);
    return std::string(text.constData(), static_cast<size_t>(text.size()));
}

// Reads into a list of its own and assigns it at the very end, so the caller's list is untouched
// unless the result is Read. One bad row refuses the whole text. The caller may pass null for why.
ListReadResult ParseSourceList(const std::string& text, CSavedList& list, std::string* why) {
    auto damaged = [why](const std::string& reason) {
        if (why)
            *why = reason;
        return ListReadResult::Damaged;
    };
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    // An empty text, such as a file of zero bytes, is a parse error as well and ends here.
    if (error.error != QJsonParseError::NoError)
        return damaged(error.errorString().toStdString() + " at byte " +
                       std::to_string(error.offset));
    const QJsonObject top = doc.object();
    if (!doc.isObject() || top.value(QStringLiteral("format")).toInt(0) != kFormat ||
        !top.value(QStringLiteral("rows")).isArray())
        return damaged("not a source list of this program");
    CSavedList read;
    read.clean = top.value(QStringLiteral("clean")).toBool(false);
    read.batch = top.value(QStringLiteral("batch")).toString().toStdString();
    const QJsonArray rows = top.value(QStringLiteral("rows")).toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        CSavedRow row;
        if (!rows.at(i).isObject() || !ReadRow(rows.at(i).toObject(), row))
            return damaged("row " + std::to_string(i + 1) + " does not read");
        // Rows keep the order of the file; the number in the message above counts from 1.
        read.rows.push_back(row);
    }
    list = read;
    return ListReadResult::Read;
}

// Missing is returned only when there is no such file, so a caller can tell a first start from
// trouble. Other failures to open or read, a denied permission for instance, come back as Damaged
// with the system's message.
ListReadResult ReadSourceList(const std::string& path, CSavedList& list, std::string* why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ListReadResult::Missing;
        if (why)
            *why = std::strerror(errno);
        return ListReadResult::Damaged;
    }
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    // A read interrupted by a signal is tried again. The loop ends with n at 0 at the end of the
    // file, or below 0 on a real error.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    // errno is saved before the close, which may overwrite it.
    const int readError = n < 0 ? errno : 0;
    ::close(fd);
    if (readError != 0) {
        if (why)
            *why = std::strerror(readError);
        return ListReadResult::Damaged;
    }
    return ParseSourceList(text, list, why);
}

// Writes the text under a temporary name in the same folder and renames it over the list, which
// replaces the old one in a single step. The same folder matters: rename does not work across file
// systems. On failure the temporary file is removed and the old list stays as it was.
bool WriteSourceList(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    // Only the user may read the file, as it holds paths. A symbolic link under the temporary name
    // makes the open fail instead of being written through.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // write may take fewer bytes than asked, and done moves on by what it took: of 100 bytes
        // with 60 written, the next turn offers 40. A return of 0 counts as a failure, or the loop
        // could run forever.
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // On the disk before it takes the list's name: a crash of the machine leaves the old list
    // or the new one.
    ok = ok && ::fsync(fd) == 0;
    // close stands on the left so that it runs even when ok is already false; its own failure
    // counts too, since it can report a late write error.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

// Moves the list to the first free name: ".damaged", then ".damaged-2", up to ".damaged-99". If
// all are taken or the rename fails, the list is deleted instead and the empty result tells that
// no copy was kept.
std::string SetAsideSourceList(const std::string& path) {
    for (int n = 1; n < 100; ++n) {
        const std::string to =
            path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        struct stat st;
        // lstat looks at the name itself, so a link that points nowhere still counts as taken and
        // is not replaced by the rename.
        if (lstat(to.c_str(), &st) == 0)
            continue;
        if (std::rename(path.c_str(), to.c_str()) == 0)
            return to;
        break;
    }
    std::remove(path.c_str());
    return std::string();
}

// Gives the size and the time of the last change, by which a file can later be compared with its
// saved row. stat follows links, so a link to a regular file passes; a folder or device does not.
// On false both outputs are left alone.
bool SourceFileStamp(const std::string& path, int64_t& size, int64_t& modifiedNs) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<int64_t>(st.st_size);
    // Seconds and nanoseconds in one count: 2 s and 500 ns become 2000000500. The cast comes first
    // so that the product is worked out in 64 bits.
    modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}
