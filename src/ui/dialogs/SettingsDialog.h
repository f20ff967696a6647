#pragma once
// CSettingsDialog: the user-interface language (taken at once, with the dialog and the main
// window re-labelled), the decode engine, the processor share, the automatic shut-down, whether
// the source list is kept between starts, and the disc image formats' fit to disc and DVD form.
#include <QDialog>
#include <QRect>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CAppSettings;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class CDialogUnits;
class CDiscImageGroup;

class CSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // programFolder (ending with "/") holds the Languages folder; relocaliseMain re-labels
    // the main window after a language change (may be empty).
    CSettingsDialog(CAppSettings& settings, const std::string& programFolder,
                    std::function<void()> relocaliseMain, QWidget* parent = nullptr);
    ~CSettingsDialog() override;

    QComboBox* LanguageList() const { return language_; }
    QComboBox* EngineList() const { return engine_; }
    QComboBox* ProcessorList() const { return processor_; }
    QComboBox* AtOnceList() const { return atOnce_; }
    QCheckBox* ShutdownBox() const { return shutdown_; }
    QCheckBox* KeepListBox() const { return keepList_; }
    QCheckBox* AttachSubtitlesBox() const { return attachSubtitles_; }
    QCheckBox* ThumbnailsBox() const { return thumbnails_; }
    const CDiscImageGroup& DiscImages() const { return *discImages_; }

public slots:
    void accept() override;

private:
    // The constructor's steps.
    void CreateGeneralGroup(const CDialogUnits& du);
    void FillLanguages();
    // Captions, the processor list rebuilt, and the three controls at the stored values.
    void ApplyCaptions();
    void OnLanguageChosen(int index);

    CAppSettings& settings_;
    std::string programFolder_;
    std::function<void()> relocaliseMain_;
    QLabel* languageLabel_ = nullptr;
    QLabel* engineLabel_ = nullptr;
    QLabel* processorLabel_ = nullptr;
    QComboBox* language_ = nullptr;
    QComboBox* engine_ = nullptr;
    QComboBox* processor_ = nullptr;
    QLabel* atOnceLabel_ = nullptr;
    QComboBox* atOnce_ = nullptr;
    QCheckBox* shutdown_ = nullptr;
    QCheckBox* keepList_ = nullptr;
    QCheckBox* attachSubtitles_ = nullptr;
    QCheckBox* thumbnails_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::unique_ptr<CDiscImageGroup> discImages_;
    // Label and list rectangles of the template; a new language starts from them again.
    std::vector<std::pair<QWidget*, QRect>> template_;
};
