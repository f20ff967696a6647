#include "ui/dialogs/SplitDialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/controls/RangeSlider.h"
#include "ui/controls/mEdit.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"
#include "ui/dialogs/FrameGrabber.h"

using namespace dialogs;

namespace {
const QString kTimeMask = QStringLiteral("[0-5][0-9]:[0-5][0-9]:[0-5][0-9].[0-9][0-9][0-9]");
// How soon after the last move a view asks for its key frame, and for its exact frame.
constexpr int kQuickDelayMs = 40;
constexpr int kExactDelayMs = 250;

QString Colon(uint32_t ms) {
    return Q(TrimTimeText(ms));
}
QString Digits(uint32_t ms) {
    return Q(TimeDigits(ms / 1000u)) +
           QStringLiteral("%1").arg(ms % 1000u, 3, 10, QLatin1Char('0'));
}
// The pictures sit above the controls of the plain dialog, which keep their places below
// (dialog units).
constexpr int kTop = 84;
}  // namespace

// --- the picture of one handle ---------------------------------------------------------------

CFrameView::CFrameView(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
}

void CFrameView::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Left:
            return shift ? emit Step(0, -1000) : emit Step(-1, 0);
        case Qt::Key_Right:
            return shift ? emit Step(0, 1000) : emit Step(1, 0);
        case Qt::Key_PageUp:
            return emit Step(0, -10000);
        case Qt::Key_PageDown:
            return emit Step(0, 10000);
        case Qt::Key_Home:
            return emit ToEnd(false);
        case Qt::Key_End:
            return emit ToEnd(true);
        case Qt::Key_I:
            return emit MarkHere(true);
        case Qt::Key_O:
            return emit MarkHere(false);
        case Qt::Key_Space:
            return emit PlayToggle();
        default:
            QLabel::keyPressEvent(event);
    }
}

void CFrameView::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

// --- the dialog ------------------------------------------------------------------------------

