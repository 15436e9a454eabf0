#pragma once
// What the completion popup reports to the text widget: the list was cancelled, a character was
// deleted while it was open (the widget computes new candidates), or an entry was accepted.

#include <QByteArray>
#include <QEvent>

#include <cstdint>

namespace CompletionEvent {
enum Type : int {
    Cancelled = 1003,
    CharDeleted = 1004,
    Selected = 1005,
};
}

class SciCompleterEvent : public QEvent
{
public:
    SciCompleterEvent(int type, int32_t listType, int64_t position = 0, QByteArray text = QByteArray())
        : QEvent(QEvent::Type(type)), listType(listType), position(position), text(std::move(text))
    {
    }
    ~SciCompleterEvent() override;

    // 0 for the completion list; the user lists carry their own.
    int32_t listType;
    // Where the accepted text begins; 0 unless an entry was accepted.
    int64_t position;
    // The inserted text (a snippet's template); empty unless an entry was accepted.
    QByteArray text;
};
