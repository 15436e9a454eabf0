#pragma once
// The record of a completion or user list that was cancelled (1003), lost a typed character
// (1004) or had an entry chosen (1005). List type 0 is the completer; any other is a user list.

#include <QByteArray>
#include <QEvent>

#include <cstdint>

class CompleterEventRecord : public QEvent
{
public:
    CompleterEventRecord(int type, int32_t list, int64_t at = 0, QByteArray chosen = QByteArray())
        : QEvent(QEvent::Type(type)), listType(list), position(at), text(std::move(chosen))
    {
    }

    int32_t listType;
    int64_t position;
    QByteArray text;
};
