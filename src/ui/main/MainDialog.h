#pragma once
// The main window: the list of sources, the output format and quality selectors, the image
// buttons and the status row. It shows the engine's state and forwards commands to it; the
// rules live in the engine and in MainRules.
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <memory>
#include <vector>

#include "engine/ConverterEngine.h"
#include "engine/ConverterView.h"
#include "platform/WindowMessage.h"
#include "ui/controls/DialogUnits.h"
#include "ui/main/MainRules.h"
#include "ui/main/ToolbarIcons.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSocketNotifier;
class QTreeWidget;
class QTreeWidgetItem;
class QTimer;
class CFailureDialog;
class CImageButton;
class CNotifier;
class CMilestones;
class CScanPopup;
class CSizeRange;
class CControlPlacer;

class CMainDialog : public QDialog, public IConverterView {
    Q_OBJECT
public:
    // Posted to the window after a check box changed; the totals are recounted when the list
    // has finished its own change.
    static const int kTotalsRefreshEvent;

    explicit CMainDialog(QWidget* parent = nullptr);
    ~CMainDialog() override;

    // --- operations other parts call -----------------------------------------------------------
    void ApplyCaptions();
    // After a language change: keeps the selectors' choices, then shows every text (captions,
    // format list, selectors, the rows' status) in the new language.
    void Relocalise();
    // True while files are being probed; a close asked for meanwhile waits for the file in
    // hand and skips the rest.
    bool Adding() const { return adding_; }
    // Ends the window as Exit does whatever it is doing (SIGTERM, SIGINT, SIGHUP: log-out,
    // kill, Ctrl+C): the choices are saved at once, the adding stops (the file in hand too),
    // a running batch is stopped, every open box and dialog is closed as with Cancel and no
    // new one opens; the window closes as soon as the adding or the batch has returned.
    void EndSoon();
    bool Quitting() const { return quitting_; }
    void ShowDiscMeter(bool show);
    void RefuseWhileBusy();
    void FillFormatList();
    int ProfileFromFormatList() const;
    void ShowProfileOptions();
    void ConfigureDiscMeter();
    int CheckDiscLabel();
    bool Busy() const { return busy_; }
    bool JoinMode() const;
    CConverterEngine& Engine() { return *engine_; }
    int PreviousProfile() const { return previousProfile_; }
    // The context menu of the list with its texts and greying for the current selection.
    std::unique_ptr<QMenu> BuildContextMenu();
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    const CToolbarIcons& Icons() const { return icons_; }

    // --- the window's size and the files it is given (WindowLayout.cpp) ------------------------
    // The size the window opens with and cannot be made smaller than.
    QSize DefaultSize() const;
    // Adds files and folders as Add Files and Add Folder do (probe, messages): files sorted
    // as Add Files sorts them, then each folder's accepted files. Paths that arrive while a
    // batch runs, files are being added or a dialog is open wait until the window is free.
    void OpenPaths(const std::vector<std::string>& paths);
    // Shows the window (restored if minimised) above the others and gives it the focus.
    void BringToFront();
    // Files that later starts hand over (see CMainApp) are added as OpenPaths adds them, and
    // the window comes to the front. The receiver must outlive the window.
    void ListenForHandOver(platform::HandOverReceiver& receiver);

    // --- the list kept between runs (SourceListFile.h) ---------------------------------------
    // The window owns the list file at path (only the copy that holds the single-instance lock
    // does): from RestoreList on, each change of the list is written to it soon after, a row's
    // result at once.
    void KeepListIn(const std::string& path);
    // At the start, before any file is added: brings the saved list back when the last run did
    // not end cleanly and the user says so (one question), or always with "Keep the list
    // between starts". A damaged file is set aside with a message. Then this run's list is
    // written in its place.
    void RestoreList();
    // Writes the list now when it differs from what was written last; atEnd marks the run as
    // ended cleanly (not when a signal ended it in the middle of a batch).
    void SaveList(bool atEnd = false);
    const std::string& ListPath() const { return listPath_; }

    // --- IConverterView --------------------------------------------------------------------------
    void ShowMessage(const std::string& text, MessageIcon icon = MessageIcon::None) override;
    bool AskYesNo(const std::string& text) override;
    bool AskOkCancel(const std::string& text, const std::string& caption,
                     MessageIcon icon) override;
    int RowCount() const override;
    void AppendRow(const std::string& c0, const std::string& c1, const std::string& c2,
                   const std::string& c3, const std::string& c4) override;
    bool RowChecked(int row) const override;
    void SetRowChecked(int row, bool checked) override;
    void SetRowText(int row, int column, const std::string& text) override;
    std::string RowText(int row, int column) const override;
    void SetHotRow(int row) override;
    void SetProgressPosition(int position) override;
    void SetStatusLine(const std::string& text) override;
    void SetElapsedLine(const std::string& text) override;
    void SetBusy(bool busy) override;
    void UpdateTotals() override;
    void SaveChoices() override;
    void ShowScanPanel(bool show) override;
    void SetScanningText(const std::string& text) override;
    void PumpMessages() override;
    void RunShutdownDialog() override;
    bool StopAddingRequested() const override { return quitting_; }
    void FileRefused(const std::string& path, const std::string& reason,
                     const std::string& message) override;
    void RowFinished(int row, const RowReport& report) override;
    void BatchProgressChanged(const BatchProgress& progress) override;
    void BatchFinished(const BatchSummary& summary) override;
    bool ShowBatchEnd(const BatchEnd& end) override;

