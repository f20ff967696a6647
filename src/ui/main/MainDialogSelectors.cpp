// The main window's selectors: the Output Format list, the quality and size boxes of the
// chosen profile, what they save, and the output folder.
#include "ui/main/MainDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <cstdlib>

#include "app/ProgramValues.h"
#include "ui/controls/SizeRange.h"
#include "ui/dialogs/Openers.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/MainDialogParts.h"
#include "ui/main/UiHooks.h"

using namespace main_dialog;

// ---------------------------------------------------------------------------------------------
// Output format and quality selectors

void CMainDialog::FillFormatList() {
    // The rows are rebuilt in two steps: BuildFormatList gives a flat list in table order, then
    // GroupFormatList puts headers between the entries. The names are translated between the two
    // steps, because the grouped rows copy their text from the flat entries.
    format_->clear();
    formatList_ = BuildFormatList(Settings(), TrMain);
    // Profile names with words in them have an entry in the language file.
    for (size_t i = 0; i < formatList_.profiles.size(); ++i)
        formatList_.entries[i] = TrOr("Profiles", formatList_.entries[i]);
    formatRows_ = GroupFormatList(Settings(), formatList_, [](const std::string& caption) {
        return TrOr("OutputFormatDialog", caption);
    });
    // Category captions are headers: shown in bold, never chosen (the keys and the mouse pass
    // over them because they are not enabled).
    auto* model = qobject_cast<QStandardItemModel*>(format_->model());
    // Each row gives exactly one box item, so box index n is formatRows_.rows[n].
    // ProfileFromFormatList relies on this; an item added or left out here would shift the
    // mapping.
    for (const CFormatRow& row : formatRows_.rows) {
        format_->addItem(Q(row.text));
        if (row.kind != CFormatRow::Header || !model)
            continue;
        QStandardItem* item = model->item(format_->count() - 1);
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        // The item is not enabled, so it would be drawn in the greyed text colour; the active
        // window text colour is set to keep the caption readable.
        item->setData(format_->palette().color(QPalette::Active, QPalette::WindowText),
                      Qt::ForegroundRole);
    }
    folder_->setText(Q(Settings().OutputFolder));
    format_->setCurrentIndex(formatRows_.selected);
    // Taken before ShowProfileOptions, which overwrites OutputFormat with the profile it reads
    // back from the box.
    previousProfile_ = Settings().OutputFormat;
    ShowProfileOptions();
}

// Maps the box's current row to a profile index. With no selection, a header or the More/Hide row,
// the fallback ends at UsedProfileCount, one past the last profile, which ShowProfileOptions takes
// as nothing to show.
int CMainDialog::ProfileFromFormatList() const {
    const int row = format_->currentIndex();
    if (row >= 0 && row < static_cast<int>(formatRows_.rows.size()) &&
        formatRows_.rows[row].kind == CFormatRow::Profile)
        return formatRows_.rows[row].profile;
    return ProfileFromFormatIndex(Settings(), row);
}

void CMainDialog::ShowSelectorPair(QWidget* box, QWidget* label, bool show) {
    box->setVisible(show);
    label->setVisible(show);
}

namespace {
// The box holds the list's entries as text(i, entry) writes them.
template <int N, typename Text>
void FillBox(QComboBox* box, const TextList<N>& list, Text text) {
    // Clearing also drops the current index, so the callers select the saved entry after the box
    // is filled. The index is passed to text because some entries are special only at a certain
    // position, such as the custom size at 1.
    box->clear();
    for (int i = 0; i < list.Count(); ++i)
        box->addItem(Q(text(i, list.At(i))));
}

std::string Translated(int, const std::string& entry) {
    return TrMain(entry);
}
std::string AsItIs(int, const std::string& entry) {
    return entry;
}
}  // namespace

