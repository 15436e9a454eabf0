/*
 * Confirms that a non-empty match begins at a given offset, searching again only when the stored
 * match data does not already come from a search begun there.
 */
#include "regex/Pcre2MatchRecheck.h"

#include "regex/Pcre2JitContext.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

bool pcre2MatchHoldsFromItsStart(const pcre2_real_code_8* code, const char* block, size_t length, size_t at,
                                 size_t searchedFrom, uint32_t options, const Pcre2::JitContext& context)
{
    size_t* ovector = pcre2_get_ovector_pointer(context.matchData);
    if (searchedFrom != at || ovector[0] != at) {
        const int rc = pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(block), length, at, options,
                                       context.matchData, context.matchContext);
        // The search is not anchored, so it may succeed further on; that counts as failure here.
        if (rc <= 0 || ovector[0] != at) {
            ovector[0] = at;
            return false;
        }
    }
    return ovector[1] > ovector[0];
}
