/*
 * Runs a compiled PatternProgram against a subject read through callbacks, as a backtracking
 * interpreter over 32-bit code words. onig_match_cb sets up the limits, the region and the
 * preceding character, then match_at_cb executes the program from one start position. Choices and
 * overwritten state go onto one explicit stack; a failing instruction pops it, undoing captures,
 * counters and the kept start until it reaches an entry to resume from. Captures live in the cells
 * of MatchArguments, which also carries the stack, the step budget and the longest match so far,
 * so these outlast a single match_at_cb call.
 */
#include "regex/PatternMatcher.h"

#include "regex/CallbackEncoding.h"
#include "regex/MatchAnchors.h"
#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"

#include <cstdlib>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "string operands are read as the bytes of little-endian words"
#endif

namespace {

// prev not known yet: computed from the subject when an anchor needs it.
constexpr int64_t UnknownPrev = -2;

// The bytes of the string operand whose length word is at `pc`.
inline const uint8_t* operandBytes(const uint32_t* code, size_t pc)
{
    // Skips the length word, so the result points at the first byte of the string, packed four to
    // a word.
    return reinterpret_cast<const uint8_t*>(code + pc + 1);
}

// Words taken by a string instruction: opcode, length, then the bytes rounded up to whole words. A
// string of 5 bytes gives 2 + (5 + 3) / 4 = 4 words, and an empty one gives 2.
inline size_t stringInstructionSize(uint32_t length)
{
    return 2 + (size_t(length) + 3) / 4;
}

// Whether code lies in one of the `count` sorted inclusive ranges at `ranges`.
bool inRanges(const uint32_t* ranges, uint32_t count, OnigCodePoint code)
{
    // Binary search for the first range whose upper bound is not below code; one comparison with
    // its lower bound then decides. With ranges 0x100-0x17F and 0x400-0x4FF, code 0x200 settles on
    // the second range and is rejected because it lies below 0x400. The search relies on the
    // ranges being sorted and disjoint; with count 0 it reads nothing.
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        const uint32_t middle = (low + high) / 2;
        if (code > ranges[2 * middle + 1])
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && code >= ranges[2 * low];
}

// Undoes what an entry recorded when backtracking removes it.
inline void undoEntry(const MatchStackEntry& entry, int64_t* cells, int64_t* repeatTop,
                      int64_t& keep, MatchStackEntry* stack)
{
    // Entries have to be undone from the newest down, because each one holds the values that were
    // current just before it was pushed. Skipping one would leave a capture or counter from an
    // abandoned path.
    switch (entry.kind) {
    case MatchStackKind::MemStart:
    case MatchStackKind::MemEnd:
        // Start and end are restored together, since a group entry saves both cells even when its
        // instruction changes just one of them.
        cells[2 * entry.word] = entry.a;
        cells[2 * entry.word + 1] = entry.b;
        break;
    case MatchStackKind::Keep:
        keep = entry.a;
        break;
    case MatchStackKind::Repeat:
        repeatTop[entry.word] = entry.b;
        break;
    case MatchStackKind::RepeatInc:
        // b is the stack index of the Repeat entry that holds the counter. That entry was pushed
        // earlier, so it still lies below this one and the index is valid.
        stack[entry.b].a--;
        break;
    default:
        break;
    }
}

// Turns the ways back above the newest entry of `barrier` (and that entry) into Void entries:
// an atomic group or a look-ahead that matched is not re-entered. What the entries would undo
// stays recorded. Returns the barrier entry, or null.
const MatchStackEntry* cutAlternatives(MatchStackEntry* stack, size_t top, MatchStackKind barrier)
{
    // Entries that carry saved captures or counters are left alone, so a later failure outside the
    // group still restores them. Closed inner barriers are already Void, which makes the first
    // barrier found the innermost open one. The returned pointer refers into the stack and has to
    // be used before the next push, which may move the storage.
    for (size_t k = top; k-- > 0;) {
        MatchStackEntry& entry = stack[k];
        if (entry.kind == MatchStackKind::Alt || entry.kind == MatchStackKind::NegLook) {
            entry.kind = MatchStackKind::Void;
        } else if (entry.kind == barrier) {
            entry.kind = MatchStackKind::Void;
            return &entry;
        }
    }
    return nullptr;
}

// Index of the newest entry of `kind` with `word` that belongs to the current call level
// (entries of bodies that were called and have returned are skipped), or -1.
int64_t findAtCallLevel(const MatchStackEntry* stack, size_t top, MatchStackKind kind, uint32_t word)
{
    // Walking down, a Return is met before the CallFrame it belongs to, so level counts finished
    // calls still to be skipped. A CallFrame at level 0 is the start of the running call: the
    // search stops there, and a recursive body does not pick up its caller's loop entry with the
    // same id.
    int level = 0;
    for (size_t k = top; k-- > 0;) {
        const MatchStackEntry& entry = stack[k];
        if (entry.kind == MatchStackKind::Return) {
            ++level;
        } else if (entry.kind == MatchStackKind::CallFrame) {
            if (level == 0)
                return -1;
            --level;
        } else if (level == 0 && entry.kind == kind && entry.word == word) {
            return int64_t(k);
        }
    }
    return -1;
}

// The start entry of the innermost open level of a recursive group.
int64_t findOpenGroupStart(const MatchStackEntry* stack, size_t top, uint32_t group)
{
    // Pairs ends with starts like brackets. For the entries start, start, end of one group, the
    // end raises level to 1, the second start lowers it to 0, and the first start is the open one.
    // The caller must search before pushing its own MemEnd, or that entry would be counted as a
    // finished level.
    int level = 0;
    for (size_t k = top; k-- > 0;) {
        const MatchStackEntry& entry = stack[k];
        if (entry.word != group)
            continue;
        if (entry.kind == MatchStackKind::MemEnd) {
            ++level;
        } else if (entry.kind == MatchStackKind::MemStart) {
            if (level == 0)
                return int64_t(k);
            --level;
        }
    }
    return -1;
}

// How an iteration that began at entry `check` and consumed nothing stands with its captures,
// judged by the value each group had before the iteration first set it: a group that had not
// matched, or held non-empty text, counts as progress (1: go on looping); a group that was
// already empty at another position makes the iteration fail (-1), since repeating it could
// only move that empty capture; otherwise the loop ends (0).
int emptyIterationVerdict(const MatchStackEntry* stack, size_t check, size_t top, int64_t s)
{
    // In a MemStart entry a and b are the group's earlier start and end. With s = 5, an earlier
    // capture 2 to 5 gives 1, an empty one at 3 gives -1, and an empty one at 5 leaves 0. The scan
    // goes on after a -1 because a later entry showing progress takes precedence.
    int verdict = 0;
    for (size_t k = check + 1; k < top; ++k) {
        const MatchStackEntry& entry = stack[k];
        if (entry.kind != MatchStackKind::MemStart)
            continue;
        if (entry.b < 0 || entry.a != entry.b)
            return 1;
        if (entry.b != s)
            verdict = -1;
    }
    return verdict;
}

// Builds the capture history below `node` from the group entries of the stack (the library's
// walk): returns 0 at the end of `node`'s group, 1 at the end of the stack, or an error.
int buildHistory(OnigCaptureTreeNode64* node, const MatchStackEntry* stack, size_t& k, size_t top,
                 uint32_t historyGroups)
{
    // k is shared with the recursive calls, so each entry is visited once. A nested call stops
    // with k on the MemEnd that closed its node, and the caller steps over it.
    while (k < top) {
        const MatchStackEntry& entry = stack[k];
        if (entry.kind == MatchStackKind::MemStart) {
            const uint32_t group = entry.word;
            // The history mask has 32 bits, so the range test has to come before the shift:
            // shifting a 32-bit value by 32 or more is undefined.
            if (group < 32 && (historyGroups & (1u << group)) != 0) {
                OnigCaptureTreeNode64* child = onig_capture_tree64_new();
                if (!child)
                    return ONIGERR_MEMORY;
                child->group = int32_t(group);
                child->beg = entry.c;
                // Until the append succeeds the child belongs to this function and is freed here
                // on failure. Afterwards it hangs in the tree, so the later error return leaves it
                // alone.
                if (onig_capture_tree64_append(node, child) != 0) {
                    onig_capture_tree64_free(child);
                    return ONIGERR_MEMORY;
                }
                ++k;
                const int r = buildHistory(child, stack, k, top, historyGroups);
                if (r < 0)
                    return r;
                if (k < top)
                    child->end = stack[k].c;
            }
        } else if (entry.kind == MatchStackKind::MemEnd && int32_t(entry.word) == node->group) {
            node->end = entry.c;
            return 0;
        }
        ++k;
    }
    return 1;
}

// The subject and the encoding as the executor's hot paths use them.
struct SubjectAccess {
    // Flags derived once per match, so that common characters are handled without a call into the
    // encoding.
    const MatchSubject* subject;
    SubjectReadByte read;
    void* userData;
    const CallbackEncoding* enc;
    int64_t end;
    bool singleByte;
    bool asciiCompatible; // a lead byte below 0x80 is a one-byte character with that code
    bool unicode;
    bool crlf;

