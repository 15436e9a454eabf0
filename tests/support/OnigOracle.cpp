/*
 * Compiles a pattern with the Oniguruma library itself and reports whether it was accepted, the
 * error code, the number of captures and the named groups. The program's own syntax and option
 * bits are first translated into the library's through four tables of bit pairs, one for each word
 * of flags. oracleCompile() drives the whole path: it builds the library syntax, compiles, reads
 * the results out of the regex and frees it. Nothing is kept between calls.
 */
#include "support/OnigOracle.h"

#include "regex/CallbackEncoding.h"

#include <algorithm>

namespace {

// One flag in the program's numbering beside the library flag with the same meaning. The two
// values need not be equal, which is why flags are translated and never passed on as they are.
struct BitPair {
    uint32_t ours;
    unsigned library;
};

// Collects the library flag of each pair whose own flag is set. DotAnyChar together with VbarAlt,
// for example, gives ONIG_SYN_OP_DOT_ANYCHAR | ONIG_SYN_OP_VBAR_ALT. A bit without a pair is
// dropped silently, so a new flag needs a row in its table before the library can take it into
// account.
unsigned mapBits(uint32_t ours, const BitPair* pairs, size_t count)
{
    unsigned library = 0;
    for (size_t i = 0; i < count; ++i)
        if ((ours & pairs[i].ours) != 0)
            library |= pairs[i].library;
    return library;
}

// Pairs for RegexSyntax::op. The order of rows does not matter here or in the other tables, since
// the results are joined with a bitwise or.
const BitPair operatorPairs[] = {
    {SyntaxOp::VariableMetaCharacters, ONIG_SYN_OP_VARIABLE_META_CHARACTERS},
    {SyntaxOp::DotAnyChar, ONIG_SYN_OP_DOT_ANYCHAR},
    {SyntaxOp::AsteriskZeroInf, ONIG_SYN_OP_ASTERISK_ZERO_INF},
    {SyntaxOp::EscAsteriskZeroInf, ONIG_SYN_OP_ESC_ASTERISK_ZERO_INF},
    {SyntaxOp::PlusOneInf, ONIG_SYN_OP_PLUS_ONE_INF},
    {SyntaxOp::EscPlusOneInf, ONIG_SYN_OP_ESC_PLUS_ONE_INF},
    {SyntaxOp::QmarkZeroOne, ONIG_SYN_OP_QMARK_ZERO_ONE},
    {SyntaxOp::EscQmarkZeroOne, ONIG_SYN_OP_ESC_QMARK_ZERO_ONE},
    {SyntaxOp::BraceInterval, ONIG_SYN_OP_BRACE_INTERVAL},
    {SyntaxOp::EscBraceInterval, ONIG_SYN_OP_ESC_BRACE_INTERVAL},
    {SyntaxOp::VbarAlt, ONIG_SYN_OP_VBAR_ALT},
    {SyntaxOp::EscVbarAlt, ONIG_SYN_OP_ESC_VBAR_ALT},
    {SyntaxOp::LparenSubexp, ONIG_SYN_OP_LPAREN_SUBEXP},
    {SyntaxOp::EscLparenSubexp, ONIG_SYN_OP_ESC_LPAREN_SUBEXP},
    {SyntaxOp::EscAZBufAnchor, ONIG_SYN_OP_ESC_AZ_BUF_ANCHOR},
    {SyntaxOp::EscCapitalGBeginAnchor, ONIG_SYN_OP_ESC_CAPITAL_G_BEGIN_ANCHOR},
    {SyntaxOp::DecimalBackref, ONIG_SYN_OP_DECIMAL_BACKREF},
    {SyntaxOp::BracketCC, ONIG_SYN_OP_BRACKET_CC},
    {SyntaxOp::EscWWord, ONIG_SYN_OP_ESC_W_WORD},
    {SyntaxOp::EscLtGtWordBeginEnd, ONIG_SYN_OP_ESC_LTGT_WORD_BEGIN_END},
    {SyntaxOp::EscBWordBound, ONIG_SYN_OP_ESC_B_WORD_BOUND},
    {SyntaxOp::EscSWhiteSpace, ONIG_SYN_OP_ESC_S_WHITE_SPACE},
    {SyntaxOp::EscDDigit, ONIG_SYN_OP_ESC_D_DIGIT},
    {SyntaxOp::LineAnchor, ONIG_SYN_OP_LINE_ANCHOR},
    {SyntaxOp::PosixBracket, ONIG_SYN_OP_POSIX_BRACKET},
    {SyntaxOp::QmarkNonGreedy, ONIG_SYN_OP_QMARK_NON_GREEDY},
    {SyntaxOp::EscControlChars, ONIG_SYN_OP_ESC_CONTROL_CHARS},
    {SyntaxOp::EscCControl, ONIG_SYN_OP_ESC_C_CONTROL},
    {SyntaxOp::EscOctal3, ONIG_SYN_OP_ESC_OCTAL3},
    {SyntaxOp::EscXHex2, ONIG_SYN_OP_ESC_X_HEX2},
    {SyntaxOp::EscXBraceHex8, ONIG_SYN_OP_ESC_X_BRACE_HEX8},
};

// Pairs for RegexSyntax::op2, a separate word with its own numbering, so its flags must not be
// mixed into the table above. Some names differ between the two sides: EscCapitalRLinebreak goes
// with the library's general newline, and EscCapitalXGraphemeCluster with its text segment flag.
const BitPair operator2Pairs[] = {
    {SyntaxOp2::EscCapitalQQuote, ONIG_SYN_OP2_ESC_CAPITAL_Q_QUOTE},
    {SyntaxOp2::QmarkGroupEffect, ONIG_SYN_OP2_QMARK_GROUP_EFFECT},
    {SyntaxOp2::OptionPerl, ONIG_SYN_OP2_OPTION_PERL},
    {SyntaxOp2::OptionRuby, ONIG_SYN_OP2_OPTION_RUBY},
    {SyntaxOp2::PlusPossessiveRepeat, ONIG_SYN_OP2_PLUS_POSSESSIVE_REPEAT},
    {SyntaxOp2::PlusPossessiveInterval, ONIG_SYN_OP2_PLUS_POSSESSIVE_INTERVAL},
    {SyntaxOp2::CClassSetOp, ONIG_SYN_OP2_CCLASS_SET_OP},
    {SyntaxOp2::QmarkLtNamedGroup, ONIG_SYN_OP2_QMARK_LT_NAMED_GROUP},
    {SyntaxOp2::EscKNamedBackref, ONIG_SYN_OP2_ESC_K_NAMED_BACKREF},
    {SyntaxOp2::EscGSubexpCall, ONIG_SYN_OP2_ESC_G_SUBEXP_CALL},
    {SyntaxOp2::AtmarkCaptureHistory, ONIG_SYN_OP2_ATMARK_CAPTURE_HISTORY},
    {SyntaxOp2::EscCapitalCBarControl, ONIG_SYN_OP2_ESC_CAPITAL_C_BAR_CONTROL},
    {SyntaxOp2::EscCapitalMBarMeta, ONIG_SYN_OP2_ESC_CAPITAL_M_BAR_META},
    {SyntaxOp2::EscVVtab, ONIG_SYN_OP2_ESC_V_VTAB},
    {SyntaxOp2::EscUHex4, ONIG_SYN_OP2_ESC_U_HEX4},
    {SyntaxOp2::EscGnuBufAnchor, ONIG_SYN_OP2_ESC_GNU_BUF_ANCHOR},
    {SyntaxOp2::EscPBraceCharProperty, ONIG_SYN_OP2_ESC_P_BRACE_CHAR_PROPERTY},
    {SyntaxOp2::EscPBraceCircumflexNot, ONIG_SYN_OP2_ESC_P_BRACE_CIRCUMFLEX_NOT},
    {SyntaxOp2::EscHXdigit, ONIG_SYN_OP2_ESC_H_XDIGIT},
    {SyntaxOp2::IneffectiveEscape, ONIG_SYN_OP2_INEFFECTIVE_ESCAPE},
    {SyntaxOp2::EscCapitalRLinebreak, ONIG_SYN_OP2_ESC_CAPITAL_R_GENERAL_NEWLINE},
    {SyntaxOp2::EscCapitalXGraphemeCluster, ONIG_SYN_OP2_ESC_X_Y_TEXT_SEGMENT},
    {SyntaxOp2::EscCapitalKKeep, ONIG_SYN_OP2_ESC_CAPITAL_K_KEEP},
    {SyntaxOp2::QmarkLparenCondition, ONIG_SYN_OP2_QMARK_LPAREN_IF_ELSE},
    {SyntaxOp2::QmarkTildeAbsent, ONIG_SYN_OP2_QMARK_TILDE_ABSENT_GROUP},
};

// Pairs for RegexSyntax::behavior, which settles how doubtful patterns are treated, such as an
// unmatched closing parenthesis or an invalid interval. A row missing here could make the library
// accept or refuse a different set of patterns.
const BitPair behaviorPairs[] = {
    {SyntaxBehavior::ContextIndepRepeatOps, ONIG_SYN_CONTEXT_INDEP_REPEAT_OPS},
    {SyntaxBehavior::ContextInvalidRepeatOps, ONIG_SYN_CONTEXT_INVALID_REPEAT_OPS},
    {SyntaxBehavior::AllowUnmatchedCloseSubexp, ONIG_SYN_ALLOW_UNMATCHED_CLOSE_SUBEXP},
    {SyntaxBehavior::AllowInvalidInterval, ONIG_SYN_ALLOW_INVALID_INTERVAL},
    {SyntaxBehavior::AllowIntervalLowAbbrev, ONIG_SYN_ALLOW_INTERVAL_LOW_ABBREV},
    {SyntaxBehavior::StrictCheckBackref, ONIG_SYN_STRICT_CHECK_BACKREF},
    {SyntaxBehavior::DifferentLenAltLookBehind, ONIG_SYN_DIFFERENT_LEN_ALT_LOOK_BEHIND},
    {SyntaxBehavior::CaptureOnlyNamedGroup, ONIG_SYN_CAPTURE_ONLY_NAMED_GROUP},
    {SyntaxBehavior::AllowMultiplexDefinitionName, ONIG_SYN_ALLOW_MULTIPLEX_DEFINITION_NAME},
    {SyntaxBehavior::FixedIntervalIsGreedyOnly, ONIG_SYN_FIXED_INTERVAL_IS_GREEDY_ONLY},
    {SyntaxBehavior::NotNewlineInNegativeCC, ONIG_SYN_NOT_NEWLINE_IN_NEGATIVE_CC},
    {SyntaxBehavior::BackslashEscapeInCC, ONIG_SYN_BACKSLASH_ESCAPE_IN_CC},
    {SyntaxBehavior::AllowEmptyRangeInCC, ONIG_SYN_ALLOW_EMPTY_RANGE_IN_CC},
    {SyntaxBehavior::AllowDoubleRangeOpInCC, ONIG_SYN_ALLOW_DOUBLE_RANGE_OP_IN_CC},
    {SyntaxBehavior::ContextIndepAnchors, ONIG_SYN_CONTEXT_INDEP_ANCHORS},
};

// Used twice: for the options of a single compile and for those that a syntax switches on by
// itself.
const BitPair optionPairs[] = {
    {RegexOption::IgnoreCase, ONIG_OPTION_IGNORECASE},
    {RegexOption::Extend, ONIG_OPTION_EXTEND},
    {RegexOption::Multiline, ONIG_OPTION_MULTILINE},
    {RegexOption::SingleLine, ONIG_OPTION_SINGLELINE},
    {RegexOption::FindLongest, ONIG_OPTION_FIND_LONGEST},
    {RegexOption::FindNotEmpty, ONIG_OPTION_FIND_NOT_EMPTY},
    {RegexOption::NegateSingleLine, ONIG_OPTION_NEGATE_SINGLELINE},
    {RegexOption::DontCaptureGroup, ONIG_OPTION_DONT_CAPTURE_GROUP},
    {RegexOption::CaptureGroup, ONIG_OPTION_CAPTURE_GROUP},
};

// Takes the table by reference to an array, so its length comes from the type and follows when
// rows are added. A plain pointer would not compile here.
template <size_t N>
unsigned mapAll(uint32_t ours, const BitPair (&pairs)[N])
{
    return mapBits(ours, pairs, N);
}

// Callback for onig_foreach_name, called once per name. A name shared by several groups gives one
// entry for each group, so a name on groups 1 and 3 adds two pairs. The argument must point to
// exactly this vector type, because the cast from void* checks nothing.
int collectName(const OnigUChar* name, const OnigUChar* nameEnd, int count, int* groups,
                OnigRegex, void* argument)
{
    auto* names = static_cast<std::vector<std::pair<std::string, int>>*>(argument);
    for (int i = 0; i < count; ++i)
        names->emplace_back(std::string(reinterpret_cast<const char*>(name), size_t(nameEnd - name)),
                            groups[i]);
    // Zero tells the library to go on to the next name; another value would end the walk early.
    return 0;
}

} // namespace

