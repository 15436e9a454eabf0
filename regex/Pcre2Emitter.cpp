#include "regex/Pcre2Emitter.h"

#include "regex/CallbackEncoding.h"
#include "regex/CaseVariants.h"
#include "regex/PatternAnalyzer.h"
#include "regex/PatternCompiler.h"
#include "regex/PatternParser.h"
#include "regex/PatternText.h"
#include "regex/PatternTree.h"
#include "regex/RegexLibrary.h"
#include "regex/UnicodeScript.h"
#include "regex/Utf8CodeTables.h"
#include "regex/Utf8Validity.h"

#include <algorithm>
#include <bitset>
#include <mutex>

namespace {

// PCRE2's repeat counts stop at 65535; the callback matcher allows more.
constexpr int MaxPcre2Repeat = 65535;

using ByteSet = std::bitset<256>;

// The line terminators of the UTF-8 encoding, and the same without the line feed; over ASCII
// subjects only the four below 0x80 can occur.
const char* const Utf8Newline = "[\\x{0a}-\\x{0d}\\x{85}\\x{2028}\\x{2029}]";
const char* const Utf8NewlineButLf = "[\\x{0b}-\\x{0d}\\x{85}\\x{2028}\\x{2029}]";
const char* const AsciiNewline = "[\\x{0a}-\\x{0d}]";
const char* const AsciiNewlineButLf = "[\\x{0b}-\\x{0d}]";

// The Unicode scalar values: all UTF-8 that PCRE2 is handed holds.
const CodeSet& scalarValues()
{
    static const CodeSet set = [] {
        CodeSet scalars;
        scalars.add(0, 0xD7FF);
        scalars.add(0xE000, 0x10FFFF);
        return scalars;
    }();
    return set;
}

// The characters a class node matches, as Unicode scalar values.
CodeSet scalarsOf(const CodeSet& set, bool negated)
{
    CodeSet result = set;
    if (negated)
        result.invert();
    result.intersect(scalarValues());
    return result;
}

// The code points of well-formed UTF-8 text; false when it is not.
bool decodeUtf8(const std::string& text, std::vector<CodePoint>& codes)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    while (p < end) {
        const int length = validUtf8CharAt(p, end);
        if (length == 0)
            return false;
        CodePoint code = length == 1 ? p[0] : p[0] & (0x7Fu >> length);
        for (int i = 1; i < length; ++i)
            code = (code << 6) | (p[i] & 0x3Fu);
        codes.push_back(code);
        p += length;
    }
    return true;
}

ByteSet allBytes()
{
    return ByteSet().set();
}

// The word characters of PCRE2's own \b and \w under its default tables, without Unicode
// properties: ASCII letters, digits and the underscore.
ByteSet pcre2WordBytes()
{
    ByteSet set;
    for (int b = 0; b < 0x80; ++b)
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_')
            set.set(size_t(b));
    return set;
}

// True when the rendering s is one atom a quantifier may follow directly: a letter or digit, one
// \x{..} byte or one class. PCRE2 optimises a repeated atom far better than a repeated group.
bool isSingleAtom(const std::string& s)
{
    if (s.size() == 1)
        return (s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= '0' && s[0] <= '9');
    if (s.size() > 2 && s.front() == '[')
        return s.find(']') == s.size() - 1;
    if (s.size() > 4 && s.compare(0, 3, "\\x{") == 0)
        return s.find('}') == s.size() - 1;
    return false;
}

class Emitter
{
public:
    Emitter(const ParsedPattern& pattern, RegexOptions options, const CallbackEncoding& encoding,
            Pcre2Subjects subjects)
        : pattern_(pattern), options_(options), enc_(encoding),
          utf8_(subjects != Pcre2Subjects::Bytes && &encoding == &CallbackEncodingUTF8),
          asciiSubjects_(utf8_ && subjects == Pcre2Subjects::Ascii)
    {
        for (int b = 0; b < (utf8_ ? 0 : 256); ++b) {
            if (enc_.library->is_code_ctype(OnigCodePoint(b), ONIGENC_CTYPE_WORD)) {
                word_.set(size_t(b));
                if (b < 0x80)
                    asciiWord_.set(size_t(b));
            }
        }
    }

    Pcre2Rendering run()
    {
        Pcre2Rendering result;
        if ((&enc_ != &CallbackEncodingASCII && !utf8_) || pattern_.root == nullptr
            || (options_ & RegexOption::FindLongest) != 0)
            return result;
        const bool wholeWord = (options_ & RegexOption::WholeWord) != 0;
        if (wholeWord && utf8_)
            return runUtf8WholeWord();
        std::string text;
        uint32_t reach = 0;
        if (wholeWord) {
            // Word begin: not at the end, and not between two word characters.
            text += "(?=" + byteClass(allBytes()) + ")(?:(?<!" + byteClass(word_) + ")|(?!"
                + byteClass(word_) + "))";
            reach = 1;
        }
        text += render(pattern_.root.get(), Context{});
        reach = std::max(reach, reach_);
        if (wholeWord) {
            // Word end: not at the start, and not between two word characters.
            text += "(?<=" + byteClass(allBytes()) + ")(?:(?<!" + byteClass(word_) + ")|(?!"
                + byteClass(word_) + "))";
        }
        return finish(std::move(text), reach);
    }

private:
    // Where a node stands: whether backtracking may re-enter it without passing through it
    // again (alternatives, repeats, look-arounds, conditions), and the capture groups it lies in.
    struct Context {
        bool linear = true;           // only concatenations and plain groups above
        uint32_t back = 0;            // bytes a look-behind above has stepped back
        std::vector<int> openGroups;  // capture groups the node lies in
    };

