/*
 * Turns the bytes of a pattern into a PatternProgram, a flat vector of 32-bit words holding ops
 * and their operands. compilePatternProgram merges the options, parses the text into a tree, lets
 * the analysis rewrite that tree, generates code from it and runs the optimization pass over the
 * result. If the options, the parse or the analysis fail, it returns null and leaves the reason in
 * the failure argument. The generator walks the tree recursively and appends code as it goes,
 * writing forward jumps as placeholders that are filled once their target is reached. Bodies of
 * called groups go behind the main program, and call operands are filled last.
 */
#include "regex/PatternCompiler.h"

#include "regex/CallbackEncoding.h"
#include "regex/CaseVariants.h"
#include "regex/PatternAnalyzer.h"
#include "regex/PatternOptimizer.h"
#include "regex/PatternParser.h"
#include "regex/PatternText.h"

#include <unordered_map>

namespace {

// Quantified bodies up to this many words are unrolled instead of counted.
constexpr size_t ExpandLimitWords = 64;

// Holds references to the tree, the encoding and the program and writes straight into the program,
// so all three must outlive it. Positions are kept as word indices, not pointers, because the code
// vector reallocates while it grows.
class CodeGenerator {
public:
    CodeGenerator(const ParsedPattern& pattern, const CallbackEncoding& enc, PatternProgram& program)
        : pattern_(pattern), enc_(enc), program_(program), lengths_(enc)
    {
    }

    // The End op keeps matching from running on into the subroutine bodies behind it. The
    // whole-word ops wrap the main program only, so a called body does not repeat them.
    void run()
    {
        const bool wholeWord = (program_.options & RegexOption::WholeWord) != 0;
        if (wholeWord)
            emitOp(PatternOp::WholeWordBegin);
        emit(pattern_.root.get());
        if (wholeWord)
            emitOp(PatternOp::WholeWordEnd);
        emitOp(PatternOp::End);
        // Bodies of called groups, each once, after the main program.
        for (size_t i = 0; i < subroutineQueue_.size(); ++i) {
            // The loop goes by index and copies the pointer first, since emitting a body can queue
            // further groups; that may reallocate the vector and lengthens the loop until no new
            // target turns up.
            const PatternNode* group = subroutineQueue_[i];
            subroutineAddress_[group] = uint32_t(code().size());
            emitCaptureBody(group);
            emitOp(PatternOp::Return);
        }
        // A call in the main program or in an earlier body is written before its target has an
        // address, so operands wait until all bodies are placed. Each target patched here was also
        // queued, so at() finds it.
        for (const auto& patch : callPatches_)
            code()[patch.first] = subroutineAddress_.at(patch.second);
    }

private:
    const ParsedPattern& pattern_;
    const CallbackEncoding& enc_;
    PatternProgram& program_;
    PatternLengths lengths_;
    // Groups that need a subroutine body, in the order the bodies are emitted; emitCall keeps the
    // entries unique.
    std::vector<const PatternNode*> subroutineQueue_;
    std::unordered_map<const PatternNode*, uint32_t> subroutineAddress_;
    // Index of a Call operand in the code, paired with the group whose address belongs there.
    std::vector<std::pair<size_t, const PatternNode*>> callPatches_;
    std::unordered_map<const PatternNode*, size_t> sizes_; // code words per node

    std::vector<uint32_t>& code() { return program_.code; }
    uint32_t here() { return uint32_t(code().size()); }
    void emitOp(PatternOp op) { code().push_back(uint32_t(op)); }
    void emitWord(uint32_t word) { code().push_back(word); }
    // Reserves an operand and returns its index for a later patch. The zero is itself a possible
    // address, so a forgotten patch would jump to the program start and not stand out.
    size_t emitPlaceholder()
    {
        code().push_back(0);
        return code().size() - 1;
    }
    void patch(size_t at, uint32_t value) { code()[at] = value; }

