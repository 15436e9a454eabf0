/*
 * Validates a parsed pattern tree and rewrites it in place before it is used further. Analyzer
 * works in passes: it settles group numbers, links calls to their target nodes, checks references,
 * finds recursion, and lastly folds classes and measures look-behinds. Later passes depend on the
 * callTarget and recursive fields that earlier ones set. PatternLengths supplies byte-length
 * bounds, which the recursion check uses to tell whether input must be consumed before a call. An
 * error in a pass is thrown as an AnalyzeAbort and becomes a PatternFailure in analyzePattern.
 */
#include "regex/PatternAnalyzer.h"

#include "regex/CallbackEncoding.h"
#include "regex/PatternText.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Carries an error code, and a name where there is one, out of the recursive walks to
// analyzePattern.
struct AnalyzeAbort {
    int code;
    std::string name;
};

[[noreturn]] void abortAnalysis(int code, std::string name = {})
{
    throw AnalyzeAbort{code, std::move(name)};
}

// Saturating sum: unsigned wraparound shows as a sum below an operand and is turned into the
// infinite length.
uint64_t addLength(uint64_t a, uint64_t b)
{
    if (a == PatternLengthInfinite || b == PatternLengthInfinite)
        return PatternLengthInfinite;
    const uint64_t sum = a + b;
    return sum < a ? PatternLengthInfinite : sum;
}

// The zero test comes first so that an infinite length repeated zero times is 0, and so that the
// division below cannot divide by zero.
uint64_t multiplyLength(uint64_t a, uint64_t times)
{
    if (a == 0 || times == 0)
        return 0;
    if (a == PatternLengthInfinite || a > PatternLengthInfinite / times)
        return PatternLengthInfinite;
    return a * times;
}

} // namespace

// ---- lengths -----------------------------------------------------------------------------

namespace {
// These point to tables on the stack of min() or max() and are set only while that call runs.
// minOf and maxOf dereference them without a check, so they must be entered through min() and
// max().
thread_local std::unordered_map<const PatternNode*, uint64_t>* minMemo = nullptr;
thread_local std::unordered_map<const PatternNode*, uint64_t>* maxMemo = nullptr;
thread_local std::unordered_set<const PatternNode*>* inProgress = nullptr;
} // namespace

// The tables last for one call, so a tree that was rewritten between two calls is never answered
// from stale values.
uint64_t PatternLengths::min(const PatternNode* node)
{
    std::unordered_map<const PatternNode*, uint64_t> memo;
    std::unordered_set<const PatternNode*> progress;
    minMemo = &memo;
    inProgress = &progress;
    const uint64_t value = minOf(node, 0);
    minMemo = nullptr;
    inProgress = nullptr;
    return value;
}

uint64_t PatternLengths::max(const PatternNode* node)
{
    std::unordered_map<const PatternNode*, uint64_t> memo;
    std::unordered_set<const PatternNode*> progress;
    maxMemo = &memo;
    inProgress = &progress;
    const uint64_t value = maxOf(node, 0);
    maxMemo = nullptr;
    inProgress = nullptr;
    return value;
}

