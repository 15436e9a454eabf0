#pragma once
// The size of a terminal view's screen as the view holds it and as the shell behind it was told.

#include "support/WaitUntil.h"
#include "terminal/TerminalView.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QRegularExpression>
#include <QSize>
#include <QTest>

// The columns (width) and rows (height) of whole cells the view's text area holds.
inline QSize cellsInView(TerminalView& view)
{
    EngineQt* engine = view.editor()->engine();
    const QRectF area = engine->GetTextRectangle();
    return QSize(int(area.width() / engine->viewStyle().spaceWidth), int(area.height() / engine->LineHeight()));
}

// The columns and rows `stty size` reports in the shell at the view's prompt; invalid without
// an answer. Each query needs its own number, so that an earlier answer is not read again.
inline QSize shellTerminalSize(TerminalView& view, int query)
{
    const auto text = [&] { return view.subString(0, view.length()); };
    // The marker is spelled apart in the command, so only the output holds it whole.
    const QString marker = QStringLiteral("size%1_").arg(query);
    view.sendText(QStringLiteral("echo \"%1\"\"%2$(stty size | tr ' ' x)_\"\r").arg(marker.left(2), marker.mid(2)));
    const QRegularExpression answer(QRegularExpression::escape(marker) + QStringLiteral("(\\d+)x(\\d+)_"));
    QRegularExpressionMatch match;
    processEventsUntil([&] { return (match = answer.match(text())).hasMatch(); });
    return match.hasMatch() ? QSize(match.captured(2).toInt(), match.captured(1).toInt()) : QSize();
}

// Resizes the view and asks the shell for its size until it matches the view's cells (the
// size travels through the session thread to the host); the last answer. Read the view's
// cells after the call: they change with the resize.
inline QSize resizeAndAskTheShell(TerminalView& view, const QSize& size, int& queries)
{
    view.resize(size);
    QSize told;
    for (int attempt = 0; attempt < 20; ++attempt) {
        told = shellTerminalSize(view, ++queries);
        // The answer's lines may bring a scroll bar, which narrows the view: compare after.
        QTest::qWait(50);
        if (told == cellsInView(view))
            break;
    }
    return told;
}
