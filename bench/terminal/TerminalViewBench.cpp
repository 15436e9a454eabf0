// A terminal view in a real window (run under Xvfb, QT_QPA_PLATFORM=xcb) over a local shell on a
// pseudo-terminal, as a user has it:
// - BM_TerminalViewCatLightText: cat of the light-text payload (100 MB, VELM_TERMINAL_MB) typed
//   at the prompt, until the next prompt shows in the view with the last snapshot applied;
//   goal 30 MB/s. Peer in the same run: BM_PtyAloneScriptCat (the pseudo-terminal alone). The
//   counters give the document's lines and the process's resident memory afterwards, which the
//   10,000-line scrollback bounds.
// - BM_TerminalViewKeyEcho: a key typed into the view until the shell's echo is painted, one
//   printable key and one Backspace per round; p50 and p99 in milliseconds (goal p99 16 ms).
// - BM_TerminalViewYes and BM_TerminalViewCatColourLog: `yes | head -c` of the payload size and
//   `cat` of the coloured log named by VELM_COLOUR_LOG, until the prompt is back in the view.
//   bench/terminal/window-vs-xterm runs them beside xterm on the same display and CPUs.
// - BM_TerminalViewInterruptYes: Ctrl+C typed while `yes` floods the view, until the prompt is
//   back; p50 and max in milliseconds.

#include "BenchApplication.h"
#include "BenchPayloads.h"
#include "PayloadFile.h"

#include "services/JsonSettings.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/ShellSession.h"
#include "terminal/TerminalView.h"
#include "view/EngineEditBase.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// The options of a local shell session as the view opens one.
JsonSettings* shellOptions()
{
    auto* settings = new JsonSettings;
    settings->setUserValue("session.protocol", "Shell");
    settings->setUserValue("session.target", "/bin/bash --norc --noprofile -i");
    settings->setUserValue("session.term", "xterm-256color");
    settings->setUserValue("session.charset", "UTF-8");
    settings->setUserValue("window.rows", "24");
    settings->setUserValue("window.columns", "80");
    return settings;
}

// A shown view with a shell at a prompt of its own.
struct ShellView
{
    ShellView()
    {
        view.resize(900, 600);
        view.show();
        while (view.windowHandle() == nullptr || !view.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        view.setSession(new ShellSession(shellOptions()));
        view.sendText(QStringLiteral("PS1='$ '; PROMPT_COMMAND=\n"));
        waitForTail(QStringLiteral("\n$ "));
    }
    ~ShellView() { view.disconnect(); }

    // The end of the document (the shown screen's last lines).
    QString tail()
    {
        const qlonglong length = view.length();
        return view.subString(std::max<qlonglong>(0, length - 400), length);
    }
    bool waitForTail(const QString& wanted)
    {
        return waitFor([&] { return tail().endsWith(wanted); });
    }
    template <class Condition>
    bool waitFor(Condition condition)
    {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > 600000)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }

    bool applicationMade = (ensureBenchApplication(), true); // before the first widget
    TerminalView view;
};

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The p-th fraction of sorted samples; 0 without samples.
double percentileOf(const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? 0.0 : sorted[size_t(p * double(sorted.size() - 1))];
}

// Runs command at the prompt once per iteration until the view shows the prompt after it. The
// paints counter tells whether the view's refresh kept to the frame rate under the output.
void runCommand(benchmark::State& state, ShellView& shell, const QString& command, int64_t bytes)
{
    int64_t paints = 0;
    const QMetaObject::Connection counting = QObject::connect(&shell.view, &TextView::painted, [&] { ++paints; });
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        // The marker is quoted apart in the command line, so only the output holds it whole.
        shell.view.sendText(command + QStringLiteral("; echo DONE\"\"MARK\r"));
        if (!shell.waitForTail(QStringLiteral("DONEMARK\n$ "))) {
            state.SkipWithError("the prompt did not come back");
            break;
        }
    }
    QObject::disconnect(counting);
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["rss_MB"] = residentMegabytes();
    state.counters["paints"] = double(paints);
    state.counters["paints_per_s"] = double(paints) * 1000.0 / double(std::max<qint64>(1, clock.elapsed()));
}

void BM_TerminalViewCatLightText(benchmark::State& state)
{
    const PayloadFile& file = payloadFile();
    ShellView shell;
    runCommand(state, shell, QStringLiteral("cat '%1'").arg(file.path), file.size);
    state.counters["lines"] = double(shell.view.lineCount());
    state.counters["scrollback"] = double(shell.view.scrollbackLines());
}

void BM_TerminalViewYes(benchmark::State& state)
{
    ShellView shell;
    runCommand(state, shell, QStringLiteral("yes | head -c %1").arg(payloadBytes()), payloadBytes());
}

void BM_TerminalViewCatColourLog(benchmark::State& state)
{
    const QString path = QFile::decodeName(qgetenv("VELM_COLOUR_LOG"));
    if (path.isEmpty() || !QFile::exists(path)) {
        state.SkipWithError("VELM_COLOUR_LOG names no file (bench/terminal/window-vs-xterm makes one)");
        return;
    }
    ShellView shell;
    runCommand(state, shell, QStringLiteral("cat '%1'").arg(path), QFileInfo(path).size());
}

// Ctrl+C typed while `yes` floods the view, until the prompt is back; milliseconds.
void BM_TerminalViewInterruptYes(benchmark::State& state)
{
    ShellView shell;
    std::vector<double> samples;
    for (auto _ : state) {
        shell.view.sendText(QStringLiteral("yes\r"));
        if (!shell.waitFor([&] { return shell.tail().right(6).contains(QStringLiteral("y\ny\ny")); })) {
            state.SkipWithError("yes did not start");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        shell.view.sendText(QStringLiteral("\x03"));
        if (!shell.waitForTail(QStringLiteral("\n$ "))) {
            state.SkipWithError("the prompt did not come back");
            break;
        }
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = percentileOf(samples, 0.50);
    state.counters["max_ms"] = percentileOf(samples, 1.0);
}

void BM_TerminalViewKeyEcho(benchmark::State& state)
{
    ShellView shell;
    std::vector<double> samples;
    QElapsedTimer clock;
    QString wanted; // the text the view ends with once the echo is in; empty: not waiting
    // A paint counts when the view already holds the echo. Backspace leaves a blank cell
    // behind it: trailing blanks do not count.
    QObject::connect(&shell.view, &TextView::painted, [&] {
        if (!wanted.isEmpty() && shell.tail().trimmed().endsWith(wanted)) {
            samples.push_back(double(clock.nsecsElapsed()) / 1e6);
            wanted.clear();
        }
    });
    auto typed = [&](int key, const QString& text, const QString& echo) {
        wanted = echo;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(shell.view.editor(), &press);
        while (!wanted.isEmpty()) {
            if (clock.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
        return true;
    };
    for (auto _ : state) {
        if (!typed(Qt::Key_X, QStringLiteral("x"), QStringLiteral("$ x"))
            || !typed(Qt::Key_Backspace, QString(), QStringLiteral("\n$"))) {
            state.SkipWithError(("no echo; the view ends with: " + shell.tail().right(40).toStdString()).c_str());
            break;
        }
    }
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = percentileOf(samples, 0.50);
    state.counters["p99_ms"] = percentileOf(samples, 0.99);
    state.counters["max_ms"] = percentileOf(samples, 1.0);
}

} // namespace

BENCHMARK(BM_TerminalViewCatLightText)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TerminalViewYes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TerminalViewCatColourLog)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_TerminalViewInterruptYes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_TerminalViewKeyEcho)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
