// The fold levels of a build: blocks found from the region map (or from indentation and
// paragraphs), their bounds adjusted to whole lines, placed one nesting depth per level.
#include "lang/FoldAnalyzer.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "regex/CallbackEncoding.h"
#include "lang/FoldRules.h"
#include "lang/FoldValues.h"
#include "lang/LanguageHost.h"

#include <algorithm>

namespace Lang {

using namespace FoldRegionValue;

namespace {

// The language takes the low five bits and the region index starts at bit 5, so 511 << 5 gives
// 0x3FE0; bit 16 is the closed mark. levelsFromTokens adds the language.
constexpr uint32_t LeadInWord = 0x13FE0; // region index 511, closed

bool asciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// Zero fails as well as the bytes from 0x80 up, so the blank tests below leave a NUL to the
// document.
bool asciiByte(char c) { return c > 0 && uint8_t(c) < 0x80; }

} // namespace

// True for any encoding whose shortest character is one byte, multibyte ones such as UTF-8
// included, so a byte may still be part of a longer character. Without an encoding the answer is
// false.
bool FoldAnalyzer::singleByteAscii() const
{
    const CallbackEncoding* encoding = document.Encoding();
    return encoding && encoding->min_enc_len == 1;
}

// An empty range counts as blank. Bytes are judged here up to the first one outside ASCII; the
// document then decides from that byte on, as all before it is known to be blank.
bool FoldAnalyzer::isBlank(int64_t start, int64_t end) const
{
    if (!asciiBytes)
        return document.IsRangeBlank(start, end);
    for (int64_t p = start; p < end; ++p) {
        const char c = cursor.byteAt(p);
        if (!asciiByte(c))
            return document.IsRangeBlank(p, end);
        if (!asciiBlank(c))
            return false;
    }
    return true;
}

bool FoldAnalyzer::isLineBlank(int64_t line) const { return isBlank(cursor.lineStart(line), cursor.lineStart(line + 1)); }

int64_t FoldAnalyzer::skipBlanksForward(int64_t position, int64_t end) const
{
    if (!asciiBytes)
        return document.SkipBlanks(position, end, true);
    // Ends at the first byte that is not blank, or at end when there is none.
    int64_t p = position;
    for (; p < end; ++p) {
        const char c = cursor.byteAt(p);
        if (!asciiByte(c))
            return document.SkipBlanks(p, end, true);
        if (!asciiBlank(c))
            break;
    }
    return p;
}

int64_t FoldAnalyzer::skipBlanksBackward(int64_t position, int64_t start) const
{
    if (!asciiBytes)
        return document.SkipBlanks(position, start, false);
    // Ends just behind the last character that is not blank, or at start when there is none. The
    // byte before the examined one is looked at only while it lies within the range.
    int64_t p = position;
    while (p > start) {
        const char c = cursor.byteAt(p - 1);
        // A byte below 0x80 may end a multibyte character: the document decides those.
        if (!asciiByte(c) || (p - 2 >= start && !asciiByte(cursor.byteAt(p - 2))))
            return document.SkipBlanks(p, start, false);
        if (!asciiBlank(c))
            break;
        --p;
    }
    return p;
}

// The result may be null, and the callers test it before asking for merge() or opaque().
const FoldRegion* FoldAnalyzer::regionOfValue(uint64_t value) const
{
    return definitionOf(FoldRegionValue::language(value)).regionAt(region(value));
}

int32_t FoldAnalyzer::indentationOf(int64_t line) const { return int32_t(document.GetLineIndentation(int32_t(line))); }

// Collects blocks for the text from rangeStart to rangeEnd without placing them; placeBlocks does
// that afterwards. The stack of open entries lives across language runs, so a block of an outer
// language can go on behind an embedded one. On cancellation it returns false with blocks
// incomplete.
bool FoldAnalyzer::buildLevels(int64_t rangeStart, int64_t rangeEnd)
{
    const int64_t length = document.Length();
    blocks.clear();
    stack.clear();
    const int count = int(languageRunList.size());
    // One pass more than there are runs: the last has language -1, which is below every index and
    // so closes whatever is still open.
    for (int i = 0; i <= count; ++i) {
        if (checkCancel())
            return false;
        const int k = i < count ? int(languageRunList[size_t(i)].index) : -1;
        if (i == count && !stack.empty())
            busy.emplace_back(openSince, length); // open to the end: no cut after
        // Entries of a higher language index than the run's end here, innermost first. With open
        // entries of languages 0, 2 and 2, a run of language 1 closes both of language 2 and
        // leaves the one of language 0.
        while (!stack.empty() && int(stack.back().language) > k) {
            const OpenEntry entry = stack.back();
            stack.pop_back();
            closeEntry(entry, -1, 1);
        }
        if (i == count)
            break;
        const int64_t start = std::max(languageRunList[size_t(i)].start, rangeStart);
        const int64_t runEnd = std::min(languageRunList[size_t(i)].end, length);
        // Runs are walked up to the clipped end, but runEnd is kept apart: a merge of single
        // regions may reach past the range as far as the language run goes.
        const int64_t end = std::min(runEnd, rangeEnd);
        if (end <= start)
            continue;
        const Fold& fold = definitionOf(uint32_t(k));
        // A single-form region is a whole block only for these types. Under Fold::Level the same
        // form opens a level instead, in levelsFromTokens.
        const bool patternType = fold.type == Fold::Syntax || fold.type == Fold::TagType;
        if (fold.regionCount() > 0) {
            for (int r = int(regionRuns->RunFromPosition(start)); r < regionRuns->Runs() && regionRuns->RunStart(r) < end; ++r) {
                if (checkCancel())
                    return false;
                const uint64_t value = regionRuns->ValueOfRun(r);
                // placeSingleRegion returns the last run it merged, so the loop goes on behind it
                // and no run starts a second block.
                if (serial(value) != 0 && (form(value) == ScopeForm || (form(value) == SingleForm && patternType)))
                    r = placeSingleRegion(r, runEnd);
            }
        }
        bool ok = true;
        // Starts anew with each language run, so each may get a lead-in block of its own.
        bool leadIn = false;
        switch (fold.type) {
        case Fold::Level:
            ok = levelsFromTokens(start, end, uint32_t(k), leadIn);
            break;
        case Fold::Indent:
            ok = levelsFromLines(start, end, uint32_t(k), false);
            break;
        case Fold::Paragraph:
            ok = levelsFromLines(start, end, uint32_t(k), true);
            break;
        default:
            ok = levelsFromRegions(start, end, uint32_t(k));
            break;
        }
        if (!ok)
            return false;
    }
    return true;
}

// Expects every block of the range in blocks and empties the list when done. The levels are
// cleared first, so a false return leaves the range partly filled.
bool FoldAnalyzer::placeBlocks(LevelRunStyles& target, int64_t start, int64_t end, bool cancellable)
{
    for (int level = 0; level < target.levelCount(); ++level)
        target.level(level)->fillRange(start, 0, end - start);
    // Outer blocks first, so that a nested block lands one level deeper than its container.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& x, const Block& y) { return x.a != y.a ? x.a < y.a : x.b > y.b; });
    // A block goes to the first level free over its range. The blocks of a level are placed by
    // rising start and do not overlap, so a level is free from the end of its last block on.
    // Every block lies within [start, end), and none of those outside reaches into it.
    std::vector<int64_t> levelEnds(size_t(target.levelCount()), start);
    // Blocks [0, 100), [10, 40) and [50, 90) get levels 0, 1 and 1: the third starts behind the 40
    // at which level 1 became free. Cancellation is polled once per 4096 blocks.
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (cancellable && (i & 0xFFF) == 0 && checkCancel())
            return false;
        const Block& block = blocks[i];
        int level = -1;
        for (size_t l = 0; l < levelEnds.size(); ++l) {
            if (block.a >= levelEnds[l]) {
                level = int(l);
                break;
            }
        }
        if (level < 0) {
            level = target.appendLevel(8);
            levelEnds.resize(size_t(level) + 1, 0);
        }
        levelEnds[size_t(level)] = block.b;
        // The body is laid over the whole block first, and header [a, c) and footer [d, b) then
        // overwrite its ends, so the order of the three fills matters.
        fillLevel(target, level, block.a, block.b, FoldLevelWord::withPart(block.word, Body));
        if (block.c > block.a)
            fillLevel(target, level, block.a, block.c, FoldLevelWord::withPart(block.word, Header));
        if (block.b > block.d)
            fillLevel(target, level, block.d, block.b, FoldLevelWord::withPart(block.word, Footer));
    }
    target.removeEmptyLevels();
    blocks.clear();
    return true;
}

