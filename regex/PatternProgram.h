#pragma once
// A compiled pattern: the program the backtracking matcher runs, its group and name tables,
// its repeat table and the optimisation record the search uses to skip start positions.
//
// Program format. `code` is a sequence of 32-bit words. Every instruction is one opcode word
// (a PatternOp) followed by its operand words; addresses are absolute word indexes into
// `code`. Byte strings are stored as a length word followed by ceil(length / 4) words holding
// the bytes in order (byte i of the string is byte i % 4 of word i / 4, little-endian within
// the word; see patternProgramBytes). The main program starts at word 0 and ends with End;
// subroutine bodies of called groups follow it.
//
// Positions are those of the subject; "the character at s" is read with the encoding's
// callback twins (length with mbc_enc_len_cb, value with mbc_to_code_cb).
//
// Characters
//   Exact len bytes             the subject bytes at s equal the string; s += len.
//   ExactIgnoreCase len bytes   the string is case-folded (with `caseFoldFlag`); fold the
//                               subject character by character with mbc_case_fold_cb and
//                               compare the folded bytes with the string. The match must use
//                               up the string exactly at a character boundary of the subject
//                               (a character whose fold runs past the end of the string fails).
//   Class flags count bitmap[8] ranges[2*count]
//                               one character c at s: in = c < 256 ? bit c of bitmap (bit b is
//                               bit b % 32 of bitmap word b / 32) : c lies in one of the `count`
//                               sorted, disjoint inclusive ranges (from, to) (bisection; the
//                               ranges also cover codes below 256). flags bit 0: the class is
//                               negated (in = !in). Fails at the subject end.
//   AnyChar                     one character that does not begin a line terminator (the
//                               terminator test with checkPrevious cleared).
//   AnyCharDotAll               any one character.
//   AnyCharStar / AnyCharDotAllStar
//                               greedy .* : at each step push an alternative (continue at the
//                               next instruction at the current s), then consume one character
//                               as AnyChar / AnyCharDotAll; when no character can be consumed,
//                               continue with the next instruction.
//
// Anchors (zero width; s is the position, prev the previous character head, -1 at 0)
//   BeginBuf EndBuf SemiEndBuf BeginLine EndLine BeginPosition
//   WordBound NotWordBound      \b \B with is_code_ctype(c, ONIGENC_CTYPE_WORD) of the
//                               library encoding on both sides.
//   AsciiWordBound AsciiNotWordBound
//                               the same with ASCII word characters only.
//   WholeWordBegin WholeWordEnd the whole-word option's tests (word characters of one script
//                               belong to one word).
//   Keep                        \K: the keep position := s.
//
// Captures. Group n (1..groupCount) has a start and an end cell.
//   MemoryStart n flags         start[n] := s.
//   MemoryEnd n flags           end[n] := s.
//     flags bit 0 (Backtrack): the group is referenced (back-reference, condition) or called;
//       the cell's old value must be restored when the matcher backtracks over this
//       instruction (push the old value). Without the bit the matcher may write the cell in
//       place, as the library does for unreferenced groups.
//     flags bit 1 (Recursive, MemoryEnd only): the group is reachable from itself through
//       calls; the end belongs to the innermost open call level of this group.
//   BackRef flags level count groups[count]
//     the subject at s repeats the text of the first group in `groups` that has matched
//     (the groups are listed in the order to try them; a group that has not matched fails
//     that choice). flags bit 0: compare ignoring case (folded comparison); bit 1: `level`
//     holds a nesting level relative to the current call level (\k<name+n>).
//
// Control flow and backtracking
//   Fail                        backtrack.
//   Jump addr
//   Push addr                   push an alternative: continue at addr with the current s.
//   Pop                         drop the newest alternative.
//   AtomicStart / AtomicEnd     (?>...): AtomicEnd drops every alternative pushed since the
//                               matching AtomicStart.
//   LookAheadStart              remember s.
//   LookAheadEnd                s := the remembered position (alternatives inside stay).
//   NegLookAheadStart addr      push a barrier and an alternative to addr (the not-matched
//                               path, at the current s).
//   NegLookAheadEnd             the body matched: drop everything down to and including the
//                               barrier, then fail.
//   LookBehind n                move s back n characters (left_adjust_char_head_cb stepping);
//                               fail when that would pass position 0. The body that follows
//                               has a fixed length of n characters and ends at the old s.
//   NegLookBehindStart addr n   when s cannot move back n characters, continue at addr.
//                               Otherwise push a barrier and an alternative to addr at the
//                               current s, then move back n characters.
//   NegLookBehindEnd            as NegLookAheadEnd.
//   Call addr                   push a return address (the next instruction) and jump.
//   Return                      pop the newest return address and jump there.
//   Condition n addr            group n has matched (both cells set): continue; else jump
//                               to addr.
//
// Repeats (counters for intervals too large to unroll)
//   RepeatStart id addr         greedy {lower,upper} (repeats[id]); the body starts at the
//   RepeatStartLazy id addr     next instruction and ends with RepeatInc id; addr is the
//                               instruction after the RepeatInc. Starts counter id at 0 (keep
//                               counters on the backtrack stack: repeats nest and recurse).
//                               When lower is 0: greedy pushes addr and enters the body; lazy
//                               pushes the body and jumps to addr.
//   RepeatInc id                counter += 1. When counter >= upper (upper not infinite):
//   RepeatIncLazy id            continue. Else when counter >= lower: greedy pushes the
//                               continuation and re-enters the body; lazy pushes the body and
//                               continues. Else re-enter the body.
//
// Empty loops
//   EmptyCheckStart id          remember s for loop id.
//   EmptyCheckEnd id addr       when s equals the remembered position, the iteration
//                               consumed nothing: continue at addr (leave the loop);
//                               otherwise continue with the next instruction.
//   EmptyCheckEndMemory id addr as EmptyCheckEnd, but an empty iteration that started a group
//                               whose value before was unset or non-empty counts as progress
//                               (unless emptyLoopSettles[id] says the loop ends there anyway);
//                               one that only moved an empty capture to s fails instead.
//
//   End                         the match succeeded at s.

