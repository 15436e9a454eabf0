#pragma once
// The language host of a document: condenses the tokenizer's scope runs into coarse runs that
// say which language applies at every position, whether the text is code, comment or string,
// and which lines are continued, for the analyzers and the masked text readers.

#include "document/LanguageHostInterface.h"

#include <limits>
#include <memory>

class Document;
class Language;
class LexerAnalyzer;

namespace Lang {

class Language;

class LanguageHost : public ::LanguageHost
{
public:
    // A run being built is closed at this size, so that an invalidation resets a bounded stretch.
    static constexpr int64_t RunLimit = 40960;
    // Cancel tests happen every this many runs or lines.
    static constexpr int CancelInterval = 8192;

    LanguageHost(Document& document, const Language& language, ::LexerAnalyzer* tokenizer);
    ~LanguageHost() override;

    // The language job drives the host through Update, NestingStep and RegionStep.
    void Step(const std::atomic<uint8_t>&) override {}
    void Update(int64_t end, const std::atomic<uint8_t>& cancel) override { analyze(end, cancel); }
    bool NestingStep(const std::atomic<uint8_t>& cancel) override { return buildLanguageRuns(cancel); }
    void RegionStep(const std::atomic<uint8_t>& cancel) override { markContinuations(cancel); }
    void Shift(int64_t position, int64_t delta) override;

    bool analyze(int64_t end, const std::atomic<uint8_t>& cancel);
    bool buildLanguageRuns(const std::atomic<uint8_t>& cancel);
    bool markContinuations(const std::atomic<uint8_t>& cancel);

    // Runs of the language index alone; one run of index 0 when the language embeds none.
    int languageRunCount() const;
    uint8_t languageIndexOfRun(int run) const;
    struct LanguageRun {
        int64_t start = 0;
        int64_t end = 0;
        uint8_t index = 0;
    };
    std::vector<LanguageRun> languageRuns() const;
    // Index of the tokenizer's run that holds position; 0 without a tokenizer.
    int lexerRunAt(int64_t position) const;

private:
    int indexOf(const ::Language* language) const;
    void fillLanguageRun(int64_t start, int64_t end, uint8_t index);

    Document& document;
    const Language& language;
    ::LexerAnalyzer* tokenizer;
    // The stretch analyze() restyled since continuations were last marked over all of it: a
    // restyled run loses its mark, and only lines there can need one again. Written by the
    // step and by Shift, which runs while no step does; empty when end < start.
    int64_t unmarkedStart = std::numeric_limits<int64_t>::max();
    int64_t unmarkedEnd = -1;
    // Guarded by lock; null when the language embeds none.
    std::unique_ptr<Uint8RunStyles> languageRunStyles;
};

} // namespace Lang