// The low two bits of a stored value are a running number that keeps adjacent blocks with the same
// word apart. Without it they would carry equal values and no boundary would show between them.
void FoldAnalyzer::fillLevel(LevelRunStyles& target, int level, int64_t start, int64_t end, uint32_t word)
{
    WideningSkipRunStyles* layer = target.level(level);
    const uint32_t id = uint32_t(definition.levelValues.idOf(word)) << 2;
    const uint32_t before = start > 0 ? layer->valueAt(start - 1) : 0;
    const uint32_t after = end < layer->length() ? layer->valueAt(end) : 0;
    uint32_t value = id | (levelSerial++ & 3);
    // Two neighbours rule out at most two of the four numbers, so this ends soon. If the counter
    // gives 1 and the value before is id | 1, the block gets id | 2.
    while (value == before || value == after)
        value = id | (levelSerial++ & 3);
    layer->fillRange(start, value, end - start);
}

// Finds the run that holds position and extends it over the following runs of the same or a higher
// language index. For runs of index 0, 1, 2, 1, 0 ending at 50, 80, 90, 100 and 200, position 60
// gives 100. Behind the last run the answer is the text's length.
int64_t FoldAnalyzer::embeddedRegionEnd(int64_t position) const
{
    const int64_t length = document.Length();
    for (size_t i = 0; i < languageRunList.size(); ++i) {
        const auto& run = languageRunList[i];
        if (position >= run.end)
            continue;
        int64_t end = run.end;
        for (size_t j = i + 1; j < languageRunList.size() && languageRunList[j].index >= run.index; ++j)
            end = languageRunList[j].end;
        return std::min(end, length);
    }
    return length;
}

