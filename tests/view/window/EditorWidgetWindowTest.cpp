// The editor widget in a real window on an X server: typing, the real clipboard and selection,
// text copied from another widget, and drops change the document.
#include "document/Document.h"
#include "../EditorText.h"
#include "editor/EngineMessages.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/SciScrollbar.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Waits for the X server to hand over what another client (or this one) published.
bool clipboardSettles(QClipboard::Mode mode, const QString& expected)
{
    // Polls up to 100 times, 10 ms apart, so a missing text fails after about a second. The wait
    // runs the event loop, which the clipboard exchange needs.
    for (int i = 0; i < 100; ++i) {
        if (QApplication::clipboard()->text(mode) == expected)
            return true;
        QTest::qWait(10);
    }
    return false;
}

// A line edit above an editor in one active window, so that text can pass between two widgets.
// Both are children of the window and are deleted with it.
struct EditorWindow
{
    EditorWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit(&window);
        editor = new EngineEditBase(&window);
        layout->addWidget(line);
        layout->addWidget(editor);
        window.resize(500, 300);
        window.show();
        // EXPECT, because the ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    QWidget window;
    QLineEdit* line;
    EngineEditBase* editor;
};

} // namespace

TEST(EditorWidgetWindow, ShowsAFrameAndBothScrollBars)
{
    EditorWindow w;
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "a line of text\n";
    setText(w.editor, text);
    // The window is 500 pixels wide, so an extent of 5000 leaves plenty to scroll sideways.
    w.editor->send(Message::setScrollExtent, qlonglong(5000)); // a scroll width wider than the window
    // One pixel more in each direction makes a real resize; setting the same size again would send
    // no resize event.
    w.editor->resize(w.editor->size() + QSize(1, 1));
    QTest::qWait(50);
    EXPECT_GT(w.editor->frameWidth(), 0);
    EXPECT_TRUE(w.editor->verticalBar()->isVisible());
    EXPECT_TRUE(w.editor->horizontalBar()->isVisible());
    EXPECT_GT(w.editor->verticalBar()->maximum(), 0);
}

TEST(EditorWidgetWindow, TypingAndPastingTextCopiedFromALineEdit)
{
    EditorWindow w;
    w.editor->setFocus();
    QTest::keyClicks(w.editor, "abc");
    // Qt commonly uses Tab to move the focus, and the line edit could take it here. The editor
    // must insert a tab character instead.
    QTest::keyClick(w.editor, Qt::Key_Tab);
    EXPECT_EQ(textOf(w.editor), "abc\t");

    // The last character takes two bytes in UTF-8, so the paste also checks the conversion between
    // the clipboard's text and the document's bytes.
    w.line->setText(QString::fromUtf8("copied \xc3\xa9"));
    w.line->selectAll();
    w.line->copy();
    // Pasting before the clipboard holds this text could insert whatever was there earlier.
    ASSERT_TRUE(clipboardSettles(QClipboard::Clipboard, QString::fromUtf8("copied \xc3\xa9")));
    w.editor->send(Message::paste);
    EXPECT_EQ(textOf(w.editor), QString::fromUtf8("abc\tcopied \xc3\xa9"));
}

TEST(EditorWidgetWindow, CopiesReachTheX11ClipboardWithTheirFormats)
{
    EditorWindow w;
    setText(w.editor, "first\nsecond\n");
    w.editor->send(Message::selectRange, qlonglong(0), qlonglong(0)); // empty selection: a line copy
    w.editor->send(Message::copy);
    ASSERT_TRUE(clipboardSettles(QClipboard::Clipboard, "first\n"));
    // The clipboard owns this object, so it is examined before anything else is done with the
    // clipboard.
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(data, nullptr);
    // The plain text "first\n" could equally come from an ordinary selection; the mark for a line
    // copy has to travel in the mime data.
    EXPECT_TRUE(EngineQt::isLineCopy(data));
    // Pasting it back goes in as a whole line before the caret's line.
    w.editor->send(Message::selectRange, qlonglong(8), qlonglong(8));
    // Position 8 lies two characters into "second". An ordinary paste there would give
    // "sefirst\ncond"; a line copy goes in at the line's start, position 6, and leaves the word
    // whole.
    w.editor->send(Message::paste);
    EXPECT_EQ(textOf(w.editor), "first\nfirst\nsecond\n");
}

TEST(EditorWidgetWindow, TheSelectionClipboardTakesModestSelectionsOnly)
{
    EditorWindow w;
    ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
    EngineQt* engine = w.editor->engine();
    setText(w.editor, "select me please");
    // Characters 7 and 8 are "me"; the end position 9 is exclusive.
    w.editor->send(Message::selectRange, qlonglong(7), qlonglong(9));
    engine->ClaimSelection();
    ASSERT_TRUE(clipboardSettles(QClipboard::Selection, "me"));

    // Middle-click pastes the live selection where the pointer is.
    setText(w.editor, "0123456789");
    // The caret stands at 0 and the click goes to 5, so the result shows which of the two places
    // the paste.
    w.editor->send(Message::selectRange, qlonglong(0), qlonglong(0));
    const QPointF at = engine->LocationFromPosition(SelectionPosition(5));
    // Adding 1 after truncating x puts the click just inside character 5 rather than in the cell
    // before it; half a line height keeps it clear of the neighbouring rows.
    QTest::mouseClick(w.editor->viewport(), Qt::MiddleButton, Qt::NoModifier,
                      QPoint(int(at.x()) + 1, int(at.y() + engine->LineHeight() / 2)));
    EXPECT_EQ(textOf(w.editor), "01234me56789");

    // Above 16 MB nothing is published: no copy of a huge select-all.
    QByteArray big(int(EngineQt::MaxSelectionClaim) + 1024, 'x');
    setText(w.editor, big);
    w.editor->send(Message::selectAll); // select all
    engine->ClaimSelection();
    // A fixed wait, since the expected text is already there: polling for "me" would succeed at
    // once, before a wrong claim could arrive.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection), "me");
}

TEST(EditorWidgetWindow, DroppingTextChangesTheDocument)
{
    EditorWindow w;
    setText(w.editor, "left right");
    EngineQt* engine = w.editor->engine();
    const QPointF at = engine->LocationFromPosition(SelectionPosition(5));
    const QPoint point(int(at.x()) + 1, int(at.y() + engine->LineHeight() / 2));
    // The events keep a pointer to this object, so it must outlive both of them.
    QMimeData data;
    data.setText("middle ");
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event comes first, as in a real drag, and has to be accepted. sendEvent() returns
    // after the handlers have run, so no waiting is needed before the checks.
    QApplication::sendEvent(w.editor->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.editor->viewport(), &drop);
    // Position 5 is the start of "right", and the dropped text brings its own trailing blank.
    EXPECT_EQ(textOf(w.editor), "left middle right");
}
