// Received bytes through a session's parser, emulator and screen beside libvterm's screen fed
// the same bytes, in one run, on an 80x24 screen and on a 120x40 one (the names ending in
// "/120x40"): twelve payload shapes generated here (dense and light cells, cursor motion,
// unicode, scrolling with and without regions, and more; see kPayloads) and five recordings of
// real programs at 120x40 (vim, vim inside synchronized updates, htop, tmux, less; made by
// record-payloads beside this file), 100 MB (VELM_TERMINAL_MB) each, in reads of 4 KiB.
// Each shape runs three times: "Feed" only writes, the history growing for the whole run (the
// view never takes a snapshot); "Frames" also takes a snapshot every 64 KiB, as the view would
// under steady output, and "Frames4K" one after every 4 KiB read, the most a view could ask for
// (the session builds and converts it; libvterm's peer reads back every damaged cell).
// Throughput is the bytes-per-second counter; compare each Velmora row with the Libvterm row
// beside it.

#include "services/JsonSettings.h"
#include "support/SourceTree.h"
#include "BenchApplication.h"
#include "BenchPayloads.h"
#include "VtermPeer.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <iterator>
#include <string>

namespace {

// Reads between two snapshots: none, every 64 KiB, every read.
struct FrameMode
{
    const char* name;
    int chunksPerFrame; // 0: no snapshots
};
constexpr FrameMode kFrameModes[] = {{"Feed", 0}, {"Frames", 16}, {"Frames4K", 1}};

struct ScreenSize
{
    const char* suffix;
    int rows;
    int columns;
};
constexpr ScreenSize kScreenSizes[] = {{"", 24, 80}, {"/120x40", 40, 120}};

// The kit configuration is found beside the executable, which needs an application object.
CTerminalConfig* kitConfig()
{
    ensureBenchApplication();
    return CTerminalConfig::instance();
}

// A session with no transport: what it would send goes nowhere.
class BenchSession : public SuperSession
{
public:
    explicit BenchSession(ScreenSize size) : SuperSession(options(size), kitConfig()) {}
    qint64 send(const QByteArray&, int) override { return 0; }
    void open() override {}
    void close() override {}

private:
    static JsonSettings* options(ScreenSize size)
    {
        auto* settings = new JsonSettings;
        settings->setUserValue("session.term", "xterm-256color");
        settings->setUserValue("session.charset", "UTF-8");
        settings->setUserValue("window.rows", QString::number(size.rows));
        settings->setUserValue("window.columns", QString::number(size.columns));
        return settings;
    }
};

// ---- payload shapes ----

std::string number(uint32_t n)
{
    return std::to_string(n);
}

// 256-colour foreground and background before every character.
std::string denseCells()
{
    std::string unit;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 80; ++column)
            unit += "\x1b[38;5;" + number((row * 80 + column) % 256) + "m\x1b[48;5;" + number((column * 7 + row) % 256) + "m"
                + char('!' + (column % 90));
        unit += "\x1b[0m\r\n";
    }
    return megabyteOf({unit});
}

// Direct colour before every character.
std::string trueColourCells()
{
    std::string unit;
    for (int row = 0; row < 24; ++row) {
        for (int column = 0; column < 80; ++column)
            unit += "\x1b[38;2;" + number(column * 3) + ";" + number(row * 10) + ";" + number(255 - column) + "m"
                + char('a' + (column % 26));
        unit += "\x1b[m\r\n";
    }
    return megabyteOf({unit});
}

// A few colour changes a line, as a coloured directory listing sends.
std::string attributeRuns()
{
    return megabyteOf({
        "\x1b[0m\x1b[01;34mbuild\x1b[0m  \x1b[01;32mconfigure\x1b[0m  README.md  \x1b[01;36mlink\x1b[0m  src\r\n",
        "drwxr-xr-x  2 user user  4096 Dec 15 08:00 \x1b[01;34mresources\x1b[0m\r\n",
        "-rw-r--r--  1 user user 18231 Dec 15 08:00 \x1b[4mnotes\x1b[24m.txt \x1b[7mmarked\x1b[27m\r\n",
    });
}

// A character at positions all over the screen.
std::string cursorMotion()
{
    std::string unit;
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        unit += "\x1b[" + number(1 + (seed >> 8) % 24) + ";" + number(1 + (seed >> 16) % 80) + "H*";
    }
    unit += "\r\n"; // payloads end on whole lines
    return megabyteOf({unit});
}

// Short lines at the bottom of the whole screen: the scroll itself dominates.
std::string scrollingScreen()
{
    return megabyteOf({"ok\r\n", "a\r\n", "done.\r\n", "\r\n"});
}

// A unit of `head`, `count` pieces made by `piece` from their index, and `tail`, repeated to a
// megabyte.
template <class Piece>
std::string unitOf(const std::string& head, int count, Piece piece, const std::string& tail)
{
    std::string unit = head;
    for (int i = 0; i < count; ++i)
        unit += piece(i);
    return megabyteOf({unit + tail});
}

// Lines at the bottom of a region that leaves a status line above and below, as a pager does.
std::string scrollingRegion()
{
    return unitOf("\x1b[2;23r\x1b[23;1H", 200,
                  [](int i) { return "region line " + number(i) + " of a pager's scrolling text\r\n"; },
                  "\x1b[r\x1b[24;1Hstatus\r\n");
}

