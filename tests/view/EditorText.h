#pragma once
// The whole document of an editor widget, read and replaced through its messages.
#include "editor/EngineMessages.h"
#include "view/EngineEditBase.h"

#include <QByteArray>
#include <QString>

inline QString textOf(EngineEditBase* editor)
{
    return editor->send(Message::subString, qlonglong(0), editor->send(Message::length)).toString();
}

inline void setText(EngineEditBase* editor, const QByteArray& text)
{
    editor->send(Message::clearText);
    editor->send(Message::insertBytesHere, text, qlonglong(text.size()));
}
