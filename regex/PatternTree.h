#pragma once
// The syntax tree the parser builds and the semantic pass and the compiler read.

#include "regex/CodeSet.h"
#include "regex/RegexSyntax.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class PatternNodeType : uint8_t {
    Empty,       // matches the empty string
    String,      // literal bytes of the pattern's encoding
    Class,       // one character of a code-point set
    AnyChar,     // '.'
    Anchor,      // zero-width tests, \K
    BackRef,     // \1, \k<name>, \k<name+level>
    Call,        // \g<name>, \g<1>, \g<0>
    Quantifier,  // one child
    Group,       // captures, option groups, atomic groups, look-around, conditionals
    Concat,      // children in sequence
    Alternation, // children tried in order
};

enum class AnchorType : uint8_t {
    BeginBuf,      // \A
    EndBuf,        // \z
    SemiEndBuf,    // \Z
    BeginLine,     // ^
    EndLine,       // $
    BeginPosition, // \G
    WordBound,     // \b
    NotWordBound,  // \B
    Keep,          // \K
};

enum class GroupType : uint8_t {
    Capture,
    Option,        // (?i:...) and the rest of a branch after (?i)
    Atomic,        // (?>...), possessive quantifiers, \R, \X
    LookAhead,
    NegLookAhead,
    LookBehind,
    NegLookBehind,
    Condition,     // (?(n)yes|no); children: the yes branch and the no branch
};

constexpr int RepeatInfinite = -1;

struct PatternNode {
    explicit PatternNode(PatternNodeType nodeType) : type(nodeType) {}

    PatternNodeType type;

    // String: the bytes. Class: the set before case folding and negation.
    std::string text;
    CodeSet set;
    bool negated = false;
    // String, Class (bracket classes only: \p{..}, \d and friends never fold), BackRef.
    bool ignoreCase = false;
    // AnyChar: '.' also matches line terminators.
    bool dotAll = false;

    AnchorType anchor = AnchorType::BeginBuf;
    bool asciiRange = false; // \b \B limited to ASCII word characters

    // Quantifier.
    int lower = 0;
    int upper = 0; // RepeatInfinite for no limit
    bool greedy = true;

    GroupType group = GroupType::Capture;
    // Capture: the group number; Condition: the group tested.
    int groupNumber = 0;
    bool named = false;

    // BackRef: the groups, in the order the matcher tries them. Call: refs[0] once resolved.
    std::vector<int> refs;
    bool byName = false;
    std::string refName; // BackRef/Call by name, Call by number (its digits, for messages)
    bool hasLevel = false;
    int level = 0;
    bool relativeCall = false;

    // Set by the semantic pass.
    PatternNode* callTarget = nullptr; // Call: the capture group (or the root for \g<0>)
    bool called = false;               // Capture: target of a call
    bool recursive = false;            // Capture: reachable from itself through calls; Call: likewise
    bool backrefed = false;            // Capture: referenced by a back-reference or a condition
    bool inLookBehind = false;         // String: compiled without multi-character folds
    int charLength = 0;                // LookBehind/NegLookBehind: characters to step back

    std::vector<std::unique_ptr<PatternNode>> children;

    PatternNode* child(size_t i = 0) const { return children[i].get(); }
    PatternNode* add(std::unique_ptr<PatternNode> node)
    {
        children.push_back(std::move(node));
        return children.back().get();
    }
};

using PatternNodePtr = std::unique_ptr<PatternNode>;

inline PatternNodePtr makeNode(PatternNodeType type)
{
    return std::make_unique<PatternNode>(type);
}

// A group name with the numbers of the groups that carry it, in definition order.
struct PatternGroupName {
    std::string name;
    std::vector<int> groups;
};

// What the parser hands to the semantic pass.
struct ParsedPattern {
    PatternNodePtr root;
    int groupCount = 0;                   // capture groups, numbered 1..groupCount
    std::vector<PatternNode*> groups;     // index = group number; [0] unused
    std::vector<PatternGroupName> names;  // in definition order
    int namedCount = 0;                   // named group definitions
    int callCount = 0;
    RegexOptions options = 0;
};
