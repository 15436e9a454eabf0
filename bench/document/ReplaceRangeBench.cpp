// One typed character in the middle of a large document, through the whole change flow: undo
// group, undo record, buffer, line states, and the flush into the run containers (attribute runs,
// a highlight layer, change times) that every keystroke shifts. The time per iteration is the time
// per keystroke. VELM_EDIT_MB (100) sizes the text.

#include "document/ChangeTimeLayer.h"
#include "document/Document.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

int64_t textBytes()
{
    const char* v = std::getenv("VELM_EDIT_MB");
    const int64_t mb = v ? std::atoll(v) : 100;
    return (mb > 0 ? mb : 100) << 20;
}

// Lines of program-like text, loaded in 1 MiB pieces without undo collection, as a load does.
std::shared_ptr<Document> makeDocument(int64_t bytes)
{
    auto document = std::make_shared<Document>();
    document->SetCollectingUndo(false);
    std::string line = "    int value = compute(first, second) + offset; // note\n";
    std::string chunk;
    while (int64_t(chunk.size()) + int64_t(line.size()) <= (1 << 20))
        chunk += line;
    while (document->Length() + int64_t(chunk.size()) <= bytes)
        document->InsertText(document->Length(), chunk.data(), int64_t(chunk.size()));
    document->SetCollectingUndo(true);
    return document;
}

// Many runs in each container, so a shift has real partitions to move.
void decorate(Document& document)
{
    const int64_t length = document.Length();
    for (int64_t p = 0; p + 100 < length; p += length / 5000)
        document.SetAttributes(p, 40, 0x11);
    const QByteArray layer = "find";
    for (int64_t p = 50; p + 100 < length; p += length / 5000)
        document.FillHighlightLayer(layer, p, 10, 1, "match", false, QByteArray());
    ChangeTimeLayer& times = document.EnsureChangeTimeLayer();
    for (int64_t p = 70; p + 100 < length; p += length / 5000)
        times.Fill(p, 20, 7);
}

void BM_TypeInTheMiddle(benchmark::State& state)
{
    const bool decorated = state.range(0) != 0;
    // Built once per variant: the benchmark library calls this function several times while it
    // sizes the iteration count, and the load would otherwise dominate every figure.
    static std::shared_ptr<Document> documents[2];
    std::shared_ptr<Document>& document = documents[decorated];
    if (!document) {
        document = makeDocument(textBytes());
        if (decorated)
            decorate(*document);
    }
    int64_t position = document->Length() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(document->ReplaceRange(position, 1, "x", 0));
        ++position;
    }
    state.SetLabel(decorated ? "attribute runs, highlight layer, change times" : "plain text");
}
BENCHMARK(BM_TypeInTheMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
