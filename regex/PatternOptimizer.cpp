/*
 * Picks the search shortcut stored with a compiled pattern, so that a search can discard start
 * positions before running the full matcher. The pattern tree is flattened into the elements each
 * match passes in order, and a scan over them records anchors and keeps the best literal text with
 * its distance from the match start. A second walk collects the bytes a match can begin with. One
 * of the two results is then written to the program as a literal search or a byte map, and neither
 * is written when nothing usable was found. The choice may let through positions that fail, but it
 * must not exclude one that could match.
 */
#include "regex/PatternOptimizer.h"

#include "regex/CallbackEncoding.h"
#include "regex/PatternAnalyzer.h"
#include "regex/PatternProgram.h"
#include "regex/PatternText.h"
#include "regex/PatternTree.h"

#include <bitset>
#include <cstring>

namespace {

// A literal that each match contains. The distances are the smallest and largest number of bytes
// between the match start and the text; distanceMax is PatternLengthInfinite when something
// unbounded comes first, as in x*abc.
struct ExactCandidate {
    std::string text; // as written (folded later for ignore-case)
    bool ignoreCase = false;
    uint64_t distanceMin = 0;
    uint64_t distanceMax = 0;
    bool beginLine = false;
    bool endLine = false;
};

// Once any is set, bytes may be incomplete and must not be used, because the walk stops collecting
// wherever it gives up.
struct FirstBytes {
    std::bitset<256> bytes;
    bool any = false; // every byte possible
};

class Optimizer {
public:
    // Only references are kept, so the pattern, encoding and program must outlive the optimizer.
    // The program's caseFoldFlag is read during run and has to be set by then.
    Optimizer(const ParsedPattern& pattern, const CallbackEncoding& enc, PatternProgram& program)
        : pattern_(pattern), enc_(enc), program_(program), lengths_(enc)
    {
    }

    void run()
    {
        PatternOptimizeInfo& info = program_.optimize;
        info = PatternOptimizeInfo{};
        // Set before scanSequence, which tests this flag to decide whether the .* anchor may stay.
        if (containsLookBehind(pattern_.root.get()))
            info.anchor |= PatternAnchor::LookBehind;

        std::vector<Item> sequence;
        flatten(pattern_.root.get(), false, sequence);
        scanSequence(sequence, info);

        FirstBytes first;
        const bool transparent = firstBytes(pattern_.root.get(), first, 0);
        // A transparent pattern can match without consuming a byte, so no first byte can be
        // demanded of it. A set of all 256 bytes would filter nothing.
        const bool haveMap = !transparent && !first.any && first.bytes.count() < 256;
        const bool haveExact = best_.text.size() > 0;
        const bool exactBounded = haveExact && best_.distanceMax != PatternLengthInfinite;

        // A bounded literal of two or more bytes comes first, then a map of at most 64 bytes, then
        // any literal, then any map. For [0-9]+abc the literal has no bounded distance, so the
        // ten-digit map wins; for [a-c]x the one-byte literal loses to the three-byte map.
        if (haveExact && exactBounded && best_.text.size() >= 2)
            setExact(info);
        else if (haveMap && first.bytes.count() <= 64)
            setMap(info, first);
        else if (haveExact)
            setExact(info);
        else if (haveMap)
            setMap(info, first);
    }

private:
    // node points into the pattern tree and is not owned. inBackrefedGroup is true when an
    // enclosing opened group is the target of a back-reference.
    struct Item {
        const PatternNode* node;
        bool inBackrefedGroup;
    };

    const ParsedPattern& pattern_;
    const CallbackEncoding& enc_;
    PatternProgram& program_;
    PatternLengths lengths_;
    ExactCandidate best_;

    static bool containsLookBehind(const PatternNode* node)
    {
        if (node->type == PatternNodeType::Group
            && (node->group == GroupType::LookBehind || node->group == GroupType::NegLookBehind))
            return true;
        for (const PatternNodePtr& child : node->children)
            if (containsLookBehind(child.get()))
                return true;
        return false;
    }

