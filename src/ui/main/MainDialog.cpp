#include "ui/main/MainDialog.h"
#include "ui/controls/AccessibleNames.h"

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "app/Brand.h"
#include "app/ProgramValues.h"
#include "app/Utilities.h"
#include "engine/FailureReason.h"
#include "ui/controls/SizeRange.h"
#include "ui/dialogs/Openers.h"
#include "ui/main/AboutDialog.h"
#include "ui/main/DiscMeterFill.h"
#include "ui/main/FailureDialog.h"
#include "ui/main/FolderBrowser.h"
#include "ui/main/HelpWindow.h"
#include "ui/main/ImageButton.h"
#include "ui/main/Milestones.h"
#include "ui/main/Notifier.h"
#include "ui/main/Preview.h"
#include "ui/main/QtTexts.h"
#include "ui/main/ScanPopup.h"
#include "ui/main/SourceListFile.h"
#include "ui/main/Thumbnails.h"
#include "ui/main/UiHooks.h"

static void InitProgramIconResource() {
    Q_INIT_RESOURCE(programicon);
}

const int CMainDialog::kTotalsRefreshEvent = QEvent::User + 0x51;

namespace {
const char* const kMain = "MainDialog";

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}
QString TrQ(const char* key) {
    return Q(Tr(kMain, key));
}
std::string TrMain(const std::string& key) {
    return Tr(kMain, key.c_str());
}
// The localised text of key, or key itself where the language file has none (names that
// read the same in every language need no entry).
std::string TrOr(const char* section, const std::string& key) {
    const std::string value = Tr(section, key.c_str());
    return value.empty() ? key : value;
}

BoxIcon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return BoxIcon::Information;
        case MessageIcon::Warning:
            return BoxIcon::Warning;
        case MessageIcon::Question:
            return BoxIcon::Question;
        case MessageIcon::Error:
            return BoxIcon::Error;
        case MessageIcon::None:
            break;
    }
    return BoxIcon::None;
}

QString ObjectName(int id) {
    return QStringLiteral("c%1").arg(id);
}

// Rows remember the check state they last reported, so that only real changes of the
// check box (not text changes) post a totals refresh.
constexpr int kLastCheckRole = Qt::UserRole + 1;
// The key of a row's status text, so that the status follows a change of language.
constexpr int kStatusKeyRole = Qt::UserRole + 2;
const char* const kStatusKeys[] = {"Status OK", "Status Copied", "Status Fail", "Status Abortive",
                                   "Status Missing"};
// A row's last run: its RowResult + 1 (0: not run since its status was reset), the reason and
// the converter's last lines.
constexpr int kResultRole = Qt::UserRole + 3;
constexpr int kReasonRole = Qt::UserRole + 4;
constexpr int kDetailsRole = Qt::UserRole + 5;
constexpr int kCodeRole = Qt::UserRole + 6;
// The source file's size and modification time when the row was made (a restore probes a
// file again that changed since), and whether the row was ticked when the running batch began.
constexpr int kSizeRole = Qt::UserRole + 7;
constexpr int kModifiedRole = Qt::UserRole + 8;
constexpr int kInBatchRole = Qt::UserRole + 9;
QString TrR(const char* key) {
    return Q(Tr("BatchReport", key));
}
}  // namespace

