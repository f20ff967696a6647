// The main window as a resizable window: at its default size every control is where the
// fixed dialog had it; a larger window gives the room to the source list and the fields that
// hold long texts; its size, place and column widths survive a restart.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <map>

#include "TestFiles.h"
#include "WindowFixture.h"
#include "platform/InstanceLock.h"
#include "platform/WindowMessage.h"

using namespace uitest;

namespace {

// Every direct child's geometry, one line each: its name (or class and number when it has
// none) and x y width height.
std::vector<std::string> Geometries(QWidget& window) {
    std::vector<std::string> lines = {"window " + std::to_string(window.width()) + " " +
                                      std::to_string(window.height())};
    std::map<std::string, int> unnamed;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow())
            continue;
        std::string name = w->objectName().toStdString();
        if (name.empty()) {
            name = w->metaObject()->className();
            name += "#" + std::to_string(unnamed[name]++);
        }
        const QRect r = w->geometry();
        lines.push_back(name + " " + std::to_string(r.x()) + " " + std::to_string(r.y()) + " " +
                        std::to_string(r.width()) + " " + std::to_string(r.height()));
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

const char* const kFixture = VC_TEST_SOURCE_DIR "tests/ui/fixtures/main-default-geometry.txt";

}  // namespace

class WindowLayoutTest : public WindowTest {};

TEST_F(WindowLayoutTest, DefaultSizeKeepsEveryControlWhereTheFixedDialogHadIt) {
    Open();
    const std::string now = Joined(Geometries(W()));
    QFile f(QString::fromLatin1(kFixture));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "no fixture; the window at its default size:\n"
                                             << now;
    EXPECT_EQ(now, f.readAll().toStdString());
}

namespace {

std::map<std::string, QRect> Places(QWidget& window) {
    std::map<std::string, QRect> places;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->objectName().isEmpty())
            places[w->objectName().toStdString()] = w->geometry();
    return places;
}

}  // namespace

