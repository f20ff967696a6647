#include "ui/dialogs/SplitDialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/controls/RangeSlider.h"
#include "ui/controls/mEdit.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;

namespace {
const QString kTimeMask = QStringLiteral("[0-5][0-9]:[0-5][0-9]:[0-5][0-9]");
QString Colon(uint32_t seconds) {
    return Q(TimeText(seconds));
}
QString Digits(uint32_t seconds) {
    return Q(TimeDigits(seconds));
}
}  // namespace

CSplitDialog::CSplitDialog(uint32_t duration, uint32_t start, uint32_t end, QWidget* parent)
    : QDialog(parent), duration_(duration), start_(start), end_(end) {
    setObjectName(QStringLiteral("splitDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDlu du(font);
    setFixedSize(du.X(275), du.Y(109));
    setWindowTitle(TrQ("SplitDialog", "Dialog Title"));

    auto* group = new QGroupBox(this);
    group->setGeometry(du.Rect(5, 5, 264, 80));

    spanLabel_ = new QLabel(QStringLiteral("Marked Time Length: 00:00:00"), this);
    spanLabel_->setObjectName(QStringLiteral("spanLabel"));
    spanLabel_->setGeometry(du.Rect(11, 16, 211, 8));

    slider_ = new CRangeSlider(this);
    slider_->setObjectName(QStringLiteral("slider"));
    slider_->setGeometry(du.Rect(11, 34, 251, 10));

    struct LabelDef {
        int x;
        const char* section;
        const char* key;
    };
    const LabelDef labels[] = {{11, "SplitDialog", "Min Time"},
                               {80, "MainDialog", "Start Time"},
                               {153, "MainDialog", "End Time"},
                               {222, "SplitDialog", "Max Time"}};
    for (const LabelDef& l : labels) {
        auto* label = new QLabel(TrQ(l.section, l.key), this);
        label->setGeometry(du.Rect(l.x, 50, 43, 8));
    }

    minField_ = new QLineEdit(this);
    minField_->setObjectName(QStringLiteral("minTime"));
    minField_->setGeometry(du.Rect(11, 62, 40, 14));
    minField_->setEnabled(false);

    startField_ = new CmEdit(this);
    startField_->setObjectName(QStringLiteral("startTime"));
    startField_->setGeometry(du.Rect(80, 62, 40, 14));

    endField_ = new CmEdit(this);
    endField_->setObjectName(QStringLiteral("endTime"));
    endField_->setGeometry(du.Rect(153, 62, 40, 14));

    maxField_ = new QLineEdit(this);
    maxField_->setObjectName(QStringLiteral("maxTime"));
    maxField_->setGeometry(du.Rect(222, 62, 40, 14));
    maxField_->setEnabled(false);

    auto* save = new QPushButton(TrQ("General", "OK"), this);
    save->setObjectName(QStringLiteral("ok"));
    save->setGeometry(du.Rect(159, 90, 50, 14));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &CSplitDialog::accept);
    auto* cancel = new QPushButton(TrQ("General", "Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setGeometry(du.Rect(219, 90, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    EnterPressesFocusedButton(*this);

    // Tab order as the template lists the controls.
    setTabOrder(slider_, startField_);
    setTabOrder(startField_, endField_);
    setTabOrder(endField_, save);
    setTabOrder(save, cancel);

    // Construction: the masks, then the texts of the four fields.
    startField_->Init(kTimeMask, QString());
    endField_->Init(kTimeMask, QString());
    startText_ = Digits(start_);
    endText_ = Digits(end_);

    // Opening. The slider may correct the values and notify at once; the handler then
    // leaves Start and End as the following steps use them.
    connect(slider_, &CRangeSlider::rangeChanged, this, &CSplitDialog::OnSliderChanged);
    slider_->SetMinMax(0, duration_);
    slider_->SetRange(start_, end_);
    minField_->setText(QStringLiteral("00:00:00"));
    maxField_->setText(Colon(duration_));
    ShowLocalisedSpan();
    RefreshFields();

    startField_->installEventFilter(this);
    endField_->installEventFilter(this);
}

void CSplitDialog::ShowLocalisedSpan() {
    spanLabel_->setText(TrQ("SplitDialog", "Marked Time Length") + Colon(end_ - start_));
}

void CSplitDialog::RefreshFields() {
    startField_->SetData(startText_);
    endField_->SetData(endText_);
}

void CSplitDialog::OnSliderChanged() {
    double left = 0;
    double right = 0;
    slider_->GetRange(left, right);
    // Whole seconds, truncated: 12.9 s is 12.
    start_ = left > 0 ? static_cast<uint32_t>(left) : 0;
    end_ = right > 0 ? static_cast<uint32_t>(right) : 0;
    startText_ = Digits(start_);
    endText_ = Digits(end_);
    ShowLocalisedSpan();
    RefreshFields();
}

// A field read by position: a blank digit counts as 0, so "00:01:3_" is 00:01:30 and never
// the 00:01:13 that the data string without its blanks would give.
uint32_t CSplitDialog::TypedSeconds(const CmEdit* field) {
    return SecondsFromDigitForm(S(field->GetDataBlanksAs('0')));
}

bool CSplitDialog::LeaveStartField() {
    startText_ = startField_->GetData();
    endText_ = endField_->GetData();
    const uint32_t v = TypedSeconds(startField_);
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
    start_ = v;
    startText_ = Digits(start_);
    startField_->SetData(startText_);  // shows the time taken, blanks as zeros
    slider_->SetRange(start_, end_);
    spanLabel_->setText(QStringLiteral("Length: ") + Colon(end_ - start_));
    return true;
}

bool CSplitDialog::LeaveEndField() {
    startText_ = startField_->GetData();
    endText_ = endField_->GetData();
    const uint32_t v = TypedSeconds(endField_);
    if (v <= start_ || v > duration_) {
        checking_ = true;
        ShowMessage(this, TrQ("SplitDialog", "End time too small"));
        endText_ = Digits(end_);
        endField_->SetData(endText_);
        endField_->setFocus(Qt::OtherFocusReason);
        checking_ = false;
        return false;
    }
    end_ = v;
    endText_ = Digits(end_);
    endField_->SetData(endText_);
    slider_->SetRange(start_, end_);
    spanLabel_->setText(QStringLiteral("Length: ") + Colon(end_ - start_));
    return true;
}

bool CSplitDialog::eventFilter(QObject* watched, QEvent* event) {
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
