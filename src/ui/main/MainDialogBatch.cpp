// The main window's batch view: the status row, the busy state, the disc meter and what the
// engine reports of a running batch (rows ended, progress, the end of a batch).
#include "ui/main/MainDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/controls/SizeRange.h"
#include "ui/main/DiscMeterFill.h"
#include "ui/main/MainDialogParts.h"
#include "ui/main/Milestones.h"
#include "ui/main/Notifier.h"
#include "ui/main/UiHooks.h"

using namespace main_dialog;

// ---------------------------------------------------------------------------------------------
// Status row and busy state

void CMainDialog::ShowDiscMeter(bool show) {
    meter_->setVisible(show);
    meterFrame_->setVisible(show);
    progress_->setVisible(!show);
    stop_->setVisible(!show);
    status_->setVisible(!show);
    if (show) {
        meterFrame_->lower();
        meter_->raise();
    }
    UpdateTotals();
}

void CMainDialog::SetBusy(bool busy) {
    busy_ = busy;
    stopping_ = false;
    // The rows a batch takes are the ticked ones as it begins: a join or a disc image that a
    // crash cut short starts again with all of them.
    const JobRecord& job = engine_->Job();
    batchKind_ = !busy ? "" : job.joinMode ? "join" : job.MakesImage() ? "image" : "plain";
    for (int r = 0; r < RowCount(); ++r)
        list_->topLevelItem(r)->setData(0, kInBatchRole, busy && RowChecked(r));
    ListChanged();
    const CProfile* profile = Settings().CurrentProfile();
    const bool image = profile && profile->IsDiscImage();
    if (busy) {
        milestones_->Begin(TickedRowCount());
        if (image)
            ShowDiscMeter(false);
        progress_->setRange(0, 10000);
        progress_->setValue(0);
        elapsed_->setText(QString());
        elapsed_->show();
    } else {
        if (image)
            ShowDiscMeter(true);
        elapsed_->hide();
        ResetProgressLine();
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{change_, format_, advanced_, videoQuality_, audioQuality_,
                                         frame_, size_, discLabel_, aspect_, letterbox_, tvType_})
        w->setEnabled(!busy);
    letterboxText_->setEnabled(!busy);
    stop_->setEnabled(busy);
}

void CMainDialog::UpdateTotals() {
    int count = 0;
    uint32_t total = 0;
    engine_->ComputeTotals(count, total);
    // fit to disc shows the planned fill; the minute scale comes back when it goes off
    if (!ShowPlannedFill(*meter_, engine_->TickedDiscFit(JobRecord::FromSettings()), TrMain)) {
        if (meter_->State().unit == "%")
            ConfigureDiscMeter();
        meter_->setToolTip(QString());
        meter_->SetValue(MeterMinutes(total));
    }
    meter_->update();
    status_->setText(Q(TotalsLine(TrMain, count, total)));
    // The tool tip is the whole line (a long one is cut off): never a batch's line left over
    // in the language it was shown in.
    status_->setToolTip(status_->text());
    ListChanged();
}

void CMainDialog::RefuseWhileBusy() {
    ShowMessage(Tr(kMain, "Not allow operation"));
}

void CMainDialog::SetProgressPosition(int position) {
    if (!stopping_)
        progress_->setValue(position);
}
void CMainDialog::SetStatusLine(const std::string& text) {
    if (!stopping_) {
        status_->setText(Q(text));
        status_->setToolTip(status_->text());
    }
}
void CMainDialog::SetElapsedLine(const std::string& text) {
    elapsed_->setText(Q(text));
}

void CMainDialog::OnStop() {
    if (!busy_)
        return;
    if (quitting_)
        return;
    // The buttons say what they do: "OK" / "Cancel" would read as "cancel" both ways.
    CBoxRequest ask{Q(StopQuestion(TrMain)), Q(TrOr(kMain, "Warning")), BoxButtons::OkCancel,
                    BoxIcon::Warning};
    ask.okText = Q(Tr(kMain, "Stop Button"));
    ask.cancelText = Q(Tr(kMain, "Keep Button"));
    if (ShowBox(this, ask) != BoxAnswer::Ok)
        return;
    engine_->RequestStop();
    // The file's last figures (100 %, no time left) would stand for a batch that is ending.
    if (busy_) {
        stopping_ = true;
        ResetProgressLine();
    }
}

// The status line back to the list's totals, the title and the bar without a batch's figures.
void CMainDialog::ResetProgressLine() {
    progress_->setValue(0);
    progressLine_.clear();
    setWindowTitle(Q(ProgramValues().windowTitle));
    UpdateTotals();
}

// ---------------------------------------------------------------------------------------------
// What the engine reports of a batch

void CMainDialog::RowFinished(int row, const RowReport& report) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item)
        return;
    item->setData(4, kResultRole, static_cast<int>(report.result) + 1);
    item->setData(4, kReasonRole, Q(report.reason));
    item->setData(4, kDetailsRole, Q(report.details));
    item->setData(4, kCodeRole, Q(report.code));
    // A converted file must never be converted again after a crash: the result is on the disk
    // before the next row starts.
    SaveList();
    const QString tip = report.result != RowResult::Converted ? Q(report.reason)
                        : report.shrunk                       ? TrR("Size made smaller")
                                                              : QString();
    for (int c = 1; c < 5; ++c)
        item->setToolTip(c, tip);
    milestones_->RowEnded(report.result);
}