CSplitDialog::CSplitDialog(uint32_t durationSeconds, uint32_t startMs, uint32_t endMs,
                           QWidget* parent)
    : QDialog(parent), durationMs_(durationSeconds * 1000u), start_(startMs), end_(endMs) {
    setObjectName(QStringLiteral("splitDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDlu du(font);
    setFixedSize(du.X(275), du.Y(109 + kTop));
    setWindowTitle(TrQ("SplitDialog", "Dialog Title"));
    CreateFrameViews(du);
    CreateSpanControls(du);
    CreateButtons(du);

    // Construction: the masks, then the texts of the four fields.
    startField_->Init(kTimeMask, QString());
    endField_->Init(kTimeMask, QString());
    startText_ = Digits(start_);
    endText_ = Digits(end_);

    // Opening. The slider may correct the values and notify at once; the handler then
    // leaves Start and End as the following steps use them.
    connect(slider_, &CRangeSlider::rangeChanged, this, &CSplitDialog::OnSliderChanged);
    slider_->SetMinMax(0, durationSeconds);
    slider_->SetRange(start_ / 1000.0, end_ / 1000.0);
    minField_->setText(QStringLiteral("00:00:00"));
    maxField_->setText(Colon(durationMs_));
    ShowLocalisedSpan();
    RefreshFields();

    startField_->installEventFilter(this);
    endField_->installEventFilter(this);
    slider_->installEventFilter(this);  // Space plays; the slider's own keys stay its own
}

// The start and end pictures, each with its keys and the two timers that ask for its frame.
void CSplitDialog::CreateFrameViews(const CDlu& du) {
    for (int v = 0; v < 2; ++v) {
        views_[v] = new CFrameView(this);
        views_[v]->setObjectName(v == 0 ? QStringLiteral("startFrame")
                                        : QStringLiteral("endFrame"));
        views_[v]->setGeometry(du.Rect(v == 0 ? 5 : 140, 5, 130, 76));
        views_[v]->setAccessibleName(TrQ("MainDialog", v == 0 ? "Start Time" : "End Time"));
        connect(views_[v], &CFrameView::Step, this,
                [this, v](int frames, int ms) { StepView(v, frames, ms); });
        connect(views_[v], &CFrameView::PlayToggle, this, &CSplitDialog::TogglePlay);
        connect(views_[v], &CFrameView::ToEnd, this,
                [this, v](bool last) { SetPoint(v, last ? durationMs_ : 0); });
        connect(views_[v], &CFrameView::MarkHere, this, [this, v](bool start) {
            const uint32_t at = v == 0 ? start_ : end_;
            SetPoint(start ? 0 : 1, at);
        });
        quick_[v] = new QTimer(this);
        quick_[v]->setSingleShot(true);
        quick_[v]->setInterval(kQuickDelayMs);
        connect(quick_[v], &QTimer::timeout, this, [this, v] { AskFrame(v, false); });
        exact_[v] = new QTimer(this);
        exact_[v]->setSingleShot(true);
        exact_[v]->setInterval(kExactDelayMs);
        connect(exact_[v], &QTimer::timeout, this, [this, v] { AskFrame(v, true); });
    }
}

// The group of the plain dialog: the span's length, the slider and the four time fields with
// their labels.
void CSplitDialog::CreateSpanControls(const CDlu& du) {
    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(5, kTop + 5, 264, 80));

    spanLabel_ = new QLabel(QStringLiteral("Marked Time Length: 00:00:00"), this);
    spanLabel_->setObjectName(QStringLiteral("spanLabel"));
    spanLabel_->setGeometry(du.Rect(11, kTop + 16, 211, 8));

    slider_ = new CRangeSlider(this);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setGeometry(du.Rect(11, kTop + 34, 251, 10));

    struct LabelDef {
        int x;
        const char* section;
        const char* key;
    };
    const LabelDef labels[] = {{11, "SplitDialog", "Min Time"},
                               {76, "MainDialog", "Start Time"},
                               {145, "MainDialog", "End Time"},
                               {214, "SplitDialog", "Max Time"}};
    for (const LabelDef& l : labels) {
        auto* label = new QLabel(TrQ(l.section, l.key), this);
        label->setGeometry(du.Rect(l.x, kTop + 50, 48, 8));
    }

    minField_ = new QLineEdit(this);
    minField_->setObjectName(QStringLiteral("minTime"));
    minField_->setGeometry(du.Rect(11, kTop + 62, 48, 14));
    minField_->setEnabled(false);

    startField_ = new CmEdit(this);
    startField_->setObjectName(QStringLiteral("startTime"));
    startField_->setGeometry(du.Rect(76, kTop + 62, 52, 14));

    endField_ = new CmEdit(this);
    endField_->setObjectName(QStringLiteral("endTime"));
    endField_->setGeometry(du.Rect(145, kTop + 62, 52, 14));

    maxField_ = new QLineEdit(this);
    maxField_->setObjectName(QStringLiteral("maxTime"));
    maxField_->setGeometry(du.Rect(214, kTop + 62, 48, 14));
    maxField_->setEnabled(false);
}

// OK and Cancel, then the tab order: the controls as the plain dialog has them, then the two
// pictures.
void CSplitDialog::CreateButtons(const CDlu& du) {
    const auto [save, cancel] = AddOkCancel(*this, du, 159, 219, kTop + 90);

    setTabOrder(slider_, startField_);
    setTabOrder(startField_, endField_);
    setTabOrder(endField_, save);
    setTabOrder(save, cancel);
    setTabOrder(cancel, views_[0]);
    setTabOrder(views_[0], views_[1]);
}

CSplitDialog::~CSplitDialog() {
    StopPlaying();
}

void CSplitDialog::done(int r) {
    StopPlaying();
    QDialog::done(r);
}

void CSplitDialog::StopPlaying() {
    if (!player_)
        return;
    QProcess* p = player_;
    player_ = nullptr;
    p->disconnect(this);
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->setParent(nullptr);
    if (p->state() == QProcess::NotRunning)
        p->deleteLater();
    else
        p->kill();
}

void CSplitDialog::TogglePlay() {
    if (player_)
        return StopPlaying();
    if (source_.isEmpty() || end_ <= start_)
        return;
    auto seconds = [](uint32_t ms) {
        return QStringLiteral("%1.%2").arg(ms / 1000u).arg(ms % 1000u, 3, 10, QLatin1Char('0'));
    };
    player_ = new QProcess(this);
    player_->setStandardInputFile(QProcess::nullDevice());
    player_->setStandardOutputFile(QProcess::nullDevice());
    player_->setStandardErrorFile(QProcess::nullDevice());
    QProcess* p = player_;
    connect(p, &QProcess::finished, this, [this, p] {
        if (player_ == p) {
            player_ = nullptr;
            p->deleteLater();
        }
    });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && player_ == p) {
            player_ = nullptr;
            p->deleteLater();
        }
    });
    p->start(vencPath_,
             {QStringLiteral("-play"), QStringLiteral("-i"), source_, QStringLiteral("-from"),
              seconds(start_), QStringLiteral("-to"), seconds(end_)});
}