    // Writes the byte count, then the bytes packed four to a word with the first in the low bits.
    // "abcde" becomes 5, 0x64636261, 0x00000065; the count tells the reader that the upper bytes
    // of the last word are padding.
    void emitBytes(const std::string& bytes)
    {
        emitWord(uint32_t(bytes.size()));
        uint32_t word = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            word |= uint32_t(uint8_t(bytes[i])) << (8 * (i % 4));
            if (i % 4 == 3) {
                emitWord(word);
                word = 0;
            }
        }
        if (bytes.size() % 4 != 0)
            emitWord(word);
    }

    // Layout: op, negation flag, range count, eight bitmap words for code points 0 to 255, then
    // the ranges as pairs, including those the bitmap already covers. The bitmap describes the set
    // before negation. A class with one range takes 13 words, which counts against the unrolling
    // limit.
    void emitClass(const CodeSet& set, bool negated)
    {
        emitOp(PatternOp::Class);
        emitWord(negated ? 1u : 0u);
        emitWord(uint32_t(set.ranges().size()));
        uint32_t bitmap[8] = {};
        for (const CodeRange& range : set.ranges()) {
            // Stopping here relies on the ranges being sorted by their start; in an unsorted set,
            // low ranges after a high one would be left out of the bitmap.
            if (range.from > 0xff)
                break;
            // Clipping keeps the index inside the eight words: a range 0xF0 to 0x120 sets only
            // 0xF0 to 0xFF, bits 16 to 31 of word 7.
            const CodePoint to = range.to > 0xff ? 0xff : range.to;
            for (CodePoint c = range.from; c <= to; ++c)
                bitmap[c / 32] |= 1u << (c % 32);
        }
        for (uint32_t word : bitmap)
            emitWord(word);
        for (const CodeRange& range : set.ranges()) {
            emitWord(range.from);
            emitWord(range.to);
        }
    }

    void emitString(const PatternNode* node)
    {
        if (node->text.empty())
            return;
        if (!node->ignoreCase) {
            emitOp(PatternOp::Exact);
            emitBytes(node->text);
            return;
        }
        // Outside a look-behind the text is folded now, with the same fold flag the program
        // carries, so caseFoldFlag must be set before generation starts. The folded bytes may
        // differ in number from the source text.
        if (!node->inLookBehind) {
            emitOp(PatternOp::ExactIgnoreCase);
            emitBytes(foldPatternText(enc_, program_.caseFoldFlag, node->text));
            return;
        }
        // Inside a look-behind every character keeps its length: one class of its single
        // case variants per character, plain bytes where there are none.
        std::string padded = node->text;
        padded.append(8, '\0');
        const auto* base = reinterpret_cast<const OnigUChar*>(padded.data());
        const auto* end = base + node->text.size();
        std::string pending;
        const OnigUChar* p = base;
        while (p < end) {
            int length = enc_.mbc_enc_len(p);
            // A length that is not positive or runs past the text takes all remaining bytes as one
            // piece, so the loop moves on each time and p never passes end.
            if (length < 1 || p + length > end)
                length = int(end - p);
            CodeSet variants = singleCaseVariants(enc_, p, end, length);
            if (variants.empty()) {
                pending.append(reinterpret_cast<const char*>(p), size_t(length));
            } else {
                // Characters without variants are gathered into one Exact; it has to be flushed
                // before a class is written or the pieces would match in the wrong order.
                if (!pending.empty()) {
                    emitOp(PatternOp::Exact);
                    emitBytes(pending);
                    pending.clear();
                }
                emitClass(variants, false);
            }
            p += length;
        }
        if (!pending.empty()) {
            emitOp(PatternOp::Exact);
            emitBytes(pending);
        }
    }

