/*
 * Counts the rows of a batch as they end and turns each end into one sentence for the announcer.
 * Begin has to come before the first RowEnded of a batch, since it clears the counts; the closing
 * sentence takes its numbers from the summary instead.
 */
#include "ui/main/Milestones.h"

#include <algorithm>

#include "app/ProgramValues.h"
#include "ui/controls/Announcer.h"

namespace {
QString Words(const char* key) {
    return QString::fromStdString(Tr("MainDialog", key));
}
}  // namespace

CMilestones::CMilestones(QWidget* statusLine)
    : announcer_(new CAnnouncer(statusLine, Words("Milestones description"))) {}

void CMilestones::Begin(int files) {
    files_ = files;
    ended_ = failed_ = 0;
    announcer_->setAccessibleDescription(Words("Milestones description"));
}

void CMilestones::FileCount(int files) {
    if (files > 0)
        files_ = files;
}

void CMilestones::RowEnded(IConverterView::RowResult result) {
    ++ended_;
    if (result == IConverterView::RowResult::Failed)
        ++failed_;
    // The total is never shown below the rows already ended: with files_ at 3, a fourth row reads
    // 4 of 4, not 4 of 3.
    QString text = Words("Milestone file done").arg(ended_).arg(std::max(files_, ended_));
    if (failed_ > 0)
        text += QStringLiteral(", ") + Words("Milestone failed").arg(failed_);
    announcer_->Announce(text);
}

void CMilestones::Ended(const IConverterView::BatchSummary& summary) {
    announcer_->Announce(Words("Milestone batch done")
                             .arg(summary.converted)
                             .arg(summary.problems)
                             .arg(summary.failed)
                             .arg(summary.stopped));
}

QString CMilestones::Last() const {
    return announcer_->Last();
}
