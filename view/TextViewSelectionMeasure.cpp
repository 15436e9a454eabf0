// How much the selections hold, for the status bar.
#include "view/TextView.h"

#include "editor/EngineMessages.h"
#include "editor/Selection.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <cstdlib>

QVariantMap TextView::selectionMeasure()
{
    const int count = selectionCount();
    qlonglong characters = 0;
    for (int i = 0; i < count; ++i)
        characters += send(Message::characterCount, selectionStartP(i), selectionEndP(i)).toLongLong();
    QVariantMap measure{{QStringLiteral("count"), count}, {QStringLiteral("characters"), characters},
                        {QStringLiteral("rectangle"), false}};
    EngineQt* engine = m_editor ? m_editor->engine() : nullptr;
    if (!engine || count != 1 || !engine->selection().Range(0).IsRectangle())
        return measure;
    // A rectangle is one range from corner to corner: its size is its lines by its columns, the
    // columns counted with the virtual space beyond line ends.
    const qlonglong caret = selectionCaretP(-1);
    const qlonglong anchor = selectionAnchorP(-1);
    const qlonglong caretColumn = send(Message::columnOf, caret).toLongLong() + send(Message::rangeCaretSpace, -1).toLongLong();
    const qlonglong anchorColumn
        = send(Message::columnOf, anchor).toLongLong() + send(Message::rangeAnchorSpace, -1).toLongLong();
    const qlonglong lines = std::llabs(qlonglong(lineFromPosition(caret)) - lineFromPosition(anchor)) + 1;
    const qlonglong columns = std::llabs(caretColumn - anchorColumn);
    measure[QStringLiteral("rectangle")] = true;
    measure[QStringLiteral("lines")] = lines;
    measure[QStringLiteral("columns")] = columns;
    measure[QStringLiteral("characters")] = lines * columns;
    return measure;
}
