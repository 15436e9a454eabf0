#pragma once
// The backtracking stack of the callback-subject matcher. The first entries live inside the
// stack object (which sits on the caller's frame), so that ordinary matches allocate nothing;
// beyond them the stack moves to the heap and doubles, up to a ceiling. The ceiling keeps a
// pathological pattern on a huge subject from taking all memory: the match then fails with
// ONIGERR_MATCH_STACK_LIMIT_OVER, which callers treat as no match.

#include <cstddef>
#include <cstdint>

enum class MatchStackKind : uint32_t {
    Alt,            // a way to go on: word = program address, a = position, b = previous head
    NegLook,        // alternative and barrier of a negative look-around (same fields as Alt)
    Void,           // an alternative cut by an atomic group or a look-ahead; ignored
    MemStart,       // word = group; a, b = the group's cells before; c = the start written
    MemEnd,         // word = group; a, b = the group's cells before; c = the end written
    Keep,           // a = the keep position before \K
    AtomicBarrier,  // where an atomic group began
    LookAheadPos,   // where a look-ahead began: a = position, b = previous head
    EmptyCheck,     // word = loop id, a = position at the start of the iteration
    Repeat,         // word = repeat id, a = count, b = previous top of the id, c = body address
    RepeatInc,      // b = stack index of the Repeat entry whose count was raised
    CallFrame,      // word = return address
    Return,         // a called body returned past this point
};

struct MatchStackEntry {
    MatchStackKind kind;
    uint32_t word;
    int64_t a;
    int64_t b;
    int64_t c;
};

class MatchStack
{
public:
    static constexpr size_t InlineEntries = 160;

    MatchStack() = default;
    ~MatchStack();
    MatchStack(const MatchStack&) = delete;
    MatchStack& operator=(const MatchStack&) = delete;

    MatchStackEntry* data() { return entries_; }
    size_t capacity() const { return capacity_; }

    // Makes room for more entries, keeping the first `used`. Returns 0, ONIGERR_MEMORY (the old
    // entries stay valid) or ONIGERR_MATCH_STACK_LIMIT_OVER.
    int grow(size_t used);

private:
    MatchStackEntry inline_[InlineEntries];
    MatchStackEntry* entries_ = inline_;
    size_t capacity_ = InlineEntries;
};

// The ceiling of one match stack in bytes. The default is a quarter of physical memory, at most
// 4 GiB. Setting 0 restores the default. Safe to call from any thread; matches already running
// may see the old value.
int64_t matchStackLimit();
void setMatchStackLimit(int64_t bytes);
