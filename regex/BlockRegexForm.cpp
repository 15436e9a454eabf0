#include "regex/BlockRegexForm.h"

#include "regex/RegexSyntax.h"
#include "regex/Pcre2.h"
#include "regex/Pcre2Emitter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

BlockRegexForm compileBlockRegexForm(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                                     const CallbackEncoding& encoding, const RegexSyntax& syntax)
{
    BlockRegexForm form;
    const Pcre2Rendering rendering =
        renderPcre2(begin, end, options, encoding, syntax, Pcre2Subjects::ValidUtf8);
    form.lookBehindReach = rendering.lookBehindReach;
    if (!rendering.exact || rendering.beginPosition || rendering.keep)
        return form;
    // The PCRE2 in use misjudges atomic groups: it can make a repeat possessive before one that
    // may match nothing, and its JIT can report a match the group forbids after stepping past
    // failed starts. Atomic groups (possessive repeats, \R, \X) are rare in searches; they stay
    // with the callback matcher.
    if (rendering.atomic)
        return form;
    // JIT matching checks no subject: the search hands PCRE2 only well-formed UTF-8.
    const uint32_t flags = PCRE2_USE_OFFSET_LIMIT | (rendering.utf ? PCRE2_UTF : 0u);
    form.code = Pcre2::compile(rendering.pattern, flags, false, true);
    // It can also overstate a pattern's minimum length after a look-ahead and skip starts where
    // a match begins; a minimum above the pattern's own turns the start optimisations off.
    uint32_t minLength = 0;
    if (form.code && pcre2_pattern_info(form.code, PCRE2_INFO_MINLENGTH, &minLength) == 0
        && minLength > rendering.minCharacters) {
        pcre2_code_free(form.code);
        form.code = Pcre2::compile(rendering.pattern, flags | PCRE2_NO_START_OPTIMIZE, false, true);
    }
    return form;
}
