// The main window's layout: its controls made and placed as the dialog template has them,
// their icons, tab order and commands, and the captions that fit every language.
#include "ui/main/MainDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "ui/controls/SizeRange.h"
#include "ui/main/ImageButton.h"
#include "ui/main/MainDialogParts.h"
#include "ui/main/Milestones.h"
#include "ui/main/Thumbnails.h"

using namespace main_dialog;

namespace {
QString ObjectName(int id) {
    return QStringLiteral("c%1").arg(id);
}
}  // namespace

// Makes the window's controls at their places in the dialog template (dialog units), each
// named "c" and its number there.
class CControlPlacer {
public:
    CControlPlacer(QWidget* parent, const CDialogUnits& du) : parent_(parent), du_(du) {}

    void Place(QWidget* w, int id, int x, int y, int width, int height) const {
        w->setObjectName(ObjectName(id));
        w->setGeometry(du_.Rect(x, y, width, height));
    }
    QComboBox* Combo(int id, int x, int y, int width) const {
        auto* box = new QComboBox(parent_);
        box->setEditable(false);
        box->setMaxVisibleItems(20);
        Place(box, id, x, y, width, 12);
        const int h = std::max(du_.Y(12), box->sizeHint().height());
        box->resize(box->width(), h);
        // centre the taller box on the place of the dialog's 12-unit box
        box->move(box->x(), du_.Y(y) - (h - du_.Y(12)) / 2);
        return box;
    }
    QLabel* Label(int id, int x, int y, int width, int height) const {
        auto* l = new QLabel(parent_);
        Place(l, id, x, y, width, height + 2);
        l->move(l->x(), l->y() - 1);
        return l;
    }
    CImageButton* Image(int id, int x, int y, int width, int height) const {
        auto* b = new CImageButton(parent_);
        Place(b, id, x, y, width, height);
        return b;
    }
    QPushButton* Push(int id, int x, int y, int width, int height) const {
        auto* b = new QPushButton(parent_);
        b->setAutoDefault(false);
        b->setDefault(false);
        Place(b, id, x, y, width, height);
        return b;
    }

private:
    QWidget* parent_;
    const CDialogUnits& du_;
};

// ---------------------------------------------------------------------------------------------
// Controls

// The controls are made in the template's order, which is also their stacking order and the
// order in which the window's children are listed.
void CMainDialog::CreateControls() {
    const CControlPlacer make(this, du_);
    CreateDiscMeter(make);
    CreateFrameButtons(make);
    CreateSourceList(make);
    CreateStatusRow(make);
    CreateSelectors(make);
    CreateSeparators();
    SetInitialVisibility();
    for (QWidget* w : std::initializer_list<QWidget*>{addFiles_,
                                                      remove_,
                                                      convert_,
                                                      settings_,
                                                      about_,
                                                      home_,
                                                      help_,
                                                      exit_,
                                                      folderLabel_,
                                                      folder_,
                                                      formatLabel_,
                                                      format_,
                                                      videoQualityLabel_,
                                                      videoQuality_,
                                                      sizeLabel_,
                                                      size_,
                                                      discLabelLabel_,
                                                      discLabel_,
                                                      audioQualityLabel_,
                                                      audioQuality_,
                                                      aspectLabel_,
                                                      aspect_,
                                                      frameLabel_,
                                                      frame_,
                                                      tvTypeLabel_,
                                                      tvType_,
                                                      change_,
                                                      open_,
                                                      advanced_,
                                                      stop_,
                                                      progress_})
        template_.emplace_back(w, w->geometry());
}

void CMainDialog::CreateDiscMeter(const CControlPlacer& make) {
    meterFrame_ = new QFrame(this);
    make.Place(meterFrame_, 1069, 4, 241, 427, 19);
    meterFrame_->setFrameShape(QFrame::Panel);
    meterFrame_->setFrameShadow(QFrame::Sunken);
    // The disc-time meter sits inside the sunken frame; its name is what the tests look for.
    meter_ = new CSizeRange(this);
    make.Place(meter_, 1068, 12, 242, 392, 15);
    meter_->setObjectName(QStringLiteral("meter"));
}

