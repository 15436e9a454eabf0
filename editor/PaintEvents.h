#pragma once
// The events the paint step posts when the widget subscribed to them.

#include <QEvent>

#include <cstdint>

namespace PaintEventType {
enum : int {
    Paint = 1032,            // SciPaintEvent
    ShownLinesChange = 1042, // SciShownLinesChangeEvent
};
// Their bits in the notification mask.
enum : int {
    PaintBit = 30,
    ShownLinesBit = 38,
};
} // namespace PaintEventType

class SciPaintEvent : public QEvent
{
public:
    SciPaintEvent();
    ~SciPaintEvent() override;
};

// The display lines a paint shows: first, and one past the last.
class SciShownLinesChangeEvent : public QEvent
{
public:
    SciShownLinesChangeEvent(int64_t lineEnd, int64_t topLine);
    ~SciShownLinesChangeEvent() override;

    int64_t lineEnd;
    int64_t topLine;
};
