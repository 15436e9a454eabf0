// The undo and redo history drop-downs of a TextEdit over the engine's real undo history.
#include "TextViewFixture.h"

#include "document/UndoHistory.h"
#include "document/UndoModel.h"
#include "support/QtPrinters.h"
#include "view/UndoList.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The container owns the other two: list and label are plain pointers to its children and are
// dangling once it is gone.
struct ListWidget {
    std::unique_ptr<QWidget> container;
    UndoList* list = nullptr;
    QLabel* label = nullptr;
};

// The cast is unchecked, so pass only an action that is a QWidgetAction. The widget is requested
// without a parent, which leaves it to the caller to delete. Keep the result declared after its
// TextEdit: the action deletes widgets of its making that are still alive when it goes.
ListWidget makeList(QAction* action)
{
    ListWidget widget;
    widget.container.reset(static_cast<QWidgetAction*>(action)->requestWidget(nullptr));
    widget.list = widget.container->findChild<UndoList*>();
    widget.label = widget.container->findChild<QLabel*>();
    return widget;
}

// Four groups: "Insert Text", then three named ones. Each inserts two characters, so that no
// group merges with the one before as typing does.
void fourGroups(TextEdit& edit)
{
    setEditText(&edit, "");
    edit.insert(0, QStringLiteral("aa"));
    for (const char* name : {"Second", "Third", "Fourth"}) {
        // The begin and end calls put the insert into a group of its own under that name. After
        // the loop the text is "aaSeThFo".
        edit.beginUndoAction(name);
        edit.insert(edit.length(), QString::fromLatin1(name).left(2));
        edit.endUndoAction();
    }
}

QModelIndex row(UndoList* list, int row)
{
    return list->model()->index(row, 0);
}

} // namespace

