// Restoring a kit window from its layout bytes: 50 recorded tabs against an empty window. The
// views stay lazy, so the cost is making widgets, not reading files.
#include "support/BenchApplication.h"

#include "app/SuperApplication.h"
#include "editkit/EditorWindow.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

namespace {

// Counts load() calls over all BenchView objects, so restoreWindow can prove that its timed
// restores loaded none.
int g_restoreLoads = 0;

class BenchView : public QPlainTextEdit, public KitView
{
public:
    explicit BenchView(QWidget* parent) : QPlainTextEdit(parent) { setObjectName(QStringLiteral("EditorView")); }
    bool load(const QString&) override
    {
        ++g_restoreLoads;
        return true;
    }
    MessageBar* createMessageBar(const QVariantMap&) override { return nullptr; }
};

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    ensureBenchApplication();
    registerKitView(QStringLiteral("Editor"), [](const QString&, KitWindow* window) -> KitView* {
        return new BenchView(window);
    });
}

// The layout bytes of a window whose one group holds tabs recorded views.
QByteArray layoutWithTabs(int tabs)
{
    EditorWindow window;
    window.initialize();
    KitGroup* group = window.groups().first();
    QByteArray record;
    {
        QDataStream out(&record, QIODevice::WriteOnly);
        // Pinning the stream version keeps the record's encoding the same whichever newer Qt
        // builds the benchmark.
        out.setVersion(QDataStream::Qt_5_12);
        // The count must match the path and byte-array pairs that follow: 50 tabs write file0 to
        // file49, the last with 16 bytes of value 49.
        out << qint32(0) << qint32(tabs);
        for (int i = 0; i < tabs; ++i)
            out << QStringLiteral("/tmp/bench/file%1.txt").arg(i) << QByteArray(16, char(i));
    }
    QHash<QString, KitView*> opened;
    group->restoreState(record, opened);
    return window.saveState();
}

void restoreWindow(benchmark::State& state, int tabs)
{
    ensureApplication();
    // Zero tabs gives an empty layout, so the property below stays unset and the loop times a
    // plain initialize().
    const QByteArray layout = tabs ? layoutWithTabs(tabs) : QByteArray();
    // Reset after layoutWithTabs, whose own window might load views, so that only loads from the
    // timed loop count.
    g_restoreLoads = 0;
    for (auto _ : state) {
        // Built and destroyed within each iteration, so the measured time includes the window's
        // constructor and destructor as well as the restore.
        EditorWindow window;
        if (!layout.isEmpty())
            window.setProperty("History", layout);
        window.initialize();
        benchmark::DoNotOptimize(window.groups().size());
    }
    // Checked once after the loop: a single load in any iteration marks the whole run as failed.
    if (g_restoreLoads != 0)
        state.SkipWithError("a file was read before its tab was shown");
}

void BM_RestoreEmptyWindow(benchmark::State& state)
{
    restoreWindow(state, 0);
}

// Subtract the empty window's time from this one to get the cost of the 50 tabs.
void BM_Restore50LazyTabs(benchmark::State& state)
{
    restoreWindow(state, 50);
}

} // namespace

BENCHMARK(BM_RestoreEmptyWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore50LazyTabs)->Unit(benchmark::kMillisecond);
