/*
 * Checks the editor widget and its engine together, from the outside: messages, keys, wheel,
 * drops, input methods, focus, timers, scroll bars, painting and the completion list. Most tests
 * build a watcher with its editor, set a text and a selection, send a Qt event or call the engine
 * directly, then compare the text, the engine's state or the recorded calls. Events are sent by
 * hand, so they arrive at once, while repaints and the watcher's drain wait in the event queue.
 * Tests that depend on those therefore process events first, and clear what showing the widget
 * left behind before they measure.
 */
#include "EditorWidgetFixture.h"
#include "EditorText.h"
#include "support/PaintCount.h"
#include "editor/EngineMessages.h"

#include "document/CompletionList.h"
#include "editor/CompletionListRef.h"
#include "editor/EngineEvents.h"
#include "view/LinePainter.h"
#include "view/SciScrollbar.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The viewport point of a document position.
QPoint pointAt(EngineEditBase* editor, int64_t position)
{
    // The location is the top left of the character, so one pixel right and half a line down lands
    // inside it and not on an edge.
    const QPointF at = editor->engine()->LocationFromPosition(SelectionPosition(position));
    return QPoint(int(at.x()) + 1, int(at.y() + editor->engine()->LineHeight() / 2));
}

bool sendKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers, const QString& text = QString())
{
    // Qt offers an ignored key to the parent widgets too, so a false result means that neither the
    // editor nor the watcher took it.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// Shows the editor at a size over 300 copies of a line, painted once.
void showLines(RecordingEditWatcher& watcher, const QByteArray& line, QSize size)
{
    // The text goes in before the widget is shown, so the first paint already has all the lines to
    // scroll over.
    setText(watcher.editor, line.repeated(300));
    watcher.editor->resize(size);
    watcher.show();
    QCoreApplication::processEvents();
}

} // namespace

// Covers the ways into the engine: the send method, the direct-call function, and what a caller
// sees when a message throws.
TEST(EngineEditBase, SendReachesTheEngineAndAFailureLeavesAStatus)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    EXPECT_EQ(editor->watcher(), &watcher);
    EXPECT_EQ(editor->verticalScrollBar(), editor->verticalBar());
    EXPECT_EQ(editor->horizontalScrollBar(), editor->horizontalBar());
    EXPECT_FALSE(editor->send(Message::bufferedDraw).toBool()) << "the engine draws straight on the viewport";

    setText(editor, "hello");
    EXPECT_EQ(editor->send(Message::length).toLongLong(), 5);
    // The engine's address travels as an integer inside the variant, so it is compared as one.
    EXPECT_EQ(editor->send(Message::directObject).toULongLong(),
              qulonglong(reinterpret_cast<quintptr>(editor->engine())));

    // The direct-call function runs the same entry on the engine it is given.
    using DirectCall = void (*)(QVariant*, EngineQt*, int, const QVariant*, const QVariant*);
    // The integer is turned back into a function pointer, so the parameter order above must match
    // the engine's function exactly; the compiler cannot check it.
    auto direct = reinterpret_cast<DirectCall>(quintptr(editor->send(Message::directFunction).toULongLong()));
    QVariant answer;
    // Both parameters may be null for this message, which answers 5 like the length message above.
    direct(&answer, editor->engine(), 2006, nullptr, nullptr);
    EXPECT_EQ(answer.toLongLong(), 5);

    // Running out of memory leaves status 2 and another exception status 1.
    const struct
    {
        int message;
        int status;
    } failures[] = {{TestEngine::OutOfMemoryMessage, 2}, {TestEngine::FailingMessage, 1}};
    for (const auto& f : failures) {
        // Reset for each case, so a status left by the previous failure cannot pass for this one.
        editor->engine()->setFailureStatus(0);
        const QVariant result = editor->send(f.message);
        // The exception stays inside the send, and the caller gets an integer zero, not an invalid
        // variant.
        EXPECT_EQ(result.type(), QVariant::Int);
        EXPECT_EQ(result.toInt(), 0);
        EXPECT_EQ(editor->engine()->failureStatus(), f.status) << f.message;
    }
}

