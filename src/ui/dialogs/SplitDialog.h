#pragma once
// CSplitDialog: marks the span of one source that a conversion takes, in milliseconds, with
// a two-thumb slider, two time fields (HH:MM:SS.mmm) and, when the source is given, the
// pictures at the start and at the end. A typed time is taken when its field loses the focus
// (or when Save is pressed while it has the focus); the slider is taken at once.
#include <QDialog>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <functional>

class QLineEdit;
class QProcess;
class QPushButton;
class QTimer;
class CDialogUnits;
class CFrameGrabber;
class CRangeSlider;
class CmEdit;

// One handle's picture. It takes the focus and has its own keys: Left/Right one frame,
// Shift+Left/Right one second, Page Up/Down ten seconds, Home/End the ends; I and O set the
// start and the end at the frame it shows.
class CFrameView : public QLabel {
    Q_OBJECT
public:
    explicit CFrameView(QWidget* parent = nullptr);
signals:
    void Step(int frames, int milliseconds);  // one of the two is 0
    void ToEnd(bool last);
    void MarkHere(bool start);
    void PlayToggle();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class CSplitDialog : public QDialog {
    Q_OBJECT
public:
    // The source's duration in seconds, its current span in milliseconds.
    CSplitDialog(uint32_t durationSeconds, uint32_t startMs, uint32_t endMs,
                 QWidget* parent = nullptr);
    ~CSplitDialog() override;

    // Shows the pictures of this source, made by the venc at vencPath; frameRate sets the
    // frame step of the picture keys (0: 25 frames per second).
    void SetSource(const QString& vencPath, const QString& source, double frameRate);

    // Adds a "Preview..." button that runs preview with the marked span (milliseconds).
    void SetPreview(std::function<void(uint32_t start, uint32_t end)> preview);

    // Space: plays the marked span with sound in a player child (venc's play mode); Space
    // again, or closing the dialog, ends it.
    void TogglePlay();
    bool Playing() const { return player_ != nullptr; }

    // The span in milliseconds as last accepted by the slider or a time field; read after Save.
    uint32_t Start() const { return start_; }
    uint32_t End() const { return end_; }

    CRangeSlider* Slider() const { return slider_; }
    CmEdit* StartField() const { return startField_; }
    CmEdit* EndField() const { return endField_; }
    QLabel* SpanLabel() const { return spanLabel_; }
    CFrameView* StartView() const { return views_[0]; }
    CFrameView* EndView() const { return views_[1]; }
    // The time (ms) whose exact frame each view shows; -1 while it shows none or a key frame.
    int64_t ShownExact(int view) const { return shownExact_[view]; }

signals:
    // A view now shows the frame at ms (exact), or the key frame before it.
    void FrameShown(int view, uint32_t ms, bool exact);

public slots:
    void accept() override;
    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps.
    void CreateFrameViews(const CDialogUnits& du);
    void CreateSpanControls(const CDialogUnits& du);
    void CreateButtons(const CDialogUnits& du);
    void OnSliderChanged(int code);
    // The focus-loss rules; false when the typed time was refused.
    bool LeaveStartField();
    bool LeaveEndField();
    void RefreshFields();
    static uint32_t TypedMs(const CmEdit* field);
    void ShowLocalisedSpan();
    void ShowFixedSpan();
    // The pictures: a quick key frame soon after the last move, the exact frame a little later.
    void PointMoved(int view);
    void AskFrame(int view, bool exact);
    void OnFrame(int view, uint32_t ms, bool exact, const QImage& image);
    void StepView(int view, int frames, int milliseconds);
    void SetPoint(int view, uint32_t ms);
    uint32_t FrameStepTime(uint32_t ms, int frames) const;
    uint32_t PictureTime(int view) const;

    uint32_t durationMs_;
    uint32_t start_;
    uint32_t end_;
    QString startText_;  // digit forms exchanged with the time fields
    QString endText_;
    bool checking_ = false;  // a refusal's message box is open

    CRangeSlider* slider_ = nullptr;
    CmEdit* startField_ = nullptr;
    CmEdit* endField_ = nullptr;
    QLabel* spanLabel_ = nullptr;
    QLineEdit* minField_ = nullptr;
    QLineEdit* maxField_ = nullptr;
    CFrameView* views_[2] = {nullptr, nullptr};
    CFrameGrabber* grabber_ = nullptr;
    QTimer* quick_[2] = {nullptr, nullptr};
    QTimer* exact_[2] = {nullptr, nullptr};
    int64_t shownExact_[2] = {-1, -1};
    double frameRate_ = 25;
    QPushButton* preview_ = nullptr;
    QString vencPath_, source_;
    QProcess* player_ = nullptr;
    void StopPlaying();
};
