/*
 * Both constructors pass their TypingEvent number to QEvent as its type, so a receiver can tell
 * the events apart before casting.
 */
#include "editor/TypingEvents.h"

SciCharAddedEvent::SciCharAddedEvent(int code, int64_t length, int64_t position)
    : QEvent(QEvent::Type(TypingEvent::CharAdded)), code(code), length(length), position(position)
{
}
SciCharAddedEvent::~SciCharAddedEvent() = default;

SciPasteEvent::SciPasteEvent(int64_t position, int64_t length)
    : QEvent(QEvent::Type(TypingEvent::Pasted)), position(position), length(length)
{
}
SciPasteEvent::~SciPasteEvent() = default;