TEST(EngineEditBase, Message2400FocusesTheEditor)
{
    RecordingEditWatcher watcher;
    auto* other = new QWidget(&watcher);
    other->setFocusPolicy(Qt::StrongFocus);
    watcher.show();
    // Focus starts elsewhere, so the message has something to change.
    other->setFocus();
    const QVariant result = watcher.editor->send(Message::grabFocus);
    EXPECT_EQ(result.type(), QVariant::Int);
    EXPECT_EQ(result.toInt(), 0);
    // Asks the window for its focus child, which is known even when the window is not active;
    // hasFocus would also need activation.
    EXPECT_EQ(watcher.focusWidget(), watcher.editor);
}

TEST(EngineEditBase, KeysTypeTextAndLeaveCommandsToTheWindow)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    // Ctrl or Alt alone marks a command and the key is left to the window, but both together are
    // AltGr and type their text. Control characters and keys without text insert nothing.
    const struct
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool accepted;
        QString after; // the document after the key, from "x" with the caret at its end
    } cases[] = {
        {"tab", Qt::Key_Tab, Qt::NoModifier, "\t", true, "x\t"},
        {"ctrl+tab", Qt::Key_Tab, Qt::ControlModifier, "\t", false, "x"},
        {"alt+tab", Qt::Key_Tab, Qt::AltModifier, "\t", false, "x"},
        {"ctrl+backtab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "", false, "x"},
        {"printable", Qt::Key_A, Qt::NoModifier, "a", true, "xa"},
        {"non-ASCII", Qt::Key_unknown, Qt::NoModifier, "\u00e4", true, "x\u00e4"},
        {"altgr", Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, "\u20ac", true, "x\u20ac"},
        {"ctrl alone", Qt::Key_A, Qt::ControlModifier, "a", false, "x"},
        {"alt alone", Qt::Key_A, Qt::AltModifier, "a", false, "x"},
        {"arrow", Qt::Key_Left, Qt::NoModifier, "", false, "x"},
        {"control character", Qt::Key_Escape, Qt::NoModifier, "\x1b", false, "x"},
        {"meta", Qt::Key_A, Qt::MetaModifier, "a", false, "x"},
    };
    for (const auto& c : cases) {
        // The editor is shared by the cases, so each one starts from the same text.
        setText(editor, "x");
        editor->send(Message::selectRange, qlonglong(1), qlonglong(1)); // caret to the end
        int pressed = 0;
        QObject::connect(editor, &EngineEditBase::keyPressed, editor, [&] { ++pressed; });
        // The signal is expected once for each key, also for those the editor does not accept.
        EXPECT_EQ(sendKey(editor, c.key, c.modifiers, c.text), c.accepted) << c.name;
        EXPECT_EQ(textOf(editor), c.after) << c.name;
        EXPECT_EQ(pressed, 1) << c.name;
        // The lambda refers to this round's counter, so it must be gone before the next round,
        // when that counter no longer exists.
        QObject::disconnect(editor, &EngineEditBase::keyPressed, editor, nullptr);
    }
}