uint64_t PatternLengths::minOf(const PatternNode* node, int depth)
{
    switch (node->type) {
    case PatternNodeType::Empty:
    case PatternNodeType::Anchor:
        return 0;
    case PatternNodeType::String:
        if (node->text.empty())
            return 0;
        // A folded comparison may match fewer bytes than the pattern holds (one subject
        // character can fold to up to three).
        return node->ignoreCase ? uint64_t(enc_.min_enc_len) : node->text.size();
    case PatternNodeType::Class:
    case PatternNodeType::AnyChar:
        return uint64_t(enc_.min_enc_len);
    // The referenced group may have captured an empty text, so no larger minimum can be promised.
    case PatternNodeType::BackRef: {
        if (node->hasLevel)
            return 0;
        return 0;
    }
    case PatternNodeType::Call:
        return node->callTarget != nullptr ? minOf(node->callTarget, depth + 1) : 0;
    case PatternNodeType::Quantifier:
        return multiplyLength(minOf(node->child(), depth + 1), uint64_t(node->lower));
    case PatternNodeType::Group:
        switch (node->group) {
        case GroupType::LookAhead:
        case GroupType::NegLookAhead:
        case GroupType::LookBehind:
        case GroupType::NegLookBehind:
            return 0;
        case GroupType::Condition:
            // Either branch may be taken, so the shorter one sets the bound; the test itself
            // consumes nothing.
            return std::min(minOf(node->child(0), depth + 1), minOf(node->child(1), depth + 1));
        case GroupType::Capture: {
            // Capture groups are memoized because calls can reach the same group many times, and
            // nested calls would otherwise multiply the work.
            auto found = minMemo->find(node);
            if (found != minMemo->end())
                return found->second;
            // Meeting a group that is still being measured ends the descent with 0, which keeps
            // the result a lower bound. In (a\g<1>?b) the optional call adds 0, so the minimum is
            // 1 + 0 + 1 = 2.
            if (inProgress->count(node) != 0)
                return 0; // recursive
            inProgress->insert(node);
            const uint64_t value = minOf(node->child(), depth + 1);
            inProgress->erase(node);
            (*minMemo)[node] = value;
            return value;
        }
        default:
            return minOf(node->child(), depth + 1);
        }
    case PatternNodeType::Concat: {
        uint64_t sum = 0;
        for (const PatternNodePtr& child : node->children)
            sum = addLength(sum, minOf(child.get(), depth + 1));
        return sum;
    }
    case PatternNodeType::Alternation: {
        // Starts at the largest value so that the first alternative replaces it.
        uint64_t value = PatternLengthInfinite;
        for (const PatternNodePtr& child : node->children)
            value = std::min(value, minOf(child.get(), depth + 1));
        return value;
    }
    }
    return 0;
}

uint64_t PatternLengths::maxOf(const PatternNode* node, int depth)
{
    switch (node->type) {
    case PatternNodeType::Empty:
    case PatternNodeType::Anchor:
        return 0;
    case PatternNodeType::String:
        // Case-sensitive text matches exactly its own bytes. Folded text gets a loose bound: two
        // characters with a max_enc_len of 4 give 2 * 3 * 4 = 24.
        if (!node->ignoreCase)
            return node->text.size();
        // Each folded code point comes from at most one subject character.
        return multiplyLength(uint64_t(patternCharacterCount(enc_, node->text)) * 3,
                              uint64_t(enc_.max_enc_len));
    case PatternNodeType::Class: {
        // A set reaching past Unicode (a negated POSIX bracket inside a class) ends at codes the
        // encoding writes shorter than the characters below them: count the longest.
        if (node->negated || node->set.empty() || node->ignoreCase || node->set.ranges().back().to > 0x10FFFF)
            return uint64_t(enc_.max_enc_len);
        // Relies on the ranges being in ascending order, so that the last one ends at the highest
        // code, whose encoding is taken as the longest.
        const int length = enc_.code_to_mbclen(node->set.ranges().back().to);
        // A code the encoding cannot write gives a non-positive length, and the general maximum is
        // used instead.
        return length > 0 ? uint64_t(length) : uint64_t(enc_.max_enc_len);
    }
    case PatternNodeType::AnyChar:
        return uint64_t(enc_.max_enc_len);
    // The bound of the referenced group is not consulted; infinite holds as an upper bound in any
    // case.
    case PatternNodeType::BackRef:
        return PatternLengthInfinite;
    case PatternNodeType::Call:
        return node->callTarget != nullptr ? maxOf(node->callTarget, depth + 1)
                                           : PatternLengthInfinite;
    case PatternNodeType::Quantifier: {
        const uint64_t child = maxOf(node->child(), depth + 1);
        // An unbounded loop over a body that can only match empty text still has length 0; any
        // other body makes it infinite.
        if (node->upper == RepeatInfinite)
            return child == 0 ? 0 : PatternLengthInfinite;
        return multiplyLength(child, uint64_t(node->upper));
    }
    case PatternNodeType::Group:
        switch (node->group) {
        case GroupType::LookAhead:
        case GroupType::NegLookAhead:
        case GroupType::LookBehind:
        case GroupType::NegLookBehind:
            return 0;
        case GroupType::Condition:
            return std::max(maxOf(node->child(0), depth + 1), maxOf(node->child(1), depth + 1));
        case GroupType::Capture: {
            auto found = maxMemo->find(node);
            if (found != maxMemo->end())
                return found->second;
            // The opposite answer to minOf, for the same reason: it must stay an upper bound. In
            // (a\g<1>?b) the inner call is infinite, and the sum around it saturates to infinite
            // as well.
            if (inProgress->count(node) != 0)
                return PatternLengthInfinite; // recursive
            inProgress->insert(node);
            const uint64_t value = maxOf(node->child(), depth + 1);
            inProgress->erase(node);
            (*maxMemo)[node] = value;
            return value;
        }
        default:
            return maxOf(node->child(), depth + 1);
        }
    case PatternNodeType::Concat: {
        uint64_t sum = 0;
        for (const PatternNodePtr& child : node->children)
            sum = addLength(sum, maxOf(child.get(), depth + 1));
        return sum;
    }
    case PatternNodeType::Alternation: {
        uint64_t value = 0;
        for (const PatternNodePtr& child : node->children)
            value = std::max(value, maxOf(child.get(), depth + 1));
        return value;
    }
    }
    // A node type without a case gets the loosest upper bound, just as minOf falls back to 0.
    return PatternLengthInfinite;
}

