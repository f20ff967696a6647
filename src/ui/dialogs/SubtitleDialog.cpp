#include "ui/dialogs/SubtitleDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "subtitle/SubtitleCharsets.h"
#include "subtitle/SubtitleText.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;

CSubtitleDialog::CSubtitleDialog(QWidget* parent, uint16_t langId, const std::string& fontsFolder)
    : QDialog(parent), langId_(langId), fontsFolder_(fontsFolder) {
    setObjectName(QStringLiteral("subtitleDialog"));
    const QFont font = DialogFont();
    setFont(font);
    const CDlu du(font);
    setFixedSize(du.X(343), du.Y(183));
    setWindowTitle(TrQ("SubtitleDialog", "Dialog Title"));

    auto label = [&](const char* section, const char* key, int y) {
        auto* l = new QLabel(TrQ(section, key), this);
        l->setGeometry(du.Rect(5, y, 64, 8));
        return l;
    };
    QLabel* locationLabel = label("PropertiesDialog", "File Location", 10);
    QLabel* charsetLabel = label("PropertiesDialog", "Subtitle Charset", 32);
    QLabel* sizeLabel = label("PropertiesDialog", "Subtitle Text Size", 52);
    QLabel* fileLabel = label("SubtitleDialog", "Subtitle File", 72);
    QLabel* useLabel = label("SubtitleDialog", "Subtitle Use", 92);
    QLabel* previewLabel = label("SubtitleDialog", "Preview", 118);

    QPushButton* browse = CreateFileFields(du);
    CreateUseChoice(du, useLabel);
    CreatePreview(du, previewLabel);
    AddOkCancel(*this, du, 227, 288, 165);

    FitLabelColumn({{locationLabel, video_},
                    {charsetLabel, charsets_},
                    {sizeLabel, sizes_},
                    {fileLabel, subtitle_},
                    {useLabel, use_},
                    {previewLabel, preview_}},
                   du.X(3));
    FitButtonLeft(browse, subtitle_, du.X(1));
}

// The video's path, the character sets, the text sizes and the subtitle file with Browse.
QPushButton* CSubtitleDialog::CreateFileFields(const CDlu& du) {
    video_ = new QLineEdit(this);
    video_->setObjectName(QStringLiteral("videoPath"));
    video_->setReadOnly(true);
    video_->setGeometry(du.Rect(72, 7, 264, 14));

    charsets_ = new QComboBox(this);
    charsets_->setObjectName(QStringLiteral("charset"));
    charsets_->setGeometry(du.Rect(72, 29, 161, 14));
    AddCharsetEntries(charsets_);

    sizes_ = new QComboBox(this);
    sizes_->setObjectName(QStringLiteral("textSize"));
    sizes_->setGeometry(du.Rect(72, 49, 104, 14));
    AddTextSizeEntries(sizes_);

    subtitle_ = new QLineEdit(this);
    subtitle_->setObjectName(QStringLiteral("subtitlePath"));
    subtitle_->setReadOnly(true);
    subtitle_->setGeometry(du.Rect(72, 69, 217, 14));

    auto* browse = new QPushButton(TrQ("SubtitleDialog", "Browse"), this);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setGeometry(du.Rect(290, 69, 46, 14));
    connect(browse, &QPushButton::clicked, this, &CSubtitleDialog::OnBrowse);
    return browse;
}

// Drawn into the picture, or a track of its own where the format takes one.
void CSubtitleDialog::CreateUseChoice(const CDlu& du, QLabel* useLabel) {
    use_ = new QComboBox(this);
    use_->setObjectName(QStringLiteral("subtitleUse"));
    use_->setGeometry(du.Rect(72, 89, 161, 14));
    use_->addItem(TrQ("SubtitleDialog", "Burn in"));
    use_->addItem(TrQ("SubtitleDialog", "Add as a track"));
    useLabel->setBuddy(use_);
    useNote_ = new QLabel(this);
    useNote_->setObjectName(QStringLiteral("useNote"));
    useNote_->setGeometry(du.Rect(72, 104, 264, 8));
    connect(use_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        // A format without subtitle tracks says so: what is asked for as a track is burnt in.
        useNote_->setText(use_->currentIndex() == 1 && !tracksTaken
                              ? TrQ("SubtitleDialog", "No subtitle tracks")
                              : QString());
    });
}