    // One indirect call per byte, with no bounds check here: callers compare the position with end
    // first.
    uint8_t byte(int64_t p) const { return read(p, userData); }

    // Length of the character at p whose first byte is `lead`.
    int length(int64_t p, uint8_t lead) const
    {
        if (singleByte || (asciiCompatible && lead < 0x80))
            return 1;
        return enc->mbc_enc_len_cb(subject, p);
    }

    OnigCodePoint code(int64_t p, uint8_t lead) const
    {
        // The code of a one-byte character is its lead byte; other characters are decoded by the
        // encoding. Callers first check that the whole character lies before end.
        if (singleByte || (asciiCompatible && lead < 0x80))
            return lead;
        return enc->mbc_to_code_cb(subject, p, end);
    }

    // A line terminator begins at p (the terminator test with checkPrevious cleared).
    bool newline(int64_t p, uint8_t lead, const AnchorContext& anchors) const
    {
        // A line feed ends a line in either mode. Vertical tab, form feed and carriage return do
        // so just for Unicode encodings; elsewhere a carriage return counts only with the CRLF
        // option and a line feed right behind it, before end.
        if (asciiCompatible && lead < 0x80) {
            if (lead == 0x0A)
                return true;
            if (unicode)
                return lead >= 0x0B && lead <= 0x0D;
            return crlf && lead == 0x0D && p + 1 < end && byte(p + 1) == 0x0A;
        }
        if (singleByte)
            return false;
        return anchors.newlineAt(p, false);
    }
};

// Writes the current path's result to the region. It has to run while the stack still holds that
// path, because the capture history is rebuilt from the group entries. Returns 0, or a negative
// error when a history node can't be allocated.
int fillRegion(OnigRegion64* region, const PatternProgram& program, const int64_t* cells,
               int64_t keep, int64_t s, const MatchStackEntry* stack, size_t top)
{
    const int32_t slots = region->num_regs < region->allocated ? region->num_regs : region->allocated;
    if (slots > 0) {
        // The kept start can lie behind the end when it was set inside a look-ahead: kept at 5
        // with s put back to 3, the match is reported as 3 to 3 instead of running backwards.
        region->beg[0] = keep > s ? s : keep;
        region->end[0] = s;
    }
    for (int32_t group = 1; group < slots; ++group) {
        // A group counts as matched only when both cells are set; one that was opened but has no
        // end is reported as -1, -1. Slots beyond the pattern's groups get the same values.
        const bool matched = group <= program.groupCount && cells[2 * group] >= 0
            && cells[2 * group + 1] >= 0;
        region->beg[group] = matched ? cells[2 * group] : -1;
        region->end[group] = matched ? cells[2 * group + 1] : -1;
    }
    if (program.captureHistory == 0)
        return 0;
    OnigCaptureTreeNode64* root = region->history_root;
    // The root is kept in the region and reused by later matches; clearing it first drops the
    // nodes of an earlier result.
    if (!root) {
        root = onig_capture_tree64_new();
        if (!root)
            return ONIGERR_MEMORY;
        region->history_root = root;
    } else {
        onig_capture_tree64_clear(root);
    }
    root->group = 0;
    root->beg = keep > s ? s : keep;
    root->end = s;
    size_t k = 0;
    const int r = buildHistory(root, stack, k, top, program.captureHistory);
    // buildHistory gives 1 when it reaches the top of the stack, the normal end for the root, so
    // only negative values are passed on.
    return r < 0 ? r : 0;
}

} // namespace

