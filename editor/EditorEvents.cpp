// The events the editor posts to its widget on its own account.
#include "editor/Editor.h"

#include "document/Document.h"
#include "document/HighlightLayers.h"
#include "editor/EngineEvents.h"
#include "view/LinePainter.h"

#include <cmath>

// Wraps editor happenings in shared event objects and hands them to PostEvent. Mouse and hover
// events go out only while their notification type is enabled; focus, zoom and container changes
// skip that test. Container changes gather as pending bits until one call reports them together.
void Editor::NotifyFocus(bool focused) { PostEvent(std::make_shared<SciFocusEvent>(focused)); }

// Types outside the list are dropped silently, so a new mouse event type must be added to the
// switch before it can be posted.
void Editor::PostMouseEvent(int type, const QPointF& point, int64_t position, int modifiers)
{
    switch (type) {
    case EngineEvent::DecorationDoubleClicked:
    case EngineEvent::DecorationPressed:
    case EngineEvent::DecorationReleased:
    case EngineEvent::HotSpotDoubleClicked:
    case EngineEvent::HotSpotPressed:
    case EngineEvent::HotSpotReleased:
    case EngineEvent::MouseDoubleClicked:
    case EngineEvent::MousePressed:
    case EngineEvent::MouseReleased:
        break;
    default:
        return;
    }
    if (!IsNotificationEnabled(NotificationBit::ofEventType(type)))
        return;
    PostEvent(std::make_shared<SciMouseEvent>(type, modifiers, int(point.x()), int(point.y()), position));
}

void Editor::PostDecorationMouseEvent(int type, const QPointF& point, int64_t position, int modifiers)
{
    // One layer with a nonzero value at the position is enough: returning there keeps overlapping
    // decorations from posting the same click twice.
    for (const HighlightLayers::Layer* layer : m_document->highlights->Order()) {
        if (layer->ValueAt(position) != 0) {
            PostMouseEvent(type, point, position, modifiers);
            return;
        }
    }
}

void Editor::PostHoverEvent(bool enter, double x, double y)
{
    if (!IsNotificationEnabled(NotificationBit::ofEventType(enter ? EngineEvent::HoverEnter : EngineEvent::HoverLeave)))
        return;
    // The margins lie left of the text until the view style gives them a width.
    const double externalMarginWidth = 0;
    // The event carries whole pixels, cut toward zero, while the text position is looked up from
    // the unrounded point.
    PostEvent(std::make_shared<SciHoverEvent>(enter, int(x + externalMarginWidth), int(y),
                                              PositionFromPoint(QPointF(x, y))));
}

void Editor::PostZoomEvent() { PostEvent(std::make_shared<SciZoomEvent>(m_viewStyle.Zoom())); }

bool Editor::PostContainerChange()
{
    // False tells the caller that nothing was pending and no event was posted.
    if (m_pendingContainerChanges == 0)
        return false;
    m_linePainter->dropCaretLineCache();
    // The lines that hold carets change with the selection and the scroll position, which the
    // reasons report.
    m_caretLinesBuilt = false;
    PostEvent(std::make_shared<SciContainerChangeEvent>(int(m_pendingContainerChanges)));
    m_pendingContainerChanges = 0;
    return true;
}

void Editor::EnableNotifications(uint64_t bits)
{
    m_notificationMask |= bits;
    // The document keeps the mask as two 32-bit words, low half first: bit 33 lands in word 1 as
    // bit 1.
    m_document->notificationMask[0] |= uint32_t(bits);
    m_document->notificationMask[1] |= uint32_t(bits >> 32);
}

void Editor::DisableNotifications(uint64_t bits)
{
    m_notificationMask &= ~bits;
    m_document->notificationMask[0] &= ~uint32_t(bits);
    m_document->notificationMask[1] &= ~uint32_t(bits >> 32);
}

// Tests a square, not a circle, with the limit included: (10, 10) and (13, 7) are near, a gap of
// 3.5 on either axis is not.
bool Editor::pointsNear(double x1, double y1, double x2, double y2)
{
    return std::abs(x1 - x2) <= 3 && std::abs(y1 - y2) <= 3;
}