// Lines entering at the top of a region by reverse index, as an editor scrolling back does.
std::string reverseScrolling()
{
    return unitOf("\x1b[2;23r", 200, [](int i) { return "\x1b[2;1H\x1bMline " + number(i) + " scrolled in from above"; },
                  "\x1b[r\r\n");
}

// Whole rows rewritten in place: position, erase the line, write it, as full-screen programs do.
std::string eraseAndRewrite()
{
    return unitOf("\x1b[H\x1b[J", 24,
                  [](int i) { return "\x1b[" + number(i + 1) + ";1H\x1b[2Krewritten row " + number(i + 1) + " with its new contents"; },
                  "\r\n");
}

// Insertions and deletions inside a line, as line editing sends.
std::string insertDelete()
{
    return unitOf("", 100, [](int) { return std::string("\x1b[24;1H$ git commit -m 'message'\x1b[10D\x1b[4@more\x1b[3P\x1b[2X\x1b[5C\x1b[1@x\x1b[K\r\n"); }, "");
}

// Lines of 300 characters that wrap at the right edge.
std::string longLines()
{
    std::string line;
    for (int i = 0; line.size() < 300; ++i)
        line += "word" + number(i) + ' ';
    line.resize(300);
    return megabyteOf({line + "\r\n"});
}

// A real program's output as recorded, whole; empty when the file is missing.
std::string recorded(const char* name)
{
    QFile file(sourceTreePath(QStringLiteral("bench/terminal/recordings/%1.vt").arg(QLatin1String(name))));
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

struct Payload
{
    const char* name;
    std::string (*make)();
};

const Payload kPayloads[] = {
    {"DenseCells", denseCells},           {"TrueColourCells", trueColourCells}, {"LightCells", [] { return lightText(); }},
    {"AttributeRuns", attributeRuns},     {"CursorMotion", cursorMotion},       {"Unicode", [] { return unicodeText(); }},
    {"ScrollingScreen", scrollingScreen}, {"ScrollingRegion", scrollingRegion}, {"ReverseScrolling", reverseScrolling},
    {"EraseAndRewrite", eraseAndRewrite}, {"InsertDelete", insertDelete},       {"LongLines", longLines},
    {"RecordedVim", [] { return recorded("vim"); }},
    {"RecordedVimSynchronized", [] { return recorded("vim-synchronized"); }},
    {"RecordedHtop", [] { return recorded("htop"); }},
    {"RecordedTmux", [] { return recorded("tmux"); }},
    {"RecordedLess", [] { return recorded("less"); }},
};

// ---- the two sides ----

void velmora(benchmark::State& state, const std::string& text, int chunksPerFrame, ScreenSize size)
{
    if (text.empty()) {
        state.SkipWithError("recording not found");
        return;
    }
    if (!kitConfig()->findDefinition("xterm-256color")) {
        // Measuring anyway would time plain printing of the escape sequences.
        state.SkipWithError("no terminal definitions beside the executable");
        return;
    }
    BenchSession session(size);
    TerminalEmulator& emulator = session.terminal();
    int chunks = 0;
    feedPayload(state, text, [&](const char* bytes, size_t n) {
        session.processData(QByteArray::fromRawData(bytes, int(n)));
        if (chunksPerFrame > 0 && ++chunks % chunksPerFrame == 0)
            emulator.emitSnapshot();
    });
    benchmark::DoNotOptimize(emulator.screen().cursorRow);
}

void libvterm(benchmark::State& state, const std::string& text, int chunksPerFrame, ScreenSize size)
{
    if (text.empty()) {
        state.SkipWithError("recording not found");
        return;
    }
    VtermPeer peer(size.rows, size.columns);
    int chunks = 0;
    feedPayload(state, text, [&](const char* bytes, size_t n) {
        peer.write(bytes, n);
        if (chunksPerFrame > 0 && ++chunks % chunksPerFrame == 0)
            peer.readFrame();
    });
    benchmark::DoNotOptimize(peer.pushed);
}

// Made on first use, so that a filtered run generates only the shapes it measures.
const std::string& payloadText(size_t index)
{
    static std::string texts[std::size(kPayloads)];
    if (texts[index].empty())
        texts[index] = kPayloads[index].make();
    return texts[index];
}

const bool registered = [] {
    using Side = void (*)(benchmark::State&, const std::string&, int, ScreenSize);
    for (const ScreenSize& size : kScreenSizes) {
        for (size_t i = 0; i < std::size(kPayloads); ++i) {
            for (const FrameMode& mode : kFrameModes) {
                const std::string suffix = std::string(mode.name) + "/" + kPayloads[i].name + size.suffix;
                const int every = mode.chunksPerFrame;
                for (const auto& [side, run] : {std::pair<const char*, Side>{"Velmora", velmora}, {"Libvterm", libvterm}}) {
                    benchmark::RegisterBenchmark((side + suffix).c_str(), [i, every, size, run = run](benchmark::State& s) {
                        run(s, payloadText(i), every, size);
                    })
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(1);
                }
            }
        }
    }
    return true;
}();

} // namespace
