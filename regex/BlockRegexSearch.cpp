#include "regex/BlockRegexSearch.h"

#include "regex/BlockMatchRegion.h"
#include "regex/BlockRegexForm.h"
#include "regex/BlockRegexUtf8Search.h"
#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternSearch.h"
#include "regex/Pcre2.h"
#include "regex/Pcre2Emitter.h"
#include "regex/Pcre2JitContext.h"
#include "regex/PatternProgram.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {

// Whether a code was compiled to take an offset limit (the block forms are).
bool takesOffsetLimit(const pcre2_code_8* code)
{
    uint32_t compileOptions = 0;
    return code && pcre2_pattern_info(code, PCRE2_INFO_ARGOPTIONS, &compileOptions) == 0
        && (compileOptions & PCRE2_USE_OFFSET_LIMIT) != 0;
}

// pcre2_jit_match of the window [blockStart, windowEnd) of a block from pos, trying starts
// before startsEnd only. A code compiled to take an offset limit gets one when the window holds
// later starts, so that a short range does not cost a search through the rest of a large
// block; the match context is left without a limit for its other users.
int matchWindow(const pcre2_code_8* code, bool offsetLimit, const char* block, int64_t blockStart, int64_t windowEnd,
                int64_t pos, int64_t startsEnd, uint32_t options, const Pcre2::JitContext& context)
{
    const bool limited = startsEnd < windowEnd && offsetLimit;
    if (limited)
        pcre2_set_offset_limit(context.matchContext, PCRE2_SIZE(startsEnd - 1 - blockStart));
    const int rc = pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(block), PCRE2_SIZE(windowEnd - blockStart),
                                   PCRE2_SIZE(pos - blockStart), options, context.matchData, context.matchContext);
    if (limited)
        pcre2_set_offset_limit(context.matchContext, PCRE2_UNSET);
    return rc;
}

} // namespace

BlockRegexSearch::BlockRegexSearch(OnigRegexHandle program, const BlockRegexForm& form)
    : own(std::move(program)), code(form.code), reach(form.lookBehindReach), asciiCode(form.asciiCode),
      readAhead(form.readAhead), offsetLimit(takesOffsetLimit(form.code))
{
}

BlockRegexSearch::~BlockRegexSearch()
{
    pcre2_code_free(code);
    pcre2_code_free(asciiCode);
}

BlockRegexSearchHandle BlockRegexSearch::create(const std::string& pattern, RegexOptions options,
                                                const CallbackEncoding* encoding, std::string& errorText)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    const auto* end = begin + pattern.size();
    OnigRegexHandle program = makeOnigRegex(begin, end, options, encoding, &regexSyntax, errorText);
    if (!program)
        return nullptr;
    return forProgram(program);
}

BlockRegexSearchHandle BlockRegexSearch::forProgram(const OnigRegexHandle& program)
{
    if (!program)
        return nullptr;
    // A program put together by hand, not compiled from a text, has no text to render.
    if (!program->encoding || !program->syntax || program->code.empty())
        return std::make_shared<BlockRegexSearch>(program, BlockRegexForm());
    // The program's options hold its syntax's defaults already; rendering applies them again,
    // which changes nothing.
    const auto* begin = reinterpret_cast<const uint8_t*>(program->patternText.data());
    const auto* end = begin + program->patternText.size();
    const BlockRegexForm form = compileBlockRegexForm(begin, end, program->options, *program->encoding, *program->syntax);
    return std::make_shared<BlockRegexSearch>(program, form);
}

bool BlockRegexSearch::collectsMatches() const
{
    return own && code && own->encoding == &CallbackEncodingUTF8;
}

int64_t BlockRegexSearch::collectMatches(MatchSubject& subject, TextBlocks& blocks, int64_t end, int64_t start,
                                         int64_t range, MatchSpans& collected) const
{
    // Only where search() would run its UTF-8 form forwards with the context it has now.
    const PatternProgram* program = own.get();
    if (!collectsMatches() || start < 0 || end <= 0
        || range <= start + 1 || collected.count >= collected.capacity
        || (subject.searchOptions & (RegexOption::NotBeginOfLine | RegexOption::NotEndOfLine)) != 0)
        return collected.count;
    const Pcre2::JitContext* context = subject.jit.get();
    if (!context || context->pairs < uint32_t(program->groupCount) + 1 || !context->matchData
        || !context->matchContext)
        return collected.count;
    return collectUtf8BlockMatches(subject, blocks, program, Utf8BlockCodes{code, asciiCode, readAhead}, reach, end,
                                   start, range, collected);
}

