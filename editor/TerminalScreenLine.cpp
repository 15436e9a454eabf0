#include "editor/TerminalScreenLine.h"

#include "document/Document.h"
#include "editor/Editor.h"
#include "view/DisplayLines.h"

#include <algorithm>

int64_t terminalScreenDisplayLine(Editor& editor)
{
    const Document* document = editor.document();
    if (editor.viewMode() != ViewMode::Terminal || document == nullptr || document->screenFirstLine == INT64_MAX)
        return -1;
    const int64_t line = std::max<int64_t>(0, document->screenTopLine) + std::max(0, editor.terminalTopOffset());
    return editor.displayLines().displayFromDocLine(std::min(line, document->Lines() - 1));
}
