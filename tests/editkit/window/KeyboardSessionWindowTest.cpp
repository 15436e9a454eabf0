// A person edits with the keyboard alone, in a real window: typing, the editing keys, the
// clipboard, undo, comments, find, go to line and save, and the same in command mode. The keys
// travel the program's path: application filter, kit window, keymap, action script, engine.
#include "editkit/ShippedKeysFixture.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace {

class KeyboardSessionWindowTest : public ShippedKeysFixture
{
protected:
    QWidget* keys() const { return view()->editor(); }

    // One key as a display delivers it: what the key posts (the indentation after Return, for
    // one) is handled before the next key arrives.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(keys(), key, modifiers);
        QCoreApplication::processEvents();
    }
    void type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClicks(keys(), QString(c));
            QCoreApplication::processEvents();
        }
    }

    // Answers the next prompt (go to line) the way a person does: text, then Return.
    void answerNextPrompt(const QString& answer)
    {
        auto* driver = new QTimer(window);
        driver->setInterval(10);
        QObject::connect(driver, &QTimer::timeout, driver, [driver, answer] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QLineEdit* edit = dialog ? dialog->findChild<QLineEdit*>() : nullptr;
            if (!edit || !edit->hasFocus())
                return;
            driver->stop();
            edit->selectAll();
            QTest::keyClicks(edit, answer);
            QTest::keyClick(edit, Qt::Key_Return);
            driver->deleteLater();
        });
        driver->start();
    }

    // In the search pane just opened: the word and Return select the match at [start, end), and
    // Escape hides the pane and gives the keys back to the text.
    void findInPane(const QString& word, qlonglong start, qlonglong end)
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return kit->isPaneVisible(QStringLiteral("FindPane")); }, 10000));
        QWidget* field = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QLineEdit*>(field), nullptr);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, word);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view()->selectionStartP() == start && view()->selectionEndP() == end; }, 10000));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([this] { return view()->editor()->hasFocus(); }, 10000));
    }

    // Saves with Ctrl+S and waits for the file to hold the document's text.
    QByteArray saveAndRead()
    {
        const QByteArray expected = text().toUtf8();
        press(Qt::Key_S, Qt::ControlModifier);
        if (!QTest::qWaitFor([&] { return fileBytes() == expected; }, 5000))
            ADD_FAILURE() << "the file does not hold the document's text";
        return fileBytes();
    }
};

} // namespace

TEST_F(KeyboardSessionWindowTest, WritesAFunctionWithKeysOnlyAndSavesExactlyWhatWasTyped)
{
    ASSERT_NE(openView(QStringLiteral("add.c"), "// notes\n"), nullptr);
    // The file says nothing of its indentation: four spaces, as a project would set it.
    view()->setUseTabPosition(Orsk::TextPosition(0));
    view()->setTabSize(4);
    view()->setIndentSize(4);

    // A function below the note, with Return indenting as the language says, a closing brace
    // going back, and a typo mended with Backspace.
    press(Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral("int add(int a, int bb"));
    press(Qt::Key_Backspace);
    type(QStringLiteral(") {"));
    press(Qt::Key_Return);
    type(QStringLiteral("return a + b;"));
    press(Qt::Key_Return);
    type(QStringLiteral("}"));
    press(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("// notes\nint add(int a, int b) {\n    return a + b;\n}\n"));

    // The note moves below the function: selected with Shift+End, cut, pasted at the end.
    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_End, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_X, Qt::ControlModifier);
    press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_V, Qt::ControlModifier);
    const QString moved = text();
    EXPECT_EQ(moved, QStringLiteral("int add(int a, int b) {\n    return a + b;\n}\n// notes\n"));

    // Undo takes the paste back, redo puts it back again.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(text().contains(QStringLiteral("// notes")));
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(text(), moved);

    // The return line is commented out: Up three times from the end, then the comment key.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(view()->caretLine(), 1);
    press(Qt::Key_Slash, Qt::ControlModifier);
    const QString commented = view()->lineText(1);
    EXPECT_TRUE(commented.contains(QStringLiteral("//"))) << commented.toStdString();
    EXPECT_TRUE(commented.contains(QStringLiteral("return a + b;")));

    // Ctrl+F opens the search pane.
    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(findInPane(QStringLiteral("add"), 4, 7));
    EXPECT_EQ(text(), QStringLiteral("int add(int a, int b) {\n") + commented + QStringLiteral("\n}\n// notes\n"))
        << "the search left the text alone";

    // Go to line moves the caret to line 1, column 5; Shift+Right selects "add", typed text
    // replaces it.
    answerNextPrompt(QStringLiteral("1:5"));
    press(Qt::Key_G, Qt::ControlModifier);
    // The focus goes back to the text when the prompt closes, as the window comes back.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return view()->editor()->hasFocus() && view()->hasFocus(); }, 10000));
    EXPECT_EQ(view()->caretLine(), 0);
    EXPECT_EQ(view()->caretPosition(), 4);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    type(QStringLiteral("sum"));
    press(Qt::Key_Home);
    press(Qt::Key_Delete);
    type(QStringLiteral("I"));

    EXPECT_EQ(saveAndRead(), QByteArray("Int sum(int a, int b) {\n") + commented.toUtf8() + QByteArray("\n}\n// notes\n"));

    // Ctrl+N opens an untitled view, which takes the keys.
    press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([this] { return view() && view()->url().isEmpty() && view()->isLoaded(); }, 5000));
}