// The subtitle's first lines read with the selected character set.
void CSubtitleDialog::CreatePreview(const CDlu& du, QLabel* previewLabel) {
    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setReadOnly(true);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_->setTabChangesFocus(true);
    preview_->setGeometry(du.Rect(72, 115, 264, 46));
    previewLabel->setBuddy(preview_);
    connect(charsets_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &CSubtitleDialog::UpdatePreview);
}

void CSubtitleDialog::FillFromFields() {
    video_->setText(Q(videoPath));
    video_->setCursorPosition(0);
    subtitle_->setText(Q(subtitlePath));
    subtitle_->setCursorPosition(0);
    // A set chosen before wins; otherwise the one the file is written in, else the one of
    // the system's language.
    const bool chosen = charsetIndex >= 0 && charsetIndex < kSubtitleCharsetCount;
    LoadSubtitle(!chosen);
    if (charsetIndex < 0 || charsetIndex >= kSubtitleCharsetCount)
        charsetIndex = DefaultCharsetIndex(langId_);
    // A size outside 3..5 leaves the list without selection.
    sizes_->setCurrentIndex(textScale >= 3 && textScale <= 5 ? textScale - 3 : -1);
    charsets_->setCurrentIndex(charsetIndex);
    use_->setCurrentIndex(-1);  // the note follows the list's change
    // A file found beside the video shows as a track where the format takes one, else as
    // burnt in: confirming the dialog is the user's choice.
    use_->setCurrentIndex(subtitleUse == 1 || (subtitleUse == 2 && tracksTaken) ? 1 : 0);
    UpdatePreview();
}

void CSubtitleDialog::LoadSubtitle(bool detect) {
    fileStart_ = subtitlePath.empty() ? std::string() : ReadFileStart(subtitlePath);
    if (!detect)
        return;
    const int row = GuessCharset(fileStart_).row;
    if (row >= 0)
        charsetIndex = row;
}

void CSubtitleDialog::UpdatePreview() {
    const int row = charsets_->currentIndex();
    if (fileStart_.empty() || row < 0) {
        preview_->clear();
        return;
    }
    preview_->setPlainText(
        Q(PreviewLines(DecodeToUtf8(fileStart_, SubtitleCharsetRow(row).codePage), 4)));
}

bool CSubtitleDialog::Run() {
    FillFromFields();
    return exec() == QDialog::Accepted;
}

void CSubtitleDialog::OnBrowse() {
    const std::optional<QString> path =
        ChooseFile(this, TrOrKey("SubtitleDialog", "Open subtitle file"), Q(FolderPart(videoPath)),
                   Q(QtFileFilter(kSubtitleFilter)));
    if (!path)
        return;
    subtitlePath = S(*path);
    subtitle_->setText(*path);
    // A new file: the set it is written in is preselected; the user may still choose another.
    charsetIndex = -1;
    LoadSubtitle(true);
    if (charsetIndex >= 0)
        charsets_->setCurrentIndex(charsetIndex);
    UpdatePreview();
}

void CSubtitleDialog::accept() {
    if (subtitlePath.empty()) {
        ShowMessage(this, TrQ("SubtitleDialog", "Select a subtitle"));
        return;
    }
    const std::string text = DecodeToUtf8(fileStart_.substr(0, 64 * 1024),
                                          SubtitleCharsetRow(charsets_->currentIndex()).codePage);
    if (!TakeSubtitleLook(this, *charsets_, *sizes_, fontsFolder_, charsetIndex, textScale,
                          codePage, fontFile, text))
        return;
    // Confirmed, the choice is the user's: a track is burnt in where the format takes none.
    subtitleUse = use_->currentIndex() == 1 ? 1 : 0;
    QDialog::accept();
}
