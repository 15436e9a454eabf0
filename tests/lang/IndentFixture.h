#pragma once
// Documents indented by a scheme's ".indent" rules, with every analysis finished.
#include "FoldFixture.h"

#include "document/IndentAnalyzerInterface.h"
#include "lang/IndentAnalyzer.h"
#include "lang/IndentRules.h"

#include <QByteArray>

#include <memory>

namespace IndentFixture {

inline Lang::IndentAnalyzer* indentAnalyzerOf(Document& document)
{
    return static_cast<Lang::IndentAnalyzer*>(document.indenter.get());
}

inline QByteArray textOf(const Document& document)
{
    QByteArray text(int(document.Length()), '\0');
    for (int64_t i = 0; i < document.Length(); ++i)
        text[int(i)] = document.CharAt(i);
    return text;
}

inline std::unique_ptr<Document> open(const Lang::Language* language, const QByteArray& text, int indentSize = 4) // -1: the scheme's
{
    auto document = std::make_unique<Document>();
    document->InsertText(0, text.constData(), text.size());
    document->SetLanguage(language);
    if (indentSize > 0)
        document->SetIndentSize(indentSize);
    document->useTabPosition = 0; // spaces only
    FoldFixture::Scheme::settle(*document);
    return document;
}

// Auto Format of the whole text.
inline bool formatAll(Document& document)
{
    return document.AutoIndentLines(0, document.Lines() - 1, 2000);
}

} // namespace IndentFixture

namespace IndentFixture {

// A scheme "Test" with the fixture grammar (block and line comments, strings) and an ".indent" file.
struct IndentScheme
{
    explicit IndentScheme(const QByteArray& indent, const QByteArray& schemeKeys = QByteArray())
    {
        folders.writeGrammarScheme("Test", "source.t", FoldFixture::Grammar, schemeKeys);
        folders.writeFile("Test", "Test.indent", indent);
        language = folders.loaded("Test");
    }
    // Auto Format of text from line first on, with tab size 8 and indent size 4; the text
    // afterwards.
    QByteArray formatted(const QByteArray& text, int64_t first = 0) const
    {
        auto document = open(language, text);
        document->SetTabSize(8);
        document->AutoIndentLines(first, document->Lines() - 1, 2000);
        return textOf(*document);
    }

    SchemeFolders folders;
    Lang::Language* language = nullptr;
};

} // namespace IndentFixture