TEST(UndoList, ShowsGroupsNearestFirstAndCountsTheSelectedSteps)
{
    TextEdit edit;
    fourGroups(edit);
    ListWidget undo = makeList(edit.undoList());
    ASSERT_NE(undo.list, nullptr);
    ASSERT_EQ(undo.list->model()->rowCount(), 4);
    EXPECT_TRUE(undo.container->isEnabled());
    EXPECT_EQ(undo.list->model()->data(row(undo.list, 0)).toString(), QStringLiteral("Fourth"));
    EXPECT_EQ(undo.list->model()->data(row(undo.list, 3)).toString(), QStringLiteral("Insert Text"));
    // The nearest step is selected from the start, so confirming at once undoes one.
    EXPECT_EQ(undo.list->selectedSteps(), 1);
    EXPECT_EQ(undo.label->text(), QStringLiteral("Undo 1 Action"));
    EXPECT_EQ(undo.list->model()->parent(), undo.list) << "the list owns its model";

    // Other keys extend the selection from row 0.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(undo.list, &down);
    EXPECT_EQ(undo.list->selectedSteps(), 2);
    EXPECT_EQ(undo.label->text(), QStringLiteral("Undo 2 Actions"));

    // Row 2 selects rows 0 to 2, hence three steps.
    undo.list->selectUpTo(row(undo.list, 2));
    EXPECT_EQ(undo.list->selectedSteps(), 3);
    QSignalSpy triggered(edit.findChild<UndoListAction*>(), &QAction::triggered);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The event is handled before sendEvent returns, so the text can be compared right away:
    // "aaSeThFo" loses "Fo", "Th" and "Se".
    QCoreApplication::sendEvent(undo.list, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(textOf(&edit), QStringLiteral("aa")) << "three steps undone";
    EXPECT_EQ(triggered.count(), 1);

    // The redo list is made after the undo, when there are three groups to redo. Nearest first now
    // means "Second", the last one undone.
    ListWidget redo = makeList(edit.redoList());
    ASSERT_EQ(redo.list->model()->rowCount(), 3);
    EXPECT_EQ(redo.list->model()->data(row(redo.list, 0)).toString(), QStringLiteral("Second"));
    EXPECT_EQ(redo.label->text(), QStringLiteral("Redo 1 Action"));
    redo.list->selectUpTo(row(redo.list, 1));
    // The press goes to the viewport, where item views get their mouse events. It lands near the
    // top left, yet two steps are redone: the selection decides, not the place of the click. "Se"
    // and "Th" come back, "Fo" does not.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(redo.list->viewport(), &press);
    EXPECT_EQ(textOf(&edit), QStringLiteral("aaSeTh")) << "a click redoes the selected steps";
}

TEST(UndoList, NothingToUndoShowsADisabledList)
{
    TextEdit edit;
    // Text loaded by the fixture leaves no undo step, so the list has no row to select and the
    // step count must be 0, not 1.
    setEditText(&edit, "x");
    ListWidget undo = makeList(edit.undoList());
    EXPECT_FALSE(undo.container->isEnabled());
    EXPECT_EQ(undo.list->model()->rowCount(), 0);
    EXPECT_EQ(undo.list->selectedSteps(), 0);
}

TEST(UndoList, NamesAreCutAndShownAsText)
{
    TextEdit edit;
    setEditText(&edit, "");
    // Seventy characters: 60 letters and ten digits. The cut at 64 leaves room for four digits
    // before the dots.
    const QByteArray longName = QByteArray(60, 'n') + "0123456789";
    for (const QByteArray& name : {longName, QByteArray("<i>Tag</i>  &  more")}) {
        edit.beginUndoAction(name);
        edit.insert(edit.length(), QStringLiteral("xy"));
        edit.endUndoAction();
    }
    ListWidget undo = makeList(edit.undoList());
    auto* model = dynamic_cast<HtmlAbstractModel*>(undo.list->model());
    ASSERT_NE(model, nullptr);
    // The item text is HTML, so the markup in a name is escaped to show as typed, and the runs of
    // blanks shrink to one. Row 0 is the group made last.
    EXPECT_EQ(model->itemText(row(undo.list, 0)), QStringLiteral("&lt;i&gt;Tag&lt;/i&gt; &amp; more"));
    EXPECT_EQ(model->itemText(row(undo.list, 1)), QString(60, 'n') + QStringLiteral("0123...")) << "64 characters";
    // Stamps count whole minutes from the time base, so the clock shown may lag by one minute.
    const QDateTime now = QDateTime::currentDateTime();
    const QString shown = model->itemDetail(row(undo.list, 0));
    // With a base at 10:00:40, an edit at 10:02:10 is 90 seconds on and stamped as 1 minute, which
    // reads 10:01 when the clock says 10:02.
    EXPECT_TRUE(shown == now.toString(QStringLiteral("HH:mm")) || shown == now.addSecs(-60).toString(QStringLiteral("HH:mm")))
        << shown.toStdString();
}

TEST(UndoList, TimesKeepTheirFullStampAndShowTheDayWhenNotToday)
{
    const int32_t name = undoNameId("Typing");
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(undoTimeBase());
    const QDateTime yesterday = QDateTime(QDate::currentDate().addDays(-1), QTime(17, 5));
    // The stamp is negative if the base is later. The division then cuts toward zero: from
    // 17:05:00 to a base at 10:00:40 is 1015 minutes and 40 seconds, stamped as -1015, which leads
    // back to 17:05:40 and still shows 17:05.
    const int32_t yesterdayMinutes = int32_t((yesterday.toMSecsSinceEpoch() - undoTimeBase()) / 60000);
    UndoListModel model(std::make_shared<UndoModel>(
        std::vector<UndoModel::Row>{{name, 70000}, {name, yesterdayMinutes}, {name, 0}}));

    // Seventy thousand minutes is past 16 bits: the stamp must not wrap to 4464.
    const QDateTime later = base.addSecs(qint64(70000) * 60);
    // This stamp lies more than 48 days after the base, so the day is shown in front of the time.
    EXPECT_EQ(model.itemDetail(model.index(0)), later.toString(QStringLiteral("M-d HH:mm")));
    EXPECT_EQ(model.itemDetail(model.index(1)), yesterday.toString(QStringLiteral("M-d HH:mm")));
    EXPECT_EQ(model.itemDetail(model.index(1)).section(QLatin1Char(' '), 1), QStringLiteral("17:05"));
    // The day to compare with is passed in, so these two results do not depend on when the test
    // runs. The first pair also crosses a year.
    EXPECT_EQ(UndoModel::timeText(QDateTime(QDate(2026, 12, 31), QTime(17, 5)).toMSecsSinceEpoch(), QDate(2027, 1, 1)),
              QStringLiteral("12-31 17:05"));
    EXPECT_EQ(UndoModel::timeText(QDateTime(QDate(2027, 1, 1), QTime(17, 5)).toMSecsSinceEpoch(), QDate(2027, 1, 1)),
              QStringLiteral("17:05"));
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("Typing"));
    EXPECT_FALSE(model.data(model.index(0), Qt::ToolTipRole).isValid());
    // The model has three rows, so row 5 gives an invalid index, which must answer an empty value.
    EXPECT_FALSE(model.data(model.index(5)).isValid());
}
