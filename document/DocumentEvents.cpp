/*
 * Builds the document's notification events, handing each one's number to QEvent and storing any
 * payload in public fields. Classes that serve several DocEvent numbers take the number from their
 * creator, while those with a single meaning set it themselves. The payloads are plain numbers and
 * flags, never pointers into the document, so a queued event stays readable after the text has
 * changed again.
 */
#include "document/DocumentEvents.h"

// Out-of-line destructors keep one copy of each event's virtual table in the library.

SciSchemeChangeEvent::SciSchemeChangeEvent(int type, int64_t start, int64_t end)
    : QEvent(QEvent::Type(type)), end(end), start(start)
{
}
SciSchemeChangeEvent::~SciSchemeChangeEvent() = default;

SciMarginChangeEvent::SciMarginChangeEvent(int type, int32_t line) : QEvent(QEvent::Type(type)), line(line) {}
SciMarginChangeEvent::~SciMarginChangeEvent() = default;

SciSaveStateChangeEvent::SciSaveStateChangeEvent(bool dirty)
    : QEvent(QEvent::Type(DocEvent::SaveStateChanged)), dirty(dirty)
{
}
SciSaveStateChangeEvent::~SciSaveStateChangeEvent() = default;

SciScrollbarMarkEvent::SciScrollbarMarkEvent(int type) : QEvent(QEvent::Type(type)) {}
SciScrollbarMarkEvent::~SciScrollbarMarkEvent() = default;

SciTextChangeEvent::SciTextChangeEvent(int64_t position, int64_t virtualSpace, int64_t linesAdded, int64_t inserted,
                                       int64_t deleted)
    : QEvent(QEvent::Type(DocEvent::TextChanged))
    , position(position)
    , virtualSpace(virtualSpace)
    , linesAdded(linesAdded)
    , inserted(inserted)
    , deleted(deleted)
{
}
SciTextChangeEvent::~SciTextChangeEvent() = default;

// The fields keep the header's initial values: with start at INT64_MAX and end at -1, the first
// flushed change sets both bounds.
SciTextMultiChangeEvent::SciTextMultiChangeEvent() : QEvent(QEvent::Type(DocEvent::TextMultiChanged)) {}
SciTextMultiChangeEvent::~SciTextMultiChangeEvent() = default;

SciTryModifyReadOnlyEvent::SciTryModifyReadOnlyEvent() : QEvent(QEvent::Type(DocEvent::TryModifyReadOnly)) {}
SciTryModifyReadOnlyEvent::~SciTryModifyReadOnlyEvent() = default;

SciHighlightEvent::SciHighlightEvent(int type) : QEvent(QEvent::Type(type)) {}
SciHighlightEvent::~SciHighlightEvent() = default;
