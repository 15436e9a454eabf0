/*
 * Filters the library's case-fold list for one character down to variants that can replace it
 * without changing the byte length.
 */
#include "regex/CaseVariants.h"

#include "regex/CallbackEncoding.h"

CodeSet singleCaseVariants(const CallbackEncoding& encoding, const OnigUChar* p, const OnigUChar* end, int length)
{
    CodeSet set;
    OnigCaseFoldCodeItem items[ONIGENC_GET_CASE_FOLD_CODES_MAX_NUM];
    const int count = encoding.library->get_case_fold_codes_by_str(0, p, end, items);
    for (int i = 0; i < count; ++i)
        if (items[i].code_len == 1 && items[i].byte_len == length)
            set.add(items[i].code[0]);
    // Added only beside a variant, so that an empty set still means there is none.
    if (!set.empty())
        set.add(encoding.mbc_to_code(p, end));
    return set;
}