// ---- the pass ----------------------------------------------------------------------------

namespace {

// Both codes are negative, so callers can test for < 0; expandAndCheck alone tells them apart,
// because only differing top alternatives can be split.
constexpr int CharLengthVariable = -1;
constexpr int CharLengthTopAlternativesVary = -2;

// Edits the pattern it refers to in place, so the pattern, syntax and encoding must outlive it.
class Analyzer {
public:
    Analyzer(ParsedPattern& pattern, const RegexSyntax& syntax, const CallbackEncoding& enc)
        : p_(pattern), syntax_(syntax), enc_(enc), lengths_(enc)
    {
    }

    // The order is binding: groups are renumbered and the root wrapped before calls are linked,
    // calls are linked before recursion is searched for, and expandAndCheck comes last because
    // charLength follows callTarget and reads the recursive flags.
    void run()
    {
        // Plain groups lose their numbers only if the pattern has named groups, the syntax asks
        // for it and the CaptureGroup option does not override it.
        const bool namedOnly = p_.namedCount > 0
            && (syntax_.behavior & SyntaxBehavior::CaptureOnlyNamedGroup) != 0
            && (p_.options & RegexOption::CaptureGroup) == 0;
        if (namedOnly)
            captureNamedOnly();
        wrapRootIfCalled();
        resolveCalls(p_.root.get(), namedOnly);
        checkReferences(p_.root.get(), namedOnly);
        markRecursion();
        checkNeverEndingRecursion();
        expandAndCheck(p_.root, false, false);
    }

private:
    ParsedPattern& p_;
    const RegexSyntax& syntax_;
    const CallbackEncoding& enc_;
    PatternLengths lengths_;
    // Call nodes in tree order, filled by resolveCalls and read by both recursion passes. The tree
    // owns the nodes.
    std::vector<PatternNode*> calls_;

    // Visits a node before its children. It does not follow callTarget, so the walk ends even when
    // calls are recursive.
    template <class F>
    static void forEachNode(PatternNode* node, const F& f)
    {
        f(node);
        for (PatternNodePtr& child : node->children)
            forEachNode(child.get(), f);
    }

    // Named groups switch plain captures off: plain groups stop capturing and named groups
    // are numbered 1..n in order; references must then be by name.
    void captureNamedOnly()
    {
        // Maps old group numbers to new ones, with 0 for groups that stop capturing. For
        // (a)(?<x>b)(c)(?<y>d) the entries 0 to 4 become 0, 0, 1, 0, 2.
        std::vector<int> renumber(size_t(p_.groupCount) + 1, 0);
        int next = 0;
        // Slot 0 is a placeholder, so that group n stays at index n.
        std::vector<PatternNode*> groups(1, nullptr);
        for (int i = 1; i <= p_.groupCount; ++i) {
            PatternNode* group = p_.groups[size_t(i)];
            if (group != nullptr && group->named) {
                renumber[size_t(i)] = ++next;
                group->groupNumber = next;
                groups.push_back(group);
            } else if (group != nullptr) {
                group->group = GroupType::Option; // plain grouping from here on
                group->groupNumber = 0;
            }
        }
        // Call nodes are passed over here: resolveCalls looks up their names later, in the name
        // table that is renumbered below.
        forEachNode(p_.root.get(), [&](PatternNode* node) {
            if (node->type == PatternNodeType::BackRef) {
                if (!node->byName)
                    abortAnalysis(PatternError::NumberedBackrefOrCallNotAllowed);
                for (int& ref : node->refs)
                    ref = renumber[size_t(ref)];
            } else if (node->type == PatternNodeType::Group && node->group == GroupType::Condition) {
                if (!node->byName)
                    abortAnalysis(PatternError::NumberedBackrefOrCallNotAllowed);
                node->groupNumber = renumber[size_t(node->groupNumber)];
            }
        });
        for (PatternGroupName& name : p_.names)
            for (int& group : name.groups)
                group = renumber[size_t(group)];
        p_.groups = std::move(groups);
        p_.groupCount = next;
    }

