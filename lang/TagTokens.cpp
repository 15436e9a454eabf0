/*
 * Classifies a tag from its token runs and finds the partner of an opening tag. classifyTag walks
 * back to the begin token and then forward to the end token, collecting what decides the class;
 * findClosingTag calls it for each begin token it meets and tracks nesting on a stack. In both,
 * runs of a language number above k are passed over as embedded text, and a run below k ends the
 * search.
 */
#include "lang/TagTokens.h"

#include <utility>
#include <vector>

namespace Lang {

TagInfo classifyTag(const TagTokenReader& reader, int run, uint32_t k, const TagFlags& flags)
{
    TagInfo info;
    const uint32_t rule = reader.ruleOf(run);
    auto spoils = [&](int other) {
        if (reader.ruleOf(other) == rule)
            return false;
        return !flags.middleInside || (reader.partOf(other) != TagPart::Middle && reader.partOf(run) != TagPart::Middle);
    };
    // Back to the tag's begin token.
    info.first = run;
    // Each pass steps to the previous tag token of language k. Reaching an end token, a lower
    // language or the start of the text first means that run is not inside a tag, and the kind
    // stays Incomplete.
    while (reader.partOf(info.first) != TagPart::Begin) {
        int before = info.first - 1;
        while (before >= 0 && reader.languageOf(before) >= k
               && (reader.languageOf(before) != k || reader.partOf(before) == TagPart::Other))
            --before;
        if (before < 0 || reader.languageOf(before) != k || reader.partOf(before) == TagPart::End)
            return info;
        if (spoils(before)) {
            info.kind = TagClass::Malformed;
            return info;
        }
        info.first = before;
    }
    int decided = -1;
    bool malformed = false;
    int names = 0;
    for (int at = info.first + 1; at < reader.runCount(); ++at) {
        if (!reader.analysed(at))
            return info;
        const uint32_t language = reader.languageOf(at);
        if (language < k)
            return info;
        const TagPart part = reader.partOf(at);
        if (language != k || part == TagPart::Other)
            continue;
        if (spoils(at)) {
            info.kind = TagClass::Malformed;
            return info;
        }
        if (part == TagPart::End) {
            info.last = at;
            break;
        }
        switch (part) {
        case TagPart::Keyword:
            if (names++ == 0)
                info.keyword = at;
            break;
        case TagPart::Open:
        case TagPart::Self:
        case TagPart::Close: {
            // These numbers equal the TagClass values Opening, SelfClosing and Closing, which the
            // cast at the end relies on. A second deciding token makes the tag malformed.
            const int kind = part == TagPart::Open ? 0 : part == TagPart::Self ? 2 : 1;
            if (decided < 0)
                decided = kind;
            else
                malformed = true;
            break;
        }
        case TagPart::Middle:
            malformed = malformed || !flags.middleInside;
            break;
        default:
            malformed = true; // a second begin before the end
            break;
        }
    }
    if (info.last < 0)
        return info;
    if (malformed) {
        info.kind = TagClass::Malformed;
        return info;
    }
    if (decided < 0)
        decided = reader.ruleHasOpen(rule) ? int(TagClass::Malformed) : int(TagClass::Opening);
    // Without a keyword only a self-closing tag keeps its class; any other becomes Nameless, even
    // if no deciding token was found.
    if (names == 0)
        info.kind = decided == int(TagClass::SelfClosing) ? TagClass::SelfClosing : TagClass::Nameless;
    else if (names > 1)
        info.kind = TagClass::Malformed;
    else
        info.kind = TagClass(decided);
    return info;
}

// open must be a complete tag with a keyword, since its first, last and keyword runs are used
// unchecked.
TagInfo findClosingTag(const TagTokenReader& reader, const TagInfo& open, uint32_t k, const TagFlags& flags)
{
    TagInfo none;
    std::vector<std::pair<uint32_t, QByteArray>> stack{{reader.ruleOf(open.first), reader.nameOf(open.keyword)}};
    for (int at = open.last + 1; at < reader.runCount(); ++at) {
        const uint32_t language = reader.languageOf(at);
        if (language < k)
            return none;
        if (language != k || reader.partOf(at) != TagPart::Begin)
            continue;
        const TagInfo tag = classifyTag(reader, at, k, flags);
        // An incomplete tag ends the search under either flag setting; with otherClassFails the
        // switch below does it.
        if (tag.kind == TagClass::Incomplete && tag.last < 0 && !flags.otherClassFails)
            return none;
        // A tag spoiled by another rule's token has no last run, so the search then goes on right
        // after its begin token.
        if (tag.last > at)
            at = tag.last;
        const uint32_t rule = reader.ruleOf(tag.first);
        switch (tag.kind) {
        case TagClass::Opening:
            stack.emplace_back(rule, reader.nameOf(tag.keyword));
            break;
        case TagClass::Closing:
            // Closing tags must match the innermost open tag in rule and name; crossed nesting
            // gives no result.
            if (stack.back().first != rule || stack.back().second != reader.nameOf(tag.keyword))
                return none;
            stack.pop_back();
            if (stack.empty())
                return tag;
            break;
        case TagClass::SelfClosing:
            break;
        default:
            if (flags.otherClassFails)
                return none;
            break;
        }
    }
    return none;
}

} // namespace Lang
