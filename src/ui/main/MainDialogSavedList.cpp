// The main window's list kept between runs: written soon after each change, read back at the
// start, rows whose file changed probed again.
#include "ui/main/MainDialog.h"

#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/FailureReason.h"
#include "ui/main/MainDialogParts.h"
#include "ui/main/SourceListFile.h"
#include "ui/main/Thumbnails.h"
#include "ui/main/UiHooks.h"

using namespace main_dialog;

// ---------------------------------------------------------------------------------------------
// The list kept between runs

void CMainDialog::KeepListIn(const std::string& path) {
    listPath_ = path;
    if (!listTimer_) {
        listTimer_ = new QTimer(this);
        listTimer_->setSingleShot(true);
        // Soon, not at once: adding a folder or ticking all rows is one write, not one a row.
        connect(listTimer_, &QTimer::timeout, this, [this] { SaveList(); });
    }
}

void CMainDialog::ListChanged() {
    if (!listReady_ || !listTimer_ || listTimer_->isActive())
        return;
    // Each write holds the whole list: a long list is written less often while it grows.
    listTimer_->start(50 + RowCount() / 10);
}

void CMainDialog::SaveList(bool atEnd) {
    if (!listReady_ || listPath_.empty())
        return;
    if (listTimer_)
        listTimer_->stop();
    CSavedList list;
    list.clean = atEnd && !endedInBatch_;
    list.batch = busy_ ? batchKind_ : std::string();
    for (int r = 0; r < RowCount(); ++r) {
        const CSourceItem* source = engine_->Items().ItemAt(r);
        const QTreeWidgetItem* item = list_->topLevelItem(r);
        if (!source || !item)
            continue;
        CSavedRow row;
        row.item = *source;
        row.checked = item->checkState(0) == Qt::Checked;
        row.size = item->data(0, kSizeRole).toLongLong();
        row.modifiedNs = item->data(0, kModifiedRole).toLongLong();
        row.result = item->data(4, kResultRole).toInt();
        const QString key = item->data(4, kStatusKeyRole).toString();
        if (!key.isEmpty())
            row.statusKey = S(key);
        else if (row.result != 0)
            row.statusText = S(item->text(4));
        // A percentage or the "--" of a batch is no status: such a row is not done.
        if (row.result != 0) {
            row.reason = S(item->data(4, kReasonRole).toString());
            row.details = S(item->data(4, kDetailsRole).toString());
            row.code = S(item->data(4, kCodeRole).toString());
        }
        row.inBatch = busy_ && item->data(0, kInBatchRole).toBool();
        list.rows.push_back(row);
    }
    const std::string text = SourceListText(list);
    if (text == listWritten_)
        return;
    if (WriteSourceList(listPath_, text))
        listWritten_ = text;
}

void CMainDialog::RestoreList() {
    if (listPath_.empty() || listReady_)
        return;
    CSavedList saved;
    std::string why;
    const ListReadResult read = ReadSourceList(listPath_, saved, &why);
    if (read == ListReadResult::Damaged) {
        const std::string aside = SetAsideSourceList(listPath_);
        std::fprintf(stderr, "%s: the saved list %s does not read (%s); %s\n",
                     ProgramValues().productName.c_str(), listPath_.c_str(), why.c_str(),
                     aside.empty() ? "it was removed" : ("it is kept as " + aside).c_str());
        QString text = TrQ("List damaged");
        text.replace(QStringLiteral("%s"), Q(aside.empty() ? listPath_ : aside));
        ShowBox(this, {text, Q(ProgramValues().windowTitle), BoxButtons::Ok, BoxIcon::Warning});
    } else if (read == ListReadResult::Read && !saved.rows.empty()) {
        bool restore = Settings().KeepList != 0;
        if (!restore && !saved.clean) {
            QString text = TrQ("Restore list question");
            text.replace(QStringLiteral("%d"), QString::number(saved.rows.size()));
            restore = AskYesNo(S(text));
        }
        // Ended by a signal while asking: the list stays as it was for the next start.
        if (quitting_)
            return;
        if (restore)
            RestoreRows(saved);
        if (quitting_)
            return;
    }
    listReady_ = true;
    SaveList();
}

