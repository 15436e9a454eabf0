#pragma once
// The events the engine itself posts to its text widget, beside the document's own
// (document/DocumentEvents.h). Each is created shared so that the widget's queue can keep it.

#include "document/DocumentEvents.h"

#include <QVariant>

#include <cstdint>

namespace EngineEvent {
enum Type : int {
    ContainerChange = 1006,        // SciContainerChangeEvent
    DecorationDoubleClicked = 1008, // SciMouseEvent
    DecorationPressed = 1009,
    DecorationReleased = 1010,
    FocusIn = 1011,                // SciFocusEvent
    FocusOut = 1012,
    HotSpotDoubleClicked = 1016,   // SciMouseEvent
    HotSpotPressed = 1017,
    HotSpotReleased = 1018,
    HoverEnter = 1019,             // SciHoverEvent
    HoverLeave = 1020,
    MacroRecord = 1021,            // SciMacroRecordEvent
    MouseDoubleClicked = 1028,     // SciMouseEvent
    MousePressed = 1029,
    MouseReleased = 1030,
    Zoom = 1047,                   // SciZoomEvent
};
} // namespace EngineEvent

// Bits of the 64-bit notification mask that gate the optional events.
namespace NotificationBit {
enum : int {
    MacroRecord = 20,
    MarkerAdded = 22,
    MarkerDeleted = 23,
    MarginStyleChanged = 24,
    MarginTextChanged = 25,
    TextMultiChanged = 41,
};
// The mask bit that gates an event type, or -1 when the type is never gated by one.
int ofEventType(int type);
} // namespace NotificationBit

class SciFocusEvent : public QEvent
{
public:
    explicit SciFocusEvent(bool focused);
    ~SciFocusEvent() override;
};

class SciMouseEvent : public QEvent
{
public:
    SciMouseEvent(int type, int modifiers, int x, int y, int64_t position);
    ~SciMouseEvent() override;

    int32_t modifiers;
    int32_t x;
    int32_t y;
    int64_t position;
};

class SciHoverEvent : public QEvent
{
public:
    SciHoverEvent(bool enter, int x, int y, int64_t position);
    ~SciHoverEvent() override;

    int32_t x;
    int32_t y;
    int64_t position; // -1 outside the text
};

class SciZoomEvent : public QEvent
{
public:
    explicit SciZoomEvent(int zoom);
    ~SciZoomEvent() override;

    int32_t zoom;
};

// Orsk::ChangeReason bits collected between paints.
class SciContainerChangeEvent : public QEvent
{
public:
    explicit SciContainerChangeEvent(int reasons);
    ~SciContainerChangeEvent() override;

    int32_t reasons;
};

// A recordable message sent while macro recording was on. The arguments are copies (byte
// strings travel as QByteArray), never addresses into the sender's memory.
class SciMacroRecordEvent : public QEvent
{
public:
    SciMacroRecordEvent(int message, const QVariant& wParam, const QVariant& lParam);
    ~SciMacroRecordEvent() override;

    int32_t message;
    QVariant wParam;
    QVariant lParam;
};
