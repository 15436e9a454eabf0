/*
 * Maps designator strings to character sets and back, and translates 7-bit codes in a set to
 * Unicode. One designation table serves both directions: lookup scans it forwards, while the other
 * queries go through an index by set that is built from it. Translation picks a 128-entry table by
 * set, where 0 means that the code is left alone and U+FFFD that the set has no character there.
 * The derived tables are function-local statics, built on first use and only read afterwards, so
 * no initialisation call is needed.
 */
#include "terminal/TerminalCharsets.h"

#include <QTextCodec>

#include <array>
#include <vector>

namespace TerminalCharsets {

namespace {

// One row of the designation table. A designator identifies a set only together with is96: "A" is
// DecBritish among the 94-character sets but IsoLatin1Supplemental among the 96-character ones.
struct Designation
{
    const char* designator;
    Orsk::Charset set;
    bool is96;
    bool national;
};

// Searched in this order: the first match wins (several designators name one set).
const Designation kDesignations[] = {
    {"B", Orsk::Ascii, false, false},
    {"0", Orsk::DecSpecial, false, false},
    {"1", Orsk::DecAltAscii, false, false},
    {"2", Orsk::DecAltSepcial, false, false},
    {"%5", Orsk::DecSupplemental, false, false},
    {">", Orsk::DecTechnical, false, false},
    {"A", Orsk::DecBritish, false, true},
    {"4", Orsk::DecDutch, false, true},
    {"5", Orsk::DecFinnish, false, true},
    {"C", Orsk::DecFinnish, false, true},
    {"R", Orsk::DecFrench, false, true},
    {"Q", Orsk::DecFrenchCanadian, false, true},
    {"9", Orsk::DecFrenchCanadian, false, true},
    {"K", Orsk::DecGerman, false, true},
    {"Y", Orsk::DecItalian, false, true},
    {"E", Orsk::DecNorwegianDanish, false, true},
    {"6", Orsk::DecNorwegianDanish, false, true},
    {"`", Orsk::DecNorwegianDanish, false, true},
    {"%6", Orsk::DecPortuguese, false, true},
    {"Z", Orsk::DecSpanish, false, true},
    {"H", Orsk::DecSwedish, false, true},
    {"7", Orsk::DecSwedish, false, true},
    {"=", Orsk::DecSwiss, false, true},
    {"L", Orsk::IsoCyrillicSupplemental, true, false},
    {"F", Orsk::IsoGreekSupplemental, true, false},
    {"H", Orsk::IsoHebrewSupplemental, true, false},
    {"A", Orsk::IsoLatin1Supplemental, true, false},
    {"B", Orsk::IsoLatin2Supplemental, true, false},
    {"M", Orsk::IsoTurkishSupplemental, true, false},
    {"<", Orsk::UserSupplemental, false, false},
    {"<", Orsk::UserSupplemental, true, false},
};

// Finds the row that describes a set, or null when the set has none or lies outside the
// enumeration. The index takes the first row of each set, so DecFinnish leads to "5" and not "C",
// and UserSupplemental to its row with is96 false. Reordering the rows therefore changes what
// designator and is96 return.
const Designation* reverseRow(Orsk::Charset set)
{
    static const std::array<const Designation*, Orsk::CharsetMax> rows = [] {
        std::array<const Designation*, Orsk::CharsetMax> r{};
        for (const Designation& d : kDesignations) {
            // Keeps the earliest row; without this test the last designator of a set would win.
            if (!r[d.set])
                r[d.set] = &d;
        }
        return r;
    }();
    // The bounds are tested before indexing, because CharsetUnknown and CharsetMax have no slot in
    // the array.
    return set > Orsk::CharsetUnknown && set < Orsk::CharsetMax ? rows[set] : nullptr;
}

using Table = std::array<char16_t, 128>; // 0: the code stays as it is

// Builds a sparse table: codes that are not listed keep 0 and so stay as they are. Codes must lie
// in 0 to 127, as the index is not checked; a code listed twice takes its last character.
Table makeTable(std::initializer_list<std::pair<int, char16_t>> entries)
{
    Table t{};
    for (auto [code, ch] : entries)
        t[size_t(code)] = ch;
    return t;
}

// Line drawing and symbols for the codes 0x60 to 0x7E; letters, digits and the rest below stay 0.
// For example 0x71, the letter q, becomes the horizontal line U+2500.
const Table& decSpecial()
{
    static const Table t = makeTable({
        {0x60, 0x2666}, {0x61, 0x2592}, {0x62, 0x2409}, {0x63, 0x240C}, {0x64, 0x240D}, {0x65, 0x240A},
        {0x66, 0x00B0}, {0x67, 0x00B1}, {0x68, 0x2424}, {0x69, 0x240B}, {0x6A, 0x2518}, {0x6B, 0x2510},
        {0x6C, 0x250C}, {0x6D, 0x2514}, {0x6E, 0x253C}, {0x6F, 0x23BA}, {0x70, 0x23BB}, {0x71, 0x2500},
        {0x72, 0x23BC}, {0x73, 0x23BD}, {0x74, 0x251C}, {0x75, 0x2524}, {0x76, 0x2534}, {0x77, 0x252C},
        {0x78, 0x2502}, {0x79, 0x2264}, {0x7A, 0x2265}, {0x7B, 0x03C0}, {0x7C, 0x2260}, {0x7D, 0x00A3},
        {0x7E, 0x00B7},
    });
    return t;
}

// Starts from the upper half of ISO-8859-1 and then patches the places where this set differs.
// Thus 0x41 gives U+00C1 by plain addition, while 0x57 gives U+0152 instead of U+00D7. No entry is
// 0, so each code is translated, control positions included.
const Table& decSupplemental()
{
    static const Table t = [] {
        Table s{};
        for (int c = 0; c < 128; ++c)
            s[size_t(c)] = char16_t(c + 0x80); // ISO-8859-1 is the code point itself
        // These positions have no character in the set, so they show the replacement character
        // instead of the Latin-1 one.
        for (int c : {0x24, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x34, 0x38, 0x3E, 0x50, 0x5E, 0x70, 0x7E, 0x7F})
            s[size_t(c)] = 0xFFFD;
        s[0x28] = 0x00A4;
        s[0x57] = 0x0152;
        s[0x5D] = 0x0178;
        s[0x77] = 0x0153;
        s[0x7D] = 0x00FF;
        return s;
    }();
    return t;
}

// Unlike the sparse tables, this one replaces the whole printable range: a code without an entry,
// such as 0x31 or 0x52, becomes U+FFFD and does not fall back to its ASCII character. Space, 0x7F
// and the control codes stay 0.
const Table& decTechnical()
{
    static const Table t = [] {
        Table s{};
        for (int c = 0x21; c <= 0x7E; ++c)
            s[size_t(c)] = 0xFFFD;
        const std::pair<int, char16_t> entries[] = {
            {0x21, 0x23B7}, {0x22, 0x250C}, {0x23, 0x2500}, {0x24, 0x2320}, {0x25, 0x2321}, {0x26, 0x2502},
            {0x27, 0x23A1}, {0x28, 0x23A3}, {0x29, 0x23A4}, {0x2A, 0x23A6}, {0x2B, 0x239B}, {0x2C, 0x239D},
            {0x2D, 0x239E}, {0x2E, 0x23A0}, {0x2F, 0x23A8}, {0x30, 0x23AC}, {0x3C, 0x2264}, {0x3D, 0x2260},
            {0x3E, 0x2265}, {0x3F, 0x222B}, {0x40, 0x2234}, {0x41, 0x221D}, {0x42, 0x221E}, {0x43, 0x00F7},
            {0x44, 0x0394}, {0x45, 0x2207}, {0x46, 0x03A6}, {0x47, 0x0393}, {0x48, 0x223C}, {0x49, 0x2243},
            {0x4A, 0x0398}, {0x4B, 0x00D7}, {0x4C, 0x039B}, {0x4D, 0x21D4}, {0x4E, 0x21D2}, {0x4F, 0x2261},
            {0x50, 0x03A0}, {0x51, 0x03A8}, {0x53, 0x03A3}, {0x56, 0x221A}, {0x57, 0x03A9}, {0x58, 0x039E},
            {0x59, 0x03A5}, {0x5A, 0x2282}, {0x5B, 0x2283}, {0x5C, 0x2229}, {0x5D, 0x222A}, {0x5E, 0x2227},
            {0x5F, 0x2228}, {0x60, 0x00AC}, {0x61, 0x03B1}, {0x62, 0x03B2}, {0x63, 0x03C7}, {0x64, 0x03B4},
            {0x65, 0x03B5}, {0x66, 0x03C6}, {0x67, 0x03B3}, {0x68, 0x03B7}, {0x69, 0x03B9}, {0x6A, 0x03B8},
            {0x6B, 0x03BA}, {0x6C, 0x03BB}, {0x6E, 0x03BD}, {0x6F, 0x2202}, {0x70, 0x03C0}, {0x71, 0x03C8},
            {0x72, 0x03C1}, {0x73, 0x03C3}, {0x74, 0x03C4}, {0x75, 0x0192}, {0x76, 0x2E2E}, {0x77, 0x03C9},
            {0x78, 0x03BE}, {0x79, 0x03C5}, {0x7A, 0x03B6}, {0x7B, 0x2190}, {0x7C, 0x2192}, {0x7D, 0x2191},
            {0x7E, 0x2193},
        };
        // Has to follow the fill with U+FFFD, which would otherwise wipe out these characters.
        for (auto [code, ch] : entries)
            s[size_t(code)] = ch;
        return s;
    }();
    return t;
}

// Gives the replacements of a national set, which differ from ASCII in a few positions only: in
// DecGerman 0x5B becomes U+00C4 while 0x41 stays 0. The set indexes the array unchecked, so the
// caller must pass a valid one; a set without an assignment here has an all-zero table.
const Table* nationalTable(Orsk::Charset set)
{
    static const std::array<Table, Orsk::CharsetMax> tables = [] {
        std::array<Table, Orsk::CharsetMax> n{};
        n[Orsk::DecBritish] = makeTable({{0x23, 0x00A3}});
        n[Orsk::DecDutch] = makeTable({{0x23, 0x00A3}, {0x40, 0x00BE}, {0x5B, 0x0133}, {0x5C, 0x00BD}, {0x5D, 0x007C},
                                       {0x7B, 0x00A8}, {0x7C, 0x0192}, {0x7D, 0x00BC}, {0x7E, 0x00B4}});
        n[Orsk::DecFinnish] = makeTable({{0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00C5}, {0x5E, 0x00DC}, {0x60, 0x00E9},
                                         {0x7B, 0x00E4}, {0x7C, 0x00F6}, {0x7D, 0x00E5}, {0x7E, 0x00FC}});
        n[Orsk::DecFrench] = makeTable({{0x23, 0x00A3}, {0x40, 0x00E0}, {0x5B, 0x00B0}, {0x5C, 0x00E7}, {0x5D, 0x00A7},
                                        {0x7B, 0x00E9}, {0x7C, 0x00F9}, {0x7D, 0x00E8}, {0x7E, 0x00A8}});
        n[Orsk::DecFrenchCanadian] = makeTable({{0x40, 0x00E0}, {0x5B, 0x00E2}, {0x5C, 0x00E7}, {0x5D, 0x00EA},
                                                {0x5E, 0x00EE}, {0x60, 0x00F4}, {0x7B, 0x00E9}, {0x7C, 0x00F9},
                                                {0x7D, 0x00E8}, {0x7E, 0x00FB}});
        n[Orsk::DecGerman] = makeTable({{0x40, 0x00A7}, {0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00DC}, {0x7B, 0x00E4},
                                        {0x7C, 0x00F6}, {0x7D, 0x00FC}, {0x7E, 0x00DF}});
        n[Orsk::DecItalian] = makeTable({{0x23, 0x00A3}, {0x40, 0x00A7}, {0x5B, 0x00B0}, {0x5C, 0x00E7}, {0x5D, 0x00E9},
                                         {0x60, 0x00F9}, {0x7B, 0x00E0}, {0x7C, 0x00F2}, {0x7D, 0x00E8}, {0x7E, 0x00EC}});
        n[Orsk::DecNorwegianDanish] = makeTable({{0x40, 0x00C4}, {0x5B, 0x00C6}, {0x5C, 0x00D8}, {0x5D, 0x00C5},
                                                 {0x5E, 0x00DC}, {0x60, 0x00E4}, {0x7B, 0x00E6}, {0x7C, 0x00F8},
                                                 {0x7D, 0x00E5}, {0x7E, 0x00FC}});
        n[Orsk::DecPortuguese] = makeTable({{0x5B, 0x00C3}, {0x5C, 0x00C7}, {0x5D, 0x00D5}, {0x7B, 0x00E3},
                                            {0x7C, 0x00E7}, {0x7D, 0x00F5}});
        n[Orsk::DecSpanish] = makeTable({{0x23, 0x00A3}, {0x40, 0x00A7}, {0x5B, 0x00A1}, {0x5C, 0x00D1}, {0x5D, 0x00BF},
                                         {0x7B, 0x00B0}, {0x7C, 0x00F1}, {0x7D, 0x00E7}});
        n[Orsk::DecSwedish] = makeTable({{0x40, 0x00C9}, {0x5B, 0x00C4}, {0x5C, 0x00D6}, {0x5D, 0x00C5}, {0x5E, 0x00DC},
                                         {0x60, 0x00E9}, {0x7B, 0x00E4}, {0x7C, 0x00F6}, {0x7D, 0x00E5}, {0x7E, 0x00FC}});
        n[Orsk::DecSwiss] = makeTable({{0x23, 0x00F9}, {0x40, 0x00E0}, {0x5B, 0x00E9}, {0x5C, 0x00E7}, {0x5D, 0x00EA},
                                       {0x5E, 0x00EE}, {0x5F, 0x00E8}, {0x60, 0x00F4}, {0x7B, 0x00E4}, {0x7C, 0x00F6},
                                       {0x7D, 0x00FC}, {0x7E, 0x00FB}});
        return n;
    }();
    return &tables[size_t(set)];
}

// The upper halves of the ISO-8859 parts, decoded once through Qt's codecs.
const Table* isoTable(Orsk::Charset set)
{
    // The names must stand in the order of the enumeration from IsoCyrillicSupplemental to
    // IsoTurkishSupplemental, since the table is later picked by the distance from the first of
    // them.
    static const std::array<Table, 6> tables = [] {
        const char* names[6] = {"ISO-8859-5", "ISO-8859-7", "ISO-8859-8", "ISO-8859-1", "ISO-8859-2", "ISO-8859-9"};
        std::array<Table, 6> t{};
        for (int i = 0; i < 6; ++i) {
            QTextCodec* codec = QTextCodec::codecForName(names[i]);
            // A codec that Qt does not provide leaves its table all zero, so translate then
            // reports the codes of that set as unchanged.
            if (!codec)
                continue;
            for (int c = 0; c < 128; ++c) {
                const char byte = char(c + 0x80);
                const QString s = codec->toUnicode(&byte, 1);
                // Each byte is decoded by itself. In ISO-8859-5, code 0x30 is byte 0xB0 and gives
                // U+0410. A byte the part does not assign decodes to the replacement character and
                // is stored as 0, not as U+FFFD as in the DEC tables.
                t[size_t(i)][size_t(c)] = s.size() == 1 && s[0] != QChar::ReplacementCharacter ? s[0].unicode() : 0;
            }
        }
        return t;
    }();
    // Valid only for the six ISO sets, which translate ensures by its case labels.
    return &tables[size_t(set - Orsk::IsoCyrillicSupplemental)];
}

} // namespace

// The size is part of the key: "H" gives DecSwedish with is96 false and IsoHebrewSupplemental with
// is96 true. The comparison is case-sensitive and covers the whole string, so "%" alone does not
// match "%5".
Orsk::Charset lookup(const QByteArray& bytes, bool is96)
{
    for (const Designation& d : kDesignations) {
        if (d.is96 == is96 && bytes == d.designator)
            return d.set;
    }
    return Orsk::CharsetUnknown;
}

// Not an exact inverse of lookup: a set found through "C" comes back as "5", the first designator
// of DecFinnish.
QByteArray designator(Orsk::Charset set)
{
    const Designation* d = reverseRow(set);
    return d ? QByteArray(d->designator) : QByteArray();
}

// A set without a row answers false, just like a 94-character set, so false does not prove that
// the set is known.
bool is96(Orsk::Charset set)
{
    const Designation* d = reverseRow(set);
    return d && d->is96;
}

// True for the sets whose rows are marked national, DecBritish to DecSwiss in the table; false
// also for a set without a row.
bool isNational(Orsk::Charset set)
{
    const Designation* d = reverseRow(set);
    return d && d->national;
}

char16_t translate(int code, Orsk::Charset set)
{
    // Dropping the eighth bit lets codes from either half index the same table, 0xC1 being read as
    // 0x41, and keeps the index below 128.
    code &= 0x7F;
    switch (set) {
    // Both sets share one table, so a change to decSpecial affects the two alike.
    case Orsk::DecSpecial:
    case Orsk::DecAltSepcial:
        return decSpecial()[size_t(code)];
    case Orsk::DecSupplemental:
        return decSupplemental()[size_t(code)];
    case Orsk::DecTechnical:
        return decTechnical()[size_t(code)];
    case Orsk::IsoCyrillicSupplemental:
    case Orsk::IsoGreekSupplemental:
    case Orsk::IsoHebrewSupplemental:
    case Orsk::IsoLatin1Supplemental:
    case Orsk::IsoLatin2Supplemental:
    case Orsk::IsoTurkishSupplemental:
        return (*isoTable(set))[size_t(code)];
    default:
        // Relies on the national sets being contiguous in the enumeration, from DecBritish to
        // DecSwiss; one placed outside that range would silently go untranslated. Ascii,
        // DecAltAscii and UserSupplemental have no table entries and yield 0.
        if (set >= Orsk::DecBritish && set <= Orsk::DecSwiss)
            return (*nationalTable(set))[size_t(code)];
        return 0;
    }
}

} // namespace TerminalCharsets
