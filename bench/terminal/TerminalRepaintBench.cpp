// Repainting a whole 200x60 terminal screen after a snapshot changed every row, in a shown text
// view in terminal mode with the shipped theme, as a full-screen program redraws it:
// - screen 0: coloured cells (256-colour foregrounds and backgrounds in runs of eight cells, a
//   reverse run on every row) with wide CJK and Korean characters between the ASCII words, a
//   box-drawing frame at the left and right edges;
// - screen 1, the peer in the same run: the same screen with every wide character replaced by
//   two ASCII letters and the frame by '|', all its cells in the same colours;
// - screen 2: plain ASCII without colours.
// Each iteration writes the next frame and builds its snapshot untimed, then applies it and
// repaints the viewport synchronously (timed). Counters: p50 and p99 of the repaint alone and
// of applying and repainting, in milliseconds; goal p99 <= 8 ms. The repaint's CPU time on the
// painting thread beside them tells a slow repaint from one that waited for the processor on
// a busy machine. Run under Xvfb (QT_QPA_PLATFORM=xcb) or off screen.
//
// A repaint that draws less than it claims is fast for the wrong reason, so the run fails when
// an iteration painted fewer than all rows, and when the first frame's picture lacks what the
// screen holds: glyphs in every run of eight cells of every row, the runs' many background
// colours on the coloured screens and one background on the plain one.

#include "BenchApplication.h"
#include "document/Document.h"
#include "editor/CellColumns.h"
#include "editor/EngineMessages.h"
#include "support/RecordingHost.h"
#include "terminal/CharWidth.h"
#include "terminal/TerminalEmulator.h"
#include "theme/Theme.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"
#include "view/LinePainter.h"
#include "view/TextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSet>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int Columns = 200;
constexpr int Rows = 60;

enum Screen : int { WideColoured = 0, AsciiColoured = 1, AsciiPlain = 2 };