    void refuse() { exact_ = false; }

    // A whole-word search in UTF-8: word characters of one script (or two below 0x100) next to
    // each other make one word, so which characters may stand before a match depends on the
    // character it begins with (and after it, on the one it ends with). Rendered where the
    // characters a match can begin and end with are known from the pattern and fall into few
    // such groups: each group tests its own neighbours.
    Pcre2Rendering runUtf8WholeWord()
    {
        Pcre2Rendering result;
        CodeSet first;
        CodeSet last;
        std::vector<WordEdgeGroup> begins;
        std::vector<WordEdgeGroup> ends;
        if (!edgeCodes(pattern_.root.get(), true, first) || !edgeCodes(pattern_.root.get(), false, last)
            || !groupByWord(first, begins) || !groupByWord(last, ends))
            return result;
        std::string text = wordEdgeTest(begins, true);
        text += render(pattern_.root.get(), Context{});
        text += wordEdgeTest(ends, false);
        const bool looksBack = std::any_of(begins.begin(), begins.end(),
                                           [](const WordEdgeGroup& group) { return !group.sameWord.empty(); });
        return finish(std::move(text), std::max(reach_, looksBack ? charBytes(1) : 0u));
    }

    // Edge characters that make one word with the same neighbours.
    struct WordEdgeGroup {
        CodeSet codes;
        CodeSet sameWord; // sameWordCodes of each of them
    };

    // The most edge characters and groups a whole-word test is rendered for: beyond them the
    // pattern is too wide to gain from PCRE2 (a \w edge spans every script).
    static constexpr uint32_t MaxEdgeCodes = 4096;
    static constexpr size_t MaxEdgeGroups = 4;

    static bool groupByWord(const CodeSet& codes, std::vector<WordEdgeGroup>& groups)
    {
        uint64_t count = 0;
        for (const CodeRange& range : codes.ranges())
            count += uint64_t(range.to) - range.from + 1;
        if (count == 0 || count > MaxEdgeCodes)
            return false;
        for (const CodeRange& range : codes.ranges()) {
            for (uint64_t code = range.from; code <= range.to; ++code) {
                const CodeSet same = sameWordCodes(CodePoint(code));
                auto group = std::find_if(groups.begin(), groups.end(),
                                          [&](const WordEdgeGroup& known) { return known.sameWord == same; });
                if (group == groups.end()) {
                    if (groups.size() == MaxEdgeGroups)
                        return false;
                    groups.push_back(WordEdgeGroup{CodeSet(), same});
                    group = groups.end() - 1;
                }
                group->codes.add(CodePoint(code));
            }
        }
        return true;
    }

    // The test before (begin) or after a match: no character that makes one word with its edge
    // character. One group needs no look at the edge character itself.
    std::string wordEdgeTest(const std::vector<WordEdgeGroup>& groups, bool begin) const
    {
        auto neighbourTest = [&](const WordEdgeGroup& group) {
            if (group.sameWord.empty())
                return std::string();
            return (begin ? "(?<!" : "(?!") + codeClass(group.sameWord) + ")";
        };
        if (groups.size() == 1)
            return neighbourTest(groups.front());
        std::string text = "(?:";
        for (size_t i = 0; i < groups.size(); ++i) {
            if (i > 0)
                text += '|';
            text += (begin ? "(?=" : "(?<=") + codeClass(groups[i].codes) + ")" + neighbourTest(groups[i]);
        }
        return text + ")";
    }

    // The rendering of the whole pattern, when every part of it rendered exactly.
    Pcre2Rendering finish(std::string text, uint32_t reach) const
    {
        Pcre2Rendering result;
        if (!exact_ || captures_ != pattern_.groupCount)
            return result;
        // An empty match after \K is empty to PCRE2 but not to the callback matcher, which
        // measures from the match position.
        if (keep_ && (options_ & RegexOption::FindNotEmpty) != 0)
            return result;
        result.exact = true;
        result.pattern = std::move(text);
        result.lookBehindReach = reach;
        result.beginPosition = beginPosition_;
        result.keep = keep_;
        result.utf = utf8_ && !asciiSubjects_;
        return result;
    }

    // The characters that make one word with `code` when next to it; none when it is no word
    // character.
    static CodeSet sameWordCodes(CodePoint code)
    {
        const CodeSet& words = utf8WordCodes();
        CodeSet same;
        if (!words.contains(code))
            return same;
        same = utf8ScriptCodes(onigenc_unicode_script_of(code));
        if (code <= 0xFF)
            same.add(0, 0xFF);
        same.intersect(words);
        return same;
    }

