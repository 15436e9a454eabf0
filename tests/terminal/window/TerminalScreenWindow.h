#pragma once
// A real text view in terminal mode with the shipped theme, shown in a window, and an emulator
// whose snapshots it applies through the same message the terminal view uses; with helpers
// that read the grabbed pixels of a cell.

#include "editor/CellColumns.h"
#include "editor/EngineMessages.h"
#include "support/RecordingHost.h"
#include "support/ShippedThemes.h"
#include "terminal/CharWidth.h"
#include "terminal/TerminalEmulator.h"
#include "theme/Theme.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/TextView.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

struct TerminalScreenWindow
{
    explicit TerminalScreenWindow(int rows = 4, int columns = 40)
    {
        EXPECT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
        view.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        view.send(Message::setViewMode, 2);
        // As the terminal view has it: the emulator's widths, rows wrapped at the screen's width.
        setCellColumns(&charColumns);
        view.setWrapColumn(columns);
        view.setWrapMode(Orsk::CharWrap);
        view.resize(640, 240);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        emulator.setDefinitionName("xterm");
        emulator.resize(rows, columns);
    }

    void show()
    {
        emulator.screen().markChanged();
        emulator.emitSnapshot();
        ASSERT_FALSE(host.snapshots.empty());
        view.send(Message::applyTerminalSnapshot, QVariant::fromValue(host.snapshots.back()));
    }

    QImage grab()
    {
        engine()->Redraw();
        QTest::qWait(30);
        QWidget* viewport = view.editor()->viewport();
        return view.editor()->grab().toImage().copy(
            QRect(viewport->mapTo(view.editor(), QPoint(0, 0)), viewport->size()));
    }

    EngineQt* engine() { return view.editor()->engine(); }
    int lineHeight() { return int(engine()->LineHeight()); }
    int cellWidth() { return engine()->viewStyle().spaceWidth; }

    // The left edge of a screen column and the top of a screen row, in the grabbed image.
    int columnLeft(int column)
    {
        return int(engine()->LocationFromPosition(SelectionPosition(0)).x()) + column * cellWidth();
    }
    int rowTop(int row) { return row * lineHeight(); }

    // Where a document position is drawn: its cell's left edge, the next position's, its row's top.
    double left(int64_t position) { return engine()->LocationFromPosition(SelectionPosition(position)).x(); }
    double right(int64_t position) { return left(position + 1); }
    int top(int64_t position) { return int(engine()->LocationFromPosition(SelectionPosition(position)).y()); }

    // The top-left pixel row of a cell, where no glyph reaches.
    QColor cellBackground(const QImage& image, int64_t position)
    {
        return image.pixelColor(int(left(position)) + 1, top(position) + 1);
    }
    // The darkest pixel inside a cell: its ink.
    int darkest(const QImage& image, int64_t position)
    {
        int value = 255;
        for (int y = top(position); y < top(position) + lineHeight(); ++y)
            for (int x = int(left(position)); x < int(right(position)); ++x)
                value = std::min(value, qGray(image.pixel(x, y)));
        return value;
    }

    // The pixel rows of a cell inked across its whole width: the lines drawn across it.
    std::vector<int> rowsAcross(const QImage& image, int64_t position)
    {
        return rowsAcross(image, top(position), int(std::ceil(left(position))), int(right(position)));
    }
    std::vector<int> rowsAcrossColumn(const QImage& image, int row, int column)
    {
        return rowsAcross(image, rowTop(row), columnLeft(column), columnLeft(column + 1));
    }
    std::vector<int> rowsAcross(const QImage& image, int rowTop, int left, int right)
    {
        std::vector<int> rows;
        for (int y = 0; y < lineHeight(); ++y) {
            bool across = true;
            for (int x = left; x < right && across; ++x)
                across = qGray(image.pixel(x, rowTop + y)) < 128;
            if (across)
                rows.push_back(y);
        }
        return rows;
    }

    Theme theme;
    TextView view;
    RecordingHost host;
    TerminalEmulator emulator{&host};
};