    // --- what a batch left ----------------------------------------------------------------------
    // A row's last result, reason and the converter's last lines (empty before its first run).
    bool RowFailed(int row) const;
    QString RowReason(int row) const;
    // The "why" dialog of a failed row; nullptr when the row did not fail.
    std::unique_ptr<CFailureDialog> MakeFailureDialog(int row);
    // The batch's own line under the list while it runs (file k of n, percent, time left, size).
    QString ProgressLine() const;
    // Tests put a notifier on a bus of their own.
    void SetNotifier(CNotifier* notifier);
    CNotifier* Notifier() const { return desktopNotifier_; }

public slots:
    // List commands
    void OnAddFiles();
    void OnAddFolder();
    void OnDropFiles(const QStringList& paths);
    void OnRemove();
    void OnRemoveAll();
    void OnMoveUp();
    void OnMoveDown();
    void OnCheckAll();
    void OnUncheckAll();
    void OnSplitVideo();
    void OnSubtitle();
    void OnProperties();
    void OnListContextMenu(const QPoint& globalPos);
    void OnWhyFailed();
    void OnConvertFailedAgain();
    // Selectors
    void OnFormatChanged();
    void OnVideoQualityChanged();
    void OnTvTypeChanged();
    void OnSizeChanged();
    void OnAdvanced();
    void OnChangeOutputFolder();
    void OnOpenOutputFolder();
    // Frame
    void OnConvert();
    void OnStop();
    void ResetProgressLine();
    void OnSettings();
    void OnAbout();
    void OnHome();
    void OnHelp();
    void OnExit();

    // Enter and Escape never close the window.
    void accept() override {}
    void reject() override {}

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // MainDialog.cpp
    void FinishQuitting();

    // MainShortcuts.cpp
    struct KeyOfCommand {
        QWidget* control;
        QKeySequence keys;
    };
    std::vector<KeyOfCommand> CommandKeys() const;
    void CreateShortcuts();
    void AppendKeysToTips();
    // A word in the status line for a key that cannot act now (a language key).
    void KeyNote(const char* key);
    // Enter (Properties), Shift+F10 and the Menu key (the row's menu); true when taken.
    bool OnListCommandKey(QKeyEvent* e);

    // MainDialogControls.cpp
    void CreateControls();
    void CreateDiscMeter(const CControlPlacer& make);
    void CreateFrameButtons(const CControlPlacer& make);
    void CreateSourceList(const CControlPlacer& make);
    void CreateStatusRow(const CControlPlacer& make);
    void CreateSelectors(const CControlPlacer& make);
    void CreateLetterbox(const CControlPlacer& make);
    void CreateSeparators();
    void SetInitialVisibility();
    void LoadToolbarIcons();
    void SetTabOrder();
    void ConnectCommands();
    void FitCaptions();
    void FitToolbar();
    void FitSelectorColumns();
    void FitListColumns();

    // MainDialogList.cpp
    void RequestThumbnail(const std::string& path);
    void OnPreview();
    void ShowThumbnail(const QString& path, const QImage& image);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void MoveRow(int from, int to);
    // The moves (from, to) of Move Up or Move Down, in their order.
    void MoveRows(const std::vector<std::pair<int, int>>& steps);
    void SetAllRowsChecked(bool checked);
    int TickedRowCount() const;
    bool RequireOneSelected(int& row, bool silent);

    // MainDialogAdding.cpp
    void AddFilesInOrder(const std::vector<std::string>& paths);
    // Around an adding of one file or many.
    void BeginAdding(bool gather);
    void EndAdding();
    // The refusals of one adding: a box each for up to three, else one box listing them.
    void ShowRefusals();

    // MainDialogMenu.cpp
    void OnListKey(QKeyEvent* e, bool& handled);
    // Ticks exactly the rows whose last run failed; false when none did.
    bool TickFailedRows();
    bool AnyRowFailed() const;

    // MainDialogSelectors.cpp
    void ShowSelectorPair(QWidget* box, QWidget* label, bool show);
    // The selectors of ShowProfileOptions for a disc format and for a file format.
    void ShowDiscSelectors(const CProfile& P, const CProfileChoice& K);
    void ShowFileSelectors(const CProfile& P, const CProfileChoice& K);