    // \g<0> calls the whole pattern: the root becomes group 0, which captures nothing.
    void wrapRootIfCalled()
    {
        bool callsRoot = false;
        forEachNode(p_.root.get(), [&](PatternNode* node) {
            if (node->type == PatternNodeType::Call && !node->byName && !node->refs.empty()
                && node->refs[0] == 0)
                callsRoot = true;
        });
        if (!callsRoot)
            return;
        // As a Capture node the root is subject to the same recursion stops as numbered groups:
        // the inProgress set of the length functions and mark2 in infiniteCheckGroup.
        PatternNodePtr wrapper = makeNode(PatternNodeType::Group);
        wrapper->group = GroupType::Capture;
        wrapper->groupNumber = 0;
        wrapper->add(std::move(p_.root));
        p_.root = std::move(wrapper);
    }

    // Links each call to the node it runs. It must follow wrapRootIfCalled, since number 0 has to
    // lead to the wrapper and not to the bare root.
    void resolveCalls(PatternNode* root, bool namedOnly)
    {
        forEachNode(root, [&](PatternNode* node) {
            if (node->type != PatternNodeType::Call)
                return;
            int number = node->refs.empty() ? 0 : node->refs[0];
            if (node->byName) {
                const PatternGroupName* entry = nullptr;
                for (const PatternGroupName& name : p_.names)
                    if (name.name == node->refName)
                        entry = &name;
                if (entry == nullptr)
                    abortAnalysis(PatternError::UndefinedNameReference, node->refName);
                // A call needs one definite target, unlike a back reference, whose refs may list
                // several groups.
                if (entry->groups.size() > 1)
                    abortAnalysis(PatternError::MultiplexDefinitionNameCall, node->refName);
                // Number 0 skips the checks below, so \g<0> stays allowed even when only named
                // groups capture.
                number = entry->groups[0];
            } else if (number != 0) {
                if (namedOnly)
                    abortAnalysis(PatternError::NumberedBackrefOrCallNotAllowed);
                if (number > p_.groupCount)
                    abortAnalysis(PatternError::UndefinedGroupReference, node->refName);
            }
            // Named and numbered calls look alike from here on, with the resolved number in refs.
            node->refs = {number};
            node->callTarget = number == 0 ? p_.root.get() : p_.groups[size_t(number)];
            node->callTarget->called = true;
            calls_.push_back(node);
        });
    }

    void checkReferences(PatternNode* root, bool namedOnly)
    {
        (void)namedOnly;
        forEachNode(root, [&](PatternNode* node) {
            if (node->type == PatternNodeType::BackRef) {
                // The range test has to come before p_.groups is indexed. With two groups,
                // references 1 and 2 pass while 3 aborts, and so does a 0 left by renumbering.
                for (int ref : node->refs) {
                    if (ref <= 0 || ref > p_.groupCount)
                        abortAnalysis(PatternError::InvalidBackref);
                    p_.groups[size_t(ref)]->backrefed = true;
                }
            } else if (node->type == PatternNodeType::Group && node->group == GroupType::Condition) {
                // A condition depends on whether its group has captured, so the group is flagged
                // like one that is back-referenced.
                if (node->groupNumber <= 0 || node->groupNumber > p_.groupCount)
                    abortAnalysis(PatternError::InvalidBackref);
                p_.groups[size_t(node->groupNumber)]->backrefed = true;
            }
        });
    }

    // Calls made anywhere inside a node (its nested groups included).
    static void collectCallTargets(PatternNode* node, std::vector<PatternNode*>& out)
    {
        forEachNode(node, [&](PatternNode* n) {
            if (n->type == PatternNodeType::Call && n->callTarget != nullptr)
                out.push_back(n->callTarget);
        });
    }

