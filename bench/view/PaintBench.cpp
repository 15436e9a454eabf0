// Painting the text area on an image: a full repaint of a 1920 x 1080 view of C-like text with a
// selection, visible white space and indent guides; the first paint of a fresh view; paging
// through 10,000 lines. The peer draws the same visible lines with QPainter::drawText alone.
#include "LayoutBenchSetup.h"
#include "editor/EngineMessages.h"

#include "document/LexerAnalyzerInterface.h"
#include "document/TokenValue.h"
#include "theme/TextStyle.h"
#include "view/GlyphRunCache.h"
#include "view/ScrollState.h"
#include "view/ViewStyle.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

// distinct: each line ends in its own number, so that no line's text was drawn before.
std::string cLikeText(int lines, bool distinct = false)
{
    static const char* const pieces[] = {
        "int main(int argc, char** argv)\n",
        "{\n",
        "\tfor (int i = 0; i < argc; ++i) {\n",
        "\t\tconst char* text = argv[i]; // the next argument, printed with its index and length\n",
        "\t\tprintf(\"%d: %s (%zu)\\n\", i, text, strlen(text));   \n",
        "\t}\n",
        "    return value_of_something_long + another_value * (third_value - fourth_value) / 2;\n",
        "}\n",
    };
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += pieces[i % 8];
        if (distinct) {
            text.pop_back();
            text += " // " + std::to_string(i * 7919) + "\n";
        }
    }
    return text;
}

struct PaintBenchView : LayoutBenchEngine
{
    // features: bit 0 visible white space, bit 1 indent guides.
    explicit PaintBenchView(int lines, int features = 3, bool distinct = false)
        : LayoutBenchEngine(cLikeText(lines, distinct)), image(1920, 1080, QImage::Format_RGB32), features(features)
    {
        engine->setClientRectangle(QRectF(0, 0, 1920, 1080));
        engine->send(Message::setBufferedDraw, false);
        ViewStyle& view = engine->viewStyle();
        view.whiteSpaceVisibility = features & 1 ? 1 : 0;
        view.indentGuideVisible = features & 2;
        view.highlightCaretLine = true;
        engine->SetFocusState(true);
        engine->SetSelection(SelectionPosition(40), SelectionPosition(900));
        engine->scrollState().updateScrollBars();
    }
    void paint() { paintOnto(*engine, image, QStringLiteral("%1-%2").arg(features).arg(engine->TopLine())); }
    QImage image;
    int features;
};

void FullRepaint(benchmark::State& state)
{
    PaintBenchView view(200, int(state.range(0)));
    view.paint();
    for (auto _ : state)
        view.paint();
}
BENCHMARK(FullRepaint)->Arg(3)->Arg(0)->ArgNames({"features"})->Unit(benchmark::kMillisecond)->ComputeStatistics("p99", [](const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
});

// Three styles a line: the first word of each line a keyword, the next word a string, the rest a
// comment, as a tokenizer would leave them (scopes the shipped theme colours, one of them bold).
class ThreeStyleLexer : public LexerAnalyzer
{
public:
    explicit ThreeStyleLexer(const Document& document) : LexerAnalyzer(document.Length())
    {
        for (int64_t line = 0; line < document.Lines(); ++line) {
            const int64_t start = document.LineStart(line);
            const int64_t end = document.LineEnd(line);
            const int64_t first = std::min(end, start + 8);
            const int64_t second = std::min(end, start + 20);
            styles.fillRange(start, TokenValue::make(1, TokenValue::NoKind), first - start);
            styles.fillRange(first, TokenValue::make(2, TokenValue::NoKind), second - first);
            styles.fillRange(second, TokenValue::make(3, TokenValue::NoKind), end - second);
        }
        styledUpTo.store(document.Length());
    }
    void Step(const std::atomic<uint8_t>&) override {}
    void Invalidate(int64_t, int64_t) override {}
    QByteArray scopePathText(uint32_t value) const override
    {
        switch (TokenValue::stackId(value)) {
        case 1:
            return QByteArrayLiteral("source.c storage.type.c");
        case 2:
            return QByteArrayLiteral("source.c string.quoted.c");
        case 3:
            return QByteArrayLiteral("source.c comment.line.c");
        default:
            return QByteArray();
        }
    }
};

