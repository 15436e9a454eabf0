#pragma once
// Error codes of the pattern compiler. The numbers are the library's (negative), so callers and
// tests can compare them with what the system's Oniguruma reports for the same mistake.

#include <string>

struct CallbackEncoding;

namespace PatternError {
constexpr int Memory = -5;
constexpr int ParserBug = -11;
constexpr int EndPatternAtLeftBrace = -100;
constexpr int EndPatternAtLeftBracket = -101;
constexpr int EmptyCharClass = -102;
constexpr int PrematureEndOfCharClass = -103;
constexpr int EndPatternAtEscape = -104;
constexpr int EndPatternAtMeta = -105;
constexpr int EndPatternAtControl = -106;
constexpr int MetaCodeSyntax = -108;
constexpr int ControlCodeSyntax = -109;
constexpr int CharClassValueAtEndOfRange = -110;
constexpr int CharClassValueAtStartOfRange = -111;
constexpr int UnmatchedRangeSpecifierInCharClass = -112;
constexpr int TargetOfRepeatOperatorNotSpecified = -113;
constexpr int TargetOfRepeatOperatorInvalid = -114;
constexpr int NestedRepeatOperator = -115;
constexpr int UnmatchedCloseParenthesis = -116;
constexpr int EndPatternWithUnmatchedParenthesis = -117;
constexpr int EndPatternInGroup = -118;
constexpr int UndefinedGroupOption = -119;
constexpr int InvalidPosixBracketType = -121;
constexpr int InvalidLookBehindPattern = -122;
constexpr int InvalidRepeatRangePattern = -123;
// A conditional with more than two branches or an unreadable condition. The system library
// has no text for this number; patternErrorText supplies it.
constexpr int InvalidConditionPattern = -124;
constexpr int TooBigNumber = -200;
constexpr int TooBigNumberForRepeatRange = -201;
constexpr int UpperSmallerThanLowerInRepeatRange = -202;
constexpr int EmptyRangeInCharClass = -203;
constexpr int TooShortMultiByteString = -206;
constexpr int InvalidBackref = -208;
constexpr int NumberedBackrefOrCallNotAllowed = -209;
constexpr int TooManyCaptures = -210;
constexpr int TooLongWideCharValue = -212;
constexpr int EmptyGroupName = -214;
constexpr int InvalidGroupName = -215;
constexpr int InvalidCharInGroupName = -216;
constexpr int UndefinedNameReference = -217;
constexpr int UndefinedGroupReference = -218;
constexpr int MultiplexDefinedName = -219;
constexpr int MultiplexDefinitionNameCall = -220;
constexpr int NeverEndingRecursion = -221;
constexpr int InvalidCharPropertyName = -223;
constexpr int InvalidCodePointValue = -400;
constexpr int TooBigWideCharValue = -401;
constexpr int InvalidCombinationOfOptions = -403;
} // namespace PatternError

// A compile failure: the code and, for the codes whose text names it, the offending group or
// property name (pattern bytes).
struct PatternFailure {
    int code = 0;
    std::string name;
};

// The message for a compile failure, in the library's words.
std::string patternErrorText(const PatternFailure& failure, const CallbackEncoding* encoding);
