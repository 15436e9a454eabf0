// Call tips: a small window of text next to a position, with an optional highlighted part,
// ended by the commands that leave the call being typed.
#include "editor/EngineBase.h"
#include "editor/EngineMessages.h"

#include "theme/TextStyle.h"
#include "document/Document.h"
#include "editor/CompleteList.h"
#include "regex/CallbackEncoding.h"

#include <QWidget>

#include <algorithm>

namespace {

// The text argument of a tip: bytes or text, up to a NUL. Addresses are not taken.
QByteArray tipText(const QVariant& value)
{
    // Stays empty for a value that is neither bytes nor text.
    QByteArray text;
    if (value.userType() == QMetaType::QByteArray)
        text = value.toByteArray();
    else if (value.userType() == QMetaType::QString)
        text = value.toString().toUtf8();
    const int nul = text.indexOf('\0');
    return nul < 0 ? text : text.left(nul);
}

} // namespace

QWidget* EngineBase::CreateCallTipWindow(const QRectF& rectangle)
{
    Q_UNUSED(rectangle);
    return nullptr;
}

void EngineBase::DestroyCallTipWindow()
{
    if (!m_callTipWindow)
        return;
    m_callTipWindow->hide();
    // Hidden at once but destroyed later from the event loop, since the call may come from one of
    // the window's own event handlers. Clearing the pointer lets a new window be made straight
    // away.
    m_callTipWindow->deleteLater();
    m_callTipWindow = nullptr;
}

void EngineBase::CallTipCancel()
{
    m_callTip.active = false;
    DestroyCallTipWindow();
}

void EngineBase::CallTipShow(QPointF point, const QByteArray& text)
{
    // Keeps the rule that only one of the two popups is open.
    if (IsCompletionVisible())
        HideCompleteList();
    DestroyCallTipWindow();
    Document& doc = *document();
    const TextStyle* style = viewStyle().StyleByName("calltip.text");
    const QFont font = style ? style->font() : QFont();
    // Compared by address: only the shared UTF-8 encoding object counts, and other encodings go
    // through the document's own decoder.
    m_callTip.unicode = doc.Encoding() == &CallbackEncodingUTF8;
    const QString decoded = m_callTip.unicode ? QString::fromUtf8(text) : doc.DecodeToQString(text);
    m_callTip.tabSize = m_callTipTabSize;
    m_callTip.above = m_callTipAbove;
    const double lineHeight = LineHeight();
    QRectF rectangle = m_callTip.start(selection().Main().caret.position, point, lineHeight, decoded, font);

    // Kept inside the text area: flipped over the line when it would leave the bottom, and
    // back when that leaves the top.
    const QRectF client = ClientRectangle();
    // The distance from below the line to above it. With a line height of 16 and a tip 40 high it
    // is 56: a tip at 580 to 620 in an area ending at 600 moves to 524 to 564, just above the line
    // at 564. A tip as tall as the area is not moved.
    const double offset = lineHeight + rectangle.height();
    if (rectangle.bottom() > client.bottom() && rectangle.height() < client.height())
        rectangle.translate(0, -offset);
    if (rectangle.top() < client.top() && rectangle.height() < client.height())
        rectangle.translate(0, offset);
    m_callTip.rectangle = rectangle;
    // A tip shown for a bare point has no position to follow, and PlaceCallTip skips it.
    m_callTipAt = -1;
    m_callTipPoint = point;

    // The hook may return null; the tip then stays active without a window.
    m_callTipWindow = CreateCallTipWindow(rectangle);
    if (m_callTipWindow) {
        Window(m_callTipWindow).setPositionRelative(Window(ViewWidget()), rectangle);
        m_callTipWindow->show();
    }
}

void EngineBase::PlaceCallTip()
{
    if (!m_callTip.active || !m_callTipWindow || m_callTipAt < 0)
        return;
    // The text may have become shorter since the tip was shown.
    const int64_t at = std::min(m_callTipAt, document()->Length());
    const QPointF point = LocationFromPosition(SelectionPosition(at));
    if (point == m_callTipPoint)
        return;
    // Moves by the difference instead of placing anew, which keeps a tip that was flipped above
    // its line there: if the point goes from y 200 to 184, the rectangle rises by 16.
    m_callTip.rectangle.translate(point - m_callTipPoint);
    m_callTipPoint = point;
    Window(m_callTipWindow).setPositionRelative(Window(ViewWidget()), m_callTip.rectangle);
}

void EngineBase::CallTipKeyCommand(int message, const QVariant& wParam)
{
    switch (Message(message)) {
    case Message::deleteBack:
    case Message::deleteBackInLine:
        // Deleting back over the call's start ends the tip.
        if (selection().Main().caret.position <= m_callTip.position)
            CallTipCancel();
        return;
    // These commands keep the tip open.
    case Message::tabKey:
    case Message::moveTo:
    case Message::selectTo:
    case Message::selectColumnTo:
        return;
    default:
        // A low byte of 1 in wParam keeps the tip as well: 0x101 does, 0 closes it.
        if ((wParam.toInt() & 0xFF) != 1)
            CallTipCancel();
        return;
    }
}

QVariant EngineBase::HandleCallTipMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    switch (Message(message)) {
    case Message::showTip: {
        const int64_t at = std::clamp<int64_t>(wParam.toLongLong(), 0, document()->Length());
        CallTipShow(LocationFromPosition(SelectionPosition(at)), tipText(lParam));
        // Must follow CallTipShow, which resets this to -1; set earlier, the tip would not move
        // with the text.
        m_callTipAt = at;
        return int(0);
    }
    case Message::cancelTip:
        CallTipCancel();
        return int(0);
    case Message::isTipActive:
        return m_callTip.active;
    case Message::tipPosition:
        return qlonglong(m_callTip.position);
    case Message::setTipHighlight: {
        const int start = wParam.toInt();
        const int end = lParam.toInt();
        if (start != m_callTip.highlightStart || end != m_callTip.highlightEnd) {
            m_callTip.highlightStart = start;
            // The end is never stored before the start: 8 and 3 become the empty part 8 to 8.
            m_callTip.highlightEnd = std::max(start, end);
            if (m_callTipWindow)
                m_callTipWindow->update();
        }
        return int(0);
    }
    case Message::setCallTipTabSize:
        // Copied into the tip by CallTipShow, so an open tip keeps its old tab size until the next
        // one is shown. The same holds for the placement above the line.
        m_callTipTabSize = wParam.toInt();
        InvalidateStyleRedraw();
        return int(0);
    case Message::setCallTipAbove:
        m_callTipAbove = wParam.toBool();
        InvalidateStyleRedraw();
        return int(0);
    case Message::setCallTipStartPosition:
        // Moves the limit at which CallTipKeyCommand ends the tip on deleting back.
        m_callTip.position = wParam.toLongLong();
        return int(0);
    default:
        handled = false;
        return QVariant();
    }
}