// A negative entry.run means a block opened by a line's indentation rather than by a region; it
// runs to the text's end.
void FoldAnalyzer::closeEntry(const OpenEntry& entry, int closingRun, uint32_t closed)
{
    if (entry.run < 0) {
        placeIndentBlock(entry.line, -1, entry.language);
        return;
    }
    const Fold& fold = definitionOf(entry.language);
    // Without a closing run, a syntax block counts as unclosed, and so does an indentation region
    // with nothing but blanks between it and the text's end.
    if (closingRun < 0) {
        if (fold.type == Fold::Syntax)
            closed = 0;
        else if (fold.type == Fold::Indent && isBlank(regionRuns->RunEnd(entry.run), document.Length()))
            closed = 0;
    }
    closeRegion(entry.run, entry.value, closingRun, closed);
}

bool FoldAnalyzer::branchEndsAtLineEnd(int64_t lineEnd, int64_t closingStart) const
{
    // Spaces and comments may stand between the line before the closing token and the token.
    ::LexerAnalyzer* tokenizer = document.lexer.get();
    int64_t p = lineEnd;
    while (p < closingStart) {
        if (document.IsSpaceAt(p)) {
            ++p;
            continue;
        }
        if (!tokenizer)
            return false;
        const ::LexerAnalyzer::Run run = tokenizer->runAt(p);
        // A run that does not reach past p would keep the loop in place, so it ends the search
        // just as a token other than a comment does.
        if (run.end <= p || tokenizer->scopeClass(run.value) != TokenValue::Comment)
            return false;
        p = run.end;
    }
    return true;
}