CMainDialog::CMainDialog(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      du_(DialogFont()) {
    InitProgramIconResource();
    setObjectName(QStringLiteral("mainDialog"));
    setFont(DialogFont());
    resize(DefaultSize());  // the smallest size too: see InitWindowLayout
    setAcceptDrops(true);
    setModal(true);

    engine_ = std::make_unique<CConverterEngine>(*this);
    // Waiting for a tool in 10 ms slices keeps the window's events flowing (repaints, Stop)
    // well within what a user notices; the tool's end wakes the wait at once anyway.
    engine_->maxWaitSliceMs = 10;

    // Initialisation, in its order.
    QIcon programIcon;
    programIcon.addFile(QStringLiteral(":/programicon/128.png"));
    programIcon.addFile(QStringLiteral(":/programicon/128_256.png"));
    setWindowIcon(programIcon);
    icons_.Load(Q(ProgramFolder()), Brand().company);
    setWindowTitle(Q(ProgramValues().windowTitle));
    ProgramValues().joinMode = Brand().appName.find("Mergix") != std::string::npos;
    CreateControls();  // list columns included
    LoadToolbarIcons();
    scan_ = new CScanPopup(this, du_);
    if (!engine_->Open(static_cast<int32_t>(::getpid())))
        ShowMessage(engine_->OpenFailure());
    if (engine_->MessageFd() >= 0) {
        notifier_ = new QSocketNotifier(engine_->MessageFd(), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this,
                [this] { engine_->DispatchToolMessages(); });
    }
    LoadQtTexts();
    FillFormatList();
    folder_->setText(Q(Settings().OutputFolder));
    discLabel_->setText(Q(Settings().DiscLabel));
    ApplyCaptions();
    SetTabOrder();
    ConnectCommands();
    CreateShortcuts();
    // F1 asks for help anywhere in the window, as the Help button does.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &CMainDialog::OnHelp);
    InitWindowLayout();
}

CMainDialog::~CMainDialog() = default;

void CMainDialog::Relocalise() {
    SaveChoices();
    LoadQtTexts();
    ApplyCaptions();
    FillFormatList();
    for (int r = 0; r < RowCount(); ++r) {
        QTreeWidgetItem* item = list_->topLevelItem(r);
        const QString key = item->data(4, kStatusKeyRole).toString();
        if (!key.isEmpty())
            item->setText(4, Q(Tr(kMain, key.toLatin1().constData())));
        // A converted row's only tip is the smaller-size notice (a failure's reason keeps the
        // words it was given in).
        if (item->data(4, kResultRole).toInt() == static_cast<int>(RowResult::Converted) + 1 &&
            !item->toolTip(1).isEmpty())
            for (int c = 1; c < 5; ++c)
                item->setToolTip(c, TrR("Size made smaller"));
    }
    UpdateTotals();
    a11y::NameControls(this);
}

bool CMainDialog::JoinMode() const {
    return ProgramValues().joinMode;
}

// ---------------------------------------------------------------------------------------------
// Controls

void CMainDialog::CreateControls() {
    auto place = [this](QWidget* w, int id, int x, int y, int width, int height) {
        w->setObjectName(ObjectName(id));
        w->setGeometry(du_.Rect(x, y, width, height));
    };
    auto combo = [&](int id, int x, int y, int width) {
        auto* box = new QComboBox(this);
        box->setEditable(false);
        box->setMaxVisibleItems(20);
        place(box, id, x, y, width, 12);
        const int h = std::max(du_.Y(12), box->sizeHint().height());
        box->resize(box->width(), h);
        // centre the taller box on the place of the dialog's 12-unit box
        box->move(box->x(), du_.Y(y) - (h - du_.Y(12)) / 2);
        return box;
    };
    auto label = [&](int id, int x, int y, int width, int height) {
        auto* l = new QLabel(this);
        place(l, id, x, y, width, height + 2);
        l->move(l->x(), l->y() - 1);
        return l;
    };
    auto image = [&](int id, int x, int y, int width, int height) {
        auto* b = new CImageButton(this);
        place(b, id, x, y, width, height);
        return b;
    };
    auto push = [&](int id, int x, int y, int width, int height) {
        auto* b = new QPushButton(this);
        b->setAutoDefault(false);
        b->setDefault(false);
        place(b, id, x, y, width, height);
        return b;
    };

    meterFrame_ = new QFrame(this);
    place(meterFrame_, 1069, 4, 241, 427, 19);
    meterFrame_->setFrameShape(QFrame::Panel);
    meterFrame_->setFrameShadow(QFrame::Sunken);
    // The disc-time meter sits inside the sunken frame; its name is what the tests look for.
    meter_ = new CSizeRange(this);
    place(meter_, 1068, 12, 242, 392, 15);
    meter_->setObjectName(QStringLiteral("meter"));

    addFiles_ = image(1000, 4, 2, 42, 40);
    remove_ = image(1001, 48, 2, 42, 40);
    convert_ = image(1002, 92, 2, 42, 40);
    about_ = image(1010, 227, 2, 42, 40);
    home_ = image(1011, 271, 2, 42, 40);
    help_ = image(1012, 315, 2, 42, 40);
    exit_ = image(1013, 362, 2, 42, 40);
    change_ = push(1005, 326, 161, 50, 14);
    format_ = combo(1007, 58, 182, 317);
    stop_ = push(1018, 377, 241, 50, 14);
    stop_->setEnabled(false);

    list_ = new QTreeWidget(this);
    place(list_, 1003, 4, 45, 412, 110);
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
    thumbnails_ = new CThumbnails(
        QFile::decodeName(QByteArray::fromStdString(ProgramFolder() + "venc")), this);
    connect(thumbnails_, &CThumbnails::Ready, this, &CMainDialog::ShowThumbnail);

    folderLabel_ = label(1139, 4, 163, 52, 8);
    folder_ = new QLineEdit(this);
    place(folder_, 1004, 58, 162, 265, 13);
    folder_->setReadOnly(true);
    formatLabel_ = label(1140, 4, 184, 52, 8);
    progress_ = new QProgressBar(this);
    place(progress_, 1008, 4, 241, 371, 14);
    progress_->setRange(0, 10000);
    progress_->setTextVisible(false);
    elapsed_ = label(1019, 239, 256, 129, 8);
    elapsed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    elapsed_->hide();
    // The totals line may use the room up to the elapsed time, which is hidden while idle.
    status_ = label(1036, 4, 256, 232, 8);
    milestones_ = std::make_unique<CMilestones>(status_);

    smallAdd_ = image(1076, 420, 56, 12, 13);
    smallRemove_ = image(1077, 420, 70, 12, 13);
    removeAll_ = image(1078, 420, 84, 12, 13);
    split_ = image(1079, 420, 126, 12, 13);
    moveUp_ = image(1080, 420, 98, 12, 13);
    moveDown_ = image(1081, 420, 112, 12, 13);
    subtitle_ = image(1084, 420, 140, 12, 13);
    open_ = push(1086, 379, 161, 50, 14);
    settings_ = image(1087, 139, 2, 42, 40);
    videoQualityLabel_ = label(1141, 4, 203, 52, 8);
    videoQuality_ = combo(1100, 58, 201, 75);
    audioQualityLabel_ = label(1142, 155, 203, 49, 8);
    audioQuality_ = combo(1102, 207, 201, 75);
    frameLabel_ = label(1132, 308, 204, 43, 8);
    frame_ = combo(1015, 354, 201, 75);
    sizeLabel_ = label(1114, 4, 223, 52, 8);
    size_ = combo(1106, 58, 220, 75);
    aspectLabel_ = label(1143, 155, 223, 49, 8);
    aspect_ = combo(1062, 207, 220, 75);
    // The check box's caption wraps onto a second line when it is longer than the room
    // beside the box (the row below is free up to the status row).
    letterbox_ = new QCheckBox(this);
    place(letterbox_, 1063, 308, 221, 121, 10);
    letterbox_->resize(letterbox_->sizeHint().width(), letterbox_->height());
    letterboxText_ = new QLabel(this);
    letterboxText_->setObjectName(QStringLiteral("c1063text"));
    letterboxText_->setWordWrap(true);
    letterboxText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    letterboxText_->setGeometry(letterbox_->x() + letterbox_->width() + 2, letterbox_->y(),
                                du_.X(431) - letterbox_->x() - letterbox_->width() - 2,
                                du_.Y(239) - letterbox_->y());
    letterboxText_->installEventFilter(this);
    advanced_ = push(1088, 379, 181, 50, 14);
    discLabel_ = new QLineEdit(this);
    place(discLabel_, 1113, 58, 220, 75, 12);
    discLabel_->setMaxLength(259);  // what the DiscLabel setting holds
    discLabel_->resize(discLabel_->width(), size_->height());
    discLabel_->move(size_->pos());
    tvType_ = combo(1016, 354, 201, 75);
    tvTypeLabel_ = label(1133, 308, 204, 43, 8);
    discLabelLabel_ = label(1115, 4, 224, 49, 8);

    for (int x : {136, 360}) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(du_.X(x), du_.Y(7), 2, du_.Y(31));
    }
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

// ---------------------------------------------------------------------------------------------
// Status row and busy state

void CMainDialog::ShowDiscMeter(bool show) {
    meter_->setVisible(show);
    meterFrame_->setVisible(show);
    progress_->setVisible(!show);
    stop_->setVisible(!show);
    status_->setVisible(!show);
    if (show) {
        meterFrame_->lower();
        meter_->raise();
    }
    UpdateTotals();
}

void CMainDialog::SetBusy(bool busy) {
    busy_ = busy;
    stopping_ = false;
    // The rows a batch takes are the ticked ones as it begins: a join or a disc image that a
    // crash cut short starts again with all of them.
    const JobRecord& job = engine_->Job();
    batchKind_ = !busy ? "" : job.joinMode ? "join" : job.MakesImage() ? "image" : "plain";
    for (int r = 0; r < RowCount(); ++r)
        list_->topLevelItem(r)->setData(0, kInBatchRole, busy && RowChecked(r));
    ListChanged();
    const CProfile* profile = Settings().CurrentProfile();
    const bool image = profile && profile->IsDiscImage();
    if (busy) {
        int ticked = 0;
        for (int r = 0; r < RowCount(); ++r)
            ticked += RowChecked(r) ? 1 : 0;
        milestones_->Begin(ticked);
        if (image)
            ShowDiscMeter(false);
        progress_->setRange(0, 10000);
        progress_->setValue(0);
        elapsed_->setText(QString());
        elapsed_->show();
    } else {
        if (image)
            ShowDiscMeter(true);
        elapsed_->hide();
        ResetProgressLine();
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{change_, format_, advanced_, videoQuality_, audioQuality_,
                                         frame_, size_, discLabel_, aspect_, letterbox_, tvType_})
        w->setEnabled(!busy);
    letterboxText_->setEnabled(!busy);
    stop_->setEnabled(busy);
}

void CMainDialog::UpdateTotals() {
    int count = 0;
    uint32_t total = 0;
    engine_->ComputeTotals(count, total);
    // fit to disc shows the planned fill; the minute scale comes back when it goes off
    if (!ShowPlannedFill(*meter_, engine_->TickedDiscFit(JobRecord::FromSettings()), TrMain)) {
        if (meter_->State().unit == "%")
            ConfigureDiscMeter();
        meter_->setToolTip(QString());
        meter_->SetValue(MeterMinutes(total));
    }
    meter_->update();
    status_->setText(Q(TotalsLine(TrMain, count, total)));
    // The tool tip is the whole line (a long one is cut off): never a batch's line left over
    // in the language it was shown in.
    status_->setToolTip(status_->text());
    ListChanged();
}

void CMainDialog::RefuseWhileBusy() {
    ShowMessage(Tr(kMain, "Not allow operation"));
}

void CMainDialog::SetProgressPosition(int position) {
    if (!stopping_)
        progress_->setValue(position);
}
void CMainDialog::SetStatusLine(const std::string& text) {
    if (!stopping_) {
        status_->setText(Q(text));
        status_->setToolTip(status_->text());
    }
}
void CMainDialog::SetElapsedLine(const std::string& text) {
    elapsed_->setText(Q(text));
}

void CMainDialog::OnStop() {
    if (!busy_)
        return;
    if (quitting_)
        return;
    // The buttons say what they do: "OK" / "Cancel" would read as "cancel" both ways.
    CBoxRequest ask{Q(StopQuestion(TrMain)), Q(TrOr(kMain, "Warning")), BoxButtons::OkCancel,
                    BoxIcon::Warning};
    ask.okText = Q(Tr(kMain, "Stop Button"));
    ask.cancelText = Q(Tr(kMain, "Keep Button"));
    if (ShowBox(this, ask) != BoxAnswer::Ok)
        return;
    engine_->RequestStop();
    // The file's last figures (100 %, no time left) would stand for a batch that is ending.
    if (busy_) {
        stopping_ = true;
        ResetProgressLine();
    }
}

// The status line back to the list's totals, the title and the bar without a batch's figures.
void CMainDialog::ResetProgressLine() {
    progress_->setValue(0);
    progressLine_.clear();
    setWindowTitle(Q(ProgramValues().windowTitle));
    UpdateTotals();
}

// ---------------------------------------------------------------------------------------------
// Message boxes and pumping

// While the window ends (EndSoon) no box opens: every question is answered as Cancel/No.
void CMainDialog::ShowMessage(const std::string& text, MessageIcon icon) {
    if (quitting_)
        return;
    ShowBox(this, {Q(text), Q(ProgramValues().windowTitle), BoxButtons::Ok, IconOf(icon)});
}

bool CMainDialog::AskYesNo(const std::string& text) {
    if (quitting_)
        return false;
    return ShowBox(this, {Q(text), Q(ProgramValues().windowTitle), BoxButtons::YesNo,
                          BoxIcon::Question}) == BoxAnswer::Yes;
}

bool CMainDialog::AskOkCancel(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
    if (quitting_)
        return false;
    // The callers name the caption by its English key ("Warning").
    return ShowBox(this, {Q(text), Q(TrOr(kMain, caption)), BoxButtons::OkCancel, IconOf(icon)}) ==
           BoxAnswer::Ok;
}

void CMainDialog::PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void CMainDialog::RunShutdownDialog() {
    if (quitting_)
        return;  // the session is ending anyway
    ::RunShutdownDialog(this);
}

void CMainDialog::ShowScanPanel(bool show) {
    // While the window adds file by file the panel stays up between the files.
    if (!show && adding_)
        return;
    if (show) {
        setEnabled(false);
        scan_->Show();
        repaint();
    } else {
        setEnabled(true);
        scan_->Hide();
    }
}

void CMainDialog::SetScanningText(const std::string& text) {
    scan_->SetScanningText(text);
}

// ---------------------------------------------------------------------------------------------
// Rows

int CMainDialog::RowCount() const {
    return list_->topLevelItemCount();
}

void CMainDialog::AppendRow(const std::string& c0, const std::string& c1, const std::string& c2,
                            const std::string& c3, const std::string& c4) {
    auto* item = new QTreeWidgetItem({Q(c0), Q(c1), Q(c2), Q(c3), Q(c4)});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
    item->setData(0, kLastCheckRole, static_cast<int>(Qt::Checked));
    item->setToolTip(0, Q(c0));
    for (int c = 1; c < 5; ++c)
        item->setTextAlignment(c, Qt::AlignCenter);
    int64_t size = -1, modified = -1;
    SourceFileStamp(c0, size, modified);
    item->setData(0, kSizeRole, static_cast<qlonglong>(size));
    item->setData(0, kModifiedRole, static_cast<qlonglong>(modified));
    list_->addTopLevelItem(item);
    ListChanged();
    if (Settings().ShowThumbnails != 0) {
        // Asked for once the row's item is in the list (the engine adds it after the row).
        const std::string path = c0;
        QTimer::singleShot(0, this, [this, path] { RequestThumbnail(path); });
    }
    // A new row is ticked: the totals change.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kTotalsRefreshEvent)));
}

void CMainDialog::OnPreview() {
    if (busy_)
        return RefuseWhileBusy();
    int row = -1;
    if (!RequireOneSelected(row, false))
        return;
    const CSourceItem* item = engine_->Items().ItemAt(row);
    if (!item)
        return;
    CPreviewDialog dialog(
        *item, QFile::decodeName(QByteArray::fromStdString(ProgramFolder() + "venc")), this);
    dialog.exec();
}

void CMainDialog::RequestThumbnail(const std::string& path) {
    for (int r = 0; r < engine_->Items().ItemCount(); ++r) {
        const CSourceItem* item = engine_->Items().ItemAt(r);
        if (item && item->path == path)
            return thumbnails_->Request(path, item->duration);
    }
}

void CMainDialog::ShowThumbnail(const QString& path, const QImage& image) {
    if (Settings().ShowThumbnails == 0)
        return;
    // Centred in a box of the same size for every row, so that the names line up.
    QPixmap boxed(CThumbnails::kWidth * 2, CThumbnails::kHeight * 2);
    boxed.fill(Qt::transparent);
    {
        const QImage fitted =
            image.scaled(boxed.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&boxed);
        painter.drawImage((boxed.width() - fitted.width()) / 2,
                          (boxed.height() - fitted.height()) / 2, fitted);
    }
    const QIcon icon(boxed);
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = list_->topLevelItem(r);
        if (item->toolTip(0) == path)
            item->setIcon(0, icon);
    }
}

