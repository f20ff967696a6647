#pragma once
// CFrameGrabber: pictures of one source, made by venc's frame mode in a child process (a
// damaged file may crash a decoder, never the window). Requests are asynchronous: the event
// loop never waits on a decode, and a new request for a slot ends the one still running for
// it, whose picture would come too late to matter.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

class QProcess;

class CFrameGrabber : public QObject {
    Q_OBJECT
public:
    // venc: the tool's path; box: the size the pictures fit in (display aspect kept).
    // persistent: each slot keeps one venc serving its pictures (the file opened once, no
    // process start per picture); a request made while one is being made waits, and only the
    // newest waiting one is made. Else a child per request, which a newer request ends.
    CFrameGrabber(const QString& venc, const QString& source, QSize box, int slotCount,
                  QObject* parent = nullptr, bool persistent = false);
    ~CFrameGrabber() override;

    // The picture at ms (from the source's start). exact: the frame shown at that time
    // (decoded forward from the key frame before it); else the nearest key frame before it,
    // which is quick.
    void Request(int slot, uint32_t ms, bool exact);
    bool Busy(int slot) const;

    // One venc record: "VCFRAME <index> <seconds> <width> <height> <bytes>\n" then the PNG.
    // Reads the records in data; false when it is not made of whole records.
    struct Picture {
        int index = -1;
        double seconds = 0;  // the time stamp of the frame shown
        QImage image;
    };
    static bool ParseRecords(const QByteArray& data, std::vector<Picture>& out);

signals:
    // seconds: the time stamp of the frame that was decoded (the key frame's in quick mode).
    void FrameReady(int slot, uint32_t ms, bool exact, double seconds, const QImage& image);
    void FrameFailed(int slot, uint32_t ms, const QString& why);

private:
    struct Slot {
        QProcess* process = nullptr;
        uint32_t ms = 0;
        bool exact = false;
        // persistent: the server, the request it works on, the newest one waiting
        QProcess* server = nullptr;
        bool serverExact = false;
        bool inFlight = false;
        bool hasPending = false;
        uint32_t pendingMs = 0;
        bool pendingExact = false;
        QByteArray buffer;
        long long nextId = 0;
    };
    void SendNext(int slot);
    void ServerOutput(int slot);
    void ServerEnded(int slot, QProcess* server);
    void Finished(int slot, QProcess* process);
    static void Drop(QProcess* process);

    QString venc_;
    QString source_;
    QSize box_;
    bool persistent_ = false;
    std::vector<Slot> slots_;
};