    void emitAnchor(const PatternNode* node)
    {
        switch (node->anchor) {
        case AnchorType::BeginBuf: emitOp(PatternOp::BeginBuf); break;
        case AnchorType::EndBuf: emitOp(PatternOp::EndBuf); break;
        case AnchorType::SemiEndBuf: emitOp(PatternOp::SemiEndBuf); break;
        case AnchorType::BeginLine: emitOp(PatternOp::BeginLine); break;
        case AnchorType::EndLine: emitOp(PatternOp::EndLine); break;
        case AnchorType::BeginPosition: emitOp(PatternOp::BeginPosition); break;
        case AnchorType::WordBound:
            emitOp(node->asciiRange ? PatternOp::AsciiWordBound : PatternOp::WordBound);
            break;
        case AnchorType::NotWordBound:
            emitOp(node->asciiRange ? PatternOp::AsciiNotWordBound : PatternOp::NotWordBound);
            break;
        case AnchorType::Keep: emitOp(PatternOp::Keep); break;
        }
    }

    // Backtrack is set when something can refer to the group's captured text or enter it through a
    // call; Recursive when the analysis marked it as recursive.
    static uint32_t memoryFlags(const PatternNode* group)
    {
        uint32_t flags = 0;
        if (group->backrefed || group->called)
            flags |= PatternMemoryFlag::Backtrack;
        if (group->recursive)
            flags |= PatternMemoryFlag::Recursive;
        return flags;
    }

    // Used both in place and as a subroutine body, so it must not itself turn a called group into
    // a Call. Group number 0 has no capture slot to record and emits only its content. MemoryStart
    // gets just the Backtrack bit, while MemoryEnd gets the full flags.
    void emitCaptureBody(const PatternNode* group)
    {
        if (group->groupNumber == 0) {
            emit(group->child());
            return;
        }
        emitOp(PatternOp::MemoryStart);
        emitWord(uint32_t(group->groupNumber));
        emitWord(memoryFlags(group) & PatternMemoryFlag::Backtrack);
        emit(group->child());
        emitOp(PatternOp::MemoryEnd);
        emitWord(uint32_t(group->groupNumber));
        emitWord(memoryFlags(group));
    }

    // Queues the target's body once, however many calls there are, and leaves the address to
    // run(). It does not descend into the target, which is why generation ends even when a group
    // calls itself.
    void emitCall(const PatternNode* target)
    {
        bool queued = false;
        for (const PatternNode* group : subroutineQueue_)
            queued = queued || group == target;
        if (!queued)
            subroutineQueue_.push_back(target);
        emitOp(PatternOp::Call);
        callPatches_.emplace_back(emitPlaceholder(), target);
    }

    void emitGroup(const PatternNode* node)
    {
        switch (node->group) {
        case GroupType::Capture:
            // A called group becomes a call at its own place in the pattern too, so its body
            // exists once, in the subroutine area.
            if (node->called)
                emitCall(node);
            else
                emitCaptureBody(node);
            return;
        case GroupType::Option:
            emit(node->child());
            return;
        case GroupType::Atomic:
            emitOp(PatternOp::AtomicStart);
            emit(node->child());
            emitOp(PatternOp::AtomicEnd);
            return;
        case GroupType::LookAhead:
            emitOp(PatternOp::LookAheadStart);
            emit(node->child());
            emitOp(PatternOp::LookAheadEnd);
            return;
        case GroupType::NegLookAhead: {
            emitOp(PatternOp::NegLookAheadStart);
            // The operand leads past the closing op: that is where matching goes on once the body
            // has failed to match, which is success for a negative look-around.
            const size_t exit = emitPlaceholder();
            emit(node->child());
            emitOp(PatternOp::NegLookAheadEnd);
            patch(exit, here());
            return;
        }
        case GroupType::LookBehind:
            emitOp(PatternOp::LookBehind);
            // The number of characters to step back comes from node->charLength, so it must be
            // settled before generation.
            emitWord(uint32_t(node->charLength));
            emit(node->child());
            return;
        case GroupType::NegLookBehind: {
            emitOp(PatternOp::NegLookBehindStart);
            const size_t exit = emitPlaceholder();
            emitWord(uint32_t(node->charLength));
            emit(node->child());
            emitOp(PatternOp::NegLookBehindEnd);
            patch(exit, here());
            return;
        }
        // Needs two children, the yes and the no branch. With one-letter strings of 3 words each,
        // starting at 0: the yes branch is at 3, the Jump at 6, the no branch at 8 and the end at
        // 11, so word 2 holds 8 and word 7 holds 11.
        case GroupType::Condition: {
            emitOp(PatternOp::Condition);
            emitWord(uint32_t(node->groupNumber));
            const size_t no = emitPlaceholder();
            emit(node->child(0));
            emitOp(PatternOp::Jump);
            const size_t end = emitPlaceholder();
            patch(no, here());
            emit(node->child(1));
            patch(end, here());
            return;
        }
        }
    }

