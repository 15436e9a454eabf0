/*
 * Gives each paint event its own type number, by which a receiver can tell it apart before
 * casting.
 */
#include "editor/PaintEvents.h"

SciPaintEvent::SciPaintEvent() : QEvent(QEvent::Type(PaintEventType::Paint)) {}
SciPaintEvent::~SciPaintEvent() = default;

SciShownLinesChangeEvent::SciShownLinesChangeEvent(int64_t lineEnd, int64_t topLine)
    : QEvent(QEvent::Type(PaintEventType::ShownLinesChange)), lineEnd(lineEnd), topLine(topLine)
{
}
SciShownLinesChangeEvent::~SciShownLinesChangeEvent() = default;
