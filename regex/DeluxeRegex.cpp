#include "regex/DeluxeRegex.h"

#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"
#include "regex/PatternMatcher.h"
#include "regex/Pcre2.h"
#include "regex/Pcre2Emitter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

DeluxeRegex::DeluxeRegex(std::unique_ptr<PatternProgram> compiled, RegexOptions options)
    : program(std::move(compiled))
{
    if (options & RegexOption::FindNotEmpty)
        flagBits |= FindNotEmpty;
}

DeluxeRegex::~DeluxeRegex()
{
    pcre2_code_free(code);
}

DeluxeRegexHandle DeluxeRegex::create(const std::string& pattern, RegexOptions options,
                                      const CallbackEncoding* encoding, std::string& errorText)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    const auto* end = begin + pattern.size();
    PatternProgram* compiled =
        compileOnigRegex(begin, end, options, encoding, &regexSyntax, errorText);
    if (compiled == nullptr)
        return nullptr;
    auto regex = std::make_shared<DeluxeRegex>(std::unique_ptr<PatternProgram>(compiled), options);

    const Pcre2Rendering rendering = renderPcre2(begin, end, options, *encoding, regexSyntax);
    if (!rendering.exact)
        return regex;
    // The rendering needs no PCRE2 options: its captures are explicit, and it holds no '.',
    // '^' or '$' whose meaning options would change.
    Pcre2::Regex pcre(rendering.pattern, true, 0);
    if (pcre.code() == nullptr)
        return regex;
    regex->flagBits &= uint8_t(~(HasCaptures | HasAnchorEscapes));
    if (pcre.hasCaptures())
        regex->flagBits |= HasCaptures;
    if (rendering.beginPosition)
        regex->flagBits |= HasAnchorEscapes;
    regex->lookbehind = rendering.lookBehindReach;
    regex->minLength = pcre.minLength() != 0 ? 1 : 0;
    regex->first = pcre.firstByteSet(rendering.pattern);
    regex->code = pcre.takeCode();
    return regex;
}

int64_t DeluxeRegex::matchAt(MatchSubject& subject, const DeluxeRegexHandle& handle, int64_t gpos,
                             int64_t at, int64_t end)
{
    if (!handle) {
        subject.state = 0;
        return ONIG_MISMATCH;
    }
    const DeluxeRegex& regex = *handle;
    const bool pcreAllowed = regex.code != nullptr
        && (at == gpos || (regex.flagBits & HasAnchorEscapes) == 0)
        && (subject.searchOptions & (RegexOption::NotBeginOfLine | RegexOption::NotEndOfLine)) == 0
        && subject.window.load != nullptr && subject.jit != nullptr
        && subject.jit->matchData != nullptr;
    if (pcreAllowed) {
        SubjectWindow& window = subject.window;
        if (at < window.start || at >= window.start + window.length)
            window.load(&window, subject.userData, at);
        const int64_t rel = at - window.start;
        // Before the window PCRE2 sees no text: the pattern's look-back must fit in it, unless
        // the window starts where the text does.
        if (rel >= 0 && (rel >= int64_t(regex.lookbehind) || window.start == 0)
            && rel + int64_t(regex.minLength) < window.length && window.buffer != nullptr) {
            const int64_t windowEnd = window.start + window.length;
            const int64_t length = std::min(end - window.start, window.length);
            uint32_t options = subject.pcreMatchOptions & ~uint32_t(PCRE2_PARTIAL_HARD);
            if (regex.flagBits & FindNotEmpty)
                options |= PCRE2_NOTEMPTY;
            // A window that stops before the text ends must not pass for its end; one that
            // reaches it is the end, and a loop that runs into it is complete there.
            if (windowEnd < end)
                options |= PCRE2_PARTIAL_HARD;
            const int rc = pcre2_jit_match(regex.code, window.buffer, PCRE2_SIZE(std::max<int64_t>(length, 0)),
                                           PCRE2_SIZE(rel), options, subject.jit->matchData,
                                           subject.jit->matchContext);
            subject.pcreResult = rc;
            if (rc == PCRE2_ERROR_NOMATCH) {
                subject.state = 0;
                return ONIG_MISMATCH;
            }
            if (rc > 0) {
                subject.state = 1;
                // Measured from the match position, as the callback matcher does after \K.
                return int64_t(subject.jit->ovector[1]) - rel;
            }
        }
    }
    subject.state = 2;
    OnigRegion64* region = subject.useRegion ? subject.region : nullptr;
    return onig_match_cb(&subject, regex.program.get(), end, gpos, at, region, subject.searchOptions);
}
