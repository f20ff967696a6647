#pragma once
// CThumbnails: the small pictures of the source list. Each is a key frame from about a tenth
// into the source, made by venc's frame mode in a child process after the row is added (the
// window never decodes a user's file, and adding never waits for a picture), at most two at a
// time. Pictures are cached as PNG files named by the source's path, size and modification
// time in $XDG_CACHE_HOME/videoconverter/thumbnails (else ~/.cache/...), so a source seen
// before shows its picture at once and a changed one gets a new picture.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <deque>
#include <string>

class QProcess;

class CThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 48;
    static constexpr int kHeight = 27;

    explicit CThumbnails(const QString& venc, QObject* parent = nullptr);
    ~CThumbnails() override;

    // Asks for the picture of a source of durationSeconds; Ready follows (at once, through
    // the event loop, when the cache has it). A path asked for again while pending is not
    // made twice.
    void Request(const std::string& path, uint32_t durationSeconds);
    // While held (the list is being added to) no picture is started: adding is not slowed.
    void SetHeld(bool held);
    // Forgets the requests not started yet.
    void Clear();
    int Pending() const { return static_cast<int>(queue_.size()) + running_; }

    // The cache file of a source as it is now ("" when it cannot be read).
    static QString CacheFile(const std::string& path);
    static QString CacheFolder();

signals:
    void Ready(const QString& path, const QImage& image);

private:
    struct Job {
        std::string path;
        uint32_t duration = 0;
        QString cacheFile;
    };
    void StartMore();
    void Done(QProcess* process, const Job& job);

    QString venc_;
    std::deque<Job> queue_;
    QHash<QString, bool> pending_;
    int running_ = 0;
    bool held_ = false;
};