bool CMainDialog::RowChecked(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CMainDialog::SetRowChecked(int row, bool checked) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CMainDialog::SetRowText(int row, int column, const std::string& text) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        // A batch's percentages are no status and change nothing the list keeps.
        const bool kept = column != 4 || item->data(4, kResultRole).isValid() ||
                          !item->data(4, kStatusKeyRole).toString().isEmpty();
        item->setText(column, Q(text));
        if (column == 0)
            item->setToolTip(0, Q(text));
        if (column == 4) {
            QVariant key;
            for (const char* k : kStatusKeys)
                if (text == Tr(kMain, k))
                    key = QString::fromLatin1(k);
            item->setData(4, kStatusKeyRole, key);
            // A new status (the "--" of a new batch) forgets the last run's result until the
            // engine reports the row again.
            item->setData(4, kResultRole, QVariant());
            for (int c = 1; c < 5; ++c)
                item->setToolTip(c, QString());
        }
        if (kept || !item->data(4, kStatusKeyRole).toString().isEmpty())
            ListChanged();
    }
}

std::string CMainDialog::RowText(int row, int column) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? S(item->text(column)) : std::string();
}

void CMainDialog::SetHotRow(int row) {
    if (QTreeWidgetItem* old = list_->topLevelItem(hotRow_))
        for (int c = 0; c < 5; ++c)
            old->setBackground(c, QBrush());
    hotRow_ = row;
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        for (int c = 0; c < 5; ++c)
            item->setBackground(c, QColor(220, 235, 252));
        list_->scrollToItem(item);
    }
}

void CMainDialog::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (column != 0)
        return;
    const int state = static_cast<int>(item->checkState(0));
    if (item->data(0, kLastCheckRole).toInt() == state)
        return;
    item->setData(0, kLastCheckRole, state);
    ListChanged();
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kTotalsRefreshEvent)));
}

std::vector<int> CMainDialog::SelectedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < list_->topLevelItemCount(); ++r)
        if (list_->topLevelItem(r)->isSelected())
            rows.push_back(r);
    return rows;
}

void CMainDialog::SelectRows(const std::vector<int>& rows) {
    list_->clearSelection();
    for (int r : rows)
        if (QTreeWidgetItem* item = list_->topLevelItem(r))
            item->setSelected(true);
}

bool CMainDialog::event(QEvent* e) {
    if (e->type() == kTotalsRefreshEvent) {
        UpdateTotals();
        return true;
    }
    return QDialog::event(e);
}

