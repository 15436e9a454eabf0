// A key press through the application's input filter and the kit window to the keymap's
// decision, with 500 bindings, beside the keymap asked directly; and opening a list of 500
// files into a kit window beside opening them one call at a time.
#include "KeyBenchWindow.h"
#include "Percentiles.h"
#include "support/BenchApplication.h"
#include "app/SuperApplication.h"
#include "services/SuperKeymap.h"
#include "editkit/EditorWindow.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

int g_loads = 0;

// A view that takes keys without editing anything, so only the routing is measured.
class KeyBenchView : public QWidget, public KitView
{
public:
    explicit KeyBenchView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("EditorView"));
        setFocusPolicy(Qt::StrongFocus);
    }
    bool load(const QString&) override
    {
        ++g_loads;
        setLoaded(true);
        return true;
    }
    MessageBar* createMessageBar(const QVariantMap&) override { return nullptr; }
};

// The application, with this file's view registered (other benchmarks register their own).
SuperApplication* application()
{
    ensureBenchApplication();
    registerKitView(QStringLiteral("Editor"), [](const QString&, KitWindow* window) -> KitView* {
        return new KeyBenchView(window);
    });
    return SuperApplication::instance();
}

// 500 two-key bindings "<Ctrl+K>" plus a letter or digit, none of them for Ctrl+J.
QVariantList bindings()
{
    QVariantList list;
    const QString keys = QStringLiteral("ABCDEFGHILMNOPQRSTUVWXYZ0123456789");
    for (int i = 0; i < 500; ++i) {
        const QString second = QStringLiteral("<%1+%2>")
                                   .arg(i % 2 ? QStringLiteral("Shift") : QStringLiteral("Alt"))
                                   .arg(keys.at(i % keys.size()));
        list.append(QVariantMap{{QStringLiteral("normal"), QStringLiteral("<Ctrl+K>") + second + QString::number(i % 10)},
                                {QStringLiteral("script"), QStringLiteral("void 0")}});
    }
    return list;
}

struct KeyWindow
{
    MainWindow* window = nullptr;
    KitWindow* kit = nullptr;
    QWidget* view = nullptr;
};

KeyWindow keyWindow()
{
    static KeyWindow made;
    if (made.window)
        return made;
    application();
    made.window = openKeyBenchWindow();
    if (!made.window)
        return made;
    made.kit = made.window->kit(QStringLiteral("Editor"));
    // Only the 500 bindings: neither the shipped ones nor the tools' shortcuts.
    made.window->keymap()->clear(SuperKeymap::KeymapLayer);
    made.window->keymap()->clear(SuperKeymap::ToolLayer);
    made.window->keymap()->load(bindings(), SuperKeymap::KeymapLayer);
    KitView* view = made.kit ? made.kit->openUrl(QString(), nullptr, true, QStringLiteral("Last")) : nullptr;
    made.view = view ? view->viewWidget() : nullptr;
    // Keys go to the focused view, as typing does.
    focusForKeys(made.view);
    return made;
}

// Ctrl+J matches no binding: the keymap weighs all 500 and lets the key through.
void BM_KeyPressThroughTheWindowFilter(benchmark::State& state)
{
    const KeyWindow w = keyWindow();
    if (!w.view) {
        state.SkipWithError("no view");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier, QStringLiteral("\x0a"));
        const auto start = std::chrono::steady_clock::now();
        QCoreApplication::sendEvent(w.view, &press);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_KeyPressThroughTheWindowFilter);

// The peer: the same decision asked of the keymap directly.
void BM_KeyDecisionOfTheKeymapAlone(benchmark::State& state)
{
    const KeyWindow w = keyWindow();
    if (!w.window) {
        state.SkipWithError("no window");
        return;
    }
    SuperKeymap* keymap = w.window->keymap();
    PendingKeys pending;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(keymap->handleKey(0x044A, 0, &pending));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_KeyDecisionOfTheKeymapAlone);

QStringList benchFiles(QTemporaryDir& dir)
{
    QStringList paths;
    for (int i = 0; i < 500; ++i) {
        const QString path = dir.filePath(QStringLiteral("file%1.txt").arg(i));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("some text\n");
        paths.append(path);
    }
    return paths;
}

// The list opened in one call, until the event loop has run what the opening queued.
void BM_OpenListOf500Files(benchmark::State& state, bool oneCall)
{
    application();
    QTemporaryDir dir;
    const QStringList paths = benchFiles(dir);
    int extraLoads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* kit = new EditorWindow;
        kit->resize(900, 700);
        kit->show();
        QCoreApplication::processEvents();
        g_loads = 0;
        state.ResumeTiming();
        if (oneCall) {
            kit->open(paths, nullptr);
        } else {
            for (const QString& path : paths)
                kit->openUrl(path, nullptr, false, QStringLiteral("Last"));
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        extraLoads += qMax(0, g_loads - 1);
        if (kit->groups().isEmpty() || kit->groups().first()->count() != paths.size())
            state.SkipWithError("not every file got a tab");
        delete kit;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (extraLoads)
        state.SkipWithError("a view other than the current one read its file");
    state.SetLabel("500 files");
}
BENCHMARK_CAPTURE(BM_OpenListOf500Files, list, true)->Unit(benchmark::kMillisecond);

// The floor under opening: 500 plain pages put into a hidden tab group of the widget library,
// with and without their tab state (a state button makes the tab bar lay out every tab again),
// and with their state buttons placed in one batch.
void BM_TabGroupInsert500Pages(benchmark::State& state, bool withState, bool batched)
{
    application();
    for (auto _ : state) {
        state.PauseTiming();
        auto* holder = new QWidget;
        auto* tabs = new TabGroup(holder);
        holder->resize(900, 700);
        holder->show();
        QCoreApplication::processEvents();
        tabs->hide();
        state.ResumeTiming();
        {
        const TabBatch batch(batched ? tabs->tabBar() : nullptr);
        for (int i = 0; i < 500; ++i) {
            const int at = tabs->insertTab(-1, new QWidget, QStringLiteral("file%1.txt").arg(i), QIcon(), QString());
            if (withState)
                tabs->setTabState(at, QStringLiteral("Normal"));
        }
        }
        tabs->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete holder;
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_TabGroupInsert500Pages, withState, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TabGroupInsert500Pages, withStateBatched, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TabGroupInsert500Pages, withoutState, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenListOf500Files, oneByOne, false)->Unit(benchmark::kMillisecond);

} // namespace
