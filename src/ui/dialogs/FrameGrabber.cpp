/*
 * Fetches single pictures of a video by running venc as a child process and reading PNG records
 * from its standard output. Each slot works independently and holds its own process, request and
 * buffer. In the one-shot mode Request starts a child per picture and Finished reads its whole
 * output; in the persistent mode SendNext writes requests to a server that stays up, and
 * ServerOutput cuts the replies out of a growing buffer. Both modes decode with ParseRecords and
 * report through FrameReady or FrameFailed. Everything is driven by QProcess signals, so nothing
 * here waits for a child.
 */
#include "ui/dialogs/FrameGrabber.h"

#include <QProcess>

namespace {

// Seconds in the C form ("12.345") whatever the window's locale.
QString SecondsText(uint32_t ms) {
    // The milliseconds are padded to three digits: 12045 gives "12.045", where an unpadded
    // remainder would read "12.45".
    return QStringLiteral("%1.%2").arg(ms / 1000u).arg(ms % 1000u, 3, 10, QLatin1Char('0'));
}

}  // namespace

// A slot count of zero or less still gives one slot.
CFrameGrabber::CFrameGrabber(const QString& venc, const QString& source, QSize box, int slotCount,
                             QObject* parent, bool persistent)
    : QObject(parent),
      venc_(venc),
      source_(source),
      box_(box),
      persistent_(persistent),
      slots_(static_cast<size_t>(slotCount > 0 ? slotCount : 1)) {}

CFrameGrabber::~CFrameGrabber() {
    for (Slot& s : slots_) {
        if (s.server) {
            // Disconnected first, so that a child ending later cannot call into a grabber that is
            // gone.
            s.server->disconnect(this);
            s.server->closeWriteChannel();  // ends the server when it is between pictures
            Drop(s.server);
            s.server = nullptr;
        }
        if (s.process) {
            s.process->disconnect(this);
            Drop(s.process);
            s.process = nullptr;
        }
    }
}

// A server that is merely waiting for work does not count as busy; only a request sent or queued
// does. An unknown slot is never busy.
bool CFrameGrabber::Busy(int slot) const {
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size())
        return false;
    const Slot& s = slots_[static_cast<size_t>(slot)];
    return s.process != nullptr || s.inFlight || s.hasPending;
}

// A superseded child is ended and forgotten: it deletes itself once it has gone, and the
// window never waits for it.
void CFrameGrabber::Drop(QProcess* process) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A process that failed to start never emits finished, so it needs its own way to be deleted.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             process->deleteLater();
                     });
    // As a child object the process would be destroyed together with the grabber, and QProcess's
    // destructor blocks until a running program has ended.
    process->setParent(nullptr);
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    else
        process->kill();
}

void CFrameGrabber::Request(int slot, uint32_t ms, bool exact) {
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size())
        return;
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (persistent_) {
        // The slot remembers one waiting request, the newest. With 1000 ms in flight, requests for
        // 2000 and then 3000 leave only 3000 to be sent next, and 2000 gets no signal at all.
        s.hasPending = true;
        s.pendingMs = ms;
        s.pendingExact = exact;
        if (!s.inFlight)
            SendNext(slot);
        return;
    }
    // In the one-shot mode a new request replaces the running one, which then reports nothing.
    if (s.process) {
        s.process->disconnect(this);
        Drop(s.process);
        s.process = nullptr;
    }
    auto* p = new QProcess(this);
    s.process = p;
    s.ms = ms;
    s.exact = exact;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("-frames"),
                     QStringLiteral("-i"),
                     source_,
                     QStringLiteral("-at"),
                     SecondsText(ms),
                     QStringLiteral("-box"),
                     QStringLiteral("%1x%2").arg(box_.width()).arg(box_.height()),
                     QStringLiteral("-o"),
                     QStringLiteral("-")};
    // Position 1 puts the option right behind "-frames".
    if (!exact)
        args.insert(1, QStringLiteral("-key"));
    connect(p, &QProcess::finished, this, [this, slot, p] { Finished(slot, p); });
    connect(p, &QProcess::errorOccurred, this, [this, slot, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            Finished(slot, p);
    });
    // An argument list: no shell sees the file name.
    p->start(venc_, args);
}

void CFrameGrabber::Finished(int slot, QProcess* process) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    // Only the process the slot currently holds may report.
    if (s.process != process)
        return;
    // Cleared before the signals go out, so that a receiver can call Request for the same slot
    // straight away.
    s.process = nullptr;
    const bool ran = process->error() != QProcess::FailedToStart;
    const QByteArray data = ran ? process->readAllStandardOutput() : QByteArray();
    const bool ok =
        ran && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    process->deleteLater();
    std::vector<Picture> pictures;
    if (!ok || !ParseRecords(data, pictures) || pictures.empty()) {
        emit FrameFailed(slot, s.ms, ran ? QStringLiteral("no picture") : process->errorString());
        return;
    }
    emit FrameReady(slot, s.ms, s.exact, pictures.front().seconds, pictures.front().image);
}