    // Each branch but the last is preceded by a Push of the next branch's address and followed by
    // a Jump to the common end. For a|b from 0: Push 7, "a" at 2, Jump 10, "b" at 7, end at 10. A
    // single branch gets neither op.
    void emitAlternation(const PatternNode* node)
    {
        std::vector<size_t> ends;
        for (size_t i = 0; i < node->children.size(); ++i) {
            if (i + 1 == node->children.size()) {
                emit(node->child(i));
                break;
            }
            emitOp(PatternOp::Push);
            const size_t next = emitPlaceholder();
            emit(node->child(i));
            // Before an empty last branch the way out is the next instruction already.
            const bool lastIsEmpty = i + 2 == node->children.size()
                && node->child(i + 1)->type == PatternNodeType::Empty;
            if (!lastIsEmpty) {
                emitOp(PatternOp::Jump);
                ends.push_back(emitPlaceholder());
            }
            patch(next, here());
        }
        for (size_t at : ends)
            patch(at, here());
    }

    // A Call counts as a capture because its target is a group that may record one. The call
    // target itself is not followed, which would never end for a recursive group.
    static bool holdsCapture(const PatternNode* node)
    {
        if ((node->type == PatternNodeType::Group && node->group == GroupType::Capture)
            || node->type == PatternNodeType::Call)
            return true;
        for (const PatternNodePtr& child : node->children)
            if (holdsCapture(child.get()))
                return true;
        return false;
    }

    // Size in words of a node's code, measured by generating it and rolling back.
    size_t measure(const PatternNode* node)
    {
        // Without the cache, nested quantifiers would be generated anew for measuring at every
        // level, doubling the work with each one. A node's size does not depend on where it is
        // placed, so one measurement holds for all copies.
        auto known = sizes_.find(node);
        if (known != sizes_.end())
            return known->second;
        const size_t codeSize = code().size();
        const size_t repeats = program_.repeats.size();
        const int emptyChecks = program_.emptyCheckCount;
        const size_t queue = subroutineQueue_.size();
        const size_t patches = callPatches_.size();
        emit(node);
        const size_t size = code().size() - codeSize;
        // Everything the trial run added must go, or the program would keep unused repeat ids and
        // calls to patch at positions that no longer hold a call. Entries in emptyLoopSettles
        // stay, but a later check that tracks captures overwrites the one for its id.
        code().resize(codeSize);
        program_.repeats.resize(repeats);
        program_.emptyCheckCount = emptyChecks;
        subroutineQueue_.resize(queue);
        callPatches_.resize(patches);
        sizes_[node] = size;
        return size;
    }

