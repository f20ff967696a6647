/*
 * Lays out a source item's media facts as labels with read-only fields in three group boxes. Build
 * places everything in dialog units, which CDlu turns into pixels for the dialog's font, and
 * AddFact makes each label and field pair. The public constructor adds a fixed size and the
 * buttons to that, while a derived dialog can use the protected one and place its own controls
 * below. Each field's object name is the key by which FactText finds its text again.
 */
#include "ui/dialogs/PropertiesDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "media/DisplayAspect.h"
#include "ui/dialogs/DialogKit.h"

using namespace dialogs;

namespace {
// Layout in dialog units: two columns of label + field inside three group boxes.
constexpr int kLeftLabel = 12, kRightLabel = 142, kFieldOffset = 58, kFieldWidth = 70;
constexpr int kWidth = 280;
constexpr int kRow = 18;
// Each top is the one before plus the group's height and a gap of 4: 4 + 50 + 4 = 58, then 58 + 50
// + 4 = 112.
constexpr int kGeneralTop = 4, kVideoTop = 58, kAudioTop = 112, kGroupHeight = 50;

// The format must hold exactly one floating-point conversion, since snprintf cannot check its
// argument; Number is the counterpart for int. Text beyond 63 characters is cut off.
QString Printf(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromLatin1(buf);
}
QString Number(const char* format, int value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return QString::fromLatin1(buf);
}
// "720x576 (16:9)": the coded size and, beside it, the shape it is seen at.
QString SizeText(const CSourceItem& it) {
    const QString size = QStringLiteral("%1x%2").arg(it.width).arg(it.height);
    // An empty aspect text means there is no shape to name, and the size then stands alone without
    // brackets.
    const std::string aspect =
        display_aspect::Text(it.width, it.height, it.sampleAspectNum, it.sampleAspectDen);
    return aspect.empty() ? size
                          : size + QStringLiteral(" (%1)").arg(QString::fromLatin1(aspect.c_str()));
}
}  // namespace

// Size and buttons are set here and not in the constructor it delegates to, so a derived dialog
// must set both itself, at the height its extra controls need.
CPropertiesDialog::CPropertiesDialog(const CSourceItem& item, QWidget* parent)
    : CPropertiesDialog(item, parent, false) {
    setFixedSize(X(kWidth), Y(188));
    AddButtons(168);
}

CPropertiesDialog::CPropertiesDialog(const CSourceItem& item, QWidget* parent, bool withTracks)
    : QDialog(parent), item_(item) {
    setObjectName(QStringLiteral("propertiesDialog"));
    // Must precede Build, which measures everything by font().
    setFont(DialogFont());
    Build(withTracks);
}

int CPropertiesDialog::X(int dlu) const {
    return CDlu(font()).X(dlu);
}
int CPropertiesDialog::Y(int dlu) const {
    return CDlu(font()).Y(dlu);
}

// The field is 14 units high and the label 8, so placing the label 3 lower centres it on the
// field. The label is 56 wide, which leaves 2 units before the field. Both belong to the dialog,
// which deletes them.
QLineEdit* CPropertiesDialog::AddFact(const char* name, const QString& label, int x, int y,
                                      int width) {
    const CDlu du(font());
    auto* l = new QLabel(label, this);
    l->setGeometry(du.Rect(x, y + 3, kFieldOffset - 2, 8));
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    field->setGeometry(du.Rect(x + kFieldOffset, y, width, 14));
    return field;
}

