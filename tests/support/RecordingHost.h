#pragma once
// An emulator host for tests: keeps every byte the emulator sends and every display signal it
// raises, in order, and answers option and codec questions from fields the test sets.

#include "terminal/EmulatorHost.h"

#include <QByteArray>
#include <QColor>
#include <QMap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

class RecordingHost : public EmulatorHost
{
public:
    QByteArray sent;        // every byte sent, joined
    QStringList events;     // display signals as "name args"
    QMap<QString, QVariant> options;
    QTextCodec* textCodec = nullptr; // null: UTF-8
    QByteArray definition;  // the last definition the emulator selected
    QByteArray keys;        // bytes sent as key input (kind 1), also in `sent`
    std::vector<TerminalSnapshotRef> snapshots; // document images, in order
    // What the view would answer from its cache.
    QMap<QByteArray, QColor> styleColors; // "text.default/b" for a background
    bool configuredBlink = true; // whether the view's configured caret blinks
    bool parent = false;
    bool minimised = false;
    QPoint parentPosition;
    QSize parentPixels{0, 0};
    QSize screenPixels{0, 0};
    QPoint pointer;                      // global
    Qt::MouseButtons buttons = Qt::NoButton;
    int cellWidth = 10;                  // pixels of a cell, for global-to-cell mapping
    int cellHeight = 20;

    void send(const QByteArray& bytes, int kind) override
    {
        sent += bytes;
        if (kind == 1)
            keys += bytes;
    }
    QTextCodec* codec() const override { return textCodec; }
    QVariant option(const QString& key) const override { return options.value(key); }
    void selectDefinition(const QByteArray& name) override { definition = name; events << "definition " + name; }
    void bell() override { events << "bell"; }
    void setScrollBarVisible(bool v) override { events << QString("scrollBar %1").arg(v); }
    void setCursorShape(int shape) override { events << QString("cursorShape %1").arg(shape); }
    void setCaretVisible(bool v) override { events << QString("caretVisible %1").arg(v); }
    void setCaretStyle(bool blink, int shape) override { events << caretStyle(blink, shape); }
    void screenReversed(bool v) override { events << QString("reversed %1").arg(v); }
    void windowResized(int rows, int columns) override { events << QString("resized %1x%2").arg(rows).arg(columns); }
    void windowTitleChanged(const QString& title) override { events << "title " + title; }
    void scrollbackCleared() override { events << "scrollbackCleared"; }
    void screenChanged(const TerminalSnapshotRef& snapshot) override { snapshots.push_back(snapshot); }
    void setWindowState(int state) override { events << QString("windowState %1").arg(state); }
    void moveWindow(const QPoint& p) override { events << QString("move %1,%2").arg(p.x()).arg(p.y()); }
    QColor styleColor(const QByteArray& style, bool background) const override
    {
        return styleColors.value(style + (background ? "/b" : "/f"));
    }
    bool configuredCaretBlinks() const override { return configuredBlink; }
    bool hasParentWidget() const override { return parent; }
    bool parentMinimised() const override { return minimised; }
    QPoint parentGlobalPosition() const override { return parentPosition; }
    QSize parentSize() const override { return parentPixels; }
    QSizeF cellSize() const override { return QSizeF(cellWidth, cellHeight); }
    QSize primaryScreenSize() const override { return screenPixels; }
    QPoint globalCursorPosition() const override { return pointer; }
    Qt::MouseButtons mouseButtons() const override { return buttons; }
    // The view sits at the global origin; cells are cellWidth x cellHeight pixels.
    int rowAt(const QPoint& global) const override { return global.y() < 0 ? -1 : global.y() / cellHeight; }
    int columnAt(const QPoint& global) const override { return global.x() < 0 ? -1 : global.x() / cellWidth; }
    QPoint viewPoint(const QPoint& global) const override { return global; }

    // The event a caret style request records.
    static QString caretStyle(bool blink, int shape) { return QString("caretStyle %1 %2").arg(blink).arg(shape); }
    // The caret styles the emulator asked for, in order ("caretStyle blink shape").
    QStringList caretEvents() const
    {
        QStringList carets;
        for (const QString& event : events)
            if (event.startsWith(QLatin1String("caretStyle")))
                carets << event;
        return carets;
    }

    QByteArray takeSent()
    {
        QByteArray out = sent;
        sent.clear();
        return out;
    }
};
