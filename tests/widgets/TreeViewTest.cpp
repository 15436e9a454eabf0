// The filterable tree view: filtering with the best row made current, keys typed in the tree
// moving to the filter edit, wrap-around, clicks on empty space and coalesced column resizes.
#include "ItemModels.h"
#include "regex/FuzzyMatcher.h"
#include "support/QtPrinters.h"
#include "widgets/FilterEdit.h"
#include "widgets/ItemDelegate.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeView.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Outline-like tree:
//   Functions
//     parseHeader
//     parseBody
//   Classes
//     HeaderParser
//       readLine
class TreeWindow
{
public:
    // The edit and the view are children of the window and the model is a child of the view, so
    // the raw pointers stay valid as long as the window does. The tree is filled before the view
    // gets it.
    TreeWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new FilterEdit(&window);
        view = new TreeView(&window);
        layout->addWidget(edit);
        layout->addWidget(view);
        view->setFilterEdit(edit);

        model = new TreeModel(view);
        auto* functions = new TreeModelItem(QStringLiteral("Functions"));
        functions->appendChild(new TreeModelItem(QStringLiteral("parseHeader")));
        functions->appendChild(new TreeModelItem(QStringLiteral("parseBody")));
        auto* classes = new TreeModelItem(QStringLiteral("Classes"));
        auto* parser = new TreeModelItem(QStringLiteral("HeaderParser"));
        parser->appendChild(new TreeModelItem(QStringLiteral("readLine")));
        classes->appendChild(parser);
        model->rootItem()->appendChild(functions);
        model->rootItem()->appendChild(classes);
        // The view shows this model through its proxy, so tests take indexes and row counts from
        // view->model(), which is the filtered side.
        view->setSourceModel(model);

        window.resize(400, 500);
        window.show();
        // A widget has focus only in the active window, and the key tests depend on focus.
        QApplication::setActiveWindow(&window);
        view->setFocus();
    }

    QString currentTitle() const { return view->currentIndex().data().toString(); }

    QWidget window;
    FilterEdit* edit;
    TreeView* view;
    TreeModel* model;
};

} // namespace

