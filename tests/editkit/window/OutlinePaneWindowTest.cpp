// The outline pane in a shown editor window: it follows the current view and its caret, moves
// the caret to clicked items, and works with the keyboard. Also the properties popup's copy
// buttons, on the display's clipboard.
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/GrepView.h"
#include "editkit/OutlinePane.h"
#include "editkit/OutlineTree.h"
#include "editkit/ReaderTesting.h"
#include "editkit/SearchPane.h"
#include "view/EngineEditBase.h"
#include "editkit/ShippedSchemes.h"
#include "kit/KitGroup.h"
#include "kit/KitLaunch.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/ModalDialogCloser.h"
#include "widgets/FilterEdit.h"
#include "widgets/LineEdit.h"
#include "widgets/PopupWidget.h"
#include "widgets/SortFilterProxyModel.h"

#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Runs the outline pane against real editor views in a window opened for each test. A test writes
// its file into the temporary folder, opens it through the kit, then moves the caret, clicks or
// types, and polls until the pane shows the expected rows. The helpers turn the tree into plain
// strings, so a test compares text and not model indexes. What the pane shows arrives through the
// event loop, so most checks wait for a state before they read it. The destructor closes the
// windows while the folder still exists.
class OutlinePaneWindowTest : public AppWindowsFixture
{
protected:
    // The view types, pane types, configurations and schemes are registered before the window
    // opens, because its kit is fetched from it straight away and the tests expect the outline
    // pane in the default layout.
    OutlinePaneWindowTest()
    {
        EditorView::registerViewType();
        registerOutlinePane();
        SearchPane::registerPaneType();
        GrepView::registerViewType();
        writeShippedKitConfigs(profile);
        ensureShippedScheme(QStringLiteral("Cpp"), QStringLiteral("C/C++"));
        ensureShippedScheme(QStringLiteral("Markdown"), QStringLiteral("Markdown"));
        window = app()->openWindow();
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        window->activateWindow();
        // An ASSERT cannot stand in a constructor, so a window that never becomes active is
        // recorded as a failure and the test body still runs.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    ~OutlinePaneWindowTest() override
    {
        // Declared before the call so that it lives for as long as the windows take to close.
        // Members are destroyed after this body, so the files in dir outlast the views that show
        // them.
        ModalDialogCloser closer;
        closeAllWindows();
    }

    // Runs the event loop between tries, which is what lets the pane's updates arrive. Returns
    // false when ms run out, so the caller has to assert on the result.
    static bool waitFor(const std::function<bool()>& condition, int ms = 10000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    // Null when the kit hands back something other than an EditorView. The load is waited for
    // before the view is activated, so a test normally starts with the text in place and the view
    // current.
    EditorView* open(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        auto* view = dynamic_cast<EditorView*>(kit->openUrl(path, nullptr, true, QStringLiteral("Last")));
        if (view) {
            waitFor([view] { return view->isLoaded(); });
            view->activate();
        }
        return view;
    }

    // Looked up by object name at every call; null when the kit holds no such pane. rows() copes
    // with that, while row() and currentRow() need the pane to exist.
    OutlinePane* pane() const { return kit->findChild<OutlinePane*>(QStringLiteral("OutlinePane")); }

    // The tree's rows, depth first, as "text" with two blanks per level.
    QStringList rows() const
    {
        // A missing pane or a hidden tree gives an empty list, so this can be polled before the
        // pane is up, and rows left behind the placeholder do not count.
        QStringList found;
        OutlineTree* tree = pane() ? pane()->tree() : nullptr;
        if (tree && tree->isVisible())
            collect(tree->model(), QModelIndex(), 0, found);
        return found;
    }
    static void collect(const QAbstractItemModel* model, const QModelIndex& parent, int depth, QStringList& found)
    {
        // A parent is added before its children. Headings gives "One", "  Two", "Three": Two is at
        // depth 1 and so gets two blanks. The walk uses the tree's own model, so rows the filter
        // hides are absent.
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            found.append(QString(depth * 2, QLatin1Char(' ')) + index.data().toString());
            collect(model, index, depth + 1, found);
        }
    }

    // The shown row whose text is text; invalid when none.
    QModelIndex row(const QString& text) const
    {
        // The search starts at the first top row, goes down into children and stops at one hit, so
        // of two rows with the same text the first is returned.
        const QAbstractItemModel* model = pane()->tree()->model();
        const QModelIndexList hits =
            model->match(model->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
        return hits.isEmpty() ? QModelIndex() : hits.first();
    }

    // Empty when no row is current, since an invalid index has no data.
    QString currentRow() const { return pane()->tree()->currentIndex().data().toString(); }

    // Lines count from 0: a caret on "# Three" in Headings gives 4.
    static qlonglong lineOf(EditorView* view) { return view->lineFromPosition(view->selectionCaretP(-1)); }

    QTemporaryDir dir;
    MainWindow* window = nullptr;
    EditorWindow* kit = nullptr;
};

const QByteArray Headings = "# One\ntext\n## Two\nmore\n# Three\nend\n";

} // namespace

TEST_F(OutlinePaneWindowTest, FirstStartShowsThePaneOnTheRightFollowingTheCurrentView)
{
    ASSERT_NE(kit, nullptr);
    ASSERT_NE(pane(), nullptr) << "the default layout holds the outline pane";
    ASSERT_TRUE(waitFor([this] { return pane()->isShownInWindow(); }));
    EXPECT_EQ(kit->groups().size(), 1);
    // Both corners are mapped to the kit's coordinates, as their own x values are relative to
    // different parents.
    EXPECT_GT(pane()->mapTo(kit, QPoint()).x(), kit->groups().first()->mapTo(kit, QPoint()).x());

    EditorView* markdown = open("a.md", Headings);
    ASSERT_NE(markdown, nullptr);
    ASSERT_TRUE(waitFor([this] { return rows() == QStringList{"One", "  Two", "Three"}; })) << rows().join('|').toStdString();
    EXPECT_FALSE(pane()->placeholder()->isVisible());

    EditorView* code = open("b.cpp", "int alpha(int a)\n{\n    return a;\n}\n\nint beta()\n{\n    return 2;\n}\n");
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(waitFor([this] { return rows().join('|').contains("alpha") && rows().join('|').contains("beta"); }))
        << rows().join('|').toStdString();
    EXPECT_EQ(pane()->currentView(), code);
    // Only the current view's requests reach the pane.
    code->setSelection(code->positionFromLine(2, 4), code->positionFromLine(2, 4));
    // The caret's move reaches the pane by itself first.
    ASSERT_TRUE(waitFor([this] { return currentRow().contains("alpha"); })) << currentRow().toStdString();
    // With the current row cleared, any highlight that follows must come from the signal emitted
    // next.
    pane()->tree()->setCurrentIndex(QModelIndex());
    emit markdown->highlightOutlineRequested();
    // Nothing happening cannot be polled for, so the event loop gets a fixed time in which a wrong
    // update would show.
    QTest::qWait(50);
    EXPECT_FALSE(pane()->tree()->currentIndex().isValid()) << "the previous view stays connected";
    // The same signal from the current view does select a row, which shows that the silence before
    // was not a dead connection.
    emit code->highlightOutlineRequested();
    ASSERT_TRUE(waitFor([this] { return currentRow().contains("alpha"); })) << currentRow().toStdString();

    // No outline: the placeholder.
    EditorView* plain = open("c.txt", "just text\n");
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(waitFor([this] { return pane()->placeholder()->isVisible(); }));
    EXPECT_FALSE(pane()->tree()->isVisible());

    // Back to the first view; closing the current one moves on as well.
    markdown->activate();
    ASSERT_TRUE(waitFor([this] { return rows().size() == 3; }));
    ASSERT_TRUE(markdown->close(true));
    // The closed view's pointer is only compared here, not followed, as the view may be gone by
    // now.
    ASSERT_TRUE(waitFor([this, markdown] { return pane()->currentView() && pane()->currentView() != markdown; }));
}

TEST_F(OutlinePaneWindowTest, ClicksMoveTheCaretAndTheCaretMovesTheSelection)
{
    EditorView* view = open("a.md", Headings);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([this] { return rows().size() == 3; }));
    OutlineTree* tree = pane()->tree();

