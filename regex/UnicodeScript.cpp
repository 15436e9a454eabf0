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
static_assert(sizeof scriptNames / sizeof scriptNames[0] == 102, "Unicode 6.1 has 102 scripts");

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
        if (ctype < 0)
            continue;
        OnigCodePoint singleByteOut = 0;
        const OnigCodePoint* ranges = nullptr;
        if (ONIGENC_GET_CTYPE_CODE_RANGE(utf8, OnigCtype(ctype), &singleByteOut, &ranges) != 0 || !ranges)
            continue;
        for (OnigCodePoint i = 0; i < ranges[0]; ++i)
            table.push_back(ScriptRange{ranges[1 + 2 * i], ranges[2 + 2 * i], script});
    }
    std::sort(table.begin(), table.end(),
              [](const ScriptRange& a, const ScriptRange& b) { return a.from < b.from; });
    return table;
}

} // namespace

int onigenc_unicode_script_of(OnigCodePoint code)
{
    static const std::vector<ScriptRange> table = buildTable();
    auto it = std::upper_bound(table.begin(), table.end(), code,
                               [](OnigCodePoint c, const ScriptRange& range) { return c < range.from; });
    if (it == table.begin())
        return -1;
    --it;
    return code <= it->to ? it->script : -1;
}
