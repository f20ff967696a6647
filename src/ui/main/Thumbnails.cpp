/*
 * Turns requests for source pictures into PNG cache files made by child processes, and hands the
 * loaded images out through Ready. Request either answers from the cache or queues a job;
 * StartMore moves jobs from the queue into processes while it is not held and a slot is free; Done
 * frees the slot, sends the picture and calls StartMore again. A path stays in pending_ from
 * queueing until Done, Clear or a failed folder creation takes it out.
 */
#include "ui/main/Thumbnails.h"

#include <sys/stat.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimer>

namespace {

constexpr int kAtOnce = 2;

QString PathText(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

CThumbnails::CThumbnails(const QString& venc, QObject* parent) : QObject(parent), venc_(venc) {}

CThumbnails::~CThumbnails() {
    // Children still running are ended; their half-written files are theirs to lose.
    for (QProcess* p : findChildren<QProcess*>()) {
        // Cut off first, since the finished signal of a killed child would otherwise run Done and
        // start new jobs from the destructor.
        p->disconnect(this);
        p->kill();
        p->waitForFinished(1000);
    }
}

QString CThumbnails::CacheFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME counts as unset.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/videoconverter/thumbnails/");
}

QString CThumbnails::CacheFile(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArray::fromStdString(path));
    const QByteArray stamp = QByteArray::number(static_cast<qlonglong>(st.st_size)) + ' ' +
                             QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.' +
                             QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec));
    // A path cannot contain a zero byte, so the separator keeps path and stamp from running into
    // each other.
    hash.addData(QByteArray(1, '\0') + stamp);
    return CacheFolder() + QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".png");
}

void CThumbnails::Request(const std::string& path, uint32_t durationSeconds) {
    const QString key = PathText(path);
    if (pending_.contains(key))
        return;
    const QString file = CacheFile(path);
    if (file.isEmpty())
        return;  // missing or no regular file: nothing to show
    if (QFile::exists(file)) {
        // Ready is sent from the event loop, after Request has returned to its caller.
        QTimer::singleShot(0, this, [this, key, file] {
            const QImage image(file, "PNG");
            if (!image.isNull())
                emit Ready(key, image);
        });
        return;
    }
    pending_.insert(key, true);
    queue_.push_back(Job{path, durationSeconds, file});
    StartMore();
}

void CThumbnails::Clear() {
    // Jobs already running keep their pending_ entry and still send Ready.
    for (const Job& job : queue_)
        pending_.remove(PathText(job.path));
    queue_.clear();
}

void CThumbnails::SetHeld(bool held) {
    held_ = held;
    StartMore();
}

void CThumbnails::StartMore() {
    while (!held_ && running_ < kAtOnce && !queue_.empty()) {
        Job job = queue_.front();
        queue_.pop_front();
        if (!QDir().mkpath(CacheFolder())) {
            // Without this the path would count as pending for good and later requests would be
            // ignored.
            pending_.remove(PathText(job.path));
            continue;
        }
        // A tenth into the source, where a title sequence or black start is usually over.
        const uint32_t ms = job.duration * 100u;
        auto* p = new QProcess(this);
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        // Written beside the cache file and renamed: a picture half made is never taken.
        const QString part =
            job.cacheFile + QStringLiteral(".part-%1").arg(reinterpret_cast<quintptr>(p));
        connect(p, &QProcess::finished, this,
                [this, p, job, part](int code, QProcess::ExitStatus s) {
                    if (s == QProcess::NormalExit && code == 0) {
                        // QFile::rename does not replace an existing file.
                        QFile::remove(job.cacheFile);
                        QFile::rename(part, job.cacheFile);
                    } else {
                        QFile::remove(part);
                    }
                    Done(p, job);
                });
        // A process that fails to start never emits finished, so Done is called from here; other
        // errors are left to finished, so that running_ drops once per job.
        connect(p, &QProcess::errorOccurred, this, [this, p, job](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                Done(p, job);
        });
        ++running_;
        // A 125-second source gives ms = 12500, passed as "12.500"; the box is 96x54, twice the
        // shown size.
        p->start(venc_,
                 {QStringLiteral("-frames"), QStringLiteral("-key"), QStringLiteral("-i"),
                  PathText(job.path), QStringLiteral("-at"),
                  QStringLiteral("%1.%2").arg(ms / 1000u).arg(ms % 1000u, 3, 10, QLatin1Char('0')),
                  QStringLiteral("-box"), QStringLiteral("%1x%2").arg(kWidth * 2).arg(kHeight * 2),
                  QStringLiteral("-o"), part});
    }
}

void CThumbnails::Done(QProcess* process, const Job& job) {
    --running_;
    // Deleted later because Done runs inside a signal of this very process.
    process->deleteLater();
    const QString key = PathText(job.path);
    pending_.remove(key);
    const QImage image(job.cacheFile, "PNG");
    if (!image.isNull())
        emit Ready(key, image);
    StartMore();
}
