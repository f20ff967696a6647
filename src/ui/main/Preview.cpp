/*
 * Encodes a short sample of one source in a child process and compares one frame of it with the
 * same frame of the source. The work runs as a chain of signals: the constructor picks the span
 * and calls Encode, the encoder's end leads to Encoded, which asks two grabbers for a frame each,
 * and the second frame to arrive triggers ShowFacts. Fail ends the chain early. Both ends of the
 * chain emit Done, and the sample file stays on disk until the dialog closes, because the player
 * reads it too.
 */
#include "ui/main/Preview.h"

#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/AppSettings.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/CommandBuilder.h"
#include "engine/JobRecord.h"
#include "platform/CommandLine.h"
#include "platform/Folders.h"
#include "ui/dialogs/FrameGrabber.h"

namespace {

constexpr uint32_t kSampleMs = 10000;
constexpr int kBoxWidth = 360, kBoxHeight = 240;

QString TrP(const char* key) {
    return QString::fromStdString(Tr("Preview", key));
}

// Paths are byte strings in the engine and QString in Qt; decodeName is the counterpart of the
// encoding QFile applies when it opens a file.
QString Bytes(const std::string& s) {
    return QFile::decodeName(QByteArray::fromStdString(s));
}

QLabel* PictureLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedSize(kBoxWidth, kBoxHeight);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: #202020; color: white;"));
    return l;
}

}  // namespace

CPreviewDialog::CPreviewDialog(const CSourceItem& item, const QString& venc, QWidget* parent)
    : QDialog(parent), item_(item), venc_(venc) {
    setObjectName(QStringLiteral("previewDialog"));
    setWindowTitle(TrP("Title"));
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(TrP("Making"), this);
    status_->setObjectName(QStringLiteral("previewStatus"));
    layout->addWidget(status_);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(TrP("Source"), this), 0, 0);
    grid->addWidget(new QLabel(TrP("Output"), this), 0, 1);
    sourceView_ = PictureLabel(this, "sourceFrame");
    outputView_ = PictureLabel(this, "outputFrame");
    sourceView_->setAccessibleName(TrP("Source"));
    outputView_->setAccessibleName(TrP("Output"));
    grid->addWidget(sourceView_, 1, 0);
    grid->addWidget(outputView_, 1, 1);
    layout->addLayout(grid);
    facts_ = new QLabel(this);
    facts_->setObjectName(QStringLiteral("previewFacts"));
    layout->addWidget(facts_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    play_ = new QPushButton(TrP("Play"), this);
    play_->setObjectName(QStringLiteral("play"));
    play_->setEnabled(false);
    connect(play_, &QPushButton::clicked, this, &CPreviewDialog::Play);
    auto* close = new QPushButton(TrP("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(play_);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The middle of the marked span (the whole source when nothing is marked).
    const uint32_t span = item_.SpanMs();
    // A marked span of 60000 ms from 0 gives a sample from 25000 to 35000; a span of 4000 ms is
    // taken whole. The minimum also keeps span - length from wrapping below zero, as both are
    // unsigned.
    const uint32_t length = std::min(kSampleMs, span);
    sampleStart_ = item_.trimStart + (span - length) / 2;
    sampleEnd_ = sampleStart_ + length;
    Encode();
}

// The processes are disconnected before the kill, so their end cannot call back into a dialog that
// is being destroyed. The file goes last, once they have had up to two seconds each to let go of
// it.
CPreviewDialog::~CPreviewDialog() {
    for (QProcess* p : {encoder_, player_}) {
        if (p) {
            p->disconnect(this);
            p->kill();
            p->waitForFinished(2000);
        }
    }
    RemoveSample();
}

// Accept and reject both pass through here. The wait can deliver the player's finished signal,
// whose handler sets player_ to null, so the pointer must not be used after it.
void CPreviewDialog::done(int r) {
    if (player_) {
        player_->kill();
        player_->waitForFinished(2000);
    }
    RemoveSample();
    QDialog::done(r);
}

void CPreviewDialog::RemoveSample() {
    if (!samplePath_.isEmpty())
        QFile::remove(samplePath_);
}

void CPreviewDialog::Fail(const QString& why) {
    failed_ = true;
    status_->setText(why);
    emit Done();
}

void CPreviewDialog::Encode() {
    const JobRecord job = JobRecord::FromSettings();
    // An empty span is refused here because Encoded divides by the sample's length.
    if (!job.profile || !job.hasChoice || item_.SpanMs() == 0)
        return Fail(TrP("Failed"));
    CSourceItem sample = item_;
    sample.trimStart = sampleStart_;
    sample.trimEnd = sampleEnd_;
    FirstSource first;
    first.path = item_.path;
    first.width = item_.width;
    first.height = item_.height;
    std::string ext = command_builder::OutputExtension(job.profile, &item_, false, first);
    // The builder's extension may come with or without its dot: "mp4" and ".mp4" both end as
    // ".mp4", and an empty one stays empty.
    if (!ext.empty() && ext[0] != '.')
        ext = "." + ext;
    // The process id keeps two running programs apart, the counter two previews of the same
    // program.
    static int count = 0;
    const std::string output = platform::RuntimeFolder() + "preview-" + std::to_string(getpid()) +
                               "-" + std::to_string(++count) + ext;
    samplePath_ = Bytes(output);
    const std::string args = command_builder::ConvertArgs(sample, *job.profile, job.choice, job,
                                                          first, item_.path, output);
    // The same command as a batch's, run on its own: without the batch's shared block.
    std::vector<std::string> argv = platform::SplitCommandLine(args);
    QStringList list;
    for (size_t i = 0; i < argv.size(); ++i) {
        // The option is dropped together with its value, hence the extra step of i. As a last
        // argument, with no value behind it, it is passed on unchanged.
        if (argv[i] == "-sfm" && i + 1 < argv.size()) {
            ++i;
            continue;
        }
        list << Bytes(argv[i]);
    }
    encoder_ = new QProcess(this);
    encoder_->setStandardInputFile(QProcess::nullDevice());
    encoder_->setStandardOutputFile(QProcess::nullDevice());
    encoder_->setStandardErrorFile(QProcess::nullDevice());
    connect(encoder_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus s) {
        Encoded(s == QProcess::NormalExit && code == 0);
    });
    // QProcess sends no finished signal when the program cannot start, so that case is reported
    // from here. A crash sends both signals; passing it on here as well would run Encoded a second
    // time, with encoder_ already null.
    connect(encoder_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            Encoded(false);
    });
    encoder_->start(venc_, list);
}

