#pragma once
// The per-thread state of PCRE2 JIT matching: a JIT stack, a match context that uses it and
// match data. A compiled code is shared by all threads; each thread matches with its own
// context (Pcre2::Regex keeps one per thread, a MatchSubject owns one).

#include <cstddef>
#include <cstdint>

struct pcre2_real_code_8;
struct pcre2_real_jit_stack_8;
struct pcre2_real_match_context_8;
struct pcre2_real_match_data_8;

namespace Pcre2 {

// A JIT stack growing from 64 KiB to 1 MiB, a match context using it and match data. Any
// member is null when its allocation failed; matches then fail with an error.
struct JitContext {
    // A free-standing context with match data for `pairs` groups (at least one).
    explicit JitContext(int pairs);
    // A context whose match data holds every group of `code` (one pair without a code).
    explicit JitContext(const pcre2_real_code_8* code);
    ~JitContext();
    JitContext(const JitContext&) = delete;
    JitContext& operator=(const JitContext&) = delete;

    pcre2_real_jit_stack_8* jitStack = nullptr;
    pcre2_real_match_data_8* matchData = nullptr;
    pcre2_real_match_context_8* matchContext = nullptr;
    size_t* ovector = nullptr; // pairs of offsets in matchData; null without match data
    uint32_t pairs = 0;        // pairs in ovector

private:
    void createStackAndContext();
};

constexpr uint32_t UnsetOffset = 0xFFFFFFFF;

// Start and end offset of a group in the context's last match; UnsetOffset when the context
// or its ovector is missing, the group is out of range, or it did not take part.
uint32_t groupBegin(int group, const JitContext* context);
uint32_t groupEnd(int group, const JitContext* context);

} // namespace Pcre2
