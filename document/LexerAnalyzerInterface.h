#pragma once
// The tokenizer of a document's language: a style value (TokenValue layout) for every position
// of the text, kept as runs, and how far the text is styled. The language engine derives the
// tokenizer itself; the document reads the runs for painting, moves and language look-ups.

#include "document/DocumentAnalyzer.h"
#include "document/TokenValue.h"
#include "document/WideningRunStyles.h"

#include <QByteArray>

class LexerAnalyzer : public DocumentAnalyzer
{
public:
    // The style runs start as one unstyled run over the text (16-bit values, widened on demand).
    explicit LexerAnalyzer(int64_t length = 0) : styles(length, 16) {}

    // The grammar's classification of a value's scope stack. Without a grammar every value with
    // a stack counts as code.
    virtual TokenValue::ScopeClass scopeClass(uint32_t value) const
    {
        return TokenValue::hasStack(value) ? TokenValue::Code : TokenValue::NoScope;
    }

    // The scope path of a style value as space-separated scope names, outermost first, for
    // matching the theme's scope rules; empty without a grammar.
    virtual QByteArray scopePathText(uint32_t value) const
    {
        Q_UNUSED(value);
        return QByteArray();
    }

    // The styled-up-to position.
    int64_t ValidUpTo() const override { return styledUpTo.load(std::memory_order_acquire); }
    void LowerStartTo(int64_t position) override;
    // Moves the runs with the text; new positions join the run that holds position.
    void Shift(int64_t position, int64_t delta) override;

    // One run of the style runs; every call takes the lock for its single look-up.
    struct Run {
        int64_t start = 0;
        int64_t end = 0;
        uint32_t value = 0;
        int index = 0;
    };
    Run runAt(int64_t position) const;
    Run run(int index) const;
    int runCount() const;
    uint32_t valueAt(int64_t position) const;

    // Style value of every position; written by the tokenizer and read by everyone else only
    // under `lock`.
    WideningRunStyles styles;

protected:
    // Written by the tokenizer's step; lowered by the document between steps.
    std::atomic<int64_t> styledUpTo{0};
};
