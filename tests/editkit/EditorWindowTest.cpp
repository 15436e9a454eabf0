/*
 * Drives a whole editor window the way a user or a script does: dropping files on it, running
 * external tools, saving everything and triggering menu actions. The tests share the fixture's
 * kit, open views on files in the test folder and then compare three things: the text in the
 * views, the bytes on disk and the list of open views. Tool runs, drops and closing finish later
 * in the event loop, so their results are waited for before they are checked.
 */
#include "EditorViewFixture.h"
#include "kit/KitFactories.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSplitter>
#include <QUrl>

namespace {

class EditorWindowTest : public EditorViewFixture
{
protected:
    // Runs a tool definition and waits until its run is over.
    void runTool(const QString& json)
    {
        // An id of 0 means that the tool did not start. The ASSERT macros leave only this helper,
        // so the calling test goes on after a failure here.
        ASSERT_NE(kit->startExternalTool(json), 0) << json.toStdString();
        ASSERT_TRUE(waitFor([this] { return kit->toolRunners().isEmpty(); }));
        // Keeps the event loop turning a little longer, so that events still queued when the last
        // runner left the list are handled before the caller looks at the result.
        QTest::qWait(20);
    }

    static QStringList urlsOf(KitGroup* group)
    {
        QStringList urls;
        for (int i = 0; i < group->count(); ++i)
            urls.append(group->viewAt(i)->url());
        return urls;
    }
};

} // namespace

TEST_F(EditorWindowTest, DropOpensOnlyTheFilesNaturallySortedInTheGroupUnderTheMouse)
{
    ASSERT_NE(kit, nullptr);
    kit->window()->resize(1000, 700);
    kit->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(kit->window()));
    KitGroup* first = kit->groups().value(0);
    ASSERT_NE(first, nullptr);
    KitGroup* second = createKitGroup(kit, true);
    kit->groupArea()->addWidget(second);
    // Gives the splitter time to lay out the added group. The drop point is computed from its
    // rectangle, which has to be the final one.
    QTest::qWait(50);

    QDir().mkpath(file("folder"));
    writeFile(file("file10.txt"), "ten\n");
    writeFile(file("file2.txt"), "two\n");
    QMimeData data;
    // The folder must be skipped, and the files come in the wrong order on purpose. Natural
    // sorting puts file2 before file10, while comparing plain characters would put file10 first
    // because '1' is less than '2'.
    data.setUrls({QUrl::fromLocalFile(file("folder")), QUrl::fromLocalFile(file("file10.txt")),
                  QUrl::fromLocalFile(file("file2.txt"))});
    // The events are sent to the kit, so the centre of the second group is translated into the
    // kit's coordinates by way of global ones.
    const QPoint at = kit->mapFromGlobal(second->mapToGlobal(second->rect().center()));
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(kit, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(kit, &drop);
    ASSERT_TRUE(waitFor([second] { return second->count() == 2; }));
    // The views report paths with symbolic links resolved, so the expected names need the
    // canonical folder; the plain path would differ where the temporary folder is reached through
    // a link.
    const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
    EXPECT_EQ(urlsOf(second), QStringList({canonical + "/file2.txt", canonical + "/file10.txt"}));
    EXPECT_EQ(first->count(), 0);
}

TEST_F(EditorWindowTest, ToolOutputGoesIntoTheDocumentItNames)
{
    const QString path = file("t.txt");
    // Caret and anchor are offsets into "abcdef\n". With caret 4 and anchor 1 the selection is
    // "bcd", so replacing it leaves "a" + "OUT" + "ef\n". Equal values select nothing, and
    // replaceBuffer also drops the old line end.
    struct Case
    {
        const char* target;
        qlonglong caret;
        qlonglong anchor;
        QByteArray expected;
    } cases[] = {
        {"insertText", 3, 3, "abcOUTdef\n"},
        {"replaceSelection", 4, 1, "aOUTef\n"},
        {"replaceBuffer", 2, 2, "OUT"},
    };
    for (const Case& c : cases) {
        EditorView* view = openNew(path, "abcdef\n");
        ASSERT_NE(view, nullptr);
        view->setSelection(c.caret, c.anchor);
        runTool(QStringLiteral("{\"command\": \"printf OUT\", \"stdout\": \"%1\"}").arg(c.target));
        EXPECT_EQ(text(view), c.expected) << c.target;
        // Every round opens the same path again, so the view changed by the tool has to be gone
        // before the next case starts.
        ModalDialogCloser closer;
        view->close(true);
    }

    // A new untitled view receives the whole output once it is ready.
    runTool(QStringLiteral("{\"command\": \"printf fresh-output\", \"stdout\": \"newBuffer\"}"));
    ASSERT_TRUE(waitFor([this] { return !kit->views(QString(), false).isEmpty(); }));
    auto* fresh = dynamic_cast<EditorView*>(kit->views(QString(), false).last());
    ASSERT_NE(fresh, nullptr);
    // A view in the list need not have its text yet, so the text gets a wait of its own.
    ASSERT_TRUE(waitFor([fresh] { return text(fresh) == "fresh-output"; }));
    EXPECT_TRUE(fresh->url().isEmpty());
}

