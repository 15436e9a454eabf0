// The filterable list view: filtering as typed or after a pause, keys typed into the filter
// edit acting on the list, Alt+digit, sizing and the models it is handed.
#include "ItemModels.h"
#include "regex/FuzzyMatcher.h"
#include "support/QtPrinters.h"
#include "widgets/ItemDelegate.h"
#include "widgets/ListView.h"
#include "widgets/SortFilterProxyModel.h"

#include <QLineEdit>
#include <QPointer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window with a filter edit above a list, as the palette and the completer build it.
class ListWindow
{
public:
    // filtering goes to the view's constructor and delayed to setFilterEdit. The edit and the view
    // are children of the window and die with it. The edit takes the focus because typing happens
    // there, with the view acting on the keys it receives.
    explicit ListWindow(bool filtering = true, bool delayed = false)
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        view = new ListView(&window, filtering);
        layout->addWidget(edit);
        layout->addWidget(view);
        view->setFilterEdit(edit, delayed);
        window.resize(400, 500);
        window.show();
        edit->setFocus();
    }

    void setTitles(const QStringList& titles)
    {
        // The view owns no model of its own accord: the window's models go with it.
        view->setSourceModel(listModelWithTitles(titles, view));
        QCoreApplication::processEvents(); // the deferred first filter
    }

    // Keys go to the edit, never straight to the list, so these tests also cover the forwarding
    // from one to the other.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(edit, static_cast<Qt::Key>(key), modifiers);
    }

    QWidget window;
    QLineEdit* edit;
    ListView* view;
};

} // namespace

TEST(ListView, TypingFiltersAtOnceAndMakesTheFirstRowCurrent)
{
    ListWindow w;
    QStringList titles = numberedTitles(25, QStringLiteral("Item"));
    titles << "Copy" << "Copy Line" << "Paste" << "Cut" << "Select All";
    w.setTitles(titles);
    EXPECT_EQ(w.view->model()->rowCount(), 30);

    // The spy is attached after setTitles has let the deferred first filter run, so it counts the
    // keystrokes alone.
    QSignalSpy finished(w.view, &ListView::filterFinished);
    QTest::keyClicks(w.edit, QStringLiteral("cpy"));
    // One filtering for each of the three letters, finished without returning to the event loop.
    ASSERT_EQ(finished.count(), 3);
    // The signal's first argument is the number of rows left. "Copy" and "Copy Line" hold c, p and
    // y in that order; "Paste" and "Cut" do not.
    EXPECT_EQ(finished.last().at(0).toInt(), 2);
    EXPECT_EQ(w.view->currentIndex().row(), 0);
    EXPECT_TRUE(titleAt(w.view->model(), 0).startsWith(QStringLiteral("Copy")));
    // The rows are highlighted with the pattern the filter compiled, not a copy of it.
    EXPECT_EQ(&w.view->itemDelegate()->matcher(), &w.view->proxy()->matcher());
    EXPECT_EQ(w.view->itemDelegate()->matcher().patternText(), QStringLiteral("cpy"));
}

TEST(ListView, ADelayedEditFiltersOncePausedAfterTheLastKeystroke)
{
    ListWindow w(true, true);
    w.setTitles(numberedTitles(30));
    QSignalSpy finished(w.view, &ListView::filterFinished);
    QElapsedTimer sinceFirstKey;
    sinceFirstKey.start();
    // The text comes in two bursts with the events processed after each, so a filter that did not
    // wait for the pause would show up in the count below.
    QTest::keyClicks(w.edit, QStringLiteral("r1"));
    QCoreApplication::processEvents();
    QTest::keyClicks(w.edit, QStringLiteral("5"));
    QCoreApplication::processEvents();
    // The time is measured from the first key, so it bounds the gap between any two keystrokes.
    // Past 300 ms a filtering between the bursts would be legitimate and the count below would
    // prove nothing.
    if (sinceFirstKey.elapsed() >= 300)
        GTEST_SKIP() << "the machine held the keystrokes up longer than the pause that filters";
    EXPECT_EQ(finished.count(), 0); // 300 ms have not passed since the last keystroke
    // The long limit costs nothing when the test passes, as the wait ends with the first
    // filtering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() > 0; }, 60000)) << "the list was never filtered";
    QTest::qWait(350); // a second filtering would come within the pause
    ASSERT_EQ(finished.count(), 1);
    // "r15" fits just "Row 15" among the thirty titles, which shows that the one filtering used
    // the whole text and not the "r1" of the first burst.
    EXPECT_EQ(finished.first().at(0).toInt(), 1);
    EXPECT_EQ(titleAt(w.view->model(), 0), QStringLiteral("Row 15"));
}

