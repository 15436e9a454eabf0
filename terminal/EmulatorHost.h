#pragma once
// What a terminal emulator needs of the session that runs it: where replies go, the display
// signals it raises, the session's options and its codec. The session implements it; tests
// use a recording host.

#include "editor/TerminalSnapshot.h"

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QTextCodec;

class EmulatorHost
{
public:
    virtual ~EmulatorHost() = default;

    // Bytes for the remote host; kind 0 is a reply built with 7-bit introducers, kind 1 key
    // input made by the emulator (wheel motion as cursor keys).
    virtual void send(const QByteArray& bytes, int kind) = 0;
    // The codec that decodes received text; null means UTF-8.
    virtual QTextCodec* codec() const { return nullptr; }
    // A session option such as "window.autoAdjustRows"; invalid when unset.
    virtual QVariant option(const QString& key) const { Q_UNUSED(key); return QVariant(); }
    // The emulator entered or left VT52 mode: the session selects the named definition.
    virtual void selectDefinition(const QByteArray& name) { Q_UNUSED(name); }

    virtual void bell() {}
    virtual void setScrollBarVisible(bool visible) { Q_UNUSED(visible); }
    virtual void setCursorShape(int shape) { Q_UNUSED(shape); }
    virtual void setCaretVisible(bool visible) { Q_UNUSED(visible); }
    // shape is an Orsk::CaretShape, ConfiguredCaret: the view's own caret options again, or
    // ConfiguredShape: the configured shape, blinking as blink says.
    static constexpr int ConfiguredCaret = -1;
    static constexpr int ConfiguredShape = -2;
    virtual void setCaretStyle(bool blink, int shape) { Q_UNUSED(blink); Q_UNUSED(shape); }
    virtual void screenReversed(bool reversed) { Q_UNUSED(reversed); }
    virtual void windowResized(int rows, int columns) { Q_UNUSED(rows); Q_UNUSED(columns); }
    virtual void windowTitleChanged(const QString& title) { Q_UNUSED(title); }
    // The host asked for the history above the screen to be emptied (CSI 3 J); every image
    // handed over before it still arrives first.
    virtual void scrollbackCleared() {}
    // A new document image of the screens; the view forwards it to its text widget.
    virtual void screenChanged(const TerminalSnapshotRef& snapshot) { Q_UNUSED(snapshot); }
    // A window state of the view's window (0 full screen ... 8 toggle full screen) or a move.
    virtual void setWindowState(int state) { Q_UNUSED(state); }
    virtual void moveWindow(const QPoint& position) { Q_UNUSED(position); }

    // What reports need of the view. The view answers from values it cached on the GUI
    // thread, so none of these may block.
    // The colour of a theme style ("text.default"; empty: the window's own), invalid if unknown.
    virtual QColor styleColor(const QByteArray& style, bool background) const
    {
        Q_UNUSED(style); Q_UNUSED(background);
        return QColor();
    }
    // Whether the view's configured caret blinks (its option's default until the view tells).
    virtual bool configuredCaretBlinks() const { return true; }
    // False while the session has no parent widget; geometry is then reported as zeros.
    virtual bool hasParentWidget() const { return false; }
    virtual bool parentMinimised() const { return false; }
    virtual QPoint parentGlobalPosition() const { return QPoint(); }
    virtual QSize parentSize() const { return QSize(0, 0); }
    // The size of one of the view's cells, in pixels; empty without a view.
    virtual QSizeF cellSize() const { return QSizeF(); }
    virtual QSize primaryScreenSize() const { return QSize(0, 0); }
    // The pointer: its global position, the buttons held, and where a global point falls in the
    // view as a cell (-1 outside) and as a point inside the view.
    virtual QPoint globalCursorPosition() const { return QPoint(); }
    virtual Qt::MouseButtons mouseButtons() const { return Qt::NoButton; }
    virtual int rowAt(const QPoint& global) const { Q_UNUSED(global); return -1; }
    virtual int columnAt(const QPoint& global) const { Q_UNUSED(global); return -1; }
    virtual QPoint viewPoint(const QPoint& global) const { return global; }
};