void FullRepaintThreeStyles(benchmark::State& state)
{
    PaintBenchView view(200);
    Document* document = view.engine->document();
    document->lexer = std::make_unique<ThreeStyleLexer>(*document);
    view.engine->InvalidateStyleRedraw();
    view.paint();
    for (auto _ : state)
        view.paint();
}
BENCHMARK(FullRepaintThreeStyles)->Unit(benchmark::kMillisecond);

// The three-style repaint with word wrap on and lines long enough to take two or three rows.
void FullRepaintWrapped(benchmark::State& state)
{
    PaintBenchView view(200);
    // Each line four times over: 300 to 400 characters, two or three rows at 1920 pixels.
    Document* document = view.engine->document();
    std::string text;
    for (int64_t line = 0; line < document->Lines(); ++line) {
        const std::string piece = document->GetTextRange(document->LineStart(line), document->LineEnd(line));
        text += piece + " " + piece + " " + piece + " " + piece + "\n";
    }
    document->DeleteChars(0, document->Length());
    document->InsertText(0, text.data(), int64_t(text.size()));
    document->lexer = std::make_unique<ThreeStyleLexer>(*document);
    view.engine->InvalidateStyleRedraw();
    view.engine->SetSelection(SelectionPosition(40), SelectionPosition(900));
    view.engine->send(Message::setWrapColumn, 1);
    view.engine->SetupWrap();
    for (int steps = 0; view.engine->WrapIdleStep() && steps < 1000; ++steps) {
    }
    view.paint();
    for (auto _ : state)
        view.paint();
}
BENCHMARK(FullRepaintWrapped)->Unit(benchmark::kMillisecond);

void FirstPaintOfAFreshView(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<PaintBenchView>(200);
        // Cold as in a fresh process: no text shaped before.
        GlyphRunCache::clear();
        state.ResumeTiming();
        view->paint();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPaintOfAFreshView)->Unit(benchmark::kMillisecond)->Iterations(20);

// range 0: 1 when every line's text is new to the frame that shows it.
void PagingDown(benchmark::State& state)
{
    PaintBenchView view(10000, 3, state.range(0) != 0);
    const int64_t page = std::max<int64_t>(1, int64_t(1080 / view.engine->LineHeight()));
    int64_t top = 0;
    for (auto _ : state) {
        top = top + page >= 10000 - page ? 0 : top + page;
        view.engine->ScrollTo(top);
        view.paint();
    }
}
BENCHMARK(PagingDown)->Arg(0)->Arg(1)->ArgNames({"distinct"})->Unit(benchmark::kMillisecond);

// The peer: the same visible lines drawn as plain text, nothing else.
void PeerDrawTextOnly(benchmark::State& state)
{
    PaintBenchView view(200);
    QFont font = view.theme.defaultStyle()->font();
    const double height = view.engine->LineHeight();
    const int lines = int(1080 / height) + 1;
    std::vector<QString> texts;
    Document* document = view.engine->document();
    for (int i = 0; i < lines; ++i)
        texts.push_back(QString::fromStdString(document->GetTextRange(document->LineStart(i), document->LineEnd(i))));
    for (auto _ : state) {
        QPainter painter(&view.image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.fillRect(QRect(0, 0, 1920, 1080), Qt::white);
        painter.setFont(font);
        for (int i = 0; i < lines; ++i)
            painter.drawText(QPointF(1, i * height + height * 0.8), texts[size_t(i)]);
    }
}
BENCHMARK(PeerDrawTextOnly)->Unit(benchmark::kMillisecond);

} // namespace
