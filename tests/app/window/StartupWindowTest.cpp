#include "app/StartWindow.h"
#include "app/SuperApplication.h"
#include "PaintedArea.h"
#include "editkit/EditorView.h"
#include "kit/KitWindow.h"
#include "view/EngineEditBase.h"
#include "support/AppWindowsFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QStackedWidget>
#include <QTest>

#include <cmath>

namespace {

// Where the first window of a start goes: four fifths of the available area, centred.
QRect centredFourFifths(const QRect& area)
{
    const QSize size(int(std::lround(area.width() * 0.8)), int(std::lround(area.height() * 0.8)));
    const QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    return QRect(QPoint(centre.x() - int(std::lround(size.width() / 2.0)),
                        centre.y() - int(std::lround(size.height() / 2.0))),
                 size);
}

using StartupWindowTest = AppWindowsFixture;

} // namespace

TEST_F(StartupWindowTest, FreshWindowShowsOneEditorKitCentred)
{
    MainWindow* window = app()->openWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_EQ(window->kitGroup()->tabBar()->count(), 1);
    EXPECT_EQ(window->kitGroup()->tabBar()->tabText(0), "Editor");

    const QRect expected = centredFourFifths(window->screen()->availableGeometry());
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    EXPECT_EQ(shot.size(), expected.size());
    EXPECT_EQ(window->geometry(), expected);
}

// A start with nothing to reopen shows a view to type into, not an empty group area.
TEST_F(StartupWindowTest, StartWithNothingToReopenShowsAnUntitledEditorWithTheFocus)
{
    EditorView::registerViewType();
    MainWindow* window = openStartWindow(app());
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* kit = qobject_cast<KitWindow*>(window->kit(QStringLiteral("Editor")));
    ASSERT_NE(kit, nullptr);
    auto* view = dynamic_cast<EditorView*>(kit->currentView(false));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->url().isEmpty());
    EXPECT_TRUE(view->title().startsWith(QLatin1String("Untitled-"))) << view->title().toStdString();
    EXPECT_EQ(kit->views(kit->kitName(), false).size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->isVisible() && view->editor()->hasFocus(); }, 10000));
    // It fills the group area rather than a corner of it.
    EXPECT_GT(view->width(), window->width() / 3);
    EXPECT_GT(view->height(), window->height() / 3);
}

// The real program, started the way a user starts it: from a folder that holds the executable
// and its "Global" files, with no profile yet.
TEST(StartupProgram, OpensItsWindowAndCreatesTheProfile)
{
    const QString built = QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QFile::exists(built + "/velmora")) << "build the velmora target first";
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(built + "/velmora", dir.filePath("velmora")));
    QDir().mkpath(dir.filePath("Global"));
    for (const QString& name : QDir(built + "/Global").entryList(QDir::Files))
        QFile::copy(built + "/Global/" + name, dir.filePath("Global/" + name));

    QScreen* screen = QGuiApplication::primaryScreen();
    // Windows of earlier tests in this process may still be going away.
    QRect before;
    for (int i = 0; i < 100 && !(before = paintedArea(screen->grabWindow(0).toImage())).isNull(); ++i)
        QTest::qWait(20);
    ASSERT_EQ(before, QRect()) << "the screen must start empty";

    QProcess program;
    program.setProgram(dir.filePath("velmora"));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));

    const QRect expected = centredFourFifths(screen->availableGeometry());
    QRect painted;
    for (int i = 0; i < 300 && painted != expected; ++i) {
        QTest::qWait(50);
        painted = paintedArea(screen->grabWindow(0).toImage());
    }
    EXPECT_EQ(painted, expected);
    EXPECT_TRUE(QFileInfo(dir.filePath("profiles/default.v10")).isDir());

    program.terminate();
    if (!program.waitForFinished(5000)) {
        program.kill();
        program.waitForFinished(5000);
    }
}