// ---------------------------------------------------------------------------------------------
// Adding

void CMainDialog::AddFilesInOrder(const std::vector<std::string>& paths) {
    if (paths.empty())
        return;
    // One file at a time, so that a close asked for while probing ends the adding after the
    // file in hand instead of leaving the probes (and their messages) without a window.
    adding_ = true;
    thumbnails_->SetHeld(true);
    refusals_.clear();
    // Up to three files cannot give more than three refusals: their boxes come as each file
    // is probed, as always. More are gathered and shown once the adding is over.
    gatherRefusals_ = paths.size() > 3;
    ShowScanPanel(true);
    for (const std::string& path : paths) {
        if (closeWanted_ || quitting_)
            break;
        engine_->AddFiles({path});
    }
    adding_ = false;
    thumbnails_->SetHeld(false);
    ShowScanPanel(false);
    UpdateTotals();
    ShowRefusals();
    if (quitting_)
        return;  // FinishQuitting closes the window now that the adding has returned
    if (closeWanted_) {
        closeWanted_ = false;
        OnExit();
    }
}

void CMainDialog::FileRefused(const std::string& path, const std::string& reason,
                              const std::string& message) {
    if (!adding_ || !gatherRefusals_)
        return ShowMessage(message);
    refusals_.push_back({path, reason, message});
}

void CMainDialog::ShowRefusals() {
    std::vector<Refusal> refused;
    refused.swap(refusals_);
    if (quitting_)
        return;
    // A few keep their own box; more make one box that lists them, so that a folder or a
    // hand-over full of files that cannot be read does not bury the desktop in boxes.
    constexpr size_t kOwnBoxes = 3;
    if (refused.size() <= kOwnBoxes) {
        for (const Refusal& r : refused)
            ShowMessage(r.message);
        return;
    }
    constexpr size_t kListed = 20;
    QString text = TrQ("Files not added text");
    if (text.isEmpty())
        text = QStringLiteral("%d files could not be added:");
    text.replace(QStringLiteral("%d"), QString::number(refused.size()));
    text += QStringLiteral("\n");
    for (size_t i = 0; i < refused.size() && i < kListed; ++i) {
        text += QStringLiteral("\n") + Q(refused[i].path) + QStringLiteral(" — ") +
                Q(refused[i].reason).simplified();
    }
    if (refused.size() > kListed) {
        QString more = TrQ("And more files");
        if (more.isEmpty())
            more = QStringLiteral("... and %d more.");
        more.replace(QStringLiteral("%d"), QString::number(refused.size() - kListed));
        text += QStringLiteral("\n") + more;
    }
    ShowBox(this, {text, Q(TrOr(kMain, "Files not added")), BoxButtons::Ok, BoxIcon::Warning});
}

void CMainDialog::OnAddFiles() {
    if (busy_)
        return RefuseWhileBusy();
    const QString title = TrQ("Add Files");
    QString dir = Q(Settings().AddFilesInitDir);
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        dir = QDir::homePath();
    const QString filter = Q(QtFilterFromBrand(Brand().filter));
    std::optional<QStringList> chosen;
    if (uihooks::openFiles) {
        chosen = uihooks::openFiles(title, dir, filter);
    } else {
        const QStringList files = QFileDialog::getOpenFileNames(this, title, dir, filter);
        if (!files.isEmpty())
            chosen = files;
    }
    if (!chosen || chosen->isEmpty())
        return;
    std::vector<std::string> paths;
    for (const QString& f : *chosen)
        paths.push_back(S(f));
    std::string initDir = FolderPart(paths.front());
    if (initDir.size() < 1024)
        Settings().AddFilesInitDir = initDir;
    SortPathsCaseInsensitive(paths);
    AddFilesInOrder(paths);
}

void CMainDialog::OnAddFolder() {
    if (busy_)
        return RefuseWhileBusy();
    const std::optional<QString> folder = BrowseForFolder(
        this, Q(TrOr(kMain, "Add Folder Caption")), TrQ("Choose folder"), QDir::homePath());
    if (!folder)
        return;
    const QDir dir(*folder);
    const std::string& filter = Brand().filter;
    std::vector<std::string> paths;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Unsorted)) {
        const std::string path = S(info.absoluteFilePath());
        if (ExtensionAccepted(path, filter))
            paths.push_back(path);
    }
    AddFilesInOrder(paths);
}

void CMainDialog::OnDropFiles(const QStringList& dropped) {
    if (busy_)
        return RefuseWhileBusy();
    std::vector<std::string> paths;
    for (const QString& p : dropped) {
        const std::string path = S(p);
        if (path.size() < 1024 && ExtensionAccepted(path, Brand().filter))
            paths.push_back(path);
    }
    AddFilesInOrder(paths);
}

void CMainDialog::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainDialog::dropEvent(QDropEvent* e) {
    QStringList paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    e->acceptProposedAction();
    OnDropFiles(paths);
}

// ---------------------------------------------------------------------------------------------
// Removing, moving, ticking

void CMainDialog::OnRemove() {
    if (busy_)
        return RefuseWhileBusy();
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    const int oldCount = RowCount();
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (*it == hotRow_)
            hotRow_ = -1;
        delete list_->takeTopLevelItem(*it);
        engine_->Items().RemoveItemAt(*it);
    }
    const int r = SelectionAfterRemove(selected, oldCount);
    list_->clearSelection();
    if (QTreeWidgetItem* item = list_->topLevelItem(r)) {
        item->setSelected(true);
        list_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    UpdateTotals();
}

void CMainDialog::OnRemoveAll() {
    if (busy_)
        return RefuseWhileBusy();
    if (RowCount() == 0)
        return;
    if (ShowBox(this, {TrQ("Remove all source"), Q(ProgramValues().windowTitle),
                       BoxButtons::OkCancel, BoxIcon::Information}) != BoxAnswer::Ok)
        return;
    list_->setFocus();
    list_->clear();
    hotRow_ = -1;
    engine_->Items().RemoveAllItems();
    engine_->ClearToolLogs();  // the rows' "why" went with them
    UpdateTotals();
}

void CMainDialog::MoveRow(int from, int to) {
    CSourceItemList& items = engine_->Items();
    const CSourceItem copy = *items.ItemAt(from);
    if (to < from) {
        items.InsertItemBefore(to, copy);
        items.RemoveItemAt(from + 1);
    } else {
        if (to + 1 >= items.ItemCount())
            items.AddItem(copy);
        else
            items.InsertItemBefore(to + 1, copy);
        items.RemoveItemAt(from);
    }
    QTreeWidgetItem* row = list_->takeTopLevelItem(from);
    list_->insertTopLevelItem(to, row);
    row->setSelected(true);
    list_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    if (hotRow_ == from)
        hotRow_ = to;
    ListChanged();
}

void CMainDialog::OnMoveUp() {
    if (busy_)
        return RefuseWhileBusy();
    const auto steps = MoveUpSteps(SelectedRows());
    for (const auto& [from, to] : steps)
        MoveRow(from, to);
    if (!steps.empty())
        list_->setFocus();
}

void CMainDialog::OnMoveDown() {
    if (busy_)
        return RefuseWhileBusy();
    const auto steps = MoveDownSteps(SelectedRows(), RowCount());
    for (const auto& [from, to] : steps)
        MoveRow(from, to);
    if (!steps.empty())
        list_->setFocus();
}

void CMainDialog::OnCheckAll() {
    if (busy_)
        return RefuseWhileBusy();
    for (int r = 0; r < RowCount(); ++r)
        SetRowChecked(r, true);
}

void CMainDialog::OnUncheckAll() {
    if (busy_)
        return RefuseWhileBusy();
    for (int r = 0; r < RowCount(); ++r)
        SetRowChecked(r, false);
}

// ---------------------------------------------------------------------------------------------
// The per-item dialogs

