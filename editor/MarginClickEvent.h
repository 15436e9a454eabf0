#pragma once
// A press in a margin (event type 1022): which margin, the document line and the modifiers.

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
