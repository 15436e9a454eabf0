#pragma once
// Option and syntax words of the pattern engine, numbered as the pattern language the editor's
// grammars and searches are written for. These numbers are the engine's own: they are never
// handed to the system's Oniguruma library, whose bits differ from 0x1000 up.

#include <cstdint>

using RegexOptions = uint32_t;

namespace RegexOption {
constexpr RegexOptions None = 0;
constexpr RegexOptions IgnoreCase = 0x1;
constexpr RegexOptions Extend = 0x2;            // free spacing and # comments
constexpr RegexOptions Multiline = 0x4;         // '.' matches a line terminator too
constexpr RegexOptions SingleLine = 0x8;        // '^' -> '\A', '$' -> '\Z'
constexpr RegexOptions FindLongest = 0x10;
constexpr RegexOptions FindNotEmpty = 0x20;
constexpr RegexOptions NegateSingleLine = 0x40; // clears SingleLine from the syntax defaults
constexpr RegexOptions DontCaptureGroup = 0x80; // plain groups do not capture
constexpr RegexOptions CaptureGroup = 0x100;    // plain groups capture beside named ones
// Search-time options (given to the matcher, not to the compiler).
constexpr RegexOptions NotBeginOfLine = 0x200;
constexpr RegexOptions NotEndOfLine = 0x400;
constexpr RegexOptions PosixRegion = 0x800;
// Character-type ranges.
constexpr RegexOptions AsciiRange = 0x1000;
constexpr RegexOptions PosixBracketAllRange = 0x2000;
constexpr RegexOptions WordBoundAllRange = 0x4000;
// A CR LF pair is one line terminator.
constexpr RegexOptions NewlineCrLf = 0x8000;
// The match must begin and end at word boundaries (the program is wrapped in two tests).
constexpr RegexOptions WholeWord = 0x10000;

// Options the compiler reads; the others are search-time or unknown and are kept as given.
constexpr RegexOptions CompileMask = IgnoreCase | Extend | Multiline | SingleLine | FindLongest
    | FindNotEmpty | NegateSingleLine | DontCaptureGroup | CaptureGroup | AsciiRange
    | PosixBracketAllRange | WordBoundAllRange | NewlineCrLf | WholeWord;
} // namespace RegexOption

// First operator word: which constructs the parser recognises.
namespace SyntaxOp {
constexpr uint32_t VariableMetaCharacters = 1u << 0;
constexpr uint32_t DotAnyChar = 1u << 1;             // .
constexpr uint32_t AsteriskZeroInf = 1u << 2;        // *
constexpr uint32_t EscAsteriskZeroInf = 1u << 3;     // \*
constexpr uint32_t PlusOneInf = 1u << 4;             // +
constexpr uint32_t EscPlusOneInf = 1u << 5;          // \+
constexpr uint32_t QmarkZeroOne = 1u << 6;           // ?
constexpr uint32_t EscQmarkZeroOne = 1u << 7;        // \?
constexpr uint32_t BraceInterval = 1u << 8;          // {n,m}
constexpr uint32_t EscBraceInterval = 1u << 9;       // \{n,m\}
constexpr uint32_t VbarAlt = 1u << 10;               // |
constexpr uint32_t EscVbarAlt = 1u << 11;            // \|
constexpr uint32_t LparenSubexp = 1u << 12;          // ( )
constexpr uint32_t EscLparenSubexp = 1u << 13;       // \( \)
constexpr uint32_t EscAZBufAnchor = 1u << 14;        // \A \Z \z
constexpr uint32_t EscCapitalGBeginAnchor = 1u << 15; // \G
constexpr uint32_t DecimalBackref = 1u << 16;        // \1
constexpr uint32_t BracketCC = 1u << 17;             // [ ]
constexpr uint32_t EscWWord = 1u << 18;              // \w \W
constexpr uint32_t EscLtGtWordBeginEnd = 1u << 19;   // \< \>
constexpr uint32_t EscBWordBound = 1u << 20;         // \b \B
constexpr uint32_t EscSWhiteSpace = 1u << 21;        // \s \S
constexpr uint32_t EscDDigit = 1u << 22;             // \d \D
constexpr uint32_t LineAnchor = 1u << 23;            // ^ $
constexpr uint32_t PosixBracket = 1u << 24;          // [:alpha:]
constexpr uint32_t QmarkNonGreedy = 1u << 25;        // ?? *? +? {n,m}?
constexpr uint32_t EscControlChars = 1u << 26;       // \n \t \r \f \a \e
constexpr uint32_t EscCControl = 1u << 27;           // \cX
constexpr uint32_t EscOctal3 = 1u << 28;             // \017
constexpr uint32_t EscXHex2 = 1u << 29;              // \x7F
constexpr uint32_t EscXBraceHex8 = 1u << 30;         // \x{7FFFFFFF}
} // namespace SyntaxOp