    // MainDialogBatch.cpp
    void ShowProgressLine(const QString& line, int percent);
    void RaiseFromNotification();

    // WindowLayout.cpp
    void InitWindowLayout();
    void RefreshBaseLayout();
    void ApplyWindowLayout();
    void StoreWindowLayout();
    void RestoreWindowLayout();
    void FlushPendingPaths();

    // MainDialogSavedList.cpp
    // Saves the list soon (many changes in a row make one write).
    void ListChanged();
    void RestoreRows(const struct CSavedList& saved);
    void RestoreRow(struct CSavedRow& row);
    void ReprobeSavedRow(const struct CSavedRow& row);
    void AppendSavedRow(const struct CSavedRow& row);
    void ApplySavedStatus(int row, const struct CSavedRow& saved);

    CDialogUnits du_;
    // Where the dialog template puts the controls that FitCaptions moves or widens, so that
    // every language starts again from the template.
    std::vector<std::pair<QWidget*, QRect>> template_;
    std::unique_ptr<CConverterEngine> engine_;
    QSocketNotifier* notifier_ = nullptr;
    CToolbarIcons icons_;
    bool busy_ = false;
    bool adding_ = false;
    class CThumbnails* thumbnails_ = nullptr;
    bool closeWanted_ = false;
    bool quitting_ = false;
    struct Refusal {
        std::string path, reason, message;
    };
    std::vector<Refusal> refusals_;  // gathered while adding_ more than three files
    bool gatherRefusals_ = false;
    int previousProfile_ = 0;
    int hotRow_ = -1;
    CFormatList formatList_;
    CGroupedFormatList formatRows_;  // what the box shows: formatList_ under category headers
    // Every control's place at the default size; a larger window moves and stretches them
    // from there (ApplyWindowLayout).
    std::vector<std::pair<QWidget*, QRect>> base_;
    int laidOutListWidth_ = -1;
    std::vector<std::string> pendingPaths_;
    bool flushQueued_ = false;

    // The controls. Each one's object name is "c" and its number in the dialog the window
    // was laid out from (ObjectName); the tests find the controls by it.
    QFrame* meterFrame_ = nullptr;
    CSizeRange* meter_ = nullptr;
    CImageButton* addFiles_ = nullptr;
    CImageButton* remove_ = nullptr;
    CImageButton* convert_ = nullptr;
    CImageButton* about_ = nullptr;
    CImageButton* home_ = nullptr;
    CImageButton* help_ = nullptr;
    CImageButton* exit_ = nullptr;
    QPushButton* change_ = nullptr;
    QComboBox* format_ = nullptr;
    QPushButton* stop_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QLabel* formatLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QLabel* status_ = nullptr;
    // The batch's milestones for screen readers, inside the status line.
    std::unique_ptr<CMilestones> milestones_;
    CImageButton* smallAdd_ = nullptr;
    CImageButton* smallRemove_ = nullptr;
    CImageButton* removeAll_ = nullptr;
    CImageButton* split_ = nullptr;
    CImageButton* moveUp_ = nullptr;
    CImageButton* moveDown_ = nullptr;
    CImageButton* subtitle_ = nullptr;
    QPushButton* open_ = nullptr;
    CImageButton* settings_ = nullptr;
    QLabel* videoQualityLabel_ = nullptr;
    QComboBox* videoQuality_ = nullptr;
    QLabel* audioQualityLabel_ = nullptr;
    QComboBox* audioQuality_ = nullptr;
    QLabel* frameLabel_ = nullptr;
    QComboBox* frame_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QComboBox* size_ = nullptr;
    QLabel* aspectLabel_ = nullptr;
    QComboBox* aspect_ = nullptr;
    QCheckBox* letterbox_ = nullptr;
    QLabel* letterboxText_ = nullptr;  // the letter-box check box's caption
    QPushButton* advanced_ = nullptr;
    QLineEdit* discLabel_ = nullptr;
    QComboBox* tvType_ = nullptr;
    QLabel* tvTypeLabel_ = nullptr;
    QLabel* discLabelLabel_ = nullptr;
    CScanPopup* scan_ = nullptr;
    CNotifier* desktopNotifier_ = nullptr;
    QString progressLine_;
    std::string listPath_;     // the list file; empty: this window keeps no list
    bool listReady_ = false;   // RestoreList has run: changes are saved from now on
    std::string listWritten_;  // the text last written to it
    QTimer* listTimer_ = nullptr;
    std::string batchKind_;      // the running batch: "plain", "join" or "image"
    bool endedInBatch_ = false;  // a signal ended the window while a batch ran
    bool stopping_ = false;      // Stop confirmed: the batch's progress is no longer shown
};