TEST_F(KeyboardSessionWindowTest, EditsInCommandModeWithCountsAndOperators)
{
    ASSERT_NE(openView(QStringLiteral("list.txt"), "alpha beta gamma\none\ntwo\nthree\nfour\n"), nullptr);
    press(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(kit->keyMode(), 1);

    type(QStringLiteral("d2w"));
    EXPECT_EQ(text(), QStringLiteral("gamma\none\ntwo\nthree\nfour\n"));
    type(QStringLiteral("j3dd"));
    EXPECT_EQ(text(), QStringLiteral("gamma\nfour\n"));
    type(QStringLiteral("ggp"));
    EXPECT_EQ(text(), QStringLiteral("gamma\none\ntwo\nthree\nfour\n"));
    type(QStringLiteral("u"));
    EXPECT_EQ(text(), QStringLiteral("gamma\nfour\n"));
    // Keys that no command binds do nothing.
    type(QStringLiteral("Z"));
    EXPECT_EQ(text(), QStringLiteral("gamma\nfour\n"));

    // i returns to typing, Escape back to commands.
    type(QStringLiteral("ggjxi"));
    EXPECT_EQ(kit->keyMode(), 0);
    type(QStringLiteral("F"));
    EXPECT_EQ(text(), QStringLiteral("gamma\nFour\n"));
    press(Qt::Key_Escape);
    EXPECT_EQ(kit->keyMode(), 1);
    type(QStringLiteral("0x"));
    EXPECT_EQ(saveAndRead(), QByteArray("gamma\nour\n"));
}

// A match found in command mode is where the next command acts, as in modal editors: the caret
// goes to the match's start and nothing stays selected, so x takes its first character.
TEST_F(KeyboardSessionWindowTest, CommandModeActsFromTheStartOfTheMatchFound)
{
    ASSERT_NE(openView(QStringLiteral("find.txt"), "alpha gamma\nbeta gamma\n"), nullptr);
    press(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(kit->keyMode(), 1);

    type(QStringLiteral("/"));
    ASSERT_NO_FATAL_FAILURE(findInPane(QStringLiteral("gamma"), 6, 11));

    type(QStringLiteral("x"));
    EXPECT_EQ(text(), QStringLiteral("alpha amma\nbeta gamma\n"));
    // n finds the next one, and the count and operator forms start there too.
    type(QStringLiteral("n"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return view()->selectionStartP() == 16 && view()->selectionEndP() == 21; }, 10000));
    type(QStringLiteral("2x"));
    EXPECT_EQ(text(), QStringLiteral("alpha amma\nbeta mma\n"));
    EXPECT_EQ(view()->selectionStartP(), 16);
    EXPECT_EQ(view()->selectionEndP(), 16) << "a selection is left";
    EXPECT_EQ(saveAndRead(), QByteArray("alpha amma\nbeta mma\n"));
}

// Undo and redo in command mode put the caret on the change with nothing selected, so the next
// command acts on one character, as in modal editors.
TEST_F(KeyboardSessionWindowTest, CommandModeUndoAndRedoLeaveTheCaretOnTheChangeWithoutASelection)
{
    const QByteArray original = "first line\nsecond\nthird\n";
    ASSERT_NE(openView(QStringLiteral("undo.txt"), original), nullptr);
    press(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(kit->keyMode(), 1);

    const struct
    {
        const char* keys; // typed on line 2, column 3 of the original text; '^' is Ctrl+R
        const char* text;
        qlonglong caret;
    } cases[] = {
        {"dd", "first line\nthird\n", 11},
        {"ddu", "first line\nsecond\nthird\n", 11},
        {"ddux", "first line\necond\nthird\n", 11},
        {"xu", "first line\nsecond\nthird\n", 13},
        {"3xu", "first line\nsecond\nthird\n", 13},
        {"3xu^", "first line\nsed\nthird\n", 13},
        {"3xu^u", "first line\nsecond\nthird\n", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case undoes no further than its own keys.
        view()->replace(0, view()->length(), QString::fromUtf8(original));
        view()->setSelection(13, 13);
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '^')
                press(Qt::Key_R, Qt::ControlModifier);
            else
                type(QString(QLatin1Char(*k)));
        }
        EXPECT_EQ(text(), QString::fromUtf8(c.text));
        EXPECT_EQ(view()->selectionStartP(), c.caret);
        EXPECT_EQ(view()->selectionEndP(), c.caret) << "a selection is left";
    }
    // Saved, the window closes without asking.
    EXPECT_EQ(saveAndRead(), original);
}