// The toolbar's large buttons, then Change..., the Output Format box and Stop.
void CMainDialog::CreateFrameButtons(const CControlPlacer& make) {
    addFiles_ = make.Image(1000, 4, 2, 42, 40);
    remove_ = make.Image(1001, 48, 2, 42, 40);
    convert_ = make.Image(1002, 92, 2, 42, 40);
    about_ = make.Image(1010, 227, 2, 42, 40);
    home_ = make.Image(1011, 271, 2, 42, 40);
    help_ = make.Image(1012, 315, 2, 42, 40);
    exit_ = make.Image(1013, 362, 2, 42, 40);
    change_ = make.Push(1005, 326, 161, 50, 14);
    format_ = make.Combo(1007, 58, 182, 317);
    stop_ = make.Push(1018, 377, 241, 50, 14);
    stop_->setEnabled(false);
}

void CMainDialog::CreateSourceList(const CControlPlacer& make) {
    list_ = new QTreeWidget(this);
    make.Place(list_, 1003, 4, 45, 412, 110);
    list_->setColumnCount(5);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Grid lines, and a selection that stays visible when the list has no focus.
    list_->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
        "QTreeView::item:selected { background: #3584e4; color: white; }"));
    // InitListColumns
    const QStringList headers = {QStringLiteral("    Source Video Files"),
                                 QStringLiteral("Resolution"), QStringLiteral("Start Time"),
                                 QStringLiteral("End Time"), QStringLiteral("Status")};
    list_->setHeaderLabels(headers);
    for (int c = 0; c < 5; ++c)
        list_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    list_->header()->setStretchLastSection(false);
    list_->installEventFilter(this);
    // The sources' pictures, small enough that a row stays a line of text.
    list_->setIconSize(QSize(CThumbnails::kWidth, CThumbnails::kHeight));
    thumbnails_ = new CThumbnails(VencPath(), this);
    connect(thumbnails_, &CThumbnails::Ready, this, &CMainDialog::ShowThumbnail);
}

// The output folder's label and field, the Output Format label, the progress bar, the elapsed
// time and the status line.
void CMainDialog::CreateStatusRow(const CControlPlacer& make) {
    folderLabel_ = make.Label(1139, 4, 163, 52, 8);
    folder_ = new QLineEdit(this);
    make.Place(folder_, 1004, 58, 162, 265, 13);
    folder_->setReadOnly(true);
    formatLabel_ = make.Label(1140, 4, 184, 52, 8);
    progress_ = new QProgressBar(this);
    make.Place(progress_, 1008, 4, 241, 371, 14);
    progress_->setRange(0, 10000);
    progress_->setTextVisible(false);
    elapsed_ = make.Label(1019, 239, 256, 129, 8);
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    elapsed_->hide();
    // The totals line may use the room up to the elapsed time, which is hidden while idle.
    status_ = make.Label(1036, 4, 256, 232, 8);
    milestones_ = std::make_unique<CMilestones>(status_);
}