#include "regex/RegexSyntax.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct CallbackEncoding;
struct RegexSyntax;

enum class PatternOp : uint32_t {
    End = 0,
    Exact,
    ExactIgnoreCase,
    Class,
    AnyChar,
    AnyCharDotAll,
    AnyCharStar,
    AnyCharDotAllStar,
    BeginBuf,
    EndBuf,
    SemiEndBuf,
    BeginLine,
    EndLine,
    BeginPosition,
    WordBound,
    NotWordBound,
    AsciiWordBound,
    AsciiNotWordBound,
    WholeWordBegin,
    WholeWordEnd,
    Keep,
    MemoryStart,
    MemoryEnd,
    BackRef,
    Fail,
    Jump,
    Push,
    Pop,
    AtomicStart,
    AtomicEnd,
    LookAheadStart,
    LookAheadEnd,
    NegLookAheadStart,
    NegLookAheadEnd,
    LookBehind,
    NegLookBehindStart,
    NegLookBehindEnd,
    Call,
    Return,
    Condition,
    RepeatStart,
    RepeatStartLazy,
    RepeatInc,
    RepeatIncLazy,
    EmptyCheckStart,
    EmptyCheckEnd,
    EmptyCheckEndMemory,
    Last = EmptyCheckEndMemory,
};

namespace PatternMemoryFlag {
constexpr uint32_t Backtrack = 1u << 0;
constexpr uint32_t Recursive = 1u << 1;
} // namespace PatternMemoryFlag

namespace PatternBackRefFlag {
constexpr uint32_t IgnoreCase = 1u << 0;
constexpr uint32_t WithLevel = 1u << 1;
} // namespace PatternBackRefFlag

// Number of words of the instruction at `pc` (opcode word included); 0 for an unknown opcode.
int patternInstructionSize(const std::vector<uint32_t>& code, size_t pc);

// The bytes of a string operand whose length word is at `pc`.
std::string patternProgramBytes(const std::vector<uint32_t>& code, size_t pc);

constexpr uint32_t PatternInfiniteDistance = 0xFFFFFFFFu;