TEST(EngineEditBase, ShiftTabAndBacktabSendTheBackTabCommand)
{
    // Shift+Tab can arrive as Tab with Shift or as Backtab, with or without the modifier; the
    // three forms must act alike.
    for (const auto& key : {std::make_pair(Qt::Key_Tab, Qt::ShiftModifier), std::make_pair(Qt::Key_Backtab, Qt::ShiftModifier),
                            std::make_pair(Qt::Key_Backtab, Qt::NoModifier)}) {
        RecordingEditWatcher watcher;
        TestEditor* editor = watcher.editor;
        setText(editor, "\t\tx");
        // The caret stands after both tabs, inside the indentation.
        editor->send(Message::selectRange, qlonglong(2), qlonglong(2));
        EXPECT_TRUE(sendKey(editor, key.first, Qt::KeyboardModifiers(key.second)));
        // The back-tab command removes one indentation level, as message 2328 does.
        RecordingEditWatcher reference;
        setText(reference.editor, "\t\tx");
        reference.editor->send(Message::selectRange, qlonglong(2), qlonglong(2));
        reference.editor->send(Message::cancelKeyCommand);
        EXPECT_EQ(textOf(editor), textOf(reference.editor));
        // Equal texts alone would also pass if neither editor had changed anything.
        EXPECT_NE(textOf(editor), QString("\t\tx"));
    }
}

// Only a positive delta zooms in; zero takes the same way as a negative one.
TEST(EngineEditBase, CtrlWheelZoomsOutOnAZeroDelta)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    const int before = editor->send(Message::zoomFactor).toInt();
    for (const auto& c : {std::make_pair(120, 1), std::make_pair(0, -1), std::make_pair(-120, -1)}) {
        // Read again for each step because the zoom adds up: the deltas 120, 0 and -120 give +1,
        // -1 and -1, ending one below the start.
        const int zoom = editor->send(Message::zoomFactor).toInt();
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, c.first), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        // In a scroll area the wheel event goes to the viewport, not to the frame around it.
        QApplication::sendEvent(editor->viewport(), &wheel);
        EXPECT_EQ(editor->send(Message::zoomFactor).toInt() - zoom, c.second) << c.first;
    }
    Q_UNUSED(before);
}

TEST(EngineEditBase, AnAbandonedPaintPaintsAgainAndSchedulesOneUpdate)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    setText(editor, "one\ntwo\nthree\n");
    watcher.showSized(300, 200);
    LinePainter& painter = editor->engine()->linePainter();
    // Forgets the lines of the first paints, so that what is found later comes from the repeated
    // pass.
    painter.linesPainted.clear();
    // Several rounds, because handling one event can queue another; no update may be left over
    // when counting starts.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    PaintCount counter(editor->viewport());
    editor->testEngine()->abandonNextPaint = true;
    // A repaint runs at once, so the abandoned pass and its repetition are both over when it
    // returns.
    editor->viewport()->repaint();
    EXPECT_FALSE(editor->testEngine()->abandonNextPaint);
    EXPECT_FALSE(painter.linesPainted.empty()) << "the second pass painted the lines";
    EXPECT_EQ(editor->engine()->paintState(), 0);
    // Both passes belong to one paint event, so the count is 1 and not 2.
    EXPECT_EQ(counter.paints, 1);
    // Lets the scheduled update arrive, and any further one that it might wrongly cause.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 2) << "one more update was scheduled, and only one";
    // Without abandoning, a paint schedules nothing.
    editor->viewport()->repaint();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // One abandoned paint, its one follow-up and this plain repaint make 3.
    EXPECT_EQ(counter.paints, 3);
}

TEST(EngineEditBase, ResizingReportsOnlyTheDimensionThatChanged)
{
    // From 300 by 200, a new height sets 0x4, a new width 0x8, and both together 0xC.
    const struct
    {
        QSize to;
        uint32_t reasons;
    } cases[] = {{QSize(300, 260), 0x4}, {QSize(340, 200), 0x8}, {QSize(340, 260), 0xC}};
    for (const auto& c : cases) {
        // A new editor for each case, so reasons do not pile up from one size to the next.
        RecordingEditWatcher watcher;
        TestEditor* editor = watcher.editor;
        editor->resize(300, 200);
        watcher.show();
        QCoreApplication::processEvents();
        editor->engine()->PostContainerChange(); // forget what showing collected
        editor->resize(c.to);
        // The mask leaves out reasons that have nothing to do with the size.
        EXPECT_EQ(editor->engine()->pendingContainerChanges() & 0xC, c.reasons) << c.to.width() << "x" << c.to.height();
    }
}

