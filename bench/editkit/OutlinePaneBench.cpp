// Switching the outline pane between two editor views whose outlines hold about 20,000 items
// each, until the tree shows the other outline; beside a plain QTreeView given the same model
// and expanded whole.
//
// Run by hand under Xvfb, alone (it needs the program's application object and windows):
//   xvfb-run -a bin/velm_editkit_bench --benchmark_filter=Outline

#include "editor/EngineMessages.h"
#include "support/BenchApplication.h"

#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "editkit/OutlinePane.h"
#include "editkit/OutlineTree.h"
#include "kit/MainWindow.h"
#include "services/CGlobalConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Sections = 5000; // each with three subsections: 20,000 items

template <class Done>
bool spinUntil(Done done, int ms = 120000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int itemCount(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
    int count = 0;
    for (int row = 0; row < model->rowCount(parent); ++row)
        count += 1 + itemCount(model, model->index(row, 0, parent));
    return count;
}

struct OutlineSetup
{
    QTemporaryDir dir;
    QPointer<MainWindow> window;
    EditorWindow* kit = nullptr;
    OutlinePane* pane = nullptr;
    EditorView* views[2] = {};
};

// One shown editor window with the outline pane and two Markdown views; null when it cannot
// be made (another benchmark made a plain application object first).
OutlineSetup* outlineSetup(benchmark::State& state)
{
    static OutlineSetup* setup = nullptr;
    if (setup)
        return setup;
    ensureBenchApplication();
    SuperApplication* app = SuperApplication::instance();
    if (!app) {
        state.SkipWithError("run the outline benchmarks on their own (--benchmark_filter=Outline)");
        return nullptr;
    }
    if (!CGlobalConfig::instance())
        CGlobalConfig::createInstance();
    EditorView::registerViewType();
    registerOutlinePane();
    setup = new OutlineSetup;
    setup->window = app->createMainWindow(QByteArray());
    emit app->windowAdded(setup->window);
    setup->window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
    setup->window->resize(1200, 900);
    setup->window->show();
    setup->kit = qobject_cast<EditorWindow*>(setup->window->kit(QStringLiteral("Editor")));
    setup->kit->setPaneVisible(QStringLiteral("OutlinePane"), true);
    setup->pane = setup->kit->findChild<OutlinePane*>(QStringLiteral("OutlinePane"));
    for (int v = 0; v < 2; ++v) {
        QByteArray text;
        for (int s = 0; s < Sections; ++s) {
            text += "# Part " + QByteArray::number(v) + '.' + QByteArray::number(s) + "\ntext\n";
            for (int sub = 0; sub < 3; ++sub)
                text += "## Topic " + QByteArray::number(s) + '.' + QByteArray::number(sub) + "\nmore text\n";
        }
        const QString path = setup->dir.filePath(QStringLiteral("outline%1.md").arg(v));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        setup->views[v] = dynamic_cast<EditorView*>(setup->kit->openUrl(path, nullptr, true, QStringLiteral("Last")));
        EditorView* view = setup->views[v];
        const bool ready = view && spinUntil([view] { return view->isLoaded(); })
                           && spinUntil([view] {
                                  OutlineTree* tree = setup->pane ? setup->pane->tree() : nullptr;
                                  return tree && setup->pane->currentView() == view && tree->sourceModel()
                                         && itemCount(tree->sourceModel()) >= Sections * 4;
                              });
        if (!ready) {
            state.SkipWithError("the outline never showed");
            return nullptr;
        }
    }
    return setup;
}

// From making the other view current to the pane's tree painted with its outline.
void BM_OutlinePaneSwitch(benchmark::State& state)
{
    OutlineSetup* setup = outlineSetup(state);
    if (!setup)
        return;
    int next = 0;
    for (auto _ : state) {
        EditorView* view = setup->views[next];
        next = 1 - next;
        const auto start = Clock::now();
        view->activate();
        setup->pane->UpdateKitView();
        setup->pane->tree()->viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (setup->pane->currentView() != view || !setup->pane->tree()->isVisible()) {
            state.SkipWithError("the pane did not follow the view");
            return;
        }
        QCoreApplication::processEvents();
    }
    state.counters["items"] = double(itemCount(setup->pane->tree()->sourceModel()));
}

// The peer: the same outline model in a plain tree view, expanded whole and painted.
void BM_OutlinePlainTreeView(benchmark::State& state)
{
    OutlineSetup* setup = outlineSetup(state);
    if (!setup)
        return;
    OutlineModelRef models[2];
    for (int v = 0; v < 2; ++v)
        models[v] = setup->views[v]->send(Message::outlineModel).value<OutlineModelRef>();
    QTreeView plain;
    plain.setUniformRowHeights(true);
    plain.resize(300, 800);
    plain.show();
    int next = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        plain.setModel(models[next].get());
        plain.expandAll();
        plain.viewport()->repaint();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        next = 1 - next;
        QCoreApplication::processEvents();
    }
    plain.setModel(nullptr);
}

} // namespace

BENCHMARK(BM_OutlinePaneSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OutlinePlainTreeView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
