#pragma once
// CTrackPropertiesDialog: the media facts of a source with a stream table, and the choice of
// its audio track, a subtitle track and the character set and size that subtitles are drawn
// with.
#include <cstdint>
#include <string>

#include "ui/dialogs/PropertiesDialog.h"

class QComboBox;

class CTrackPropertiesDialog : public CPropertiesDialog {
    Q_OBJECT
public:
    // langId picks the character set when the item has none; fonts are looked for in
    // fontsFolder.
    CTrackPropertiesDialog(const CSourceItem& item, QWidget* parent, uint16_t langId,
                           const std::string& fontsFolder);

    // Results after OK.
    int chosenAudioTrack = -1;     // position in the audio list; -1 none selected
    int chosenSubtitleTrack = -1;  // position among the subtitle tracks; -1 "No Subtitle"
    int charsetIndex = -1;
    int textScale = 4;
    std::string codePage;
    std::string fontFile;

    QComboBox* AudioList() const { return audio_; }
    QComboBox* SubtitleList() const { return subtitle_; }
    QComboBox* CharsetList() const { return charsets_; }
    QComboBox* SizeList() const { return sizes_; }

public slots:
    void accept() override;

private:
    std::string fontsFolder_;
    QComboBox* audio_ = nullptr;
    QComboBox* subtitle_ = nullptr;
    QComboBox* charsets_ = nullptr;
    QComboBox* sizes_ = nullptr;
};