// Anchor bits of the optimisation record.
namespace PatternAnchor {
constexpr uint32_t BeginBuf = 1u << 0;       // every match starts at 0
constexpr uint32_t BeginLine = 1u << 1;      // sub-anchor: the exact string / map starts a line
constexpr uint32_t BeginPosition = 1u << 2;  // every match starts at the \G position
constexpr uint32_t EndBuf = 1u << 3;         // every match ends at the subject end
constexpr uint32_t SemiEndBuf = 1u << 4;     // every match ends at the end or before a final terminator
constexpr uint32_t EndLine = 1u << 5;        // sub-anchor: a line ends right after the exact string
constexpr uint32_t LookBehind = 1u << 12;    // the pattern holds a look-behind
constexpr uint32_t AnyCharStar = 1u << 14;   // the pattern begins with a greedy .*
constexpr uint32_t AnyCharStarDotAll = 1u << 15; // ... with a .* that crosses lines
} // namespace PatternAnchor

// How the search finds candidate starts.
enum class PatternOptimize : uint8_t {
    None = 0,
    Exact = 1,                           // compare the exact string at each character
    ExactSkip = 2,                       // Sunday skip over `skip` / `intSkip`
    ExactSkipNotReversible = 3,          // as 2, advancing by whole characters
    ExactIgnoreCase = 4,                 // fold the subject and compare with the folded string
    Map = 5,                             // first byte set in `map`
    ExactIgnoreCaseSkip = 6,             // not produced by this compiler
    ExactIgnoreCaseSkipNotReversible = 7, // not produced by this compiler
};

struct PatternOptimizeInfo {
    PatternOptimize kind = PatternOptimize::None;
    // BeginBuf, BeginPosition, EndBuf, SemiEndBuf, AnyCharStar, AnyCharStarDotAll, LookBehind.
    uint32_t anchor = 0;
    // Bytes from a match start to the end anchor (EndBuf, SemiEndBuf).
    uint32_t anchorDistanceMin = 0;
    uint32_t anchorDistanceMax = 0;
    // BeginLine and/or EndLine around the exact string or map.
    uint32_t subAnchor = 0;
    // The exact string (case-folded for the ignore-case kinds).
    std::string exact;
    // Sunday skip for exact strings up to 255 bytes: on a failed window [p, p + len) shift
    // by skip[byte at p + len]; len + 1 for bytes not in the string, len - i for the last
    // occurrence i of the byte. Longer strings use intSkip (256 entries) the same way.
    uint8_t skip[256] = {};
    std::vector<int> intSkip;
    // Map: bytes a match can begin with.
    uint8_t map[256] = {};
    // Byte distance from a match start to the exact string / map position.
    uint32_t distanceMin = 0;
    uint32_t distanceMax = 0; // PatternInfiniteDistance when unbounded
    // A subject shorter than this from the search start cannot match.
    uint32_t thresholdLength = 0;
};

struct PatternRepeatRange {
    int lower;
    int upper; // -1 infinite
};

struct PatternProgramName {
    std::string name;
    std::vector<int> groups; // in definition order
};

// Immutable after compilation and shared by threads, except `backwardSkip`, which the
// search builds once on first use and publishes with a compare-exchange.
struct PatternProgram {
    PatternProgram() = default;
    PatternProgram(const PatternProgram&) = delete;
    PatternProgram& operator=(const PatternProgram&) = delete;
    ~PatternProgram() { delete[] backwardSkip.load(std::memory_order_acquire); }

    std::vector<uint32_t> code;
    RegexOptions options = 0;            // the compile options, the syntax's defaults included
    const RegexSyntax* syntax = nullptr;
    const CallbackEncoding* encoding = nullptr;
    uint32_t caseFoldFlag = 0;           // library case-fold flags for folded comparisons
    int groupCount = 0;                  // capture groups 1..groupCount
    uint32_t captureHistory = 0;         // groups (bit n) recorded in the capture tree
    std::vector<PatternRepeatRange> repeats;
    int emptyCheckCount = 0;
    // Per empty-check id of an EmptyCheckEndMemory: 1 when an empty iteration that counts as
    // progress ends the loop instead (the body is one capture group around text that touches
    // no other capture; looping on could only find the states found before).
    std::vector<uint8_t> emptyLoopSettles;
    std::vector<PatternProgramName> names; // in definition order
    PatternOptimizeInfo optimize;
    mutable std::atomic<int*> backwardSkip{nullptr};

    // ---- Pattern text ----
    // The text the program was compiled from: with `options`, `syntax` and `encoding` it is
    // enough to compile the same pattern for another engine (the block search's PCRE2 form).
    std::string patternText;
};
