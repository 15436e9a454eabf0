/*
 * Presets int 0, which remains the answer when WndProc throws before the assignment.
 */
#include "editor/MessageFailure.h"

QVariant sendRecordingFailure(Editor& editor, int message, const QVariant& wParam, const QVariant& lParam)
{
    QVariant answer(int(0));
    runRecordingFailure(editor, [&] { answer = editor.WndProc(message, wParam, lParam); });
    return answer;
}
