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
        // The library answers the character type of code points from 0x100 on from the very
        // ranges it hands out, below that from a byte table: the ranges spare a million
        // look-ups, the first search of a whole word waits for this table.
        const CodePoint ranged = 0x100;
        OnigCodePoint singleByteOut = 0;
        const OnigCodePoint* ranges = nullptr;
        const bool haveRanges = library->get_ctype_code_range
            && library->get_ctype_code_range(ONIGENC_CTYPE_WORD, &singleByteOut, &ranges) == 0 && ranges;
        const CodePoint byCode = haveRanges ? ranged - 1 : LastScalar;
        for (CodePoint code = 0x80; code <= byCode; ++code) {
            if (isSurrogate(code))
                continue;
            if (library->is_code_ctype(code, ONIGENC_CTYPE_WORD) == 0)
                continue;
            CodePoint last = code;
            while (last < byCode && !isSurrogate(last + 1)
                   && library->is_code_ctype(last + 1, ONIGENC_CTYPE_WORD) != 0)
                ++last;
            words.add(code, last);
            code = last;
        }
        for (OnigCodePoint i = 0; haveRanges && i < ranges[0]; ++i) {
            const CodePoint from = std::max<CodePoint>(ranges[1 + 2 * i], ranged);
            const CodePoint to = std::min<CodePoint>(ranges[2 + 2 * i], LastScalar);
            // Surrogates are no characters of UTF-8 text.
            if (from <= std::min<CodePoint>(to, 0xD7FF))
                words.add(from, std::min<CodePoint>(to, 0xD7FF));
            if (std::max<CodePoint>(from, 0xE000) <= to)
                words.add(std::max<CodePoint>(from, 0xE000), to);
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
        for (const UnicodeScriptRun& run : unicodeScriptRuns()) {
            if (run.script + 1 >= int(sets.size()))
                sets.resize(size_t(run.script + 2));
            sets[size_t(run.script + 1)].add(run.from, run.to);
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