TEST_F(WindowLayoutTest, ResizingGivesTheRoomToTheListAndTheLongFieldsAndComesBackExactly) {
    Open();
    const QSize def = W().size();
    EXPECT_EQ(W().minimumSize(), def) << "never smaller than the fixed dialog was";
    const std::string atDefault = Joined(Geometries(W()));
    const auto before = Places(W());
    const int dw = 300, dh = 200;
    W().resize(def + QSize(dw, dh));
    QCoreApplication::processEvents();
    const auto after = Places(W());
    auto moved = [&](const char* name) {
        return after.at(name).topLeft() - before.at(name).topLeft();
    };
    auto grown = [&](const char* name) { return after.at(name).size() - before.at(name).size(); };

    EXPECT_EQ(grown("c1003"), QSize(dw, dh)) << "the source list takes the room";
    EXPECT_EQ(moved("c1003"), QPoint(0, 0));
    const struct {
        const char* name;
        QPoint move;
        QSize grow;
    } expected[] = {
        {"c1000", {0, 0}, {0, 0}},   {"c1013", {0, 0}, {0, 0}},    // toolbar stays
        {"c1076", {dw, 0}, {0, 0}},  {"c1084", {dw, 0}, {0, 0}},   // list buttons: right
        {"c1004", {0, dh}, {dw, 0}}, {"c1005", {dw, dh}, {0, 0}},  // folder stretches
        {"c1086", {dw, dh}, {0, 0}}, {"c1139", {0, dh}, {0, 0}},
        {"c1007", {0, dh}, {dw, 0}}, {"c1088", {dw, dh}, {0, 0}},  // format box
        {"c1100", {0, dh}, {0, 0}},  {"c1102", {0, dh}, {0, 0}},   // selectors keep x
        {"c1015", {0, dh}, {0, 0}},  {"c1063", {0, dh}, {0, 0}},
        {"c1008", {0, dh}, {dw, 0}}, {"c1018", {dw, dh}, {0, 0}},  // progress and Stop
        {"c1036", {0, dh}, {0, 0}},  {"c1019", {dw, dh}, {0, 0}},  // status, elapsed
        {"c1069", {0, dh}, {dw, 0}}, {"meter", {0, dh}, {dw, 0}},  // disc meter
    };
    for (const auto& e : expected) {
        EXPECT_EQ(moved(e.name), e.move) << e.name;
        EXPECT_EQ(grown(e.name), e.grow) << e.name;
    }
    // The path column gets the list's extra width; the others keep theirs.
    QTreeWidget* list = List();
    W().resize(def);
    QCoreApplication::processEvents();
    EXPECT_EQ(Joined(Geometries(W())), atDefault);
    const int pathColumn = list->columnWidth(0);
    W().resize(def + QSize(dw, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(list->columnWidth(0), pathColumn + dw);
    W().resize(QSize(100, 100));  // asked smaller than allowed: held at the default
    QCoreApplication::processEvents();
    EXPECT_EQ(W().size(), def);
    EXPECT_EQ(Joined(Geometries(W())), atDefault);
}

TEST_F(WindowLayoutTest, SizePlaceAndColumnWidthsSurviveARestart) {
    Open();
    // Within the offscreen screen (800 x 600) and below where a title bar goes: a saved place
    // off the screen, or with its title bar off it, is pulled back.
    W().resize(W().size() + QSize(30, 4));
    W().move(4, 24);
    List()->setColumnWidth(1, 150);
    QCoreApplication::processEvents();
    const QSize size = W().size();
    const QPoint place = W().pos();
    const int path = List()->columnWidth(0);
    W().close();  // as the user closes it: the choices and the window's place are saved

    const std::string saved = ReadWholeFile(ProgramValues().settingsFile);
    EXPECT_NE(saved.find("WindowGeometry="), std::string::npos) << saved;
    EXPECT_NE(saved.find("ListColumns=" + std::to_string(path) + ",150,"), std::string::npos)
        << saved;

    Close();
    StartUp();
    Open();
    EXPECT_EQ(W().size(), size);
    EXPECT_EQ(W().pos(), place);
    EXPECT_EQ(List()->columnWidth(0), path);
    EXPECT_EQ(List()->columnWidth(1), 150);
    EXPECT_EQ(List()->width() - Places(W()).at("c1003").width(), 0);
}

TEST_F(WindowLayoutTest, UnreadableSavedPlacesGiveTheDefaultWindow) {
    Open();
    const std::string atDefault = Joined(Geometries(W()));
    const int column1 = List()->columnWidth(1);
    Close();
    for (const char* saved :
         {"WindowGeometry=not base64 at all\nListColumns=1,2\n",
          "WindowGeometry=\nListColumns=100,-5,60,60,60\n", "ListColumns=100,abc,60,60,60,60\n"}) {
        ASSERT_TRUE(platform::WriteFileNoFollow(ProgramValues().settingsFile,
                                                std::string("[main]\n") + saved));
        StartUp();
        Open();
        EXPECT_EQ(Joined(Geometries(W())), atDefault) << saved;
        EXPECT_EQ(List()->columnWidth(1), column1) << saved;
        Close();
    }
}

// --- files given to the window -----------------------------------------------------------------

TEST_F(WindowLayoutTest, FilesAndFoldersOfTheCommandLineAreAddedAsAddFilesAndAddFolderDo) {
    const std::string b = MakeClip("b clip.avi", 1);
    const std::string a = MakeClip("A Видео\nclip.avi", 1);
    const std::string folder = root_ + "folder/";
    QDir().mkpath(QString::fromStdString(folder));
    const std::string inFolder = MakeClip("folder/inside.mpg", 1);
    QFile(QString::fromStdString(folder + "notes.txt")).open(QIODevice::WriteOnly);
    const std::string missing = root_ + "gone.avi";
    Open();
    W().OpenPaths({b, folder, missing, a});
    // in the order given, a folder's accepted files in its place; the missing one is refused
    // with the probe's message naming it
    EXPECT_EQ(RowPaths(), (std::vector<std::string>{b, inFolder, a}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("gone.avi"))) << boxes[0].text.toStdString();
    EXPECT_TRUE(W().isEnabled());
}

// Up to three files refused at once keep a box each; more make one box that lists them (a
// hand-over of thousands of missing files used to open thousands of boxes, one after another).
TEST_F(WindowLayoutTest, MoreThanThreeRefusedFilesMakeOneBoxThatListsThem) {
    Open();
    auto gone = [&](int n) { return root_ + "gone-" + std::to_string(n) + ".avi"; };
    W().OpenPaths({gone(1), gone(2), gone(3)});
    ASSERT_EQ(boxes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(boxes[i].text.contains(QString::fromStdString(gone(i + 1))));

    boxes.clear();
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i)
        many.push_back(gone(100 + i));
    W().OpenPaths(many);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.toStdString(), Tr("MainDialog", "Files not added"));
    const QString text = boxes[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("25 "))) << text.toStdString();
    for (int i = 0; i < 20; ++i)  // the first 20 by name, each with its reason
        EXPECT_TRUE(text.contains(QString::fromStdString(gone(100 + i)) + QStringLiteral(" — ") +
                                  QString::fromStdString(Tr("MainDialog", "Source missing"))))
            << i;
    EXPECT_FALSE(text.contains(QString::fromStdString(gone(120))));
    EXPECT_TRUE(text.contains(QStringLiteral("5 "))) << "the rest are counted";
    EXPECT_EQ(W().RowCount(), 0);
    EXPECT_TRUE(W().isEnabled());
}