    // Every character a match can begin (or end) with, or more; false where the pattern does
    // not say (an edge that may be empty, an anchor, a look-around).
    static bool edgeCodes(const PatternNode* node, bool first, CodeSet& codes)
    {
        switch (node->type) {
        case PatternNodeType::String: {
            std::vector<CodePoint> chars;
            if (!node->ignoreCase) {
                if (!decodeUtf8(node->text, chars) || chars.empty())
                    return false;
                codes.add(first ? chars.front() : chars.back());
                return true;
            }
            if (!decodeUtf8(foldPatternText(CallbackEncodingUTF8, INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR, node->text), chars)
                || chars.empty())
                return false;
            codes.addSet(foldClass(first ? chars.front() : chars.back()));
            return true;
        }
        case PatternNodeType::Class:
            codes.addSet(scalarsOf(node->set, node->negated));
            return true;
        case PatternNodeType::Quantifier:
            return node->lower >= 1 && !node->children.empty() && edgeCodes(node->child(), first, codes);
        case PatternNodeType::Concat:
            return !node->children.empty()
                && edgeCodes(first ? node->children.front().get() : node->children.back().get(), first, codes);
        case PatternNodeType::Group:
            return !node->children.empty()
                && (node->group == GroupType::Capture || node->group == GroupType::Option
                    || node->group == GroupType::Atomic)
                && edgeCodes(node->child(), first, codes);
        case PatternNodeType::Alternation:
            if (node->children.empty())
                return false;
            for (size_t i = 0; i < node->children.size(); ++i) {
                if (!edgeCodes(node->child(i), first, codes))
                    return false;
            }
            return true;
        default:
            return false;
        }
    }

    // The characters whose case fold is the single character f.
    static CodeSet foldClass(CodePoint f)
    {
        const Utf8CaseFolds& folds = utf8CaseFolds();
        CodeSet set;
        if (!folds.changing.contains(f))
            set.add(f);
        const auto variants = folds.variants.find(f);
        if (variants != folds.variants.end()) {
            for (const CodePoint code : variants->second)
                set.add(code);
        }
        return set;
    }

    // Bytes a look-back over `characters` characters may step over.
    uint32_t charBytes(uint32_t characters) const { return utf8_ ? 4 * characters : characters; }

    // Bytes the pattern may read before the match position.
    void noteReach(const Context& context, uint32_t before)
    {
        reach_ = std::max(reach_, context.back + before);
    }

    static std::string hexByte(int b) { return hexCode(CodePoint(b)); }

