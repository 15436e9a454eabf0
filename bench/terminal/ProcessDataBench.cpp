// Received bytes through a session's parser and emulator beside libvterm's screen fed the same
// bytes, in one run: 100 MB of each payload kind on an 80x24 screen. Dense colour cells set both colours before every character; cursor motion
// places characters at positions all over the screen; light text is log lines; unicode is CJK
// with combining marks. Throughput is the bytes-per-second counter.

#include "services/JsonSettings.h"
#include "BenchApplication.h"
#include "BenchPayloads.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <QCoreApplication>

#include <string>

namespace {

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
    BenchSession() : SuperSession(options(), kitConfig()) {}
    qint64 send(const QByteArray&, int) override { return 0; }
    void open() override {}
    void close() override {}

private:
    static JsonSettings* options()
    {
        auto* settings = new JsonSettings;
        settings->setUserValue("session.term", "xterm-256color");
        settings->setUserValue("session.charset", "UTF-8");
        settings->setUserValue("window.rows", "24");
        settings->setUserValue("window.columns", "80");
        return settings;
    }
};

const std::string& denseColour()
{
    static const std::string text = [] {
        std::string unit;
        for (int row = 0; row < 24; ++row) {
            for (int column = 0; column < 80; ++column)
                unit += "\x1b[38;5;" + std::to_string((row * 80 + column) % 256) + "m\x1b[48;5;"
                    + std::to_string((column * 7 + row) % 256) + "m" + char('!' + (column % 90));
            unit += "\x1b[0m\r\n";
        }
        return megabyteOf({unit});
    }();
    return text;
}

const std::string& cursorMotion()
{
    static const std::string text = [] {
        std::string unit;
        uint32_t seed = 12345;
        for (int i = 0; i < 4000; ++i) {
            seed = seed * 1103515245u + 12345u;
            unit += "\x1b[" + std::to_string(1 + (seed >> 8) % 24) + ";" + std::to_string(1 + (seed >> 16) % 80) + "H*";
        }
        unit += "\r\n"; // payloads end on whole lines
        return megabyteOf({unit});
    }();
    return text;
}

void sessionProcess(benchmark::State& state, const std::string& text)
{
    if (!kitConfig()->findDefinition("xterm-256color")) {
        // Measuring anyway would time plain printing of the escape sequences.
        state.SkipWithError("no terminal definitions beside the executable");
        return;
    }
    BenchSession session;
    ScreenSnapshot& snapshot = session.terminal().snapshot();
    feedPayload(state, text, [&](const char* bytes, size_t n) {
        session.processData(QByteArray::fromRawData(bytes, int(n)));
        snapshot.historyText.clear(); // as publishing a snapshot would
        snapshot.historyRuns.reset();
    });
    benchmark::DoNotOptimize(session.terminal().screen().cursorRow);
}

void vtermProcess(benchmark::State& state, const std::string& text)
{
    VTerm* vt = vterm_new(24, 80);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    feedPayload(state, text, [&](const char* bytes, size_t n) { vterm_input_write(vt, bytes, n); });
    vterm_free(vt);
}

void BM_SessionDenseColour(benchmark::State& s) { sessionProcess(s, denseColour()); }
void BM_VtermInputDenseColour(benchmark::State& s) { vtermProcess(s, denseColour()); }
void BM_SessionCursorMotion(benchmark::State& s) { sessionProcess(s, cursorMotion()); }
void BM_VtermInputCursorMotion(benchmark::State& s) { vtermProcess(s, cursorMotion()); }
void BM_SessionLightText(benchmark::State& s) { sessionProcess(s, lightText()); }
void BM_VtermInputLightText(benchmark::State& s) { vtermProcess(s, lightText()); }
void BM_SessionUnicode(benchmark::State& s) { sessionProcess(s, unicodeText()); }
void BM_VtermInputUnicode(benchmark::State& s) { vtermProcess(s, unicodeText()); }

} // namespace

BENCHMARK(BM_SessionDenseColour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VtermInputDenseColour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SessionCursorMotion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VtermInputCursorMotion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SessionLightText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VtermInputLightText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SessionUnicode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VtermInputUnicode)->Unit(benchmark::kMillisecond)->Iterations(1);