    // The elements every match passes through in order, groups opened up.
    static void flatten(const PatternNode* node, bool inBackrefed, std::vector<Item>& out)
    {
        if (node->type == PatternNodeType::Concat) {
            for (const PatternNodePtr& child : node->children)
                flatten(child.get(), inBackrefed, out);
            return;
        }
        if (node->type == PatternNodeType::Group
            && (node->group == GroupType::Capture || node->group == GroupType::Option
                || node->group == GroupType::Atomic)) {
            flatten(node->child(), inBackrefed || node->backrefed, out);
            return;
        }
        // Quantifiers, alternations, look-arounds and conditions stay whole, since their content
        // may be skipped, repeated or consume nothing. The literal in (abc)+ therefore never
        // becomes a candidate.
        out.push_back(Item{node, inBackrefed});
    }

    static const PatternNode* withoutOptionGroups(const PatternNode* node)
    {
        while (node->type == PatternNodeType::Group && node->group == GroupType::Option)
            node = node->child();
        return node;
    }

    // Accepts only the greedy, unbounded form starting at zero. Option groups around the dot are
    // looked through, so (?s:.)* counts, while (.)* does not because its child is a capture.
    static bool isAnyCharStar(const PatternNode* node)
    {
        return node->type == PatternNodeType::Quantifier && node->lower == 0
            && node->upper == RepeatInfinite && node->greedy
            && withoutOptionGroups(node->child())->type == PatternNodeType::AnyChar;
    }

    // A bounded distance outranks everything else. Between equals the longer text wins and a tie
    // keeps the earlier one.
    bool better(const ExactCandidate& candidate) const
    {
        if (best_.text.empty())
            return true;
        const bool bestBounded = best_.distanceMax != PatternLengthInfinite;
        const bool candidateBounded = candidate.distanceMax != PatternLengthInfinite;
        if (bestBounded != candidateBounded)
            return candidateBounded;
        // A case-sensitive text may replace an ignore-case one that is at most one byte longer:
        // four bytes beat five, three do not. An ignore-case text never replaces a case-sensitive
        // one of the same boundedness.
        if (best_.ignoreCase != candidate.ignoreCase)
            return !candidate.ignoreCase && candidate.text.size() + 1 >= best_.text.size();
        return candidate.text.size() > best_.text.size();
    }

