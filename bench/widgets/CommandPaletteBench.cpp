// Opening the command palette over 2,000 actions and typing into it: every keystroke filters
// and ranks all rows and the visible rows fetch their key tips from the keymap (goal: under
// 10 ms per keystroke). The peer is Qt's own proxy filtering the same titles by a fixed string.
#include "support/BenchApplication.h"
#include "services/SuperAction.h"
#include "app/SuperApplication.h"
#include "services/SuperKeymap.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "widgets/CommandPalette.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"

#include <QCoreApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QVariantList>
#include <benchmark/benchmark.h>
#include <random>

namespace {

constexpr int kActionCount = 2000;
const char* const kKeystrokes[] = {"c", "co", "cop", "copy", "copyl", "copyli"};

// Action ids shaped like the shipped ones ("Editor.copyLineDown", "velm::zoomIn"), a fixed
// seed so that runs compare; every fourth one has a key binding.
const QList<QByteArray>& actionIds()
{
    static const QList<QByteArray> ids = [] {
        const char* areas[] = {"Editor", "Tools", "View", "Search", "velm:", "Window"};
        const char* verbs[] = {"copy", "paste", "toggle", "find", "replace", "goto", "fold", "sort", "show", "run"};
        const char* objects[] = {"Line", "Word", "Selection", "Bookmark", "Tab", "Symbol", "Output", "Panel"};
        const char* details[] = {"", "Down", "Up", "All", "Next", "Previous", "InFiles"};
        std::mt19937 random(4242);
        QList<QByteArray> list;
        for (int i = 0; list.size() < kActionCount; ++i) {
            const QByteArray area = areas[random() % 6];
            QByteArray id = area + (area.endsWith(':') ? ":" : ".") + verbs[random() % 10] + objects[random() % 8]
                            + details[random() % 7] + QByteArray::number(i);
            list.append(id);
        }
        return list;
    }();
    return ids;
}

// One application and one main window with an editor kit for the whole run.
KitWindow* paletteKit()
{
    static KitWindow* kit = [] {
        // Another benchmark of this binary may have made the application object already.
        ensureBenchApplication();
        auto* window = new MainWindow;
        window->setup();
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        QVariantList bindings;
        int n = 0;
        for (const QByteArray& id : actionIds()) {
            window->actions()->defineAction(id, {{QStringLiteral("script"), QStringLiteral("a => {}")}});
            if (n++ % 4 == 0) {
                bindings.append(QVariantMap{{QStringLiteral("normal"), QStringLiteral("<Ctrl+K><Ctrl+%1>").arg(QChar('A' + n % 26))},
                                            {QStringLiteral("action"), QString::fromUtf8(id)}});
            }
        }
        window->keymap()->load(bindings, SuperKeymap::KeymapLayer);
        window->resize(1000, 700);
        window->show();
        return window->kit(QStringLiteral("Editor"));
    }();
    return kit;
}

// What painting the visible rows asks of the model: title and key tip.
int readVisibleRows(ListView* list)
{
    int length = 0;
    QAbstractItemModel* model = list->model();
    const int rows = qMin(model->rowCount(), list->maxVisibleRows);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0);
        length += index.data(TitleRole).toString().size() + index.data(TipRole).toString().size();
    }
    return length;
}

void BM_PaletteOpen(benchmark::State& state)
{
    KitWindow* kit = paletteKit();
    for (auto _ : state) {
        auto* palette = new CommandPalette(kit);
        palette->show();
        // The first filter pass runs on the next turn of the event loop.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(readVisibleRows(palette->list()));
        state.PauseTiming();
        delete palette;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaletteOpen)->Unit(benchmark::kMillisecond);

void BM_PaletteKeystroke(benchmark::State& state)
{
    KitWindow* kit = paletteKit();
    auto* palette = new CommandPalette(kit);
    palette->show();
    QCoreApplication::processEvents();
    size_t next = 0;
    for (auto _ : state) {
        palette->edit()->setText(QString::fromLatin1(kKeystrokes[next++ % std::size(kKeystrokes)]));
        benchmark::DoNotOptimize(readVisibleRows(palette->list()));
    }
    // Rows left by the last keystroke of the cycle, comparable with the peer's.
    palette->edit()->setText(QString::fromLatin1(kKeystrokes[std::size(kKeystrokes) - 1]));
    state.counters["rows"] = palette->list()->model()->rowCount();
    delete palette;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_PaletteKeystroke)->Unit(benchmark::kMillisecond);

// The peer: Qt's proxy over the same titles, filtering by a fixed string, no ranking, no tips.
void BM_QtProxyKeystroke(benchmark::State& state)
{
    paletteKit();
    QStandardItemModel source;
    for (const QByteArray& id : actionIds())
        source.appendRow(new QStandardItem(QString::fromUtf8(id)));
    QSortFilterProxyModel proxy;
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&source);
    size_t next = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(QString::fromLatin1(kKeystrokes[next++ % std::size(kKeystrokes)]));
        int length = 0;
        for (int row = 0; row < qMin(proxy.rowCount(), 9); ++row)
            length += proxy.index(row, 0).data().toString().size();
        benchmark::DoNotOptimize(length);
    }
    proxy.setFilterFixedString(QString::fromLatin1(kKeystrokes[std::size(kKeystrokes) - 1]));
    state.counters["rows"] = proxy.rowCount();
}
BENCHMARK(BM_QtProxyKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