    // Marks every call target that can reach itself through calls. If group 1 calls 2 and 2 calls
    // 1, both are recursive; a called group 3 that merely calls 1 is not.
    void markRecursion()
    {
        if (calls_.empty())
            return;
        // Call graph over the call targets (capture groups and the root for \g<0>).
        std::vector<PatternNode*> targets;
        // Several calls may share a target, which needs just one node in the graph.
        for (PatternNode* call : calls_)
            if (std::find(targets.begin(), targets.end(), call->callTarget) == targets.end())
                targets.push_back(call->callTarget);
        std::unordered_map<PatternNode*, std::vector<PatternNode*>> edges;
        for (PatternNode* target : targets) {
            std::vector<PatternNode*> out;
            collectCallTargets(target->child(), out);
            edges[target] = std::move(out);
        }
        // The search starts from the target's outgoing calls, not from the target itself, which
        // would otherwise count as reached at once.
        for (PatternNode* target : targets) {
            // Reachable from itself?
            std::vector<PatternNode*> stack = edges[target];
            // Without this set, a cycle that does not pass through the target would keep the
            // search running forever.
            std::unordered_set<PatternNode*> seen;
            bool recursive = false;
            while (!stack.empty() && !recursive) {
                PatternNode* n = stack.back();
                stack.pop_back();
                if (n == target) {
                    recursive = true;
                    break;
                }
                if (!seen.insert(n).second)
                    continue;
                auto found = edges.find(n);
                if (found != edges.end())
                    stack.insert(stack.end(), found->second.begin(), found->second.end());
            }
            target->recursive = recursive;
        }
        // charLength reads the flag from the call node, so it is copied there from the target.
        for (PatternNode* call : calls_)
            call->recursive = call->callTarget->recursive;
    }

    // None means some path avoids the group under test, Exist that each path returns to it,
    // Infinite that it can be re-entered before any input has to be consumed. None and Exist are 0
    // and 1 so that sequences can combine them with OR and alternatives with AND; Infinite is
    // returned at once and never combined.
    enum Recursion { RecursionNone = 0, RecursionExist = 1, RecursionInfinite = 2 };

    // mark1 is the group under test, and mark2 holds the other groups open on the current path.
    // head stays true as long as nothing before this node is certain to consume input.
    int infiniteCheck(PatternNode* node, bool head, PatternNode* mark1,
                      std::unordered_set<PatternNode*>& mark2)
    {
        switch (node->type) {
        case PatternNodeType::Concat: {
            int r = RecursionNone;
            for (PatternNodePtr& child : node->children) {
                const int ret = infiniteCheck(child.get(), head, mark1, mark2);
                if (ret == RecursionInfinite)
                    return ret;
                r |= ret;
                // A child that must consume input clears head for the siblings after it. In
                // (a\g<1>) the call is reached with head false and gives Exist; in (a?\g<1>) the
                // minimum before it is 0, so it gives Infinite.
                if (head && lengths_.min(child.get()) != 0)
                    head = false;
            }
            return r;
        }
        case PatternNodeType::Alternation: {
            // Exist is the neutral start for AND. In (a|b\g<1>c) the alternatives give 0 and 1,
            // which combine to None, because the first one is a way out.
            int r = RecursionExist;
            for (PatternNodePtr& child : node->children) {
                const int ret = infiniteCheck(child.get(), head, mark1, mark2);
                if (ret == RecursionInfinite)
                    return ret;
                r &= ret;
            }
            return r;
        }
        case PatternNodeType::Quantifier: {
            // A body repeated {0} times is walked too: it is how a group is defined for calls,
            // and a call back to the start from there is refused like any other.
            int r = infiniteCheck(node->child(), head, mark1, mark2);
            // An optional body can be skipped, so \g<1>? after consumed input is a way out.
            // Infinite is left as it is, since the loop may still try the body first.
            if (r == RecursionExist && node->lower == 0)
                r = RecursionNone;
            return r;
        }
        case PatternNodeType::Call:
            // head is passed into the called group, as its body starts at the same input position
            // as the call.
            return infiniteCheckGroup(node->callTarget, head, mark1, mark2);
        case PatternNodeType::Group:
            // A condition has a way out when one of its branches has, so its children combine like
            // alternatives.
            if (node->group == GroupType::Condition) {
                int r = RecursionExist;
                for (PatternNodePtr& child : node->children) {
                    const int ret = infiniteCheck(child.get(), head, mark1, mark2);
                    if (ret == RecursionInfinite)
                        return ret;
                    r &= ret;
                }
                return r;
            }
            return infiniteCheckGroup(node, head, mark1, mark2);
        default:
            return RecursionNone;
        }
    }