bool CMainDialog::RequireOneSelected(int& row, bool silent) {
    const std::vector<int> selected = SelectedRows();
    if (selected.size() == 1) {
        row = selected.front();
        return true;
    }
    if (!silent)
        ShowMessage(Tr(kMain, selected.empty() ? "Select a video" : "Select only one"));
    return false;
}

void CMainDialog::OnSplitVideo() {
    if (busy_)
        return RefuseWhileBusy();
    int row = -1;
    if (!RequireOneSelected(row, false))
        return;
    CSourceItem* item = engine_->Items().ItemAt(row);
    if (item && OpenSplitDialog(this, *item)) {
        SetRowText(row, 2, TrimTimeText(item->trimStart));
        SetRowText(row, 3, TrimTimeText(item->trimEnd));
    }
    UpdateTotals();
}

void CMainDialog::OnSubtitle() {
    if (busy_)
        return RefuseWhileBusy();
    int row = -1;
    if (!RequireOneSelected(row, false))
        return;
    if (CSourceItem* item = engine_->Items().ItemAt(row))
        OpenSubtitleDialog(this, *item);
    ListChanged();
}

void CMainDialog::OnProperties() {
    if (busy_)
        return;
    int row = -1;
    if (!RequireOneSelected(row, true))
        return;
    if (CSourceItem* item = engine_->Items().ItemAt(row))
        OpenPropertiesDialog(this, *item, item->tracks[0].kind != 0);
    ListChanged();
}

// ---------------------------------------------------------------------------------------------
// Context menu and keys

std::unique_ptr<QMenu> CMainDialog::BuildContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("listMenu"));
    const CContextMenuState state = ContextMenuState(SelectedRows(), RowCount());
    auto add = [&](const char* key, int iconId, bool enabled, void (CMainDialog::*slot)()) {
        QAction* a = menu->addAction(icons_.Icon(iconId), TrQ(key));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("Add Files...", 502, true, &CMainDialog::OnAddFiles);
    add("Add Folder...", 0, true, &CMainDialog::OnAddFolder);
    add("Remove", 509, state.remove, &CMainDialog::OnRemove);
    add("Remove All", 504, state.removeAll, &CMainDialog::OnRemoveAll);
    menu->addSeparator();
    add("Move Up", 521, state.moveUp, &CMainDialog::OnMoveUp);
    add("Move Down", 519, state.moveDown, &CMainDialog::OnMoveDown);
    menu->addSeparator();
    add("Split Video...", 529, state.split, &CMainDialog::OnSplitVideo);
    add("Subtitle...", 531, state.subtitle, &CMainDialog::OnSubtitle);
    add("Properties...", 0, state.properties, &CMainDialog::OnProperties);
    {
        QAction* a = menu->addAction(Q(Tr("Preview", "Menu")));
        a->setObjectName(QStringLiteral("preview"));
        a->setEnabled(state.properties && !busy_);
        connect(a, &QAction::triggered, this, &CMainDialog::OnPreview);
    }
    menu->addSeparator();
    add("Check All", 0, state.checkAll, &CMainDialog::OnCheckAll);
    add("Uncheck All", 0, state.uncheckAll, &CMainDialog::OnUncheckAll);
    menu->addSeparator();
    const std::vector<int> selected = SelectedRows();
    bool anyFailed = false;
    for (int r = 0; r < RowCount() && !anyFailed; ++r)
        anyFailed = RowFailed(r);
    auto addReport = [&](const char* key, bool enabled, void (CMainDialog::*slot)()) {
        QAction* a = menu->addAction(TrR(key));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, slot);
    };
    addReport("Why failed", selected.size() == 1 && RowFailed(selected.front()),
              &CMainDialog::OnWhyFailed);
    addReport("Convert failed again", anyFailed && !busy_, &CMainDialog::OnConvertFailedAgain);
    return menu;
}

bool CMainDialog::RowFailed(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item && item->data(4, kResultRole).toInt() == static_cast<int>(RowResult::Failed) + 1;
}

QString CMainDialog::RowReason(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item ? item->data(4, kReasonRole).toString() : QString();
}

std::unique_ptr<CFailureDialog> CMainDialog::MakeFailureDialog(int row) {
    if (!RowFailed(row))
        return nullptr;
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return std::make_unique<CFailureDialog>(this, item->text(0), RowReason(row),
                                            item->data(4, kDetailsRole).toString());
}

void CMainDialog::OnWhyFailed() {
    const std::vector<int> selected = SelectedRows();
    if (selected.size() != 1)
        return;
    if (std::unique_ptr<CFailureDialog> dialog = MakeFailureDialog(selected.front()))
        dialog->exec();
}

bool CMainDialog::TickFailedRows() {
    bool any = false;
    for (int r = 0; r < RowCount(); ++r)
        any = RowFailed(r) || any;
    if (!any)
        return false;
    for (int r = 0; r < RowCount(); ++r)
        SetRowChecked(r, RowFailed(r));
    return true;
}

void CMainDialog::OnConvertFailedAgain() {
    if (busy_)
        return RefuseWhileBusy();
    if (TickFailedRows())
        OnConvert();
}

