#include "regex/Utf8CodeTables.h"

#include "regex/CallbackEncoding.h"
#include "regex/UnicodeScript.h"

#include <algorithm>

namespace {

constexpr CodePoint LastScalar = 0x10FFFF;

bool isSurrogate(CodePoint code)
{
    return code >= 0xD800 && code <= 0xDFFF;
}

// The case fold of one character through the encoding record, as code points written to
// `folded` (the character itself when it folds to itself); returns their count.
int foldOf(CodePoint code, CodePoint folded[ONIGENC_MBC_CASE_FOLD_MAXLEN])
{
    const CallbackEncoding& enc = CallbackEncodingUTF8;
    OnigUChar in[8];
    const int inLength = enc.code_to_mbc(code, in);
    OnigUChar out[ONIGENC_MBC_CASE_FOLD_MAXLEN];
    const OnigUChar* p = in;
    const int outLength = enc.mbc_case_fold(INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR, &p, in + inLength, out);
    int count = 0;
    for (int i = 0; i < outLength; i += enc.mbc_enc_len(out + i))
        folded[count++] = enc.mbc_to_code(out + i, out + outLength);
    return count;
}

} // namespace

const CodeSet& asciiWordCodes()
{
    static const CodeSet set = [] {
        CodeSet words;
        words.add('0', '9');
        words.add('A', 'Z');
        words.add('_');
        words.add('a', 'z');
        return words;
    }();
    return set;
}

const CodeSet& utf8WordCodes()
{
    static const CodeSet set = [] {
        CodeSet words = asciiWordCodes();
        const OnigEncoding library = CallbackEncodingUTF8.library;
        for (CodePoint code = 0x80; code <= LastScalar; ++code) {
            if (isSurrogate(code))
                continue;
            if (library->is_code_ctype(code, ONIGENC_CTYPE_WORD) == 0)
                continue;
            CodePoint last = code;
            while (last < LastScalar && !isSurrogate(last + 1)
                   && library->is_code_ctype(last + 1, ONIGENC_CTYPE_WORD) != 0)
                ++last;
            words.add(code, last);
            code = last;
        }
        return words;
    }();
    return set;
}

const CodeSet& utf8ScriptCodes(int script)
{
    // Index script + 1; every script at once, in one pass over the code points.
    static const std::vector<CodeSet> scripts = [] {
        std::vector<CodeSet> sets;
        CodePoint from = 0;
        int current = onigenc_unicode_script_of(0);
        for (CodePoint code = 1; code <= LastScalar + 1; ++code) {
            const int next = code <= LastScalar ? onigenc_unicode_script_of(code) : -2;
            if (next == current)
                continue;
            if (current + 1 >= int(sets.size()))
                sets.resize(size_t(current + 2));
            sets[size_t(current + 1)].add(from, code - 1);
            from = code;
            current = next;
        }
        return sets;
    }();
    static const CodeSet none;
    return script + 1 >= 0 && script + 1 < int(scripts.size()) ? scripts[size_t(script + 1)] : none;
}

const Utf8CaseFolds& utf8CaseFolds()
{
    static const Utf8CaseFolds folds = [] {
        Utf8CaseFolds result;
        for (CodePoint code = 0; code <= LastScalar; ++code) {
            if (isSurrogate(code))
                continue;
            // Below 0x80 the matcher folds ASCII letters itself, as the record does.
            CodePoint folded[ONIGENC_MBC_CASE_FOLD_MAXLEN];
            const int count = foldOf(code, folded);
            if (count == 0 || (count == 1 && folded[0] == code))
                continue;
            result.changing.add(code);
            if (count == 1) {
                result.variants[folded[0]].push_back(code);
                continue;
            }
            const std::vector<CodePoint> sequence(folded, folded + count);
            if (std::find(result.multi.begin(), result.multi.end(), sequence) == result.multi.end())
                result.multi.push_back(sequence);
        }
        return result;
    }();
    return folds;
}
