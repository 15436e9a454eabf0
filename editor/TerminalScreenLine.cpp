/*
 * Finds the display line where the terminal screen starts and rewraps from there, so that wrapping
 * and row counting share one origin.
 */
#include "editor/TerminalScreenLine.h"

#include "document/Document.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "view/DisplayLines.h"

#include <algorithm>

int64_t terminalScreenDisplayLine(Editor& editor)
{
    const Document* document = editor.document();
    if (editor.viewMode() != ViewMode::Terminal || document == nullptr || document->screenFirstLine == INT64_MAX)
        return -1;
    // Negative tops and offsets count as 0. The sum is then capped at the last line: 95 plus 10 in
    // a 100-line document gives 99.
    const int64_t line = std::max<int64_t>(0, document->screenTopLine) + std::max(0, editor.terminalTopOffset());
    return editor.displayLines().displayFromDocLine(std::min(line, document->Lines() - 1));
}

void wrapTerminalScreen(Editor& editor)
{
    const int64_t first = terminalScreenDisplayLine(editor);
    // Cached x positions are dropped only when rewrapLines reports true.
    DisplayLines& lines = editor.displayLines();
    // A count of 0 wraps on to the end of the text: the screens' rows, a bounded amount.
    if (first >= 0 && lines.wrapMode() != 0 && lines.rewrapLines(first, 0))
        editor.selection().ResetCachedX();
}
