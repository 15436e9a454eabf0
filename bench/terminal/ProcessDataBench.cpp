// Received bytes through a session's parser and emulator beside libvterm's screen fed the same
// bytes, in one run: 100 MB (VELM_TERMINAL_MB) of each payload kind, in 4 KiB reads, on an
// 80x24 screen. Dense colour cells set both colours before every character; cursor motion
// places characters at positions all over the screen; light text is log lines; unicode is CJK
// with combining marks. Throughput is the bytes-per-second counter.

#include "services/JsonSettings.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <QCoreApplication>

#include <cstdlib>
#include <string>

namespace {

constexpr int kChunk = 4096;

int64_t payloadBytes()
{
    const char* mb = std::getenv("VELM_TERMINAL_MB");
    return int64_t(mb ? std::max(1, std::atoi(mb)) : 100) << 20;
}

// The kit configuration is found beside the executable, which needs an application object.
CTerminalConfig* kitConfig()
{
    static int argc = 1;
    static char name[] = "velm_terminal_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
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

std::string megabyteOf(const std::string& unit)
{
    std::string out;
    while (out.size() < (1u << 20))
        out += unit;
    return out;
}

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
        return megabyteOf(unit);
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
        return megabyteOf(unit);
    }();
    return text;
}

const std::string& lightText()
{
    static const std::string text = megabyteOf(
        "2026-12-15 08:00:00.123 INFO  worker-3 request 18231 completed in 17 ms\r\n"
        "2026-12-15 08:00:00.124 DEBUG cache hit for key user:42:profile (size 2048)\r\n"
        "2026-12-15 08:00:00.131 WARN  slow query on orders: 412 ms, rows=1337\r\n");
    return text;
}

const std::string& unicodeText()
{
    static const std::string text = megabyteOf(
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 "
        "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\xE7\xAC\xA6 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\r\n"
        "cafe\xCC\x81 nai\xCC\x88ve a\xCC\x8A\xCC\x81 \xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\r\n");
    return text;
}

template <class Feed>
void feedPayload(benchmark::State& state, const std::string& text, Feed feed)
{
    const int64_t total = payloadBytes();
    for (auto _ : state) {
        int64_t done = 0;
        while (done < total) {
            for (size_t at = 0; at < text.size() && done < total; at += kChunk) {
                const size_t n = std::min<size_t>(kChunk, text.size() - at);
                feed(text.data() + at, n);
                done += int64_t(n);
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
}

void sessionProcess(benchmark::State& state, const std::string& text)
{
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
void BM_LibvtermDenseColour(benchmark::State& s) { vtermProcess(s, denseColour()); }
void BM_SessionCursorMotion(benchmark::State& s) { sessionProcess(s, cursorMotion()); }
void BM_LibvtermCursorMotion(benchmark::State& s) { vtermProcess(s, cursorMotion()); }
void BM_SessionLightText(benchmark::State& s) { sessionProcess(s, lightText()); }
void BM_LibvtermLightText(benchmark::State& s) { vtermProcess(s, lightText()); }
void BM_SessionUnicode(benchmark::State& s) { sessionProcess(s, unicodeText()); }
void BM_LibvtermUnicode(benchmark::State& s) { vtermProcess(s, unicodeText()); }

} // namespace

BENCHMARK(BM_SessionDenseColour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibvtermDenseColour)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SessionCursorMotion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibvtermCursorMotion)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SessionLightText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibvtermLightText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SessionUnicode)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibvtermUnicode)->Unit(benchmark::kMillisecond)->Iterations(1);
