#pragma once
// The events the engine posts when text is typed or pasted.

#include <QEvent>

#include <cstdint>

namespace TypingEvent {
enum Type : int {
    CharAdded = 1002, // SciCharAddedEvent
    Pasted = 1033,    // SciPasteEvent, gated by bit 31 of the notification mask
};
constexpr int PasteNotificationBit = 31;
} // namespace TypingEvent

class SciCharAddedEvent : public QEvent
{
public:
    SciCharAddedEvent(int code, int64_t length, int64_t position);
    ~SciCharAddedEvent() override;

    int32_t code;
    int64_t length;
    int64_t position;
};

class SciPasteEvent : public QEvent
{
public:
    SciPasteEvent(int64_t position, int64_t length);
    ~SciPasteEvent() override;

    int64_t position;
    int64_t length;
};