// Turns an opening run and what closes it into bounds: a to c is the header, c to d the body, d to
// b the footer. Only the last case below, a closing token that belongs to the block, leaves room
// for a footer.
void FoldAnalyzer::closeRegion(int openRun, uint64_t openValue, int closeRun, uint32_t closed)
{
    const uint32_t k = FoldRegionValue::language(openValue);
    const Fold& fold = definitionOf(k);
    const int64_t a = regionRuns->RunStart(openRun);
    const int64_t c = regionRuns->RunEnd(openRun);
    int64_t b = 0;
    int64_t d = 0;
    if (closeRun < 0) {
        // Nothing closed it, so it may run on through embedded languages but not into an outer
        // one.
        b = d = embeddedRegionEnd(a);
    } else if (fold.type == Fold::Level) {
        b = d = regionRuns->RunStart(closeRun);
    } else if (form(openValue) == BranchForm) {
        // The closing token usually starts the next branch. If only blanks and comments precede it
        // since the previous line's end, the block stops at that line end, so the token's line
        // stays outside; otherwise it stops right at the token.
        const int64_t closingStart = regionRuns->RunStart(closeRun);
        const int64_t line = cursor.lineOf(closingStart);
        b = d = closingStart;
        if (line > 0) {
            const int64_t lineEnd = cursor.lineEnd(line - 1);
            // The maximum keeps d from falling before c, which placeRegion would reject.
            if (branchEndsAtLineEnd(lineEnd, closingStart))
                b = d = std::max(lineEnd, c);
        }
    } else {
        d = regionRuns->RunStart(closeRun);
        b = regionRuns->RunEnd(closeRun);
    }
    // Region 3 of language 2, closed, gives 1 << 16 | 3 << 5 | 2, which is 0x10062. The two token
    // runs are only hints for adjustRegionBounds.
    placeRegion(a, b, c, d, closed << 16 | region(openValue) << 5 | k, fold, regionRuns->LastTokenRun(openRun),
                closeRun < 0 ? -1 : regionRuns->FirstTokenRun(closeRun));
}

// lineA is the header and lineB the first line behind the block, or negative for a block that runs
// to the text's end. With b passed as d too, there is no footer.
void FoldAnalyzer::placeIndentBlock(int64_t lineA, int64_t lineB, uint32_t k)
{
    if (lineB >= 0 && lineA >= lineB)
        return;
    const int64_t a = cursor.lineStart(lineA);
    const int64_t c = cursor.lineEnd(lineA);
    const int64_t b = lineB < 0 ? document.Length() : cursor.lineEnd(lineB - 1);
    // A line followed only by blank lines opens no region: folding it would hide nothing but
    // the blank lines, and a fold box there promises a block that is not there.
    if (isBlank(c, b))
        return;
    // The region index carries the indentation plus one, capped to fit nine bits: indentation 4
    // gives 5, and 600 gives 511.
    const uint32_t indentation = uint32_t(std::min(indentationOf(lineA) + 1, 511));
    placeRegion(a, b, c, b, indentation << 5 | k | ClosedBit, definitionOf(k));
}

