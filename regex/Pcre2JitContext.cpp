/*
 * Holds what a thread needs to run JIT-compiled PCRE2 matches and reads group offsets back
 * afterwards. Both constructors create the stack and match context first, then match data whose
 * ovector the matcher fills in. groupBegin and groupEnd read that ovector through one
 * bounds-checked helper.
 */
#include "regex/Pcre2JitContext.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace Pcre2 {

namespace {

constexpr PCRE2_SIZE JitStackStart = 65536;
constexpr PCRE2_SIZE JitStackMaximum = 1048576;

} // namespace

void JitContext::createStackAndContext()
{
    jitStack = pcre2_jit_stack_create(JitStackStart, JitStackMaximum, nullptr);
    matchContext = pcre2_match_context_create(nullptr);
    // With a null callback, PCRE2 takes the last argument as the stack itself.
    if (matchContext && jitStack)
        pcre2_jit_stack_assign(matchContext, nullptr, jitStack);
}

JitContext::JitContext(int pairs)
{
    createStackAndContext();
    // Counts below 2, negative ones included, become 1 before the cast could wrap them to a huge
    // value.
    matchData = pcre2_match_data_create(uint32_t(pairs < 2 ? 1 : pairs), nullptr);
    if (matchData) {
        ovector = pcre2_get_ovector_pointer(matchData);
        this->pairs = pcre2_get_ovector_count(matchData);
    }
}

JitContext::JitContext(const pcre2_real_code_8* code)
{
    createStackAndContext();
    matchData = code ? pcre2_match_data_create_from_pattern(code, nullptr)
                     : pcre2_match_data_create(1, nullptr);
    if (matchData) {
        ovector = pcre2_get_ovector_pointer(matchData);
        pairs = pcre2_get_ovector_count(matchData);
    }
}

JitContext::~JitContext()
{
    // PCRE2's free functions accept null, so a partly built context is released too.
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(matchContext);
    pcre2_match_data_free(matchData);
}

namespace {

uint32_t offsetAt(int group, const JitContext* context, int side)
{
    if (!context || !context->ovector || group < 0 || uint32_t(group) >= context->pairs)
        return UnsetOffset;
    // Offsets lie in begin, end pairs: group 2 begins at index 4 and ends at index 5.
    const PCRE2_SIZE offset = context->ovector[2 * group + side];
    return offset == PCRE2_UNSET ? UnsetOffset : uint32_t(offset);
}

} // namespace

uint32_t groupBegin(int group, const JitContext* context)
{
    return offsetAt(group, context, 0);
}

uint32_t groupEnd(int group, const JitContext* context)
{
    return offsetAt(group, context, 1);
}

} // namespace Pcre2