void CMainDialog::OnListContextMenu(const QPoint& globalPos) {
    if (busy_)
        return;
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    menu->exec(globalPos);
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* e) {
    // A click on the check box's caption ticks the box, as on the box itself.
    if (watched == letterboxText_ && e->type() == QEvent::MouseButtonRelease &&
        letterbox_->isEnabled()) {
        letterbox_->toggle();
        return true;
    }
    if (watched == list_ && e->type() == QEvent::KeyPress) {
        bool handled = false;
        OnListKey(static_cast<QKeyEvent*>(e), handled);
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void CMainDialog::OnListKey(QKeyEvent* e, bool& handled) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    handled = true;
    if (OnListCommandKey(e))
        return;
    if (e->key() == Qt::Key_Delete && !ctrl) {
        OnRemove();
    } else if (ctrl && e->key() == Qt::Key_Up) {
        OnMoveUp();
    } else if (ctrl && e->key() == Qt::Key_Down) {
        OnMoveDown();
    } else if (ctrl && e->key() == Qt::Key_A) {
        for (int r = 0; r < RowCount(); ++r)
            list_->topLevelItem(r)->setSelected(true);
    } else if (ctrl && e->key() == Qt::Key_S) {
        OnSplitVideo();
    } else if (ctrl && e->key() == Qt::Key_T) {
        OnSubtitle();
    } else {
        handled = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Output format and quality selectors

void CMainDialog::FillFormatList() {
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
    for (const CFormatRow& row : formatRows_.rows) {
        format_->addItem(Q(row.text));
        if (row.kind != CFormatRow::Header || !model)
            continue;
        QStandardItem* item = model->item(format_->count() - 1);
        item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        QFont bold = item->font();
        bold.setBold(true);
        item->setFont(bold);
        item->setData(format_->palette().color(QPalette::Active, QPalette::WindowText),
                      Qt::ForegroundRole);
    }
    folder_->setText(Q(Settings().OutputFolder));
    format_->setCurrentIndex(formatRows_.selected);
    previousProfile_ = Settings().OutputFormat;
    ShowProfileOptions();
}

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

void CMainDialog::ShowProfileOptions() {
    CAppSettings& settings = Settings();
    const int p = ProfileFromFormatList();
    settings.OutputFormat = p;
    const CProfile* profile = settings.profiles.At(p);
    const CProfileChoice* choice = settings.ChoiceAt(p);
    if (p < 0 || !profile || !choice || p >= UsedProfileCount(settings))
        return;
    const CProfile& P = *profile;
    const CProfileChoice& K = *choice;

    videoQuality_->clear();
    for (int i = 0; i < P.video_quality.Count(); ++i)
        videoQuality_->addItem(Q(TrMain(P.video_quality.At(i))));
    if (P.TakesSizeTarget())
        videoQuality_->addItem(Q(FitSizeEntryText(K, TrMain)));
    videoQuality_->setCurrentIndex(K.video_quality);

    if (P.IsDisc()) {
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
        tvType_->clear();
        for (int i = 0; i < P.video_tvtype.Count(); ++i)
            tvType_->addItem(Q(P.video_tvtype.At(i)));
        tvType_->setCurrentIndex(K.video_tvtype);
    } else {
        ShowSelectorPair(size_, sizeLabel_, true);
        ShowSelectorPair(discLabel_, discLabelLabel_, false);
        size_->clear();
        for (int i = 0; i < P.video_size.Count(); ++i)
            size_->addItem(Q(SizeEntryText(i, P.video_size.At(i), K, TrMain)));
        size_->setCurrentIndex(K.video_size);
        ShowSelectorPair(frame_, frameLabel_, true);
        ShowSelectorPair(tvType_, tvTypeLabel_, false);
        frame_->clear();
        for (int i = 0; i < P.video_frame.Count(); ++i)
            frame_->addItem(Q(FrameEntryText(i, P.video_frame.At(i), TrMain)));
        frame_->setCurrentIndex(K.video_frame);
    }
    letterbox_->setChecked(K.video_letterbox == 1);
    aspect_->clear();
    for (int i = 0; i < P.video_aspect.Count(); ++i)
        aspect_->addItem(Q(AspectEntryText(i, P.video_aspect.At(i), TrMain)));
    aspect_->setCurrentIndex(K.video_aspect);
    audioQuality_->clear();
    for (int i = 0; i < P.audio_quality.Count(); ++i)
        audioQuality_->addItem(Q(TrMain(P.audio_quality.At(i))));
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

void CMainDialog::SaveChoices() {
    StoreWindowLayout();
    CAppSettings& settings = Settings();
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
    if (profile->IsDisc())
        K->video_tvtype = tvType_->currentIndex();
    else
        K->video_frame = frame_->currentIndex();
    K->video_aspect = aspect_->currentIndex();
    K->video_letterbox = letterbox_->isChecked() ? 1 : 0;
    K->audio_quality = audioQuality_->currentIndex();
    SaveSettings(settings, ProgramValues().settingsFile);
}

void CMainDialog::ConfigureDiscMeter() {
    const CProfile* profile = Settings().CurrentProfile();
    const CProfileChoice* K = Settings().CurrentChoice();
    if (!profile || !K)
        return;
    meter_->ClearMarks();
    meter_->ClearBands();
    meter_->SetUnit(QStringLiteral("min"));
    meter_->AddBand(0, QColor(35, 126, 216));
    const CMeterScale scale = DiscMeterScale(*profile, K->video_quality);
    meter_->SetMaxValue(scale.scaleEnd);
    meter_->SetMinorStep(scale.minorStep);
    meter_->SetMajorStep(scale.majorStep);
    meter_->SetUnit(QStringLiteral("min"));
    meter_->AddMark(scale.capacity, QColor(218, 17, 5), false);
    meter_->AddBand(scale.capacity, QColor(218, 17, 5));
    meter_->update();
    engine_->SetDiscCapacity(scale.capacity);
}

void CMainDialog::OnFormatChanged() {
    SaveChoices();
    if (formatList_.hasMoreEntry && format_->currentIndex() == format_->count() - 1) {
        int firstShown = 0;
        int keptCurrent = 0;
        const bool ok = OpenOutputFormatDialog(this, firstShown, keptCurrent);
        Settings().OutputFormat = (!ok || keptCurrent == 1) ? previousProfile_ : firstShown;
        FillFormatList();
        return;
    }
    ShowProfileOptions();
    previousProfile_ = Settings().OutputFormat;
}

void CMainDialog::OnVideoQualityChanged() {
    // "Fit to size": the megabytes asked each time it is picked
    const CProfile* profile = Settings().CurrentProfile();
    CProfileChoice* K = Settings().CurrentChoice();
    if (profile && K && profile->TakesSizeTarget() &&
        videoQuality_->currentIndex() == profile->FitSizeEntry()) {
        bool ok = false;
        const int mb =
            QInputDialog::getInt(this, Q(TrMain("Fit to size")), Q(TrMain("Fit to size MB")),
                                 K->fit_size_mb > 0 ? K->fit_size_mb : 25, 1, 1000000, 1, &ok);
        if (ok) {
            K->fit_size_mb = mb;
            videoQuality_->setItemText(profile->FitSizeEntry(), Q(FitSizeEntryText(*K, TrMain)));
        } else {
            // cancelled: back to the entry chosen before
            const bool hadFit = K->video_quality == profile->FitSizeEntry() && K->fit_size_mb > 0;
            videoQuality_->setCurrentIndex(
                hadFit || K->video_quality < profile->FitSizeEntry() ? K->video_quality : 0);
        }
    }
    SaveChoices();
    ConfigureDiscMeter();
}

void CMainDialog::OnTvTypeChanged() {
    const CProfile* profile = Settings().CurrentProfile();
    if (!profile)
        return;
    size_->clear();
    size_->addItem(Q(profile->video_size.At(tvType_->currentIndex())));
    size_->setCurrentIndex(0);
}

void CMainDialog::OnSizeChanged() {
    if (size_->currentIndex() != 1)
        return;
    const QString entry = size_->itemText(1);
    if (!entry.contains(QStringLiteral("...")) && !entry.contains('('))
        return;
    CProfileChoice* K = Settings().CurrentChoice();
    if (!K)
        return;
    std::string width = std::to_string(K->custom_width);
    std::string height = std::to_string(K->custom_height);
    // No size chosen yet: start at the source's (the selected row's, else the first row's).
    if (K->custom_width == 0 || K->custom_height == 0) {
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
        size_->setItemText(1, Q(CustomEntryText(*K, TrMain)));
        size_->setCurrentIndex(1);
    } else {
        size_->setCurrentIndex(K->custom_width != 0 ? 1 : 0);
    }
}

void CMainDialog::OnAdvanced() {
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
    if (!path.endsWith('/'))
        path += '/';
    folder_->setText(path);
    Settings().OutputFolder = S(path);
}

void CMainDialog::OnOpenOutputFolder() {
    OpenOnDesktop(Q(Settings().OutputFolder));
}

int CMainDialog::CheckDiscLabel() {
    const CProfile* profile = Settings().CurrentProfile();
    if (!profile || !profile->IsDiscImage())
        return 1;
    return engine_->CheckDiscLabel(S(discLabel_->text()));
}

// ---------------------------------------------------------------------------------------------
// Frame commands

void CMainDialog::OnConvert() {
    engine_->offerRetry = true;
    engine_->OnConvert();
    // Yes to the end message's offer: the failed rows again, as often as the user asks.
    while (engine_->TakeRetryRequest() && TickFailedRows())
        engine_->OnConvert();
}

// ---------------------------------------------------------------------------------------------
// What the engine reports of a batch

void CMainDialog::RowFinished(int row, const RowReport& report) {
    QTreeWidgetItem* item = list_->topLevelItem(row);
    if (!item)
        return;
    item->setData(4, kResultRole, static_cast<int>(report.result) + 1);
    item->setData(4, kReasonRole, Q(report.reason));
    item->setData(4, kDetailsRole, Q(report.details));
    item->setData(4, kCodeRole, Q(report.code));
    // A converted file must never be converted again after a crash: the result is on the disk
    // before the next row starts.
    SaveList();
    const QString tip = report.result != RowResult::Converted ? Q(report.reason)
                        : report.shrunk                       ? TrR("Size made smaller")
                                                              : QString();
    for (int c = 1; c < 5; ++c)
        item->setToolTip(c, tip);
    milestones_->RowEnded(report.result);
}

namespace {
QString SizeText(int64_t bytes) {
    const QLocale locale;
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (mb >= 1024.0)
        return locale.toString(mb / 1024.0, 'f', 1) + QStringLiteral(" GB");
    return locale.toString(mb, 'f', mb < 10 ? 1 : 0) + QStringLiteral(" MB");
}
}  // namespace

void CMainDialog::BatchProgressChanged(const BatchProgress& p) {
    if (stopping_)
        return;
    const int percent = static_cast<int>(p.batchPercent);
    if (p.running > 1) {
        // Rows side by side: each shows its own percentage in its row; the line is the batch's.
        QString line = TrR("At once").arg(p.running) + QStringLiteral(" \u00b7 ") +
                       QString::number(percent) + QLatin1Char('%');
        if (p.batchSecondsLeft >= 0)
            line +=
                QStringLiteral(" \u00b7 ") + TrR("Time left").arg(Q(TimeText(p.batchSecondsLeft)));
        progressLine_ = line;
        status_->setText(line);
        status_->setToolTip(line);
        setWindowTitle(
            QStringLiteral("%1% \u2014 %2").arg(percent).arg(Q(ProgramValues().windowTitle)));
        return;
    }
    QString line = TrR("File of").arg(p.fileIndex).arg(p.fileCount) + QStringLiteral(" \u00b7 ") +
                   QString::number(percent) + QLatin1Char('%');
    // The engine's own "Measuring loudness" caption would be overwritten by this line.
    if (p.measuringLoudness)
        line += QStringLiteral(" \u00b7 ") + TrQ("Measuring loudness");
    if (p.batchSecondsLeft >= 0) {
        line += QStringLiteral(" \u00b7 ") + TrR("Time left").arg(Q(TimeText(p.batchSecondsLeft)));
        if (p.fileCount > 1 && p.fileSecondsLeft >= 0)
            line += QStringLiteral(" (") +
                    TrR("File time left").arg(Q(TimeText(p.fileSecondsLeft))) + QLatin1Char(')');
    }
    if (p.predictedBytes > 0)
        line += QStringLiteral(" \u00b7 ") + TrR("Size about").arg(SizeText(p.predictedBytes));
    milestones_->FileCount(p.fileCount);
    progressLine_ = line;
    status_->setText(line);
    status_->setToolTip(line);
    setWindowTitle(
        QStringLiteral("%1% \u2014 %2").arg(percent).arg(Q(ProgramValues().windowTitle)));
}

void CMainDialog::BatchFinished(const BatchSummary& summary) {
    milestones_->Ended(summary);
    if (!Settings().NotifyWhenDone || isActiveWindow())
        return;
    if (!desktopNotifier_)
        SetNotifier(new CNotifier(this));
    QString body;
    if (summary.failed == 0 && summary.stopped == 0 && summary.problems == 0) {
        body = TrQ("Mission accomplished");
    } else {
        body = TrR("Converted count") + QLatin1Char(' ') + QString::number(summary.converted) +
               QStringLiteral("   ") + TrR("Failed count") + QLatin1Char(' ') +
               QString::number(summary.failed) + QStringLiteral("   ") + TrR("Stopped count") +
               QLatin1Char(' ') + QString::number(summary.stopped);
        if (summary.problems > 0)
            body += QStringLiteral("   ") + TrR("Problems count") + QLatin1Char(' ') +
                    QString::number(summary.problems);
    }
    desktopNotifier_->Notify(Q(ProgramValues().windowTitle), TrR("Notification title"), body);
}

bool CMainDialog::ShowBatchEnd(const BatchEnd& end) {
    if (quitting_)
        return false;
    // The whole account, with a way to the files: "Open Folder" opens the output folder. With
    // the question whether to convert the failed rows again, the box stays open for its answer;
    // without one, the button also closes the box.
    CBoxRequest request{Q(end.report), Q(ProgramValues().windowTitle),
                        end.askRetry ? BoxButtons::YesNo : BoxButtons::Ok,
                        end.askRetry ? BoxIcon::Question : BoxIcon::None};
    request.extraButton = TrR("Open Folder");
    const QString folder = Q(end.outputFolder);
    if (end.askRetry)
        request.extraAction = [folder] { OpenOnDesktop(folder); };
    const BoxAnswer answer = ShowBox(this, request);
    if (answer == BoxAnswer::Extra) {
        OpenOnDesktop(folder);
        return false;
    }
    return answer == BoxAnswer::Yes;
}

QString CMainDialog::ProgressLine() const {
    return progressLine_;
}

void CMainDialog::SetNotifier(CNotifier* notifier) {
    if (desktopNotifier_ && desktopNotifier_ != notifier)
        desktopNotifier_->deleteLater();
    desktopNotifier_ = notifier;
    if (!notifier)
        return;
    notifier->setParent(this);
    connect(notifier, &CNotifier::Activated, this, &CMainDialog::RaiseFromNotification);
}

void CMainDialog::RaiseFromNotification() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void CMainDialog::OnSettings() {
    if (busy_)
        return RefuseWhileBusy();
    OpenSettingsDialog(*this);
    // Thumbnails turned off go at once; turned on, the rows get theirs.
    for (int r = 0; r < list_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = list_->topLevelItem(r);
        if (Settings().ShowThumbnails == 0)
            item->setIcon(0, QIcon());
        else if (item->icon(0).isNull())
            RequestThumbnail(S(item->toolTip(0)));
    }
    UpdateTotals();  // the meter follows fit to disc at once
}

void CMainDialog::OnAbout() {
    CAboutDialog about(this);
    about.exec();
}

void CMainDialog::OnHome() {
    const QUrl home(Q(HomePageAddress()));
    // The page that ships beside the program reads in the help window without a browser.
    if (home.isLocalFile())
        OpenHelpPage(this, Q(HomePageAddress()));
    else
        OpenOnDesktop(Q(HomePageAddress()));
}

void CMainDialog::OnHelp() {
    const QString page = Q(ProgramFolder()) + QStringLiteral("Help/Overview/Overview.htm");
    if (QFileInfo::exists(page))
        OpenHelpPage(this, page);
}

void CMainDialog::OnExit() {
    if (busy_)
        return RefuseWhileBusy();
    SaveChoices();
    done(QDialog::Rejected);
}

void CMainDialog::EndSoon() {
    if (quitting_)
        return;  // a second signal: the first one's end is under way
    quitting_ = true;
    endedInBatch_ = busy_;
    pendingPaths_.clear();
    // First: a desktop that loses patience with the rest must not cost the choices or the list.
    SaveChoices();
    SaveList();
    if (busy_)
        engine_->RequestStop();
    FinishQuitting();
}

void CMainDialog::FinishQuitting() {
    // Every box and dialog open over the window ends as with Cancel; their loops return once
    // control is back in them. The adding sees quitting_ before its next file (and stops the
    // test run in hand); a batch ends as stopped.
    bool open = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !w->isModal())
            continue;
        open = true;
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
    }
    if (open || busy_ || adding_) {
        QTimer::singleShot(10, this, [this] { FinishQuitting(); });
        return;
    }
    SaveChoices();
    done(QDialog::Rejected);
}

void CMainDialog::closeEvent(QCloseEvent* e) {
    e->ignore();
    if (adding_) {
        closeWanted_ = true;  // AddFilesInOrder closes the window when the probe returns
        return;
    }
    OnExit();
}

// ---------------------------------------------------------------------------------------------
// The list kept between runs

void CMainDialog::KeepListIn(const std::string& path) {
    listPath_ = path;
    if (!listTimer_) {
        listTimer_ = new QTimer(this);
        listTimer_->setSingleShot(true);
        // Soon, not at once: adding a folder or ticking all rows is one write, not one a row.
        connect(listTimer_, &QTimer::timeout, this, [this] { SaveList(); });
    }
}

void CMainDialog::ListChanged() {
    if (!listReady_ || !listTimer_ || listTimer_->isActive())
        return;
    // Each write holds the whole list: a long list is written less often while it grows.
    listTimer_->start(50 + RowCount() / 10);
}

void CMainDialog::SaveList(bool atEnd) {
    if (!listReady_ || listPath_.empty())
        return;
    if (listTimer_)
        listTimer_->stop();
    CSavedList list;
    list.clean = atEnd && !endedInBatch_;
    list.batch = busy_ ? batchKind_ : std::string();
    for (int r = 0; r < RowCount(); ++r) {
        const CSourceItem* source = engine_->Items().ItemAt(r);
        const QTreeWidgetItem* item = list_->topLevelItem(r);
        if (!source || !item)
            continue;
        CSavedRow row;
        row.item = *source;
        row.checked = item->checkState(0) == Qt::Checked;
        row.size = item->data(0, kSizeRole).toLongLong();
        row.modifiedNs = item->data(0, kModifiedRole).toLongLong();
        row.result = item->data(4, kResultRole).toInt();
        const QString key = item->data(4, kStatusKeyRole).toString();
        if (!key.isEmpty())
            row.statusKey = S(key);
        else if (row.result != 0)
            row.statusText = S(item->text(4));
        // A percentage or the "--" of a batch is no status: such a row is not done.
        if (row.result != 0) {
            row.reason = S(item->data(4, kReasonRole).toString());
            row.details = S(item->data(4, kDetailsRole).toString());
            row.code = S(item->data(4, kCodeRole).toString());
        }
        row.inBatch = busy_ && item->data(0, kInBatchRole).toBool();
        list.rows.push_back(row);
    }
    const std::string text = SourceListText(list);
    if (text == listWritten_)
        return;
    if (WriteSourceList(listPath_, text))
        listWritten_ = text;
}

void CMainDialog::RestoreList() {
    if (listPath_.empty() || listReady_)
        return;
    CSavedList saved;
    std::string why;
    const ListReadResult read = ReadSourceList(listPath_, saved, &why);
    if (read == ListReadResult::Damaged) {
        const std::string aside = SetAsideSourceList(listPath_);
        std::fprintf(stderr, "%s: the saved list %s does not read (%s); %s\n",
                     ProgramValues().productName.c_str(), listPath_.c_str(), why.c_str(),
                     aside.empty() ? "it was removed" : ("it is kept as " + aside).c_str());
        QString text = TrQ("List damaged");
        text.replace(QStringLiteral("%s"), Q(aside.empty() ? listPath_ : aside));
        ShowBox(this, {text, Q(ProgramValues().windowTitle), BoxButtons::Ok, BoxIcon::Warning});
    } else if (read == ListReadResult::Read && !saved.rows.empty()) {
        bool restore = Settings().KeepList != 0;
        if (!restore && !saved.clean) {
            QString text = TrQ("Restore list question");
            text.replace(QStringLiteral("%d"), QString::number(saved.rows.size()));
            restore = AskYesNo(S(text));
        }
        // Ended by a signal while asking: the list stays as it was for the next start.
        if (quitting_)
            return;
        if (restore)
            RestoreRows(saved);
        if (quitting_)
            return;
    }
    listReady_ = true;
    SaveList();
}

void CMainDialog::RestoreRows(const CSavedList& saved) {
    // A join or a disc image is one result made of all its rows: cut short, it starts again
    // whole. A plain batch goes on with the rows it had not done (they are still ticked).
    const bool restartBatch = !saved.clean && (saved.batch == "join" || saved.batch == "image");
    adding_ = true;
    thumbnails_->SetHeld(true);
    refusals_.clear();
    gatherRefusals_ = true;
    for (CSavedRow row : saved.rows) {
        if (quitting_)
            break;
        if (restartBatch && row.inBatch) {
            row.checked = true;
            row.statusKey.clear();
            row.statusText.clear();
            row.result = 0;
        }
        int64_t size = -1, modified = -1;
        if (!SourceFileStamp(row.item.path, size, modified)) {
            // Shown as missing with its reason; unticked, as a batch could only fail it.
            row.checked = false;
            row.statusKey = "Status Missing";
            row.statusText.clear();
            row.result = static_cast<int>(RowResult::Failed) + 1;
            row.reason = Tr("BatchReport", "Source missing");
            row.details.clear();
            row.code = failure_reason::CauseWord(failure_reason::Cause::MissingSource);
            AppendSavedRow(row);
            continue;
        }
        if (size == row.size && modified == row.modifiedNs) {
            AppendSavedRow(row);
            continue;
        }
        // The file changed since: probed again; the user's choices stay where they still fit,
        // its last result no longer tells about it.
        const int before = RowCount();
        engine_->AddFiles({row.item.path});
        CSourceItem* item = engine_->Items().ItemAt(before);
        if (RowCount() <= before || !item)
            continue;  // refused: the refusal says why
        if (row.item.trimEnd <= item->DurationMs() && row.item.trimStart < row.item.trimEnd) {
            item->trimStart = row.item.trimStart;
            item->trimEnd = row.item.trimEnd;
            SetRowText(before, 2, TrimTimeText(item->trimStart));
            SetRowText(before, 3, TrimTimeText(item->trimEnd));
        }
        int audio = 0, subtitles = 0;
        for (int t = 0; t < item->UsedTracks(); ++t) {
            audio += item->tracks[t].kind == 2;
            subtitles += item->tracks[t].kind == 3;
        }
        if (row.item.audioTrack >= -1 && row.item.audioTrack < audio)
            item->audioTrack = row.item.audioTrack;
        if (row.item.subtitleTrack >= -1 && row.item.subtitleTrack < subtitles)
            item->subtitleTrack = row.item.subtitleTrack;
        item->subtitleFile = row.item.subtitleFile;
        item->subtitleCodePage = row.item.subtitleCodePage;
        item->subtitleCharset = row.item.subtitleCharset;
        item->subtitleFont = row.item.subtitleFont;
        item->subtitleTextScale = row.item.subtitleTextScale;
        item->subtitleUse = row.item.subtitleUse;
        item->subtitleLanguage = row.item.subtitleLanguage;
        SetRowChecked(before, row.checked);
    }
    adding_ = false;
    thumbnails_->SetHeld(false);
    ShowScanPanel(false);
    UpdateTotals();
    ShowRefusals();
}

void CMainDialog::AppendSavedRow(const CSavedRow& row) {
    const CSourceItem& source = row.item;
    engine_->Items().AddItem(source);
    AppendRow(source.path, std::to_string(source.width) + " X " + std::to_string(source.height),
              TrimTimeText(source.trimStart), TrimTimeText(source.trimEnd), "--");
    const int r = RowCount() - 1;
    QTreeWidgetItem* item = list_->topLevelItem(r);
    // The file as it was when it was probed, not as it is now (it is the same here).
    item->setData(0, kSizeRole, static_cast<qlonglong>(row.size));
    item->setData(0, kModifiedRole, static_cast<qlonglong>(row.modifiedNs));
    SetRowChecked(r, row.checked);
    ApplySavedStatus(r, row);
}

void CMainDialog::ApplySavedStatus(int row, const CSavedRow& saved) {
    if (!saved.statusKey.empty())
        SetRowText(row, 4, TrOr(kMain, saved.statusKey));
    else if (!saved.statusText.empty())
        SetRowText(row, 4, saved.statusText);
    if (saved.result < 1 || saved.result > static_cast<int>(RowResult::Stopped) + 1)
        return;
    RowReport report;
    report.result = static_cast<RowResult>(saved.result - 1);
    report.reason = saved.reason;
    report.details = saved.details;
    report.code = saved.code;
    RowFinished(row, report);
}
