// One refresh of the action states of an editor kit with two groups and the shipped action set,
// beside walking the same actions without evaluating them; and "seq 1 5000000" streamed into
// the output pane, beside the same output read and dropped: time to the finish line and the
// longest stall of the event loop.
#include "support/BenchApplication.h"

#include "services/CGlobalConfig.h"
#include "base/JsonFile.h"
#include "tools/OutputPane.h"
#include "app/SuperApplication.h"
#include "services/Tool.h"
#include "kit/ToolRunner.h"
#include "editkit/EditorWindow.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "view/TextView.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <json/value.h>

#include <algorithm>

namespace {

class TextBenchView : public TextView, public KitView
{
public:
    explicit TextBenchView(QWidget* parent) : TextView(parent) { setObjectName(QStringLiteral("EditorView")); }
    bool load(const QString&) override
    {
        forceAppendText(0, "int main()\n{\n    return 0;\n}\n");
        setLoaded(true);
        return true;
    }
    MessageBar* createMessageBar(const QVariantMap& message) override { return TextView::createMessageBar(message); }
};

// The application with the shipped configuration beside the executable, and one main window
// whose editor kit has two groups with a view each.
MainWindow* benchWindow()
{
    static QPointer<MainWindow> window;
    if (window)
        return window;
    ensureBenchApplication();
    registerKitView(QStringLiteral("Editor"), [](const QString&, KitWindow* kit) -> KitView* {
        return new TextBenchView(kit);
    });
    registerOutputPane();
    if (!CGlobalConfig::instance())
        CGlobalConfig::createInstance();
    SuperApplication* app = SuperApplication::instance();
    window = app->createMainWindow(QByteArray());
    emit app->windowAdded(window);
    window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
    window->show();
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    kit->open(QStringLiteral("/bench/a.c"), true, QStringLiteral("Last"), nullptr);
    kit->splitGroup(Qt::Horizontal, nullptr, true);
    QCoreApplication::processEvents();
    return window;
}

int actionCount(KitWindow* kit)
{
    int count = 0;
    for (KitGroup* group : kit->groups())
        count += group->findChildren<QAction*>().size();
    for (KitPane* pane : kit->findChildren<KitPane*>())
        count += pane->findChildren<QAction*>().size();
    return count;
}

void BM_ActionStateRefresh(benchmark::State& state)
{
    MainWindow* window = benchWindow();
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    for (auto _ : state)
        window->refreshActiveKitActions();
    state.counters["groups"] = kit->groups().size();
    state.counters["actions"] = actionCount(kit);
}
BENCHMARK(BM_ActionStateRefresh)->Unit(benchmark::kMillisecond);

// The peer: the same walk over the same actions, touching each without running its state.
void BM_ActionWalkOnly(benchmark::State& state)
{
    MainWindow* window = benchWindow();
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    for (auto _ : state) {
        int enabled = 0;
        for (KitGroup* group : kit->groups()) {
            for (const QPointer<QAction> action : group->findChildren<QAction*>())
                enabled += action && action->isEnabled();
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        benchmark::DoNotOptimize(enabled);
    }
}
BENCHMARK(BM_ActionWalkOnly)->Unit(benchmark::kMillisecond);

// Serves the event loop until done() and answers the longest gap between two turns, in ms.
template <class Done>
qint64 serveUntil(Done done)
{
    QElapsedTimer turn;
    turn.start();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, turn.restart());
    });
    ticker.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return std::max(longest, turn.elapsed());
}

void BM_SeqIntoOutputPane(benchmark::State& state)
{
    MainWindow* window = benchWindow();
    KitWindow* kit = window->kit(QStringLiteral("Editor"));
    const ToolPtr tool = std::make_shared<Tool>(
        parseJson(R"({"name": "Seq", "command": "seq", "arguments": ["1", "5000000"], "stdout": "showOutput"})"));
    qint64 stall = 0;
    bool finished = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        kit->startTool(tool);
        // Done once the tool ended and the pane shows everything, its closing line last.
        const auto finishedLine = [kit] {
            auto* pane = kit->findChild<OutputPane*>();
            TextView* page = pane ? pane->currentPage() : nullptr;
            return page && page->lineText(page->lineCount() - 1).startsWith(QStringLiteral("[Finished in"));
        };
        stall = serveUntil([&] { return kit->toolRunners().isEmpty() && finishedLine(); });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        finished = finishedLine();
    }
    state.counters["longest_stall_ms"] = double(stall);
    state.counters["finished"] = finished;
}
BENCHMARK(BM_SeqIntoOutputPane)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The peer: the same process, its output read and dropped in the same event loop.
void BM_SeqIntoNothing(benchmark::State& state)
{
    benchWindow();
    qint64 stall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        qint64 bytes = 0;
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [&] { bytes += process.readAllStandardOutput().size(); });
        process.start(QStringLiteral("seq"), {QStringLiteral("1"), QStringLiteral("5000000")});
        stall = serveUntil([&] { return process.state() == QProcess::NotRunning; });
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["longest_stall_ms"] = double(stall);
}
BENCHMARK(BM_SeqIntoNothing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
