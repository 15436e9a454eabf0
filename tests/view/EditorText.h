#pragma once
// The whole document of an editor widget, read and replaced through its messages.
#include "view/EngineEditBase.h"

#include <QByteArray>
#include <QString>

inline QString textOf(EngineEditBase* editor)
{
    return editor->send(30020, qlonglong(0), editor->send(2006)).toString();
}

inline void setText(EngineEditBase* editor, const QByteArray& text)
{
    editor->send(2004);
    editor->send(2001, text, qlonglong(text.size()));
}
