#pragma once
// The outline tokens of the text reopened since the items were last known to stand, as they
// stood then, and the stretch of text edited since. When the rescan writes the same tokens back, at the same places, the items found
// from them cannot have changed, and the outline need not be found again over the whole text.
//
// Written on the GUI thread while no step runs (reopen and shift), read by the step.

#include "lang/OutlineSameItems.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

class TokenLayer;

namespace Lang {

class OutlineTokenRecord
{
public:
    // Records the tokens of [start, end) that lie outside the recorded stretch, as the layer
    // holds them now; the stretch grows to cover both. Called before the layer's range is
    // emptied for the rescan.
    void cover(const TokenLayer& layer, int64_t start, int64_t end);
    // Follows a shift of the text. A removal that takes a token, recorded or still in the layer,
    // breaks the record: the tokens written back cannot show what was lost.
    void shift(const TokenLayer& layer, int64_t position, int64_t delta);
    // Whether the layer holds, over the recorded stretch, exactly the recorded tokens.
    bool holdsAgain(const TokenLayer& layer) const;
    void clear() { *this = OutlineTokenRecord(); }
    // Whether [start, end) lies inside the recorded stretch.
    bool covers(int64_t start, int64_t end) const
    {
        return !empty() && start >= stretchStart && end <= stretchEnd;
    }
    bool broken() const { return brokenOff; }
    bool recorded() const { return !empty(); }
    // The text edited since the record began (the restyled text around it is wider).
    const OutlineChangedStretch& edited() const { return editedText; }

    // Whether a stored word is an outline token (not plain or masked text).
    static bool isToken(uint32_t word);
    // Whether an outline token lies in [start, end) of the layer.
    static bool holdsToken(const TokenLayer& layer, int64_t start, int64_t end);

private:
    struct Token
    {
        int64_t start;
        int64_t end;
        uint32_t id; // the word id, without the serial that keeps equal neighbours apart
        bool operator==(const Token& other) const
        {
            return start == other.start && end == other.end && id == other.id;
        }
    };
    // Beyond this many tokens a full build costs little more than keeping the record.
    static constexpr size_t MaxTokens = 1 << 16;

    bool empty() const { return stretchEnd < stretchStart; }
    // Appends the tokens of [start, end) to `into`; false, having stopped, when `into` would grow
    // past `limit`.
    static bool collect(const TokenLayer& layer, int64_t start, int64_t end, std::vector<Token>& into, size_t limit);

    std::vector<Token> tokens; // in text order
    int64_t stretchStart = std::numeric_limits<int64_t>::max();
    int64_t stretchEnd = -1;
    bool brokenOff = false;
    OutlineChangedStretch editedText;
};

} // namespace Lang