MatchArguments::MatchArguments(RegexOptions searchOptions, OnigRegion64* matchRegion, int64_t beginPosition)
    : options(searchOptions), region(matchRegion), gpos(beginPosition)
{
}

MatchArguments::~MatchArguments()
{
    // Small programs use the array inside the object, which must not be passed to free; just a
    // block obtained by prepare is released.
    if (cells != inlineCells_)
        std::free(cells);
}

// Loads the subject's cancel flag and step budget before matching starts. A budget of 0 or less
// becomes -1, which pace treats as unlimited.
void MatchArguments::limitBy(const MatchSubject& subject)
{
    cancel = subject.cancel;
    budgetLeft = subject.stepBudget > 0 ? subject.stepBudget : -1;
    granted = 0;
    countdown = 0; // the first step looks at the flag
}

// Called when the granted steps are used up, so the flag and the budget are checked once per batch
// and not at each push. Grants the next batch through steps and returns 0, or returns the reason
// to stop.
int64_t MatchArguments::pace(int64_t& steps)
{
    if (cancel && cancel->load(std::memory_order_relaxed) != 0)
        return MatchCancelled;
    if (budgetLeft >= 0) {
        // The previous grant is charged here, after it was used; the first call charges 0. With a
        // budget of 10 and a larger check interval, 10 pushes are granted, and the eleventh comes
        // back here, finds 0 left and stops the match.
        budgetLeft -= granted;
        if (budgetLeft <= 0)
            return MatchStepBudgetOver;
    }
    // The last batch is cut to what remains, so the budget isn't overrun by up to a whole
    // interval.
    granted = budgetLeft >= 0 && budgetLeft < MatchCheckInterval ? budgetLeft : MatchCheckInterval;
    steps = granted;
    return 0;
}

std::string matchErrorText(int64_t result)
{
    // Lengths and a plain mismatch are ordinary outcomes, not errors, and give an empty text.
    if (result >= ONIG_MISMATCH)
        return std::string();
    // Handled before the library is asked, because this result gets its wording here.
    if (result == MatchStepBudgetOver)
        return "pattern too complex";
    OnigUChar buffer[ONIG_MAX_ERROR_MESSAGE_LEN + 1] = {};
    const int length = onig_error_code_to_str(buffer, int(result));
    return std::string(reinterpret_cast<const char*>(buffer), length > 0 ? size_t(length) : 0);
}

// Makes room for the cells: a start and end pair for each group including group 0, then one cell
// per repeat. Three groups and two repeats need 2 * 4 + 2 = 10 cells, the repeats in cells 8 and
// 9. The contents aren't initialised or carried over; match_at_cb fills them before use.
int MatchArguments::prepare(const PatternProgram& program)
{
    const size_t wanted = 2 * (size_t(program.groupCount) + 1) + program.repeats.size();
    if (wanted <= cellCapacity_)
        return 0;
    // The new block is obtained before the old one is released, so a failed allocation leaves the
    // arguments usable with their former capacity.
    auto* heap = static_cast<int64_t*>(std::malloc(wanted * sizeof(int64_t)));
    if (!heap)
        return ONIGERR_MEMORY;
    if (cells != inlineCells_)
        std::free(cells);
    cells = heap;
    cellCapacity_ = wanted;
    return 0;
}

// Pushes one stack entry and counts it as a step. The second decrement charges the push that
// triggered the check: a grant of 3 covers exactly 3 pushes. Growing may move the stack, so stk is
// reloaded, and references to entries taken before a push must not be used after it. Cancellation,
// an exhausted budget and a failed growth leave through finish with their code in result.
#define VELM_PUSH(kind_, word_, a_, b_, c_)                                                      \
    do {                                                                                       \
        if (--countdown < 0) {                                                                 \
            const int64_t stopped_ = arguments.pace(countdown);                                \
            if (stopped_ != 0) {                                                               \
                result = stopped_;                                                             \
                goto finish;                                                                   \
            }                                                                                  \
            --countdown;                                                                       \
        }                                                                                      \
        if (sp == capacity) {                                                                  \
            const int grown_ = stack.grow(sp);                                                 \
            if (grown_ != 0) {                                                                 \
                result = grown_;                                                               \
                goto finish;                                                                   \
            }                                                                                  \
            stk = stack.data();                                                                \
            capacity = stack.capacity();                                                       \
        }                                                                                      \
        stk[sp++] = MatchStackEntry{MatchStackKind::kind_, uint32_t(word_), int64_t(a_),       \
                                    int64_t(b_), int64_t(c_)};                                 \
    } while (0)

