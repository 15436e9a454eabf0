// One screen frame from the host to a real text view: the emulator builds and converts its
// snapshot (the session thread's share), the view applies and paints it (the GUI thread's
// share). 80x24 and 200x60 screens over 10,000 lines of scrollback, each with every row
// rewritten and with only the last row rewritten. Peers in the same run: libvterm fed the same
// frame and read back cell by cell, and the whole screen text replaced in the document on every
// frame. Run under Xvfb (QT_QPA_PLATFORM=xcb); goals: 2 ms (80x24) and 5 ms (200x60) on the
// GUI thread, 0.5 ms building.

#include "BenchApplication.h"
#include "LatestImage.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/TerminalSnapshot.h"
#include "terminal/EmulatorHost.h"
#include "terminal/TerminalEmulator.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/TextView.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <string>

namespace {

constexpr int kScrollback = 10000;

struct Shape
{
    int columns;
    int rows;
    bool fullScreen;
};

Shape shapeOf(const benchmark::State& state)
{
    return {int(state.range(0)), int(state.range(1)), state.range(2) != 0};
}

std::string rowText(int row, int frame, int columns)
{
    std::string text = "row " + std::to_string(row) + " frame " + std::to_string(frame) + " ";
    text.resize(size_t(columns - 1), '.');
    return text;
}

// The frame as the host would send it; `cursorHome` starts it at the top left.
std::string frameBytes(const Shape& shape, int frame)
{
    if (!shape.fullScreen)
        return "\033[" + std::to_string(shape.rows) + ";1H" + rowText(shape.rows - 1, frame, shape.columns);
    std::string bytes = "\033[H";
    for (int r = 0; r < shape.rows; ++r) {
        if (r > 0)
            bytes += "\r\n";
        bytes += (r % 3 == 0 ? "\033[31m" : "\033[0m") + rowText(r, frame, shape.columns);
    }
    return bytes;
}

// The same frame through the emulator's own functions (the parser comes later).
void feed(TerminalEmulator& emulator, const Shape& shape, int frame)
{
    if (!shape.fullScreen) {
        emulator.moveCursor(shape.rows, 1);
        emulator.print(QByteArray::fromStdString(rowText(shape.rows - 1, frame, shape.columns)));
        return;
    }
    emulator.moveCursor(1, 1);
    for (int r = 0; r < shape.rows; ++r) {
        if (r > 0)
            emulator.print("\r\n");
        emulator.selectGraphicRendition(r % 3 == 0 ? "31" : "0");
        emulator.print(QByteArray::fromStdString(rowText(r, frame, shape.columns)));
    }
}

// A shown terminal view whose document holds the scrollback with the screen after it.
struct ShownTerminal
{
    explicit ShownTerminal(const Shape& shape)
    {
        view.send(Message::setViewMode, 2);
        view.resize(shape.columns * 8 + 40, shape.rows * 16 + 40);
        view.show();
        QApplication::processEvents();
        std::string scrollback;
        for (int line = 0; line < kScrollback; ++line)
            scrollback += rowText(line, -1, shape.columns) + "\n";
        Document& document = *view.editor()->engine()->document();
        document.SetReadOnly(false);
        document.InsertText(0, scrollback.data(), int64_t(scrollback.size()));
        document.screenTopLine = kScrollback;
        emulator.resize(shape.rows, shape.columns);
        emulator.setAllowScrollback(false); // frames overwrite the screen; nothing scrolls
        feed(emulator, shape, 0);
        apply();
    }

    TerminalSnapshotRef build()
    {
        emulator.screen().markChanged();
        emulator.emitSnapshot();
        return host.image;
    }
    void apply()
    {
        view.send(Message::applyTerminalSnapshot, QVariant::fromValue(build()));
        paint();
    }
    void paint() { view.editor()->viewport()->repaint(); }

    bool applicationMade = (ensureBenchApplication(), true); // before the first widget
    TextView view;
    LatestImage host;
    TerminalEmulator emulator{&host};
};

// The next frame's image, made outside the timed part.
TerminalSnapshotRef untimedImage(benchmark::State& state, ShownTerminal& terminal, const Shape& shape, int& frame)
{
    state.PauseTiming();
    feed(terminal.emulator, shape, frame++);
    TerminalSnapshotRef image = terminal.build();
    state.ResumeTiming();
    return image;
}

void BM_BuildAndConvert(benchmark::State& state)
{
    const Shape shape = shapeOf(state);
    ShownTerminal terminal(shape);
    int frame = 1;
    for (auto _ : state) {
        state.PauseTiming();
        feed(terminal.emulator, shape, frame++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(terminal.build());
    }
}

void BM_ApplyAndPaint(benchmark::State& state)
{
    const Shape shape = shapeOf(state);
    ShownTerminal terminal(shape);
    int frame = 1;
    for (auto _ : state) {
        const TerminalSnapshotRef image = untimedImage(state, terminal, shape, frame);
        terminal.view.send(Message::applyTerminalSnapshot, QVariant::fromValue(image));
        terminal.paint();
    }
}

// The peer of the landed engine: the whole screen text replaced, attributes copied, painted.
void BM_WholeScreenRewrite(benchmark::State& state)
{
    const Shape shape = shapeOf(state);
    ShownTerminal terminal(shape);
    EngineQt& engine = *terminal.view.editor()->engine();
    Document& document = *engine.document();
    int frame = 1;
    for (auto _ : state) {
        const TerminalSnapshotRef image = untimedImage(state, terminal, shape, frame);
        const int64_t start = document.LineStart(kScrollback);
        document.SetReadOnly(false);
        document.ReplaceRange(start, image->screenText.size(), image->screenText.constData(), document.Length() - start);
        if (image->screenAttributes)
            engine.CopyAttributeRuns(start, *image->screenAttributes);
        terminal.paint();
    }
}

void BM_LibvtermFeedAndRead(benchmark::State& state)
{
    const Shape shape = shapeOf(state);
    VTerm* vt = vterm_new(shape.rows, shape.columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    int frame = 1;
    int64_t checksum = 0;
    for (auto _ : state) {
        const std::string bytes = frameBytes(shape, frame++);
        vterm_input_write(vt, bytes.data(), bytes.size());
        VTermScreenCell cell;
        for (int r = 0; r < shape.rows; ++r) {
            for (int c = 0; c < shape.columns; ++c) {
                vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
                checksum += cell.chars[0];
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    vterm_free(vt);
}

void shapes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"columns", "rows", "full"});
    for (auto size : {std::pair<int, int>{80, 24}, {200, 60}})
        for (int full : {1, 0})
            b->Args({size.first, size.second, full});
    b->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_BuildAndConvert)->Apply(shapes);
BENCHMARK(BM_ApplyAndPaint)->Apply(shapes);
BENCHMARK(BM_WholeScreenRewrite)->Apply(shapes);
BENCHMARK(BM_LibvtermFeedAndRead)->Apply(shapes);