namespace {
// A join or a disc image cut short starts again whole: its rows come back ticked and not done.
void ForgetLastRun(CSavedRow& row) {
    row.checked = true;
    row.statusKey.clear();
    row.statusText.clear();
    row.result = 0;
}

// Shown as missing with its reason; unticked, as a batch could only fail it.
void MarkMissing(CSavedRow& row) {
    row.checked = false;
    row.statusKey = "Status Missing";
    row.statusText.clear();
    row.result = static_cast<int>(IConverterView::RowResult::Failed) + 1;
    row.reason = Tr("BatchReport", "Source missing");
    row.details.clear();
    row.code = failure_reason::CauseWord(failure_reason::Cause::MissingSource);
}

// The track and subtitle choices of the saved row on the file probed again, the tracks where
// the file still has them.
void KeepTrackChoices(const CSourceItem& saved, CSourceItem& item) {
    int audio = 0, subtitles = 0;
    for (int t = 0; t < item.UsedTracks(); ++t) {
        audio += item.tracks[t].kind == 2;
        subtitles += item.tracks[t].kind == 3;
    }
    if (saved.audioTrack >= -1 && saved.audioTrack < audio)
        item.audioTrack = saved.audioTrack;
    if (saved.subtitleTrack >= -1 && saved.subtitleTrack < subtitles)
        item.subtitleTrack = saved.subtitleTrack;
    item.subtitleFile = saved.subtitleFile;
    item.subtitleCodePage = saved.subtitleCodePage;
    item.subtitleCharset = saved.subtitleCharset;
    item.subtitleFont = saved.subtitleFont;
    item.subtitleTextScale = saved.subtitleTextScale;
    item.subtitleUse = saved.subtitleUse;
    item.subtitleLanguage = saved.subtitleLanguage;
}
}  // namespace

void CMainDialog::RestoreRows(const CSavedList& saved) {
    // A join or a disc image is one result made of all its rows: cut short, it starts again
    // whole. A plain batch goes on with the rows it had not done (they are still ticked).
    const bool restartBatch = !saved.clean && (saved.batch == "join" || saved.batch == "image");
    BeginAdding(true);
    for (CSavedRow row : saved.rows) {
        if (quitting_)
            break;
        if (restartBatch && row.inBatch)
            ForgetLastRun(row);
        RestoreRow(row);
    }
    EndAdding();
}

void CMainDialog::RestoreRow(CSavedRow& row) {
    int64_t size = -1, modified = -1;
    if (!SourceFileStamp(row.item.path, size, modified)) {
        MarkMissing(row);
        AppendSavedRow(row);
    } else if (size == row.size && modified == row.modifiedNs) {
        AppendSavedRow(row);
    } else {
        ReprobeSavedRow(row);
    }
}

// The file changed since: probed again; the user's choices stay where they still fit, its last
// result no longer tells about it.
void CMainDialog::ReprobeSavedRow(const CSavedRow& row) {
    const int before = RowCount();
    engine_->AddFiles({row.item.path});
    CSourceItem* item = engine_->Items().ItemAt(before);
    if (RowCount() <= before || !item)
        return;  // refused: the refusal says why
    if (row.item.trimEnd <= item->DurationMs() && row.item.trimStart < row.item.trimEnd) {
        item->trimStart = row.item.trimStart;
        item->trimEnd = row.item.trimEnd;
        SetRowText(before, 2, TrimTimeText(item->trimStart));
        SetRowText(before, 3, TrimTimeText(item->trimEnd));
    }
    KeepTrackChoices(row.item, *item);
    SetRowChecked(before, row.checked);
}

void CMainDialog::AppendSavedRow(const CSavedRow& row) {
    const CSourceItem& source = row.item;
    engine_->Items().AddItem(source);
    AppendRow(source.path, std::to_string(source.width) + " X " + std::to_string(source.height),
              TrimTimeText(source.trimStart), TrimTimeText(source.trimEnd), "--");
    const int r = RowCount() - 1;
    QTreeWidgetItem* item = list_->topLevelItem(r);
    // The file as it was when it was probed, not as it is now (it is the same here).
    item->setData(0, kSizeRole, static_cast<qlonglong>(row.size));
    item->setData(0, kModifiedRole, static_cast<qlonglong>(row.modifiedNs));
    SetRowChecked(r, row.checked);
    ApplySavedStatus(r, row);
}

void CMainDialog::ApplySavedStatus(int row, const CSavedRow& saved) {
    if (!saved.statusKey.empty())
        SetRowText(row, 4, TrOr(kMain, saved.statusKey));
    else if (!saved.statusText.empty())
        SetRowText(row, 4, saved.statusText);
    if (saved.result < 1 || saved.result > static_cast<int>(RowResult::Stopped) + 1)
        return;
    RowReport report;
    report.result = static_cast<RowResult>(saved.result - 1);
    report.reason = saved.reason;
    report.details = saved.details;
    report.code = saved.code;
    RowFinished(row, report);
}