// Writes one row of the frame: words and wide characters in colour runs of eight cells, 200
// columns.
void writeRow(TerminalEmulator& emulator, Screen screen, int row, int frame)
{
    static const char* const wide[] = {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xED\x95\x9C", "\xEA\xB5\xAD"};
    const bool colours = screen != AsciiPlain;
    const bool wideText = screen == WideColoured;
    QByteArray run;
    int column = 0;
    auto colour = [&](int cell) {
        if (!colours || cell % 8 != 0)
            return;
        emulator.print(run);
        run.clear();
        const int n = (cell / 8 + row + frame) % 216;
        // Colour cube entries n and 215 - n are complementary: the text always shows.
        const std::string rendition = "0;38;5;" + std::to_string(16 + n) + ";48;5;" + std::to_string(16 + 215 - n)
            + ((cell / 8 + row) % 5 == 0 ? ";7" : "");
        emulator.selectGraphicRendition(QByteArray::fromStdString(rendition));
    };
    auto frameCharacter = [&]() {
        colour(column);
        run += wideText ? "\xE2\x94\x82" : "|";
        ++column;
    };
    emulator.moveCursor(row + 1, 1);
    frameCharacter();
    while (column < Columns - 1) {
        colour(column);
        if ((column + row + frame) % 6 == 0 && column + 2 <= Columns - 1) {
            run += wideText ? wide[(column / 6 + frame) % 4] : "ab";
            column += 2;
        } else {
            run += char('a' + (column * 7 + row + frame) % 26);
            ++column;
        }
    }
    frameCharacter();
    emulator.print(run);
}

struct RepaintedScreen
{
    explicit RepaintedScreen(Screen shown) : screen(shown)
    {
        themeLoaded = theme.load(QCoreApplication::applicationDirPath()
                                 + QStringLiteral("/Global/Themes/Default/scheme.theme"));
        view.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        view.send(Message::setViewMode, 2);
        setCellColumns(&charColumns);
        view.setWrapColumn(Columns);
        view.setWrapMode(Orsk::CharWrap);
        // Room for the whole screen, its margins and its scroll bar.
        view.resize(Columns * engine().viewStyle().spaceWidth + 120, Rows * int(engine().LineHeight()) + 80);
        view.show();
        QApplication::processEvents();
        emulator.setDefinitionName("xterm");
        emulator.resize(Rows, Columns);
        emulator.setAllowScrollback(false);
    }

    EngineQt& engine() { return *view.editor()->engine(); }

    // The next frame, written and turned into a snapshot.
    TerminalSnapshotRef nextImage()
    {
        for (int row = 0; row < Rows; ++row)
            writeRow(emulator, screen, row, frame);
        ++frame;
        emulator.selectGraphicRendition("0");
        emulator.moveCursor(Rows, 1);
        emulator.screen().markChanged();
        host.snapshots.clear();
        emulator.emitSnapshot();
        return host.snapshots.empty() ? nullptr : host.snapshots.back();
    }

    bool applicationMade = (ensureBenchApplication(), true); // before the first widget
    Screen screen;
    int frame = 0;
    bool themeLoaded = false;
    Theme theme;
    TextView view;
    RecordingHost host;
    TerminalEmulator emulator{&host};
};

int colourDistance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// What the first frame's picture lacks of the screen written, or empty when it shows it all.
QString missingFromPicture(RepaintedScreen& shown, const QImage& picture)
{
    EngineQt& engine = shown.engine();
    const double cell = engine.viewStyle().spaceWidth;
    const double height = engine.LineHeight();
    const double left = engine.TextStart();
    for (int row = 0; row < Rows; ++row) {
        const int top = int(row * height);
        if (top + int(height) > picture.height() || int(left + Columns * cell) > picture.width())
            return QStringLiteral("the screen does not fit the view");
        // The top pixel row of a row's cells lies above its glyphs, except the frame's lines.
        QSet<QRgb> backgrounds;
        for (int x = int(left + cell); x < int(left + (Columns - 1) * cell); ++x)
            backgrounds.insert(picture.pixel(x, top));
        if (shown.screen == AsciiPlain ? backgrounds.size() != 1 : backgrounds.size() < 10)
            return QStringLiteral("row %1 shows %2 background colours").arg(row).arg(backgrounds.size());
        for (int run = 0; run < Columns / 8; ++run) {
            const int runLeft = int(left + run * 8 * cell);
            const QRgb background = picture.pixel(runLeft + int(cell * 4), top);
            int ink = 0;
            for (int y = top; y < top + int(height); ++y)
                for (int x = runLeft; x < int(runLeft + 8 * cell); ++x)
                    ink += colourDistance(picture.pixel(x, y), background) > 60;
            if (ink < 8)
                return QStringLiteral("row %1 shows no text in columns %2 to %3").arg(row).arg(run * 8).arg(run * 8 + 7);
        }
    }
    return {};
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double>& samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[size_t(p * double(samples.size() - 1))];
}

void BM_TerminalRepaintFullScreen(benchmark::State& state)
{
    RepaintedScreen shown(Screen(state.range(0)));
    if (!shown.themeLoaded) {
        state.SkipWithError("the shipped theme is not beside the binary");
        return;
    }
    QWidget* viewport = shown.view.editor()->viewport();
    LinePainter& painter = shown.engine().linePainter();
    shown.view.send(Message::applyTerminalSnapshot, QVariant::fromValue(shown.nextImage()));
    viewport->repaint();
    const QString missing = missingFromPicture(shown, viewport->grab().toImage());
    if (!missing.isEmpty()) {
        state.SkipWithError(missing.toUtf8().constData());
        return;
    }
    int shortFrames = 0;
    std::vector<double> repaints;
    std::vector<double> frames;
    std::vector<double> repaintsCpu;
    QElapsedTimer clock;
    for (auto _ : state) {
        state.PauseTiming();
        const TerminalSnapshotRef image = shown.nextImage();
        painter.linesPainted.clear();
        state.ResumeTiming();
        clock.start();
        shown.view.send(Message::applyTerminalSnapshot, QVariant::fromValue(image));
        const qint64 applied = clock.nsecsElapsed();
        const double cpuBefore = threadCpuMilliseconds();
        viewport->repaint();
        const qint64 painted = clock.nsecsElapsed();
        repaintsCpu.push_back(threadCpuMilliseconds() - cpuBefore);
        repaints.push_back(double(painted - applied) / 1e6);
        frames.push_back(double(painted) / 1e6);
        shortFrames += painter.linesPainted.size() < size_t(Rows);
    }
    if (shortFrames > 0) {
        state.SkipWithError(("frames that painted fewer than all rows: " + std::to_string(shortFrames)).c_str());
        return;
    }
    state.counters["repaint_p50_ms"] = percentile(repaints, 0.50);
    state.counters["repaint_p99_ms"] = percentile(repaints, 0.99);
    state.counters["repaint_cpu_p50_ms"] = percentile(repaintsCpu, 0.50);
    state.counters["repaint_cpu_p99_ms"] = percentile(repaintsCpu, 0.99);
    state.counters["frame_p50_ms"] = percentile(frames, 0.50);
    state.counters["frame_p99_ms"] = percentile(frames, 0.99);
    state.counters["lines"] = double(shown.engine().document()->Lines());
}

} // namespace

BENCHMARK(BM_TerminalRepaintFullScreen)
    ->ArgName("screen")
    ->Arg(WideColoured)
    ->Arg(AsciiColoured)
    ->Arg(AsciiPlain)
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);