// The small buttons beside the list, Open and Settings, then the quality, size and disc
// selectors with their labels.
void CMainDialog::CreateSelectors(const CControlPlacer& make) {
    smallAdd_ = make.Image(1076, 420, 56, 12, 13);
    smallRemove_ = make.Image(1077, 420, 70, 12, 13);
    removeAll_ = make.Image(1078, 420, 84, 12, 13);
    split_ = make.Image(1079, 420, 126, 12, 13);
    moveUp_ = make.Image(1080, 420, 98, 12, 13);
    moveDown_ = make.Image(1081, 420, 112, 12, 13);
    subtitle_ = make.Image(1084, 420, 140, 12, 13);
    open_ = make.Push(1086, 379, 161, 50, 14);
    settings_ = make.Image(1087, 139, 2, 42, 40);
    videoQualityLabel_ = make.Label(1141, 4, 203, 52, 8);
    videoQuality_ = make.Combo(1100, 58, 201, 75);
    audioQualityLabel_ = make.Label(1142, 155, 203, 49, 8);
    audioQuality_ = make.Combo(1102, 207, 201, 75);
    frameLabel_ = make.Label(1132, 308, 204, 43, 8);
    frame_ = make.Combo(1015, 354, 201, 75);
    sizeLabel_ = make.Label(1114, 4, 223, 52, 8);
    size_ = make.Combo(1106, 58, 220, 75);
    aspectLabel_ = make.Label(1143, 155, 223, 49, 8);
    aspect_ = make.Combo(1062, 207, 220, 75);
    CreateLetterbox(make);
    advanced_ = make.Push(1088, 379, 181, 50, 14);
    discLabel_ = new QLineEdit(this);
    make.Place(discLabel_, 1113, 58, 220, 75, 12);
    discLabel_->setMaxLength(259);  // what the DiscLabel setting holds
    discLabel_->resize(discLabel_->width(), size_->height());
    discLabel_->move(size_->pos());
    tvType_ = make.Combo(1016, 354, 201, 75);
    tvTypeLabel_ = make.Label(1133, 308, 204, 43, 8);
    discLabelLabel_ = make.Label(1115, 4, 224, 49, 8);
}

// The check box's caption wraps onto a second line when it is longer than the room beside the
// box (the row below is free up to the status row).
void CMainDialog::CreateLetterbox(const CControlPlacer& make) {
    letterbox_ = new QCheckBox(this);
    make.Place(letterbox_, 1063, 308, 221, 121, 10);
    letterbox_->resize(letterbox_->sizeHint().width(), letterbox_->height());
    letterboxText_ = new QLabel(this);
    letterboxText_->setObjectName(QStringLiteral("c1063text"));
    letterboxText_->setWordWrap(true);
    letterboxText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    letterboxText_->setGeometry(letterbox_->x() + letterbox_->width() + 2, letterbox_->y(),
                                du_.X(431) - letterbox_->x() - letterbox_->width() - 2,
                                du_.Y(239) - letterbox_->y());
    letterboxText_->installEventFilter(this);
}

// The toolbar's two separator lines.
void CMainDialog::CreateSeparators() {
    for (int x : {136, 360}) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(du_.X(x), du_.Y(7), 2, du_.Y(31));
    }
}

// Captions under the large buttons, none on the small ones; the disc controls wait for a disc
// format.
void CMainDialog::SetInitialVisibility() {
    for (CImageButton* b : {addFiles_, remove_, convert_, settings_, about_, home_, help_, exit_})
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (CImageButton* b :
         {smallAdd_, smallRemove_, removeAll_, split_, moveUp_, moveDown_, subtitle_})
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tvType_->hide();
    tvTypeLabel_->hide();
    discLabel_->hide();
    discLabelLabel_->hide();
    meter_->hide();
    meterFrame_->hide();
}

void CMainDialog::LoadToolbarIcons() {
    struct Entry {
        CImageButton* button;
        int id;
        int hoverId;
        bool large;
    };
    const Entry entries[] = {
        {addFiles_, 500, 501, true},   {remove_, 517, 518, true},
        {convert_, 507, 508, true},    {settings_, 523, 524, true},
        {about_, 525, 526, true},      {home_, 515, 516, true},
        {help_, 513, 514, true},       {exit_, 511, 512, true},
        {smallAdd_, 502, 503, false},  {smallRemove_, 509, 510, false},
        {removeAll_, 504, 506, false}, {moveUp_, 521, 522, false},
        {moveDown_, 519, 520, false},  {split_, 529, 530, false},
        {subtitle_, 531, 532, false},
    };
    for (const Entry& e : entries) {
        int size = e.large ? 48 : (icons_.Welk() ? 24 : 16);
        // A small button smaller than its icon shows the icon scaled into it.
        if (!e.large)
            size = std::min(size, std::min(e.button->width(), e.button->height()) - 2);
        e.button->SetIcons(icons_.Icon(e.id), icons_.Welk() ? icons_.Icon(e.hoverId) : QIcon(),
                           size);
    }
}