    void emitQuantifier(const PatternNode* node)
    {
        const PatternNode* body = node->child();
        // An Option group emits nothing of its own, so skipping it lets the special cases below
        // see the real body, such as a plain AnyChar.
        while (body->type == PatternNodeType::Group && body->group == GroupType::Option)
            body = body->child();
        const int lower = node->lower;
        const int upper = node->upper;
        if (upper == 0)
            return;
        if (lower == 1 && upper == 1) {
            emit(body);
            return;
        }
        const bool infinite = upper == RepeatInfinite;
        // A greedy unbounded dot gets a single op in place of a loop: .{2,} becomes two AnyChar
        // ops and one AnyCharStar.
        if (infinite && node->greedy && body->type == PatternNodeType::AnyChar) {
            for (int i = 0; i < lower; ++i)
                emit(body);
            emitOp(body->dotAll ? PatternOp::AnyCharDotAllStar : PatternOp::AnyCharStar);
            return;
        }
        const size_t size = measure(body);
        const bool mayBeEmpty = lengths_.min(body) == 0;
        if (infinite) {
            // The last mandatory copy is the loop's own first pass, so only lower - 1 copies
            // precede it. With a 3-word body, {21,} costs 63 words and is unrolled, while {22,}
            // reaches 66 and is counted.
            if (lower <= 1 || size_t(lower) * size <= ExpandLimitWords) {
                for (int i = 1; i < lower; ++i)
                    emit(body);
                emitStarLoop(body, lower >= 1, node->greedy, mayBeEmpty);
            } else {
                emitCountedRepeat(body, lower, upper, node->greedy, mayBeEmpty);
            }
            return;
        }
        // A finite upper bound already ends the repeat, so it needs no empty check. A class with
        // one range has 13 words: {0,4} gives 52 and is unrolled, {0,5} gives 65 and is counted.
        if (size_t(upper) * size > ExpandLimitWords) {
            emitCountedRepeat(body, lower, upper, node->greedy, false);
            return;
        }
        for (int i = 0; i < lower; ++i)
            emit(body);
        if (upper == lower)
            return;
        // Each optional copy can leave for the common end, so a later copy is tried only after the
        // earlier ones matched. a{1,3} puts "a" at 0, 5 and 10, with Push ops at 3 and 8 that both
        // hold 13. The lazy form pushes the body and jumps to the end, so leaving is tried first.
        std::vector<size_t> ends;
        for (int i = lower; i < upper; ++i) {
            if (node->greedy) {
                emitOp(PatternOp::Push);
                ends.push_back(emitPlaceholder());
                emit(body);
            } else {
                emitOp(PatternOp::Push);
                const size_t bodyAt = emitPlaceholder();
                emitOp(PatternOp::Jump);
                ends.push_back(emitPlaceholder());
                patch(bodyAt, here());
                emit(body);
            }
        }
        for (size_t at : ends)
            patch(at, here());
    }

    void emitEmptyCheckStart(int id)
    {
        emitOp(PatternOp::EmptyCheckStart);
        emitWord(uint32_t(id));
    }

    // Returns the operand for the way out after an iteration that consumed nothing; the caller
    // must patch it to the loop's end. Bodies with captures get the memory variant, since an empty
    // iteration can still change a group. Counted repeats pass uncounted as false, so they are
    // never marked as settling.
    size_t emitEmptyCheckEnd(int id, const PatternNode* body, bool uncounted)
    {
        const bool memory = holdsCapture(body);
        emitOp(memory ? PatternOp::EmptyCheckEndMemory : PatternOp::EmptyCheckEnd);
        emitWord(uint32_t(id));
        if (memory) {
            if (program_.emptyLoopSettles.size() <= size_t(id))
                program_.emptyLoopSettles.resize(size_t(id) + 1, 0);
            program_.emptyLoopSettles[size_t(id)] = uncounted && settlesOnEmptyGroup(body);
        }
        return emitPlaceholder();
    }

    // Whether nothing in a node reads or sets captures, the keep position or calls: all it can
    // do to the match state besides moving is what its enclosing group records.
    static bool leavesCapturesAlone(const PatternNode* node)
    {
        switch (node->type) {
        case PatternNodeType::BackRef:
        case PatternNodeType::Call:
            return false;
        case PatternNodeType::Anchor:
            return node->anchor != AnchorType::Keep;
        case PatternNodeType::Group:
            if (node->group == GroupType::Capture || node->group == GroupType::Condition)
                return false;
            break;
        default:
            break;
        }
        for (const PatternNodePtr& child : node->children)
            if (!leavesCapturesAlone(child.get()))
                return false;
        return true;
    }

