#pragma once
// The embedded-language runs of a document's language: one style byte per run that tells which
// language applies there, whether the text is code, comment or string, and whether the line is
// continued. The language engine derives the host's steps; the document, the masked text
// readers and the analyzers read the runs. The language task drives it through Update,
// NestingStep and RegionStep.

#include "document/DocumentAnalyzer.h"
#include "document/RunStyles.h"
#include "document/UnscannedRanges.h"

class LanguageHost : public DocumentAnalyzer
{
public:
    // Style byte: bits 0-4 the nesting level (language index), bits 5-6 the class used for
    // masking (1 code, 2 comment, 3 string), bit 7 always masked (continued line). 0 = to derive.
    static constexpr uint8_t LevelMask = 0x1F;
    static constexpr uint8_t ClassMask = 0x60;
    static constexpr int ClassShift = 5;
    static constexpr uint8_t MaskedBit = 0x80;

    explicit LanguageHost(int64_t length = 0) : styleRuns(length), underived(length) {}

    // Set when a step stopped early because the language task was cancelled.
    std::atomic<bool> interrupted{false};
    // Re-derives the runs from ValidUpTo() to end.
    virtual void Update(int64_t end, const std::atomic<uint8_t>& cancel) = 0;
    // True when the nesting pass completed.
    virtual bool NestingStep(const std::atomic<uint8_t>& cancel) = 0;
    virtual void RegionStep(const std::atomic<uint8_t>& cancel) = 0;

    int64_t ValidUpTo() const override { return validEnd.load(std::memory_order_acquire); }
    void LowerStartTo(int64_t position) override;
    // markRange over the range, then the valid position lowered to its start.
    void Invalidate(int64_t start, int64_t end) override;
    // Inserted positions join the run that holds position.
    void Shift(int64_t position, int64_t delta) override;

    // Resets the style bytes of [start, start + length) to 0 so that they are derived again.
    void markRange(int64_t start, int64_t length);

    // The run that holds position; every call takes the lock for its single look-up.
    struct Run {
        int64_t start = 0;
        int64_t end = 0;
        uint8_t style = 0;
    };
    Run styleRunAt(int64_t position) const;
    int runAt(int64_t position) const;
    int runCount() const;
    // Nesting level (style byte & LevelMask) of a run; 0 outside.
    int runLevel(int run) const;
    int64_t runEnd(int run) const;

    // Guarded by `lock`.
    Uint8RunStyles styleRuns;
    // Where runs may still wait to be derived (style 0): never less, so that a step after an
    // edit visits the marked text alone rather than every run after it. Guarded by `lock`.
    UnscannedRanges underived;

protected:
    // Written by the host's steps; lowered by the document between steps.
    std::atomic<int64_t> validEnd{0};
};