void CMainDialog::SetTabOrder() {
    QWidget* order[] = {
        addFiles_,    remove_,       convert_,      about_,  home_,     help_,     exit_,
        change_,      format_,       stop_,         list_,   folder_,   progress_, smallAdd_,
        smallRemove_, removeAll_,    split_,        moveUp_, moveDown_, subtitle_, open_,
        settings_,    videoQuality_, audioQuality_, frame_,  size_,     aspect_,   letterbox_,
        advanced_,    discLabel_,    tvType_};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void CMainDialog::ConnectCommands() {
    connect(addFiles_, &QToolButton::clicked, this, &CMainDialog::OnAddFiles);
    connect(smallAdd_, &QToolButton::clicked, this, &CMainDialog::OnAddFiles);
    connect(remove_, &QToolButton::clicked, this, &CMainDialog::OnRemove);
    connect(smallRemove_, &QToolButton::clicked, this, &CMainDialog::OnRemove);
    connect(removeAll_, &QToolButton::clicked, this, &CMainDialog::OnRemoveAll);
    connect(moveUp_, &QToolButton::clicked, this, &CMainDialog::OnMoveUp);
    connect(moveDown_, &QToolButton::clicked, this, &CMainDialog::OnMoveDown);
    connect(split_, &QToolButton::clicked, this, &CMainDialog::OnSplitVideo);
    connect(subtitle_, &QToolButton::clicked, this, &CMainDialog::OnSubtitle);
    connect(convert_, &QToolButton::clicked, this, &CMainDialog::OnConvert);
    connect(stop_, &QPushButton::clicked, this, &CMainDialog::OnStop);
    connect(settings_, &QToolButton::clicked, this, &CMainDialog::OnSettings);
    connect(about_, &QToolButton::clicked, this, &CMainDialog::OnAbout);
    connect(home_, &QToolButton::clicked, this, &CMainDialog::OnHome);
    connect(help_, &QToolButton::clicked, this, &CMainDialog::OnHelp);
    connect(exit_, &QToolButton::clicked, this, &CMainDialog::OnExit);
    connect(change_, &QPushButton::clicked, this, &CMainDialog::OnChangeOutputFolder);
    connect(open_, &QPushButton::clicked, this, &CMainDialog::OnOpenOutputFolder);
    connect(advanced_, &QPushButton::clicked, this, &CMainDialog::OnAdvanced);
    // Only the user's choices count as selection changes, not the window's own filling.
    connect(format_, &QComboBox::activated, this, &CMainDialog::OnFormatChanged);
    connect(videoQuality_, &QComboBox::activated, this, &CMainDialog::OnVideoQualityChanged);
    connect(tvType_, &QComboBox::activated, this, &CMainDialog::OnTvTypeChanged);
    connect(size_, &QComboBox::activated, this, &CMainDialog::OnSizeChanged);
    connect(list_, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnListContextMenu(list_->viewport()->mapToGlobal(pos)); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnProperties(); });
    connect(list_, &QTreeWidget::itemChanged, this, &CMainDialog::OnItemChanged);
}

