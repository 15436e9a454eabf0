/*
 * Builds the engine's event objects and maps event types to bits of the notification mask. The
 * constructors turn their arguments into a QEvent type and store the rest unchanged as public
 * fields for the receiver. Focus and hover events choose between two types from a flag, while a
 * mouse event takes its type from the caller.
 */
#include "editor/EngineEvents.h"

// A result of -1 is no bit number, so a caller has to test for it before shifting.
int NotificationBit::ofEventType(int type)
{
    switch (type) {
    case EngineEvent::DecorationDoubleClicked: return 7;
    case EngineEvent::DecorationPressed: return 8;
    case EngineEvent::DecorationReleased: return 9;
    case EngineEvent::HotSpotDoubleClicked: return 15;
    case EngineEvent::HotSpotPressed: return 16;
    case EngineEvent::HotSpotReleased: return 17;
    case EngineEvent::HoverEnter: return 18;
    case EngineEvent::HoverLeave: return 19;
    // Unqualified names in this function resolve to NotificationBit, so this returns bit 20 and
    // not the event type 1021.
    case EngineEvent::MacroRecord: return MacroRecord;
    case DocEvent::MarkerAdded: return MarkerAdded;
    case DocEvent::MarkerDeleted: return MarkerDeleted;
    case DocEvent::MarginStyleChanged: return MarginStyleChanged;
    case DocEvent::MarginTextChanged: return MarginTextChanged;
    case EngineEvent::MouseDoubleClicked: return 26;
    case EngineEvent::MousePressed: return 27;
    case EngineEvent::MouseReleased: return 28;
    case DocEvent::TextMultiChanged: return TextMultiChanged;
    default: return -1;
    }
}

// The type alone tells gain from loss; the event has no fields.
SciFocusEvent::SciFocusEvent(bool focused)
    : QEvent(QEvent::Type(focused ? EngineEvent::FocusIn : EngineEvent::FocusOut))
{
}
SciFocusEvent::~SciFocusEvent() = default;

// The type is taken as given, so it must be one of the EngineEvent mouse, decoration or hot spot
// types.
SciMouseEvent::SciMouseEvent(int type, int modifiers, int x, int y, int64_t position)
    : QEvent(QEvent::Type(type)), modifiers(modifiers), x(x), y(y), position(position)
{
}
SciMouseEvent::~SciMouseEvent() = default;

SciHoverEvent::SciHoverEvent(bool enter, int x, int y, int64_t position)
    : QEvent(QEvent::Type(enter ? EngineEvent::HoverEnter : EngineEvent::HoverLeave)), x(x), y(y), position(position)
{
}
SciHoverEvent::~SciHoverEvent() = default;

SciZoomEvent::SciZoomEvent(int zoom) : QEvent(QEvent::Type(EngineEvent::Zoom)), zoom(zoom) {}
SciZoomEvent::~SciZoomEvent() = default;

SciContainerChangeEvent::SciContainerChangeEvent(int reasons)
    : QEvent(QEvent::Type(EngineEvent::ContainerChange)), reasons(reasons)
{
}
SciContainerChangeEvent::~SciContainerChangeEvent() = default;

SciMacroRecordEvent::SciMacroRecordEvent(int message, const QVariant& wParam, const QVariant& lParam)
    : QEvent(QEvent::Type(EngineEvent::MacroRecord)), message(message), wParam(wParam), lParam(lParam)
{
}
SciMacroRecordEvent::~SciMacroRecordEvent() = default;
