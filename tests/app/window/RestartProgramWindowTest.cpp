// The real program started twice on one profile: what the first run leaves behind when it is
// closed comes back on the second start, on the screen and in the history it writes again.
#include "ScreenGrab.h"
#include "services/CGlobalConfig.h"
#include "services/ReopenHistory.h"
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "kit/KitDock.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "PaintedArea.h"
#include "support/AppWindowsFixture.h"

#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSplitter>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_12;

// The smallest rectangle holding every pixel in which two pictures of one size differ.
QRect differingArea(const QImage& a, const QImage& b)
{
    QRect area;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (rowA[x] != rowB[x])
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// Asks every shown top-level window of process pid to close, as a window manager's close
// button does (WM_DELETE_WINDOW). Returns how many windows were asked.
int askWindowsToClose(qint64 pid)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 0;
    }
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t pidAtom = atom("_NET_WM_PID");
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    int asked = 0;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            const xcb_window_t window = children[i];
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, window), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = property && xcb_get_property_value_length(property) == 4
                              && *static_cast<const uint32_t*>(xcb_get_property_value(property)) == uint32_t(pid);
            std::free(property);
            if (!shown || !ours)
                continue;
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            ++asked;
        }
        std::free(tree);
    }
    xcb_flush(connection);
    xcb_disconnect(connection);
    return asked;
}

// Where each thread of a running process stands, for a failure message: empty without gdb.
QString threadStacks(qint64 pid)
{
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty())
        return QString();
    QProcess debugger;
    debugger.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-ex"),
                         QStringLiteral("thread apply all bt 10")});
    if (!debugger.waitForFinished(60000))
        debugger.kill();
    return QString::fromLocal8Bit(debugger.readAllStandardOutput()).right(6000);
}

// The sizes a QSplitter state holds.
QList<int> splitterSizes(const QByteArray& state)
{
    QDataStream in(state);
    qint32 marker = 0;
    qint32 version = 0;
    QList<int> sizes;
    in >> marker >> version >> sizes;
    return in.status() == QDataStream::Ok ? sizes : QList<int>();
}

// What a kit window's layout bytes say: docks per area, and per splitter of the group area
// (breadth first) its children's tags (2 a group, 1 a nested splitter), sizes and, for each
// group, the addresses of its recorded views.
struct Layout
{
    QList<int> docks;
    QList<QList<int>> tags;
    QList<QList<int>> sizes;
    QList<QStringList> groupUrls;
    bool valid = false;
};

QStringList groupUrls(const QByteArray& record)
{
    QDataStream in(record);
    in.setVersion(kStreamVersion);
    qint32 current = 0;
    qint32 count = 0;
    in >> current >> count;
    QStringList urls;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString url;
        QByteArray state;
        in >> url >> state;
        urls << url;
    }
    return urls;
}

Layout readLayout(const QByteArray& bytes)
{
    Layout layout;
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    for (int area = 0; area < 3; ++area) {
        qint32 count = 0;
        in >> count;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QByteArray dock;
            in >> dock;
        }
        QByteArray state;
        in >> state;
        layout.docks << count;
    }
    qint8 bottomMode = 0;
    QByteArray central, row, column;
    in >> bottomMode >> central >> row >> column;
    while (in.status() == QDataStream::Ok && !in.atEnd()) {
        qint32 id = 0;
        qint32 count = 0;
        QByteArray state;
        in >> id >> count >> state;
        QList<int> tags;
        for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            qint8 tag = 0;
            in >> tag;
            tags << tag;
            if (tag == 2) {
                QByteArray group;
                in >> group;
                layout.groupUrls << groupUrls(group);
            }
        }
        layout.tags << tags;
        layout.sizes << splitterSizes(state);
    }
    layout.valid = in.status() == QDataStream::Ok && !layout.tags.isEmpty();
    return layout;
}

// Sets the file's last access an hour before its last change, so that reading it moves the
// access time forward even where the file system updates access times only then. False when
// the times cannot be set.
bool markUnread(const QString& path)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0)
        return false;
    struct timespec times[2];
    times[0].tv_sec = info.st_mtim.tv_sec - 3600;
    times[0].tv_nsec = 0;
    times[1] = info.st_mtim;
    return ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
}

