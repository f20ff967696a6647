#include "ui/dialogs/ShutdownDialog.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/ProgramValues.h"
#include "platform/System.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;

CShutdownDialog::CShutdownDialog(const std::string& commandLine, QWidget* parent)
    : QDialog(parent), commandLine_(commandLine), secondsLeft_(kShutdownSeconds) {
    setObjectName(QStringLiteral("shutdownDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDlu du(font);
    setFixedSize(du.X(207), du.Y(80));
    setWindowTitle(TrQ("ShutDownDialog", "Dialog Title"));

    auto* waiting = new QLabel(TrQ("ShutDownDialog", "Waiting"), this);
    waiting->setGeometry(du.Rect(5, 5, 197, 8));
    countdown_ = new QLabel(TrQ("ShutDownDialog", "30 Seconds"), this);
    countdown_->setObjectName(QStringLiteral("countdown"));
    countdown_->setGeometry(du.Rect(5, 25, 197, 8));

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(du.X(5), du.Y(56), du.X(197), 2);

    QPushButton* now = AddOkCancel(*this, du, 95, 152, 61, TrQ("ShutDownDialog", "Shut Down Now"),
                                   QStringLiteral("shutDownNow"))
                           .ok;

    FitButtonLeft(now, nullptr, 0);

    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &CShutdownDialog::OnTick);
    timer_->start();
}

void CShutdownDialog::OnTick() {
    // A tick that was already on its way when the dialog was cancelled or confirmed must
    // not shut the computer down (or down twice).
    if (!timer_->isActive())
        return;
    --secondsLeft_;
    // Zero is still displayed for a full second. With 3 seconds left, the next ticks show 2, 1 and
    // 0, and the fourth accepts.
    if (secondsLeft_ >= 0) {
        countdown_->setText(Q(CountdownText(Tr("ShutDownDialog", "30 Seconds"), secondsLeft_)));
        return;
    }
    accept();
}

// The timer is stopped before the request, so no later tick can make a second one.
void CShutdownDialog::ShutDownNow() {
    timer_->stop();
    platform::RequestShutdown(commandLine_);
}

void CShutdownDialog::accept() {
    ShutDownNow();
    QDialog::accept();
}

// Escape and closing the window also end here, as QDialog routes both through reject(), so they
// cancel the shutdown just as the button does.
void CShutdownDialog::reject() {
    timer_->stop();
    QDialog::reject();
}