// The result of a drop matters as much as the text: a drag source deletes its text when it is told
// that a move succeeded.
TEST(EngineEditBase, DropsInsertTextAndNeverMoveWhatCannotBeTaken)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    watcher.showSized(400, 200);
    // Qt delivers a drop to the widget that took the drag's entry, as a real drag does.
    auto drop = [&](QMimeData& data, int64_t position, Qt::DropAction action) {
        const QPoint at = pointAt(editor, position);
        QDragEnterEvent enter(at, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &enter);
        QDropEvent event(at, action, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(editor->viewport(), &event);
        // Both conditions count, since an accepted event whose action is ignore still means that
        // nothing was taken.
        return event.isAccepted() && event.dropAction() != Qt::IgnoreAction;
    };

    // Files are left to the window, even with text beside them.
    setText(editor, "abcdef");
    QMimeData files;
    files.setText("ignored");
    files.setUrls({QUrl::fromLocalFile("/tmp/x.txt")});
    // Refused although a text is present, so "ignored" must not show up in the document.
    EXPECT_FALSE(drop(files, 2, Qt::CopyAction));
    EXPECT_EQ(textOf(editor), "abcdef");

    QMimeData text;
    text.setText("XY");
    EXPECT_TRUE(drop(text, 2, Qt::CopyAction));
    // Position 2 lies between "b" and "c", so the text goes in there and nothing is replaced.
    EXPECT_EQ(textOf(editor), "abXYcdef");

    // A move of this editor's own selection onto a place inside it is refused.
    setText(editor, "abcdefgh");
    editor->send(Message::selectRange, qlonglong(2), qlonglong(6)); // select "cdef"
    // With this state set the engine takes the drop for its own drag; without it the same data
    // would be text from elsewhere.
    editor->engine()->setDragState(2);
    QMimeData own;
    own.setText("cdef");
    // Position 4 is inside the selection from 2 to 6.
    EXPECT_FALSE(drop(own, 4, Qt::MoveAction));
    EXPECT_EQ(textOf(editor), "abcdefgh");
    // Ends the pretended drag, so the refusal below is due to the read-only state alone.
    editor->engine()->setDragState(0);

    // A read-only editor takes nothing, so the drag source must not delete its text.
    editor->send(Message::setDocumentReadOnly, true);
    EXPECT_FALSE(drop(text, 1, Qt::MoveAction));
    EXPECT_EQ(textOf(editor), "abcdefgh");
    editor->send(Message::setDocumentReadOnly, false);
}

// The source text goes only if the drag ended as a move and the drop was somewhere else; then
// positions 2 to 6 are removed and "abgh" stays.
TEST(EngineEditBase, ADragEndingAsACopyLeavesTheSourceAndAMoveDeletesIt)
{
    const struct
    {
        Qt::DropAction result;
        bool droppedHere;
        const char* after;
    } cases[] = {
        {Qt::CopyAction, false, "abcdefgh"},
        {Qt::IgnoreAction, false, "abcdefgh"},
        {Qt::MoveAction, false, "abgh"},
        {Qt::MoveAction, true, "abcdefgh"}, // the drop here already moved it
    };
    for (const auto& c : cases) {
        RecordingEditWatcher watcher;
        TestEditor* editor = watcher.editor;
        setText(editor, "abcdefgh");
        editor->send(Message::selectRange, qlonglong(2), qlonglong(6));
        editor->engine()->setDragState(2);
        // Still pending means that no drop in this editor has dealt with the text; a drop here
        // clears it, and deleting again would lose text.
        editor->engine()->setDragOutPending(!c.droppedHere);
        editor->engine()->finishDrag(c.result);
        EXPECT_EQ(textOf(editor), c.after) << int(c.result) << c.droppedHere;
        // Whatever the result, the drag state and the drop position are reset, so nothing of this
        // drag reaches the next one.
        EXPECT_EQ(editor->engine()->dragState(), 0);
        EXPECT_FALSE(editor->engine()->dragPosition().IsValid());
    }
}