// Whether the file was read since markUnread.
bool wasRead(const QString& path)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    return ::stat(name.constData(), &info) == 0 && info.st_atim.tv_sec >= info.st_mtim.tv_sec;
}

// Whether reading a file moves its access time here (not on file systems mounted noatime).
bool readsShowInAccessTimes(const QString& folder)
{
    const QString probe = folder + QStringLiteral("/access-probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly) || file.write("probe") != 5)
        return false;
    file.close();
    if (!markUnread(probe) || !file.open(QIODevice::ReadOnly))
        return false;
    file.readAll();
    file.close();
    const bool shows = wasRead(probe);
    QFile::remove(probe);
    return shows;
}

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

class RestartProgramWindowTest : public AppWindowsFixture
{
protected:
    // Waits for the program's window to fill `frame` and then for the picture to stop changing;
    // the settled picture. A busy machine may take long to start the program, so the wait is for
    // the state, bounded only by a generous limit.
    QImage settledWindow(const QRect& frame)
    {
        QImage shot;
        if (!waitForScreen([&] { return paintedArea(shot = grabScreen()) == frame; }))
            return QImage();
        // The kit sets itself up after the first show, and some of its widgets change their
        // look after a delay of a few hundred milliseconds; on a loaded machine the steps may
        // lie seconds apart. The picture must hold for longer than any such pause.
        int unchanged = 0;
        for (int i = 0; i < 600 && unchanged < 30; ++i) {
            QTest::qWait(100);
            QImage next = grabScreen();
            unchanged = next == shot ? unchanged + 1 : 0;
            shot = next;
        }
        return shot;
    }

    // The picture of a run that must look like an earlier one: once the window fills `frame`,
    // waits until the screen shows `expected`; the last picture when it never does.
    QImage windowLike(const QRect& frame, const QImage& expected)
    {
        QImage shot;
        if (!waitForScreen([&] { return paintedArea(shot = grabScreen()) == frame; }))
            return QImage();
        waitForScreen([&] { return (shot = grabScreen()) == expected; });
        return shot;
    }

    // Polls the screen while the event loop runs, for at most a minute.
    template <class Condition>
    static bool waitForScreen(Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 60000)
                return false;
            QTest::qWait(50);
        }
        return true;
    }

    bool waitForEmptyScreen()
    {
        return waitForScreen([] { return paintedArea(grabScreen()).isNull(); });
    }

    // One run of the program in the profile's folder: its settled picture (or, given an earlier
    // run's picture, the picture once it looks like that one), then it is closed as a user
    // closes its window. The history it wrote is returned.
    QByteArray runProgram(const QRect& frame, QImage* picture, const QImage& expected = QImage())
    {
        QProcess program;
        program.setProgram(profile.path(QStringLiteral("velmora")));
        program.setWorkingDirectory(profile.folder());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start();
        if (!program.waitForStarted(10000)) {
            ADD_FAILURE() << "the program did not start";
            return QByteArray();
        }
        *picture = expected.isNull() ? settledWindow(frame) : windowLike(frame, expected);
        EXPECT_FALSE(picture->isNull()) << "the window did not appear at its stored place";
        EXPECT_EQ(askWindowsToClose(program.processId()), 1);
        // Ending writes the program's files safely (synced to disk), which can take a minute
        // and more when other processes have much unwritten data, as on a busy test machine.
        // A request that reaches the window while start-up is still busy with it has been seen
        // to go unanswered on a loaded machine; as a person would, the test asks again, now and
        // then, while the window is still shown (a closing program has hidden it).
        QElapsedTimer closing;
        closing.start();
        int stillShown = 0;
        while (!program.waitForFinished(60000) && program.state() != QProcess::NotRunning
               && closing.elapsed() < 180000)
            stillShown = askWindowsToClose(program.processId());
        if (program.state() != QProcess::NotRunning) {
            ADD_FAILURE() << "the program did not end when its window was closed (" << stillShown
                          << " of its windows still shown); its threads:\n"
                          << threadStacks(program.processId()).toStdString();
            program.kill();
            program.waitForFinished(5000);
            return QByteArray();
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        return TestProfile::read(historyPath());
    }

    QString historyPath() const { return profile.profilePath(QStringLiteral("Global/reopen.history")); }

    // The program and its kit folders beside the profile's "Global" files.
    void installProgram()
    {
        const QString built = QCoreApplication::applicationDirPath();
        ASSERT_TRUE(QFile::exists(built + "/velmora")) << "build the velmora target first";
        // A hard link where the file system allows it: the sanitizer build's program is large.
        const QByteArray from = QFile::encodeName(built + "/velmora");
        const QByteArray to = QFile::encodeName(profile.path(QStringLiteral("velmora")));
        if (::link(from.constData(), to.constData()) != 0) {
            ASSERT_TRUE(QFile::copy(built + "/velmora", profile.path(QStringLiteral("velmora"))));
        }
        copyTree(built + "/Editor", profile.path(QStringLiteral("Editor")));
    }
};

} // namespace

