#pragma once
// The generated C-like source of the language benchmarks and the shipped C/C++ scheme it is
// read with.

#include "document/Document.h"
#include "lang/Language.h"
#include "support/SourceTree.h"

#include <QByteArray>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <random>

namespace BenchSource {

// The shipped C/C++ scheme, read straight from the source tree.
inline Lang::Language& cppLanguage()
{
    static Lang::Language* language = [] {
        auto* made = new Lang::Language;
        made->directory = sourceTreePath(QStringLiteral("resources/Editor/Schemes/Cpp")).toUtf8();
        made->name = "C/C++";
        made->lexerName = "source.cpp";
        made->lineContinuation = '\\';
        loadSchemeParts(made);
        return made;
    }();
    return *language;
}

// About 10 MB in 300,000 lines: functions with nested blocks, comments, strings and
// preprocessor lines.
inline const QByteArray& cSource()
{
    static const QByteArray text = [] {
        std::mt19937 random(11);
        QByteArray out;
        out.reserve(11 << 20);
        int function = 0;
        while (out.size() < 10 << 20) {
            out += "/* Function " + QByteArray::number(function) + " computes a value\n * from its inputs.\n */\n";
            out += "#define LIMIT_" + QByteArray::number(function) + " (" + QByteArray::number(int(random() % 1000)) + ")\n";
            out += "static int compute_" + QByteArray::number(function) + "(const char* name, int count)\n{\n";
            const int statements = 4 + int(random() % 12);
            for (int s = 0; s < statements; ++s) {
                switch (random() % 5) {
                case 0: out += "    int value = count * 3 + 0x1F; // scaled\n"; break;
                case 1: out += "    if (name[0] == 'x') {\n        printf(\"%s: %d\\n\", name, count);\n    }\n"; break;
                case 2: out += "    for (int i = 0; i < count; ++i) {\n        total += table[i] >> 2;\n    }\n"; break;
                case 3: out += "#if defined(DEBUG)\n    log_value(\"debug\", count);\n#endif\n"; break;
                default: out += "    while (count-- > 0)\n        result = (result << 1) ^ 0x5a5a;\n"; break;
                }
            }
            out += "    return count;\n}\n\n";
            ++function;
        }
        return out;
    }();
    return text;
}

inline std::unique_ptr<Document> openSource()
{
    auto document = std::make_unique<Document>();
    document->InsertText(0, cSource().constData(), cSource().size());
    return document;
}

// The source in the C/C++ scheme with every analysis finished; made once per process and shared
// by the fold and indent benchmarks.
inline Document& analysedSource()
{
    static std::unique_ptr<Document> document = [] {
        auto made = openSource();
        made->SetLanguage(&cppLanguage());
        made->pool->waitForDone();
        return made;
    }();
    return *document;
}

// Times analyzer's full step over document, every iteration reopening the whole text first
// (untimed); reports bytes per second.
template <class Analyzer>
void timeFullScans(benchmark::State& state, Document& document, Analyzer& analyzer)
{
    std::atomic<uint8_t> cancel{0};
    for (auto _ : state) {
        state.PauseTiming();
        analyzer.Invalidate(0, document.Length());
        state.ResumeTiming();
        analyzer.run(cancel);
    }
    state.SetBytesProcessed(state.iterations() * document.Length());
}

// Times analyzer's step after a one-character edit in the middle line of document reopened
// its tokens there.
template <class Analyzer>
void timeKeystrokeSteps(benchmark::State& state, Document& document, Analyzer& analyzer)
{
    std::atomic<uint8_t> cancel{0};
    const int64_t middle = document.LineStart(document.Lines() / 2);
    for (auto _ : state) {
        analyzer.Invalidate(middle, middle + 1);
        analyzer.run(cancel);
    }
}

} // namespace BenchSource
