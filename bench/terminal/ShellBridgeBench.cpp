// cat of the light-text payload (100 MB, VELM_TERMINAL_MB) through a shell bridge on a
// pseudo-terminal into a session's parser and emulator, headless, beside the pseudo-terminal
// alone (script running the same cat, output thrown away). Compare with BM_SessionLightText
// (the same bytes parsed in memory) and BM_VtermInputLightText of the same run.

#include "BenchApplication.h"
#include "PayloadFile.h"
#include "services/JsonSettings.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperBridge.h"
#include "terminal/SuperSession.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>

namespace {

// A shell session as the program opens one: the bridge runs the target on a pseudo-terminal.
class ShellBenchSession : public SuperSession
{
public:
    explicit ShellBenchSession(const QString& command)
        : SuperSession(options(command), (ensureBenchApplication(), CTerminalConfig::instance()))
    {
    }
    qint64 send(const QByteArray& bytes, int) override { return writeToBridge(bytes); }
    void open() override
    {
        if (SuperBridge* made = createBridge())
            made->open(option("session.target").toString(), 0);
    }
    void close() override
    {
        if (bridge())
            bridge()->close();
    }

private:
    static JsonSettings* options(const QString& command)
    {
        auto* settings = new JsonSettings;
        settings->setUserValue("session.protocol", "Shell");
        settings->setUserValue("session.target", command);
        settings->setUserValue("session.term", "xterm-256color");
        settings->setUserValue("session.charset", "UTF-8");
        settings->setUserValue("window.rows", "24");
        settings->setUserValue("window.columns", "80");
        return settings;
    }
};

void BM_ShellBridgeCatLightText(benchmark::State& state)
{
    const PayloadFile& file = payloadFile();
    for (auto _ : state) {
        ShellBenchSession session(QStringLiteral("/bin/cat \"%1\"").arg(file.path));
        bool ended = false;
        session.open();
        QObject::connect(session.bridge(), &SuperBridge::detached, [&] { ended = true; });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        session.onReadyRead(); // the last output the shell left
        benchmark::DoNotOptimize(session.terminal().screen().cursorRow);
    }
    state.SetBytesProcessed(state.iterations() * file.size);
}

void BM_PtyAloneScriptCat(benchmark::State& state)
{
    ensureBenchApplication();
    const PayloadFile& file = payloadFile();
    for (auto _ : state) {
        QProcess script;
        script.setStandardOutputFile(QProcess::nullDevice());
        script.start(QStringLiteral("script"), {"-q", "-c", QStringLiteral("cat '%1'").arg(file.path), "/dev/null"});
        script.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * file.size);
}

} // namespace

BENCHMARK(BM_ShellBridgeCatLightText)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PtyAloneScriptCat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
