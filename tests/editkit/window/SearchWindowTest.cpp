// The search pane and the result view in the program's own window on a real display: keys of the
// shipped keymap open the pane and step through matches, and a double-click on a coloured result
// opens its file. Each mode of the pane and the results are saved as screenshots.
#include "app/SuperApplication.h"
#include "editkit/CEditorConfig.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/GrepView.h"
#include "editkit/ReaderTesting.h"
#include "editkit/SearchPane.h"
#include "editor/EngineMessages.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/ModalDialogCloser.h"
#include "support/SourceTree.h"
#include "support/XdoKeys.h"
#include "view/EngineEditBase.h"
#include "widgets/LineEdit.h"
#include "widgets/SwitchButton.h"

#include <QDir>
#include <QImage>
#include <QPair>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

class SearchWindowTest : public AppWindowsFixture
{
protected:
    SearchWindowTest()
    {
        EditorView::registerViewType();
        SearchPane::registerPaneType();
        GrepView::registerViewType();
        // The test profile's data folder has no schemes: the result view's comes from the tree.
        CEditorConfig* catalogue = CEditorConfig::instance();
        if (!catalogue->findLanguage(QStringLiteral("::grep")))
            catalogue->parseSchemeFile(sourceTreePath(QStringLiteral("resources/Editor/Schemes/Grep")), QStringLiteral("Grep"));
        window = app()->openWindow();
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        // Keys reach the keymap through the application's filter, as in the program.
        app()->installEventFilter(app());
    }
    ~SearchWindowTest() override
    {
        app()->removeEventFilter(app());
        ModalDialogCloser closer;
        closeAllWindows();
    }

    EditorView* openFile(const QString& path)
    {
        kit->open(path, true, QStringLiteral("Last"), nullptr);
        auto* view = dynamic_cast<EditorView*>(kit->currentView(false));
        if (view && !QTest::qWaitFor([view] { return view->isLoaded(); }, 5000))
            ADD_FAILURE() << path.toStdString() << " did not load";
        return view;
    }

    void screenshot(const QString& name)
    {
        QTest::qWait(200);
        const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
        ASSERT_FALSE(shot.isNull());
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    static QByteArray selected(TextView* view)
    {
        return view->subData(view->selectionStartP(-1), view->selectionEndP(-1));
    }

    // A person's double-click on the character at position at of the view.
    static void doubleClick(TextView* view, qlonglong at)
    {
        const QPoint point(int(view->editor()->send(Message::xOfPosition, at).toDouble()) + 2,
                           int(view->editor()->send(Message::yOfPosition, at).toDouble()) + 4);
        QWidget* surface = view->editor()->viewport();
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseDClick(surface, Qt::LeftButton, Qt::NoModifier, point);
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, point);
    }

    // The window shown and active with the result view holding one run over path, marked up
    // as find in files writes it (ESC BS, a style code, the text, ESC BS and a code again): a
    // result line for each hit, its text before and after the coloured "needle".
    GrepView* showResults(const QString& path, const QList<QPair<QByteArray, QByteArray>>& hits)
    {
        window->resize(1000, 600);
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        kit->open(QStringLiteral("::Find Result"), true, QStringLiteral("Last"), nullptr);
        auto* results = dynamic_cast<GrepView*>(kit->currentView(true));
        if (!results)
            return nullptr;
        const QByteArray marker("\x1b\x08", 2);
        results->appendResult("[Find \"needle\" in " + dir.path().toUtf8() + "]\n");
        results->appendResult(marker + '1' + path.toUtf8() + marker + "0\n");
        for (const auto& hit : hits)
            results->appendResult(hit.first + marker + '2' + "needle" + marker + '0' + hit.second + '\n');
        results->appendResult("[Elapsed 0.01 s]\n");
        return results;
    }

    QTemporaryDir dir;
    MainWindow* window = nullptr;
    EditorWindow* kit = nullptr;
};

} // namespace