TEST(TreeView, AFilterExpandsEverythingAndMakesTheBestRowCurrent)
{
    TreeWindow w;
    // Emits the edit's signal directly, so the filter is applied without typing. The letters r, d,
    // l, n occur in this order in readLine and in no other title, which leaves Classes,
    // HeaderParser and readLine.
    emit w.edit->filterChanged(QStringLiteral("rdln"));
    EXPECT_EQ(w.currentTitle(), QStringLiteral("readLine"));
    const QModelIndex current = w.view->currentIndex();
    EXPECT_TRUE(w.view->isExpanded(current.parent()));
    EXPECT_EQ(current.parent().data().toString(), QStringLiteral("HeaderParser"));
    EXPECT_EQ(w.view->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(w.view->model()->rowCount(), 1); // only the branch that leads to the match
    // Compared by address: the delegate uses the proxy's own matcher, so both work with the same
    // pattern.
    EXPECT_EQ(&w.view->itemDelegate()->matcher(), &w.view->proxy()->matcher());
    EXPECT_EQ(w.view->itemDelegate()->matcher().patternText(), QStringLiteral("rdln"));

    // A pattern nothing matches leaves the current row alone.
    emit w.edit->filterChanged(QStringLiteral("zzz"));
    EXPECT_EQ(w.view->model()->rowCount(), 0);
    emit w.edit->filterChanged(QString());
    EXPECT_EQ(w.view->model()->rowCount(), 2);
}

TEST(TreeView, PrintableKeysInTheTreeMoveToTheEditButPlusAndMinusExpandAndCollapse)
{
    TreeWindow w;
    const QModelIndex functions = w.view->model()->index(0, 0);
    w.view->setCurrentIndex(functions);
    // Plus and minus are printable too, but they must act on the tree and not end up in the edit.
    QTest::keyClick(w.view, Qt::Key_Plus);
    EXPECT_TRUE(w.view->isExpanded(functions));
    QTest::keyClick(w.view, Qt::Key_Minus);
    EXPECT_FALSE(w.view->isExpanded(functions));

    // The key that moves the focus is not lost: it arrives in the edit as its first character.
    QTest::keyClick(w.view, 'P', Qt::ShiftModifier);
    EXPECT_EQ(w.edit->text(), QStringLiteral("P"));
    EXPECT_TRUE(w.edit->hasFocus());

    // Keys with Ctrl keep their tree meaning.
    w.view->setFocus();
    QTest::keyClick(w.view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.edit->text(), QStringLiteral("P"));
}

TEST(TreeView, DownAndUpInTheEditWrapAround)
{
    TreeWindow w;
    w.view->expandAll();
    // Functions, parseHeader, parseBody, Classes, HeaderParser and readLine, with everything
    // expanded.
    const int visibleRows = 6;
    w.edit->setFocus();
    QModelIndex last = w.view->model()->index(1, 0);
    // Goes down through the last child of each level, from Classes to HeaderParser to readLine,
    // which is the bottom row.
    while (w.view->model()->rowCount(last) > 0)
        last = w.view->model()->index(w.view->model()->rowCount(last) - 1, 0, last);
    w.view->setCurrentIndex(last);
    QTest::keyClick(w.edit, Qt::Key_Down);
    EXPECT_EQ(w.currentTitle(), QStringLiteral("Functions"));
    QTest::keyClick(w.edit, Qt::Key_Up);
    EXPECT_EQ(w.currentTitle(), QStringLiteral("readLine"));
    // Six steps up through six rows make one full round, so the current row ends where it began.
    for (int i = 0; i < visibleRows; ++i)
        QTest::keyClick(w.edit, Qt::Key_Up);
    EXPECT_EQ(w.currentTitle(), QStringLiteral("readLine"));

    QSignalSpy activated(w.view, &QAbstractItemView::activated);
    // The focus is in the edit, yet Enter activates the tree's current row, and does so once.
    QTest::keyClick(w.edit, Qt::Key_Enter);
    EXPECT_EQ(activated.count(), 1);
}

TEST(TreeView, AClickBelowTheRowsKeepsTheSelection)
{
    TreeWindow w;
    const QModelIndex classes = w.view->model()->index(1, 0);
    w.view->setCurrentIndex(classes);
    // Five pixels above the lower edge of the viewport, far below the two collapsed rows. In an
    // extended selection Qt would normally clear the selection on such a click.
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, w.view->viewport()->height() - 5));
    EXPECT_EQ(w.view->currentIndex(), classes);
    EXPECT_TRUE(w.view->selectionModel()->isSelected(classes));
}

TEST(TreeView, ExpandingSeveralItemsResizesTheColumnOnceAfterAPause)
{
    TreeWindow w;
    w.view->header()->setStretchLastSection(false); // else the header stretches it back
    QCoreApplication::processEvents();
    QTest::qWait(150); // the resize scheduled by the model
    // Created after the first resize has passed, so it counts just what the calls below cause.
    QSignalSpy resized(w.view->header(), &QHeaderView::sectionResized);
    w.view->expandAll();
    w.view->collapse(w.view->model()->index(0, 0));
    // Collapsing and expanding again leaves the tree as expandAll made it, so one resize is enough
    // for the three calls.
    w.view->expand(w.view->model()->index(0, 0));
    EXPECT_EQ(resized.count(), 0);
    QTest::qWait(50);
    // Nothing is resized during the calls or within 50 ms of them. The resize then comes within
    // the next 500 ms, and a further 150 ms shows that no second one follows.
    EXPECT_EQ(resized.count(), 0);
    EXPECT_TRUE(resized.wait(500));
    QTest::qWait(150);
    EXPECT_EQ(resized.count(), 1);
}

TEST(TreeView, KeyboardSearchSelectsOneRowInTheExtendedSelection)
{
    TreeWindow w;
    w.view->expandAll();
    // Two rows are selected by hand, so the search has something to clear.
    w.view->selectionModel()->select(w.view->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.view->selectionModel()->select(w.view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The B is needed, since "parse" alone would fit parseHeader first.
    w.view->keyboardSearch(QStringLiteral("parseB"));
    EXPECT_EQ(w.currentTitle(), QStringLiteral("parseBody"));
    EXPECT_EQ(w.view->selectionModel()->selectedRows().size(), 1);
    // The single row must come from how the search selects, with the view still in its extended
    // mode afterwards.
    EXPECT_EQ(w.view->selectionMode(), QAbstractItemView::ExtendedSelection);
}
