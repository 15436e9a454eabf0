#pragma once
#include <QEvent>

// Sent to every widget of every main window after the GUI theme changed; carries no data.
class ThemeChangeEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = QEvent::Type(11001);
    ThemeChangeEvent()
        : QEvent(kType)
    {
    }
};
