#include "regex/RequiredLiteral.h"

#include "regex/CallbackEncoding.h"
#include "regex/PatternAnalyzer.h"
#include "regex/PatternCompiler.h"
#include "regex/PatternParser.h"
#include "regex/PatternProgram.h"
#include "regex/RegexLibrary.h"

#include <mutex>
#include <new>

namespace {

constexpr unsigned char LineFeedByte = 0x0A;

// Whether any part of the tree can consume a line feed, or ties a match to the search start.
bool unfit(const PatternNode* node)
{
    switch (node->type) {
    case PatternNodeType::String:
        if (node->text.find(char(LineFeedByte)) != std::string::npos)
            return true;
        break;
    case PatternNodeType::Class:
        if (node->set.contains(LineFeedByte) != node->negated)
            return true;
        break;
    case PatternNodeType::AnyChar:
        if (node->dotAll)
            return true;
        break;
    case PatternNodeType::Anchor:
        if (node->anchor == AnchorType::BeginPosition || node->anchor == AnchorType::Keep)
            return true;
        break;
    default:
        break;
    }
    for (const PatternNodePtr& child : node->children) {
        if (unfit(child.get()))
            return true;
    }
    return false;
}

bool isAsciiLetter(unsigned char c)
{
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// The longest stretch of an ignore-case string whose every byte matches only itself or its
// ASCII case variant.
RequiredLiteral foldSafeStretch(const std::string& text)
{
    const size_t n = text.size();
    std::vector<bool> safe(n, true);
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const unsigned char lower = isAsciiLetter(c) ? (c | 0x20) : c;
        if (c >= 0x80 || lower == 'k' || lower == 's') {
            safe[i] = false;
            // A letter beside a non-ASCII character may be half of a folded character (the
            // dotted capital I, the n after an apostrophe, ...).
            if (c >= 0x80) {
                if (i > 0 && isAsciiLetter(static_cast<unsigned char>(text[i - 1])))
                    safe[i - 1] = false;
                if (i + 1 < n && isAsciiLetter(static_cast<unsigned char>(text[i + 1])))
                    safe[i + 1] = false;
            }
            continue;
        }
        // The ligatures ff, fi, fl (and ffi, ffl) fold to two or three letters.
        if (lower == 'f' && i + 1 < n) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            const unsigned char nextLower = isAsciiLetter(next) ? (next | 0x20) : next;
            if (nextLower == 'f' || nextLower == 'i' || nextLower == 'l') {
                safe[i] = false;
                safe[i + 1] = false;
            }
        }
    }
    RequiredLiteral best;
    best.ignoreCase = true;
    for (size_t i = 0; i < n;) {
        if (!safe[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && safe[end])
            ++end;
        if (end - i > best.bytes.size())
            best.bytes = text.substr(i, end - i);
        i = end;
    }
    return best;
}

bool better(const RequiredLiteral& a, const RequiredLiteral& b)
{
    if (a.bytes.size() != b.bytes.size())
        return a.bytes.size() > b.bytes.size();
    // Exact bytes make the faster kernel and fewer false hits.
    return !a.ignoreCase && b.ignoreCase;
}

RequiredLiteral consumed(const PatternNode* node);

// The best literal of children matched in sequence.
RequiredLiteral bestOfSequence(const PatternNode* node)
{
    RequiredLiteral best;
    for (const PatternNodePtr& child : node->children) {
        RequiredLiteral candidate = consumed(child.get());
        if (better(candidate, best))
            best = std::move(candidate);
    }
    return best;
}

// The best literal every match of node consumes.
RequiredLiteral consumed(const PatternNode* node)
{
    switch (node->type) {
    case PatternNodeType::String:
        if (!node->ignoreCase)
            return RequiredLiteral{node->text, false};
        return foldSafeStretch(node->text);
    case PatternNodeType::Concat:
        return bestOfSequence(node);
    case PatternNodeType::Quantifier:
        return node->lower >= 1 ? consumed(node->child()) : RequiredLiteral();
    case PatternNodeType::Group:
        switch (node->group) {
        case GroupType::Capture:
        case GroupType::Option:
        case GroupType::Atomic:
            return bestOfSequence(node);
        default: // look-arounds consume nothing; a condition takes one of two branches
            return RequiredLiteral();
        }
    default: // alternations, classes, anchors, references, calls
        return RequiredLiteral();
    }
}

} // namespace

RequiredLiteral requiredLiteral(const PatternProgram& program)
{
    if (!program.syntax || program.patternText.empty()
        || (program.encoding != &CallbackEncodingUTF8 && program.encoding != &CallbackEncodingASCII))
        return RequiredLiteral();
    const auto* begin = reinterpret_cast<const uint8_t*>(program.patternText.data());
    const auto* end = begin + program.patternText.size();
    // The parser shares the library's tables with every compile.
    std::lock_guard<std::mutex> lock(onigMutex());
    try {
        PatternFailure failure;
        RegexOptions effective = 0;
        ParsedPattern parsed;
        if (!effectivePatternOptions(program.options, *program.syntax, effective, failure)
            || !parsePattern(begin, end, effective, *program.syntax, *program.encoding, parsed, failure)
            || !analyzePattern(parsed, *program.syntax, *program.encoding, failure) || !parsed.root
            || unfit(parsed.root.get()))
            return RequiredLiteral();
        return consumed(parsed.root.get());
    } catch (const std::bad_alloc&) {
        return RequiredLiteral();
    }
}
