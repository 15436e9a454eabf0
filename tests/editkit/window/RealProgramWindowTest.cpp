// The real program, started the way a user starts it, reopens the editor view its last session
// left and shows the file's text.
#include "services/ReopenHistory.h"
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/ReaderTesting.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

int darkPixels(const QImage& screen)
{
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            dark += (line[x] & 0xFFFFFF) != 0 && qGray(line[x]) < 96;
    }
    return dark;
}

class RealProgramWindowTest : public AppWindowsFixture
{
protected:
    // The reopen history of a session whose one window showed path in an editor view.
    QByteArray sessionShowing(const QString& path)
    {
        EditorView::registerViewType();
        MainWindow* window = app()->openWindow();
        auto* kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        KitView* view = kit ? kit->openUrl(path, nullptr, true, QStringLiteral("Last")) : nullptr;
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([view] { return view && view->isLoaded(); }, 5000)) << "the file did not load";
        StoredKits kits;
        kits.current = 0;
        kits.kits.append(StoredKit{QStringLiteral("Editor"), QIcon(), QStringLiteral("Normal"), kit->saveState()});
        const QByteArray history = writeReopenHistory({StoredWindow{window->saveGeometry(), writeKitState(kits)}});
        closeAllWindows();
        return history;
    }

    // Starts the program from a folder of its own with that reopen history; the screen once
    // the window has settled.
    QImage runProgram(const QByteArray& history, const QString& shotName)
    {
        const QString built = QCoreApplication::applicationDirPath();
        QTemporaryDir place;
        QFile::copy(built + "/velmora", place.filePath("velmora"));
        QDir().mkpath(place.filePath("Global"));
        for (const QString& name : QDir(built + "/Global").entryList(QDir::Files))
            QFile::copy(built + "/Global/" + name, place.filePath("Global/" + name));
        QDir().mkpath(place.filePath("profiles/default.v10/Global"));
        writeFile(place.filePath("profiles/default.v10/Global/reopen.history"), history);

        QScreen* screen = QGuiApplication::primaryScreen();
        QProcess program;
        program.setProgram(place.filePath("velmora"));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start();
        EXPECT_TRUE(program.waitForStarted(10000));
        // Settled: two grabs 300 ms apart that agree, with something painted.
        QImage shot;
        QImage previous;
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(300);
            shot = screen->grabWindow(0).toImage();
            if (!previous.isNull() && shot == previous && darkPixels(shot) > 0)
                break;
            previous = shot;
        }
        const QString folder = built + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        shot.save(folder + "/" + shotName);
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished(5000);
        }
        // Its window goes away before the next start.
        for (int i = 0; i < 100 && darkPixels(screen->grabWindow(0).toImage()) > 0; ++i)
            QTest::qWait(20);
        return shot;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RealProgramWindowTest, ReopensTheEditorViewOfItsLastSessionAndShowsTheText)
{
    ASSERT_TRUE(QFile::exists(QCoreApplication::applicationDirPath() + "/velmora")) << "build the velmora target";
    QByteArray dense;
    for (int i = 0; i < 30; ++i)
        dense += QByteArray(90, 'M') + "\n";
    writeFile(dir.filePath("dense.txt"), dense);
    writeFile(dir.filePath("empty.txt"), QByteArray());

    const QImage empty = runProgram(sessionShowing(dir.filePath("empty.txt")), "real-program-empty-file.png");
    const QImage shown = runProgram(sessionShowing(dir.filePath("dense.txt")), "real-program-reopened-file.png");
    ASSERT_FALSE(empty.isNull());
    ASSERT_FALSE(shown.isNull());
    // The window with the empty file is the frame alone; the other also shows 30 lines of text.
    EXPECT_GT(darkPixels(shown), darkPixels(empty) + 20000);
}
