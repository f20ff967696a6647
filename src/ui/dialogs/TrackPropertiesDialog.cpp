/*
 * Extends the properties dialog with lists for the audio track, the subtitle track, the character
 * set and the text size. The constructor builds and fills the lists from the item, then selects
 * the item's current values in them. On OK, accept() turns the selected rows back into the public
 * result fields and closes only if the subtitle look could be taken. The item itself is not
 * written here, so the caller has to read the results.
 */
#include "ui/dialogs/TrackPropertiesDialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <algorithm>

#include "app/ProgramValues.h"
#include "media/LanguageNames.h"
#include "subtitle/SubtitleCharsets.h"
#include "subtitle/SubtitleText.h"
#include "ui/dialogs/DialogKit.h"
#include "ui/dialogs/DialogRules.h"

using namespace dialogs;

namespace {
constexpr int kWidth = 280;
constexpr int kLabelX = 12, kListX = 70, kListWidth = 200;
}  // namespace

CTrackPropertiesDialog::CTrackPropertiesDialog(const CSourceItem& item, QWidget* parent,
                                               uint16_t langId, const std::string& fontsFolder)
    : CPropertiesDialog(item, parent, true), fontsFolder_(fontsFolder) {
    const CDlu du(font());
    setFixedSize(du.X(kWidth), du.Y(278));

    std::vector<CLabelRow> rows;
    // Makes one labelled row and records the pair for FitLabelColumn. The label is 8 units high
    // and the box 14, so an offset of 3 centres the label on its box.
    auto list = [&](const char* name, const char* key, int y, int width) {
        auto* l = new QLabel(TrQ("PropertiesDialog", key), this);
        l->setGeometry(du.Rect(kLabelX, y + 3, kListX - kLabelX - 2, 8));
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(du.Rect(kListX, y, width, 14));
        rows.push_back({l, box});
        return box;
    };
    audio_ = list("audioTrack", "Audio Track", 160, kListWidth);
    auto* group = new QGroupBox(TrQ("PropertiesDialog", "Subtitle"), this);
    group->setGeometry(du.Rect(5, 184, kWidth - 10, 68));
    // Goes to the bottom of the stacking order so that the frame cannot cover sibling widgets it
    // overlaps.
    group->lower();
    subtitle_ = list("subtitleTrack", "Subtitle Track", 196, kListWidth);
    charsets_ = list("charset", "Subtitle Charset", 214, kListWidth);
    sizes_ = list("textSize", "Subtitle Text Size", 232, 100);
    AddButtons(258);
    FitLabelColumn(rows, du.X(2));

    // Both lists must be filled before select() runs, because it checks positions against count().
    AddTextSizeEntries(sizes_);
    AddCharsetEntries(charsets_);

    // With a subtitle file attached the first entry is that file, not "No Subtitle".
    if (item_.subtitleFile.empty()) {
        subtitle_->addItem(TrQ("PropertiesDialog", "No Subtitle"));
    } else {
        // Shows only the file name: "/a/b.srt" has its last slash at 2, so the text starts at 3
        // with "b.srt". A path without a slash is shown whole.
        const size_t slash = item_.subtitleFile.rfind('/');
        std::string shown = item_.subtitleFile.substr(slash == std::string::npos ? 0 : slash + 1);
        if (!item_.subtitleLanguage.empty())
            shown += " (" + LanguageName(item_.subtitleLanguage) + ")";
        subtitle_->addItem(
            TrQ("PropertiesDialog", "Attached Subtitle File").replace("%s", Q(shown)));
    }
    const CTrackLists lists = BuildTrackLists(item_);
    for (const std::string& line : lists.audio)
        audio_->addItem(Q(line));
    for (const std::string& line : lists.subtitle)
        subtitle_->addItem(Q(line));
    // A position that does not exist leaves the list without selection.
    auto select = [](QComboBox* box, int position) {
        box->setCurrentIndex(position >= 0 && position < box->count() ? position : -1);
    };
    select(audio_, item_.audioTrack);
    // Row 0 is the fixed entry added above, so track -1 selects row 0 and track 0 selects row 1.
    // accept() subtracts the same 1.
    select(subtitle_, item_.subtitleTrack + 1);

    textScale = item_.subtitleTextScale;
    charsetIndex = item_.subtitleCharset;
    if (charsetIndex < 0 || charsetIndex >= kSubtitleCharsetCount)
        charsetIndex = DefaultCharsetIndex(langId);
    // Sizes count from 3, rows from 0: size 4 selects row 1, and a size of 2 gives -1, no
    // selection.
    select(sizes_, textScale - 3);
    select(charsets_, charsetIndex);
}

void CTrackPropertiesDialog::accept() {
    chosenAudioTrack = audio_->currentIndex();
    // No selection at all counts as "No Subtitle".
    chosenSubtitleTrack = std::max(-1, subtitle_->currentIndex() - 1);
    // An attached file's text picks the font of an appended set by its script.
    const std::string text =
        item_.subtitleFile.empty()
            ? std::string()
            : DecodeToUtf8(ReadFileStart(item_.subtitleFile, 64 * 1024),
                           SubtitleCharsetRow(charsets_->currentIndex()).codePage);
    // On false the dialog stays open, although the chosen tracks are already overwritten; results
    // count only after OK.
    if (!TakeSubtitleLook(this, *charsets_, *sizes_, fontsFolder_, charsetIndex, textScale,
                          codePage, fontFile, text))
        return;
    QDialog::accept();
}
