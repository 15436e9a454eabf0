#pragma once
// The indent analyzer of a document's language: decides after typing whether a line wants a new
// indentation, which lines of a range would change, re-indents them and computes a line's
// indentation. The language engine derives it; each operation takes the analyzer's lock itself
// except indentationOf, which the document calls under `lock`. The defaults change nothing.

#include "document/DocumentAnalyzer.h"

class IndentAnalyzer : public DocumentAnalyzer
{
public:
    // Whether typing at position calls for an automatic re-indent of its line.
    virtual bool wantsAutoIndent(int64_t) { return false; }
    // Whether re-indenting lines first..last would change any of them.
    virtual bool findLinesToChange(int64_t /*firstLine*/, int64_t /*lastLine*/) { return false; }
    // Re-indents lines first..last through the document's editing operations.
    virtual void reindentLines(int64_t /*firstLine*/, int64_t /*lastLine*/) {}
    // The indentation in columns for line, with the document's tab and indent sizes and the
    // nesting level of the host run at the line's start.
    virtual int32_t indentationOf(int64_t /*line*/, int32_t /*tabSize*/, int32_t /*indentSize*/, int /*level*/) { return 0; }
};
