#pragma once
// CAdvancedDialog: the video codec, audio codec and sample rate of the current profile's
// choice record and the program-wide audio volume. The disc variant (CAdvancedDiscDialog)
// adds the size and frame rate implied by the TV type and the DVD chapter length.
#include <QDialog>

struct CAppSettings;
struct CProfile;
struct CProfileChoice;
class QCheckBox;
class QComboBox;
class QLabel;

class CAdvancedDialog : public QDialog {
    Q_OBJECT
public:
    // Edits settings.choices[profile], settings.Volume and the program-wide settings below;
    // stores only on OK.
    CAdvancedDialog(CAppSettings& settings, int profile, QWidget* parent = nullptr);

    QComboBox* VideoCodecList() const { return videoCodec_; }
    QComboBox* AudioCodecList() const { return audioCodec_; }
    QComboBox* SampleList() const { return sample_; }
    QComboBox* VolumeList() const { return volume_; }
    // Program-wide settings; the disc variant has neither (null).
    QCheckBox* CopyWhenFitsBox() const { return copyWhenFits_; }
    QCheckBox* DeinterlaceBox() const { return deinterlace_; }
    // "Normalise Loudness" (each entry's data: the target in LUFS, 0 off); null in the disc
    // variant.
    QComboBox* LoudnessList() const { return loudness_; }
    // "Keep all audio tracks"; null in the disc variant.
    QCheckBox* KeepAllAudioBox() const { return keepAllAudio_; }

public slots:
    void accept() override;

protected:
    CAdvancedDialog(CAppSettings& settings, int profile, QWidget* parent, bool disc);

    CAppSettings& settings_;
    const CProfile& profile_;
    CProfileChoice& choice_;
    QComboBox* videoCodec_ = nullptr;
    QComboBox* audioCodec_ = nullptr;
    QComboBox* sample_ = nullptr;
    QComboBox* volume_ = nullptr;
    QCheckBox* copyWhenFits_ = nullptr;
    QCheckBox* deinterlace_ = nullptr;
    QComboBox* loudness_ = nullptr;
    QCheckBox* keepAllAudio_ = nullptr;
    QComboBox* MakeList(const char* name, int x, int y, int width);
    QLabel* MakeLabel(const QString& text, int x, int y, int width);
    void AddButtons(int y, int okX, bool localised);
};
