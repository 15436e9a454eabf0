// The program's own windows on a real display: a file opened through the open dialog and by a
// script, typed into, saved with the save keys, changed by another program, and shown.
#include "services/JsEngine.h"
#include "editkit/ReaderTesting.h"
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/InkPixels.h"
#include "support/AppWindowsFixture.h"
#include "support/ModalDialogCloser.h"
#include "view/EngineEditBase.h"
#include "widgets/MessageBar.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Each test starts with a fresh window, Editor kit and temporary directory, and drives them with
// synthetic keys and clicks. Results that arrive through the event loop are awaited with qWaitFor
// and a time limit, so a slow machine delays a test rather than failing it at once. Modal dialogs
// are answered from a timer, because the call that opens one may not return until it closes.
class EditorEndToEndWindowTest : public AppWindowsFixture
{
protected:
    EditorEndToEndWindowTest()
    {
        EditorView::registerViewType();
        window = app()->openWindow();
        // The cast gives null when the kit is missing or of another type, so each test asserts kit
        // before using it.
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        // Keys reach the keymap through the application's filter, as in the program.
        app()->installEventFilter(app());
    }
    ~EditorEndToEndWindowTest() override
    {
        app()->removeEventFilter(app());
        // Declared before closeAllWindows so that it lives through the whole closing.
        ModalDialogCloser closer;
        closeAllWindows();
    }

    // Null when there is no current view or it is not an EditorView, so waits test the pointer
    // before asking isLoaded.
    EditorView* currentEditor() const { return dynamic_cast<EditorView*>(kit->currentView(false)); }

    // Puts the keys in the view's text. The window must be active again (a dialog may just have
    // closed), which a busy machine can take seconds to report.
    static bool focusText(EditorView* view)
    {
        view->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(view->window(), 10000))
            return false;
        view->setFocus();
        // Focus is checked on the inner editor, since that is the widget the tests send their keys
        // to.
        return QTest::qWaitFor([&] { return view->editor()->hasFocus(); }, 10000);
    }

    // Removed with its files only after the destructor body has closed the windows.
    QTemporaryDir dir;
    MainWindow* window = nullptr;
    EditorWindow* kit = nullptr;
};

} // namespace

TEST_F(EditorEndToEndWindowTest, OpensThroughTheDialogTypesSavesAndShowsTheText)
{
    ASSERT_NE(kit, nullptr);
    const QString path = dir.filePath("notes.txt");
    writeFile(path, "first line of the notes\nsecond line\n");
    window->resize(900, 600);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The open dialog (Qt's own widgets) is driven like a user would: a name and Return.
    bool dialogSeen = false;
    QTimer driver;
    driver.setInterval(20);
    // Ticks inside the dialog's own event loop while openFileDialog is still running.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialogSeen)
            return;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        // Set before the keys are sent, so a tick that arrives while they are handled does not
        // type the name twice.
        dialogSeen = true;
        QTest::keyClicks(name, QStringLiteral("notes.txt"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    driver.start();
    // The typed name is relative and is resolved against this starting folder.
    kit->openFileDialog(dir.path());
    driver.stop();
    ASSERT_TRUE(dialogSeen);
    // The view can be current before its text has been read, so both are awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentEditor() && currentEditor()->isLoaded(); }, 5000));
    EditorView* view = currentEditor();
    EXPECT_EQ(view->url(), path);
    EXPECT_EQ(view->lineText(0), "first line of the notes");

    // Typed keys reach the document.
    ASSERT_TRUE(focusText(view));
    QTest::keyClicks(view->editor(), QStringLiteral("typed "));
    EXPECT_EQ(view->lineText(0), "typed first line of the notes");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() == "Changed"; }, 10000));

    // Saved with the keys of the save actions.
    const bool viewScripts = window->metaObject()->indexOfMethod("activeView()") >= 0;
    // The save key depends on whether the window's meta-object has activeView(): Ctrl+S with it,
    // Ctrl+Alt+S without.
    QTest::keyClick(view->editor(), Qt::Key_S, viewScripts ? Qt::ControlModifier : Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(path).startsWith("typed "); }, 10000));
    EXPECT_EQ(readAll(path), "typed first line of the notes\nsecond line\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() == "Saved"; }, 10000));

    // Another program appends: the unmodified document follows.
    QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf 'third line\\n' >> '%1'").arg(path)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->lineText(2) == "third line"; }, 5000));
    QTest::qWait(300);

    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + QStringLiteral("/editor-view-saved-and-reloaded.png")));
    const QRect textArea(view->editor()->mapTo(window, QPoint(0, 0)), view->editor()->size());
    // Only the top 80 pixels of the text area, cut to its real height, so ink from bars or menus
    // elsewhere in the window cannot satisfy the check.
    const QRect firstLines = textArea.intersected(QRect(textArea.topLeft(), QSize(textArea.width(), 80)));
    EXPECT_GT(inkPixels(shot, firstLines), 200) << "no text painted";
    bool reloadBar = false;
    for (MessageBar* bar : view->findChildren<MessageBar*>())
        reloadBar |= bar->id() == "FileReloadMessage";
    EXPECT_TRUE(reloadBar);
}

