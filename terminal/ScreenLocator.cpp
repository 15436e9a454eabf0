/*
 * Keeps the last reported cell layout, window state, pointer and style colours behind one mutex,
 * and turns global points into cell positions from them. Setters replace a value whole under the
 * lock and getters return copies, so a reader never sees half of an update. Each call locks for
 * itself: two calls in a row, such as a row and then a column, may see different layouts. The
 * mutex is not recursive, so no method here may call another while it holds the lock.
 */
#include "terminal/ScreenLocator.h"

#include <cmath>

namespace {

// The suffix has a fixed length, so two different pairs never share a key; the view's own style ""
// gives "/b" and "/f".
QByteArray colorKey(const QByteArray& style, bool background)
{
    return style + (background ? "/b" : "/f");
}

} // namespace

void ScreenLocator::setCells(const Cells& value)
{
    std::lock_guard<std::mutex> guard(mutex);
    cells = value;
}

void ScreenLocator::setWindow(const Window& value)
{
    std::lock_guard<std::mutex> guard(mutex);
    windowState = value;
}

void ScreenLocator::setPointer(const QPoint& global, Qt::MouseButtons held)
{
    std::lock_guard<std::mutex> guard(mutex);
    pointer = global;
    buttons = held;
}

void ScreenLocator::setStyleColor(const QByteArray& style, bool background, const QColor& color)
{
    std::lock_guard<std::mutex> guard(mutex);
    colors.insert(colorKey(style, background), color);
}

int ScreenLocator::rowAt(const QPoint& global) const
{
    std::lock_guard<std::mutex> guard(mutex);
    // Until the first layout arrives the height is 0, and dividing by it must not happen.
    if (cells.height <= 0)
        return -1;
    // Rounds down, not towards zero: with the origin at y 100 and cells 16 high, y 99 gives -1 and
    // is outside, where a plain cast would give row 0; y 140 gives 2.5, so row 2.
    const int row = int(std::floor((global.y() - cells.origin.y()) / cells.height));
    return row >= 0 && row < cells.rows ? row : -1;
}

int ScreenLocator::columnAt(const QPoint& global) const
{
    std::lock_guard<std::mutex> guard(mutex);
    if (cells.width <= 0)
        return -1;
    const int column = int(std::floor((global.x() - cells.origin.x()) / cells.width));
    return column >= 0 && column < cells.columns ? column : -1;
}

QPoint ScreenLocator::screenPoint(const QPoint& global) const
{
    std::lock_guard<std::mutex> guard(mutex);
    // Only the left and top are bounded: points before the origin become 0, points past the right
    // or bottom edge keep their distance.
    return QPoint(std::max(0, int(global.x() - cells.origin.x())), std::max(0, int(global.y() - cells.origin.y())));
}

QPoint ScreenLocator::pointerPosition() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return pointer;
}

Qt::MouseButtons ScreenLocator::pointerButtons() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return buttons;
}

QSizeF ScreenLocator::cellSize() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return QSizeF(cells.width, cells.height);
}

ScreenLocator::Window ScreenLocator::window() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return windowState;
}

QColor ScreenLocator::styleColor(const QByteArray& style, bool background) const
{
    std::lock_guard<std::mutex> guard(mutex);
    return colors.value(colorKey(style, background));
}

void ScreenLocator::setCaretBlinks(bool blinks)
{
    std::lock_guard<std::mutex> guard(mutex);
    caretBlinking = blinks;
}

bool ScreenLocator::caretBlinks() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return caretBlinking;
}