void CPreviewDialog::Encoded(bool ok) {
    // This runs inside a signal of the encoder itself, so the object is deleted later, from the
    // event loop. The null pointer tells the destructor that there is nothing left to kill.
    encoder_->deleteLater();
    encoder_ = nullptr;
    const qint64 bytes = QFileInfo(samplePath_).size();
    // A zero exit code is not enough: a missing or empty file counts as a failure too.
    if (!ok || bytes <= 0)
        return Fail(TrP("Failed"));
    const double seconds = (sampleEnd_ - sampleStart_) / 1000.0;
    // For example, 2500000 bytes in 10 seconds are 2000 kbit/s, and for a marked span of 60
    // seconds they predict 15000000 bytes.
    kbits_ = bytes * 8.0 / 1000.0 / seconds;
    predictedBytes_ = bytes * (item_.SpanMs() / 1000.0) / seconds;
    // The same moment in both: the sample's middle.
    const uint32_t middle = (sampleEnd_ - sampleStart_) / 2;
    sourceFrames_ =
        new CFrameGrabber(venc_, Bytes(item_.path), QSize(kBoxWidth, kBoxHeight), 1, this);
    outputFrames_ = new CFrameGrabber(venc_, samplePath_, QSize(kBoxWidth, kBoxHeight), 1, this);
    for (CFrameGrabber* g : {sourceFrames_, outputFrames_}) {
        const int slot = g == sourceFrames_ ? 0 : 1;
        connect(g, &CFrameGrabber::FrameReady, this,
                [this, slot](int, uint32_t, bool, double, const QImage& image) {
                    OnFrame(slot, image);
                });
        connect(g, &CFrameGrabber::FrameFailed, this, [this] { Fail(TrP("Failed")); });
    }
    // The source counts time from its own beginning, the sample from the cut. For a sample from
    // 25000 to 35000 the source is asked for 30000 and the sample for 5000.
    sourceFrames_->Request(0, sampleStart_ + middle, true);
    outputFrames_->Request(0, middle, true);
    play_->setEnabled(true);
}