    int infiniteCheckGroup(PatternNode* group, bool head, PatternNode* mark1,
                           std::unordered_set<PatternNode*>& mark2)
    {
        // The group under test has been reached again, and head decides whether input had to be
        // consumed on the way.
        if (group == mark1)
            return head ? RecursionInfinite : RecursionExist;
        // This cycle runs through another group, which is then a recursive call target itself and
        // gets its own check.
        if (mark2.count(group) != 0)
            return RecursionNone;
        mark2.insert(group);
        const int r = infiniteCheck(group->child(), head, mark1, mark2);
        // Removed on the way out, so that another use of the group, perhaps with a different head,
        // is walked afresh.
        mark2.erase(group);
        return r;
    }

    void checkNeverEndingRecursion()
    {
        std::unordered_set<PatternNode*> checked;
        for (PatternNode* call : calls_) {
            PatternNode* target = call->callTarget;
            // One check per recursive target is enough, however many calls lead to it.
            if (!target->recursive || !checked.insert(target).second)
                continue;
            std::unordered_set<PatternNode*> mark2;
            // Starts at the body, because entering the target itself would match mark1 at once and
            // report Infinite.
            const int r = infiniteCheck(target->child(), true, target, mark2);
            // Both non-zero results are refused: Infinite can recurse without consuming input, and
            // Exist consumes input but has no path that ends.
            if (r > 0)
                abortAnalysis(PatternError::NeverEndingRecursion);
        }
    }

    // ---- case folding of classes, look-behind rules ------------------------------------

    struct FoldCollector {
        // Refers to the class's own set. New codes are kept apart in additions until the library's
        // walk is over, so variants just found are not taken for original members.
        const CodeSet* raw;
        CodeSet additions;
        std::vector<std::vector<CodePoint>> multi;
        bool allowMulti;
    };

    static int collectFold(OnigCodePoint from, OnigCodePoint to[], int toLength, void* argument)
    {
        auto* collector = static_cast<FoldCollector*>(argument);
        // The library reports its whole folding table, so pairs whose source is not in the class
        // are dropped; returning 0 lets the walk go on.
        if (!collector->raw->contains(from))
            return 0;
        if (toLength == 1) {
            collector->additions.add(to[0]);
        } else if (collector->allowMulti) {
            std::vector<CodePoint> codes(to, to + toLength);
            // Different members can expand to the same string, and one alternative for it is
            // enough.
            if (std::find(collector->multi.begin(), collector->multi.end(), codes)
                == collector->multi.end())
                collector->multi.push_back(std::move(codes));
        }
        return 0;
    }

    // A bracket class under ignore-case gains every case variant of its members; a member
    // that folds to several characters (sharp s to "ss") adds that string as an alternative,
    // except in negated classes and inside look-behind, which must keep a fixed length.
    void foldClass(PatternNodePtr& slot, bool inLookBehind)
    {
        PatternNode* node = slot.get();
        FoldCollector collector{&node->set, {}, {}, !inLookBehind && !node->negated};
        const OnigCaseFoldType flag = collector.allowMulti ? INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR : 0;
        enc_.library->apply_all_case_fold(flag, &FoldCollector_callback, &collector);
        node->set.addSet(collector.additions);
        // The set now contains its variants, so the class no longer needs folding at match time,
        // and a later maxOf can measure it from its ranges.
        node->ignoreCase = false;
        if (collector.multi.empty())
            return;
        PatternNodePtr alternation = makeNode(PatternNodeType::Alternation);
        // The class is moved in first and so stays the first alternative, ahead of the strings.
        alternation->add(std::move(slot));
        for (const std::vector<CodePoint>& codes : collector.multi) {
            PatternNodePtr string = makeNode(PatternNodeType::String);
            // The string must itself match in any case, so that an expansion to ss also accepts
            // SS. It needs no look-behind mark, because multi stays empty inside a look-behind.
            string->ignoreCase = true;
            for (CodePoint code : codes) {
                OnigUChar buffer[8];
                const int length = enc_.code_to_mbc(code, buffer);
                // A negative length is an error code and is passed on unchanged.
                if (length < 0)
                    abortAnalysis(length);
                string->text.append(reinterpret_cast<const char*>(buffer), size_t(length));
            }
            alternation->add(std::move(string));
        }
        slot = std::move(alternation);
    }