// Tries the program at sstart alone and returns the match length, ONIG_MISMATCH or a negative
// error. prevHead is the head of the character before sstart. The length is counted from sstart
// even if the kept start moved, which shows just in the region. The same arguments can serve
// several starts: cells are reset here, while the budget and the best length carry on.
int64_t match_at_cb(const MatchSubject* subject, const PatternProgram* reg, int64_t end, int64_t sstart,
                    int64_t prevHead, MatchArguments& arguments)
{
    const uint32_t* const code = reg->code.data();
    const CallbackEncoding* const enc = reg->encoding;
    const bool crlf = (reg->options & RegexOption::NewlineCrLf) != 0;
    const bool findLongest = (reg->options & RegexOption::FindLongest) != 0;
    const bool findNotEmpty = (reg->options & RegexOption::FindNotEmpty) != 0;
    const SubjectAccess in{subject,
                           subject->readByte,
                           subject->userData,
                           enc,
                           end,
                           enc->max_enc_len == 1,
                           enc->min_enc_len == 1,
                           enc->isUnicode(),
                           crlf};
    const AnchorContext anchors{subject, enc, end, crlf, arguments.options};
    const OnigCaseFoldType foldFlag = reg->caseFoldFlag;
    OnigRegion64* const region = arguments.region;

    const int prepared = arguments.prepare(*reg);
    if (prepared != 0)
        return prepared;
    const int groupCount = reg->groupCount;
    int64_t* const cells = arguments.cells;
    // The repeat cells follow the group pairs; each holds the stack index of the newest Repeat
    // entry for its id, or -1.
    int64_t* const repeatTop = cells + 2 * (size_t(groupCount) + 1);
    const size_t cellCount = 2 * (size_t(groupCount) + 1) + reg->repeats.size();
    // -1 means unset for captures and for repeats alike. The reset is needed at each start because
    // the cells still hold whatever the previous attempt left.
    for (size_t i = 0; i < cellCount; ++i)
        cells[i] = -1;

    MatchStack& stack = arguments.stack;
    MatchStackEntry* stk = stack.data();
    size_t capacity = stack.capacity();
    size_t sp = 0;

    int64_t s = sstart;
    int64_t prev = prevHead;
    int64_t keep = sstart;
    int64_t best = ONIG_MISMATCH;
    int64_t result = ONIG_MISMATCH;
    size_t pc = 0;
    // Until a subexpression call runs, the newest Repeat entry of an id is the one in
    // repeatTop; afterwards repeats are found by their call level.
    bool callsSeen = false;
    // Kept in a local for the push macro; finish writes it back so that the next attempt continues
    // the same grant.
    int64_t countdown = arguments.countdown;

    for (;;) {
        const uint32_t op = code[pc];
        switch (PatternOp(op)) {
        case PatternOp::End: {
            // An empty match is treated as a failure, which sends the matcher to the remaining
            // alternatives in search of a non-empty one.
            if (findNotEmpty && s == sstart)
                goto fail;
            const int64_t length = s - sstart;
            // best starts at ONIG_MISMATCH, so an empty match of length 0 still counts as an
            // improvement.
            if (length > best) {
                bool record = true;
                if (findLongest) {
                    // bestLength spans start positions. If an earlier start reached 4, a match of
                    // 4 here isn't recorded and the earlier one stands; without a longer path this
                    // start reports a mismatch.
                    if (length > arguments.bestLength) {
                        arguments.bestLength = length;
                        arguments.bestStart = sstart;
                    } else {
                        record = false;
                    }
                }
                if (record) {
                    best = length;
                    if (region) {
                        const int r = fillRegion(region, *reg, cells, keep, s, stk, sp);
                        if (r != 0) {
                            result = r;
                            goto finish;
                        }
                    }
                }
            }
            if (findLongest && s < end)
                goto fail; // a longer match may lie on another path
            result = best;
            goto finish;
        }

        case PatternOp::Exact: {
            const uint32_t length = code[pc + 1];
            // Compared as a distance from s, so that no byte at or beyond end is read.
            if (int64_t(length) > end - s)
                goto fail;
            const uint8_t* bytes = operandBytes(code, pc + 1);
            for (uint32_t i = 0; i < length; ++i)
                if (in.byte(s + int64_t(i)) != bytes[i])
                    goto fail;
            if (length > 0) {
                s += length;
                // With one-byte characters the previous head is just s - 1. Otherwise finding it
                // means looking back through the text, which is put off until an anchor asks.
                prev = in.singleByte ? s - 1 : UnknownPrev;
            }
            pc += stringInstructionSize(length);
            continue;
        }

        case PatternOp::ExactIgnoreCase: {
            const uint32_t length = code[pc + 1];
            const uint8_t* bytes = operandBytes(code, pc + 1);
            uint32_t matched = 0;
            while (matched < length) {
                // Checked for each character and not once for the string, because the folded
                // length in the operand can differ from the number of subject bytes consumed.
                if (s >= end)
                    goto fail;
                const int64_t head = s;
                const uint8_t lead = in.byte(s);
                if (in.unicode && in.asciiCompatible && lead < 0x80) {
                    // ASCII letters in Unicode text are folded here without a call: 'K', 0x4B,
                    // becomes 0x6B. The comparison expects the operand to hold folded text.
                    const uint8_t folded = lead >= 'A' && lead <= 'Z' ? uint8_t(lead + 32) : lead;
                    if (folded != bytes[matched])
                        goto fail;
                    ++matched;
                    ++s;
                } else {
                    OnigUChar folded[ONIGENC_MBC_CASE_FOLD_MAXLEN];
                    // The callback moves s past the character and writes its fold, which can be
                    // longer than one character: where the fold flags allow it, a sharp s folds to
                    // "ss" and matches two operand letters at once.
                    const int n = enc->mbc_case_fold_cb(subject, foldFlag, &s, end, folded);
                    // The character must lie before end and its fold must end inside the string.
                    if (s > end || n < 0 || uint32_t(n) > length - matched
                        || std::memcmp(folded, bytes + matched, size_t(n)) != 0)
                        goto fail;
                    matched += uint32_t(n);
                }
                prev = head;
            }
            pc += stringInstructionSize(length);
            continue;
        }

        case PatternOp::Class: {
            if (s >= end)
                goto fail;
            const uint32_t flags = code[pc + 1];
            const uint32_t count = code[pc + 2];
            const uint8_t lead = in.byte(s);
            const int length = in.length(s, lead);
            if (length > end - s)
                goto fail;
            const OnigCodePoint c = in.code(s, lead);
            // Codes below 256 are looked up in a bitmap of eight words, larger ones in the ranges
            // after it. Code 65 is bit 1 of bitmap word 2, at pc + 5. Ranges start at pc + 11,
            // behind opcode, flags, count and bitmap.
            bool member = c < 256 ? ((code[pc + 3 + c / 32] >> (c % 32)) & 1u) != 0
                                  : inRanges(code + pc + 11, count, c);
            // Flag bit 0 negates the class, after the lookup, so it covers bitmap and ranges
            // alike. End of text has failed already: a negated class still needs a character.
            if ((flags & 1u) != 0)
                member = !member;
            if (!member)
                goto fail;
            prev = s;
            s += length;
            pc += 11 + 2 * size_t(count);
            continue;
        }

        case PatternOp::AnyChar:
        case PatternOp::AnyCharDotAll: {
            if (s >= end)
                goto fail;
            const uint8_t lead = in.byte(s);
            const int length = in.length(s, lead);
            // A character cut off by end doesn't match, even though its first byte is inside.
            if (length > end - s)
                goto fail;
            if (PatternOp(op) == PatternOp::AnyChar && in.newline(s, lead, anchors))
                goto fail;
            prev = s;
            s += length;
            ++pc;
            continue;
        }

        case PatternOp::AnyCharStar:
        case PatternOp::AnyCharDotAllStar: {
            const bool dotAll = PatternOp(op) == PatternOp::AnyCharDotAllStar;
            const size_t next = pc + 1;
            // Only positions where the exact string that follows can begin are worth a way back.
            int peek = -1;
            // For "xfyf" followed by the string "f", ways back are stored at 1 and 3 only. The
            // loop runs on to 4, where the string fails, and then 3 is tried before 1. An empty
            // string has no first byte to filter by.
            if (PatternOp(code[next]) == PatternOp::Exact && code[next + 1] > 0)
                peek = operandBytes(code, next + 1)[0];
            while (s < end) {
                const uint8_t lead = in.byte(s);
                const int length = in.length(s, lead);
                if (length > end - s || (!dotAll && in.newline(s, lead, anchors)))
                    break;
                // Stored before the character is consumed, so that the longest run is tried first
                // and backtracking gives back one candidate position at a time. The final position
                // needs no entry, as matching continues there directly.
                if (peek < 0 || lead == peek)
                    VELM_PUSH(Alt, next, s, prev, 0);
                prev = s;
                s += length;
            }
            pc = next;
            continue;
        }

        case PatternOp::BeginBuf:
            if (s != 0)
                goto fail;
            ++pc;
            continue;
        case PatternOp::EndBuf:
            if (s != end)
                goto fail;
            ++pc;
            continue;
        case PatternOp::SemiEndBuf:
            if (!anchors.semiEndBuf(s))
                goto fail;
            ++pc;
            continue;
        case PatternOp::BeginLine:
            // Resolved at most once per position: the result stays in prev until s moves in a way
            // that makes it unknown again.
            if (prev == UnknownPrev)
                prev = anchors.previousHead(s);
            if (!anchors.beginLine(s, prev))
                goto fail;
            ++pc;
            continue;
        case PatternOp::EndLine:
            if (!anchors.endLine(s))
                goto fail;
            ++pc;
            continue;
        case PatternOp::BeginPosition:
            // Compared with the fixed position in the arguments, not with sstart, so the two may
            // differ.
            if (s != arguments.gpos)
                goto fail;
            ++pc;
            continue;
        case PatternOp::WordBound:
        case PatternOp::NotWordBound:
        case PatternOp::AsciiWordBound:
        case PatternOp::AsciiNotWordBound: {
            if (prev == UnknownPrev)
                prev = anchors.previousHead(s);
            const bool ascii = PatternOp(op) == PatternOp::AsciiWordBound
                || PatternOp(op) == PatternOp::AsciiNotWordBound;
            const bool wanted = PatternOp(op) == PatternOp::WordBound || PatternOp(op) == PatternOp::AsciiWordBound;
            // One test serves four opcodes: the negated forms succeed when no boundary is found,
            // the ASCII forms pass the flag that selects the ASCII notion of a word.
            if (anchors.wordBound(s, prev, ascii) != wanted)
                goto fail;
            ++pc;
            continue;
        }
        case PatternOp::WholeWordBegin:
        case PatternOp::WholeWordEnd: {
            if (prev == UnknownPrev)
                prev = anchors.previousHead(s);
            const bool ok = PatternOp(op) == PatternOp::WholeWordBegin ? anchors.wholeWordBegin(s, prev)
                                                                       : anchors.wholeWordEnd(s, prev);
            if (!ok)
                goto fail;
            ++pc;
            continue;
        }
        case PatternOp::Keep:
            // The old kept start goes onto the stack first, so that leaving this path by
            // backtracking brings it back.
            VELM_PUSH(Keep, 0, keep, 0, 0);
            keep = s;
            ++pc;
            continue;

        case PatternOp::MemoryStart: {
            const uint32_t group = code[pc + 1];
            // The entry saves the group's former pair for undoing and its new start in c. Capture
            // history, level back-references and recursive groups read that c later, when the
            // cells may already have been overwritten.
            VELM_PUSH(MemStart, group, cells[2 * group], cells[2 * group + 1], s);
            cells[2 * group] = s;
            // A referenced group has no end while it is being matched again.
            if ((code[pc + 2] & PatternMemoryFlag::Backtrack) != 0)
                cells[2 * group + 1] = -1;
            pc += 3;
            continue;
        }
        case PatternOp::MemoryEnd: {
            const uint32_t group = code[pc + 1];
            int64_t start = cells[2 * group];
            if ((code[pc + 2] & PatternMemoryFlag::Recursive) != 0) {
                // A nested level of the group has overwritten the start cell. If the group opened
                // at 0 and a nested level ran from 2 to 4, the cell says 2 when the outer level
                // closes at 5; the stack still gives 0. The search comes before the push below so
                // that this end isn't counted.
                const int64_t k = findOpenGroupStart(stk, sp, group);
                if (k >= 0)
                    start = stk[k].c;
            }
            VELM_PUSH(MemEnd, group, cells[2 * group], cells[2 * group + 1], s);
            cells[2 * group] = start;
            cells[2 * group + 1] = s;
            pc += 3;
            continue;
        }

        case PatternOp::BackRef: {
            const uint32_t flags = code[pc + 1];
            // The level is stored as a signed number: 0 is the current call, negative values reach
            // towards the callers.
            const int level = int(int32_t(code[pc + 2]));
            const uint32_t count = code[pc + 3];
            const uint32_t* groups = code + pc + 4;
            const bool ignoreCase = (flags & PatternBackRefFlag::IgnoreCase) != 0;
            // The text [from, from + length) repeated at s; on success s moves past it.
            auto repeatsAt = [&](int64_t from, int64_t length, int64_t& at) -> bool {
                // at is changed only on success, so a failed attempt leaves the caller's position
                // as it was.
                if (length < 0 || length > end - at)
                    return false;
                if (!ignoreCase) {
                    for (int64_t i = 0; i < length; ++i)
                        if (in.byte(from + i) != in.byte(at + i))
                            return false;
                    at += length;
                    return true;
                }
                const int64_t stop = from + length;
                int64_t p = at;
                // Both texts are folded one character at a time, and each call advances its own
                // position. The lengths are compared before the bytes, so a fold of different size
                // fails without comparing leftovers.
                while (from < stop) {
                    if (p >= end)
                        return false;
                    OnigUChar a[ONIGENC_MBC_CASE_FOLD_MAXLEN];
                    OnigUChar b[ONIGENC_MBC_CASE_FOLD_MAXLEN];
                    const int na = enc->mbc_case_fold_cb(subject, foldFlag, &from, end, a);
                    const int nb = enc->mbc_case_fold_cb(subject, foldFlag, &p, end, b);
                    if (na != nb || na < 0 || std::memcmp(a, b, size_t(na)) != 0)
                        return false;
                }
                if (p > end)
                    return false;
                at = p;
                return true;
            };
            const int64_t before = s;
            bool matched = false;
            if ((flags & PatternBackRefFlag::WithLevel) != 0) {
                // The captures made at the given call level: the newest end and the start before
                // it of a listed group, walking the stack down.
                int current = 0;
                // The walk meets an end before its start: a capture from 2 to 4 first sets
                // groupEnd to 4, then its start entry supplies 2, and the text 2 to 4 is compared
                // at s.
                int64_t groupEnd = -1;
                for (size_t k = sp; k-- > 0 && !matched;) {
                    const MatchStackEntry& entry = stk[k];
                    // Going down past a CallFrame leaves the running call for its caller, and
                    // passing a Return enters a call that has finished, hence the opposite signs.
                    if (entry.kind == MatchStackKind::CallFrame) {
                        --current;
                    } else if (entry.kind == MatchStackKind::Return) {
                        ++current;
                    } else if (current == level
                               && (entry.kind == MatchStackKind::MemStart || entry.kind == MatchStackKind::MemEnd)) {
                        bool listed = false;
                        for (uint32_t i = 0; i < count && !listed; ++i)
                            listed = groups[i] == entry.word;
                        if (!listed)
                            continue;
                        if (entry.kind == MatchStackKind::MemEnd) {
                            groupEnd = entry.c;
                        } else if (groupEnd >= 0) {
                            int64_t at = s;
                            // The first complete capture found decides: if its text isn't repeated
                            // here, the instruction fails without looking at older ones.
                            if (!repeatsAt(entry.c, groupEnd - entry.c, at))
                                goto fail;
                            s = at;
                            matched = true;
                        }
                    }
                }
            } else {
                // Several groups can be listed; they are tried in stored order and the first whose
                // text repeats at s wins. Groups that are unset or have no end are passed over,
                // and if none fits the reference fails.
                for (uint32_t i = 0; i < count && !matched; ++i) {
                    const uint32_t group = groups[i];
                    if (group == 0 || int(group) > groupCount)
                        continue;
                    const int64_t from = cells[2 * group];
                    const int64_t to = cells[2 * group + 1];
                    if (from < 0 || to < 0)
                        continue;
                    int64_t at = s;
                    if (repeatsAt(from, to - from, at)) {
                        s = at;
                        matched = true;
                    }
                }
            }
            if (!matched)
                goto fail;
            // A capture can be empty. Then s hasn't moved and the known previous head is still
            // right.
            if (s != before)
                prev = UnknownPrev;
            pc += 4 + size_t(count);
            continue;
        }

        case PatternOp::Fail:
            goto fail;
        case PatternOp::Jump:
            pc = code[pc + 1];
            continue;
        case PatternOp::Push:
            // Records the operand as the address to resume at and goes on with the next
            // instruction, so the branch that follows in the code has priority.
            VELM_PUSH(Alt, code[pc + 1], s, prev, 0);
            pc += 2;
            continue;
        case PatternOp::Pop:
            // Drops the newest entry without undoing it, so that entry must not carry saved
            // captures or counters: their old values would be lost.
            if (sp > 0)
                --sp;
            ++pc;
            continue;

        case PatternOp::AtomicStart:
            VELM_PUSH(AtomicBarrier, 0, 0, 0, 0);
            ++pc;
            continue;
        case PatternOp::AtomicEnd:
            // The choices made inside the group disappear, but what its captures replaced stays on
            // the stack for failures further out.
            cutAlternatives(stk, sp, MatchStackKind::AtomicBarrier);
            ++pc;
            continue;

        case PatternOp::LookAheadStart:
            // The position and previous head are saved because the body consumes text which the
            // look-ahead must give back.
            VELM_PUSH(LookAheadPos, 0, s, prev, 0);
            ++pc;
            continue;
        case PatternOp::LookAheadEnd: {
            // A look-ahead that matched is not re-entered by backtracking.
            const MatchStackEntry* begin = cutAlternatives(stk, sp, MatchStackKind::LookAheadPos);
            if (begin) {
                // The entry is Void by now, but its fields are intact, and no push has happened
                // since that could have moved it.
                s = begin->a;
                prev = begin->b;
            }
            ++pc;
            continue;
        }
        case PatternOp::NegLookAheadStart:
            // Acts as an alternative whose address is the exit. If the body fails, ordinary
            // backtracking pops it and continues there with the saved position, which is how a
            // negative look-ahead succeeds.
            VELM_PUSH(NegLook, code[pc + 1], s, prev, 0);
            pc += 2;
            continue;
        case PatternOp::NegLookAheadEnd:
        case PatternOp::NegLookBehindEnd:
            // The body matched: undo it and its way out, then fail.
            while (sp > 0) {
                const MatchStackEntry& entry = stk[--sp];
                if (entry.kind == MatchStackKind::NegLook)
                    break;
                undoEntry(entry, cells, repeatTop, keep, stk);
            }
            goto fail;
        case PatternOp::LookBehind: {
            const uint32_t characters = code[pc + 1];
            // Steps back by characters, not bytes. With one-byte characters, s = 2 and 3
            // characters give -1, which fails. No position is pushed here, so the body has to
            // cover the same distance forwards by itself.
            if (in.singleByte)
                s = s >= int64_t(characters) ? s - int64_t(characters) : -1;
            else
                s = onigenc_step_back_cb(subject, enc, s, int(characters));
            if (s < 0)
                goto fail;
            if (characters > 0)
                prev = UnknownPrev;
            pc += 2;
            continue;
        }
        case PatternOp::NegLookBehindStart: {
            const uint32_t exit = code[pc + 1];
            const uint32_t characters = code[pc + 2];
            int64_t back;
            if (in.singleByte)
                back = s >= int64_t(characters) ? s - int64_t(characters) : -1;
            else
                back = onigenc_step_back_cb(subject, enc, s, int(characters));
            if (back < 0) {
                pc = exit; // too little text before s: nothing to fail on
                continue;
            }
            // The original position is saved before s moves back, so a failing body resumes at the
            // exit from where the look-behind began.
            VELM_PUSH(NegLook, exit, s, prev, 0);
            if (back != s)
                prev = UnknownPrev;
            s = back;
            pc += 3;
            continue;
        }

        case PatternOp::Call:
            // Stays set for the rest of this attempt, even if the call is undone; the search by
            // call level also works without calls and just costs more.
            callsSeen = true;
            // The return address is kept on the stack as pc + 2, behind the opcode and its
            // operand, so recursion needs no other storage.
            VELM_PUSH(CallFrame, pc + 2, 0, 0, 0);
            pc = code[pc + 1];
            continue;
        case PatternOp::Return: {
            int level = 0;
            size_t target = 0;
            bool found = false;
            // Finds the frame of the running call, skipping calls that have already returned.
            for (size_t k = sp; k-- > 0;) {
                if (stk[k].kind == MatchStackKind::Return) {
                    ++level;
                } else if (stk[k].kind == MatchStackKind::CallFrame) {
                    if (level == 0) {
                        target = stk[k].word;
                        found = true;
                        break;
                    }
                    --level;
                }
            }
            if (!found) {
                result = ONIGERR_UNEXPECTED_BYTECODE;
                goto finish;
            }
            // The frame isn't popped, since backtracking may re-enter the called body through an
            // alternative inside it. The marker closes the level instead, and popping it on
            // failure reopens it.
            VELM_PUSH(Return, 0, 0, 0, 0);
            pc = target;
            continue;
        }
        case PatternOp::Condition: {
            const uint32_t group = code[pc + 1];
            // Asks whether the group is complete at this moment; a group still open for the first
            // time, or number 0, takes the other branch.
            const bool matched = group != 0 && int(group) <= groupCount && cells[2 * group] >= 0
                && cells[2 * group + 1] >= 0;
            pc = matched ? pc + 3 : code[pc + 2];
            continue;
        }

        case PatternOp::RepeatStart:
        case PatternOp::RepeatStartLazy: {
            const uint32_t id = code[pc + 1];
            const uint32_t exit = code[pc + 2];
            const size_t body = pc + 3;
            // The entry holds the iteration count in a, starting at 0, the previous entry index
            // for this id in b, and the body address in c. Saving the old index lets an outer pass
            // of the same loop be restored.
            VELM_PUSH(Repeat, id, 0, repeatTop[id], body);
            repeatTop[id] = int64_t(sp - 1);
            // With a lower bound of 0 the body may be skipped altogether. The greedy form enters
            // the body and keeps the exit as a way back, the lazy form does the reverse.
            if (reg->repeats[id].lower == 0) {
                if (PatternOp(op) == PatternOp::RepeatStart) {
                    VELM_PUSH(Alt, exit, s, prev, 0);
                    pc = body;
                } else {
                    VELM_PUSH(Alt, body, s, prev, 0);
                    pc = exit;
                }
            } else {
                pc = body;
            }
            continue;
        }
        case PatternOp::RepeatInc:
        case PatternOp::RepeatIncLazy: {
            const uint32_t id = code[pc + 1];
            // After a call the newest entry of this id may belong to another call level, so the
            // cell can't be used and the stack is searched.
            const int64_t index = callsSeen ? findAtCallLevel(stk, sp, MatchStackKind::Repeat, id) : repeatTop[id];
            if (index < 0) {
                result = ONIGERR_UNEXPECTED_BYTECODE;
                goto finish;
            }
            const PatternRepeatRange range = reg->repeats[id];
            // The entry is addressed by index throughout, because the pushes below can move the
            // stack.
            const int64_t count = ++stk[index].a;
            const size_t body = size_t(stk[index].c);
            // A negative upper bound means no limit. For a greedy 2 to 4 repeat, count 1 goes back
            // to the body with no way out, counts 2 and 3 go back and store the exit, and count 4
            // falls through.
            const bool belowUpper = range.upper < 0 || count < range.upper;
            if (PatternOp(op) == PatternOp::RepeatInc) {
                if (belowUpper && count >= range.lower) {
                    VELM_PUSH(Alt, pc + 2, s, prev, 0);
                    pc = body;
                } else if (belowUpper) {
                    pc = body;
                } else {
                    pc += 2;
                }
                // The order of the pushes matters. Here the exit entry lies below, so returning to
                // it first takes back the count of the iteration that was tried after it.
                VELM_PUSH(RepeatInc, 0, 0, index, 0);
            } else {
                // Pushed before the alternative in the lazy form: that alternative starts another
                // iteration, which must still see the finished one counted.
                VELM_PUSH(RepeatInc, 0, 0, index, 0);
                if (belowUpper && count >= range.lower) {
                    VELM_PUSH(Alt, body, s, prev, 0);
                    pc += 2;
                } else if (belowUpper) {
                    pc = body;
                } else {
                    pc += 2;
                }
            }
            continue;
        }

        case PatternOp::EmptyCheckStart:
            // Remembers where this iteration began, under the loop's id, for the matching end
            // instruction to compare with.
            VELM_PUSH(EmptyCheck, code[pc + 1], s, 0, 0);
            pc += 2;
            continue;
        case PatternOp::EmptyCheckEnd:
        case PatternOp::EmptyCheckEndMemory: {
            const int64_t k = findAtCallLevel(stk, sp, MatchStackKind::EmptyCheck, code[pc + 1]);
            // An iteration that consumed nothing would repeat without end in an unbounded loop. A
            // missing start entry counts as not empty.
            const bool empty = k >= 0 && stk[k].a == s;
            int verdict = empty ? 0 : 1;
            if (empty && PatternOp(op) == PatternOp::EmptyCheckEndMemory) {
                verdict = emptyIterationVerdict(stk, size_t(k), sp, s);
                // For loops marked in emptyLoopSettles, a capture change alone isn't reason to go
                // round again, so progress is turned into leaving the loop. The index is checked
                // first because the table may be shorter than the range of ids.
                if (verdict > 0 && code[pc + 1] < reg->emptyLoopSettles.size()
                    && reg->emptyLoopSettles[code[pc + 1]] != 0)
                    verdict = 0;
            }
            if (verdict < 0)
                goto fail;
            // 0 jumps to the address after the loop; otherwise execution goes on with the
            // instruction behind this one.
            pc = verdict == 0 ? code[pc + 2] : pc + 3;
            continue;
        }

        default:
            // Values beyond the last opcode are undefined; a known opcode without a case above is
            // reported as unexpected. Either way the match ends with an error, not a mismatch.
            result = op > uint32_t(PatternOp::Last) ? ONIGERR_UNDEFINED_BYTECODE : ONIGERR_UNEXPECTED_BYTECODE;
            goto finish;
        }

    fail:
        // Common exit of failing instructions: pops and undoes entries until one offers a way on,
        // then resumes there with its position. That entry is used up, so each alternative is
        // taken once.
        for (;;) {
            if (sp == 0) {
                // All paths are exhausted. best is still ONIG_MISMATCH unless a longest-match
                // search recorded a result before going on.
                result = best;
                goto finish;
            }
            const MatchStackEntry& entry = stk[--sp];
            if (entry.kind == MatchStackKind::Alt || entry.kind == MatchStackKind::NegLook) {
                pc = entry.word;
                s = entry.a;
                prev = entry.b;
                break;
            }
            undoEntry(entry, cells, repeatTop, keep, stk);
        }
    }

finish:
    // Reached by each exit from the loop, so the steps used here are charged to the shared budget
    // whatever the outcome.
    arguments.countdown = countdown;
    return result;
}

#undef VELM_PUSH

// Matches at exactly one position without searching onward, and returns what match_at_cb gives.
// The arguments are built anew, so each call has the subject's full step budget.
int64_t onig_match_cb(const MatchSubject* subject, const PatternProgram* reg, int64_t end, int64_t gpos,
                      int64_t at, OnigRegion64* region, RegexOptions option)
{
    const bool posixRegion = (option & RegexOption::PosixRegion) != 0;
    // With the PosixRegion option the region is neither resized nor filled, and matching runs as
    // if none had been passed.
    MatchArguments arguments(option, posixRegion ? nullptr : region, gpos);
    arguments.limitBy(*subject);
    if (arguments.region) {
        // One slot per group plus slot 0 for the whole match. Clearing happens before matching, so
        // a failed match doesn't leave an earlier result in the region.
        const int r = onig_region64_resize(arguments.region, reg->groupCount + 1);
        if (r != 0)
            return r;
        onig_region64_clear(arguments.region);
    }
    const int64_t prev = onigenc_get_prev_char_head_cb(subject, reg->encoding, 0, at);
    return match_at_cb(subject, reg, end, at, prev, arguments);
}
