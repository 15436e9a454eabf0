#pragma once
// What a session's reports need to know about its view: where the screen's cells are, where
// the pointer is and which buttons it holds, the window around the view and the theme's
// colours. The view refreshes it on the GUI thread whenever one of these changes; the session
// thread reads it without waiting for the GUI, so a report never stalls on a busy window.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QSizeF>

#include <mutex>

class ScreenLocator
{
public:
    // Where the cells are: the global point of the top-left corner of screen cell (0, 0) and
    // the size of a cell, in pixels.
    struct Cells
    {
        QPointF origin;
        double width = 0;
        double height = 0;
        int rows = 0;
        int columns = 0;
    };
    // The main window that holds the view.
    struct Window
    {
        bool present = false;
        bool minimised = false;
        QPoint position;
        QSize size;
        QSize screenSize;
    };

    void setCells(const Cells& cells);
    void setWindow(const Window& window);
    void setPointer(const QPoint& global, Qt::MouseButtons buttons);
    // colour of a theme style ("" the view's own) as foreground or background.
    void setStyleColor(const QByteArray& style, bool background, const QColor& color);
    // Whether the view's configured caret blinks.
    void setCaretBlinks(bool blinks);

    // The screen row and column under a global point; -1 outside the screen.
    int rowAt(const QPoint& global) const;
    int columnAt(const QPoint& global) const;
    // A global point as a point inside the screen area.
    QPoint screenPoint(const QPoint& global) const;
    QPoint pointerPosition() const;
    Qt::MouseButtons pointerButtons() const;
    Window window() const;
    QSizeF cellSize() const;
    // Invalid for a style never stored.
    QColor styleColor(const QByteArray& style, bool background) const;
    bool caretBlinks() const;

private:
    mutable std::mutex mutex;
    Cells cells;
    Window windowState;
    QPoint pointer;
    Qt::MouseButtons buttons = Qt::NoButton;
    QHash<QByteArray, QColor> colors; // by style name with "/b" or "/f" appended
    bool caretBlinking = true;
};
