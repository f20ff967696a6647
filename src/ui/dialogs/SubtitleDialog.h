#pragma once
// CSubtitleDialog: the external subtitle file of one source, the character set its text is
// written in and the text size. OK derives the code page and a font file that can draw the
// character set, found in the fonts folder. A chosen file's character set is detected and
// preselected, and its first lines are shown decoded with the selected set.
#include <QDialog>
#include <cstdint>
#include <string>

class QComboBox;
class QPushButton;
class CDialogUnits;
class QLineEdit;
class QLabel;
class QPlainTextEdit;

class CSubtitleDialog : public QDialog {
    Q_OBJECT
public:
    // langId: the system's language identifier, which picks the character set of an item
    // that has none yet; fontsFolder: where the font files are looked for.
    CSubtitleDialog(QWidget* parent, uint16_t langId, const std::string& fontsFolder);

    // In (set before Run), out after OK.
    int charsetIndex = -1;  // a row of the table; anything else: not chosen yet
    int textScale = 4;      // 3 small, 4 normal, 5 big
    std::string videoPath;
    std::string subtitlePath;
    std::string codePage;     // set on OK
    std::string fontFile;     // set on OK, without folder
    int subtitleUse = 0;      // CSourceItem::SubtitleUse in; out 0 (burn in) or 1 (as a track)
    bool tracksTaken = true;  // in: the output format takes subtitle tracks

    // Shows the fields and runs the dialog; true on OK.
    bool Run();

    QComboBox* CharsetList() const { return charsets_; }
    QComboBox* SizeList() const { return sizes_; }
    QPlainTextEdit* Preview() const { return preview_; }
    QComboBox* UseList() const { return use_; }
    QLabel* UseNote() const { return useNote_; }

public slots:
    void accept() override;
    void OnBrowse();

private:
    // The constructor's steps.
    QPushButton* CreateFileFields(const CDialogUnits& du);
    void CreateUseChoice(const CDialogUnits& du, QLabel* useLabel);
    void CreatePreview(const CDialogUnits& du, QLabel* previewLabel);
    void FillFromFields();
    // Reads the subtitle file's beginning; detect: preselect the set it is written in.
    void LoadSubtitle(bool detect);
    void UpdatePreview();

    uint16_t langId_;
    std::string fontsFolder_;
    QLineEdit* video_ = nullptr;
    QLineEdit* subtitle_ = nullptr;
    QComboBox* charsets_ = nullptr;
    QComboBox* sizes_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QComboBox* use_ = nullptr;
    QLabel* useNote_ = nullptr;
    std::string fileStart_;  // the subtitle file's first bytes
};