    // A click goes to the item; the view's echo of the caret move leaves the tree alone.
    const QModelIndex three = row("Three");
    ASSERT_TRUE(three.isValid());
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // tree.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(three).center());
    ASSERT_TRUE(waitFor([view] { return lineOf(view) == 4; }));
    QTest::qWait(50);
    EXPECT_EQ(currentRow(), "Three");

    // The caret moved in the view selects its item.
    view->setFocus();
    view->setSelection(view->positionFromLine(2, 1), view->positionFromLine(2, 1));
    ASSERT_TRUE(waitFor([this] { return currentRow() == "Two"; })) << currentRow().toStdString();

    // Return on an item goes there and gives the view the focus.
    tree->setFocus();
    tree->setCurrentIndex(row("One"));
    QTest::keyClick(tree, Qt::Key_Return);
    ASSERT_TRUE(waitFor([view] { return lineOf(view) == 0 && view->hasFocus(); }));
}

TEST_F(OutlinePaneWindowTest, CaretOutsideEveryItemLeavesNoItemHighlighted)
{
    EditorView* view = open("a.cpp", "void first()\n{\n}\n\nint x = 1;\n");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([this] { return rows() == QStringList{"first()"}; })) << rows().join('|').toStdString();
    OutlineTree* tree = pane()->tree();
    view->setFocus();
    view->setSelection(view->positionFromLine(1, 0), view->positionFromLine(1, 0));
    ASSERT_TRUE(waitFor([this] { return currentRow() == "first()"; })) << currentRow().toStdString();
    // Current row and selection are separate states in Qt. The row must be selected here for the
    // last check, that no selection remains, to mean anything.
    ASSERT_TRUE(tree->selectionModel()->isSelected(tree->currentIndex()));

    view->setSelection(view->positionFromLine(4, 2), view->positionFromLine(4, 2));
    ASSERT_TRUE(waitFor([tree] { return !tree->currentIndex().isValid(); }));
    EXPECT_FALSE(tree->selectionModel()->hasSelection()) << "the function the caret left stays highlighted";
}