// The document counts bytes of UTF-8 while Qt's input methods count UTF-16 units, so each offset
// has to be converted on the way out.
TEST(EngineEditBase, InputMethodSeesUtf16OffsetsAndCommitsText)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    setText(editor, "\xc3\xa4\xc3\xb6x"); // "äöx"
    editor->send(Message::selectRange, qlonglong(4), qlonglong(4));      // after "äö"
    // Byte 4 follows two characters of two bytes each, which makes offset 2.
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImAnchorPosition).toInt(), 2);
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImSurroundingText).toString(), QString::fromUtf8("\xc3\xa4\xc3\xb6x"));
    editor->send(Message::selectRange, qlonglong(0), qlonglong(4));
    EXPECT_EQ(editor->inputMethodQuery(Qt::ImCurrentSelection).toString(), QString::fromUtf8("\xc3\xa4\xc3\xb6"));
    // A query the editor does not answer gives an invalid variant.
    EXPECT_FALSE(editor->inputMethodQuery(Qt::ImHints).isValid());

    // A long line: the window is 256 bytes each side, cut at characters.
    QByteArray longText;
    for (int i = 0; i < 200; ++i)
        longText += "\xc3\xa4"; // 400 bytes, 200 characters
    setText(editor, longText);
    // Byte 300 is character 150. The window begins at byte 44, which is 128 characters before the
    // caret, and the 100 bytes after the caret add 50 more.
    editor->send(Message::selectRange, qlonglong(300), qlonglong(300));
    const int cursor = editor->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const QString surrounding = editor->inputMethodQuery(Qt::ImSurroundingText).toString();
    // The cursor counts from the start of the returned window, not of the line, so it is 128 and
    // not 150.
    EXPECT_EQ(cursor, 128) << "256 bytes of two-byte characters before the caret";
    EXPECT_EQ(surrounding.size(), 128 + 50);

    setText(editor, "ab");
    editor->send(Message::selectRange, qlonglong(2), qlonglong(2));
    QInputMethodEvent commit;
    // The first character is two UTF-16 units but four bytes; handling the units one by one would
    // break it.
    commit.setCommitString(QString::fromUtf8("\xf0\x9f\x98\x80\xc3\xa9")); // a surrogate pair and "é"
    QApplication::sendEvent(editor, &commit);
    EXPECT_EQ(textOf(editor), QString::fromUtf8("ab\xf0\x9f\x98\x80\xc3\xa9"));

    editor->send(Message::setDocumentReadOnly, true);
    QInputMethodEvent refused;
    refused.setCommitString("z");
    QApplication::sendEvent(editor, &refused);
    // A commit to a read-only document leaves the text as it was.
    EXPECT_EQ(textOf(editor), QString::fromUtf8("ab\xf0\x9f\x98\x80\xc3\xa9"));
}

TEST(EngineEditBase, FocusInTellsTheWatcherAtOnce)
{
    RecordingEditWatcher watcher;
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(watcher.editor, &in);
    // No drain runs before this, so the call was made while the event was handled. An empty list
    // would give an empty string here and fail the comparison.
    EXPECT_EQ(watcher.takeCalls().value(0), "containerChanged 20");
    EXPECT_TRUE(watcher.editor->engine()->HasFocus());
}