    // A loop body that is one capture group around text that leaves captures alone: an empty
    // iteration that only set that group gains nothing by looping on, since every later
    // iteration sets the group again and finds the states that the iterations tried before
    // the empty one have already found. Such a loop ends after it.
    static bool settlesOnEmptyGroup(const PatternNode* body)
    {
        return body->type == PatternNodeType::Group && body->group == GroupType::Capture
            && !body->called && !body->recursive && leavesCapturesAlone(body->child());
    }

    // body* (firstMandatory false) or body+ (true), greedy or lazy.
    void emitStarLoop(const PatternNode* body, bool firstMandatory, bool greedy, bool mayBeEmpty)
    {
        // The id is taken before the body is emitted, so nested loops get ids of their own.
        const int id = mayBeEmpty ? program_.emptyCheckCount++ : -1;
        if (greedy) {
            size_t enterBody = 0;
            if (firstMandatory) {
                // The first pass jumps over the Push, so it has no way out without the body. For
                // a+ from 0: Jump 4, Push 9 at 2, "a" at 4, Jump 2 at 7, exit at 9. The empty
                // check starts behind the entry point and so covers the first pass as well.
                emitOp(PatternOp::Jump);
                enterBody = emitPlaceholder();
            }
            const uint32_t loop = here();
            emitOp(PatternOp::Push);
            const size_t exit = emitPlaceholder();
            if (firstMandatory)
                patch(enterBody, here());
            size_t emptyExit = 0;
            if (mayBeEmpty)
                emitEmptyCheckStart(id);
            emit(body);
            if (mayBeEmpty)
                emptyExit = emitEmptyCheckEnd(id, body, true);
            emitOp(PatternOp::Jump);
            emitWord(loop);
            patch(exit, here());
            if (mayBeEmpty)
                patch(emptyExit, here());
            return;
        }
        size_t toPush = 0;
        // The lazy loop has its Push at the bottom: falling through leaves the loop, and
        // backtracking enters the body again. For a*? from 0: Jump 5, "a" at 2, Push 2 at 5, exit
        // at 7. The mandatory form drops the Jump and runs straight into the body.
        if (!firstMandatory) {
            emitOp(PatternOp::Jump);
            toPush = emitPlaceholder();
        }
        const uint32_t bodyAt = here();
        size_t emptyExit = 0;
        if (mayBeEmpty)
            emitEmptyCheckStart(id);
        emit(body);
        if (mayBeEmpty)
            emptyExit = emitEmptyCheckEnd(id, body, true);
        if (!firstMandatory)
            patch(toPush, here());
        emitOp(PatternOp::Push);
        emitWord(bodyAt);
        if (mayBeEmpty)
            patch(emptyExit, here());
    }

    void emitCountedRepeat(const PatternNode* body, int lower, int upper, bool greedy, bool mayBeEmpty)
    {
        const int id = int(program_.repeats.size());
        // The id is the index of this entry, so it must be added before the body, whose own
        // repeats take the following ids.
        program_.repeats.push_back(PatternRepeatRange{lower, upper});
        emitOp(greedy ? PatternOp::RepeatStart : PatternOp::RepeatStartLazy);
        emitWord(uint32_t(id));
        const size_t exit = emitPlaceholder();
        const int emptyId = mayBeEmpty ? program_.emptyCheckCount++ : -1;
        size_t emptyExit = 0;
        if (mayBeEmpty)
            emitEmptyCheckStart(emptyId);
        emit(body);
        if (mayBeEmpty)
            emptyExit = emitEmptyCheckEnd(emptyId, body, false);
        emitOp(greedy ? PatternOp::RepeatInc : PatternOp::RepeatIncLazy);
        emitWord(uint32_t(id));
        patch(exit, here());
        // An empty iteration leaves the repeat past RepeatInc even below the lower bound, since
        // the iterations still owed could match empty as well.
        if (mayBeEmpty)
            patch(emptyExit, here());
    }