TEST(ListView, UpAndDownInTheEditWrapAroundTheList)
{
    ListWindow w;
    w.setTitles(numberedTitles(5));
    // With no filter text, three rows are ordered by score: follow whatever is shown.
    const QAbstractItemModel* shown = w.view->model();
    // Starting on the last of five rows, Down wraps from 4 to 0, Up wraps back to 4, and a second
    // Up takes the ordinary step to 3.
    w.view->setCurrentIndex(shown->index(4, 0));
    w.key(Qt::Key_Down);
    EXPECT_EQ(w.view->currentIndex().row(), 0);
    w.key(Qt::Key_Up);
    EXPECT_EQ(w.view->currentIndex().row(), 4);
    w.key(Qt::Key_Up);
    EXPECT_EQ(w.view->currentIndex().row(), 3);
    w.view->setCurrentIndex(shown->index(0, 0));
    // Called directly, without a key event, the move wraps in the same way from row 0 to row 4.
    w.view->moveCurrentUp();
    EXPECT_EQ(w.view->currentIndex().row(), 4);
    EXPECT_TRUE(w.edit->hasFocus());
}

TEST(ListView, ReturnAndClicksActivateRows)
{
    ListWindow w;
    w.setTitles(numberedTitles(4));
    QSignalSpy activated(w.view, &QAbstractItemView::activated);
    w.view->setCurrentIndex(w.view->model()->index(2, 0));
    w.key(Qt::Key_Return);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.last().at(0).value<QModelIndex>().row(), 2);

    const QRect second = w.view->visualRect(w.view->model()->index(1, 0));
    // visualRect is in viewport coordinates, so the click must go to the viewport and not to the
    // view, whose origin lies outside the frame.
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    // The spy keeps the activation from Return, so the total is 2 and last() is the one from the
    // click.
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.last().at(0).value<QModelIndex>().row(), 1);
}