// Makes the row shown in the format box the current profile, then loads the selectors from that
// profile's saved choice. It overwrites what the selectors held, so OnFormatChanged calls
// SaveChoices first.
void CMainDialog::ShowProfileOptions() {
    CAppSettings& settings = Settings();
    const int p = ProfileFromFormatList();
    settings.OutputFormat = p;
    const CProfile* profile = settings.profiles.At(p);
    const CProfileChoice* choice = settings.ChoiceAt(p);
    // OutputFormat is already set here, even to an index that names no profile. In that case the
    // selectors stay as they were.
    if (p < 0 || !profile || !choice || p >= UsedProfileCount(settings))
        return;
    const CProfile& P = *profile;
    const CProfileChoice& K = *choice;

    FillBox(videoQuality_, P.video_quality, Translated);
    // Added before the index is set, as the saved video_quality may be this extra entry after the
    // profile's own list.
    if (P.TakesSizeTarget())
        videoQuality_->addItem(Q(FitSizeEntryText(K, TrMain)));
    videoQuality_->setCurrentIndex(K.video_quality);
    if (P.IsDisc())
        ShowDiscSelectors(P, K);
    else
        ShowFileSelectors(P, K);
    letterbox_->setChecked(K.video_letterbox == 1);
    FillBox(aspect_, P.video_aspect,
            [](int i, const std::string& entry) { return AspectEntryText(i, entry, TrMain); });
    aspect_->setCurrentIndex(K.video_aspect);
    FillBox(audioQuality_, P.audio_quality, Translated);
    audioQuality_->setCurrentIndex(K.audio_quality);
    discLabel_->setText(Q(settings.DiscLabel));
    if (P.IsDiscImage()) {
        ConfigureDiscMeter();
        ShowDiscMeter(true);
    } else {
        ShowDiscMeter(false);
    }
    folder_->setText(Q(settings.OutputFolder));
}

// A disc: the TV type in place of the frame rate; an image's disc label in place of the size,
// else the one size of the TV type chosen.
void CMainDialog::ShowDiscSelectors(const CProfile& P, const CProfileChoice& K) {
    // A disc image hides the size box and leaves its old entries in it, which is why SaveChoices
    // does not store video_size for an image. Another disc gets one entry, the size at the index
    // of its TV type, so index 0 is the one choice.
    if (P.IsDiscImage()) {
        ShowSelectorPair(discLabel_, discLabelLabel_, true);
        ShowSelectorPair(size_, sizeLabel_, false);
    } else {
        ShowSelectorPair(size_, sizeLabel_, true);
        ShowSelectorPair(discLabel_, discLabelLabel_, false);
        size_->clear();
        size_->addItem(Q(P.video_size.At(K.video_tvtype)));
        size_->setCurrentIndex(0);
    }
    ShowSelectorPair(frame_, frameLabel_, false);
    ShowSelectorPair(tvType_, tvTypeLabel_, true);
    FillBox(tvType_, P.video_tvtype, AsItIs);
    tvType_->setCurrentIndex(K.video_tvtype);
}

// A file: the sizes and frame rates of the profile.
void CMainDialog::ShowFileSelectors(const CProfile& P, const CProfileChoice& K) {
    ShowSelectorPair(size_, sizeLabel_, true);
    ShowSelectorPair(discLabel_, discLabelLabel_, false);
    // K is captured because the custom entry shows the width and height stored in it, for instance
    // "Custom (640x360)".
    FillBox(size_, P.video_size,
            [&K](int i, const std::string& entry) { return SizeEntryText(i, entry, K, TrMain); });
    size_->setCurrentIndex(K.video_size);
    ShowSelectorPair(frame_, frameLabel_, true);
    ShowSelectorPair(tvType_, tvTypeLabel_, false);
    FillBox(frame_, P.video_frame,
            [](int i, const std::string& entry) { return FrameEntryText(i, entry, TrMain); });
    frame_->setCurrentIndex(K.video_frame);
}

// Copies the selectors into the choice of settings.OutputFormat, not of the row now shown in the
// format box. After a new row is picked, OutputFormat still names the former profile until
// ShowProfileOptions runs, so the values on screen go to the profile they belong to.
void CMainDialog::SaveChoices() {
    StoreWindowLayout();
    CAppSettings& settings = Settings();
    // The folder and the disc label are common to all profiles, so they are stored before the
    // check that there is a current profile. When that check fails, the method ends before
    // SaveSettings.
    settings.OutputFolder = S(folder_->text());
    settings.DiscLabel = S(discLabel_->text());
    const int p = settings.OutputFormat;
    const CProfile* profile = settings.profiles.At(p);
    CProfileChoice* K = settings.ChoiceAt(p);
    if (p < 0 || !profile || !K)
        return;
    K->video_quality = videoQuality_->currentIndex();
    if (!profile->IsDiscImage())
        K->video_size = size_->currentIndex();
    // Just one of these two boxes is shown and filled for the profile; the index in the other may
    // be left from an earlier one, so it is not stored.
    if (profile->IsDisc())
        K->video_tvtype = tvType_->currentIndex();
    else
        K->video_frame = frame_->currentIndex();
    K->video_aspect = aspect_->currentIndex();
    K->video_letterbox = letterbox_->isChecked() ? 1 : 0;
    K->audio_quality = audioQuality_->currentIndex();
    SaveSettings(settings, ProgramValues().settingsFile);
}