int64_t BlockRegexSearch::search(MatchSubject& subject, TextBlocks& blocks, int64_t end, int64_t start,
                                 int64_t range, OnigRegion64* region) const
{
    const PatternProgram* program = own.get();
    auto callback = [&](int64_t from, int64_t to) {
        return onig_search_cb(&subject, program, end, start, from, to, region);
    };
    if (!program || !code || (range >= start && range <= start + 1) || start < 0 || end <= 0
        || (subject.searchOptions & (RegexOption::NotBeginOfLine | RegexOption::NotEndOfLine)) != 0)
        return callback(start, range);
    // PCRE2's groups stand for the callback matcher's one for one.
    const uint32_t pairs = uint32_t(program->groupCount) + 1;
    // The subject's own context, made (again) only when it has none or too few groups: a JIT
    // stack is a mapping.
    if (!subject.jit || subject.jit->pairs < pairs)
        subject.jit = std::make_unique<Pcre2::JitContext>(int(std::max<uint32_t>(pairs, 10)));
    const Pcre2::JitContext* context = subject.jit.get();
    if (!context->matchData || !context->matchContext)
        return callback(start, range);
    if (range < start)
        return searchBackward(subject, blocks, end, start, range, region);
    // ---- UTF-8 ----
    if (program->encoding == &CallbackEncodingUTF8)
        return searchUtf8Blocks(subject, blocks, program, Utf8BlockCodes{code, asciiCode, readAhead}, reach, end,
                                start, range, region);
    // A whole match PCRE2 found where it sees every byte the pattern reads is the callback
    // matcher's match; only a capture history and empty matches (which FindNotEmpty refuses)
    // still go to the callback matcher.
    const bool trustMatches = program->captureHistory == 0;
    const int64_t reachBytes = int64_t(reach);
    int64_t pos = start;
    // Start positions before pos hold no match.
    while (pos < range - 1) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = blocks.BlockAt(pos, blockStart, blockEnd);
        const int64_t windowEnd = std::min(blockEnd, end);
        if (windowEnd <= pos || pos < blockStart)
            break;
        if (blockStart > 0 && pos - blockStart < reachBytes) {
            // The look-behind would read before the block: the callback matcher decides these.
            const int64_t to = std::min(blockStart + reachBytes, range - 1);
            const int64_t found = callback(pos, to);
            if (found != ONIG_MISMATCH)
                return found;
            pos = to;
            continue;
        }
        const bool textGoesOn = windowEnd < end;
        // Starts from range - 1 on are the callback matcher's (below).
        int64_t startsEnd = std::min(windowEnd, range - 1);
        uint32_t partial = textGoesOn ? PCRE2_PARTIAL_HARD : 0;
        // Starts whose attempts read no further than the window need no partial matching, which
        // PCRE2 runs several times slower; the window's last starts come next.
        if (textGoesOn && offsetLimit && readAhead != BlockRegexForm::NoReadBound
            && windowEnd - int64_t(readAhead) > pos) {
            startsEnd = std::min(startsEnd, windowEnd - int64_t(readAhead));
            partial = 0;
        }
        const int rc = matchWindow(code, offsetLimit, block, blockStart, windowEnd, pos, startsEnd, partial, *context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            pos = startsEnd;
            continue;
        }
        int64_t candidate = pos;
        const size_t* ovector = pcre2_get_ovector_pointer(context->matchData);
        if (rc > 0 && trustMatches && ovector[1] > ovector[0] && blockStart + int64_t(ovector[0]) < range - 1)
            return regionFromBlockMatch(region, ovector, int(pairs), blockStart);
        if (rc >= 0 || rc == PCRE2_ERROR_PARTIAL) {
            const int64_t at = blockStart + int64_t(ovector[0]);
            // A partial result may report a start inside its look-behind.
            candidate = std::max(pos, rc == PCRE2_ERROR_PARTIAL ? at - reachBytes : at);
        }
        if (candidate >= range - 1) {
            pos = range - 1;
            break;
        }
        // The candidate and every later start of the block, read as far as the match needs.
        const int64_t to = std::min(std::max(windowEnd, candidate + 1), range - 1);
        const int64_t found = callback(candidate, to);
        if (found != ONIG_MISMATCH)
            return found;
        pos = to;
    }
    // The last start before range, and range itself where the callback search would try it.
    return callback(std::min(pos, range - 1), range);
}