// Places a block that needs no partner. Where the region asks for merging, later runs of the same
// region and form join as long as only blanks lie between, so comments on three successive lines
// become one block.
int FoldAnalyzer::placeSingleRegion(int run, int64_t rangeEnd)
{
    const uint64_t value = regionRuns->ValueOfRun(run);
    const uint32_t c = region(value);
    const uint32_t k = FoldRegionValue::language(value);
    const FoldRegion* regionRecord = regionOfValue(value);
    int last = run;
    if (regionRecord && regionRecord->merge()) {
        bool stopped = false;
        const int64_t examinedEnd = std::min(rangeEnd, regionsEnd);
        for (int next = run + 1; next < regionRuns->Runs() && regionRuns->RunStart(next) < examinedEnd; ++next) {
            const uint64_t other = regionRuns->ValueOfRun(next);
            if (other == 0)
                continue;
            // stopped stays true only when the loop leaves by a break. Still false at the end, it
            // means that nothing found so far bars a further merge.
            stopped = true;
            if (region(other) != c || form(other) != form(value))
                break;
            if (!isBlank(regionRuns->RunEnd(last), regionRuns->RunStart(next)))
                break;
            last = next;
            stopped = false;
        }
        // Past the regions found the merge might go on: the build has not settled.
        if (!stopped && regionsEnd < rangeEnd && isBlank(regionRuns->RunEnd(last), regionsEnd))
            busy.emplace_back(regionRuns->RunStart(run), document.Length());
    }
    const int64_t a = regionRuns->RunStart(run);
    const int64_t b = regionRuns->RunEnd(last);
    // c and d coincide with a and b, so the region itself is all body. The token hints are the
    // runs just outside it; the -1 that the first may become is refused by tokenRunAt.
    placeRegion(a, b, a, b, c << 5 | ClosedBit | k, definitionOf(k), regionRuns->FirstTokenRun(run) - 1,
                regionRuns->LastTokenRun(last) + 1);
    return last;
}

// All blocks pass through here. The bounds must be in order going in, and are tested again after
// the adjustment, which can move b and d before c or leave nothing between a and b.
void FoldAnalyzer::placeRegion(int64_t a, int64_t b, int64_t c, int64_t d, uint32_t word, const Fold& fold,
                               int runBeforeC, int runAtD)
{
    if (!(0 <= a && a <= c && c <= d && d <= b))
        return;
    adjustRegionBounds(a, b, c, d, fold, runBeforeC, runAtD);
    if (!(a <= c && c <= d && d <= b) || b <= a)
        return;
    if (cursor.lineOf(c) == cursor.lineOf(d))
        return; // a fold needs at least two lines
    blocks.push_back({a, b, c, d, word});
}

// guess saves the search when it is right; a wrong or out-of-range one costs only the search.
int FoldAnalyzer::tokenRunAt(int64_t position, int guess) const
{
    const auto& runs = tokens.runs;
    if (guess >= 0 && guess < runs.runs() && runs.runStart(guess) <= position && position < runs.runEnd(guess))
        return guess;
    return int(runs.runFromPosition(position));
}

