#pragma once
// The layout of a lexer style value, the 32-bit word the tokenizer stores for every position of
// the text. Everything that reads a style value's parts goes through these functions, so the
// layout lives here only:
//   bit 0      valid: the tokenizer's result at this place is current
//   bits 1..2  kind: 1 begin delimiter (or a whole single-pattern match), 2 content, 3 end
//              delimiter; 0 only in values that carry no stack
//   bits 3..31 scope stack id in the grammar's stack table
// Values below 8 carry no stack. Whether a value stands for code, a comment or a string is not
// in the value: the grammar classifies the stack (LexerAnalyzer::scopeClass).

#include <cstdint>

namespace TokenValue {

enum Kind : uint32_t { NoKind = 0, Begin = 1, Content = 2, End = 3 };

// The grammar's classification of a value's scope stack.
enum ScopeClass : uint8_t { NoScope = 0, Code = 1, Comment = 2, String = 3 };

constexpr uint32_t ValidBit = 0x1;
constexpr uint32_t KindMask = 0x6;
constexpr int KindShift = 1;
constexpr int StackShift = 3;

constexpr bool isValid(uint32_t value) { return value & ValidBit; }
constexpr Kind kind(uint32_t value) { return Kind((value & KindMask) >> KindShift); }
constexpr uint32_t stackId(uint32_t value) { return value >> StackShift; }
constexpr bool hasStack(uint32_t value) { return value >= (1u << StackShift); }
// The content flag of scope keys: 1 when the kind is content.
constexpr bool isContent(uint32_t value) { return kind(value) == Content; }
// Scope key of a value, as the analyzers' scope caches index it.
constexpr uint32_t scopeKey(uint32_t value) { return stackId(value) * 2 + (isContent(value) ? 1 : 0); }

// The value the tokenizer writes for text of a stack and kind.
constexpr uint32_t make(uint32_t stack, Kind tokenKind)
{
    return (stack << StackShift) | (uint32_t(tokenKind) << KindShift) | ValidBit;
}
// The same value marked as needing tokenising again.
constexpr uint32_t invalidated(uint32_t value) { return value & ~ValidBit; }

} // namespace TokenValue
