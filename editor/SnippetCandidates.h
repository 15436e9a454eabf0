#pragma once
// The snippets of the language at a position whose trigger fits the word typed before it.

#include <cstdint>
#include <memory>

class Document;
struct CompletionList;

// Candidates whose trigger fuzzily matches the word ending at position (with exact, only those
// equal to it byte for byte) and whose scope selector matches there; null when none.
std::shared_ptr<CompletionList> CollectSnippetCandidates(Document& document, bool exact, int64_t position);