// Moves the bounds to whole lines where the rest of the line is blank, then lets the fold's greedy
// setting decide about delimiters and blank lines. The start is settled first, as the end is
// trimmed back no further than a.
void FoldAnalyzer::adjustRegionBounds(int64_t& a, int64_t& b, int64_t& c, int64_t& d, const Fold& fold,
                                      int runBeforeC, int runAtD)
{
    const int64_t lineStartA = cursor.lineStart(cursor.lineOf(a));
    if (isBlank(lineStartA, a))
        a = lineStartA;
    else
        a = std::min(skipBlanksForward(a, b), b);
    c = std::max(c, a);

    int64_t line = cursor.lineOf(b);
    // The empty line after the text's last line end is no line of the text.
    if (line > 0 && b == document.Length() && b == cursor.lineStart(line)) {
        b = cursor.lineEnd(--line);
        d = std::min(d, b);
    }
    const int64_t lineEnd = cursor.lineEnd(line);
    // If the rest of the last line is blank, b takes it in. If instead only blanks precede b on
    // its line, b goes back to the end of the line before. Otherwise text stands on both sides,
    // and only trailing blanks are cut off.
    if (b <= lineEnd && isBlank(b, lineEnd))
        b = lineEnd;
    else if (line > 0 && isBlank(cursor.lineStart(line), b))
        b = cursor.lineEnd(line - 1);
    else
        b = std::max(skipBlanksBackward(b, a), a);
    d = std::min(d, b);
    line = cursor.lineOf(b);

    if (fold.greedy) {
        if (fold.type == Fold::Syntax) {
            if (c > 0) {
                // A Begin token that ends exactly at c moves from the header into the body, and
                // below an End token that starts at d moves in from the footer, so both fold away
                // with the content.
                const int run = tokenRunAt(c - 1, runBeforeC);
                const uint32_t w = wordOfRun(run);
                if (tokens.runs.runEnd(run) == c && FoldWord::kind(w) == FoldRule::Block && FoldWord::pattern(w) == FoldRule::Begin)
                    c = std::max(tokens.runs.runStart(run), a);
            }
            if (d < b || d < tokens.runs.length()) {
                const int run = tokenRunAt(d, runAtD);
                const uint32_t w = wordOfRun(run);
                if (tokens.runs.runStart(run) == d && FoldWord::kind(w) == FoldRule::Block && FoldWord::pattern(w) == FoldRule::End)
                    d = std::min(tokens.runs.runEnd(run), b);
            }
        }
        // Blank lines join a block that folds lines of its own; they never make a block of one
        // line (a comment beside code) foldable.
        if (d == b && b == cursor.lineEnd(line) && cursor.lineOf(a) < line) {
            const int64_t length = document.Length();
            const int64_t lines = cursor.lines();
            int64_t last = -1;
            for (int64_t next = line + 1;
                 next < lines && cursor.lineStart(next) < length && isLineBlank(next); ++next)
                last = next;
            if (last >= 0)
                b = d = cursor.lineEnd(last);
        }
    } else if (isBlank(cursor.lineStart(line), b)) {
        int64_t previous = line - 1;
        while (previous >= 0 && isLineBlank(previous))
            --previous;
        if (previous >= 0)
            b = d = cursor.lineEnd(previous);
    }
}

// Matches opening, middle and closing runs of pair and branch forms over the shared stack. A
// middle run does both: it first closes the branch before it and then opens its own.
bool FoldAnalyzer::levelsFromRegions(int64_t start, int64_t end, uint32_t k)
{
    for (int r = int(regionRuns->RunFromPosition(start)); r < regionRuns->Runs() && regionRuns->RunStart(r) < end; ++r) {
        if (checkCancel())
            return false;
        const uint64_t value = regionRuns->ValueOfRun(r);
        if (serial(value) == 0 || form(value) < PairForm)
            continue;
        const uint32_t partCode = part(value);
        if (partCode == Middle || partCode == Closing) {
            const FoldRule* rule = definitionOf(k).ruleAt(FoldRegionValue::rule(value));
            const bool isolable = rule && rule->isolable();
            int found = -1;
            uint32_t matched = 0;
            // Searches from the innermost entry outwards and stops at another language or at an
            // entry opened by a line. Entries in between that are passed over stay open.
            for (int i = int(stack.size()) - 1; i >= 0; --i) {
                const OpenEntry& entry = stack[size_t(i)];
                if (entry.run < 0 || entry.language != k)
                    break;
                // The two runs of a pair carry the same serial, whereas a branch is matched by its
                // rule alone.
                const bool same = form(value) == PairForm
                    ? serial(entry.value) == serial(value)
                    : form(entry.value) == BranchForm && FoldRegionValue::rule(entry.value) == FoldRegionValue::rule(value);
                if (same) {
                    found = i;
                    matched = 1;
                    break;
                }
                const FoldRule* entryRule = definitionOf(k).ruleAt(FoldRegionValue::rule(entry.value));
                // If either side is isolable, a mismatch is skipped. Otherwise the closing run
                // ends this entry although it does not match, and matched stays 0, so the block is
                // marked unclosed.
                if (isolable || (entryRule && entryRule->isolable()))
                    continue;
                found = i;
                break;
            }
            if (found >= 0) {
                const OpenEntry entry = stack[size_t(found)];
                stack.erase(stack.begin() + found);
                closeRegion(entry.run, entry.value, r, matched);
                // With the last entry gone, the stretch since openSince is recorded as busy; a cut
                // inside it would lie within an open block.
                if (stack.empty())
                    busy.emplace_back(openSince, regionRuns->RunEnd(r));
            }
        }
        if (partCode == Opening || partCode == Middle) {
            if (stack.empty())
                openSince = regionRuns->RunStart(r);
            stack.push_back({-1, 0, r, value, k});
        }
    }
    return true;
}