void CPropertiesDialog::Build(bool withTracks) {
    const CDlu du(font());
    setWindowTitle(TrQ("PropertiesDialog", "Dialog Title"));

    auto group = [&](const char* key, int top, int height) {
        auto* g = new QGroupBox(TrQ("PropertiesDialog", key), this);
        g->setGeometry(du.Rect(5, top, kWidth - 10, height));
        // The box is a sibling of the fields, not their parent, so it goes to the bottom of the
        // stacking order where it cannot cover them.
        g->lower();
        return g;
    };
    group("General", kGeneralTop, kGroupHeight);
    group("Video", kVideoTop, kGroupHeight);
    // With tracks the box is one row taller, 68 units instead of 50. It is kept in a member so
    // that a derived dialog can reach it.
    audioGroup_ = group("Audio", kAudioTop, withTracks ? kGroupHeight + kRow : kGroupHeight);

    const CSourceItem& it = item_;
    // The plain dialog of a source read through the decode script: the probe saw the
    // script's output, so these facts say nothing about the file.
    const bool unknown = !withTracks && it.useDirectShow == 1;
    const QString unknownText = TrOrKey("PropertiesDialog", "UNKNOW");
    // Offsets from a group's top: the second row of the video group lies at 58 + 30 = 88.
    const int r1 = 12, r2 = r1 + kRow;
    // Comes to 280 - 10 - 12 - 58 + 2 = 202, so the path field runs from 70 to 272, just inside
    // the group's right edge at 275.
    const int full = kWidth - 10 - kLeftLabel - kFieldOffset + 2;

    AddFact("location", TrQ("PropertiesDialog", "File Location"), kLeftLabel, kGeneralTop + r1,
            full)
        ->setText(Q(it.path));
    AddFact("duration", TrQ("PropertiesDialog", "Media Duration"), kLeftLabel, kGeneralTop + r2,
            kFieldWidth)
        ->setText(Q(TimeText(it.duration)));
    // The size is obtained from the path, unlike the other facts, which are fields of the item.
    AddFact("fileSize", TrQ("PropertiesDialog", "File Size"), kRightLabel, kGeneralTop + r2,
            kFieldWidth)
        ->setText(Q(FileSizeText(it.path)));

    AddFact("videoCodec", TrQ("AdvancedDialog", "Video Codec"), kLeftLabel, kVideoTop + r1,
            kFieldWidth)
        ->setText(unknown ? unknownText : Q(it.videoCodec));
    AddFact("videoBitrate", TrQ("PropertiesDialog", "Video Bitrate"), kRightLabel, kVideoTop + r1,
            kFieldWidth)
        ->setText(unknown ? unknownText : Number("%d kbps", it.videoBitrate));
    AddFact("pictureSize", TrQ("MainDialog", "Width/Height"), kLeftLabel, kVideoTop + r2,
            kFieldWidth)
        ->setText(SizeText(it));
    // Three decimals keep close rates apart: 23.976 and 24.000.
    AddFact("frameRate", TrQ("MainDialog", "Frame Rate"), kRightLabel, kVideoTop + r2, kFieldWidth)
        ->setText(unknown ? unknownText : Printf("%.3f", it.frameRate));

    AddFact("audioCodec", TrQ("AdvancedDialog", "Audio Codec"), kLeftLabel, kAudioTop + r1,
            kFieldWidth)
        ->setText(unknown ? unknownText : Q(it.audioCodec));
    AddFact("audioBitrate", TrQ("PropertiesDialog", "Audio Bitrate"), kRightLabel, kAudioTop + r1,
            kFieldWidth)
        ->setText(unknown ? unknownText : Number("%d kbps", it.audioBitrate));
    AddFact("sampleRate", TrQ("AdvancedDialog", "Sample Rate"), kLeftLabel, kAudioTop + r2,
            kFieldWidth)
        ->setText(Number("%d", it.sampleRate));
    AddFact("channels", TrQ("PropertiesDialog", "Channel"), kRightLabel, kAudioTop + r2,
            kFieldWidth)
        ->setText(Number("%d", it.channels));
    // Long paths show their beginning.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        field->setCursorPosition(0);
}

// OK goes to x = 280 - 116 = 164 and Cancel to 280 - 60 = 220; only the height differs between
// dialogs, hence the parameter.
void CPropertiesDialog::AddButtons(int y) {
    const CDlu du(font());
    AddOkCancel(*this, du, kWidth - 116, kWidth - 60, y);
}

QString CPropertiesDialog::FactText(const char* objectName) const {
    const auto* field = findChild<QLineEdit*>(QString::fromLatin1(objectName));
    // An unknown name gives an empty string, just as an empty field does, so a misspelt name goes
    // unnoticed.
    return field ? field->text() : QString();
}
