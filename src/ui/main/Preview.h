#pragma once
// CPreviewDialog: what the current choices make of one source, before the batch. A sample of
// at most 10 seconds from the middle of the source (or of its marked span) is encoded through
// the real command builder and venc into the private runtime folder; then the source's frame
// and the sample's frame at the same moment are shown side by side (letter box, size, burnt-in
// subtitle and picture shape as the output will have them), with the sample's measured bit
// rate, the size it predicts for the whole span and the SSIM of the two pictures. The sample
// can be played (a player child process) and is removed when the dialog closes.
#include <QDialog>
#include <QImage>
#include <QString>
#include <cstdint>
#include <string>

#include "engine/SourceItem.h"

class QLabel;
class QProcess;
class QPushButton;
class CFrameGrabber;

class CPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // venc: the tool's path. The item is copied; its choices are the settings' current ones.
    CPreviewDialog(const CSourceItem& item, const QString& venc, QWidget* parent = nullptr);
    ~CPreviewDialog() override;

    // The sample's span in the source (milliseconds).
    uint32_t SampleStart() const { return sampleStart_; }
    uint32_t SampleEnd() const { return sampleEnd_; }
    const QString& SamplePath() const { return samplePath_; }
    bool Finished() const { return finished_; }
    bool Failed() const { return failed_; }
    double SampleKbits() const { return kbits_; }
    double PredictedBytes() const { return predictedBytes_; }
    double Ssim() const { return ssim_; }
    QLabel* SourceView() const { return sourceView_; }
    QLabel* OutputView() const { return outputView_; }
    QLabel* FactsLabel() const { return facts_; }

    // SSIM of the luma of two pictures of the same size (8x8 windows, step 4); -1 when the
    // sizes differ or are too small.
    static double LumaSsim(const QImage& a, const QImage& b);

signals:
    void Done();

protected:
    void done(int r) override;

private:
    void Encode();
    void Encoded(bool ok);
    void OnFrame(int slot, const QImage& image);
    void ShowFacts();
    void Fail(const QString& why);
    void Play();
    void RemoveSample();

    CSourceItem item_;
    QString venc_;
    uint32_t sampleStart_ = 0, sampleEnd_ = 0;
    QString samplePath_;
    QProcess* encoder_ = nullptr;
    QProcess* player_ = nullptr;
    CFrameGrabber* sourceFrames_ = nullptr;
    CFrameGrabber* outputFrames_ = nullptr;
    QImage sourceImage_, outputImage_;
    bool finished_ = false, failed_ = false;
    double kbits_ = 0, predictedBytes_ = 0, ssim_ = -1;

    QLabel* status_ = nullptr;
    QLabel* sourceView_ = nullptr;
    QLabel* outputView_ = nullptr;
    QLabel* facts_ = nullptr;
    QPushButton* play_ = nullptr;
};