// Sets up the meter for the current profile and its saved video quality. It reads the saved
// choice, not the box, so a new quality has to be stored by SaveChoices first.
void CMainDialog::ConfigureDiscMeter() {
    const CProfile* profile = Settings().CurrentProfile();
    const CProfileChoice* K = Settings().CurrentChoice();
    if (!profile || !K)
        return;
    // The meter is set up again after each change of quality, so the marks and bands of the last
    // scale go first; otherwise they would pile up.
    meter_->ClearMarks();
    meter_->ClearBands();
    meter_->SetUnit(QStringLiteral("min"));
    meter_->AddBand(0, QColor(35, 126, 216));
    const CMeterScale scale = DiscMeterScale(*profile, K->video_quality);
    meter_->SetMaxValue(scale.scaleEnd);
    meter_->SetMinorStep(scale.minorStep);
    meter_->SetMajorStep(scale.majorStep);
    meter_->SetUnit(QStringLiteral("min"));
    // The red mark and the red band both sit at the capacity, and the engine is given the same
    // number below, so the meter and the engine work with one limit.
    meter_->AddMark(scale.capacity, QColor(218, 17, 5), false);
    meter_->AddBand(scale.capacity, QColor(218, 17, 5));
    meter_->update();
    engine_->SetDiscCapacity(scale.capacity);
}

// Runs when another row of the format box is picked. Saving comes first, while OutputFormat and
// the selectors still belong to the former profile; loading the new profile first would lose its
// unsaved values.
void CMainDialog::OnFormatChanged() {
    SaveChoices();
    if (formatList_.hasMoreEntry && format_->currentIndex() == format_->count() - 1) {
        int firstShown = 0;
        int keptCurrent = 0;
        const bool ok = OpenOutputFormatDialog(this, firstShown, keptCurrent);
        // Picking the More/Hide entry chooses no profile by itself. A cancelled dialog, or one
        // that reports keptCurrent as 1, goes back to previousProfile_; otherwise the first
        // profile shown is taken.
        Settings().OutputFormat = (!ok || keptCurrent == 1) ? previousProfile_ : firstShown;
        // The box is built anew from the settings as they are after the dialog. This also loads
        // the selectors and sets previousProfile_, hence the return.
        FillFormatList();
        return;
    }
    ShowProfileOptions();
    previousProfile_ = Settings().OutputFormat;
}

// K->video_quality keeps the earlier entry until SaveChoices at the end, and the cancel branch
// depends on that to find its way back.
void CMainDialog::OnVideoQualityChanged() {
    // "Fit to size": the megabytes asked each time it is picked
    const CProfile* profile = Settings().CurrentProfile();
    CProfileChoice* K = Settings().CurrentChoice();
    if (profile && K && profile->TakesSizeTarget() &&
        videoQuality_->currentIndex() == profile->FitSizeEntry()) {
        bool ok = false;
        // The question starts at the megabytes chosen last, or at 25 when there are none, and
        // takes 1 to 1000000.
        const int mb =
            QInputDialog::getInt(this, Q(TrMain("Fit to size")), Q(TrMain("Fit to size MB")),
                                 K->fit_size_mb > 0 ? K->fit_size_mb : 25, 1, 1000000, 1, &ok);
        if (ok) {
            K->fit_size_mb = mb;
            videoQuality_->setItemText(profile->FitSizeEntry(), Q(FitSizeEntryText(*K, TrMain)));
        } else {
            // cancelled: back to the entry chosen before
            const bool hadFit = K->video_quality == profile->FitSizeEntry() && K->fit_size_mb > 0;
            // With the fit entry at index 5: an earlier choice of 2 comes back as 2; an earlier
            // choice of 5 stays if megabytes were set, else the box goes to 0, so the fit entry is
            // not left chosen without a size.
            videoQuality_->setCurrentIndex(
                hadFit || K->video_quality < profile->FitSizeEntry() ? K->video_quality : 0);
        }
    }
    // Stored before the meter is set up, as the meter's scale is worked out from the saved
    // quality.
    SaveChoices();
    ConfigureDiscMeter();
}

