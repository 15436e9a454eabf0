/*
 * Records the outline tokens of a reopened stretch and later compares them with the layer. cover()
 * gathers tokens through collect() before the layer is emptied, shift() moves them with each edit,
 * and holdsAgain() collects the same stretch anew and compares. Once a token is lost or the limit
 * is passed, brokenOff stays set and holdsAgain() answers false until clear().
 */
#include "lang/OutlineTokenRecord.h"

#include "document/DocumentAnalyzer.h"
#include "lang/OutlineRules.h"

#include <algorithm>

namespace Lang {

bool OutlineTokenRecord::isToken(uint32_t word) { return OutlineWord::kind(word) > 1; }

bool OutlineTokenRecord::holdsToken(const TokenLayer& layer, int64_t start, int64_t end)
{
    // With no room, collecting stops at the first token, before storing anything.
    std::vector<Token> none;
    return !collect(layer, start, end, none, 0);
}

bool OutlineTokenRecord::collect(const TokenLayer& layer, int64_t start, int64_t end, std::vector<Token>& into,
                                 size_t limit)
{
    const WideningSkipRunStyles& runs = layer.runs;
    end = std::min(end, runs.length());
    // For an empty range the loop starts at the run count and is skipped.
    for (int run = start < end ? int(runs.runFromPosition(start)) : runs.runs(), count = runs.runs();
         run < count && runs.runStart(run) < end; ++run) {
        const uint32_t value = runs.valueOfRun(run);
        if (value == 0 || !isToken(layer.wordOfRun(run)))
            continue;
        if (into.size() >= limit)
            return false;
        into.push_back({std::max(start, runs.runStart(run)), std::min(end, runs.runEnd(run)), value >> 2});
    }
    return true;
}

void OutlineTokenRecord::cover(const TokenLayer& layer, int64_t start, int64_t end)
{
    if (brokenOff)
        return;
    bool kept = true;
    if (empty()) {
        kept = collect(layer, start, end, tokens, MaxTokens);
        stretchStart = start;
        stretchEnd = end;
    } else {
        // Inside the stretch the layer may already hold the rescan's tokens: only what lies
        // outside it is still as it stood.
        if (start < stretchStart) {
            // These tokens go in front of the recorded ones, which keeps text order; the limit is
            // what is left of MaxTokens.
            std::vector<Token> before;
            kept = collect(layer, start, stretchStart, before, MaxTokens - tokens.size());
            tokens.insert(tokens.begin(), before.begin(), before.end());
            stretchStart = start;
        }
        if (kept && end > stretchEnd) {
            kept = collect(layer, stretchEnd, end, tokens, MaxTokens);
            stretchEnd = end;
        }
    }
    if (!kept) {
        tokens = {};
        brokenOff = true;
    }
}

void OutlineTokenRecord::shift(const TokenLayer& layer, int64_t position, int64_t delta)
{
    if (delta == 0)
        return;
    // Done even for a broken record, as edited() is kept up on its own.
    editedText.shift(position, delta);
    if (brokenOff)
        return;
    if (delta < 0) {
        // delta is negative here: a removal of 4 at 10 gives end 14. The layer must still hold the
        // removed text, since its tokens are looked up at their old places.
        const int64_t end = position - delta;
        const bool recordedLost = std::any_of(tokens.begin(), tokens.end(), [&](const Token& token) {
            return token.start < end && token.end > position;
        });
        if (recordedLost || holdsToken(layer, position, end)) {
            tokens = {};
            brokenOff = true;
            return;
        }
    }
    // Places move as the layer's runs do: an insertion joins the run that holds its place.
    auto moved = [&](int64_t at, bool isEnd) {
        // Inserting 3 at 10 leaves a token [5, 10) alone and moves one that starts at 10 to 13.
        if (at < position || (isEnd && at == position && delta > 0))
            return at;
        return delta > 0 ? at + delta : std::max(position, at + delta);
    };
    for (Token& token : tokens) {
        token.start = moved(token.start, false);
        token.end = moved(token.end, true);
    }
    if (!empty()) {
        stretchStart = moved(stretchStart, false);
        stretchEnd = moved(stretchEnd, true);
    }
}

bool OutlineTokenRecord::holdsAgain(const TokenLayer& layer) const
{
    if (brokenOff)
        return false;
    if (empty())
        return true;
    std::vector<Token> now;
    // The recorded count is the limit, so one token too many ends the search early.
    return collect(layer, stretchStart, stretchEnd, now, tokens.size()) && now == tokens;
}

} // namespace Lang
