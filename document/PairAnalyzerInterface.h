#pragma once
// The pair analyzer of a document's language: the tokens that open, continue and close pairs
// (brackets, tags, keywords), kept as a token layer. The language engine derives the analyzer;
// the document answers pair queries from its layer and forwards the structural look-up.

#include "document/DocumentAnalyzer.h"

#include <vector>

// One token of a pair structure.
struct PairPart {
    int64_t start = 0;
    int64_t end = 0;
    uint32_t word = 0; // token word
};

// The pair structure at a position: status 0 complete pair, 1 incomplete or mismatched,
// 2 nothing here; the parts in text order.
struct PairQueryResult {
    uint8_t status = 2;
    std::vector<PairPart> parts;
};

// A pair boundary token: its run and its token word; {-1, -1, 0} when there is none.
struct PairBoundary {
    int64_t start = -1;
    int64_t end = -1;
    uint32_t value = 0;
};

struct PairState {
    bool boundary = false;
    uint32_t value = 0;
};

class PairAnalyzer : public DocumentAnalyzer
{
public:
    explicit PairAnalyzer(int64_t length = 0) : tokens(length) {}

    // The pair structure at position (the analyzer takes its lock itself).
    virtual void findPair(int64_t /*position*/, PairQueryResult& result) { result = PairQueryResult(); }

    // Guarded by `lock`.
    TokenLayer tokens;
};
