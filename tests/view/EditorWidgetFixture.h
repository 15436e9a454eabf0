/*
 * Lets a test drive a live editor widget and read back, as short strings, what it reported. The
 * watcher builds the editor as its own child, and the editor hands its base class a factory that
 * makes the test engine, so messages, painting and events run through the ordinary engine with a
 * few hooks in front. Watcher callbacks append to one shared list in the order they arrive. A test
 * acts on the editor, runs the drain for anything queued, then takes the list, which empties it
 * for the next step.
 */
#pragma once
// An editor widget inside a watcher that records every operation the drain calls, and an
// engine that can fail a message or abandon its first paint on request.

#include "document/Document.h"
#include "view/EngineEditBase.h"
#include "view/EngineEditWatcher.h"
#include "view/EngineQt.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QWidget>

#include <new>
#include <stdexcept>

// Hooks sit in front of the inherited engine and fall through to it, so a test that asks for
// nothing special gets the normal behaviour.
class TestEngine : public EngineQt
{
public:
    static constexpr int OutOfMemoryMessage = 39998;
    static constexpr int FailingMessage = 39999;

    using EngineQt::EngineQt;

    QVariant WndProc(int message, const QVariant& wParam, const QVariant& lParam) override
    {
        // Thrown as its own type because the sender reports running out of memory with another
        // status than other exceptions.
        if (message == OutOfMemoryMessage)
            throw std::bad_alloc();
        if (message == FailingMessage)
            throw std::runtime_error("failed");
        return EngineQt::WndProc(message, wParam, lParam);
    }

    // The paint asks for the client first: abandoning there makes the widget paint again.
    QRectF ClientRectangle() const override
    {
        // The state check keeps calls made outside a paint from using up the request.
        if (abandonNextPaint && paintState() == 1) {
            // Cleared before abandoning, so the repeated pass finds no request and can finish.
            abandonNextPaint = false;
            const_cast<TestEngine*>(this)->AbandonPaint();
        }
        return EngineQt::ClientRectangle();
    }
    void Redraw() override
    {
        ++redraws;
        EngineQt::Redraw();
    }

    // Mutable because the const rectangle query clears it.
    mutable bool abandonNextPaint = false;
    int redraws = 0;
};

class TestEditor : public EngineEditBase
{
public:
    explicit TestEditor(QWidget* parent = nullptr)
        : EngineEditBase(parent, [](EngineEditBase* widget) -> EngineQt* { return new TestEngine(widget); })
    {
    }
    // The cast holds because the factory in the constructor makes no other kind of engine.
    TestEngine* testEngine() const { return static_cast<TestEngine*>(engine()); }
    // The handlers, for events sent without a window system.
    using EngineEditBase::inputMethodQuery;
};

class RecordingEditWatcher : public QWidget, public EngineEditWatcher
{
public:
    // As a child, the editor is deleted by Qt together with the watcher.
    RecordingEditWatcher() { editor = new TestEditor(this); }

    QStringList calls;
    TestEditor* editor;

    // Shows the watcher with the editor filling it, and lets the first paints happen.
    void showSized(int width, int height)
    {
        // No layout ties the two together, so both are sized, and before showing, so that the
        // first paint already has the final size.
        resize(width, height);
        editor->resize(width, height);
        show();
        QCoreApplication::processEvents();
    }

    // Runs the queued drain.
    void drain() { QCoreApplication::sendPostedEvents(editor, QEvent::MetaCall); }
    QStringList takeCalls()
    {
        // Swapping with an empty list returns the calls and resets the record in one step.
        QStringList out;
        out.swap(calls);
        return out;
    }

    void onCharAdded(int ch, qlonglong position, qlonglong length) override
    {
        calls << QString("charAdded %1 %2 %3").arg(ch).arg(position).arg(length);
    }
    void onCompleterCancelled() override { calls << "completerCancelled"; }
    void onCompleterSelected(qlonglong position, QByteArray text) override
    {
        calls << QString("completerSelected %1 %2").arg(position).arg(QString::fromUtf8(text));
    }
    // Reasons are written in hexadecimal without a prefix: 0x20 reads "containerChanged 20".
    void onContainerChanged(int reasons) override { calls << QString("containerChanged %1").arg(reasons, 0, 16); }
    void onFocusIn() override { calls << "focusIn"; }
    void onFocusOut() override { calls << "focusOut"; }
    void onHighlightFound() override { calls << "highlightFound"; }
    void onMousePressed(QPoint point, qlonglong position, Qt::KeyboardModifiers modifiers) override
    {
        calls << QString("mousePressed %1,%2 %3 %4").arg(point.x()).arg(point.y()).arg(position).arg(int(modifiers), 0, 16);
    }
    void onHotSpotReleased(QPoint point, qlonglong position, Qt::KeyboardModifiers) override
    {
        // The modifiers are left out of the string, unlike in a mouse press.
        calls << QString("hotSpotReleased %1,%2 %3").arg(point.x()).arg(point.y()).arg(position);
    }
    void onHoverEnter(QPoint point, qlonglong) override { calls << QString("hoverEnter %1,%2").arg(point.x()).arg(point.y()); }
    void onHoverLeave(QPoint point, qlonglong) override { calls << QString("hoverLeave %1,%2").arg(point.x()).arg(point.y()); }
    void onMarginMarkerAdded(int line) override { calls << QString("markerAdded %1").arg(line); }
    void onSaveStateChanged(bool dirty) override { calls << QString("saveState %1").arg(dirty); }
    void onTextChanged(qlonglong position, qlonglong inserted, qlonglong removed, int lines) override
    {
        calls << QString("textChanged %1 %2 %3 %4").arg(position).arg(inserted).arg(removed).arg(lines);
    }
    void onTryModifyReadOnly() override { calls << "tryModifyReadOnly"; }
    void onUserListCancelled(int listType) override { calls << QString("userListCancelled %1").arg(listType); }
    void onUserListSelected(int listType, qlonglong position, QByteArray text) override
    {
        calls << QString("userListSelected %1 %2 %3").arg(listType).arg(position).arg(QString::fromUtf8(text));
    }
    void onZoomed(int factor) override { calls << QString("zoomed %1").arg(factor); }
    // Only the type number is kept, so the record never refers to an event that has gone.
    void onEvent(QEvent* event) override { calls << QString("event %1").arg(int(event->type())); }
};