TEST(EngineEditBase, TimersAreMadeOnceAndGoWhenStopped)
{
    RecordingEditWatcher watcher;
    EngineQt* engine = watcher.editor->engine();
    // Starts from a known state, whatever building the editor has started.
    engine->SetIdle(false);
    EXPECT_TRUE(engine->SetIdle(true));
    QTimer* first = engine->idleTimer();
    ASSERT_NE(first, nullptr);
    // Asking again still answers true but must keep the running timer.
    EXPECT_TRUE(engine->SetIdle(true));
    EXPECT_EQ(engine->idleTimer(), first) << "one timer";
    // A zero interval fires as soon as the event loop has nothing else to do.
    EXPECT_EQ(first->interval(), 0);
    engine->SetIdle(false);
    EXPECT_FALSE(engine->isIdling());

    engine->SetTicking(false);
    EXPECT_FALSE(engine->isTicking());
    engine->SetTicking(false); // nothing running: nothing happens
    engine->SetTicking(true);
    EXPECT_TRUE(engine->isTicking());
    // Stops the ticking that is still running; the idle timer is already off and must stay so.
    engine->StopActivity();
    EXPECT_FALSE(engine->isTicking());
    EXPECT_FALSE(engine->isIdling());
}

TEST(EngineEditBase, ScrollBarHooksFollowThePolicies)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    EngineQt* engine = editor->engine();
    // The hooks name the bars by number: 1 is the horizontal one and 0 the vertical one.
    EXPECT_EQ(engine->ScrollBarObject(1), editor->horizontalBar());
    EXPECT_EQ(engine->ScrollBarObject(0), editor->verticalBar());
    // Hiding sets the policy to always off, and showing goes back to automatic, so the bar still
    // appears only when needed.
    engine->SetScrollBarVisible(1, false);
    EXPECT_EQ(editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(engine->IsScrollBarAuto(1));
    EXPECT_FALSE(engine->IsScrollBarVisible(1));
    engine->SetScrollBarVisible(1, true);
    EXPECT_TRUE(engine->IsScrollBarAuto(1));
    // Kept for comparison because measuring the span may change the policy for a moment.
    const Qt::ScrollBarPolicy before = editor->verticalScrollBarPolicy();
    EXPECT_GT(engine->VerticalScrollSpan(), 0);
    EXPECT_EQ(editor->verticalScrollBarPolicy(), before) << "measuring restores the policy";
    engine->RestartScrollMarks();
    EXPECT_TRUE(editor->verticalBar()->marksTimer()->isActive());
}

TEST(EngineEditBase, TheMessageEntryIsNeitherASlotNorInvokable)
{
    // Scripts reach Qt objects through their meta-objects: the engine's addresses (2184, 2185)
    // must not be one call away from them.
    for (const QMetaObject* meta : {&EngineEditBase::staticMetaObject, &EngineQt::staticMetaObject}) {
        // The count includes inherited methods, so a base class cannot expose one of the names
        // either.
        for (int i = 0; i < meta->methodCount(); ++i) {
            // The bare name has no parameter list, so every overload is caught.
            const QByteArray name = meta->method(i).name();
            EXPECT_NE(name, "send") << meta->className();
            EXPECT_NE(name, "message") << meta->className();
            EXPECT_NE(name, "WndProc") << meta->className();
        }
    }
}


TEST(EngineEditBase, TheVerticalBarPaintsTheEnginesMarksAndRefetchesAfterAResize)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    QByteArray text;
    // 300 lines are far more than the height of 200 can show, so the vertical bar is needed.
    for (int i = 0; i < 300; ++i)
        text += "line\n";
    setText(editor, text);
    watcher.showSized(300, 200);
    SciScrollbar* bar = editor->verticalBar();
    ASSERT_TRUE(bar->isVisible());
    // Paints at once, which makes the bar fetch its marks before the next check.
    bar->repaint();
    EXPECT_FALSE(bar->marks().isNull()) << "fetched with message 30011 on the first paint";
    // The image is as high as the groove in whole pixels, so marks line up with the bar.
    EXPECT_EQ(bar->marks().height(), int(bar->grooveRect().height()));
    // Stopped first, so a timer found active below can only have been started by the resize.
    bar->marksTimer()->stop();
    editor->resize(300, 240);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->marksTimer()->isActive());
    // The marks are fetched after a delay and not with each resize event.
    EXPECT_EQ(bar->marksTimer()->interval(), SciScrollbar::MarksDelay);
}