// Replace in files changes an open view's text while the search pane has the focus: the outline
// follows it as it follows typing.
TEST_F(OutlinePaneWindowTest, FollowsTextThatReplaceInFilesChangedInAnOpenView)
{
    EditorView* view = open("a.md", Headings);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([this] { return rows() == QStringList{"One", "  Two", "Three"}; })) << rows().join('|').toStdString();

    kit->showSearchPane(QStringLiteral("ReplaceInFilesPane"), QStringLiteral("Two"));
    SearchPane* search = kit->searchPane();
    ASSERT_NE(search, nullptr);
    search->editor(SearchPane::ReplaceField)->setText(QStringLiteral("Deux"));
    // The search is kept to the test's own folder, where a.md is the one file.
    search->editor(SearchPane::WhereField)->setText(dir.path());
    search->button(SearchPane::ReplaceAll)->click();
    ASSERT_TRUE(waitFor([view] { return view->subData(0, view->length()).contains("## Deux"); }));
    EXPECT_FALSE(view->editor()->hasFocus()) << "the replace ran from the search pane";
    // Back in the view (the results took the group's current tab): the new names.
    view->activate();
    ASSERT_TRUE(waitFor([this] { return rows() == QStringList{"One", "  Deux", "Three"}; })) << rows().join('|').toStdString();
}

TEST_F(OutlinePaneWindowTest, FilterAndKeyboard)
{
    EditorView* view = open("a.md", Headings);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([this] { return rows().size() == 3; }));
    OutlineTree* tree = pane()->tree();
    FilterEdit* filter = tree->filterEdit();
    ASSERT_NE(filter, nullptr) << "the pane's header holds the filter edit";

    // Typing in the tree goes to the filter; a hidden caret item selects its shown ancestor.
    tree->setFocus();
    QTest::keyClick(tree, 'O', Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([filter] { return filter->hasFocus(); }));
    QTest::keyClicks(filter, "ne");
    EXPECT_EQ(filter->text(), "One");
    ASSERT_TRUE(waitFor([this] { return rows() == QStringList{"One"}; })) << rows().join('|').toStdString();
    // The caret is on Two, which the filter "One" hides; its parent One is still shown and becomes
    // current.
    view->setSelection(view->positionFromLine(2, 1), view->positionFromLine(2, 1));
    tree->setCurrentIndex(QModelIndex());
    emit view->highlightOutlineRequested();
    ASSERT_TRUE(waitFor([this] { return currentRow() == "One"; })) << currentRow().toStdString();

    // Tab from the filter into a tree without a current row makes the first row current.
    filter->clear();
    ASSERT_TRUE(waitFor([this] { return rows().size() == 3; }));
    // Tab picks the first row when none is current, so the row left from the step before is
    // cleared.
    tree->setCurrentIndex(QModelIndex());
    filter->setFocus();
    ASSERT_TRUE(waitFor([filter] { return filter->hasFocus(); }));
    QTest::keyClick(filter, Qt::Key_Tab);
    ASSERT_TRUE(waitFor([tree] { return tree->hasFocus(); }));
    EXPECT_EQ(tree->currentIndex(), tree->model()->index(0, 0));
}

TEST_F(OutlinePaneWindowTest, CopyButtonFillsTheClipboardAndClosesThePopup)
{
    EditorView* view = open("props.txt", "text\n");
    ASSERT_NE(view, nullptr);
    auto* anchor = new QToolButton(kit);
    // Has to come before setChecked, which does nothing on a button that is not checkable.
    anchor->setCheckable(true);
    anchor->setChecked(true);
    anchor->show();
    showPropertiesPopup(anchor, view->createPropertiesWidget());
    // The QPointer turns null when the popup is deleted, which is how the last check sees it
    // close.
    QPointer<PopupWidget> popup = anchor->findChild<PopupWidget*>();
    ASSERT_FALSE(popup.isNull());
    QToolButton* copy = nullptr;
    for (QToolButton* button : popup->findChildren<QToolButton*>()) {
        if (button->property("data").toString() == QDir::toNativeSeparators(dir.filePath("props.txt")))
            copy = button;
    }
    ASSERT_NE(copy, nullptr);
    // Cleared so that text already on the clipboard cannot satisfy the wait.
    QApplication::clipboard()->clear();
    copy->click();
    ASSERT_TRUE(waitFor([this] { return QApplication::clipboard()->text() == dir.filePath("props.txt"); }));
    ASSERT_TRUE(waitFor([&popup] { return popup.isNull(); }));
}
