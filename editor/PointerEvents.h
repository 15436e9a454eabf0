#pragma once
// Events the engine posts about the pointer and the caret's whereabouts: a press in a margin
// (1022) and the span of lines around the caret after it moved (1031).

#include <QEvent>

#include <cstdint>

class SciMarginClickEvent : public QEvent
{
public:
    static constexpr int TypeId = 1022;
    SciMarginClickEvent(int marginIndex, int64_t documentLine, int keyModifiers)
        : QEvent(QEvent::Type(TypeId)), margin(marginIndex), line(documentLine), modifiers(keyModifiers)
    {
    }

    int32_t margin;
    int64_t line;
    int32_t modifiers;
};

// The caret moved: its position and the span [first, last) of the lines around it.
class SciNavigateEvent : public QEvent
{
public:
    static constexpr int TypeId = 1031;
    SciNavigateEvent(int64_t caretPosition, int64_t firstPosition, int64_t lastPosition)
        : QEvent(QEvent::Type(TypeId)), caret(caretPosition), first(firstPosition), last(lastPosition)
    {
    }

    int64_t caret;
    int64_t first;
    int64_t last;
};