void CMainDialog::OnTvTypeChanged() {
    const CProfile* profile = Settings().CurrentProfile();
    if (!profile)
        return;
    // The single size follows the TV type now in the box; the saved video_tvtype changes later, in
    // SaveChoices.
    size_->clear();
    size_->addItem(Q(profile->video_size.At(tvType_->currentIndex())));
    size_->setCurrentIndex(0);
}

void CMainDialog::OnSizeChanged() {
    if (size_->currentIndex() != 1)
        return;
    const QString entry = size_->itemText(1);
    // Entry 1 is the custom size just for some profiles, and its text is translated, so it is
    // known by its form: "Custom..." or "Custom (640x360)". A plain size such as "640x480" has
    // neither mark and needs no dialog.
    if (!entry.contains(QStringLiteral("...")) && !entry.contains('('))
        return;
    CProfileChoice* K = Settings().CurrentChoice();
    if (!K)
        return;
    std::string width = std::to_string(K->custom_width);
    std::string height = std::to_string(K->custom_height);
    // No size chosen yet: start at the source's (the selected row's, else the first row's).
    if (K->custom_width == 0 || K->custom_height == 0) {
        // With no row selected, row 0 is used. If the list is empty too, or the source's size is
        // not known, the texts stay as the saved numbers.
        const std::vector<int> selected = SelectedRows();
        const CSourceItem* item = engine_->Items().ItemAt(selected.empty() ? 0 : selected[0]);
        if (item && item->width > 0 && item->height > 0) {
            width = std::to_string(item->width);
            height = std::to_string(item->height);
        }
    }
    if (OpenCustomResolutionDialog(this, width, height)) {
        K->custom_width = std::atoi(width.c_str());
        K->custom_height = std::atoi(height.c_str());
        // The entry is rewritten so that it shows the new size, and it still passes the test above
        // when it is picked again.
        size_->setItemText(1, Q(CustomEntryText(*K, TrMain)));
        size_->setCurrentIndex(1);
    } else {
        // Cancelled: a custom size set earlier stays chosen, otherwise the box goes back to entry
        // 0.
        size_->setCurrentIndex(K->custom_width != 0 ? 1 : 0);
    }
}

void CMainDialog::OnAdvanced() {
    // Stores the selectors first, so the settings hold what is on screen when the dialog opens.
    SaveChoices();
    const CProfile* profile = Settings().CurrentProfile();
    if (Settings().OutputFormat < 0 || !profile) {
        ShowMessage("Fail to get output format settings. ");
        return;
    }
    OpenAdvancedDialog(this, profile->IsDisc());
}

void CMainDialog::OnChangeOutputFolder() {
    const std::optional<QString> folder =
        BrowseForFolder(this, TrQ("Change..."), TrQ("Choose ouput folder"), folder_->text());
    if (!folder)
        return;
    QString path = *folder;
    // The folder is kept with a slash at its end: "/home/films" becomes "/home/films/", while "/"
    // stays as it is.
    if (!path.endsWith('/'))
        path += '/';
    folder_->setText(path);
    // Set at once, because OnOpenOutputFolder reads the setting and not the box.
    Settings().OutputFolder = S(path);
}

void CMainDialog::OnOpenOutputFolder() {
    OpenOnDesktop(Q(Settings().OutputFolder));
}

// Gives 1 without asking the engine when the profile makes no disc image, as no label is used
// then. Otherwise the text now in the box is checked, saved or not.
int CMainDialog::CheckDiscLabel() {
    const CProfile* profile = Settings().CurrentProfile();
    if (!profile || !profile->IsDiscImage())
        return 1;
    return engine_->CheckDiscLabel(S(discLabel_->text()));
}