    void scanSequence(const std::vector<Item>& sequence, PatternOptimizeInfo& info)
    {
        uint64_t distanceMin = 0;
        uint64_t distanceMax = 0;
        bool lineStartPending = false;
        for (size_t i = 0; i < sequence.size(); ++i) {
            const PatternNode* node = sequence[i].node;
            // Zero means nothing can have been consumed yet, so the element sits exactly at the
            // match start. In a?\G the distance may be 1 and the anchor is ignored.
            if (distanceMax == 0) {
                if (node->type == PatternNodeType::Anchor) {
                    // The .* case is refused inside a back-referenced group because a later start
                    // changes the captured text. With (.*)a\1f on xbabf, the attempt at 0 captures
                    // xb and fails, yet the attempt at 1 captures b and matches.
                    if (node->anchor == AnchorType::BeginBuf)
                        info.anchor |= PatternAnchor::BeginBuf;
                    else if (node->anchor == AnchorType::BeginPosition)
                        info.anchor |= PatternAnchor::BeginPosition;
                } else if (isAnyCharStar(node) && !sequence[i].inBackrefedGroup) {
                    info.anchor |= withoutOptionGroups(node->child())->dotAll ? PatternAnchor::AnyCharStarDotAll
                                                         : PatternAnchor::AnyCharStar;
                }
            }
            const bool isLineStart = node->type == PatternNodeType::Anchor
                && node->anchor == AnchorType::BeginLine;
            if (node->type == PatternNodeType::String && !node->text.empty()) {
                ExactCandidate candidate;
                candidate.text = node->text;
                candidate.ignoreCase = node->ignoreCase;
                candidate.distanceMin = distanceMin;
                candidate.distanceMax = distanceMax;
                // Both distances must be zero because the line-start condition is tested at the
                // match start. In a^b the flag is pending at b, but the distance is already 1.
                candidate.beginLine = lineStartPending && distanceMin == 0 && distanceMax == 0;
                candidate.endLine = i + 1 < sequence.size()
                    && sequence[i + 1].node->type == PatternNodeType::Anchor
                    && sequence[i + 1].node->anchor == AnchorType::EndLine;
                if (better(candidate))
                    best_ = candidate;
            }
            // Other anchors keep a pending line start alive, as in ^\bfoo; any other element ends
            // it. This runs after the candidate is built, so a literal sees only what precedes it.
            lineStartPending = isLineStart || (lineStartPending && node->type == PatternNodeType::Anchor);
            const uint64_t min = lengths_.min(node);
            const uint64_t max = lengths_.max(node);
            // Sums saturate at PatternLengthInfinite rather than wrap, since a wrapped sum would
            // look like a small distance. An infinite maximum stays infinite for all later
            // elements.
            distanceMin = distanceMin + min < distanceMin ? PatternLengthInfinite : distanceMin + min;
            distanceMax = (distanceMax == PatternLengthInfinite || max == PatternLengthInfinite
                           || distanceMax + max < distanceMax)
                ? PatternLengthInfinite
                : distanceMax + max;
        }
        // A pattern that begins with a look-behind or a negative look-ahead depends on text
        // before its start: .* crossing lines must not reduce the search to one attempt.
        if (!sequence.empty()) {
            const PatternNode* head = sequence.front().node;
            if (head->type == PatternNodeType::Group
                && (head->group == GroupType::LookBehind || head->group == GroupType::NegLookBehind
                    || head->group == GroupType::NegLookAhead))
                info.anchor &= ~PatternAnchor::AnyCharStarDotAll;
        }
        // A look-behind anywhere in the tree, even deep inside a quantifier or alternation, has
        // the same effect as one at the front.
        if ((info.anchor & PatternAnchor::LookBehind) != 0)
            info.anchor &= ~PatternAnchor::AnyCharStarDotAll;
        // The end anchor of the last element.
        if (!sequence.empty()) {
            const PatternNode* last = sequence.back().node;
            if (last->type == PatternNodeType::Anchor
                && (last->anchor == AnchorType::EndBuf || last->anchor == AnchorType::SemiEndBuf)) {
                // The distances from the match start to the end anchor. For a{2,5}\z they are 2
                // and 5, so a match can start only two to five bytes before the end. An unbounded
                // maximum is stored as PatternInfiniteDistance.
                uint64_t beforeMin = 0;
                uint64_t beforeMax = 0;
                for (size_t i = 0; i + 1 < sequence.size(); ++i) {
                    beforeMin += lengths_.min(sequence[i].node);
                    const uint64_t max = lengths_.max(sequence[i].node);
                    beforeMax = (beforeMax == PatternLengthInfinite || max == PatternLengthInfinite)
                        ? PatternLengthInfinite
                        : beforeMax + max;
                }
                if (beforeMin < PatternInfiniteDistance) {
                    info.anchor |= last->anchor == AnchorType::EndBuf ? PatternAnchor::EndBuf
                                                                      : PatternAnchor::SemiEndBuf;
                    info.anchorDistanceMin = uint32_t(beforeMin);
                    info.anchorDistanceMax = beforeMax >= PatternInfiniteDistance
                        ? PatternInfiniteDistance
                        : uint32_t(beforeMax);
                }
            }
        }
    }

    void setExact(PatternOptimizeInfo& info)
    {
        // The distance would not fit the 32-bit field as a finite value, so no literal search is
        // recorded and info.kind keeps its reset value.
        if (best_.distanceMin >= PatternInfiniteDistance)
            return;
        info.distanceMin = uint32_t(best_.distanceMin);
        info.distanceMax = best_.distanceMax >= PatternInfiniteDistance ? PatternInfiniteDistance
                                                                       : uint32_t(best_.distanceMax);
        if (best_.beginLine)
            info.subAnchor |= PatternAnchor::BeginLine;
        if (best_.endLine)
            info.subAnchor |= PatternAnchor::EndLine;
        if (best_.ignoreCase) {
            info.exact = foldPatternText(enc_, program_.caseFoldFlag, best_.text);
            info.kind = PatternOptimize::ExactIgnoreCase;
            // The text's own length cannot serve as the minimum here, because a case variant may
            // take fewer bytes. In UTF-8 the Kelvin sign has three bytes but folds to the single
            // byte k.
            info.thresholdLength = info.distanceMin + uint32_t(enc_.min_enc_len);
            return;
        }
        info.exact = best_.text;
        const auto* begin = reinterpret_cast<const OnigUChar*>(info.exact.data());
        // Asks the encoding whether these bytes may be compared from the back without misjudging
        // character boundaries. The answer selects the kind of skip search and whether a two-byte
        // text gets a skip table at all.
        const bool reversible = enc_.library->is_allowed_reverse_match(begin, begin + info.exact.size()) != 0;
        const size_t length = info.exact.size();
        info.thresholdLength = uint32_t(std::min<uint64_t>(uint64_t(info.distanceMin) + length, 0xFFFFFFFEu));
        if (length >= 3 || (length >= 2 && reversible)) {
            info.kind = reversible ? PatternOptimize::ExactSkip : PatternOptimize::ExactSkipNotReversible;
            // The largest entry is length + 1 and must fit in a byte, so texts of 255 bytes or
            // more use the int table.
            if (length < 255) {
                std::memset(info.skip, int(length + 1), sizeof info.skip);
                // Each entry is the shift that brings the byte's last occurrence under the
                // position just past the window. For abc, a gives 3, b gives 2, c gives 1 and all
                // others 4. Going left to right makes a repeated byte keep its smallest shift; a
                // larger one could jump over a match.
                for (size_t i = 0; i < length; ++i)
                    info.skip[uint8_t(info.exact[i])] = uint8_t(length - i);
            } else {
                info.intSkip.assign(256, int(length + 1));
                for (size_t i = 0; i < length; ++i)
                    info.intSkip[uint8_t(info.exact[i])] = int(length - i);
            }
        } else {
            info.kind = PatternOptimize::Exact;
        }
    }