TEST(ListView, AltDigitActivatesOnlyRowsThatAreThere)
{
    // Alt+3 stands for the third row, index 2, so it needs at least three rows. The modifiers must
    // be Alt alone: adding Shift, or using Control instead, activates nothing.
    struct Case
    {
        int rows;
        Qt::KeyboardModifiers modifiers;
        bool activates;
    } cases[] = {
        {3, Qt::AltModifier, true},
        {2, Qt::AltModifier, false},
        {3, Qt::AltModifier | Qt::ShiftModifier, false},
        {3, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps rows, current index and activations from carrying over.
        ListWindow w;
        w.view->altShortcuts = true;
        w.setTitles(numberedTitles(c.rows));
        QSignalSpy activated(w.view, &QAbstractItemView::activated);
        w.key(Qt::Key_3, c.modifiers);
        ASSERT_EQ(activated.count(), c.activates ? 1 : 0) << c.rows << " rows, modifiers " << int(c.modifiers);
        if (c.activates) {
            EXPECT_EQ(activated.last().at(0).value<QModelIndex>().row(), 2);
        }
    }
}

TEST(ListView, SizeHintCountsAtMostNineRows)
{
    for (int rows : {20, 4}) {
        ListWindow w;
        w.setTitles(numberedTitles(rows));
        // Twenty rows are capped at nine row heights and four rows count as four. The frame is
        // added twice, for the top and the bottom edge.
        const int expected = w.view->sizeHintForRow(0) * std::min(rows, 9) + 2 * w.view->frameWidth();
        EXPECT_EQ(w.view->sizeHint().height(), expected) << rows;
        // The minimum stays at zero, so a layout may squeeze the list below its preferred height.
        EXPECT_EQ(w.view->minimumSizeHint().height(), 0);
    }
    ListView plain(nullptr, false);
    // QSize(-1, -1) is Qt's invalid size, meaning that the widget has no preference.
    EXPECT_EQ(plain.sizeHint(), QSize(-1, -1));
}

TEST(ListView, TakesTheDisplayFlagsAndPlaceholderOfAListModel)
{
    ListWindow w;
    auto* model = listModelWithTitles(numberedTitles(3), w.view);
    model->showTip = true;
    model->showSubtitle = true;
    model->placeholderText = QStringLiteral("Type a command");
    // The flags and the placeholder are filled in before the model is handed over, and the view
    // copies them to its delegate and to the edit. The arrow flag was left unset and must stay
    // off.
    w.view->setSourceModel(model);
    EXPECT_TRUE(w.view->itemDelegate()->showTip);
    EXPECT_TRUE(w.view->itemDelegate()->showSubtitle);
    EXPECT_FALSE(w.view->itemDelegate()->showArrow);
    EXPECT_EQ(w.edit->placeholderText(), QStringLiteral("Type a command"));
}

TEST(ListView, ReplacingTheModelClearsTheFilterAndNeverDeletesTheModelBeingSet)
{
    ListWindow w;
    // A QPointer turns null when its object is deleted, which is how the test sees whether the
    // view disposed of the model.
    QPointer<ListModel> first = listModelWithTitles(numberedTitles(12), w.view);
    w.view->setSourceModel(first);
    QCoreApplication::processEvents();
    QTest::keyClicks(w.edit, QStringLiteral("row 1"));
    EXPECT_LT(w.view->model()->rowCount(), 12);

    QSignalSpy changed(w.view, &ListView::modelChanged);
    // The second argument asks for the old model to be deleted. Here old and new are the same
    // object, so deleting it would leave the view with a dangling model.
    w.view->setSourceModel(first, true); // the same model again
    QCoreApplication::processEvents();
    // processEvents does not carry out deleteLater requests made at this level, so they are
    // delivered explicitly. Without this the null checks could pass or fail for the wrong reason.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(w.edit->text().isEmpty());
    EXPECT_EQ(w.view->model()->rowCount(), 12);
    // Setting the same model again clears the filter text but does not count as a change; the
    // different model below is reported once.
    EXPECT_EQ(changed.count(), 0);

    w.view->setSourceModel(listModelWithTitles(numberedTitles(2), w.view), true);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(w.view->model()->rowCount(), 2);
    EXPECT_EQ(changed.count(), 1);
}

TEST(ListView, APlainListOnlyHighlightsWhatIsTyped)
{
    ListWindow w(false);
    auto* model = listModelWithTitles(numberedTitles(6), w.view);
    w.view->setSourceModel(model);
    // The first row is current at once, with no events processed in between.
    EXPECT_EQ(w.view->currentIndex().row(), 0);
    QTest::keyClicks(w.edit, QStringLiteral("r3"));
    EXPECT_EQ(w.view->model()->rowCount(), 6);
    EXPECT_EQ(w.view->itemDelegate()->matcher().patternText(), QStringLiteral("r3"));
    // Without filtering there is no proxy, so all six rows stay and the delegate alone receives
    // the pattern to highlight.
    EXPECT_EQ(w.view->proxy(), nullptr);
}

TEST(ListView, TheRootIndexIsShownThroughTheProxy)
{
    // A list over a tree's second level: its rows stay whatever is typed.
    ListWindow w;
    auto* tree = new TreeModel(w.view);
    auto* group = new TreeModelItem(QStringLiteral("group"));
    for (const char* title : {"one", "two", "three"})
        group->appendChild(new TreeModelItem(QString::fromLatin1(title)));
    tree->rootItem()->appendChild(group);
    w.view->setSourceModel(tree);
    QCoreApplication::processEvents();
    // The index passed in belongs to the source tree, and the view translates it: proxy()->root()
    // keeps the source index, while rootIndex() is the proxy's. Rows read through model()
    // therefore need rootIndex() as their parent.
    w.view->setRootIndex(tree->index(0, 0));
    EXPECT_EQ(w.view->proxy()->root(), tree->index(0, 0));
    EXPECT_EQ(w.view->model()->rowCount(w.view->rootIndex()), 3);
    EXPECT_EQ(titleAt(w.view->model(), 1, w.view->rootIndex()), QStringLiteral("two"));
}
