/*
 * Steps over encoded instructions by measuring them, and unpacks the byte strings stored inside
 * them.
 */
#include "regex/PatternProgram.h"

int patternInstructionSize(const std::vector<uint32_t>& code, size_t pc)
{
    // Zero also reports a pc past the end or a missing count word, so a loop advancing by the
    // result must stop on it.
    if (pc >= code.size())
        return 0;
    const uint32_t op = code[pc];
    if (op > uint32_t(PatternOp::Last))
        return 0;
    switch (PatternOp(op)) {
    case PatternOp::Exact:
    case PatternOp::ExactIgnoreCase:
        // Bytes round up to whole words: length 5 takes 2 data words, so the size is 4.
        return pc + 1 < code.size() ? 2 + int((code[pc + 1] + 3) / 4) : 0;
    case PatternOp::Class:
        return pc + 2 < code.size() ? 3 + 8 + 2 * int(code[pc + 2]) : 0;
    case PatternOp::MemoryStart:
    case PatternOp::MemoryEnd:
    case PatternOp::NegLookBehindStart:
    case PatternOp::Condition:
    case PatternOp::RepeatStart:
    case PatternOp::RepeatStartLazy:
    case PatternOp::EmptyCheckEnd:
    case PatternOp::EmptyCheckEndMemory:
        return 3;
    case PatternOp::BackRef:
        return pc + 3 < code.size() ? 4 + int(code[pc + 3]) : 0;
    case PatternOp::Jump:
    case PatternOp::Push:
    case PatternOp::NegLookAheadStart:
    case PatternOp::LookBehind:
    case PatternOp::Call:
    case PatternOp::RepeatInc:
    case PatternOp::RepeatIncLazy:
    case PatternOp::EmptyCheckStart:
        return 2;
    default:
        return 1;
    }
}

std::string patternProgramBytes(const std::vector<uint32_t>& code, size_t pc)
{
    // Here pc is the length word, one past the opcode, and the whole string must lie inside code.
    const size_t length = code[pc];
    std::string bytes(length, '\0');
    // Byte 5 comes from word pc + 2, shifted right by 8.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = char((code[pc + 1 + i / 4] >> (8 * (i % 4))) & 0xff);
    return bytes;
}
