/*
 * Shows a themed editor 600 pixels high and of a chosen width, and turns lines and positions into
 * places in its picture. A test sets text, calls grab() and reads the image at top() and x().
 * These use the engine's present state, so the view must not scroll between the grab and the
 * reading.
 */
#pragma once
// An editor widget in a window on the X server, grabbed and read at places computed from the
// engine's metrics.
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/ViewTheme.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QImage>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

struct PaintedWindow
{
    explicit PaintedWindow(int width = 800)
    {
        EXPECT_TRUE(theme.loaded());
        editor = new EngineEditBase(&window);
        editor->setGeometry(0, 0, width, 600);
        window.resize(width, 600);
        editor->send(Message::setTheme, QVariant::fromValue(ThemeRef{theme.theme()}));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    EngineQt* engine() { return editor->engine(); }
    void setText(const QByteArray& text)
    {
        editor->send(Message::clearText);
        editor->send(Message::insertBytesHere, text, qlonglong(text.size()));
    }
    // The viewport as painted, in viewport coordinates.
    QImage grab()
    {
        // The wait lets the requested repaint and other pending events run before the picture is
        // taken.
        engine()->Redraw();
        QTest::qWait(30);
        QWidget* viewport = editor->viewport();
        // The editor's picture includes its frame and scroll bars; cutting out the viewport makes
        // (0, 0) agree with top() and x().
        return editor->grab().toImage().copy(QRect(viewport->mapTo(editor, QPoint(0, 0)), viewport->size()));
    }
    // Lines above the view give negative values.
    double top(int64_t line) { return double(line - engine()->TopLine()) * engine()->LineHeight(); }
    double x(int64_t position) { return engine()->LocationFromPosition(SelectionPosition(position)).x(); }

    ViewTheme theme;
    QWidget window;
    EngineEditBase* editor = nullptr;
};
