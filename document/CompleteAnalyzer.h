#pragma once
// The completion analyzer of a document's language: indexes the words of the text and answers
// completion requests. The language engine derives it and defines the list it answers.

#include "document/DocumentAnalyzer.h"

#include <memory>

struct CompletionList;

class CompleteAnalyzer : public DocumentAnalyzer
{
public:
    // The completion candidates for a request; null when there are none.
    virtual std::shared_ptr<CompletionList> wordsAt(int32_t /*first*/, int32_t /*second*/) { return nullptr; }
    // Whether completion may replace [start, end).
    virtual bool allowsRange(int64_t /*start*/, int64_t /*end*/) const { return false; }
};
