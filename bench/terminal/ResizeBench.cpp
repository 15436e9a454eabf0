// A terminal screen that follows its window: a 200x60 screen over 10,000 lines of history goes
// to 160x48 and back, each step as the view has it: the emulator resizes and builds its snapshot
// (the session thread's share), the view breaks its lines at the new width, applies the
// snapshot and paints (the GUI thread's share). p50 and p99 of one resize in milliseconds (goal
// p99 16 ms, one frame). Peer in the same run: libvterm resizing a screen of the same text.
// Run under Xvfb (QT_QPA_PLATFORM=xcb).

#include "BenchApplication.h"
#include "LatestImage.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "editor/TerminalSnapshot.h"
#include "services/Orsk.h"
#include "terminal/EmulatorHost.h"
#include "terminal/TerminalEmulator.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/TextView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kHistory = 10000;
constexpr int kSizes[2][2] = {{60, 200}, {48, 160}}; // rows, columns

std::string lineText(int line, int columns)
{
    std::string text = "line " + std::to_string(line) + " ";
    text.resize(size_t(columns - 1), '.');
    return text;
}

// Times resize(rows, columns) going back and forth between the two sizes, one sample a step,
// and reports the percentiles.
template <class Resize>
void timeResizes(benchmark::State& state, Resize resize)
{
    std::vector<double> samples;
    QElapsedTimer clock;
    int step = 1;
    for (auto _ : state) {
        const int* size = kSizes[step++ % 2];
        clock.start();
        resize(size[0], size[1]);
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    auto percentile = [&](double p) { return samples.empty() ? 0.0 : samples[size_t(p * double(samples.size() - 1))]; };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = samples.empty() ? 0.0 : samples.back();
}

void BM_TerminalResizeEmulatorAndView(benchmark::State& state)
{
    ensureBenchApplication();
    TextView view;
    view.send(Message::setViewMode, 2);
    view.resize(200 * 8 + 40, 60 * 16 + 40);
    view.show();
    QApplication::processEvents();
    std::string history;
    for (int line = 0; line < kHistory; ++line)
        history += lineText(line, 200) + "\n";
    Document& document = *view.editor()->engine()->document();
    document.SetReadOnly(false);
    document.InsertText(0, history.data(), int64_t(history.size()));
    document.screenTopLine = kHistory;

    LatestImage host;
    TerminalEmulator emulator{&host};
    const auto fitTo = [&](int rows, int columns) {
        emulator.resize(rows, columns);
        emulator.emitSnapshot();
        view.setWrapColumn(columns);
        view.setWrapMode(Orsk::CharWrap);
        view.send(Message::applyTerminalSnapshot, QVariant::fromValue(host.image));
        view.editor()->viewport()->repaint();
    };
    fitTo(kSizes[0][0], kSizes[0][1]);
    for (int row = 0; row < kSizes[0][0]; ++row) {
        if (row > 0)
            emulator.print("\r\n");
        emulator.print(QByteArray::fromStdString(lineText(kHistory + row, kSizes[0][1])));
    }
    emulator.emitSnapshot();
    view.send(Message::applyTerminalSnapshot, QVariant::fromValue(host.image));

    timeResizes(state, fitTo);
}

void BM_LibvtermResize(benchmark::State& state)
{
    VTerm* vt = vterm_new(kSizes[0][0], kSizes[0][1]);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    std::string bytes;
    for (int row = 0; row < kSizes[0][0]; ++row)
        bytes += (row > 0 ? "\r\n" : "") + lineText(kHistory + row, kSizes[0][1]);
    vterm_input_write(vt, bytes.data(), bytes.size());
    timeResizes(state, [vt](int rows, int columns) { vterm_set_size(vt, rows, columns); });
    vterm_free(vt);
}

} // namespace

BENCHMARK(BM_TerminalResizeEmulatorAndView)->Unit(benchmark::kMillisecond)->Iterations(400);
BENCHMARK(BM_LibvtermResize)->Unit(benchmark::kMillisecond)->Iterations(400);