TEST_F(WindowLayoutTest, FilesThatArriveWhileADialogIsOpenWaitForIt) {
    const std::string clip = MakeClip("late.avi", 1);
    Open();
    QDialog dialog(&W());
    dialog.setModal(true);
    dialog.show();
    W().OpenPaths({clip});
    QTest::qWait(50);
    EXPECT_EQ(W().RowCount(), 0) << "nothing is probed under an open dialog";
    dialog.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return W().RowCount() == 1; }, 10000));
    EXPECT_EQ(RowPaths(), std::vector<std::string>{clip});
}

TEST_F(WindowLayoutTest, ASecondStartHandsItsFilesToThisWindowAndEndsWithStatusZero) {
    // This window as the program runs it: the lock and the hand-over socket of its folder.
    platform::InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(ProgramValues().productName));
    platform::HandOverReceiver receiver;
    ASSERT_TRUE(receiver.Listen(CMainApp::InstanceKey()));
    const std::string clip = MakeClip("second Видео\nstart.avi", 1);
    Open();
    W().ListenForHandOver(receiver);

    QProcess second;
    second.setProgram(QString::fromStdString(prog_ + "videoconverter"));
    second.setArguments({QFile::decodeName(QByteArray::fromStdString(clip))});
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return W().RowCount() == 1; }, 10000));
    EXPECT_EQ(RowPaths(), std::vector<std::string>{clip});
    EXPECT_TRUE(boxes.empty()) << "no \"already running\" message anywhere";
}

// Screenshots of the resizable window: the default size, a large size, and (when the test
// runs with QT_SCALE_FACTOR=2) the default size at twice the pixels. A larger window shows
// more of each path and more rows, never a control out of its row.
TEST_F(WindowLayoutTest, ScreenshotsAtDefaultLargeAndDoubleScale) {
    Open();
    for (int i = 0; i < 12; ++i)
        AddFakeRow("/home/user/Videos/Holidays/2024 summer by the sea - part " +
                       std::to_string(i + 1) + " - the long walk along the beach.avi",
                   300 + 61 * i, 1280, 720);
    W().SelectRows({2});
    const QString dir = qEnvironmentVariableIsSet("VC_SCREENSHOT_DIR")
                            ? qEnvironmentVariable("VC_SCREENSHOT_DIR")
                            : QString::fromStdString(root_);
    QDir().mkpath(dir);
    const bool doubled = qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2");
    struct Shot {
        QSize size;
        const char* name;
    };
    std::vector<Shot> shots = {{W().size(), doubled ? "main-scale2" : "main-default"}};
    if (!doubled)
        shots.push_back({QSize(1200, 800), "main-large"});
    for (const Shot& s : shots) {
        W().resize(s.size);
        Settle();
        const QPixmap shot = W().grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.size(), W().size() * W().devicePixelRatio()) << s.name;
        // the last selector row stays above the status row, whatever the size
        EXPECT_LT(Places(W()).at("c1106").bottom(), Places(W()).at("c1008").top()) << s.name;
        EXPECT_TRUE(shot.save(dir + "/" + s.name + ".png")) << s.name;
    }
}