TEST_F(SearchWindowTest, KeysOpenThePaneAndStepThroughMatches)
{
    ASSERT_NE(kit, nullptr);
    const QString path = dir.filePath("words.txt");
    writeFile(path, "apple pear apple plum apple\n");
    window->resize(1000, 600);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EditorView* view = openFile(path);
    ASSERT_NE(view, nullptr);
    view->setSelection(5, 0);
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->editor()->hasFocus(); }, 10000));

    // Ctrl+F: the pane in find mode with the selected word.
    QTest::keyClick(view->editor(), Qt::Key_F, Qt::ControlModifier);
    SearchPane* pane = kit->searchPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit->isPaneVisible(QStringLiteral("FindPane")); }, 10000));
    LineEdit* find = pane->editor(SearchPane::FindField);
    EXPECT_EQ(find->text(), "apple");
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->hasFocus(); }, 10000));

    // Alt+X switches the regular expression on and off again.
    QTest::keyClick(find, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(pane->isOptionOn(SearchPane::RegexOption));
    QTest::keyClick(find, Qt::Key_X, Qt::AltModifier);
    EXPECT_FALSE(pane->isOptionOn(SearchPane::RegexOption));
    screenshot(QStringLiteral("search-pane-find"));

    // Return finds the next match, F3 in the view the one after, Shift+F3 goes back.
    QTest::keyClick(find, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectionStartP(-1) == 11; }, 10000));
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->editor()->hasFocus(); }, 10000));
    QTest::keyClick(view->editor(), Qt::Key_F3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectionStartP(-1) == 22; }, 10000));
    QTest::keyClick(view->editor(), Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->selectionStartP(-1) == 11; }, 10000));
    EXPECT_EQ(selected(view), "apple");
    EXPECT_EQ(view->subData(0, view->length()), "apple pear apple plum apple\n");

    // The other modes, as a person sees them.
    const struct
    {
        const char* paneName;
        const char* shot;
    } modes[] = {
        {"ReplacePane", "search-pane-replace"},
        {"FindInFilesPane", "search-pane-find-in-files"},
        {"ReplaceInFilesPane", "search-pane-replace-in-files"},
    };
    for (const auto& m : modes) {
        kit->setPaneVisible(QString::fromLatin1(m.paneName), true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kit->isPaneVisible(QString::fromLatin1(m.paneName)); }, 10000));
        screenshot(QString::fromLatin1(m.shot));
    }
}

TEST_F(SearchWindowTest, DoubleClickOnAColouredResultOpensItsFile)
{
    ASSERT_NE(kit, nullptr);
    const QString path = dir.filePath("found.txt");
    QByteArray content;
    for (int i = 1; i <= 120; ++i)
        content += i == 12 ? "the needle is here\n" : "hay " + QByteArray::number(i) + "\n";
    writeFile(path, content);
    GrepView* results = showResults(path, {{"  12: the ", " is here"}});
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->scheme(), "::grep");
    screenshot(QStringLiteral("find-result-coloured"));

    const int line = 2;
    ASSERT_TRUE(results->lineText(line).startsWith(QStringLiteral("  12: the needle")));
    doubleClick(results, results->lineStart(line) + 10);

    ASSERT_TRUE(QTest::qWaitFor([&] { return dynamic_cast<EditorView*>(kit->currentView(false)) != nullptr; }, 5000));
    auto* editor = dynamic_cast<EditorView*>(kit->currentView(false));
    EXPECT_EQ(editor->url(), path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isLoaded() && editor->caretLine() == 11; }, 5000));
    screenshot(QStringLiteral("find-result-opened"));
}