unsigned oracleOptions(RegexOptions options)
{
    return mapAll(options, optionPairs);
}

OnigSyntaxType oracleSyntax(const RegexSyntax& syntax)
{
    OnigSyntaxType librarySyntax{};
    librarySyntax.op = mapAll(syntax.op, operatorPairs);
    librarySyntax.op2 = mapAll(syntax.op2, operator2Pairs);
    librarySyntax.behavior = mapAll(syntax.behavior, behaviorPairs);
    librarySyntax.options = mapAll(syntax.options, optionPairs);
    librarySyntax.meta_char_table.esc = syntax.escapeChar;
    // Only the escape character is carried over. The other slots are marked ineffective, so the
    // dot and the repeat operators get their meaning from the operator bits alone.
    librarySyntax.meta_char_table.anychar = ONIG_INEFFECTIVE_META_CHAR;
    librarySyntax.meta_char_table.anytime = ONIG_INEFFECTIVE_META_CHAR;
    librarySyntax.meta_char_table.zero_or_one_time = ONIG_INEFFECTIVE_META_CHAR;
    librarySyntax.meta_char_table.one_or_more_time = ONIG_INEFFECTIVE_META_CHAR;
    librarySyntax.meta_char_table.anychar_anytime = ONIG_INEFFECTIVE_META_CHAR;

    return librarySyntax;
}