void CSplitDialog::SetSource(const QString& vencPath, const QString& source, double frameRate) {
    delete grabber_;
    vencPath_ = vencPath;
    source_ = source;
    const QSize box = views_[0]->size();
    // Two requests per view: the quick key frame and the exact frame run side by side, so
    // that a slow key frame is not ended by the exact request that follows it.
    grabber_ = new CFrameGrabber(vencPath, source, box, 4, this);
    frameRate_ = frameRate > 0 ? frameRate : 25;
    connect(grabber_, &CFrameGrabber::FrameReady, this,
            [this](int slot, uint32_t ms, bool exact, double, const QImage& image) {
                OnFrame(slot / 2, ms, exact, image);
            });
    for (int v = 0; v < 2; ++v)
        AskFrame(v, true);
}

void CSplitDialog::SetPreview(std::function<void(uint32_t, uint32_t)> preview) {
    if (!preview_) {
        const CDlu du(font());
        preview_ = new QPushButton(Q(Tr("Preview", "Menu")), this);
        preview_->setObjectName(QStringLiteral("preview"));
        preview_->setGeometry(du.Rect(5, 84 + 90, 60, 14));
        preview_->show();
        setTabOrder(views_[1], preview_);
    }
    preview_->disconnect(this);
    connect(preview_, &QPushButton::clicked, this, [this, preview] {
        // a time being typed counts as typed
        if (startField_->hasFocus() && !LeaveStartField())
            return;
        if (endField_->hasFocus() && !LeaveEndField())
            return;
        if (end_ > start_)
            preview(start_, end_);
    });
}

void CSplitDialog::ShowLocalisedSpan() {
    spanLabel_->setText(TrQ("SplitDialog", "Marked Time Length") + Colon(end_ - start_));
}

void CSplitDialog::ShowFixedSpan() {
    spanLabel_->setText(QStringLiteral("Length: ") + Colon(end_ - start_));
}

void CSplitDialog::RefreshFields() {
    startField_->SetData(startText_);
    endField_->SetData(endText_);
}

void CSplitDialog::OnSliderChanged(int code) {
    double left = 0;
    double right = 0;
    slider_->GetRange(left, right);
    const uint32_t before[2] = {start_, end_};
    // Milliseconds, truncated: 12.9996 s is 12.999.
    start_ = left > 0 ? static_cast<uint32_t>(left * 1000.0 + 1e-6) : 0;
    end_ = right > 0 ? static_cast<uint32_t>(right * 1000.0 + 1e-6) : 0;
    startText_ = Digits(start_);
    endText_ = Digits(end_);
    ShowLocalisedSpan();
    RefreshFields();
    (void)code;
    if (start_ != before[0])
        PointMoved(0);
    if (end_ != before[1])
        PointMoved(1);
}

// A field read by position: a blank digit counts as 0, so "00:01:3_.000" is 00:01:30 and never
// the 00:01:13 that the data string without its blanks would give.
uint32_t CSplitDialog::TypedMs(const CmEdit* field) {
    const std::string digits = S(field->GetDataBlanksAs('0'));
    const uint32_t seconds = SecondsFromDigitForm(digits.substr(0, 6));
    const uint32_t ms =
        digits.size() >= 9 ? static_cast<uint32_t>(std::stoul(digits.substr(6, 3))) : 0;
    return seconds * 1000u + ms;
}

bool CSplitDialog::LeaveStartField() {
    startText_ = startField_->GetData();
    endText_ = endField_->GetData();
    const uint32_t v = TypedMs(startField_);
    if (v >= end_) {
        checking_ = true;
        ShowMessage(this, TrQ("SplitDialog", "Start time too big"));
        // Only the refused field is restored: the other one shows its accepted time, which
        // its data string (blanks left out) could not always give back.
        startText_ = Digits(start_);
        startField_->SetData(startText_);
        startField_->setFocus(Qt::OtherFocusReason);
        checking_ = false;
        return false;
    }
    const bool moved = v != start_;
    start_ = v;
    startText_ = Digits(start_);
    startField_->SetData(startText_);  // shows the time taken, blanks as zeros
    slider_->SetRange(start_ / 1000.0, end_ / 1000.0);
    ShowFixedSpan();
    if (moved)
        PointMoved(0);
    return true;
}

