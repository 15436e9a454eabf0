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
    // JIT matching checks no subject: the search hands PCRE2 only well-formed UTF-8.
    form.code = Pcre2::compile(rendering.pattern, PCRE2_USE_OFFSET_LIMIT | (rendering.utf ? PCRE2_UTF : 0u), false, true);
    return form;
}