// Each run opens a level that lasts until a run of the same or a lower rule index, so the index
// acts as the depth. For indexes 0, 1, 1, 0 the second 1 closes the first, and the final 0 closes
// both the open 1 and the open 0.
bool FoldAnalyzer::levelsFromTokens(int64_t start, int64_t end, uint32_t k, bool& leadInPlaced)
{
    const Fold& fold = definitionOf(k);
    for (int r = int(regionRuns->RunFromPosition(start)); r < regionRuns->Runs() && regionRuns->RunStart(r) < end; ++r) {
        if (checkCancel())
            return false;
        const uint64_t value = regionRuns->ValueOfRun(r);
        if (serial(value) == 0 || part(value) != NoPart || form(value) != SingleForm)
            continue;
        const uint32_t ruleIndex = FoldRegionValue::rule(value);
        const FoldRule* rule = fold.ruleAt(ruleIndex);
        // An isolable rule closes only the nearest entry of its own rule and leaves the others
        // alone, as the loop for the other rules leaves isolable entries alone.
        if (rule && rule->isolable()) {
            for (int i = int(stack.size()) - 1; i >= 0; --i) {
                const OpenEntry entry = stack[size_t(i)];
                if (entry.language == k && entry.run >= 0 && FoldRegionValue::rule(entry.value) == ruleIndex) {
                    stack.erase(stack.begin() + i);
                    closeRegion(entry.run, entry.value, r, 1);
                    break;
                }
            }
        } else {
            for (int i = int(stack.size()) - 1; i >= 0; --i) {
                const OpenEntry entry = stack[size_t(i)];
                if (entry.language != k || entry.run < 0)
                    continue;
                const FoldRule* entryRule = fold.ruleAt(FoldRegionValue::rule(entry.value));
                if ((entryRule && entryRule->isolable()) || FoldRegionValue::rule(entry.value) < ruleIndex)
                    continue;
                stack.erase(stack.begin() + i);
                closeRegion(entry.run, entry.value, r, 1);
            }
        }
        if (!stack.empty() && stack.back().language == k && stack.back().run >= 0
            && FoldRegionValue::rule(stack.back().value) < ruleIndex) {
            // Inside an opaque region deeper runs open nothing. The test comes after the closing
            // loops, so that it sees the entry that really encloses this run.
            const FoldRegion* opaque = regionOfValue(stack.back().value);
            if (opaque && opaque->opaque())
                continue;
        }
        if (!leadInPlaced) {
            // Set even when no text precedes the first run, so a later run cannot turn the levels
            // before it into a lead-in.
            leadInPlaced = true;
            const int64_t leadEnd = regionRuns->RunStart(r);
            if (leadEnd > start)
                placeRegion(start, leadEnd, start, leadEnd, LeadInWord | k, fold);
        }
        stack.push_back({-1, 0, r, value, k});
    }
    return true;
}

