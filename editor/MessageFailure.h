#pragma once
// The Qt layer's entry into the message handlers: a failure while a message is handled is kept as
// the editor's failure status (2 out of memory, 1 anything else) instead of leaving the handler
// as an exception, and the call answers int 0.

#include <QVariant>

class Editor;

QVariant sendRecordingFailure(Editor& editor, int message, const QVariant& wParam, const QVariant& lParam);
