// The text widget in a real window: a failed save shows its error bar above the text, and the
// undo history list in a menu follows the pointer and undoes the groups clicked.
#include "support/Settles.h"
#include "view/EngineEditBase.h"
#include "view/TextEdit.h"
#include "view/UndoList.h"
#include "widgets/MessageBar.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Reads the whole text through the view's own range call, from 0 up to its length, so the check
// sees what the widget holds after the undo.
QString textOf(TextView& view)
{
    return view.subString(0, view.length());
}

} // namespace

TEST(TextViewWindow, AFailedSaveShowsItsBarAboveTheText)
{
    QTemporaryDir dir;
    // A plain file takes the place where the target path needs a folder. Saving to
    // "file/<b>x</b>.txt" therefore fails whoever runs the test, which a folder with restricted
    // permissions would not ensure.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = dir.filePath(QStringLiteral("file/<b>x</b>.txt"));

    TextEdit view;
    view.setReadOnlyMode(false);
    view.insert(0, QStringLiteral("unsaved"));
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // An empty result is how a failed save is told apart here.
    EXPECT_EQ(view.saveAs(bad), QString());
    auto* bar = view.findChild<MessageBar*>();
    ASSERT_NE(bar, nullptr);
    // The bar opens by animation, so its geometry means little until it has gained some height.
    ASSERT_TRUE(settles([&] { return bar->isVisible() && bar->height() > 10; })) << "the bar slides open";
    EXPECT_LE(bar->geometry().bottom(), view.editor()->geometry().top());
    QLabel* text = nullptr;
    // The bar also holds a label for its icon, named "IconLabel". The loop passes over that one to
    // reach the message.
    for (QLabel* label : bar->findChildren<QLabel*>()) {
        if (label->objectName() != QLatin1String("IconLabel"))
            text = label;
    }
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
    // With AutoText, Qt guesses the format from the content. The bold heading makes it rich text,
    // so the path has to arrive escaped: "<b>x</b>" must be stored as "&lt;b&gt;x&lt;/b&gt;" or
    // its tags would vanish into formatting.
    EXPECT_EQ(text->textFormat(), Qt::AutoText);
    EXPECT_TRUE(Qt::mightBeRichText(text->text()));
    EXPECT_TRUE(text->text().contains(QStringLiteral("<b>Save file failed!</b>")));
    EXPECT_TRUE(text->text().contains(bad.toHtmlEscaped())) << "the path reads as it is, not as markup";
    // A failed save must leave the text marked as unsaved, or it could be closed and lost.
    EXPECT_TRUE(view.isModified());
}

TEST(TextViewWindow, HoveringTheUndoListSelectsStepsAndAClickUndoesThem)
{
    TextEdit edit;
    edit.setReadOnlyMode(false);
    edit.resize(400, 200);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // Each insertion is wrapped in its own begin and end, giving five separate undo groups and the
    // text "OneTwoThreeFourFive".
    for (const char* name : {"One", "Two", "Three", "Four", "Five"}) {
        edit.beginUndoAction(name);
        edit.insert(edit.length(), QString::fromLatin1(name));
        edit.endUndoAction();
    }

    QMenu menu;
    menu.addAction(edit.undoList());
    menu.popup(edit.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    auto* list = menu.findChild<UndoList*>();
    auto* label = menu.findChild<QLabel*>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("Undo 1 Action"));
    auto* model = dynamic_cast<HtmlAbstractModel*>(list->model());
    ASSERT_NE(model, nullptr);
    // The newest group comes first, so row 0 is "Five" and row 4 would be "One".
    EXPECT_EQ(model->itemText(list->model()->index(0, 0)), QStringLiteral("Five"));
    EXPECT_FALSE(model->itemDetail(list->model()->index(0, 0)).isEmpty()) << "each group shows its time";

    // Row 3 is "Two". Selecting it takes in every newer row as well, which makes 3 + 1 = 4 steps.
    const QPoint fourth = list->visualRect(list->model()->index(3, 0)).center();
    ASSERT_TRUE(list->viewport()->rect().contains(fourth));
    // The pointer goes to the row on the X server; the list reads it back from there when the
    // move arrives (a pointer already resting there would send no move of its own).
    QCursor::setPos(list->viewport()->mapToGlobal(fourth));
    ASSERT_TRUE(settles([&] { return QCursor::pos() == list->viewport()->mapToGlobal(fourth); }));
    QMouseEvent move(QEvent::MouseMove, fourth, list->viewport()->mapToGlobal(fourth), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    ASSERT_TRUE(settles([&] { return label->text() == QStringLiteral("Undo 4 Actions"); })) << label->text().toStdString();
    EXPECT_EQ(list->selectedSteps(), 4);

    // Undoing Five, Four, Three and Two in that order leaves only the first insertion.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, fourth);
    EXPECT_EQ(textOf(edit), QStringLiteral("One")) << "four groups undone";
}
