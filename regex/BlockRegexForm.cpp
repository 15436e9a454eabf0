#include "regex/BlockRegexForm.h"

#include "regex/CallbackEncoding.h"
#include "regex/RegexSyntax.h"
#include "regex/Pcre2.h"
#include "regex/Pcre2Emitter.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {

// The JIT code of a rendering; null where it has none or PCRE2 refuses it.
pcre2_real_code_8* compileRendering(const Pcre2Rendering& rendering)
{
    if (!rendering.exact || rendering.beginPosition || rendering.keep)
        return nullptr;
    // The PCRE2 in use misjudges atomic groups: it can make a repeat possessive before one that
    // may match nothing, and its JIT can report a match the group forbids after stepping past
    // failed starts. Atomic groups (possessive repeats, \R, \X) are rare in searches; they stay
    // with the callback matcher.
    if (rendering.atomic)
        return nullptr;
    // JIT matching checks no subject: the search hands PCRE2 only well-formed UTF-8.
    const uint32_t flags = PCRE2_USE_OFFSET_LIMIT | (rendering.utf ? PCRE2_UTF : 0u);
    pcre2_real_code_8* code = Pcre2::compile(rendering.pattern, flags, false, true);
    // It can also overstate a pattern's minimum length after a look-ahead and skip starts where
    // a match begins; a minimum above the pattern's own turns the start optimisations off.
    uint32_t minLength = 0;
    if (code && pcre2_pattern_info(code, PCRE2_INFO_MINLENGTH, &minLength) == 0
        && minLength > rendering.minCharacters) {
        pcre2_code_free(code);
        code = Pcre2::compile(rendering.pattern, flags | PCRE2_NO_START_OPTIMIZE, false, true);
    }
    return code;
}

} // namespace

BlockRegexForm compileBlockRegexForm(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                                     const CallbackEncoding& encoding, const RegexSyntax& syntax)
{
    BlockRegexForm form;
    const Pcre2Rendering rendering =
        renderPcre2(begin, end, options, encoding, syntax, Pcre2Subjects::ValidUtf8);
    form.lookBehindReach = rendering.lookBehindReach;
    form.code = compileRendering(rendering);
    const uint64_t bytesPerCharacter = &encoding == &CallbackEncodingUTF8 ? 4 : 1;
    if (rendering.maxReadCharacters != UINT32_MAX)
        form.readAhead = uint32_t(std::clamp<uint64_t>(rendering.maxReadCharacters * bytesPerCharacter, 1,
                                                       BlockRegexForm::NoReadBound - 1));
    if (!form.code || &encoding != &CallbackEncodingUTF8)
        return form;
    // Where cutting the classes to ASCII changes nothing, UTF mode matches as fast.
    const Pcre2Rendering ascii = renderPcre2(begin, end, options, encoding, syntax, Pcre2Subjects::Ascii);
    if (ascii.pattern != rendering.pattern)
        form.asciiCode = compileRendering(ascii);
    if (form.asciiCode)
        form.lookBehindReach = std::max(form.lookBehindReach, ascii.lookBehindReach);
    return form;
}
