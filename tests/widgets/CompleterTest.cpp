#include "widgets/Completer.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"

#include <QAbstractItemModel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window with a list-mode edit (with a history) and a second edit to move the focus to.
class CompleterTest : public ::testing::Test
{
protected:
    CompleterTest()
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new LineEdit;
        other = new LineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setCompleterButton(false);
        edit->items = {"alpha", "beta", "gamma"};
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([this] { return edit->hasFocus(); }));
    }

    // Opens the list the way the drop-down button does.
    Completer* open()
    {
        edit->completerButton()->click();
        Completer* completer = edit->completer();
        EXPECT_NE(completer, nullptr);
        if (completer) {
            EXPECT_TRUE(QTest::qWaitFor([completer] { return completer->isVisible(); }));
        }
        return completer;
    }

    QWidget window;
    LineEdit* edit = nullptr;
    LineEdit* other = nullptr;
};

} // namespace

TEST_F(CompleterTest, ButtonShowsTheItemsUnderTheEditAndHidingUnchecksIt)
{
    Completer* completer = open();
    ASSERT_NE(completer, nullptr);
    EXPECT_TRUE(edit->completerButton()->isChecked());
    ListView* view = completer->view();
    ASSERT_NE(view->model(), nullptr);
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "beta");
    EXPECT_EQ(completer->geometry().topLeft(), edit->mapToGlobal(QPoint(0, edit->height())));
    EXPECT_GE(completer->width(), edit->width());

    // The second click hides it again and drops the model.
    edit->completerButton()->click();
    EXPECT_FALSE(completer->isVisible());
    EXPECT_FALSE(edit->completerButton()->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([view] { return view->model() == nullptr; }));

    // No items: nothing opens.
    edit->items.clear();
    edit->completerButton()->click();
    EXPECT_FALSE(completer->isVisible());
}

TEST_F(CompleterTest, KeysInTheEditDriveTheListAndEscapeHidesIt)
{
    Completer* completer = open();
    ASSERT_NE(completer, nullptr);
    QSignalSpy tabs(completer, &Completer::tabPressed);
    QSignalSpy activated(completer, &Completer::activated);

    // Tab is the completer's: the focus stays in the edit.
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.first().first().toModelIndex().row(), 1);
    EXPECT_TRUE(edit->hasFocus());
    // Backtab moves up, wrapping from the first row to the last.
    QTest::keyClick(edit, Qt::Key_Backtab);
    QTest::keyClick(edit, Qt::Key_Backtab);
    EXPECT_EQ(completer->view()->currentIndex().row(), 2);
    EXPECT_TRUE(edit->hasFocus());

    // Return activates and the list closes; the text stays as it was.
    edit->setText("typed");
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([completer] { return !completer->isVisible(); }));
    EXPECT_EQ(edit->text(), "typed");

    completer = open();
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(completer->isVisible());
    EXPECT_FALSE(edit->completerButton()->isChecked());
}

TEST_F(CompleterTest, WidthChangeAndFocusLossHideButAHeightChangeDoesNot)
{
    Completer* completer = open();
    ASSERT_NE(completer, nullptr);
    edit->resize(edit->width(), edit->height() + 6);
    EXPECT_TRUE(completer->isVisible());
    edit->resize(edit->width() + 10, edit->height());
    EXPECT_FALSE(completer->isVisible());

    completer = open();
    other->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([completer] { return !completer->isVisible(); }));
    // Showing it twice at the same place changes nothing; hiding twice neither.
    edit->setFocus();
    completer = open();
    const QRect shown = completer->geometry();
    completer->popup(shown);
    EXPECT_EQ(completer->geometry(), shown);
    completer->hidePopup();
    completer->hidePopup();
    EXPECT_FALSE(completer->isVisible());
}