void CMainDialog::ApplyCaptions() {
    struct Caption {
        CImageButton* button;
        const char* caption;
        const char* tip;
    };
    const bool join = JoinMode();
    const Caption captions[] = {
        {addFiles_, "Add Files", "Add Files Tip"},
        {remove_, "Remove", "Remove Tip"},
        {convert_, join ? "Join" : "Convert", join ? "Join Tip" : "Convert Tip"},
        {settings_, "Settings", "Settings Tip"},
        {home_, "Home", "Home Tip"},
        {about_, "About", "About Tip"},
        {help_, "Help", "Help Tip"},
        {exit_, "Exit", "Exit Tip"},
        {smallAdd_, nullptr, "Add Files Tip"},
        {smallRemove_, nullptr, "Remove Tip"},
        {removeAll_, nullptr, "Remove All Tip"},
        {moveUp_, nullptr, "Move Up Tip"},
        {moveDown_, nullptr, "Move Down Tip"},
        {split_, nullptr, "Split Video Tip"},
        {subtitle_, nullptr, "Subtitle Tip"},
    };
    for (const Caption& c : captions) {
        if (c.caption)
            c.button->setText(TrQ(c.caption));
        c.button->setToolTip(TrQ(c.tip));
    }
    stop_->setToolTip(TrQ("Stop Tip"));
    AppendKeysToTips();
    const char* columns[5] = {"Source Video", "Resolution", "Start Time", "End Time", "Status"};
    for (int c = 0; c < 5; ++c)
        list_->headerItem()->setText(c, TrQ(columns[c]));
    folderLabel_->setText(TrQ("Output Folder"));
    formatLabel_->setText(TrQ("Output Format"));
    videoQualityLabel_->setText(TrQ("Video Quality"));
    audioQualityLabel_->setText(TrQ("Audio Quality"));
    sizeLabel_->setText(TrQ("Width/Height"));
    frameLabel_->setText(TrQ("Frame Rate"));
    tvTypeLabel_->setText(TrQ("TV Type"));
    discLabelLabel_->setText(TrQ("Disc Label"));
    aspectLabel_->setText(TrQ("Aspect Ratio"));
    letterboxText_->setText(TrQ("Add Letter Box"));
    change_->setText(TrQ("Change..."));
    open_->setText(TrQ("Open"));
    advanced_->setText(TrQ("Advanced"));
    stop_->setText(TrQ("Stop"));
    FitCaptions();
}

// Another font or a longer translation must not cut a caption, nor draw it smaller than its
// neighbours: the controls make room instead. Each language starts from the template's
// places, so that switching back gives the template's layout again.
void CMainDialog::FitCaptions() {
    for (const auto& [widget, rect] : template_)
        widget->setGeometry(rect);
    FitToolbar();
    FitSelectorColumns();
    // A push button wider than its caption grows to the left; the field on its left gives up
    // that room.
    const int pad = 12;
    const std::pair<QPushButton*, QWidget*> buttons[] = {
        {change_, folder_}, {open_, nullptr}, {advanced_, format_}, {stop_, progress_}};
    for (const auto& [button, neighbour] : buttons) {
        QString text = button->text();
        text.remove('&');
        const int extra = button->fontMetrics().horizontalAdvance(text) + pad - button->width();
        if (extra <= 0)
            continue;
        if (button == open_) {
            // Open sits at the window's edge: it pushes Change... and the folder field left.
            open_->setGeometry(open_->x() - extra, open_->y(), open_->width() + extra,
                               open_->height());
            change_->move(change_->x() - extra, change_->y());
            folder_->resize(folder_->width() - extra, folder_->height());
            continue;
        }
        button->setGeometry(button->x() - extra, button->y(), button->width() + extra,
                            button->height());
        if (neighbour)
            neighbour->resize(neighbour->width() - extra, neighbour->height());
    }
    FitListColumns();
    RefreshBaseLayout();
}