OracleResult oracleCompile(const std::string& pattern, RegexOptions options,
                           const RegexSyntax& syntax, const CallbackEncoding& encoding)
{
    // The compiled regex keeps a pointer to this syntax, so it has to live until onig_free below.
    OnigSyntaxType librarySyntax = oracleSyntax(syntax);
    OracleResult result;
    OnigRegex regex = nullptr;
    OnigErrorInfo info{};
    const auto* begin = reinterpret_cast<const OnigUChar*>(pattern.data());
    // The end pointer comes from the string's size, so a pattern with a zero byte inside is
    // compiled whole.
    const int r = onig_new(&regex, begin, begin + pattern.size(), oracleOptions(options),
                           encoding.library, &librarySyntax, &info);
    // On failure the library leaves no regex to free. The result carries only the error code, and
    // its captures and names stay as they were initialised.
    if (r != ONIG_NORMAL) {
        result.error = r;
        return result;
    }
    result.accepted = true;
    result.captures = onig_number_of_captures(regex);
    onig_foreach_name(regex, &collectName, &result.names);
    // The library walks its name table in no promised order, so the entries are sorted by group
    // number. The pattern (?<b>x)(?<a>y) thus gives b with 1 and then a with 2.
    std::stable_sort(result.names.begin(), result.names.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    // The names were copied into strings by the callback, so the result stays valid after the
    // regex is gone.
    onig_free(regex);
    return result;
}