    void setMap(PatternOptimizeInfo& info, const FirstBytes& first)
    {
        info.kind = PatternOptimize::Map;
        for (int b = 0; b < 256; ++b)
            info.map[b] = first.bytes.test(size_t(b)) ? 1 : 0;
        // The map tests the first byte of the match itself, hence no distance. A threshold of 1
        // holds because run uses a map only for patterns that must consume something.
        info.distanceMin = 0;
        info.distanceMax = 0;
        info.thresholdLength = 1;
    }

    // ---- first bytes ---------------------------------------------------------------------

    bool isUtf8() const { return std::strcmp(enc_.name, "UTF-8") == 0; }

    // Adds each byte that can begin a character in the range, or gives up by setting any. Adding
    // too many bytes only costs speed, while missing one would lose matches.
    void addLeadBytes(CodePoint from, CodePoint to, FirstBytes& out) const
    {
        if (enc_.max_enc_len == 1) {
            // The 0xff bound keeps the index inside the bitset and also ends the loop for ranges
            // whose upper end is the largest code.
            for (CodePoint c = from; c <= to && c <= 0xff; ++c)
                out.bytes.set(c);
            return;
        }
        if (isUtf8()) {
            OnigUChar a[8];
            OnigUChar b[8];
            if (enc_.code_to_mbc(from, a) < 1 || enc_.code_to_mbc(to, b) < 1) {
                out.any = true;
                return;
            }
            // UTF-8 lead bytes rise with the code point, so the two ends enclose all those
            // between: U+00E9 to U+4E00 gives c3 to e4. The counter is wider than a byte so that
            // it can pass an upper end of ff.
            for (unsigned byte = a[0]; byte <= b[0]; ++byte)
                out.bytes.set(byte);
            // Stray bytes read as one character carry their own value as code.
            for (CodePoint c = std::max<CodePoint>(from, 0x80); c <= std::min<CodePoint>(to, 0xbf); ++c)
                out.bytes.set(c);
            if (to >= 0xFFFFFFFEu) {
                out.bytes.set(0xfe);
                out.bytes.set(0xff);
            }
            return;
        }
        // In the other multi-byte encodings only codes below 0x80 are taken as their own single
        // byte; any higher range falls through to any.
        if (enc_.min_enc_len == 1 && to < 0x80) {
            for (CodePoint c = from; c <= to; ++c)
                out.bytes.set(c);
            return;
        }
        out.any = true;
    }

