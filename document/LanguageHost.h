#pragma once
// Placeholder: the style-byte runs and queries of the language host land with the document's
// styles and languages. The language task drives it through these steps.

#include "document/DocumentAnalyzer.h"

class LanguageHost : public DocumentAnalyzer
{
public:
    // Set when a step stopped early because the language task was cancelled.
    std::atomic<bool> interrupted{false};
    // Re-derives the runs from ValidUpTo() to end.
    virtual void Update(int64_t end, const std::atomic<uint8_t>& cancel) = 0;
    // True when the nesting pass completed.
    virtual bool NestingStep(const std::atomic<uint8_t>& cancel) = 0;
    virtual void RegionStep(const std::atomic<uint8_t>& cancel) = 0;
};