    static int FoldCollector_callback(OnigCodePoint from, OnigCodePoint to[], int toLength, void* argument)
    {
        return collectFold(from, to, toLength, argument);
    }

    // Node kinds a look-behind may hold (positive: captures allowed; negative: not). Look-behinds
    // of either kind nest in both.
    void checkLookBehindContent(const PatternNode* node, bool negative) const
    {
        switch (node->type) {
        case PatternNodeType::BackRef:
            abortAnalysis(PatternError::InvalidLookBehindPattern);
        case PatternNodeType::Anchor:
            // These two end-of-text anchors are refused, while other anchors pass and have no
            // children to visit.
            if (node->anchor == AnchorType::EndBuf || node->anchor == AnchorType::SemiEndBuf)
                abortAnalysis(PatternError::InvalidLookBehindPattern);
            return;
        case PatternNodeType::Group:
            switch (node->group) {
            case GroupType::Capture:
                if (negative)
                    abortAnalysis(PatternError::InvalidLookBehindPattern);
                break;
            case GroupType::Option:
            case GroupType::LookBehind:
            case GroupType::NegLookBehind:
                break;
            default:
                // Look-aheads and conditions, among others, end up here.
                abortAnalysis(PatternError::InvalidLookBehindPattern);
            }
            break;
        default:
            break;
        }
        for (const PatternNodePtr& child : node->children)
            checkLookBehindContent(child.get(), negative);
    }

    // Characters a node always matches, or CharLengthVariable / CharLengthTopAlternativesVary.
    int charLength(const PatternNode* node, int level, std::unordered_set<const PatternNode*>& calls) const
    {
        // Raised on entry, so the look-behind's body itself is at level 1 and anything nested is
        // deeper.
        ++level;
        switch (node->type) {
        case PatternNodeType::Empty:
        case PatternNodeType::Anchor:
            return 0;
        case PatternNodeType::String:
            return patternCharacterCount(enc_, node->text);
        case PatternNodeType::Class:
        case PatternNodeType::AnyChar:
            return 1;
        case PatternNodeType::BackRef:
            return CharLengthVariable;
        case PatternNodeType::Call: {
            // Either test stops a descent that would not end; calls holds the targets open on the
            // current path.
            if (node->recursive || calls.count(node->callTarget) != 0)
                return CharLengthVariable;
            calls.insert(node->callTarget);
            const int length = charLength(node->callTarget, level, calls);
            // Released again so that the same group can be called twice in a row, as in
            // \g<1>\g<1>, and be counted both times.
            calls.erase(node->callTarget);
            return length < 0 ? CharLengthVariable : length;
        }
        case PatternNodeType::Quantifier: {
            // Only a fixed count has a fixed length: a two-character body with {3} gives 6, while
            // {2,3} is variable.
            if (node->lower != node->upper)
                return CharLengthVariable;
            const int length = charLength(node->child(), level, calls);
            if (length < 0)
                return CharLengthVariable;
            // The product is formed in 64 bits, and the cap keeps it within int; the running total
            // of a Concat is limited in the same way.
            const int64_t total = int64_t(length) * node->lower;
            return total > INT32_MAX / 2 ? CharLengthVariable : int(total);
        }
        case PatternNodeType::Group:
            switch (node->group) {
            case GroupType::LookAhead:
            case GroupType::NegLookAhead:
            case GroupType::LookBehind:
            case GroupType::NegLookBehind:
                return 0;
            case GroupType::Condition:
                return CharLengthVariable;
            default: {
                const int length = charLength(node->child(), level, calls);
                return length < 0 ? CharLengthVariable : length;
            }
            }
        case PatternNodeType::Concat: {
            int64_t total = 0;
            for (const PatternNodePtr& child : node->children) {
                const int length = charLength(child.get(), level, calls);
                if (length < 0)
                    return CharLengthVariable;
                total += length;
                if (total > INT32_MAX / 2)
                    return CharLengthVariable;
            }
            return int(total);
        }
        case PatternNodeType::Alternation: {
            // -3 is neither a length nor one of the two result codes, so it can mark that no
            // alternative has been measured.
            int first = -3;
            bool varies = false;
            for (const PatternNodePtr& child : node->children) {
                const int length = charLength(child.get(), level, calls);
                if (length < 0)
                    return CharLengthVariable;
                if (first == -3)
                    first = length;
                else if (length != first)
                    varies = true;
            }
            // The body a|bc has lengths 1 and 2 at level 1 and can be split by expandAndCheck. In
            // x(?:a|bc) the alternation lies deeper, so the result is plain variable.
            if (varies)
                return level == 1 ? CharLengthTopAlternativesVary : CharLengthVariable;
            return first < 0 ? 0 : first;
        }
        }
        return CharLengthVariable;
    }