    // Expects non-empty text. Ignoring case, one string can start with several bytes: k in UTF-8
    // can also begin as K or as e2, the lead byte of the Kelvin sign.
    void addStringStart(const PatternNode* node, FirstBytes& out) const
    {
        out.bytes.set(uint8_t(node->text[0]));
        if (!node->ignoreCase)
            return;
        std::string padded = node->text;
        // Zero bytes after the text keep a library read past its end inside the buffer. The end
        // pointers passed below still exclude them.
        padded.append(8, '\0');
        const auto* p = reinterpret_cast<const OnigUChar*>(padded.data());
        OnigCaseFoldCodeItem items[ONIGENC_GET_CASE_FOLD_CODES_MAX_NUM];
        const int count = enc_.library->get_case_fold_codes_by_str(
            INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR, p, p + node->text.size(), items);
        for (int i = 0; i < count; ++i) {
            OnigUChar buffer[8];
            if (enc_.code_to_mbc(items[i].code[0], buffer) < 1) {
                out.any = true;
                return;
            }
            // A variant may be several characters long, but only the lead byte of its first one
            // matters here.
            out.bytes.set(buffer[0]);
        }
        // A folded comparison also accepts characters that fold to this string's start.
        OnigUChar folded[ONIGENC_MBC_CASE_FOLD_MAXLEN];
        const OnigUChar* q = p;
        const int length = enc_.mbc_case_fold(program_.caseFoldFlag, &q, p + node->text.size(), folded);
        if (length > 0)
            out.bytes.set(folded[0]);
        if (enc_.min_enc_len > 1)
            out.any = true; // wide encodings: variants may start with any byte
    }

    // Adds the bytes a match of node can begin with; true when the node can match empty
    // (the bytes after it may begin the match too).
    bool firstBytes(const PatternNode* node, FirstBytes& out, int depth) const
    {
        // Bounds the recursion on deeply nested patterns. Setting any makes the early return
        // harmless, because run then drops the map.
        if (depth > 256) {
            out.any = true;
            return true;
        }
        switch (node->type) {
        case PatternNodeType::Empty:
        case PatternNodeType::Anchor:
            return true;
        case PatternNodeType::String:
            if (node->text.empty())
                return true;
            addStringStart(node, out);
            return false;
        case PatternNodeType::Class:
            // The stored ranges do not list what such a class really accepts, so their lead bytes
            // would be too few.
            if (node->negated || node->ignoreCase) {
                out.any = true;
                return false;
            }
            for (const CodeRange& range : node->set.ranges())
                addLeadBytes(range.from, range.to, out);
            return node->set.empty() ? false : false;
        case PatternNodeType::AnyChar:
        case PatternNodeType::BackRef:
            out.any = true;
            return true;
        case PatternNodeType::Call:
            // Following a recursive call would lead back into the same group, so it counts as able
            // to start with anything.
            if (node->callTarget == nullptr || node->recursive) {
                out.any = true;
                return true;
            }
            return firstBytes(node->callTarget, out, depth + 1);
        case PatternNodeType::Quantifier: {
            if (node->upper == 0)
                return true;
            const bool transparent = firstBytes(node->child(), out, depth + 1);
            return transparent || node->lower == 0;
        }
        case PatternNodeType::Group:
            switch (node->group) {
            case GroupType::LookAhead:
            case GroupType::NegLookAhead:
            case GroupType::LookBehind:
            case GroupType::NegLookBehind:
                // Look-arounds consume nothing, so the match's first byte comes from whatever
                // follows. Ignoring their condition only leaves the map wider than needed.
                return true;
            case GroupType::Condition: {
                // Both branches are walked before the results are combined, so that the bytes of
                // the second are added even when the first can be empty.
                const bool yes = firstBytes(node->child(0), out, depth + 1);
                const bool no = firstBytes(node->child(1), out, depth + 1);
                return yes || no;
            }
            default:
                return firstBytes(node->child(), out, depth + 1);
            }
        case PatternNodeType::Concat:
            // Stops at the first child that must consume something: a?bc adds a, then b, and never
            // reaches c.
            for (const PatternNodePtr& child : node->children)
                if (!firstBytes(child.get(), out, depth + 1))
                    return false;
            return true;
        case PatternNodeType::Alternation: {
            bool transparent = false;
            for (const PatternNodePtr& child : node->children)
                transparent = firstBytes(child.get(), out, depth + 1) || transparent;
            return transparent;
        }
        }
        out.any = true;
        return true;
    }
};

} // namespace

// Replaces program.optimize entirely. Back-referenced groups, call targets and recursion must
// already be marked in the tree, since the walks read those marks and do not work them out.
void computePatternOptimization(const ParsedPattern& pattern, const CallbackEncoding& encoding,
                                PatternProgram& program)
{
    Optimizer optimizer(pattern, encoding, program);
    optimizer.run();
}