TEST(EngineEditBase, MovingTheBarsScrollsTheTextAndReportsIt)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    showLines(watcher, "a fairly long line of text to scroll sideways\n", QSize(200, 150));
    // Makes the horizontal range wide enough for the value 30 set further down.
    editor->send(Message::setScrollExtent, qlonglong(2000));
    QList<std::pair<qlonglong, qlonglong>> vertical;
    QObject::connect(editor, &EngineEditBase::verticalScrolled, editor,
                     [&](qlonglong value, qlonglong old) { vertical.append({value, old}); });
    editor->verticalBar()->setValue(40);
    EXPECT_EQ(editor->engine()->TopLine(), 40);
    editor->verticalBar()->setValue(38);
    EXPECT_EQ(editor->engine()->TopLine(), 38);
    // Each pair holds the new value and then the old one, so the second move reports 40 as where
    // it came from.
    EXPECT_EQ(vertical, (QList<std::pair<qlonglong, qlonglong>>{{40, 0}, {38, 40}}));
    EXPECT_FALSE(editor->engine()->farJump()) << "cleared after the scroll";

    // Empties the pending reasons, so the bit tested below comes from the sideways scroll.
    editor->engine()->PostContainerChange();
    editor->horizontalBar()->setValue(30);
    EXPECT_EQ(editor->engine()->XOffset(), 30);
    EXPECT_EQ(editor->engine()->pendingContainerChanges() & 0x1, 0x1u);
    // The engine scrolling itself moves the bar once, not the text twice.
    editor->engine()->ScrollTo(10);
    // Bar and text agree on 10; had the bar's change been applied as a second scroll, the top line
    // would be off.
    EXPECT_EQ(editor->verticalBar()->value(), 10);
    EXPECT_EQ(editor->engine()->TopLine(), 10);
}

TEST(EngineEditBase, AContextMenuOutsideTheSelectionMovesTheCaretThere)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    setText(editor, "abcdefghij");
    watcher.showSized(300, 100);
    editor->send(Message::selectRange, qlonglong(2), qlonglong(6));
    // Position 4 lies within the selection from 2 to 6.
    QContextMenuEvent inside(QContextMenuEvent::Mouse, pointAt(editor, 4));
    QApplication::sendEvent(editor->viewport(), &inside);
    EXPECT_FALSE(inside.isAccepted()) << "left to the enclosing view";
    // A reference, so the later checks see the selection as it is after the second event.
    const Selection& selection = editor->engine()->selection();
    EXPECT_EQ(selection.Main().Start().Position(), 2) << "the selection stays";
    EXPECT_EQ(selection.Main().End().Position(), 6);
    QContextMenuEvent outside(QContextMenuEvent::Mouse, pointAt(editor, 8));
    QApplication::sendEvent(editor->viewport(), &outside);
    // Start and end are both 8: the old selection is gone and only a caret is left.
    EXPECT_EQ(selection.Main().Start().Position(), 8);
    EXPECT_EQ(selection.Main().End().Position(), 8);
}

// The distance must be exceeded on one axis. With a distance of 10, moving 10 pixels does not
// start a drag and 11 does; 10.9 does not, as the fraction is dropped, and 10 on both axes does
// not, as they are not added up.
TEST(EngineEditBase, ADragStartsOnlyBeyondTheSystemDistance)
{
    RecordingEditWatcher watcher;
    const int d = QApplication::startDragDistance();
    const struct
    {
        QPointF to;
        bool starts;
    } cases[] = {{QPointF(10 + d, 10), false},       {QPointF(10 + d + 1, 10), true},
                 {QPointF(10, 10 - d - 1), true},    {QPointF(10 + d + 0.9, 10), false},
                 {QPointF(10 - d, 10 + d), false}};
    for (const auto& c : cases)
        EXPECT_EQ(watcher.editor->engine()->DragThreshold(QPointF(10, 10), c.to), c.starts) << c.to.x() << "," << c.to.y();
}

