// The output pane's own keys in a shown window with the shipped keymap: Return and keypad Enter
// open a message's file and end there (the file's view gets no line break), and the usual keys
// select and copy the pane's text.
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/ReaderTesting.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/FileConditions.h"
#include "support/ModalDialogCloser.h"
#include "tools/OutputPane.h"
#include "view/EngineEditBase.h"
#include "view/TextEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Drives the output pane with synthetic key presses and checks both what the pane does and that
// the document views stay as they were. The fixture opens one window, takes its Editor kit and
// routes keys through the application's event filter. A test first fills the pane with
// runMessages, then calls focusPage before it sends keys, because these go to whichever widget has
// the focus. Where a key opens a file, loadedViewOf waits for the view that appears.
class OutputPaneKeysWindowTest : public AppWindowsFixture
{
protected:
    OutputPaneKeysWindowTest()
    {
        EditorView::registerViewType();
        registerOutputPane();
        window = app()->openWindow();
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        // Keys reach the keymap through the application's filter, as in the program.
        app()->installEventFilter(app());
    }
    ~OutputPaneKeysWindowTest() override
    {
        app()->removeEventFilter(app());
        // Must outlive the closeAllWindows call: a modal dialog raised while closing would block
        // here, and the copy test leaves inserted text unsaved.
        ModalDialogCloser closer;
        closeAllWindows();
    }

    // Runs a tool that prints one message for each path, at line 2, and answers its page.
    TextView* runMessages(const QStringList& paths)
    {
        QString output;
        // The doubled backslash puts the two characters \n into the JSON, whose parser turns them
        // into the line break printf prints. Paths go in unescaped, so they must hold no quote or
        // backslash, and no colon either, since the pattern ends the path at the first one.
        for (const QString& path : paths)
            output += path + ":2:1: error: x\\n";
        const QString json = QStringLiteral(R"j({"name": "Check", "command": "printf", "arguments": ["%s", "%1"],
            "stdout": "showOutput", "matchs": ["^(?<path>[^:]+):(?<line>\\d+):(?<column>\\d+)"]})j")
                                 .arg(output);
        kit->startExternalTool(json);
        // The tool has ended once its runner is gone from the list; after 10 seconds without that
        // the caller gets null.
        if (!QTest::qWaitFor([this] { return kit->toolRunners().isEmpty(); }, 10000))
            return nullptr;
        auto* pane = kit->findChild<OutputPane*>();
        return pane ? pane->currentPage() : nullptr;
    }

    // Gives the page the keys, its caret on line.
    static bool focusPage(TextView* page, int line)
    {
        // Qt gives a widget the keyboard focus only while its window is active, so activation has
        // to be confirmed before setFocus.
        page->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(page->window(), 10000))
            return false;
        page->setFocus();
        page->setSelection(page->lineStart(line), page->lineStart(line));
        return QTest::qWaitFor([page] { return page->editor()->hasFocus(); }, 10000);
    }

    EditorView* loadedViewOf(const QString& path)
    {
        EditorView* view = nullptr;
        // The view is looked up afresh on each poll, since the key may open it late and loading
        // ends later still. A view that exists but never loads also gives null.
        const bool loaded = QTest::qWaitFor([&] {
            const QList<KitView*> views = kit->findViews(QString(), path);
            view = views.isEmpty() ? nullptr : dynamic_cast<EditorView*>(views.first());
            return view && view->isLoaded();
        }, 10000);
        return loaded ? view : nullptr;
    }

    // Members are destroyed after the destructor's body, so the files outlast the windows showing
    // them.
    QTemporaryDir dir;
    MainWindow* window = nullptr;
    EditorWindow* kit = nullptr;
};

} // namespace

TEST_F(OutputPaneKeysWindowTest, ReturnAndEnterOnAMessageOpenItsFileAndLeaveItAsItWas)
{
    ASSERT_NE(kit, nullptr);
    window->resize(900, 600);
    window->show();
    const QByteArray content = "alpha\nbeta\ngamma\n";
    const QString first = dir.filePath("first.txt");
    const QString second = dir.filePath("second.txt");
    writeFile(first, content);
    writeFile(second, content);
    TextView* page = runMessages({first, second});
    ASSERT_NE(page, nullptr);

    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int line;
        QString path;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, 0, first},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 1, second},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        // Needed in each round, as opening the first file can take the focus from the pane.
        ASSERT_TRUE(focusPage(page, k.line));
        // Keys reach the focus widget first, as on a real display.
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        EditorView* view = loadedViewOf(k.path);
        ASSERT_NE(view, nullptr) << "the message did not open its file";
        QTest::qWait(50); // anything the key might still have queued
        EXPECT_EQ(view->subString(0, view->length()), QString::fromLatin1(content));
        EXPECT_FALSE(view->isModified());
        EXPECT_TRUE(QTest::qWaitFor([view] { return view->lineFromPosition(view->selectionCaretP()) == 1; }, 5000))
            << "the caret goes to the message's line";
        EXPECT_EQ(fileContent(k.path), content);
    }
}

TEST_F(OutputPaneKeysWindowTest, PaneTextIsSelectedAndCopiedWithTheUsualKeys)
{
    ASSERT_NE(kit, nullptr);
    window->resize(900, 600);
    window->show();
    kit->open(QString());
    auto* document = dynamic_cast<TextEdit*>(kit->currentView(false));
    ASSERT_NE(document, nullptr);
    document->insert(0, QStringLiteral("the document's own text"));
    // A caret inside the text makes a stray Ctrl+A visible: it would change the selection from
    // 3..3 to 0..23.
    document->setSelection(3, 3);
    TextView* page = runMessages({QStringLiteral("/no/such/file.c")});
    ASSERT_NE(page, nullptr);
    const QString text = page->subString(0, page->length());
    ASSERT_TRUE(text.startsWith("/no/such/file.c:2:1: error: x\n")) << text.toStdString();

    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } copyKeys[] = {{"Ctrl+C", Qt::Key_C, Qt::ControlModifier}, {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier}};
    for (const auto& copy : copyKeys) {
        SCOPED_TRACE(copy.name);
        // Without this reset, the text copied by Ctrl+C would let the Ctrl+Insert round pass even
        // if that key did nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        ASSERT_TRUE(focusPage(page, 0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(page->selectionStartP(), 0);
        EXPECT_EQ(page->selectionEndP(), page->length());
        QTest::keyClick(QApplication::focusWidget(), copy.key, copy.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == text; }, 5000))
            << QGuiApplication::clipboard()->text().toStdString();
        // The document's view was not touched.
        EXPECT_EQ(document->selectionStartP(), 3);
        EXPECT_EQ(document->selectionEndP(), 3);
    }
}