// Closes the entries at least as deep as the given indentation; each ends with the line before
// line. With 0, 4 and 8 open, a line indented by 4 closes 8 and 4, and its own entry can then take
// their place.
void FoldAnalyzer::closeIndentEntries(int32_t indentation, int64_t line, uint32_t k)
{
    while (!stack.empty() && stack.back().language == k && stack.back().indentation >= indentation) {
        const OpenEntry entry = stack.back();
        stack.pop_back();
        if (entry.run < 0) {
            placeIndentBlock(entry.line, line, k);
            continue;
        }
        const int64_t a = regionRuns->RunStart(entry.run);
        const int64_t c = regionRuns->RunEnd(entry.run);
        const int64_t b = line > 0 ? cursor.lineEnd(line - 1) : 0;
        placeRegion(a, b, c, b, region(entry.value) << 5 | k | ClosedBit, definitionOf(k),
                    regionRuns->LastTokenRun(entry.run));
    }
}

// Serves indentation and paragraph folding. Each examined line closes the entries as deep as
// itself or deeper and opens its own, whose end is known only when a later line or the end of the
// language closes it.
bool FoldAnalyzer::levelsFromLines(int64_t start, int64_t end, uint32_t k, bool paragraphs)
{
    const Fold& fold = definitionOf(k);
    const bool withRegions = fold.regionCount() > 0;
    const int64_t firstLine = cursor.lineOf(start);
    // end is exclusive: a range that ends at a line's start does not take in that line.
    const int64_t lastLine = cursor.lineOf(std::max(end - 1, start));
    bool afterBlank = true;
    for (int64_t line = firstLine; line <= lastLine; ++line) {
        if (checkCancel())
            return false;
        if (isLineBlank(line)) {
            afterBlank = true;
            continue;
        }
        // Paragraph mode examines only the first line after a blank one. The range's first line
        // counts as such, because afterBlank starts out true.
        const bool looked = !paragraphs || afterBlank;
        afterBlank = false;
        if (!looked)
            continue;
        const int32_t indentation = indentationOf(line);
        int regionRun = -1;
        uint64_t value = 0;
        if (withRegions) {
            const int64_t lineStart = cursor.lineStart(line);
            const int64_t nextStart = cursor.lineStart(line + 1);
            // The first run may have begun on an earlier line, so only a region that starts on
            // this line counts. Where the fold has regions, a line without one opens and closes
            // nothing.
            for (int r = int(regionRuns->RunFromPosition(lineStart)); r < regionRuns->Runs() && regionRuns->RunStart(r) < nextStart; ++r) {
                const uint64_t candidate = regionRuns->ValueOfRun(r);
                if (candidate != 0 && region(candidate) != 0 && regionRuns->RunStart(r) >= lineStart) {
                    regionRun = r;
                    value = candidate;
                    break;
                }
            }
            if (regionRun < 0)
                continue;
        }
        if (!stack.empty() && stack.back().language == k && stack.back().run >= 0 && indentation > stack.back().indentation) {
            // In indentation mode a deeper line under an opaque region is passed over whole, with
            // the region left open.
            const FoldRegion* opaque = regionOfValue(stack.back().value);
            if (!paragraphs && opaque && opaque->opaque())
                continue;
        }
        closeIndentEntries(indentation, line, k);
        if (!paragraphs && !withRegions && !stack.empty() && stack.back().language == k
            && stack.back().indentation == indentation)
            continue;
        bool push = true;
        if (paragraphs && !stack.empty() && stack.back().language == k && stack.back().run >= 0
            && stack.back().indentation < indentation) {
            const FoldRegion* opaque = regionOfValue(stack.back().value);
            push = !(opaque && opaque->opaque());
        }
        if (push)
            stack.push_back({int32_t(line), indentation, regionRun, value, k});
        // Goes on behind the region's last line, so that lines within it open no blocks. The end
        // is exclusive, hence the minus one: a region ending at a line's start does not swallow
        // that line.
        if (regionRun >= 0)
            line = std::max(line, cursor.lineOf(std::max(regionRuns->RunEnd(regionRun) - 1, int64_t(0))));
    }
    return true;
}

} // namespace Lang