    // \x{..} with at least two hexadecimal digits.
    static std::string hexCode(CodePoint code)
    {
        static const char digits[] = "0123456789abcdef";
        std::string s = "\\x{";
        int shift = 28;
        while (shift > 4 && (code >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            s += digits[(code >> shift) & 15];
        s += '}';
        return s;
    }

    const char* newlineClass() const { return asciiSubjects_ ? AsciiNewline : Utf8Newline; }

    // Whether `words` below 0x80 are the ASCII word characters, which are PCRE2's own without
    // Unicode properties.
    static bool asciiWords(const CodeSet& words)
    {
        CodeSet ascii;
        ascii.add(0, 0x7F);
        ascii.intersect(words);
        return ascii == asciiWordCodes();
    }

    // A character no ASCII subject holds never matches there. It still wants a character, so
    // that where the subject ends before the text PCRE2 reports a partial match, as for the
    // character itself: the text may go on with it.
    static constexpr const char* NoAsciiCharacter = "\\x{ff}";

    std::string literalCode(CodePoint code) const
    {
        if (code < 0x80)
            return literalByte(int(code));
        return asciiSubjects_ ? NoAsciiCharacter : hexCode(code);
    }

    // A class of exactly these code points (of those below 0x80 for ASCII subjects); (?!) when
    // there are none.
    std::string codeClass(const CodeSet& codes) const
    {
        CodeSet ascii;
        if (asciiSubjects_) {
            ascii.add(0, 0x7F);
            ascii.intersect(codes);
        }
        const CodeSet& set = asciiSubjects_ ? ascii : codes;
        const std::vector<CodeRange>& ranges = set.ranges();
        if (ranges.empty())
            return asciiSubjects_ && !codes.empty() ? NoAsciiCharacter : "(?!)";
        if (ranges.size() == 1 && ranges[0].from == ranges[0].to)
            return literalCode(ranges[0].from);
        std::string s = "[";
        for (const CodeRange& range : ranges) {
            s += hexCode(range.from);
            if (range.to > range.from)
                s += "-" + hexCode(range.to);
        }
        return s + "]";
    }

    static std::string literalByte(int b)
    {
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'))
            return std::string(1, char(b));
        return hexByte(b);
    }

    // A class of exactly these bytes; (?!) when there are none.
    static std::string byteClass(const ByteSet& set)
    {
        if (set.none())
            return "(?!)";
        if (set.count() == 1) {
            for (int b = 0; b < 256; ++b)
                if (set.test(size_t(b)))
                    return literalByte(b);
        }
        std::string s = "[";
        for (int b = 0; b < 256;) {
            if (!set.test(size_t(b))) {
                ++b;
                continue;
            }
            int last = b;
            while (last + 1 < 256 && set.test(size_t(last + 1)))
                ++last;
            s += hexByte(b);
            if (last > b)
                s += "-" + hexByte(last);
            b = last + 1;
        }
        return s + "]";
    }

    // The bytes whose fold equals the fold of byte b.
    ByteSet foldVariants(int b)
    {
        ByteSet set;
        OnigUChar target[ONIGENC_MBC_CASE_FOLD_MAXLEN];
        const int targetLength = fold(b, target);
        if (targetLength != 1) {
            refuse();
            return set;
        }
        for (int c = 0; c < 256; ++c) {
            OnigUChar folded[ONIGENC_MBC_CASE_FOLD_MAXLEN];
            if (fold(c, folded) == 1 && folded[0] == target[0])
                set.set(size_t(c));
        }
        return set;
    }

    int fold(int b, OnigUChar* to) const
    {
        const OnigUChar byte = OnigUChar(b);
        const OnigUChar* p = &byte;
        return enc_.mbc_case_fold(INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR, &p, &byte + 1, to);
    }

    std::string renderString(const PatternNode* node)
    {
        if (utf8_)
            return renderUtf8String(node);
        std::string s;
        for (const char c : node->text) {
            const int b = uint8_t(c);
            s += node->ignoreCase ? byteClass(foldVariants(b)) : literalByte(b);
        }
        return s;
    }

    // UTF-8 text: the matcher compares the bytes of a literal, which at a character boundary of
    // well-formed text is comparing characters; a literal that is no whole characters (a lone
    // \xC3) can stop inside one, which PCRE2 cannot.
    std::string renderUtf8String(const PatternNode* node)
    {
        std::vector<CodePoint> codes;
        if (!decodeUtf8(node->text, codes))
            return refuse(), std::string();
        std::string s;
        if (!node->ignoreCase) {
            for (const CodePoint code : codes)
                s += literalCode(code);
            return s;
        }
        if (node->inLookBehind)
            return renderUtf8LookBehindString(node);
        // Each character of the text matches where its case fold continues the pattern's folded
        // text. A character that folds to one character matches one position: the class of
        // every character with that fold. One that folds to several (sharp s to "ss") could
        // match several positions at once: no rendering where its fold occurs.
        std::vector<CodePoint> folded;
        if (!decodeUtf8(foldPatternText(enc_, INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR, node->text), folded))
            return refuse(), std::string();
        const Utf8CaseFolds& folds = utf8CaseFolds();
        for (const std::vector<CodePoint>& multi : folds.multi) {
            if (std::search(folded.begin(), folded.end(), multi.begin(), multi.end()) != folded.end())
                return refuse(), std::string();
        }
        for (const CodePoint f : folded)
            s += codeClass(foldClass(f));
        return s;
    }

    // Inside a look-behind the matcher gives every character of a case-insensitive literal the
    // class of its single-character case variants (the library's list), the character itself
    // where it has none.
    std::string renderUtf8LookBehindString(const PatternNode* node)
    {
        std::string padded = node->text;
        padded.append(8, '\0');
        const auto* p = reinterpret_cast<const OnigUChar*>(padded.data());
        const auto* end = p + node->text.size();
        std::string s;
        while (p < end) {
            const int length = enc_.mbc_enc_len(p);
            CodeSet set = singleCaseVariants(enc_, p, end, length);
            set.add(enc_.mbc_to_code(p, end));
            s += codeClass(scalarsOf(set, false));
            p += length;
        }
        return s;
    }

    std::string renderClass(const PatternNode* node) const
    {
        if (utf8_)
            return codeClass(scalarsOf(node->set, node->negated));
        ByteSet set;
        for (int b = 0; b < 256; ++b)
            if (node->set.contains(CodePoint(b)) != node->negated)
                set.set(size_t(b));
        return byteClass(set);
    }

    bool crlf() const { return (options_ & RegexOption::NewlineCrLf) != 0; }

    std::string renderAnyChar(const PatternNode* node) const
    {
        // In UTF-8 a CR is a line terminator of its own, with or without CR LF line ends.
        if (utf8_)
            return node->dotAll ? "(?s:.)" : std::string("[^") + (newlineClass() + 1);
        if (node->dotAll)
            return byteClass(allBytes());
        // With CR LF line ends the CR of a pair ends the line too; a CR alone does not.
        return crlf() ? "(?:[^\\x{0a}\\x{0d}]|\\x{0d}(?!\\x{0a}))" : "[^\\x{0a}]";
    }

    // '^', '$' and \Z over the line terminators of UTF-8: LF, VT, FF, CR, U+0085, U+2028 and
    // U+2029, each one line end, except that with CR LF line ends a CR LF pair is one.
    std::string renderUtf8LineAnchor(const PatternNode* node, const Context& context)
    {
        const std::string newline = newlineClass();
        const std::string newlineButLf = asciiSubjects_ ? AsciiNewlineButLf : Utf8NewlineButLf;
        switch (node->anchor) {
        case AnchorType::SemiEndBuf:
            if (!crlf())
                return "(?=" + newline + "?\\z)";
            noteReach(context, charBytes(1));
            return "(?:\\z|(?=\\x{0d}\\x{0a}\\z)|(?=" + newlineButLf + "\\z)|(?<!\\x{0d})(?=\\x{0a}\\z))";
        case AnchorType::BeginLine:
            noteReach(context, charBytes(1));
            if (!crlf())
                return "(?:\\A|(?<=" + newline + "))";
            return "(?:\\A|(?<=" + newline + ")(?!(?<=\\x{0d})\\x{0a}))";
        case AnchorType::EndLine:
            if (!crlf())
                return "(?=" + newline + "|\\z)";
            noteReach(context, charBytes(1));
            return "(?:\\z|(?=" + newlineButLf + ")|(?<!\\x{0d})(?=\\x{0a}))";
        default:
            break;
        }
        refuse();
        return std::string();
    }

    // \b and \B over the word characters of UTF-8. Next to a pattern element that surely
    // begins (after) or ends (before) with a word character, or surely not, one side of the test
    // is known and the other is one look-around; otherwise both sides are tested.
    std::string renderUtf8WordBound(const PatternNode* node, const Context& context, int before, int after)
    {
        noteReach(context, charBytes(1));
        const bool bound = node->anchor == AnchorType::WordBound;
        // Over ASCII subjects the word characters are PCRE2's own, and its \\b is quicker than
        // the look-arounds.
        if (asciiSubjects_ && asciiWords(node->asciiRange ? asciiWordCodes() : utf8WordCodes()))
            return bound ? "\\b" : "\\B";
        const std::string w = codeClass(node->asciiRange ? asciiWordCodes() : utf8WordCodes());
        if (after != 0)
            return ((after > 0) == bound ? "(?<!" : "(?<=") + w + ")";
        if (before != 0)
            return ((before > 0) == bound ? "(?!" : "(?=") + w + ")";
        if (bound)
            return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
        return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
    }

    // Whether the first (or last) character a node consumes is surely a word character of
    // `words` (1), surely not (-1), or either (0).
    int edgeCharKind(const PatternNode* node, const CodeSet& words, bool first) const
    {
        switch (node->type) {
        case PatternNodeType::String: {
            std::vector<CodePoint> codes;
            if (node->ignoreCase || !decodeUtf8(node->text, codes) || codes.empty())
                return 0;
            return words.contains(first ? codes.front() : codes.back()) ? 1 : -1;
        }
        case PatternNodeType::Class: {
            const CodeSet chars = scalarsOf(node->set, node->negated);
            CodeSet inside = chars;
            inside.intersect(words);
            if (inside.empty())
                return -1;
            return inside == chars ? 1 : 0;
        }
        case PatternNodeType::Quantifier:
            return node->lower >= 1 && !node->children.empty() ? edgeCharKind(node->child(), words, first) : 0;
        case PatternNodeType::Group:
            if (node->children.empty()
                || (node->group != GroupType::Capture && node->group != GroupType::Option
                    && node->group != GroupType::Atomic))
                return 0;
            return edgeCharKind(node->child(), words, first);
        case PatternNodeType::Concat:
            if (node->children.empty())
                return 0;
            return edgeCharKind(first ? node->children.front().get() : node->children.back().get(), words, first);
        case PatternNodeType::Alternation: {
            int kind = 0;
            for (size_t i = 0; i < node->children.size(); ++i) {
                const int k = edgeCharKind(node->child(i), words, first);
                if (k == 0 || (i > 0 && k != kind))
                    return 0;
                kind = k;
            }
            return kind;
        }
        default:
            return 0;
        }
    }

    std::string renderAnchor(const PatternNode* node, const Context& context, int before = 0, int after = 0)
    {
        if (utf8_) {
            switch (node->anchor) {
            case AnchorType::SemiEndBuf:
            case AnchorType::BeginLine:
            case AnchorType::EndLine:
                return renderUtf8LineAnchor(node, context);
            case AnchorType::WordBound:
            case AnchorType::NotWordBound:
                return renderUtf8WordBound(node, context, before, after);
            default:
                break;
            }
        }
        switch (node->anchor) {
        case AnchorType::BeginBuf:
            // PCRE2's \A sees the window's start: exact at the text's start, and false inside
            // the window once the reach keeps the window start away.
            noteReach(context, 1);
            return "\\A";
        case AnchorType::EndBuf:
            return "\\z";
        case AnchorType::SemiEndBuf:
            if (!crlf())
                return "(?=\\x{0a}?\\z)";
            noteReach(context, 1);
            return "(?:\\z|(?=\\x{0d}\\x{0a}\\z)|(?<!\\x{0d})(?=\\x{0a}\\z))";
        case AnchorType::BeginLine:
            // The empty last line after a final line feed has a line start too.
            noteReach(context, 1);
            return "(?:\\A|(?<=\\x{0a}))";
        case AnchorType::EndLine:
            if (!crlf())
                return "(?=\\x{0a}|\\z)";
            // An LF ends a line unless it is the second half of a CR LF pair.
            noteReach(context, 1);
            return "(?:(?=\\x{0d}\\x{0a}|\\z)|(?<!\\x{0d})(?=\\x{0a}))";
        case AnchorType::BeginPosition:
            beginPosition_ = true;
            return "\\G";
        case AnchorType::WordBound:
        case AnchorType::NotWordBound: {
            noteReach(context, 1);
            const ByteSet& word = node->asciiRange ? asciiWord_ : word_;
            // PCRE2's own boundaries keep its search optimisations; they see the same words.
            if (word == pcre2WordBytes())
                return node->anchor == AnchorType::WordBound ? "\\b" : "\\B";
            const std::string w = byteClass(word);
            if (node->anchor == AnchorType::WordBound)
                return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
            return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
        }
        case AnchorType::Keep:
            // The callback matcher does not take \K back when it backtracks over it: only a
            // \K that every path to a match passes last renders the same.
            if (!context.linear)
                refuse();
            keep_ = true;
            return "\\K";
        }
        refuse();
        return std::string();
    }

    std::string renderBackRef(const PatternNode* node, const Context& context)
    {
        // A case-insensitive reference in UTF-8 would compare by PCRE2's own case folds.
        if (node->refs.size() != 1 || node->hasLevel || (utf8_ && node->ignoreCase))
            return refuse(), std::string();
        const int group = node->refs[0];
        // Inside its own group the callback matcher sees the group's new start with its old
        // end; PCRE2 sees the old text.
        if (std::find(context.openGroups.begin(), context.openGroups.end(), group)
            != context.openGroups.end())
            return refuse(), std::string();
        const std::string reference = "\\g{" + std::to_string(group) + "}";
        return node->ignoreCase ? "(?i:" + reference + ")" : "(?:" + reference + ")";
    }

    static bool holdsCapture(const PatternNode* node)
    {
        if (node->type == PatternNodeType::Group && node->group == GroupType::Capture
            && node->groupNumber > 0)
            return true;
        for (const PatternNodePtr& child : node->children)
            if (holdsCapture(child.get()))
                return true;
        return false;
    }

    std::string renderQuantifier(const PatternNode* node, const Context& context)
    {
        const int lower = node->lower;
        const int upper = node->upper;
        if (lower > MaxPcre2Repeat || upper > MaxPcre2Repeat || node->children.empty())
            return refuse(), std::string();
        const PatternNode* body = node->child();
        // An empty iteration that sets a capture counts as progress to the callback matcher,
        // which then loops once more; PCRE2 leaves the loop.
        if (upper == RepeatInfinite && holdsCapture(body) && PatternLengths(enc_).min(body) == 0)
            return refuse(), std::string();
        Context inner = context;
        inner.linear = false;
        std::string s = render(body, inner);
        if (!isSingleAtom(s))
            s = "(?:" + s + ")";
        if (lower == 0 && upper == RepeatInfinite)
            s += "*";
        else if (lower == 1 && upper == RepeatInfinite)
            s += "+";
        else if (lower == 0 && upper == 1)
            s += "?";
        else if (upper == RepeatInfinite)
            s += "{" + std::to_string(lower) + ",}";
        else if (lower == upper)
            return s + "{" + std::to_string(lower) + "}";
        else
            s += "{" + std::to_string(lower) + "," + std::to_string(upper) + "}";
        if (!node->greedy)
            s += "?";
        return s;
    }

    std::string renderGroup(const PatternNode* node, const Context& context)
    {
        if (node->children.empty())
            return std::string();
        Context inner = context;
        switch (node->group) {
        case GroupType::Capture: {
            if (node->called)
                return refuse(), std::string();
            if (node->groupNumber == 0)
                return "(?:" + render(node->child(), inner) + ")";
            // PCRE2 numbers groups by their opening parentheses, as the parser did.
            if (node->groupNumber != ++captures_)
                refuse();
            inner.openGroups.push_back(node->groupNumber);
            return "(" + render(node->child(), inner) + ")";
        }
        case GroupType::Option:
            return "(?:" + render(node->child(), inner) + ")";
        case GroupType::Atomic:
            return "(?>" + render(node->child(), inner) + ")";
        case GroupType::LookAhead:
            inner.linear = false;
            return "(?=" + render(node->child(), inner) + ")";
        case GroupType::NegLookAhead:
            inner.linear = false;
            return "(?!" + render(node->child(), inner) + ")";
        case GroupType::LookBehind:
        case GroupType::NegLookBehind: {
            // A look-behind of n characters steps n bytes back in US-ASCII, at most 4n in UTF-8.
            inner.linear = false;
            inner.back += charBytes(uint32_t(std::max(node->charLength, 0)));
            noteReach(inner, 0);
            const char* open = node->group == GroupType::LookBehind ? "(?<=" : "(?<!";
            return open + render(node->child(), inner) + ")";
        }
        case GroupType::Condition: {
            if (node->children.size() != 2 || node->groupNumber <= 0
                || std::find(context.openGroups.begin(), context.openGroups.end(), node->groupNumber)
                    != context.openGroups.end())
                return refuse(), std::string();
            inner.linear = false;
            const std::string yes = render(node->child(0), inner);
            const std::string no = render(node->child(1), inner);
            return "(?(" + std::to_string(node->groupNumber) + ")(?:" + yes + ")|(?:" + no + "))";
        }
        }
        refuse();
        return std::string();
    }

    std::string render(const PatternNode* node, const Context& context)
    {
        if (!exact_)
            return std::string();
        switch (node->type) {
        case PatternNodeType::Empty:
            return std::string();
        case PatternNodeType::String:
            return renderString(node);
        case PatternNodeType::Class:
            return renderClass(node);
        case PatternNodeType::AnyChar:
            return renderAnyChar(node);
        case PatternNodeType::Anchor:
            return renderAnchor(node, context);
        case PatternNodeType::BackRef:
            return renderBackRef(node, context);
        case PatternNodeType::Call:
            refuse();
            return std::string();
        case PatternNodeType::Quantifier:
            return renderQuantifier(node, context);
        case PatternNodeType::Group:
            return renderGroup(node, context);
        case PatternNodeType::Concat: {
            std::string s;
            const auto& children = node->children;
            for (size_t i = 0; i < children.size(); ++i) {
                const PatternNode* child = children[i].get();
                if (utf8_ && child->type == PatternNodeType::Anchor
                    && (child->anchor == AnchorType::WordBound || child->anchor == AnchorType::NotWordBound)) {
                    const CodeSet& words = child->asciiRange ? asciiWordCodes() : utf8WordCodes();
                    const int before = i > 0 ? edgeCharKind(children[i - 1].get(), words, false) : 0;
                    const int after = i + 1 < children.size() ? edgeCharKind(children[i + 1].get(), words, true) : 0;
                    s += renderAnchor(child, context, before, after);
                    continue;
                }
                s += render(child, context);
            }
            return s;
        }
        case PatternNodeType::Alternation: {
            Context inner = context;
            inner.linear = false;
            std::string s = "(?:";
            for (size_t i = 0; i < node->children.size(); ++i) {
                if (i > 0)
                    s += "|";
                s += render(node->child(i), inner);
            }
            return s + ")";
        }
        }
        refuse();
        return std::string();
    }

    const ParsedPattern& pattern_;
    const RegexOptions options_;
    const CallbackEncoding& enc_;
    const bool utf8_;
    const bool asciiSubjects_; // patterns of UTF-8 over subjects of bytes below 0x80 only
    ByteSet word_;
    ByteSet asciiWord_;
    bool exact_ = true;
    int captures_ = 0;
    uint32_t reach_ = 0;
    bool beginPosition_ = false;
    bool keep_ = false;
};

struct TreeFacts {
    uint64_t minCharacters = 0;
    bool atomic = false;
    // The most characters a match of the node consumes, and the most it reads from where it
    // starts on (look-aheads and anchors reading past its end included); Most: no bound.
    uint64_t maxCharacters = 0;
    uint64_t maxRead = 0;
};

constexpr uint64_t Most = UINT32_MAX;

uint64_t boundedSum(uint64_t a, uint64_t b)
{
    return std::min(Most, a + b);
}

uint64_t boundedProduct(uint64_t a, uint64_t b)
{
    return a == 0 || b == 0 ? 0 : a >= Most || b >= Most ? Most : std::min(Most, a * b);
}

// The fewest characters a match of node holds (a lower bound where back-references and calls
// repeat text), whether an atomic group lies inside it, and how far it reads ahead.
TreeFacts treeFacts(const PatternNode* node, const CallbackEncoding& encoding)
{
    TreeFacts facts;
    if (!node)
        return facts;
    switch (node->type) {
    case PatternNodeType::String:
        for (const char c : node->text)
            facts.minCharacters += &encoding == &CallbackEncodingUTF8 ? (uint8_t(c) & 0xC0) != 0x80 : 1;
        facts.maxCharacters = facts.minCharacters;
        facts.maxRead = facts.minCharacters;
        break;
    case PatternNodeType::Class:
        facts.minCharacters = 1;
        facts.maxCharacters = 1;
        facts.maxRead = 1;
        break;
    case PatternNodeType::AnyChar:
        // With CR LF line ends a CR is tested for the line feed after it.
        facts.minCharacters = 1;
        facts.maxCharacters = 1;
        facts.maxRead = 2;
        break;
    case PatternNodeType::Anchor:
        // Word and line-end tests look at the character or CR LF after the position.
        facts.maxRead = 2;
        break;
    case PatternNodeType::Quantifier: {
        const TreeFacts child = treeFacts(node->child(), encoding);
        facts.minCharacters = std::min(Most, child.minCharacters * uint64_t(std::max(node->lower, 0)));
        facts.atomic = child.atomic;
        if (node->upper == RepeatInfinite) {
            facts.maxCharacters = child.maxCharacters == 0 ? 0 : Most;
            facts.maxRead = child.maxCharacters == 0 ? child.maxRead : Most;
        } else if (node->upper > 0) {
            facts.maxCharacters = boundedProduct(child.maxCharacters, uint64_t(node->upper));
            facts.maxRead = boundedSum(boundedProduct(child.maxCharacters, uint64_t(node->upper - 1)), child.maxRead);
        }
        break;
    }
    case PatternNodeType::Group: {
        const bool lookAround = node->group == GroupType::LookAhead || node->group == GroupType::NegLookAhead
            || node->group == GroupType::LookBehind || node->group == GroupType::NegLookBehind;
        bool first = true;
        for (const auto& child : node->children) {
            const TreeFacts inner = treeFacts(child.get(), encoding);
            facts.atomic = facts.atomic || inner.atomic;
            facts.minCharacters = first ? inner.minCharacters : std::min(facts.minCharacters, inner.minCharacters);
            facts.maxCharacters = std::max(facts.maxCharacters, inner.maxCharacters);
            facts.maxRead = std::max(facts.maxRead, inner.maxRead);
            first = false;
        }
        // A condition without a no branch may match nothing.
        if (lookAround || (node->group == GroupType::Condition && node->children.size() < 2))
            facts.minCharacters = 0;
        // A look-around consumes nothing; one that looks back reads at most as far past the
        // position as its content does past where it starts. Conditions are not bounded here.
        if (lookAround)
            facts.maxCharacters = 0;
        if (node->group == GroupType::Condition)
            facts.maxCharacters = facts.maxRead = Most;
        facts.atomic = facts.atomic || node->group == GroupType::Atomic;
        break;
    }
    case PatternNodeType::Concat:
        for (const auto& child : node->children) {
            const TreeFacts inner = treeFacts(child.get(), encoding);
            facts.minCharacters = std::min(Most, facts.minCharacters + inner.minCharacters);
            facts.atomic = facts.atomic || inner.atomic;
            facts.maxRead = std::max(facts.maxRead, boundedSum(facts.maxCharacters, inner.maxRead));
            facts.maxCharacters = boundedSum(facts.maxCharacters, inner.maxCharacters);
        }
        break;
    case PatternNodeType::Alternation:
        facts.minCharacters = Most;
        for (const auto& child : node->children) {
            const TreeFacts inner = treeFacts(child.get(), encoding);
            facts.minCharacters = std::min(facts.minCharacters, inner.minCharacters);
            facts.atomic = facts.atomic || inner.atomic;
            facts.maxCharacters = std::max(facts.maxCharacters, inner.maxCharacters);
            facts.maxRead = std::max(facts.maxRead, inner.maxRead);
        }
        if (node->children.empty())
            facts.minCharacters = 0;
        break;
    case PatternNodeType::BackRef:
    case PatternNodeType::Call:
        facts.maxCharacters = facts.maxRead = Most;
        break;
    default: // Empty
        break;
    }
    return facts;
}

Pcre2Rendering withTreeFacts(Pcre2Rendering rendering, const ParsedPattern& pattern, RegexOptions options,
                             const CallbackEncoding& encoding)
{
    const TreeFacts facts = treeFacts(pattern.root.get(), encoding);
    rendering.minCharacters = uint32_t(facts.minCharacters);
    rendering.atomic = facts.atomic;
    // A whole word is tested against the character after it.
    const uint64_t read = (options & RegexOption::WholeWord) != 0 ? boundedSum(facts.maxRead, 2) : facts.maxRead;
    rendering.maxReadCharacters = uint32_t(read);
    return rendering;
}

} // namespace

Pcre2Rendering renderPcre2(const ParsedPattern& pattern, RegexOptions options,
                           const CallbackEncoding& encoding)
{
    return renderPcre2(pattern, options, encoding, Pcre2Subjects::Bytes);
}

Pcre2Rendering renderPcre2(const ParsedPattern& pattern, RegexOptions options,
                           const CallbackEncoding& encoding, Pcre2Subjects subjects)
{
    return withTreeFacts(Emitter(pattern, options, encoding, subjects).run(), pattern, options, encoding);
}

Pcre2Rendering renderPcre2(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                           const CallbackEncoding& encoding, const RegexSyntax& syntax)
{
    return renderPcre2(begin, end, options, encoding, syntax, Pcre2Subjects::Bytes);
}

Pcre2Rendering renderPcre2(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                           const CallbackEncoding& encoding, const RegexSyntax& syntax,
                           Pcre2Subjects subjects)
{
    const bool utf8 = subjects != Pcre2Subjects::Bytes && &encoding == &CallbackEncodingUTF8;
    if ((&encoding != &CallbackEncodingASCII && !utf8) || begin == nullptr || end < begin)
        return Pcre2Rendering();
    std::lock_guard<std::mutex> lock(onigMutex());
    try {
        PatternFailure failure;
        RegexOptions effective = 0;
        if (!effectivePatternOptions(options, syntax, effective, failure))
            return Pcre2Rendering();
        ParsedPattern parsed;
        if (!parsePattern(begin, end, effective, syntax, encoding, parsed, failure)
            || !analyzePattern(parsed, syntax, encoding, failure))
            return Pcre2Rendering();
        return renderPcre2(parsed, effective, encoding, subjects);
    } catch (const std::bad_alloc&) {
        return Pcre2Rendering();
    }
}