TEST_F(EditorEndToEndWindowTest, ScriptsOpenFilesThroughTheActiveKit)
{
    ASSERT_NE(kit, nullptr);
    const QString path = dir.filePath("script.txt");
    writeFile(path, "from a script");
    // indexOfMethod returns -1 for an unknown signature, and the test is then skipped instead of
    // failing.
    if (kit->metaObject()->indexOfMethod("open(QString)") < 0)
        GTEST_SKIP() << "kit windows do not offer open(path) to scripts yet";
    // The path goes into a single-quoted script string, so it must hold no quote or backslash.
    window->jsEngine()->evaluateScript(QStringLiteral("window.activeKit().open('%1')").arg(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentEditor() && currentEditor()->isLoaded(); }, 5000));
    EXPECT_EQ(currentEditor()->lineText(0), "from a script");
}

// A file its encoding does not read back exactly: the warning shows when it opens, and the
// save keys bring up the question before anything is written over it.
TEST_F(EditorEndToEndWindowTest, LossyReadShowsItsWarningAndTheSaveKeysAskFirst)
{
    ASSERT_NE(kit, nullptr);
    const QString path = dir.filePath("lone.txt");
    // UTF-16LE with its byte order mark; 3d d8 is a high surrogate with no partner. The length is
    // explicit because the data holds zero bytes, and the literal is split so that the a and c are
    // not taken as hex digits of the escape before them.
    const QByteArray bytes("\xff\xfe" "a\0b\0\x3d\xd8" "c\0\n\0", 12);
    writeFile(path, bytes);
    window->resize(900, 600);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    kit->openUrl(path, nullptr, true, QStringLiteral("Last"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentEditor() && currentEditor()->isLoaded(); }, 5000));
    EditorView* view = currentEditor();
    MessageBar* warning = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (MessageBar* bar : view->findChildren<MessageBar*>()) {
            if (bar->id() == "FileReadWarning" && bar->isVisible())
                warning = bar;
        }
        return warning != nullptr;
    }, 5000));
    QString shown;
    for (QLabel* label : warning->findChildren<QLabel*>())
        shown += label->text();
    // The mark takes 2 bytes and a and b take 4, so the lone surrogate starts at offset 6.
    EXPECT_TRUE(shown.contains("offset 6")) << shown.toStdString();

    ASSERT_TRUE(focusText(view));
    QTest::keyClicks(view->editor(), QStringLiteral("X"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() == "Changed"; }, 10000));

    // The question, answered by clicking its buttons as a user would.
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    QTimer driver;
    driver.setInterval(20);
    // Reads answer by reference at each tick, so assigning it later changes the button for the
    // next question.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    driver.start();
    const bool viewScripts = window->metaObject()->indexOfMethod("activeView()") >= 0;
    const Qt::KeyboardModifiers saveKeys = viewScripts ? Qt::ControlModifier : Qt::ControlModifier | Qt::AltModifier;
    QTest::keyClick(view->editor(), Qt::Key_S, saveKeys);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 5000));
    // Cancel must leave the file byte for byte as it was and the document still modified.
    EXPECT_EQ(readAll(path), bytes);
    EXPECT_EQ(view->state(), "Changed");

    answer = QMessageBox::Save;
    QTest::keyClick(view->editor(), Qt::Key_S, saveKeys);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->state() == "Saved"; }, 5000));
    driver.stop();
    // The second save asks again: a cancelled question does not count as consent.
    EXPECT_EQ(asked.size(), 2);
    // The lone surrogate is written as a question mark, also 2 bytes, so the typed X alone takes
    // the size from 12 to 14.
    EXPECT_EQ(readAll(path), QByteArray("\xff\xfe" "X\0a\0b\0?\0c\0\n\0", 14));
}