    void emit(const PatternNode* node)
    {
        switch (node->type) {
        case PatternNodeType::Empty:
            return;
        case PatternNodeType::String:
            emitString(node);
            return;
        case PatternNodeType::Class:
            emitClass(node->set, node->negated);
            return;
        case PatternNodeType::AnyChar:
            emitOp(node->dotAll ? PatternOp::AnyCharDotAll : PatternOp::AnyChar);
            return;
        case PatternNodeType::Anchor:
            emitAnchor(node);
            return;
        case PatternNodeType::BackRef: {
            emitOp(PatternOp::BackRef);
            uint32_t flags = 0;
            if (node->ignoreCase)
                flags |= PatternBackRefFlag::IgnoreCase;
            if (node->hasLevel)
                flags |= PatternBackRefFlag::WithLevel;
            emitWord(flags);
            // The level is written even when the flag says it is unused, so the reference count
            // stays at a fixed place.
            emitWord(uint32_t(node->level));
            emitWord(uint32_t(node->refs.size()));
            for (int ref : node->refs)
                emitWord(uint32_t(ref));
            return;
        }
        case PatternNodeType::Call:
            emitCall(node->callTarget);
            return;
        case PatternNodeType::Quantifier:
            emitQuantifier(node);
            return;
        case PatternNodeType::Group:
            emitGroup(node);
            return;
        case PatternNodeType::Concat:
            for (const PatternNodePtr& child : node->children)
                emit(child.get());
            return;
        case PatternNodeType::Alternation:
            emitAlternation(node);
            return;
        }
    }
};

} // namespace

// Only the caller's own options are checked for the conflict, and on failure effective is left
// untouched. NegateSingleLine removes SingleLine after the merge, so it also cancels one that
// comes from the syntax defaults.
bool effectivePatternOptions(RegexOptions options, const RegexSyntax& syntax,
                             RegexOptions& effective, PatternFailure& failure)
{
    if ((options & RegexOption::DontCaptureGroup) != 0 && (options & RegexOption::CaptureGroup) != 0) {
        failure.code = PatternError::InvalidCombinationOfOptions;
        return false;
    }
    effective = options | syntax.options;
    if ((options & RegexOption::NegateSingleLine) != 0)
        effective &= ~RegexOption::SingleLine;
    return true;
}

// Expects an analysed tree, with call targets and look-behind lengths filled in, and a program
// whose options and caseFoldFlag are already set.
void generatePatternCode(const ParsedPattern& pattern, const CallbackEncoding& encoding,
                         PatternProgram& program)
{
    CodeGenerator generator(pattern, encoding, program);
    generator.run();
}

// The program keeps pointers to the encoding and the syntax, so both must outlive it, while the
// pattern text is copied. Running out of memory is reported as an ordinary failure; other
// exceptions pass through to the caller.
std::unique_ptr<PatternProgram> compilePatternProgram(const uint8_t* begin, const uint8_t* end,
                                                      RegexOptions options,
                                                      const CallbackEncoding& encoding,
                                                      const RegexSyntax& syntax,
                                                      PatternFailure& failure)
{
    RegexOptions effective = 0;
    if (!effectivePatternOptions(options, syntax, effective, failure))
        return nullptr;
    try {
        ParsedPattern parsed;
        if (!parsePattern(begin, end, effective, syntax, encoding, parsed, failure))
            return nullptr;
        if (!analyzePattern(parsed, syntax, encoding, failure))
            return nullptr;
        auto program = std::make_unique<PatternProgram>();
        program->options = effective;
        program->syntax = &syntax;
        if (end > begin)
            program->patternText.assign(reinterpret_cast<const char*>(begin), size_t(end - begin));
        program->encoding = &encoding;
        program->caseFoldFlag = INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR;
        // Read after the analysis, because that step may renumber captures when named groups
        // switch plain ones off.
        program->groupCount = parsed.groupCount;
        for (const PatternGroupName& name : parsed.names)
            program->names.push_back(PatternProgramName{name.name, name.groups});
        generatePatternCode(parsed, encoding, *program);
        computePatternOptimization(parsed, encoding, *program);
        return program;
    } catch (const std::bad_alloc&) {
        failure.code = PatternError::Memory;
        return nullptr;
    }
}