// The large buttons grow around their middle to hold the caption under the icon, without
// crossing a separator line or a neighbour's template place.
void CMainDialog::FitToolbar() {
    struct Slot {
        CImageButton* button;
        int leftBound;  // dialog units
        int rightBound;
    };
    const Slot places[] = {{addFiles_, 1, 48},    {remove_, 46, 92},  {convert_, 90, 135},
                           {settings_, 138, 227}, {about_, 225, 271}, {home_, 269, 315},
                           {help_, 313, 359},     {exit_, 362, 434}};
    for (const Slot& slot : places) {
        CImageButton* b = slot.button;
        QString text = b->text();
        text.remove('&');
        const int need = b->fontMetrics().horizontalAdvance(text) + 6;
        if (need <= b->width())
            continue;
        const int lo = du_.X(slot.leftBound) + 2;
        const int hi = du_.X(slot.rightBound) - 2;
        const int width = std::min(need, hi - lo);
        int x = b->x() - (width - b->width()) / 2;
        x = std::max(lo, std::min(x, hi - width));
        b->setGeometry(x, b->y(), width, b->height());
    }
}

// Each column of selector labels is as wide as its longest caption; the fields beside it
// move right by what the labels took and give it back on their right where the next column
// (or the window's edge) would be reached.
void CMainDialog::FitSelectorColumns() {
    struct Column {
        std::vector<QLabel*> labels;
        std::vector<QWidget*> fields;
        std::vector<int> limits;  // right edge a field may reach, dialog units
    };
    const int keepRight = -1;  // the field keeps its right edge
    const Column columns[] = {
        {{folderLabel_, formatLabel_, videoQualityLabel_, sizeLabel_, discLabelLabel_},
         {folder_, format_, videoQuality_, size_, discLabel_},
         {keepRight, keepRight, 152, 152, 152}},
        {{audioQualityLabel_, aspectLabel_}, {audioQuality_, aspect_}, {305, 305}},
        {{frameLabel_, tvTypeLabel_}, {frame_, tvType_}, {431, 431}},
    };
    const int gap = du_.X(2);
    for (const Column& column : columns) {
        int need = 0;
        for (QLabel* l : column.labels)
            need = std::max(need, l->fontMetrics().horizontalAdvance(l->text()) + 1);
        int labelWidth = 0;
        for (QLabel* l : column.labels)
            labelWidth = std::max(labelWidth, l->width());
        if (need <= labelWidth)
            continue;
        for (QLabel* l : column.labels)
            l->resize(need, l->height());
        const int left = column.labels.front()->x() + need + gap;
        for (size_t i = 0; i < column.fields.size(); ++i) {
            QWidget* f = column.fields[i];
            if (f->x() >= left)
                continue;
            const int right = column.limits[i] == keepRight
                                  ? f->x() + f->width()
                                  : std::max(f->x() + f->width(), du_.X(column.limits[i]));
            const int width = std::min(f->width(), right - left);
            f->setGeometry(left, f->y(), width, f->height());
        }
    }
}

// Columns 1 to 4 hold their header and the longest text they show (sizes, times, every
// status of the language in force); the path column takes what is left of the list's width.
void CMainDialog::FitListColumns() {
    const int widths[5] = {415, 75, 70, 70, 60};
    const double scale = std::max(1.0, du_.AverageCharWidth() / 6.0);
    const QFontMetrics fm(list_->font());
    const QFontMetrics headerFm(list_->header()->font());
    const int pad = 16;
    QStringList samples[5];
    samples[1] << QStringLiteral("1920 X 1080");
    samples[2] << QStringLiteral("00:00:00");
    samples[3] << QStringLiteral("00:00:00");
    samples[4] << QStringLiteral("--");
    for (const char* key : kStatusKeys)
        samples[4] << TrQ(key);
    int others = 0;
    for (int c = 1; c < 5; ++c) {
        int w = static_cast<int>(widths[c] * scale);
        w = std::max(w, headerFm.horizontalAdvance(list_->headerItem()->text(c)) + pad);
        for (const QString& text : samples[c])
            w = std::max(w, fm.horizontalAdvance(text) + pad);
        list_->setColumnWidth(c, w);
        others += w;
    }
    const int room = list_->width() - 2 * list_->frameWidth() - others -
                     list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    list_->setColumnWidth(0, std::max(room, widths[0] / 2));
}