TEST_F(SearchWindowTest, EnterOnAResultLineOpensItsFileAsADoubleClickDoes)
{
    ASSERT_NE(kit, nullptr);
    const QString path = dir.filePath("found.txt");
    QByteArray content;
    for (int i = 1; i <= 60; ++i)
        content += "hay " + QByteArray::number(i) + (i == 12 || i == 40 ? " needle\n" : "\n");
    writeFile(path, content);
    GrepView* results = showResults(path, {{"  12: hay 12 ", ""}, {"  40: hay 40 ", ""}});
    ASSERT_NE(results, nullptr);

    // Each key with the caret on a line: the return key, the keypad's Enter, and the return key
    // on the header, which names no result and leaves the results shown and unchanged.
    const QByteArray shown = results->subData(0, results->length());
    const struct
    {
        int line;
        const char* key;
        int opensAt; // 0-based line of the file; -1 when nothing opens
    } cases[] = {
        {2, "Return", 11},
        {3, "KP_Enter", 39},
        {0, "Return", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        results->activate();
        const qlonglong caret = results->lineStart(c.line) + 3;
        results->setSelection(caret, caret);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kit->currentView(false) == results && results->editor()->hasFocus(); }, 10000));
        ASSERT_TRUE(xdoKeys({QString::fromLatin1(c.key)})) << "xdotool is needed (scripts/install-deps)";
        if (c.opensAt < 0) {
            QTest::qWait(300);
            EXPECT_EQ(kit->currentView(false), results);
            EXPECT_EQ(results->subData(0, results->length()), shown);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* editor = dynamic_cast<EditorView*>(kit->currentView(false));
            return editor && editor->url() == path && editor->isLoaded() && editor->caretLine() == c.opensAt;
        }, 10000));
        EXPECT_EQ(results->subData(0, results->length()), shown) << "Enter wrote nothing into the results";
    }
}

TEST_F(SearchWindowTest, FindInFilesFromTheKeyboardListsResultsThatOpenTheirFiles)
{
    ASSERT_NE(kit, nullptr);
    QDir().mkpath(dir.filePath("src/build"));
    QByteArray content;
    for (int i = 1; i <= 40; ++i)
        content += i == 25 ? "where the needle hides\n" : "hay " + QByteArray::number(i) + "\n";
    writeFile(dir.filePath("src/found.txt"), content);
    writeFile(dir.filePath("src/build/skipped.txt"), "a needle in a build folder\n");
    writeFile(dir.filePath("notes.txt"), "notes\n");
    window->resize(1000, 600);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EditorView* notes = openFile(dir.filePath("notes.txt"));
    ASSERT_NE(notes, nullptr);
    notes->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notes->editor()->hasFocus(); }, 10000));

    // Ctrl+Shift+F: the pane in find-in-files mode; the person types what and where, then Return.
    QTest::keyClick(notes->editor(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kit->isPaneVisible(QStringLiteral("FindInFilesPane")); }, 10000));
    SearchPane* pane = kit->searchPane();
    LineEdit* find = pane->editor(SearchPane::FindField);
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->hasFocus(); }, 10000));
    find->selectAll();
    QTest::keyClicks(find, QStringLiteral("needle"));
    LineEdit* where = pane->editor(SearchPane::WhereField);
    where->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return where->hasFocus(); }, 10000));
    where->selectAll();
    QTest::keyClicks(where, dir.filePath("src") + QStringLiteral("; -build/"));
    QTest::keyClick(where, Qt::Key_Return);

    GrepView* results = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        results = dynamic_cast<GrepView*>(kit->currentView(false));
        return results && results->isLoaded() && results->subData(0, results->length()).contains("[Elapsed: ");
    }, 10000));
    EXPECT_EQ(results->url(), QStringLiteral("::Find Result"));
    EXPECT_EQ(results->scheme(), "::grep");
    EXPECT_EQ(results->lineText(1).trimmed(), dir.filePath("src/found.txt"));
    EXPECT_FALSE(results->subData(0, results->length()).contains("skipped.txt"));
    const int line = 2;
    ASSERT_TRUE(results->lineText(line).startsWith(QStringLiteral("  25: where the needle")));
    screenshot(QStringLiteral("find-in-files-results"));

    // A double-click on the result line opens the file at that line.
    doubleClick(results, results->lineStart(line) + 14);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* editor = dynamic_cast<EditorView*>(kit->currentView(false));
        return editor && editor->url() == dir.filePath("src/found.txt") && editor->isLoaded() && editor->caretLine() == 24;
    }, 5000));
}
