#include "EditorViewFixture.h"

namespace {

class EditorWindowCloseTest : public EditorViewFixture
{
};

} // namespace

// Closing the program's window with an edited file asks first: cancelling keeps the window and
// the edit, saving writes the file and lets the window close.
TEST_F(EditorWindowCloseTest, ClosingTheWindowAsksToSaveAnEditedFile)
{
    ASSERT_NE(kit, nullptr);
    MainWindow* window = findMainWindow(kit);
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QString path = file("edited.txt");
    EditorView* view = openNew(path, "kept\n");
    ASSERT_NE(view, nullptr);
    view->insert(0, QStringLiteral("new "));
    {
        MessageBoxAnswer answer(QMessageBox::Cancel);
        EXPECT_FALSE(window->close());
        ASSERT_EQ(answer.texts.size(), 1);
        EXPECT_TRUE(answer.texts.first().contains("Do you want to save your changes?"));
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(kit->views(QString(), false).size(), 1);
    EXPECT_EQ(readAll(path), "kept\n");
    {
        MessageBoxAnswer answer(QMessageBox::Save);
        EXPECT_TRUE(window->close());
        EXPECT_EQ(answer.texts.size(), 1);
    }
    EXPECT_EQ(readAll(path), "new kept\n");
}
