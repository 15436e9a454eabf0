// The input method's composition text: cells, rows, the cursor cell, painting and the widget's
// hand-over of input-method events.
#include "EditorWidgetFixture.h"
#include "PaintingFixture.h"
#include "editor/EngineMessages.h"

#include "theme/CharMetrics.h"
#include "theme/Theme.h"
#include "view/Preedit.h"

#include <QInputMethodEvent>
#include <QTextCharFormat>

TEST(Preedit, CellsRowsAndTheCursorCell)
{
    PaintingEngine p;
    Preedit& preedit = p.engine.preedit();
    // A character outside the Basic Multilingual Plane is one cell of two units.
    preedit.set(QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), {2, 0, 6, 11});
    ASSERT_EQ(preedit.cells().size(), 3u);
    EXPECT_EQ(preedit.cells()[1].text.size(), 2);
    EXPECT_EQ(preedit.cells()[1].attribute, 6); // the attribute of its last unit
    EXPECT_EQ(preedit.cells()[2].attribute, 11);
    preedit.setCursor(3);
    EXPECT_EQ(&preedit.cellAtCursor(), &preedit.cells()[1]);
    // Cursor 0 selects the last cell, so the candidate window follows the composition's end.
    preedit.setCursor(0);
    EXPECT_EQ(&preedit.cellAtCursor(), &preedit.cells()[2]);
    preedit.set(QString(), {});
    EXPECT_TRUE(preedit.cellAtCursor().text.isEmpty());
    EXPECT_EQ(preedit.cellAtCursor().attribute, 1);
    EXPECT_EQ(preedit.cellAtCursor().x, -1);
}

TEST(Preedit, RowsWrapAtTheWrapWidth)
{
    PaintingEngine p;
    Preedit& preedit = p.engine.preedit();
    const int cell = p.engine.viewStyle().theme()->defaultStyle()->metrics()->width(u'M');
    ASSERT_GT(cell, 0);
    // Cells 60 wide with a limit of 100: the second reaches the limit and stays on
    // row 0; the third starts row 1 at x 0.
    preedit.setXOrigin(0);
    preedit.setWrapWidth(cell * 100.0 / 60.0);
    preedit.set(QStringLiteral("MMM"), {});
    ASSERT_EQ(preedit.cells().size(), 3u);
    EXPECT_EQ(preedit.cells()[1].row, 0);
    EXPECT_EQ(preedit.cells()[1].x, cell);
    EXPECT_EQ(preedit.cells()[2].row, 1);
    EXPECT_EQ(preedit.cells()[2].x, 0);
    preedit.setWrapWidth(-1);
    preedit.layout();
    EXPECT_EQ(preedit.cells()[2].row, 0);
}

TEST(Preedit, ComposedTextIsPaintedAtTheCaretWithItsCursorAndRowsBelowTheText)
{
    PaintingEngine p;
    p.setText("abc");
    p.engine.SetEmptySelection(SelectionPosition(3));
    Preedit& preedit = p.engine.preedit();
    preedit.setWrapWidth(2 * p.space());
    preedit.set(QString::fromUtf8("\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88"), {2, 2, 2, 2, 2});
    preedit.setCursor(5);
    ASSERT_EQ(preedit.lastRow(), 2);
    const QImage image = p.paint();
    const QColor text = ViewTheme::foreground("text.default");
    // Row 0 at the caret on the last line, rows 1 and 2 below the text.
    EXPECT_EQ(pixel(image, p.x(3) + 2, p.middle(0)), text) << name(pixel(image, p.x(3) + 2, p.middle(0)));
    EXPECT_EQ(pixel(image, 3, p.middle(1)), text);
    EXPECT_EQ(pixel(image, 3, p.middle(2)), text);
    EXPECT_EQ(pixel(image, 3, p.middle(3)), ViewTheme::background("text.default"));
}

TEST(Preedit, TheWidgetHandsOverInputMethodTextAndAnEmptyPreeditClearsTheFlag)
{
    TestEditor editor;
    editor.resize(400, 200);
    QList<QInputMethodEvent::Attribute> attributes;
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, 0, 2, underline);
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 1, 1, QVariant());
    QInputMethodEvent composing(QStringLiteral("ni"), attributes);
    QCoreApplication::sendEvent(&editor, &composing);
    Preedit& preedit = editor.engine()->preedit();
    ASSERT_EQ(preedit.cells().size(), 2u);
    EXPECT_EQ(preedit.cells()[0].attribute, 2);
    EXPECT_EQ(preedit.cursor(), 1);
    EXPECT_TRUE(editor.send(Message::isComposing).toBool());
    EXPECT_TRUE(editor.inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("\xE4\xBD\xA0"));
    QCoreApplication::sendEvent(&editor, &commit);
    EXPECT_FALSE(editor.send(Message::isComposing).toBool());
    EXPECT_FALSE(preedit.isActive());
}
