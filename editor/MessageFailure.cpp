#include "editor/MessageFailure.h"

#include "editor/Editor.h"

#include <new>

QVariant sendRecordingFailure(Editor& editor, int message, const QVariant& wParam, const QVariant& lParam)
{
    try {
        return editor.WndProc(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        editor.setFailureStatus(2);
    } catch (...) {
        editor.setFailureStatus(1);
    }
    return QVariant(int(0));
}