void CPreviewDialog::OnFrame(int slot, const QImage& image) {
    (slot == 0 ? sourceImage_ : outputImage_) = image;
    (slot == 0 ? sourceView_ : outputView_)->setPixmap(QPixmap::fromImage(image));
    // The two grabbers answer in no fixed order, so whichever frame comes second finds both images
    // set and shows the facts.
    if (!sourceImage_.isNull() && !outputImage_.isNull())
        ShowFacts();
}

void CPreviewDialog::ShowFacts() {
    // Compared at the output's size: the source as it would fill the output's picture.
    const QImage source =
        sourceImage_.scaled(outputImage_.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ssim_ = LumaSsim(source, outputImage_);
    facts_->setText(
        TrP("Facts")
            .arg(QString::number(kbits_, 'f', 0))
            .arg(QString::fromStdString(FileSizeTextOf(static_cast<int64_t>(predictedBytes_))))
            .arg(QString::number(ssim_, 'f', 3)));
    status_->setText(TrP("Ready"));
    finished_ = true;
    emit Done();
}

void CPreviewDialog::Play() {
    // One player at a time: the pointer is cleared when the player ends or fails to start, and
    // only then does the button work again.
    if (player_ || samplePath_.isEmpty())
        return;
    player_ = new QProcess(this);
    player_->setStandardInputFile(QProcess::nullDevice());
    player_->setStandardOutputFile(QProcess::nullDevice());
    player_->setStandardErrorFile(QProcess::nullDevice());
    connect(player_, &QProcess::finished, this, [this] {
        player_->deleteLater();
        player_ = nullptr;
    });
    connect(player_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            player_->deleteLater();
            player_ = nullptr;
        }
    });
    player_->start(QStringLiteral("gst-play-1.0"),
                   {QStringLiteral("--no-interactive"), samplePath_});
}

// Averages the SSIM of overlapping windows over the picture. A width of 20 gives windows at 0, 4,
// 8 and 12; pixels on the right or bottom that no longer fill a window are left out. The minimum
// of 8 pixels each way guarantees one window, so the final division never has a zero below it. Two
// equal pictures give 1.
double CPreviewDialog::LumaSsim(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.width() < 8 || a.height() < 8)
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.convertToFormat(QImage::Format_Grayscale8);
    // The usual SSIM constants for 8-bit values. They keep the divisor above zero where both
    // windows are black or flat.
    constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
    double total = 0;
    int windows = 0;
    for (int top = 0; top + 8 <= x.height(); top += 4) {
        for (int left = 0; left + 8 <= x.width(); left += 4) {
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (int r = top; r < top + 8; ++r) {
                const uchar* px = x.constScanLine(r);
                const uchar* py = y.constScanLine(r);
                for (int c = left; c < left + 8; ++c) {
                    const double u = px[c], v = py[c];
                    sx += u;
                    sy += v;
                    sxx += u * u;
                    syy += v * v;
                    sxy += u * v;
                }
            }
            // The variances and the covariance come from the sums of one pass: the mean of the
            // products minus the product of the means, over 64 pixels.
            const double n = 64, mx = sx / n, my = sy / n;
            const double vx = sxx / n - mx * mx, vy = syy / n - my * my, cov = sxy / n - mx * my;
            total +=
                ((2 * mx * my + c1) * (2 * cov + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2));
            ++windows;
        }
    }
    return total / windows;
}
