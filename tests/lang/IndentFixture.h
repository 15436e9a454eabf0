#pragma once
// Documents indented by a scheme's ".indent" rules, with every analysis finished.
#include "FoldFixture.h"

#include "document/IndentAnalyzer.h"
#include "lang/IndentAnalyzer.h"
#include "lang/IndentRules.h"

#include <QByteArray>

#include <memory>

namespace IndentFixture {

inline Lang::IndentAnalyzer* analyzerOf(Document& document)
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
