#pragma once
// The milestones of a batch as screen readers hear them: "File 3 of 10 done", with "2 failed"
// once a file failed, and "Batch done: ..." with the counts at its end; never each percent.
// The words go to an announcer (a status text for readers) inside the window's status line.
#include <QString>

#include "engine/ConverterView.h"

class CAnnouncer;
class QWidget;

class CMilestones {
public:
    explicit CMilestones(QWidget* statusLine);
    // A batch of files begins (the ticked rows).
    void Begin(int files);
    // The batch's own count of files, once its progress tells it.
    void FileCount(int files);
    void RowEnded(IConverterView::RowResult result);
    void Ended(const IConverterView::BatchSummary& summary);
    // What readers heard last.
    QString Last() const;
    CAnnouncer* Announcer() const { return announcer_; }

private:
    CAnnouncer* announcer_;
    int files_ = 0;
    int ended_ = 0;
    int failed_ = 0;
};
