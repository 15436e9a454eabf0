// Indentation by the shipped C/C++ rules in a real window: a new line after "{" puts the caret
// one indent in, typing "}" moves the brace back to the block's column, and Auto Format of a
// badly indented function re-indents it visibly as one undo step.
#include "LangWindow.h"
#include "editor/EngineMessages.h"

#include "document/UndoModel.h"

#include <memory>

using namespace LangWindow;

namespace {

// The caret and text helpers read the engine and document afresh on each call, so a settles()
// predicate that calls them sees the current state on each try.
struct IndentWindow : SchemeWindow
{
    IndentWindow() : SchemeWindow(QStringLiteral("C/C++")) {}
    // Hides the base's open(), which is not virtual: a call through a SchemeWindow reference would
    // load the text but leave the tab and indent settings untouched.
    void open(const QByteArray& text)
    {
        SchemeWindow::open(text);
        // Four spaces per indent, never tabs.
        document()->SetTabSize(4);
        document()->SetIndentSize(4);
        document()->useTabPosition = 0;
        settle();
    }
    QByteArray text() const { return document()->TextBytes(0, document()->Length()); }
    SelectionPosition caret() const { return engine()->selection().MainCaret(); }
    int64_t caretColumn() const
    {
        const SelectionPosition at = caret();
        return at.position - document()->LineStart(document()->LineFromPosition(at.position)) + at.virtualSpace;
    }
    int64_t caretLine() const { return document()->LineFromPosition(caret().position); }
    // Whether glyphs are painted in the cells of columns [first, last) of a document line.
    bool inkInColumns(const QImage& image, int64_t line, int first, int last) const
    {
        const double cell = engine()->AverageCharWidth();
        // The rectangle is inset by a pixel or two so that the edges of neighbouring glyphs don't
        // count. With a cell 8 wide, columns [4, 5) start 33 pixels after the text start and span
        // 6. top() takes a display line, so passing a document line holds only while nothing is
        // folded or wrapped.
        const QRect rect(int(engine()->TextStart() + first * cell) + 1, int(top(line)) + 2,
                         int((last - first) * cell) - 2, lineHeight() - 4);
        return dark(image, rect) > 0;
    }
    QString newestUndoStep() const
    {
        // The caller owns the model it gets here. Row 0 is read as the newest step, and an empty
        // history gives an empty string.
        std::unique_ptr<UndoModel> model(document()->UndoListModel(false));
        return model->rowCount() > 0 ? model->data(model->index(0, 0)).toString() : QString();
    }
};

} // namespace

TEST(IndentWindow, ANewLineAfterABraceIndentsAndAClosingBraceGoesBack)
{
    IndentWindow w;
    w.open("int f() {");
    w.edit->setSelection(w.document()->Length(), w.document()->Length());
    w.edit->editor()->setFocus();

    w.edit->newLine();
    ASSERT_TRUE(settles([&] { return w.caretLine() == 1 && w.caretColumn() == 4; }))
        << "line " << w.caretLine() << " column " << w.caretColumn();
    EXPECT_EQ(w.text(), "int f() {\n") << "the indentation waits for text";

    // The first typed character turns the four virtual columns into real spaces.
    QTest::keyClicks(w.edit->editor(), QStringLiteral("x();"));
    EXPECT_EQ(w.text(), "int f() {\n    x();");
    w.edit->newLine();
    ASSERT_TRUE(settles([&] { return w.caretLine() == 2 && w.caretColumn() == 4; })) << "the statement's column";
    QTest::keyClick(w.edit->editor(), '}');
    EXPECT_TRUE(settles([&] { return w.text() == "int f() {\n    x();\n}"; })) << w.text().toStdString();
    // Leftover virtual space would be added to the column, so 1 also shows that none remains.
    EXPECT_EQ(w.caretColumn(), 1) << "the caret stays after the brace";

    const QImage image = w.grab();
    EXPECT_TRUE(w.inkInColumns(image, 2, 0, 1)) << "the brace at column 0";
    EXPECT_FALSE(w.inkInColumns(image, 2, 1, 8));
    EXPECT_FALSE(w.inkInColumns(image, 1, 0, 4)) << "the statement's indentation";
    EXPECT_TRUE(w.inkInColumns(image, 1, 4, 5));
}

TEST(IndentWindow, AutoFormatReindentsASelectedFunctionAsOneUndoStep)
{
    IndentWindow w;
    // The inner lines start at columns 0, 8, 2 and 1, so the format has to both add and remove
    // blanks to reach 4, 4, 8 and 4.
    const QByteArray bad = "int f() {\n"
                           "x();\n"
                           "        if (a) {\n"
                           "  y();\n"
                           " }\n"
                           "}\n";
    w.open(bad);
    w.edit->send(Message::selectAll); // select all
    w.edit->formatSelection();
    EXPECT_EQ(w.text(), "int f() {\n"
                        "    x();\n"
                        "    if (a) {\n"
                        "        y();\n"
                        "    }\n"
                        "}\n");
    EXPECT_EQ(w.newestUndoStep(), QStringLiteral("Auto Format"));

    const QImage image = w.grab();
    EXPECT_FALSE(w.inkInColumns(image, 1, 0, 4));
    EXPECT_TRUE(w.inkInColumns(image, 1, 4, 5)) << "x at column 4";
    EXPECT_FALSE(w.inkInColumns(image, 3, 0, 8));
    EXPECT_TRUE(w.inkInColumns(image, 3, 8, 9)) << "y at column 8";

    // One step undoes the whole format.
    w.edit->send(Message::undo);
    // Four lines were changed, so a separate undo step per line would bring back only one of them
    // here.
    EXPECT_EQ(w.text(), bad);
}