bool CSplitDialog::LeaveEndField() {
    startText_ = startField_->GetData();
    endText_ = endField_->GetData();
    const uint32_t v = TypedMs(endField_);
    if (v <= start_ || v > durationMs_) {
        checking_ = true;
        ShowMessage(this, TrQ("SplitDialog", "End time too small"));
        endText_ = Digits(end_);
        endField_->SetData(endText_);
        endField_->setFocus(Qt::OtherFocusReason);
        checking_ = false;
        return false;
    }
    const bool moved = v != end_;
    end_ = v;
    endText_ = Digits(end_);
    endField_->SetData(endText_);
    slider_->SetRange(start_ / 1000.0, end_ / 1000.0);
    ShowFixedSpan();
    if (moved)
        PointMoved(1);
    return true;
}

// --- pictures --------------------------------------------------------------------------------

void CSplitDialog::PointMoved(int view) {
    shownExact_[view] = -1;
    if (!grabber_)
        return;
    quick_[view]->start();  // restarted by every move: asked once the moves pause
    exact_[view]->start();
}

void CSplitDialog::AskFrame(int view, bool exact) {
    if (!grabber_)
        return;
    grabber_->Request(view * 2 + (exact ? 1 : 0), PictureTime(view), exact);
}

// The end handle marks where the span stops: its picture is the last frame inside it.
uint32_t CSplitDialog::PictureTime(int view) const {
    if (view == 0)
        return start_;
    const uint32_t frame = static_cast<uint32_t>(std::lround(1000.0 / frameRate_));
    return std::max(end_ > frame ? end_ - frame : 0, start_);
}

void CSplitDialog::OnFrame(int view, uint32_t ms, bool exact, const QImage& image) {
    // A picture of a time the handle has left, or a key frame after the exact one: not shown.
    if (ms != PictureTime(view) || (!exact && shownExact_[view] == int64_t(ms)))
        return;
    views_[view]->setPixmap(QPixmap::fromImage(image).scaled(
        views_[view]->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    if (exact)
        shownExact_[view] = ms;
    emit FrameShown(view, ms, exact);
}

// The time of the frame `frames` away from the one shown at ms. The frame shown at a time is
// the first that starts at or after it, so frame k is reached at k/rate rounded down.
uint32_t CSplitDialog::FrameStepTime(uint32_t ms, int frames) const {
    const double period = 1000.0 / frameRate_;
    const double k = std::ceil(ms / period - 1e-6);  // the frame shown at ms
    const double target = std::max(0.0, k + frames);
    return static_cast<uint32_t>(std::floor(target * period + 1e-6));
}

void CSplitDialog::StepView(int view, int frames, int milliseconds) {
    const uint32_t now = view == 0 ? start_ : end_;
    int64_t to = frames != 0 ? FrameStepTime(now, frames) : int64_t(now) + milliseconds;
    SetPoint(view, static_cast<uint32_t>(std::clamp<int64_t>(to, 0, durationMs_)));
}

// Moves a handle; the other handle makes room only as far as the slider allows (the start
// stays below the end).
void CSplitDialog::SetPoint(int view, uint32_t ms) {
    uint32_t s = start_, e = end_;
    if (view == 0)
        s = std::min(ms, e > 0 ? e - 1 : 0);
    else
        e = std::min(std::max(ms, s + 1), durationMs_);
    if (s == start_ && e == end_)
        return;
    const bool startMoved = s != start_, endMoved = e != end_;
    start_ = s;
    end_ = e;
    startText_ = Digits(start_);
    endText_ = Digits(end_);
    slider_->blockSignals(true);
    slider_->SetRange(start_ / 1000.0, end_ / 1000.0);
    slider_->blockSignals(false);
    ShowLocalisedSpan();
    RefreshFields();
    if (startMoved)
        PointMoved(0);
    if (endMoved)
        PointMoved(1);
}

bool CSplitDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slider_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        TogglePlay();
        return true;
    }
    if (event->type() == QEvent::FocusOut && !checking_ && isVisible()) {
        // Only a focus that moves to another control of this dialog counts; the window
        // losing activation (a message box, another program) is no edit ending.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == startField_)
                LeaveStartField();
            if (watched == endField_)
                LeaveEndField();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSplitDialog::accept() {
    // Enter in a time field saves what it holds: the field is left first, and a refused
    // time keeps the dialog open.
    if (startField_->hasFocus() && !LeaveStartField())
        return;
    if (endField_->hasFocus() && !LeaveEndField())
        return;
    if (end_ == start_) {
        ShowMessage(this, TrQ("SplitDialog", "End time too small"));
        return;
    }
    startText_ = startField_->GetData();
    endText_ = endField_->GetData();
    QDialog::accept();
}