// The first run is given a window away from the default place, two kit tabs (the second never
// shown), the group area split into a group beside a column of two groups with sizes of its
// own, docks on the left and at the bottom, and editor views of real files: the first group
// shows one, the top group of the column shows another with a third behind it. The second run
// shows the same picture and writes the same history, and what it writes still holds that
// arrangement. Each run reads the files it shows and never the one behind.
TEST_F(RestartProgramWindowTest, SecondStartRestoresWhatTheFirstLeft)
{
    installProgram();
    const QRect frame(70, 50, 1000, 720);

    // The arrangement, built with the program's own classes in this process.
    MainWindow* seed = app()->createMainWindow(QByteArray());
    seed->setGeometry(frame);
    seed->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
    seed->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(seed));
    KitWindow* kit = seed->kit(QStringLiteral("Editor"));
    ASSERT_NE(kit, nullptr);
    QSplitter* groupArea = kit->groupArea();
    ASSERT_EQ(groupArea->count(), 1);
    auto* column = new QSplitter(Qt::Vertical);
    groupArea->addWidget(column);
    KitGroup* top = createKitGroup(kit, true);
    column->addWidget(top);
    column->addWidget(createKitGroup(kit, true));
    const QString shown = profile.path(QStringLiteral("files/shown.txt"));
    const QString second = profile.path(QStringLiteral("files/second.txt"));
    const QString behind = profile.path(QStringLiteral("files/behind.txt"));
    for (const char* name : {"shown", "second", "behind"})
        profile.write(QStringLiteral("files/%1.txt").arg(name), QByteArray(name).repeated(3) + "\nsecond line\n");
    EditorView::registerViewType();
    KitGroup* first = kit->groups().value(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(kit->openUrl(second, top, true, QStringLiteral("Last")), nullptr);
    ASSERT_NE(kit->openUrl(behind, top, false, QStringLiteral("Last")), nullptr);
    ASSERT_NE(kit->openUrl(shown, first, true, QStringLiteral("Last")), nullptr);
    ASSERT_EQ(top->currentView(false)->url(), second);
    for (KitWindow::DockArea area : {KitWindow::LeftArea, KitWindow::BottomArea}) {
        kit->dockAreaSplitter(area)->addWidget(createKitDock(kit));
        kit->setDockAreaVisible(area, true);
    }
    QTest::qWait(50);
    groupArea->setSizes({260, 400});
    column->setSizes({150, 250});
    QTest::qWait(50);
    const QList<int> areaSizes = groupArea->sizes();
    const QList<int> columnSizes = column->sizes();
    // A second kit tab that the runs never show keeps its layout bytes as they are.
    const QByteArray lazyLayout = kit->saveState();
    seed->addKit(QStringLiteral("Buy"), QIcon(), false, false, lazyLayout);
    const QByteArray seedGeometry = seed->saveGeometry();
    const QByteArray seedKits = seed->saveState();
    seed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    profile.write(QStringLiteral("profiles/default.v10/Global/reopen.history"),
                  writeReopenHistory({{seedGeometry, seedKits}}));
    ASSERT_TRUE(waitForEmptyScreen()) << "the screen must start empty";
    // Closing the arranging window wrote the kit's own history; the runs must write it again.
    const QString kitHistory = profile.profilePath(QStringLiteral("Editor/reopen.history"));
    QFile::remove(kitHistory);

    // The access times tell which files a run read.
    auto markFiles = [&] {
        for (const QString& path : {shown, second, behind})
            ASSERT_TRUE(markUnread(path));
    };
    const bool readsShow = readsShowInAccessTimes(QFileInfo(shown).absolutePath());
    auto checkReads = [&](const char* run) {
        if (!readsShow)
            return;
        EXPECT_TRUE(wasRead(shown)) << run << " run did not read the file its first group shows";
        EXPECT_TRUE(wasRead(second)) << run << " run did not read the file the column shows";
        EXPECT_FALSE(wasRead(behind)) << run << " run read the file of a view never shown";
    };

    QImage firstPicture;
    markFiles();
    const QByteArray afterFirst = runProgram(frame, &firstPicture);
    checkReads("the first");
    EXPECT_TRUE(QFile::exists(kitHistory)) << "closing the program did not write the kit's history";
    ASSERT_TRUE(waitForEmptyScreen());
    QImage secondPicture;
    markFiles();
    const QByteArray afterSecond = runProgram(frame, &secondPicture, firstPicture);
    checkReads("the second");
    ASSERT_FALSE(firstPicture.isNull());
    ASSERT_FALSE(secondPicture.isNull());
    if (firstPicture != secondPicture) {
        // Kept for whoever reads the failure: the difference is rarely clear from the bytes.
        const QString first = QDir::temp().filePath(QStringLiteral("velmora-restart-first.png"));
        const QString second = QDir::temp().filePath(QStringLiteral("velmora-restart-second.png"));
        firstPicture.save(first);
        secondPicture.save(second);
        const QRect area = differingArea(firstPicture, secondPicture);
        ADD_FAILURE() << "the second start looks different from the first in " << area.width() << "x"
                      << area.height() << " pixels at (" << area.x() << ", " << area.y()
                      << "): see " << first.toStdString() << " and " << second.toStdString();
    }
    EXPECT_EQ(afterSecond, afterFirst);

    QVector<StoredWindow> windows;
    ASSERT_TRUE(readReopenHistory(afterSecond, windows));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].geometry, seedGeometry);
    const StoredKits kits = readKitState(windows[0].kitState);
    ASSERT_EQ(kits.kits.size(), 2);
    EXPECT_EQ(kits.current, 0);
    EXPECT_EQ(kits.kits[0].name, "Editor");
    EXPECT_EQ(kits.kits[0].state, "Normal");
    // A "Buy" tab is an editor kit: it is stored under the kit's name, without a tab state.
    EXPECT_EQ(kits.kits[1].name, "Editor");
    EXPECT_EQ(kits.kits[1].state, "");
    EXPECT_EQ(kits.kits[1].history, lazyLayout);

    const Layout layout = readLayout(kits.kits[0].history);
    ASSERT_TRUE(layout.valid);
    EXPECT_EQ(layout.docks, (QList<int>{1, 0, 1}));
    EXPECT_EQ(layout.tags, (QList<QList<int>>{{2, 1}, {2, 2}}));
    // A splitter stores the sizes it was given and shares its actual space in their proportion.
    const Layout seeded = readLayout(lazyLayout);
    ASSERT_EQ(layout.sizes.size(), 2);
    EXPECT_EQ(layout.sizes, seeded.sizes);
    EXPECT_NEAR(double(layout.sizes[0][0]) / layout.sizes[0][1], double(areaSizes[0]) / areaSizes[1], 0.01);
    EXPECT_NEAR(double(layout.sizes[1][0]) / layout.sizes[1][1], double(columnSizes[0]) / columnSizes[1], 0.01);
    // The views each group records, the one never shown among them.
    EXPECT_EQ(layout.groupUrls, seeded.groupUrls);
    EXPECT_EQ(layout.groupUrls, (QList<QStringList>{{shown}, {second, behind}, {}}));
}