namespace {
QString SizeText(int64_t bytes) {
    const QLocale locale;
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (mb >= 1024.0)
        return locale.toString(mb / 1024.0, 'f', 1) + QStringLiteral(" GB");
    return locale.toString(mb, 'f', mb < 10 ? 1 : 0) + QStringLiteral(" MB");
}
}  // namespace

void CMainDialog::BatchProgressChanged(const BatchProgress& p) {
    if (stopping_)
        return;
    const int percent = static_cast<int>(p.batchPercent);
    if (p.running > 1) {
        // Rows side by side: each shows its own percentage in its row; the line is the batch's.
        QString line = TrR("At once").arg(p.running) + QStringLiteral(" \u00b7 ") +
                       QString::number(percent) + QLatin1Char('%');
        if (p.batchSecondsLeft >= 0)
            line +=
                QStringLiteral(" \u00b7 ") + TrR("Time left").arg(Q(TimeText(p.batchSecondsLeft)));
        return ShowProgressLine(line, percent);
    }
    QString line = TrR("File of").arg(p.fileIndex).arg(p.fileCount) + QStringLiteral(" \u00b7 ") +
                   QString::number(percent) + QLatin1Char('%');
    // The engine's own "Measuring loudness" caption would be overwritten by this line.
    if (p.measuringLoudness)
        line += QStringLiteral(" \u00b7 ") + TrQ("Measuring loudness");
    if (p.batchSecondsLeft >= 0) {
        line += QStringLiteral(" \u00b7 ") + TrR("Time left").arg(Q(TimeText(p.batchSecondsLeft)));
        if (p.fileCount > 1 && p.fileSecondsLeft >= 0)
            line += QStringLiteral(" (") +
                    TrR("File time left").arg(Q(TimeText(p.fileSecondsLeft))) + QLatin1Char(')');
    }
    if (p.predictedBytes > 0)
        line += QStringLiteral(" \u00b7 ") + TrR("Size about").arg(SizeText(p.predictedBytes));
    milestones_->FileCount(p.fileCount);
    ShowProgressLine(line, percent);
}

// The batch's line in the status row (its tool tip too) and its percent in the title.
void CMainDialog::ShowProgressLine(const QString& line, int percent) {
    progressLine_ = line;
    status_->setText(line);
    status_->setToolTip(line);
    setWindowTitle(
        QStringLiteral("%1% \u2014 %2").arg(percent).arg(Q(ProgramValues().windowTitle)));
}

void CMainDialog::BatchFinished(const BatchSummary& summary) {
    milestones_->Ended(summary);
    if (!Settings().NotifyWhenDone || isActiveWindow())
        return;
    if (!desktopNotifier_)
        SetNotifier(new CNotifier(this));
    QString body;
    if (summary.failed == 0 && summary.stopped == 0 && summary.problems == 0) {
        body = TrQ("Mission accomplished");
    } else {
        body = TrR("Converted count") + QLatin1Char(' ') + QString::number(summary.converted) +
               QStringLiteral("   ") + TrR("Failed count") + QLatin1Char(' ') +
               QString::number(summary.failed) + QStringLiteral("   ") + TrR("Stopped count") +
               QLatin1Char(' ') + QString::number(summary.stopped);
        if (summary.problems > 0)
            body += QStringLiteral("   ") + TrR("Problems count") + QLatin1Char(' ') +
                    QString::number(summary.problems);
    }
    desktopNotifier_->Notify(Q(ProgramValues().windowTitle), TrR("Notification title"), body);
}

bool CMainDialog::ShowBatchEnd(const BatchEnd& end) {
    if (quitting_)
        return false;
    // The whole account, with a way to the files: "Open Folder" opens the output folder. With
    // the question whether to convert the failed rows again, the box stays open for its answer;
    // without one, the button also closes the box.
    CBoxRequest request{Q(end.report), Q(ProgramValues().windowTitle),
                        end.askRetry ? BoxButtons::YesNo : BoxButtons::Ok,
                        end.askRetry ? BoxIcon::Question : BoxIcon::None};
    request.extraButton = TrR("Open Folder");
    const QString folder = Q(end.outputFolder);
    if (end.askRetry)
        request.extraAction = [folder] { OpenOnDesktop(folder); };
    const BoxAnswer answer = ShowBox(this, request);
    if (answer == BoxAnswer::Extra) {
        OpenOnDesktop(folder);
        return false;
    }
    return answer == BoxAnswer::Yes;
}

QString CMainDialog::ProgressLine() const {
    return progressLine_;
}

void CMainDialog::SetNotifier(CNotifier* notifier) {
    if (desktopNotifier_ && desktopNotifier_ != notifier)
        desktopNotifier_->deleteLater();
    desktopNotifier_ = notifier;
    if (!notifier)
        return;
    notifier->setParent(this);
    connect(notifier, &CNotifier::Activated, this, &CMainDialog::RaiseFromNotification);
}

void CMainDialog::RaiseFromNotification() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