    // Starts with level 0 and an empty call set, so each measured body counts as a top level of
    // its own.
    int lookBehindLength(const PatternNode* body) const
    {
        std::unordered_set<const PatternNode*> calls;
        return charLength(body, 0, calls);
    }

    // Folds classes, marks strings inside look-behind, checks and measures look-behinds and
    // splits look-behinds whose top alternatives differ in length.
    void expandAndCheck(PatternNodePtr& slot, bool inLookBehind, bool inNegLookBehind)
    {
        PatternNode* node = slot.get();
        if (node->type == PatternNodeType::Class && node->ignoreCase) {
            foldClass(slot, inLookBehind);
            return;
        }
        if (node->type == PatternNodeType::String) {
            node->inLookBehind = inLookBehind;
            return;
        }
        const bool isLookBehind = node->type == PatternNodeType::Group
            && (node->group == GroupType::LookBehind || node->group == GroupType::NegLookBehind);
        if (!isLookBehind) {
            for (PatternNodePtr& child : node->children)
                expandAndCheck(child, inLookBehind, inNegLookBehind);
            return;
        }
        const bool negative = node->group == GroupType::NegLookBehind;
        checkLookBehindContent(node->child(), negative);
        // Classes are folded before the body is measured, and passing true keeps them from growing
        // alternatives of other lengths. Nested look-behinds are settled here as well; one that is
        // split still measures 0, since its parts are look-behinds.
        expandAndCheck(node->children[0], true, negative);
        const int length = lookBehindLength(node->child());
        if (length >= 0) {
            // Counted in characters, not bytes.
            node->charLength = length;
            return;
        }
        // Splitting helps only if each alternative has a fixed length, and the syntax must permit
        // it.
        if (length == CharLengthVariable
            || (syntax_.behavior & SyntaxBehavior::DifferentLenAltLookBehind) == 0)
            abortAnalysis(PatternError::InvalidLookBehindPattern);
        // (?<=a|bc) is (?:(?<=a)|(?<=bc)); (?<!a|bc) is (?<!a)(?<!bc).
        PatternNodePtr split = makeNode(negative ? PatternNodeType::Concat : PatternNodeType::Alternation);
        for (PatternNodePtr& alternative : node->child()->children) {
            const int alternativeLength = lookBehindLength(alternative.get());
            // An alternative whose own top alternatives differ is refused too, so splitting goes
            // just one level deep.
            if (alternativeLength < 0)
                abortAnalysis(PatternError::InvalidLookBehindPattern);
            PatternNodePtr part = makeNode(PatternNodeType::Group);
            part->group = node->group;
            part->charLength = alternativeLength;
            // The alternative is moved out of the old body, which leaves an empty slot there.
            part->add(std::move(alternative));
            split->add(std::move(part));
        }
        // This destroys the old look-behind group and its emptied body, so node must not be used
        // afterwards.
        slot = std::move(split);
    }
};

} // namespace

// On false the pattern may already be partly renumbered, wrapped or folded, as the passes edit it
// in place and nothing is rolled back.
bool analyzePattern(ParsedPattern& pattern, const RegexSyntax& syntax,
                    const CallbackEncoding& encoding, PatternFailure& failure)
{
    try {
        Analyzer analyzer(pattern, syntax, encoding);
        analyzer.run();
        return true;
    } catch (const AnalyzeAbort& abort) {
        failure.code = abort.code;
        failure.name = abort.name;
        return false;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported as an ordinary failure code, so this exception does
        // not reach the caller.
        failure.code = PatternError::Memory;
        return false;
    }
}
