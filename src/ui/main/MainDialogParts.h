#pragma once
// What the main window's source files share: the text helpers of its language section and the
// data roles its list rows keep. Only the files of CMainDialog include it.
#include <QString>
#include <Qt>
#include <string>

#include "app/ProgramValues.h"
#include "ui/dialogs/DialogKit.h"

namespace main_dialog {

inline const char* const kMain = "MainDialog";

using dialogs::Q;
using dialogs::S;
using dialogs::VencPath;
inline QString TrQ(const char* key) {
    return Q(Tr(kMain, key));
}
inline std::string TrMain(const std::string& key) {
    return Tr(kMain, key.c_str());
}
// The localised text of key, or key itself where the language file has none (names that
// read the same in every language need no entry).
inline std::string TrOr(const char* section, const std::string& key) {
    const std::string value = Tr(section, key.c_str());
    return value.empty() ? key : value;
}
inline QString TrR(const char* key) {
    return Q(Tr("BatchReport", key));
}

// Rows remember the check state they last reported, so that only real changes of the
// check box (not text changes) post a totals refresh.
constexpr int kLastCheckRole = Qt::UserRole + 1;
// The key of a row's status text, so that the status follows a change of language.
constexpr int kStatusKeyRole = Qt::UserRole + 2;
inline const char* const kStatusKeys[] = {"Status OK", "Status Copied", "Status Fail",
                                          "Status Abortive", "Status Missing"};
// A row's last run: its RowResult + 1 (0: not run since its status was reset), the reason and
// the converter's last lines.
constexpr int kResultRole = Qt::UserRole + 3;
constexpr int kReasonRole = Qt::UserRole + 4;
constexpr int kDetailsRole = Qt::UserRole + 5;
constexpr int kCodeRole = Qt::UserRole + 6;
// The source file's size and modification time when the row was made (a restore probes a
// file again that changed since), and whether the row was ticked when the running batch began.
constexpr int kSizeRole = Qt::UserRole + 7;
constexpr int kModifiedRole = Qt::UserRole + 8;
constexpr int kInBatchRole = Qt::UserRole + 9;

}  // namespace main_dialog
