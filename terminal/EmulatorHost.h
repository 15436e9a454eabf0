#pragma once
// What a terminal emulator needs of the session that runs it: where replies go, the display
// signals it raises, the session's options and its codec. The session implements it; tests
// use a recording host.

#include <QByteArray>
#include <QString>
#include <QVariant>

class QTextCodec;

class EmulatorHost
{
public:
    virtual ~EmulatorHost() = default;

    // Bytes for the remote host; kind 0 is a reply built with 7-bit introducers.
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
    virtual void setCaretStyle(bool blink, int shape) { Q_UNUSED(blink); Q_UNUSED(shape); }
    virtual void screenReversed(bool reversed) { Q_UNUSED(reversed); }
    virtual void windowResized(int rows, int columns) { Q_UNUSED(rows); Q_UNUSED(columns); }
};
