// Showing the completion popup with its rows: the engine fills the list, selects the best row,
// places the popup under the caret and the rows are drawn, prefix letters highlighted.
//
// Peer, in the same binary: a plain list widget of the same texts, shown and drawn.
#include "LayoutBenchSetup.h"
#include "document/CompletionList.h"
#include "editor/CompleteList.h"
#include "editor/EngineMessages.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 30;

std::shared_ptr<CompletionList> handlerList()
{
    auto list = std::make_shared<CompletionList>();
    list->prefix = "hand";
    list->prefixLength = 4;
    list->position = 4;
    for (int n = 0; n < Rows; ++n)
        list->items.emplace_back(QStringLiteral("handler_%1").arg(n * 137), QByteArray(), 1, 0, uint32_t(100 - n));
    return list;
}

// Draws a widget's rows the way a paint event would, into an image of its size.
void draw(QWidget* widget, QImage& image)
{
    if (image.size() != widget->size())
        image = QImage(widget->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    widget->render(&painter);
}

void ShowCompletePopup(benchmark::State& state)
{
    LayoutBenchEngine fixture("hand\n");
    HeadlessEngine& engine = *fixture.engine;
    engine.setClientRectangle(QRectF(0, 0, 1200, 800));
    engine.send(Message::gotoPosition, 4); // caret after the typed word
    QImage image;
    int rows = 0;
    for (auto _ : state) {
        engine.ShowCompletionList(handlerList());
        draw(engine.completeList(), image);
        state.PauseTiming();
        rows = engine.completeList()->completeModel()->rowCount();
        engine.CancelCompletion();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(ShowCompletePopup)->Unit(benchmark::kMillisecond);

void ShowPlainListPeer(benchmark::State& state)
{
    LayoutBenchApplication application;
    QListWidget list;
    list.resize(300, 7 * 20);
    const auto items = handlerList()->items;
    QImage image;
    for (auto _ : state) {
        for (const CompletionItem& item : items)
            list.addItem(item.text);
        list.setCurrentRow(0);
        list.show();
        draw(&list, image);
        state.PauseTiming();
        list.hide();
        list.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(ShowPlainListPeer)->Unit(benchmark::kMillisecond);

} // namespace
