#pragma once
// Waiting for a real bash in a terminal view to take the next command. Until the shell prints
// its prompt the terminal echoes keys by itself, so a command typed early shows above that
// prompt before it has run; and the echo of a command that sets the prompt holds the prompt
// itself. What counts is the new prompt right before the terminal's cursor.

#include "editor/EngineMessages.h"
#include "support/WaitUntil.h"
#include "terminal/TerminalView.h"

#include <QString>

#include <chrono>

// What the shell drew on the cursor's line, up to the cursor.
inline QString lineBeforeCursor(TerminalView& view)
{
    const QByteArray shown =
        view.subString(0, view.length()).toUtf8().left(int(view.send(Message::terminalCaretPosition).toLongLong()));
    return QString::fromUtf8(shown.mid(shown.lastIndexOf('\n') + 1));
}

// Waits until the shell, sent command, shows the prompt "$ " before the cursor: on a line of its
// own, or right after the command's echo, where a resize just after the shell read the command
// made it draw that line again (the prompt then follows the redrawn echo or covers its start).
inline bool waitForPromptAfter(TerminalView& view, const QString& command,
                               std::chrono::seconds limit = kStateWait)
{
    return processEventsUntil(
        [&] {
            const QString line = lineBeforeCursor(view);
            return line == QStringLiteral("$ ") || line.endsWith(command + QStringLiteral("$ "));
        },
        limit);
}

// What the shell prints for expression (such as "$(stty size)") on a line of its own after
// tag and "_"; empty when the line does not come within limit. The tag tells this answer from
// earlier ones.
inline QString shellAnswer(TerminalView& view, const QString& tag, const QString& expression,
                           std::chrono::seconds limit = std::chrono::seconds(30))
{
    view.sendText(QStringLiteral("echo %1_%2\r").arg(tag, expression));
    const QString marker = QLatin1Char('\n') + tag + QLatin1Char('_');
    QString answer;
    processEventsUntil(
        [&] {
            const QString text = view.subString(0, view.length());
            const int at = text.lastIndexOf(marker);
            const int end = at < 0 ? -1 : text.indexOf(QLatin1Char('\n'), at + marker.size());
            if (end < 0)
                return false;
            answer = text.mid(at + marker.size(), end - at - marker.size());
            return true;
        },
        limit);
    return answer;
}