// Second operator word.
namespace SyntaxOp2 {
constexpr uint32_t EscCapitalQQuote = 1u << 0;         // \Q...\E
constexpr uint32_t QmarkGroupEffect = 1u << 1;         // (?...)
constexpr uint32_t OptionPerl = 1u << 2;               // (?imsx-imsx)
constexpr uint32_t OptionRuby = 1u << 3;               // (?imx-imx)
constexpr uint32_t PlusPossessiveRepeat = 1u << 4;     // ?+ *+ ++
constexpr uint32_t PlusPossessiveInterval = 1u << 5;   // {n,m}+
constexpr uint32_t CClassSetOp = 1u << 6;              // [a-z&&[^b]]
constexpr uint32_t QmarkLtNamedGroup = 1u << 7;        // (?<name>...) (?'name'...)
constexpr uint32_t EscKNamedBackref = 1u << 8;         // \k<name>
constexpr uint32_t EscGSubexpCall = 1u << 9;           // \g<name> \g<1>
constexpr uint32_t AtmarkCaptureHistory = 1u << 10;    // (?@...)
constexpr uint32_t EscCapitalCBarControl = 1u << 11;   // \C-x
constexpr uint32_t EscCapitalMBarMeta = 1u << 12;      // \M-x
constexpr uint32_t EscVVtab = 1u << 13;                // \v is vertical tab
constexpr uint32_t EscUHex4 = 1u << 14;                // \uHHHH
constexpr uint32_t EscGnuBufAnchor = 1u << 15;         // \` \'
constexpr uint32_t EscPBraceCharProperty = 1u << 16;   // \p{...} \P{...}
constexpr uint32_t EscPBraceCircumflexNot = 1u << 17;  // \p{^...}
constexpr uint32_t EscHXdigit = 1u << 19;              // \h \H are hexadecimal digits
constexpr uint32_t IneffectiveEscape = 1u << 20;       // the backslash is an ordinary character
constexpr uint32_t EscCapitalRLinebreak = 1u << 21;    // \R
constexpr uint32_t EscCapitalXGraphemeCluster = 1u << 22; // \X
constexpr uint32_t EscVVerticalWhitespace = 1u << 23;
constexpr uint32_t EscHHorizontalWhitespace = 1u << 24;
constexpr uint32_t EscCapitalKKeep = 1u << 25;         // \K
constexpr uint32_t EscGBraceBackref = 1u << 26;
constexpr uint32_t QmarkSubexpCall = 1u << 27;
constexpr uint32_t QmarkVbarBranchReset = 1u << 28;
constexpr uint32_t QmarkLparenCondition = 1u << 29;    // (?(cond)yes|no)
constexpr uint32_t QmarkCapitalPNamedGroup = 1u << 30;
constexpr uint32_t QmarkTildeAbsent = 1u << 31;
} // namespace SyntaxOp2

// Behaviour word.
namespace SyntaxBehavior {
constexpr uint32_t ContextIndepRepeatOps = 1u << 0;
constexpr uint32_t ContextInvalidRepeatOps = 1u << 1;   // a repeat without target is an error
constexpr uint32_t AllowUnmatchedCloseSubexp = 1u << 2;
constexpr uint32_t AllowInvalidInterval = 1u << 3;      // an invalid {..} is literal text
constexpr uint32_t AllowIntervalLowAbbrev = 1u << 4;    // {,n} is {0,n}
constexpr uint32_t StrictCheckBackref = 1u << 5;
constexpr uint32_t DifferentLenAltLookBehind = 1u << 6; // (?<=a|bc)
constexpr uint32_t CaptureOnlyNamedGroup = 1u << 7;
constexpr uint32_t AllowMultiplexDefinitionName = 1u << 8;
constexpr uint32_t FixedIntervalIsGreedyOnly = 1u << 9; // a{n}? is (?:a{n})?
constexpr uint32_t NotNewlineInNegativeCC = 1u << 20;
constexpr uint32_t BackslashEscapeInCC = 1u << 21;
constexpr uint32_t AllowEmptyRangeInCC = 1u << 22;
constexpr uint32_t AllowDoubleRangeOpInCC = 1u << 23;   // [0-9-a]
constexpr uint32_t WarnCCOpNotEscaped = 1u << 24;
constexpr uint32_t WarnRedundantNestedRepeat = 1u << 25;
constexpr uint32_t WarnCCDup = 1u << 26;
constexpr uint32_t ContextIndepAnchors = 1u << 31;
} // namespace SyntaxBehavior

// A syntax record: the constructs a pattern may use and the options every pattern compiled
// with it gets. Only the escape character of the meta-character table is used (a backslash in
// both records the editor has); the other five entries are unset.
struct RegexSyntax {
    uint32_t op;
    uint32_t op2;
    uint32_t behavior;
    RegexOptions options;
    uint32_t escapeChar;
};

// The regular-expression syntax of grammars, analyzers and regular-expression search.
extern const RegexSyntax regexSyntax;
// Every byte of the pattern stands for itself.
extern const RegexSyntax literalSyntax;
