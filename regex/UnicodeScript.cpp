/*
 * Finds the script of a code point from the library's property ranges. The ranges of all scripts
 * are gathered into one table sorted by start, which a single look-up searches by bisection. The
 * run list flattens that table into consecutive runs that also cover the gaps, and must follow the
 * same rule as the look-up so that both give the same answer. Table and runs are each built once,
 * on first use, and building the runs builds the table if needed.
 */
#include "regex/UnicodeScript.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The scripts the pattern language knows, in its own order. Their ranges come from the
// library's property data, which is of a later Unicode version: code points of scripts added
// since belong to no script here.
const char* const scriptNames[] = {
    "Common", "Latin", "Greek", "Cyrillic", "Armenian", "Hebrew", "Arabic", "Syriac", "Thaana",
    "Devanagari", "Bengali", "Gurmukhi", "Gujarati", "Oriya", "Tamil", "Telugu", "Kannada",
    "Malayalam", "Sinhala", "Thai", "Lao", "Tibetan", "Myanmar", "Georgian", "Hangul", "Ethiopic",
    "Cherokee", "Canadian_Aboriginal", "Ogham", "Runic", "Khmer", "Mongolian", "Hiragana",
    "Katakana", "Bopomofo", "Han", "Yi", "Old_Italic", "Gothic", "Deseret", "Inherited",
    "Tagalog", "Hanunoo", "Buhid", "Tagbanwa", "Limbu", "Tai_Le", "Linear_B", "Ugaritic",
    "Shavian", "Osmanya", "Cypriot", "Braille", "Buginese", "Coptic", "New_Tai_Lue", "Glagolitic",
    "Tifinagh", "Syloti_Nagri", "Old_Persian", "Kharoshthi", "Balinese", "Cuneiform",
    "Phoenician", "Phags_Pa", "Nko", "Sundanese", "Lepcha", "Ol_Chiki", "Vai", "Saurashtra",
    "Kayah_Li", "Rejang", "Lycian", "Carian", "Lydian", "Cham", "Tai_Tham", "Tai_Viet", "Avestan",
    "Egyptian_Hieroglyphs", "Samaritan", "Lisu", "Bamum", "Javanese", "Meetei_Mayek",
    "Imperial_Aramaic", "Old_South_Arabian", "Inscriptional_Parthian", "Inscriptional_Pahlavi",
    "Old_Turkic", "Kaithi", "Batak", "Brahmi", "Mandaic", "Chakma", "Meroitic_Cursive",
    "Meroitic_Hieroglyphs", "Miao", "Sharada", "Sora_Sompeng", "Takri",
};
// A script's number is its position in this array, and the assertion checks the count but not the
// order.
static_assert(sizeof scriptNames / sizeof scriptNames[0] == 102, "Unicode 6.1 has 102 scripts");

// Both ends are inclusive, and script is an index into scriptNames.
struct ScriptRange {
    OnigCodePoint from;
    OnigCodePoint to;
    int script;
};

std::vector<ScriptRange> buildTable()
{
    std::vector<ScriptRange> table;
    OnigEncoding utf8 = ONIG_ENCODING_UTF8;
    for (int script = 0; script < int(sizeof scriptNames / sizeof scriptNames[0]); ++script) {
        auto* name = reinterpret_cast<OnigUChar*>(const_cast<char*>(scriptNames[script]));
        const int ctype = ONIGENC_PROPERTY_NAME_TO_CTYPE(utf8, name, name + std::strlen(scriptNames[script]));
        // A negative result means the library does not know the name. The script then adds no
        // ranges but keeps its index, so the later ones do not shift.
        if (ctype < 0)
            continue;
        OnigCodePoint singleByteOut = 0;
        const OnigCodePoint* ranges = nullptr;
        if (ONIGENC_GET_CTYPE_CODE_RANGE(utf8, OnigCtype(ctype), &singleByteOut, &ranges) != 0 || !ranges)
            continue;
        // ranges[0] holds the number of ranges and the pairs of first and last code point follow:
        // i = 1 reads ranges[3] and ranges[4].
        for (OnigCodePoint i = 0; i < ranges[0]; ++i)
            table.push_back(ScriptRange{ranges[1 + 2 * i], ranges[2 + 2 * i], script});
    }
    // The bisection in onigenc_unicode_script_of and the walk in unicodeScriptRuns both rely on
    // this order.
    std::sort(table.begin(), table.end(),
              [](const ScriptRange& a, const ScriptRange& b) { return a.from < b.from; });
    return table;
}

const std::vector<ScriptRange>& scriptTable()
{
    static const std::vector<ScriptRange> table = buildTable();
    return table;
}

constexpr OnigCodePoint MaxCodePoint = 0x10FFFF;

} // namespace

const std::vector<UnicodeScriptRun>& unicodeScriptRuns()
{
    static const std::vector<UnicodeScriptRun> runs = [] {
        // The look-up below takes the last range starting at or before a code point, and the
        // code point's script is that range's when the range reaches it, none otherwise.
        const std::vector<ScriptRange>& table = scriptTable();
        std::vector<UnicodeScriptRun> result;
        const auto add = [&result](OnigCodePoint from, OnigCodePoint to, int script) {
            if (from <= to)
                result.push_back(UnicodeScriptRun{from, to, script});
        };
        // Code points before the first range belong to no script. An empty table gives a single
        // run of -1 over everything, and testing for a start above 0 keeps the unsigned
        // subtraction from wrapping.
        if (table.empty() || table.front().from > 0)
            add(0, table.empty() ? MaxCodePoint : table.front().from - 1, -1);
        for (size_t i = 0; i < table.size(); ++i) {
            if (i + 1 < table.size() && table[i + 1].from == table[i].from)
                continue; // the look-up never lands on a range another one with its start follows
            const ScriptRange& range = table[i];
            // A range counts only up to the start of the next one. With 10 to 20 followed by a
            // start at 15, it is cut to 10 to 14; followed by a start at 30, it gives 10 to 20 and
            // then 21 to 29 as -1.
            const OnigCodePoint last = i + 1 < table.size() ? table[i + 1].from - 1 : MaxCodePoint;
            const OnigCodePoint reach = std::min(range.to, last);
            add(range.from, reach, range.script);
            if (reach < last)
                add(reach + 1, last, -1);
        }
        return result;
    }();
    return runs;
}

int onigenc_unicode_script_of(OnigCodePoint code)
{
    const std::vector<ScriptRange>& table = scriptTable();
    // Finds the first range that starts after the code, so the one before it is the last starting
    // at or before it. With ranges 10 to 20 and 30 to 40, code 25 stops at the second and steps
    // back to the first, whose end is below 25, so the result is -1.
    auto it = std::upper_bound(table.begin(), table.end(), code,
                               [](OnigCodePoint c, const ScriptRange& range) { return c < range.from; });
    // Either the table is empty or the code lies before every range; stepping back from here would
    // be undefined.
    if (it == table.begin())
        return -1;
    --it;
    return code <= it->to ? it->script : -1;
}