// A record is a header line of six fields, "VCFRAME", index, seconds, two fields not read here and
// the byte count, followed by that many bytes of PNG. With "VCFRAME 0 1.500 320 180 5000" the line
// break is at 28, the picture fills 29 to 5028 and the next record starts at 5029. Empty data is
// valid and yields no picture, so callers also test for an empty result; after a failure, out may
// already hold earlier pictures.
bool CFrameGrabber::ParseRecords(const QByteArray& data, std::vector<Picture>& out) {
    qsizetype at = 0;
    while (at < data.size()) {
        const qsizetype eol = data.indexOf('\n', at);
        if (eol < 0 || eol - at > 200)
            return false;
        const QList<QByteArray> fields = data.mid(at, eol - at).split(' ');
        if (fields.size() != 6 || fields[0] != "VCFRAME")
            return false;
        bool okIndex = false, okSeconds = false, okBytes = false;
        Picture p;
        p.index = fields[1].toInt(&okIndex);
        p.seconds = fields[2].toDouble(&okSeconds);  // QByteArray reads the C form
        const qsizetype bytes = fields[5].toLongLong(&okBytes);
        // The count is held against what follows the header line, so a picture cut short is
        // refused before decoding.
        if (!okIndex || !okSeconds || !okBytes || bytes < 0 || bytes > data.size() - eol - 1)
            return false;
        p.image = QImage::fromData(data.mid(eol + 1, bytes), "PNG");
        if (p.image.isNull())
            return false;
        out.push_back(std::move(p));
        at = eol + 1 + bytes;
    }
    return true;
}

// --- serving ---------------------------------------------------------------------------------

void CFrameGrabber::SendNext(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    // One request at a time per server: replies are matched to s.ms by this rule alone, since
    // ServerOutput does not compare the id.
    if (!s.hasPending || s.inFlight)
        return;
    // Whether "-key" is given is fixed when the server starts, so a request of the other kind
    // needs a new server.
    if (s.server && s.serverExact != s.pendingExact) {
        s.server->disconnect(this);
        s.server->closeWriteChannel();
        Drop(s.server);
        s.server = nullptr;
    }
    if (!s.server) {
        auto* p = new QProcess(this);
        p->setStandardErrorFile(QProcess::nullDevice());
        QStringList args{QStringLiteral("-frames"),
                         QStringLiteral("-serve"),
                         QStringLiteral("-i"),
                         source_,
                         QStringLiteral("-box"),
                         QStringLiteral("%1x%2").arg(box_.width()).arg(box_.height())};
        if (!s.pendingExact)
            args.insert(1, QStringLiteral("-key"));
        connect(p, &QProcess::readyReadStandardOutput, this, [this, slot] { ServerOutput(slot); });
        connect(p, &QProcess::finished, this, [this, slot, p] { ServerEnded(slot, p); });
        connect(p, &QProcess::errorOccurred, this, [this, slot, p](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                ServerEnded(slot, p);
        });
        s.server = p;
        s.serverExact = s.pendingExact;
        // Half a record left by the previous server would otherwise be read as the beginning of
        // the new one's first reply.
        s.buffer.clear();
        p->start(venc_, args);  // an argument list: no shell sees the file name
    }
    s.hasPending = false;
    s.inFlight = true;
    s.ms = s.pendingMs;
    s.exact = s.pendingExact;
    // One line per request, the id and the time: id 7 at 12345 ms is sent as "7 12.345".
    s.server->write(QByteArray::number(++s.nextId) + ' ' + SecondsText(s.ms).toLatin1() + '\n');
}

void CFrameGrabber::ServerOutput(int slot) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    if (!s.server)
        return;
    // Output arrives in pieces of any size, so it is collected until a full header line, and then
    // the full picture, is there.
    s.buffer += s.server->readAllStandardOutput();
    for (;;) {
        const qsizetype eol = s.buffer.indexOf('\n');
        if (eol < 0)
            return;
        const QByteArray head = s.buffer.left(eol);
        if (head.startsWith("VCNONE ")) {
            s.buffer.remove(0, eol + 1);
            // Cleared before the signal: a receiver that calls Request gets its request sent at
            // once, and the SendNext below then finds nothing to do.
            s.inFlight = false;
            emit FrameFailed(slot, s.ms, QStringLiteral("no picture"));
            SendNext(slot);
            continue;
        }
        const QList<QByteArray> fields = head.split(' ');
        const qsizetype bytes = fields.size() == 6 ? fields[5].toLongLong() : -1;
        if (bytes < 0 || fields[0] != "VCFRAME") {
            // not a record: the server is no longer understood
            QProcess* server = s.server;
            // With the signals cut, the kill below does not report back here; ServerEnded only
            // schedules the deletion, so server can still be used after it.
            server->disconnect(this);
            ServerEnded(slot, server);
            server->kill();
            return;
        }
        if (s.buffer.size() < eol + 1 + bytes)
            return;  // the picture is still coming
        std::vector<Picture> pictures;
        const bool ok = ParseRecords(s.buffer.left(eol + 1 + bytes), pictures) && !pictures.empty();
        // Only this record is removed; bytes already received behind it stay for the next round of
        // the loop.
        s.buffer.remove(0, eol + 1 + bytes);
        s.inFlight = false;
        if (ok)
            emit FrameReady(slot, s.ms, s.exact, pictures.front().seconds, pictures.front().image);
        else
            emit FrameFailed(slot, s.ms, QStringLiteral("no picture"));
        SendNext(slot);
    }
}

// The server ended (a damaged file may crash a decoder): the picture asked for fails; the next
// request starts a new server.
void CFrameGrabber::ServerEnded(int slot, QProcess* server) {
    Slot& s = slots_[static_cast<size_t>(slot)];
    // A server that has already been replaced or given up must not fail the request of its
    // successor.
    if (s.server != server)
        return;
    // Forgotten before the signal, so that a Request made by the receiver starts a new server
    // instead of writing to the ended one.
    s.server = nullptr;
    server->deleteLater();
    if (s.inFlight) {
        s.inFlight = false;
        emit FrameFailed(slot, s.ms, QStringLiteral("the picture maker ended"));
    }
    s.hasPending = false;
}