TEST(EngineEditBase, AKeyPressEndsAReportedHover)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    EngineQt* engine = editor->engine();
    setText(editor, "hover over me");
    editor->send(Message::setHoverDelayMs, 100);
    // The one is widened before shifting, because an int could not hold the higher bits.
    for (const int type : {1019, 1020})
        editor->send(Message::subscribeEvents, qulonglong(1) << NotificationBit::ofEventType(type));
    // The engine is called directly, so the point is known exactly and no real pointer is
    // involved.
    engine->MouseMove(QPointF(30, 5), 0);
    // Time passes by ticks here; three of them are enough for the delay of 100 to run out.
    for (int i = 0; i < 3; ++i)
        engine->Tick();
    watcher.drain();
    // Hover calls are queued, so they appear only after the drain, and the filter skips other
    // calls recorded with them.
    EXPECT_EQ(watcher.takeCalls().filter("hover"), QStringList{"hoverEnter 30,5"});
    sendKey(editor, Qt::Key_Left, Qt::NoModifier);
    watcher.drain();
    // The leave names the point where the hover began.
    EXPECT_EQ(watcher.takeCalls().filter("hover"), QStringList{"hoverLeave 30,5"});
    // No new hover starts until the pointer moves again.
    for (int i = 0; i < 3; ++i)
        engine->Tick();
    watcher.drain();
    EXPECT_TRUE(watcher.takeCalls().filter("hover").isEmpty());
}

// The list is placed by its word and not by the window, so it has to move with the text and close
// once the word is out of sight.
TEST(EngineEditBase, AnOpenCompletionListFollowsTheScrolledText)
{
    RecordingEditWatcher watcher;
    TestEditor* editor = watcher.editor;
    showLines(watcher, "word\n", QSize(300, 200));
    EngineQt* engine = editor->engine();
    // The paint posts the container change; its drain is queued behind the paint.
    auto paintAndDrain = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    engine->ScrollTo(10);
    QCoreApplication::processEvents();
    const int64_t caret = engine->document()->LineStart(14) + 4;
    engine->SetEmptySelection(SelectionPosition(caret));
    auto list = std::make_shared<CompletionList>();
    list->position = caret;
    list->prefix = "wo";
    list->prefixLength = 2;
    list->items.push_back(CompletionItem(QStringLiteral("word"), "", 0, 1, 3));
    list->items.push_back(CompletionItem(QStringLiteral("world"), "", 0, 1, 2));
    editor->send(Message::showCompletionList, QVariant::fromValue(CompletionListRef(list)));
    QCoreApplication::processEvents();
    // Stops the test here if the list did not open, since its rectangle would mean nothing.
    ASSERT_TRUE(editor->send(Message::isAutoCompleteVisible).toBool());
    const QRect before = engine->completionRectangle();

    // Two lines down: the list moves up with its word.
    editor->verticalBar()->setValue(12);
    paintAndDrain();
    ASSERT_TRUE(editor->send(Message::isAutoCompleteVisible).toBool());
    const QRect after = engine->completionRectangle();
    EXPECT_EQ(after.left(), before.left());
    EXPECT_NEAR(after.top(), before.top() - 2 * engine->LineHeight(), 1);

    // Sideways as well.
    editor->send(Message::setScrollExtent, qlonglong(2000));
    editor->horizontalBar()->setValue(20);
    paintAndDrain();
    // Measured from the rectangle after the vertical scroll, so only the 20 pixels sideways count.
    EXPECT_EQ(engine->completionRectangle().left(), after.left() - 20);

    // The word scrolled out of the view closes the list.
    editor->verticalBar()->setValue(100);
    paintAndDrain();
    EXPECT_FALSE(editor->send(Message::isAutoCompleteVisible).toBool());
}
