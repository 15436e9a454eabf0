#pragma once
// An emulator host for tests: keeps every byte the emulator sends and every display signal it
// raises, in order, and answers option and codec questions from fields the test sets.

#include "terminal/EmulatorHost.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class RecordingHost : public EmulatorHost
{
public:
    QByteArray sent;        // every byte sent, joined
    QStringList events;     // display signals as "name args"
    QMap<QString, QVariant> options;
    QTextCodec* textCodec = nullptr; // null: UTF-8
    QByteArray definition;  // the last definition the emulator selected

    void send(const QByteArray& bytes, int) override { sent += bytes; }
    QTextCodec* codec() const override { return textCodec; }
    QVariant option(const QString& key) const override { return options.value(key); }
    void selectDefinition(const QByteArray& name) override { definition = name; events << "definition " + name; }
    void bell() override { events << "bell"; }
    void setScrollBarVisible(bool v) override { events << QString("scrollBar %1").arg(v); }
    void setCursorShape(int shape) override { events << QString("cursorShape %1").arg(shape); }
    void setCaretVisible(bool v) override { events << QString("caretVisible %1").arg(v); }
    void setCaretStyle(bool blink, int shape) override { events << QString("caretStyle %1 %2").arg(blink).arg(shape); }
    void screenReversed(bool v) override { events << QString("reversed %1").arg(v); }
    void windowResized(int rows, int columns) override { events << QString("resized %1x%2").arg(rows).arg(columns); }

    QByteArray takeSent()
    {
        QByteArray out = sent;
        sent.clear();
        return out;
    }
};