TEST_F(EditorWindowTest, ToolsSaveTheirViewsBeforeTheyStart)
{
    EditorView* one = openNew(file("one.txt"), "1\n");
    // Opened last, so this is the active view: the first run below must write two.txt and leave
    // one.txt as it was on disk.
    EditorView* two = openNew(file("two.txt"), "2\n");
    ASSERT_TRUE(one && two);
    one->insert(0, QStringLiteral("a"));
    two->insert(0, QStringLiteral("b"));

    // The current view only: the tool sees it saved.
    runTool(QStringLiteral("{\"command\": \"cat '%1'\", \"save\": \"activeView\", \"stdout\": \"showTooltip\"}")
                .arg(file("two.txt")));
    EXPECT_EQ(readAll(file("two.txt")), "b2\n");
    EXPECT_EQ(readAll(file("one.txt")), "1\n");

    // The command prints nothing and reads nothing; only the saving that precedes it matters.
    runTool(QStringLiteral("{\"command\": \"true\", \"save\": \"allViews\", \"stdout\": \"showTooltip\"}"));
    EXPECT_EQ(readAll(file("one.txt")), "a1\n");
}

TEST_F(EditorWindowTest, SaveAllStopsAtTheFirstDocumentThatCannotBeSaved)
{
    QDir().mkpath(file("locked"));
    EditorView* first = openNew(file("locked/first.txt"), "1\n");
    EditorView* second = openNew(file("second.txt"), "2\n");
    ASSERT_TRUE(first && second);
    first->insert(0, QStringLiteral("x"));
    second->insert(0, QStringLiteral("y"));
    QFile::setPermissions(file("locked/first.txt"), QFile::ReadOwner);
    // Both the file and its folder refuse writing, so neither overwriting the file nor putting a
    // new one in its place can succeed.
    QFile::setPermissions(file("locked"), QFile::ReadOwner | QFile::ExeOwner);
    // A user whom permissions do not bind, such as root, could still write here, and the save
    // would not fail as the test needs.
    if (!refused(file("locked/probe"), QIODevice::WriteOnly))
        GTEST_SKIP() << "this runner cannot act as a user without write permission";
    {
        NoPermissionOverride user;
        kit->saveAll();
    }
    // Makes the folder writable again so that its contents can be removed after the test.
    QFile::setPermissions(file("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readAll(file("locked/first.txt")), "1\n");
    // This file could have been written. It stays unsaved because the failure of the document
    // opened before it ends the whole run.
    EXPECT_EQ(readAll(file("second.txt")), "2\n");
    EXPECT_TRUE(second->isModified());
    EXPECT_EQ(bars(first, "FileErrorMessage").size(), 1);
}

TEST_F(EditorWindowTest, LayoutAndSchemeNames)
{
    ASSERT_NE(kit, nullptr);
    kit->initialize();
    auto* outer = qobject_cast<QSplitter*>(kit->centralWidget());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->orientation(), Qt::Vertical);
    EXPECT_EQ(outer->widget(0), kit->centralSplitter());
    EXPECT_EQ(kit->groups().size(), 1);
    for (const QString& name : kit->schemes())
        EXPECT_FALSE(name.isEmpty() || name.startsWith("::")) << name.toStdString();
}

TEST_F(EditorWindowTest, FileMenuActionsRunAsScriptsOnTheActiveKitAndView)
{
    MainWindow* window = findMainWindow(kit);
    ASSERT_NE(window, nullptr);
    EditorView* view = openNew(file("g.txt"), "g\n");
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral("+"));
    window->runAction("velm::saveAll");
    EXPECT_EQ(readAll(file("g.txt")), "+g\n");
    {
        // The open dialog comes up; cancelled, nothing opens.
        MessageBoxAnswer answer(QMessageBox::Cancel);
        window->runAction("velm::open");
        EXPECT_EQ(answer.otherDialogs, 1);
    }
    // Only g.txt is still open, so the cancelled dialog added no view.
    EXPECT_EQ(kit->views(QString(), false).size(), 1);

    // The remaining actions need activeView() to be callable through the meta-object, and the
    // checks above have already run by the time of this skip.
    if (window->metaObject()->indexOfMethod("activeView()") < 0)
        GTEST_SKIP() << "the main window has no activeView() for scripts yet";
    view->insert(0, QStringLiteral("*"));
    window->runAction("velm::save");
    EXPECT_EQ(readAll(file("g.txt")), "*+g\n");
    {
        MessageBoxAnswer answer(QMessageBox::Discard);
        view->insert(0, QStringLiteral("-"));
        window->runAction("velm::closeView");
        // Closing the modified view asks exactly once; the answer Discard lets the close go on
        // without saving the "-".
        EXPECT_EQ(answer.texts.size(), 1);
    }
    // The view leaves the list only after the event loop has run, so an immediate check could
    // still find it.
    ASSERT_TRUE(waitFor([this] { return kit->views(QString(), false).isEmpty(); }));
}
