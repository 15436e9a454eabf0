#pragma once
// A scheme with a small grammar and a ".fold" file written into a temporary application folder,
// and documents opened in it with every analysis finished.
#include "SchemeFolders.h"

#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/UndoGroupGuard.h"
#include "lang/FoldAnalyzer.h"

#include <QThreadPool>

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace FoldFixture {

// Block and line comments, strings and code.
inline const QByteArray Grammar = R"g({
 "scopeName": "source.t",
 "patterns": [
  {"begin": "/\\*", "end": "\\*/", "name": "comment.block.t"},
  {"begin": "//", "end": "(?=$)", "name": "comment.line.t"},
  {"begin": "\"", "end": "\"", "name": "string.quoted.t"}
 ]
})g";

// Braces, brackets, a merged line-comment region and a block-comment region.
inline const QByteArray BraceFold = R"f({
 "type": "syntax",
 "patterns": [
  {"name": "brace", "begin": "\\{", "end": "\\}"},
  {"name": "bracket", "begin": "\\[", "end": "\\]"},
  {"name": "line", "scope": "comment.line"},
  {"name": "block", "scope": "comment.block"}
 ],
 "regions": [
  {"sequence": ["brace"], "title": "{...}"},
  {"sequence": ["bracket"], "title": "[...]"},
  {"sequence": ["line"], "title": "//", "merge": true},
  {"sequence": ["block"], "title": "/**/"}
 ]
})f";

// A document holding text in language, with every analysis finished.
inline std::unique_ptr<Document> openIn(const Lang::Language* language, const QByteArray& text)
{
    auto document = std::make_unique<Document>();
    document->InsertText(0, text.constData(), text.size());
    document->SetLanguage(language);
    document->pool->waitForDone();
    return document;
}

// A scheme "Test" with the given grammar and companion files, each given as (file name, text);
// a null text writes no file.
struct SchemeWithFiles
{
    SchemeWithFiles(std::initializer_list<std::pair<const char*, QByteArray>> files, const QByteArray& grammar,
                    const QByteArray& schemeKeys)
    {
        folders.writeGrammarScheme("Test", "source.t", grammar, schemeKeys);
        for (const auto& file : files)
            if (!file.second.isNull())
                folders.writeFile("Test", QString::fromLatin1(file.first), file.second);
        language = folders.loaded("Test");
    }
    std::unique_ptr<Document> open(const QByteArray& text) const { return openIn(language, text); }
    static void settle(Document& document) { document.pool->waitForDone(); }

    SchemeFolders folders;
    Lang::Language* language = nullptr;
};

struct Scheme : SchemeWithFiles
{
    explicit Scheme(const QByteArray& fold, const QByteArray& grammar = Grammar, const QByteArray& schemeKeys = QByteArray())
        : SchemeWithFiles({{"Test.fold", fold}}, grammar, schemeKeys)
    {
    }
};

inline Lang::FoldAnalyzer* foldAnalyzerOf(Document& document)
{
    return static_cast<Lang::FoldAnalyzer*>(document.folder.get());
}

// Every fold as {first line, last line} of its block, level 0 first.
inline std::vector<std::pair<int64_t, int64_t>> foldLines(Document& document)
{
    std::vector<FoldRange> ranges;
    document.FoldRangesBetween(0, document.Length(), 0, ranges);
    std::vector<std::pair<int64_t, int64_t>> lines;
    for (const FoldRange& range : ranges)
        lines.emplace_back(document.LineFromPosition(range.blockStart), document.LineFromPosition(range.blockEnd));
    return lines;
}

using Lines = std::vector<std::pair<int64_t, int64_t>>;

// Every fold range with its word, then the fold flags of every line: what the levels show.
inline std::string foldSummary(Document& document)
{
    std::ostringstream out;
    std::vector<FoldRange> ranges;
    document.FoldRangesBetween(0, document.Length(), 0, ranges);
    for (const FoldRange& range : ranges)
        out << range.blockStart << ',' << range.bodyStart << ',' << range.bodyEnd << ',' << range.blockEnd << ':'
            << range.level << ' ';
    out << '|';
    const int64_t lines = document.Lines();
    for (int64_t line = 0; line < lines; ++line)
        out << int(document.folder->lineFoldFlags(line, document.LineStart(line), document.LineStart(line + 1), lines));
    return out.str();
}

inline void edit(Document& document, int64_t position, int64_t length, const QByteArray& text)
{
    UndoGroupGuard group(document, "edit");
    document.ReplaceRange(position, text.size(), text.constData(), length);
}

} // namespace FoldFixture
