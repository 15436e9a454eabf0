#pragma once
// The compiled rules of grammars and the process-wide registry that numbers them. A rule's
// registry index is what scope stacks store, so every rule of every grammar lives in the
// registry from its compilation until the process exits.

#include "base/SpinLock.h"
#include "regex/DeluxeRegex.h"

#include <boost/unordered_map.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Lang {

class Lexer;
struct Rule;

// What a rule has besides its begin pattern: the end, the children and the captures.
struct RuleBody
{
    struct Capture
    {
        int32_t group;
        std::string ruleName;
    };

    // Null when the end refers to groups of the begin match (see endTemplate) or there is none.
    DeluxeRegexHandle endPattern;
    // The end pattern text when it refers to begin groups; compiled per begin match.
    std::unique_ptr<std::string> endTemplate;
    // Filled by include resolution, in pattern order; read without a lock afterwards.
    std::vector<Rule*> children;
    std::unique_ptr<std::vector<Rule*>> beginCaptureRules;
    std::unique_ptr<std::vector<Rule*>> endCaptureRules;
    // The names the "patterns" elements compiled to, in order.
    std::vector<std::string> childNames;
    // In ascending group order.
    std::vector<Capture> beginCaptures;
    std::vector<Capture> endCaptures;
};

struct Rule
{
    enum Flag : uint32_t {
        CaptureBits = 0xF,          // capture group modulo 16; 15 for other rules
        ChildUsesAnchor = 0x10,     // some resolved child's begin uses \G
        EndUsesAnchor = 0x20,       // the end pattern uses \G
        BeginUsesAnchor = 0x40,     // the begin (or match) pattern uses \G
        NeedsSubstitution = 0x80,   // name or contentName holds "$"
        HasChildren = 0x100,        // at least one resolved child
        NotCapture = 0x200,         // cleared when the rule is bound to a capture group
        SharedBody = 0x400,         // the body belongs to another rule
        BeginNeedsGroups = 0x800,   // begin captures exist or the end refers to begin groups
        EndNeedsGroups = 0x1000,    // end captures exist
        IncludesResolved = 0x2000,  // nothing left to resolve
    };
    static constexpr uint32_t InitialFlags = CaptureBits | NotCapture | IncludesResolved;

    Rule() = default;
    ~Rule();
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    bool isCapture() const { return !(flags.load(std::memory_order_acquire) & NotCapture); }
    bool hasFlag(uint32_t flag) const { return flags.load(std::memory_order_acquire) & flag; }

    int32_t index = 0; // position in the registry; never 0 once registered
    // Written under the scheme lock during resolution, read by any thread.
    std::atomic<uint32_t> flags{InitialFlags};
    // The capture group this rule is bound to, in full (the flag bits keep it modulo 16);
    // -1 for a rule that is no capture.
    int32_t captureGroup = -1;
    std::string name;
    std::string contentName;
    DeluxeRegexHandle beginPattern; // "match" or "begin"; null for includes and containers
    RuleBody* body = nullptr;       // owned unless SharedBody
    Lexer* lexer = nullptr;         // the grammar the rule belongs to
};

// Every compiled rule of the process, by index (element 0 is a null placeholder). Dies at
// exit after destroying the rules; from then on instance() answers null.
class RuleRegistry
{
public:
    RuleRegistry();
    ~RuleRegistry();
    RuleRegistry(const RuleRegistry&) = delete;
    RuleRegistry& operator=(const RuleRegistry&) = delete;

    static RuleRegistry* instance();

    // Gives the rule the next index and keeps it until exit.
    void add(Rule* rule);
    // The rule of an index, null outside the registry.
    Rule* rule(int64_t index) const;
    int32_t count() const;

    // Substituted copies of rules, keyed by the source rule and "name&contentName"; guarded
    // by the registry's lock like the vector.
    using CloneKey = std::pair<const Rule*, std::string>;
    boost::unordered_map<CloneKey, Rule*>& clones() { return cloneMap; }
    SpinLock& lock() const { return spinLock; }

private:
    mutable SpinLock spinLock; // guards nextIndex, rules and cloneMap
    int32_t nextIndex = 1;
    std::vector<Rule*> rules;
    boost::unordered_map<CloneKey, Rule*> cloneMap;
};

} // namespace Lang
