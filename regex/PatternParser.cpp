/*
 * Builds the node tree of a regular expression from its source bytes by recursive descent, one
 * token ahead. parsePattern runs a Parser once; the tokeniser reads characters through the
 * encoding's callbacks, the syntax and option bits decide what each one means, and parseSubexp,
 * parseBranch and parseExp turn the tokens into nodes, calling each other for nested groups.
 * Bracket classes have a tokeniser and a small state machine of their own that collect code points
 * into a CodeSet. The methods share p_, options_ and the output record; errors travel as
 * exceptions up to parsePattern.
 */
#include "regex/PatternParser.h"

#include "regex/CallbackEncoding.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A backslashed decimal above this is no error by itself: fetchEscapeToken gives up the
// backreference reading and tries the digits as an octal escape or a literal.
constexpr int MaxBackrefNumber = 1000;
// Inclusive limit for both numbers of {n,m}: {100000} is accepted and {100001} aborts, even in a
// syntax that lets malformed intervals stand as literal text.
constexpr int MaxRepeatNumber = 100000;
// addGroup refuses to go past this count, so 32767 is also the highest number a capture can get.
constexpr int MaxCaptureGroups = 32767;

// Internal unwinding; parsePattern turns it into a PatternFailure.
struct ParseAbort {
    // Holds a PatternError value, the depth limit code, or the negative length an encoding
    // callback returned for a code point it cannot encode.
    int code;
    // The group or property name the error is about, cut from the pattern; empty where the code
    // says enough.
    std::string name;
};

// The noreturn mark matters: several value-returning methods end in a call to this function, and
// switch cases rely on it instead of a break.
[[noreturn]] void abortParse(int code, std::string name = {})
{
    throw ParseAbort{code, std::move(name)};
}

// Token kinds of both tokenisers. A character whose special meaning is switched off in the syntax
// comes out as String, so the parser never has to ask the syntax whether an operator was enabled.
enum class Tok : uint8_t {
    Eot,
    RawByte,   // \xHH, \OOO: one byte of a character
    String,    // one literal character, its source bytes in [srcBegin, srcEnd)
    CodePoint, // one character given by value (\n, \x{..}, \C-x)
    AnyChar,
    CharType,
    CharProperty,
    BackRef,
    Call,
    Anchor,
    Repeat,
    Interval,
    Alt,
    SubexpOpen,
    SubexpClose,
    CcOpen,
    Linebreak,
    GraphemeCluster,
    // Inside a bracket class only.
    CcClose,
    CcRange,
    PosixBracketOpen,
    CcAnd,
    CcCcOpen,
};

// One lookahead token. Which fields mean something depends on the type; both tokenisers reset the
// whole struct before filling it, so no value survives from the token before.
struct Token {
    Tok type = Tok::Eot;
    // Lets parseCharClass tell [\^a], which holds a '^', from the negation in [^a].
    bool escaped = false;
    // 16 or 8 for a RawByte. Inside a class, bytes join into one character only while this stays
    // the same, so an octal escape does not continue a hexadecimal one.
    int base = 0;
    // For a PosixBracketOpen this is the position of the ':', to which parseCharClass goes back
    // when the text proves to be no POSIX bracket.
    size_t backp = 0;
    // Outside classes an escape moves this past the backslash, so a literal \* has the source text
    // "*" and the backslash never reaches the string node.
    size_t srcBegin = 0;
    size_t srcEnd = 0;
    CodePoint code = 0;
    int ctype = 0;
    bool negate = false;
    AnchorType anchor = AnchorType::BeginBuf;
    // Restricts a character type or a word boundary to ASCII. It is settled when the token is
    // read, because a later option group may change the options.
    bool ascii = false;
    int lower = 0;
    int upper = 0;
    bool greedy = true;
    bool possessive = false;
    // One entry for a reference by number. For a name it lists each group defined so far under
    // that name, the last definition first.
    std::vector<int> refs;
    bool byName = false;
    bool hasLevel = false;
    int level = 0;
    std::string name;
    // The number as written, sign included. It is 0 both for \g<0> and for a call by name; the
    // name field tells the two apart.
    int gnum = 0;
    bool relative = false;
};

// Start: nothing pending. Value: the last item may still become the lower end of a range, so it
// waits in vs. Range: a '-' followed it and the upper end is due. Complete: a range was just
// closed, so its upper end cannot open another one.
enum class ClassState { Start, Value, Range, Complete };
// What the pending item is. Class stands for a whole set such as \w, which is already in the set
// and cannot be the end of a range.
enum class ClassValue { SingleByte, CodePoint, Class };

bool isAsciiDigit(CodePoint c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiXDigit(CodePoint c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that passed isAsciiXDigit; anything else would fall through to the
// upper-case line and give a meaningless number.
int xdigitValue(CodePoint c)
{
    if (isAsciiDigit(c))
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    return int(c - 'A' + 10);
}

// Serves one pattern and one run. It holds references to the syntax, the encoding and the output
// record, so all three must outlive it; only the pattern text is copied.
class Parser {
public:
    Parser(const uint8_t* begin, const uint8_t* end, RegexOptions options,
           const RegexSyntax& syntax, const CallbackEncoding& encoding, ParsedPattern& out)
        : syntax_(syntax), enc_(encoding), out_(out), options_(options)
    {
        // Padding so that an encoding's length function may look at a byte or two past the
        // end of a truncated character without leaving the buffer.
        text_.assign(reinterpret_cast<const char*>(begin), size_t(end - begin));
        // The real end is noted before the padding goes on, so the eight zero bytes are readable
        // but never count as pattern text.
        end_ = text_.size();
        text_.append(8, '\0');
        // Slot 0 is a filler that makes a group number its own index. groupCount subtracts it
        // again, so a pattern without captures has one slot and a count of 0.
        out_.groups.assign(1, nullptr);
        out_.options = options;
    }

    // Reads the first token before parsing starts, as parseSubexp expects the current token to be
    // loaded. With Eot as terminator, an empty pattern gives an Empty root.
    void run()
    {
        Token tok;
        fetchToken(tok);
        out_.root = parseSubexp(tok, Tok::Eot);
        out_.groupCount = int(out_.groups.size()) - 1;
    }

private:
    const RegexSyntax& syntax_;
    const CallbackEncoding& enc_;
    ParsedPattern& out_;
    // The options in force at p_. Option groups replace them for their body and put them back, and
    // each node copies the flags it needs when it is built.
    RegexOptions options_;
    std::string text_;
    // Nearly each bounds check goes through this value, which is why scanUnsignedNumberUntil can
    // shorten the readable text by lowering it for one call.
    size_t end_ = 0;
    size_t p_ = 0;
    // Counts open parseSubexp and parseCharClass calls, the two methods through which groups and
    // nested classes recurse.
    int depth_ = 0;

    // ---- pattern access -------------------------------------------------------------

    const OnigUChar* at(size_t p) const { return reinterpret_cast<const OnigUChar*>(text_.data()) + p; }
    bool op(uint32_t bit) const { return (syntax_.op & bit) != 0; }
    bool op2(uint32_t bit) const { return (syntax_.op2 & bit) != 0; }
    bool behavior(uint32_t bit) const { return (syntax_.behavior & bit) != 0; }
    bool optionOn(RegexOptions bit) const { return (options_ & bit) != 0; }
    bool atEnd(size_t p) const { return p >= end_; }

    // Forces the callback's answer into 1 up to the bytes left, so a character cut off at the end
    // does not carry p past end_ and each read makes progress. At end_ itself the result is 1, so
    // callers test atEnd first.
    int lengthAt(size_t p) const
    {
        int n = enc_.mbc_enc_len(at(p));
        if (n < 1)
            n = 1;
        if (p + size_t(n) > end_)
            n = int(end_ - p);
        return n < 1 ? 1 : n;
    }
    CodePoint codeAt(size_t p) const { return enc_.mbc_to_code(at(p), at(end_)); }

    // The length a character's first bytes announce, whatever follows them. A text reader takes
    // a lead whose continuation bytes are missing for a character of its own; a byte escape in a
    // pattern must still name the whole character, so the missing bytes are read once as absent
    // and once as continuing, and the longer reading counts.
    int announcedLength(const uint8_t* bytes, size_t count) const
    {
        // At most eight bytes are copied into sixteen, so a callback that reads on past the given
        // bytes finds zeros in one buffer and 0x80 in the other.
        uint8_t absent[16] = {};
        uint8_t continuing[16];
        std::memset(continuing, 0x80, sizeof continuing);
        std::memcpy(absent, bytes, std::min(count, size_t(8)));
        std::memcpy(continuing, bytes, std::min(count, size_t(8)));
        return std::max(enc_.mbc_enc_len(absent), enc_.mbc_enc_len(continuing));
    }
    // Must not be called at the end of the pattern: the length there is still 1, so p would step
    // beyond end_.
    CodePoint fetch(size_t& p) const
    {
        const CodePoint c = codeAt(p);
        p += size_t(lengthAt(p));
        return c;
    }
    bool peekIs(size_t p, CodePoint c) const { return !atEnd(p) && codeAt(p) == c; }
    bool isWordCode(CodePoint c) const
    {
        return ONIGENC_IS_CODE_WORD(enc_.library, c) != 0;
    }
    // Used outside classes only. The class tokeniser compares with escapeChar directly, as escapes
    // there hang on a different syntax bit.
    bool isEscape(CodePoint c) const
    {
        return c == syntax_.escapeChar && !op2(SyntaxOp2::IneffectiveEscape);
    }
    std::string bytes(size_t from, size_t to) const { return text_.substr(from, to - from); }

    // Bounds the recursion, and with it the stack a deeply nested pattern can use. An abort needs
    // no matching leave, since the exception ends the whole parse.
    void enter()
    {
        if (++depth_ > PatternMaxParseDepth)
            abortParse(PatternParseDepthLimit);
    }
    void leave() { --depth_; }

    // Decimal number of ASCII digits; -1 on overflow.
    int scanUnsignedNumber(size_t& p) const
    {
        // With no digit at p the result is 0 and p stays put, so callers that need a number
        // compare p before and after. The 64-bit sum cannot overflow, because num is at most
        // INT_MAX before each step.
        int64_t num = 0;
        while (!atEnd(p)) {
            size_t prev = p;
            const CodePoint c = fetch(p);
            if (!isAsciiDigit(c)) {
                // The character that ends the number belongs to whoever reads next, so p goes back
                // to its start.
                p = prev;
                break;
            }
            num = num * 10 + int64_t(c - '0');
            if (num > INT_MAX)
                return -1;
        }
        return int(num);
    }
    // Reads at most maxLength digits and returns -1 above INT_MAX: 7fffffff is the largest value
    // eight digits can give, 80000000 fails. As with decimals, no digit means 0 and an unmoved p.
    int scanHex(size_t& p, int maxLength) const
    {
        int64_t num = 0;
        while (!atEnd(p) && maxLength-- != 0) {
            size_t prev = p;
            const CodePoint c = fetch(p);
            if (!isAsciiXDigit(c)) {
                p = prev;
                break;
            }
            num = (num << 4) + xdigitValue(c);
            if (num > INT_MAX)
                return -1;
        }
        return int(num);
    }
    // Octal twin of scanHex. Three digits can reach 0777, which is 511, so callers that want a
    // byte must still check for values above 0xff.
    int scanOctal(size_t& p, int maxLength) const
    {
        int64_t num = 0;
        while (!atEnd(p) && maxLength-- != 0) {
            size_t prev = p;
            const CodePoint c = fetch(p);
            if (c < '0' || c > '7') {
                p = prev;
                break;
            }
            num = (num << 3) + int64_t(c - '0');
            if (num > INT_MAX)
                return -1;
        }
        return int(num);
    }

    // ---- escapes -----------------------------------------------------------------------

    CodePoint controlValue(CodePoint c) const
    {
        // Without this syntax bit \n is just an 'n'. The 'b' case yields a backspace and serves
        // places such as [\b], since outside a class \b is handled earlier as a word boundary.
        if (op(SyntaxOp::EscControlChars)) {
            switch (c) {
            case 'n': return '\n';
            case 't': return '\t';
            case 'r': return '\r';
            case 'f': return '\f';
            case 'a': return 007;
            case 'b': return 010;
            case 'e': return 033;
            case 'v':
                if (op2(SyntaxOp2::EscVVtab))
                    return '\v';
                break;
            default: break;
            }
        }
        return c;
    }

    // \M-x, \C-x, \cx and the control escapes; p is just after the backslash.
    CodePoint fetchEscapedValue(size_t& p) const
    {
        if (atEnd(p))
            abortParse(PatternError::EndPatternAtEscape);
        CodePoint c = fetch(p);
        switch (c) {
        case 'M':
            if (!op2(SyntaxOp2::EscCapitalMBarMeta))
                return controlValue(c);
            if (atEnd(p))
                abortParse(PatternError::EndPatternAtMeta);
            if (fetch(p) != '-')
                abortParse(PatternError::MetaCodeSyntax);
            if (atEnd(p))
                abortParse(PatternError::EndPatternAtMeta);
            c = fetch(p);
            // The operand may be an escape itself, so \M-\C-a first gives 1 for the inner part and
            // then 0x81.
            if (c == syntax_.escapeChar)
                c = fetchEscapedValue(p);
            // Sets the top bit of a single byte: \M-a turns 0x61 into 0xe1. Higher bits of a wide
            // character are dropped.
            return (c & 0xff) | 0x80;
        case 'C':
            if (!op2(SyntaxOp2::EscCapitalCBarControl))
                return controlValue(c);
            if (atEnd(p))
                abortParse(PatternError::EndPatternAtControl);
            if (fetch(p) != '-')
                abortParse(PatternError::ControlCodeSyntax);
            return fetchControl(p);
        case 'c':
            if (!op(SyntaxOp::EscCControl))
                return controlValue(c);
            return fetchControl(p);
        default:
            return controlValue(c);
        }
    }

    // Reads the operand of \C- or \c. The mask clears bits 0x60 and keeps 0x80: 'a' (0x61) becomes
    // 1, and \C-\M-a turns 0xe1 into 0x81. '?' is answered first because masking could not give
    // 0177.
    CodePoint fetchControl(size_t& p) const
    {
        if (atEnd(p))
            abortParse(PatternError::EndPatternAtControl);
        CodePoint c = fetch(p);
        if (c == '?')
            return 0177;
        if (c == syntax_.escapeChar)
            c = fetchEscapedValue(p);
        return c & 0x9f;
    }

    // \x{H..} or \xHH; p is just after the 'x'. Leaves the token a literal 'x' when neither
    // form can be read.
    void fetchHex(Token& tok)
    {
        if (atEnd(p_))
            return;
        // Remembers the place right after the 'x', so a failed brace form can be undone and the
        // text after the 'x' read as ordinary characters.
        const size_t prev = p_;
        if (peekIs(p_, '{') && op(SyntaxOp::EscXBraceHex8)) {
            fetch(p_);
            const int num = scanHex(p_, 8);
            if (num < 0)
                abortParse(PatternError::TooBigWideCharValue);
            // scanHex stops after eight digits; a ninth one means the number is too long, which is
            // an error rather than a reason to read the brace literally.
            if (!atEnd(p_) && isAsciiXDigit(codeAt(p_)))
                abortParse(PatternError::TooLongWideCharValue);
            // Demands at least one digit between the braces: p_ must have moved beyond the '{'
            // alone. \x{41} gives the code point 0x41, while \x{} rewinds and leaves a literal
            // 'x'.
            if (p_ > prev + size_t(lengthAt(prev)) && peekIs(p_, '}')) {
                fetch(p_);
                tok.type = Tok::CodePoint;
                tok.base = 16;
                tok.code = CodePoint(num);
            } else {
                p_ = prev;
            }
        } else if (op(SyntaxOp::EscXHex2)) {
            // Takes one or two digits, so \x4g is the byte 4 followed by 'g'. Without any digit
            // the token is the byte 0, not a literal 'x'.
            int num = scanHex(p_, 2);
            if (num < 0)
                abortParse(PatternError::TooBigNumber);
            if (p_ == prev)
                num = 0;
            tok.type = Tok::RawByte;
            tok.base = 16;
            tok.code = CodePoint(num);
        }
    }

    // The library ctype of the property named by the pattern bytes [begin, end). Names are
    // case-insensitive in every encoding; the library's tables of the non-Unicode encodings
    // know one spelling only, so such a name is matched against that spelling here.
    int propertyCtype(size_t begin, size_t end) const
    {
        OnigUChar* nameBegin = const_cast<OnigUChar*>(at(begin));
        OnigUChar* nameEnd = const_cast<OnigUChar*>(at(end));
        if (enc_.isUnicode())
            return enc_.library->property_name_to_ctype(enc_.library, nameBegin, nameEnd);
        static const char* const spellings[] = {
            "Alnum", "Alpha", "Blank", "Cntrl", "Digit", "Graph", "Lower", "Print", "Punct",
            "Space", "Upper", "XDigit", "Word", "ASCII", "Hiragana", "Katakana",
        };
        // Compares byte by byte without regard to ASCII case, then hands the library its own
        // spelling: a pattern with DIGIT asks for "Digit".
        const std::string name = bytes(begin, end);
        for (const char* spelling : spellings) {
            const size_t length = std::strlen(spelling);
            if (name.size() != length)
                continue;
            bool same = true;
            for (size_t i = 0; i < length && same; ++i)
                same = asciiLower(uint8_t(name[i])) == asciiLower(uint8_t(spelling[i]));
            if (!same)
                continue;
            auto* known = reinterpret_cast<OnigUChar*>(const_cast<char*>(spelling));
            return enc_.library->property_name_to_ctype(enc_.library, known, known + length);
        }
        // A name outside the list goes to the library as written, so an encoding can still know
        // further names; a negative answer makes the caller abort.
        return enc_.library->property_name_to_ctype(enc_.library, nameBegin, nameEnd);
    }

    static uint8_t asciiLower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

    // \p{Name} / \p{^Name}: p is after the '{' (and the '^'). Returns the library ctype.
    int fetchPropertyCtype(size_t& p) const
    {
        // prev always marks the start of the character just read, so at the '}' the name is the
        // range from start to prev, without the brace.
        const size_t start = p;
        size_t prev = p;
        while (!atEnd(p)) {
            prev = p;
            const CodePoint c = fetch(p);
            if (c == '}') {
                const int ctype = propertyCtype(start, prev);
                if (ctype < 0)
                    abortParse(PatternError::InvalidCharPropertyName, bytes(start, prev));
                return ctype;
            }
            // These characters show that the closing brace was forgotten. Stopping here keeps the
            // rest of the pattern out of the reported name.
            if (c == '(' || c == ')' || c == '{' || c == '|')
                break;
        }
        abortParse(PatternError::InvalidCharPropertyName, bytes(start, prev));
    }

    // ---- names ---------------------------------------------------------------------------

    static CodePoint nameEndCode(CodePoint start)
    {
        if (start == '<')
            return '>';
        if (start == '\'')
            return '\'';
        if (start == '(')
            return ')';
        return 0;
    }

    // A group name at a definition ((?<name>), refAllowed false) or a reference ((?(name)),
    // \g<name>, refAllowed true, where a number is allowed and returned in `number`).
    std::string fetchName(CodePoint startCode, size_t& p, bool refAllowed, int& number) const
    {
        const CodePoint endCode = nameEndCode(startCode);
        const size_t start = p;
        size_t nameEnd = end_;
        int error = 0;
        // 0 a plain name, 1 a number with at least one digit, 2 a '-' that still waits for its
        // first digit. Ending in state 2 is an error, so a lone minus sign is not accepted.
        int isNum = 0;
        int sign = 1;
        // Start of the digits, which lies after the sign for a negative number.
        size_t numHead = p;
        number = 0;
        if (atEnd(p))
            abortParse(PatternError::EmptyGroupName);
        CodePoint c = fetch(p);
        if (c == endCode)
            abortParse(PatternError::EmptyGroupName);
        if (isAsciiDigit(c)) {
            if (refAllowed)
                isNum = 1;
            else
                error = PatternError::InvalidGroupName;
        } else if (c == '-') {
            if (refAllowed) {
                isNum = 2;
                sign = -1;
                numHead = p;
            } else {
                error = PatternError::InvalidGroupName;
            }
        } else if (!isWordCode(c)) {
            error = PatternError::InvalidCharInGroupName;
        }
        bool closed = false;
        while (!atEnd(p)) {
            nameEnd = p;
            c = fetch(p);
            // A ')' also stops the scan, so an unterminated name does not swallow the rest of the
            // pattern. It counts as closed only if it is the expected end character.
            if (c == endCode || c == ')') {
                if (isNum == 2 && error == 0)
                    error = PatternError::InvalidGroupName;
                closed = c == endCode;
                break;
            }
            // After the first error the loop only looks for the end, so the message can show the
            // whole name and the first error is the one reported.
            if (error != 0)
                continue;
            if (isNum != 0) {
                if (isAsciiDigit(c)) {
                    isNum = 1;
                } else {
                    error = isWordCode(c) ? PatternError::InvalidGroupName
                                          : PatternError::InvalidCharInGroupName;
                    isNum = 0;
                }
            } else if (!isWordCode(c)) {
                error = PatternError::InvalidCharInGroupName;
            }
        }
        if (!closed) {
            if (error == 0)
                error = PatternError::InvalidGroupName;
            if (atEnd(p))
                nameEnd = end_;
        }
        if (error != 0)
            abortParse(error, bytes(start, nameEnd));
        if (isNum != 0) {
            size_t q = numHead;
            const int value = scanUnsignedNumberUntil(q, nameEnd);
            if (value < 0)
                abortParse(PatternError::TooBigNumber);
            // Group numbers start at 1, so 0 is refused here; fetchCall handles \g<0> before it
            // comes to this method.
            if (value == 0)
                abortParse(PatternError::InvalidGroupName, bytes(start, nameEnd));
            number = value * sign;
        }
        return bytes(start, nameEnd);
    }

    // Stops the scan at limit by lowering end_ for the length of one call. The method is const to
    // its callers, but end_ really changes in between and has to be restored before anything else
    // reads the pattern.
    int scanUnsignedNumberUntil(size_t& p, size_t limit) const
    {
        const size_t savedEnd = end_;
        const_cast<Parser*>(this)->end_ = limit;
        const int value = scanUnsignedNumber(p);
        const_cast<Parser*>(this)->end_ = savedEnd;
        return value;
    }

    // \k<name>, \k<name+level>, \k<-n>: p is after the '<' or '\''.
    void fetchNamedBackref(CodePoint startCode, Token& tok)
    {
        const CodePoint endCode = nameEndCode(startCode);
        size_t p = p_;
        const size_t start = p;
        size_t nameEnd = end_;
        int error = 0;
        int isNum = 0;
        int sign = 1;
        size_t numHead = p;
        bool hasLevel = false;
        int level = 0;

        if (atEnd(p))
            abortParse(PatternError::EmptyGroupName);
        CodePoint c = fetch(p);
        if (c == endCode)
            abortParse(PatternError::EmptyGroupName);
        if (isAsciiDigit(c)) {
            isNum = 1;
        } else if (c == '-') {
            isNum = 2;
            sign = -1;
            numHead = p;
        } else if (!isWordCode(c)) {
            error = PatternError::InvalidCharInGroupName;
        }
        while (!atEnd(p)) {
            nameEnd = p;
            c = fetch(p);
            // The signs end the name because a nest level may follow, as in \k<name+1>. A '-' in
            // first place was taken above as the sign of a relative number.
            if (c == endCode || c == ')' || c == '+' || c == '-') {
                if (isNum == 2)
                    error = PatternError::InvalidGroupName;
                break;
            }
            if (isNum != 0) {
                if (isAsciiDigit(c)) {
                    isNum = 1;
                } else {
                    error = PatternError::InvalidGroupName;
                    isNum = 0;
                }
            } else if (!isWordCode(c)) {
                error = PatternError::InvalidCharInGroupName;
            }
        }
        // The scan stopped at something other than the end character. That is valid only for a
        // sign, digits and then the end character: \k<a-2> refers to a with level -2.
        if (error == 0 && c != endCode) {
            bool good = false;
            if (c == '+' || c == '-') {
                const int flag = c == '-' ? -1 : 1;
                if (atEnd(p)) {
                    error = PatternError::InvalidCharInGroupName;
                } else if (isAsciiDigit(codeAt(p))) {
                    const int value = scanUnsignedNumber(p);
                    if (value < 0)
                        abortParse(PatternError::TooBigNumber);
                    level = value * flag;
                    hasLevel = true;
                    if (!atEnd(p) && fetch(p) == endCode)
                        good = true;
                }
            }
            if (!good && error == 0) {
                error = PatternError::InvalidGroupName;
                nameEnd = end_;
            }
        }
        if (error != 0)
            abortParse(error, bytes(start, nameEnd));

        tok.type = Tok::BackRef;
        tok.hasLevel = hasLevel;
        tok.level = level;
        if (isNum != 0) {
            size_t q = numHead;
            int number = scanUnsignedNumberUntil(q, nameEnd);
            if (number < 0)
                abortParse(PatternError::TooBigNumber);
            if (number == 0)
                abortParse(PatternError::InvalidGroupName, bytes(start, nameEnd));
            number *= sign;
            if (number < 0) {
                // Counts back from the groups opened so far: after three groups, -1 gives 3 + 1 -
                // 1 = 3 and -3 gives 1. A result of 0 or less points before the first group.
                number = groupCount() + 1 + number;
                if (number <= 0)
                    abortParse(PatternError::InvalidBackref);
            }
            tok.byName = false;
            tok.refs = {number};
        } else {
            const std::string name = bytes(start, nameEnd);
            // Only names defined to the left are known here, so a reference ahead of its group's
            // definition aborts.
            const PatternGroupName* entry = findName(name);
            if (entry == nullptr)
                abortParse(PatternError::UndefinedNameReference, name);
            tok.byName = true;
            tok.name = name;
            // The matcher tries the last definition first.
            tok.refs.assign(entry->groups.rbegin(), entry->groups.rend());
        }
        // The work was done on a local copy; p_ moves only once the whole reference has been
        // accepted.
        p_ = p;
    }

    int groupCount() const { return int(out_.groups.size()) - 1; }

    // Linear search. The pointer refers into the names vector and is good only until the next
    // addName, which may reallocate it.
    const PatternGroupName* findName(const std::string& name) const
    {
        for (const PatternGroupName& entry : out_.names)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }

    // A repeated name adds another group to the existing entry if the syntax allows it, keeping
    // definition order; otherwise it aborts. This way each name has a single entry.
    void addName(const std::string& name, int group)
    {
        if (name.empty())
            abortParse(PatternError::EmptyGroupName);
        for (PatternGroupName& entry : out_.names) {
            if (entry.name == name) {
                if (!behavior(SyntaxBehavior::AllowMultiplexDefinitionName))
                    abortParse(PatternError::MultiplexDefinedName, name);
                entry.groups.push_back(group);
                return;
            }
        }
        out_.names.push_back(PatternGroupName{name, {group}});
    }

    // Reserves the number with a null slot. The slot is filled only after the group's closing
    // parenthesis, and the strict backreference check uses that null to recognise a group that is
    // still open.
    int addGroup()
    {
        if (groupCount() >= MaxCaptureGroups)
            abortParse(PatternError::TooManyCaptures);
        out_.groups.push_back(nullptr);
        return groupCount();
    }

    // ---- tokens outside classes ------------------------------------------------------------

    // {n,m}: 0 a range, 2 a fixed count, 1 not an interval (the brace is literal).
    int fetchRangeQuantifier(Token& tok)
    {
        const bool allowInvalid = behavior(SyntaxBehavior::AllowInvalidInterval);
        // All reading happens on a local p. When the brace turns out to be literal, p_ still
        // stands right after it and the token keeps its String type.
        size_t p = p_;
        if (atEnd(p)) {
            if (allowInvalid)
                return 1;
            abortParse(PatternError::EndPatternAtLeftBrace);
        }
        // A syntax that insists on valid intervals reports a brace followed by a group character
        // as unfinished instead of as a malformed range.
        if (!allowInvalid) {
            const CodePoint c = codeAt(p);
            if (c == ')' || c == '(' || c == '|')
                abortParse(PatternError::EndPatternAtLeftBrace);
        }
        bool noLow = false;
        const size_t lowStart = p;
        int low = scanUnsignedNumber(p);
        if (low < 0 || low > MaxRepeatNumber)
            abortParse(PatternError::TooBigNumberForRepeatRange);
        int result = 0;
        int up = 0;
        // No digits before the comma: {,5} means 0 to 5 where the syntax allows it. The flag is
        // kept because {,} and {} have no number at all and are invalid.
        if (p == lowStart) {
            if (!behavior(SyntaxBehavior::AllowIntervalLowAbbrev))
                goto invalid;
            low = 0;
            noLow = true;
        }
        if (atEnd(p))
            goto invalid;
        {
            // The inner block keeps prev and c out of the way of the gotos, which may not jump
            // past initialised variables in the same scope.
            size_t prev = p;
            CodePoint c = fetch(p);
            if (c == ',') {
                const size_t upStart = p;
                up = scanUnsignedNumber(p);
                if (up < 0 || up > MaxRepeatNumber)
                    abortParse(PatternError::TooBigNumberForRepeatRange);
                if (p == upStart) {
                    if (noLow)
                        goto invalid;
                    up = RepeatInfinite;
                }
            } else {
                if (noLow)
                    goto invalid;
                // The character read was not a comma, so it is given back to be checked as the
                // closing brace. {3} becomes 3 to 3 with result 2.
                p = prev;
                up = low;
                result = 2;
            }
            if (atEnd(p))
                goto invalid;
            c = fetch(p);
            // Where the interval opens with an escaped brace it must close with one too, so the
            // escape character is expected before the '}'.
            if (op(SyntaxOp::EscBraceInterval)) {
                if (c != syntax_.escapeChar || atEnd(p))
                    goto invalid;
                c = fetch(p);
            }
            if (c != '}')
                goto invalid;
        }
        if (up != RepeatInfinite && low > up)
            abortParse(PatternError::UpperSmallerThanLowerInRepeatRange);
        tok.type = Tok::Interval;
        tok.lower = low;
        tok.upper = up;
        p_ = p;
        return result;
    invalid:
        if (allowInvalid)
            return 1;
        abortParse(PatternError::InvalidRepeatRangePattern);
    }

    // Looks at the character after a repeat. A '?' makes it lazy and is consumed; otherwise a '+'
    // may make it possessive, so one repeat is never both.
    void greedyCheck(Token& tok)
    {
        if (peekIs(p_, '?') && op(SyntaxOp::QmarkNonGreedy)) {
            fetch(p_);
            tok.greedy = false;
            tok.possessive = false;
            return;
        }
        possessiveCheck(tok);
    }

    // The '+' suffix has separate syntax bits for intervals and for the other repeats, so the
    // token type must be set before this is called. Where the bit is off, the '+' stays unread and
    // becomes a repeat of its own.
    void possessiveCheck(Token& tok)
    {
        tok.greedy = true;
        tok.possessive = false;
        if (peekIs(p_, '+')
            && ((op2(SyntaxOp2::PlusPossessiveRepeat) && tok.type != Tok::Interval)
                || (op2(SyntaxOp2::PlusPossessiveInterval) && tok.type == Tok::Interval))) {
            fetch(p_);
            tok.possessive = true;
        }
    }

    void setRepeat(Token& tok, int lower, int upper)
    {
        tok.type = Tok::Repeat;
        tok.lower = lower;
        tok.upper = upper;
        greedyCheck(tok);
    }

    void setCharType(Token& tok, int ctype, bool negate)
    {
        tok.type = Tok::CharType;
        tok.ctype = ctype;
        tok.negate = negate;
    }

    void setAnchor(Token& tok, AnchorType anchor)
    {
        tok.type = Tok::Anchor;
        tok.anchor = anchor;
    }

    // The repeat, alternation and closing operators, whose plain and backslashed forms each
    // have their own syntax bit. True when c is one of them (the token may stay literal).
    bool fetchOperator(Token& tok, CodePoint c, bool escaped)
    {
        // Chooses the syntax bit for the form at hand. With the escaped bit off, \* keeps the
        // String type and matches a star.
        auto enabled = [&](uint32_t plain, uint32_t withEscape) {
            return op(escaped ? withEscape : plain);
        };
        switch (c) {
        case '*':
            if (enabled(SyntaxOp::AsteriskZeroInf, SyntaxOp::EscAsteriskZeroInf))
                setRepeat(tok, 0, RepeatInfinite);
            return true;
        case '+':
            if (enabled(SyntaxOp::PlusOneInf, SyntaxOp::EscPlusOneInf))
                setRepeat(tok, 1, RepeatInfinite);
            return true;
        case '?':
            if (enabled(SyntaxOp::QmarkZeroOne, SyntaxOp::EscQmarkZeroOne))
                setRepeat(tok, 0, 1);
            return true;
        case '{':
            if (enabled(SyntaxOp::BraceInterval, SyntaxOp::EscBraceInterval)) {
                // On result 1 the token is left as a literal '{'. For a fixed count in a
                // greedy-only syntax a '?' is not taken as the lazy mark, so in a{2}? it becomes a
                // second repeat that makes the whole a{2} optional.
                const int r = fetchRangeQuantifier(tok);
                if (r == 2 && behavior(SyntaxBehavior::FixedIntervalIsGreedyOnly))
                    possessiveCheck(tok);
                else if (r == 0 || r == 2)
                    greedyCheck(tok);
            }
            return true;
        case '|':
            if (enabled(SyntaxOp::VbarAlt, SyntaxOp::EscVbarAlt))
                tok.type = Tok::Alt;
            return true;
        case ')':
            if (enabled(SyntaxOp::LparenSubexp, SyntaxOp::EscLparenSubexp))
                tok.type = Tok::SubexpClose;
            return true;
        default:
            return false;
        }
    }

    // \p{...} and \P{...}, with '^' negating: p_ is after the 'p'.
    void fetchPropertyToken(Token& tok, CodePoint c)
    {
        if (!(peekIs(p_, '{') && op2(SyntaxOp2::EscPBraceCharProperty)))
            return;
        // Consumes the brace and a possible '^' but not the name. Whoever receives the token has
        // to call fetchPropertyCtype before fetching another one, or the name would be read as
        // pattern text.
        fetch(p_);
        tok.type = Tok::CharProperty;
        tok.negate = c == 'P';
        if (!atEnd(p_) && op2(SyntaxOp2::EscPBraceCircumflexNot)) {
            const size_t prev = p_;
            // A second negation cancels the first, so \P{^Name} selects the same characters as
            // \p{Name}.
            if (fetch(p_) == '^')
                tok.negate = !tok.negate;
            else
                p_ = prev;
        }
    }

    // Tokeniser for text outside classes. It starts from a String covering one character and lets
    // the helpers change the type. The loop runs again when a blank or comment was skipped, so the
    // caller never sees those.
    void fetchToken(Token& tok)
    {
        for (;;) {
            tok = Token{};
            if (atEnd(p_)) {
                tok.type = Tok::Eot;
                return;
            }
            tok.type = Tok::String;
            tok.backp = p_;
            tok.srcBegin = p_;
            CodePoint c = fetch(p_);
            tok.srcEnd = p_;
            tok.code = c;
            if (isEscape(c)) {
                if (atEnd(p_))
                    abortParse(PatternError::EndPatternAtEscape);
                tok.backp = p_;
                // The literal text begins after the escape character, so an escape that means
                // nothing special stands for the bare character.
                tok.srcBegin = p_;
                c = fetch(p_);
                tok.srcEnd = p_;
                tok.code = c;
                tok.escaped = true;
                fetchEscapeToken(tok, c);
                return;
            }
            if (fetchPlainToken(tok, c))
                return;
        }
    }

    // An unescaped character; false when it was skipped (free-spacing blanks, comments).
    bool fetchPlainToken(Token& tok, CodePoint c)
    {
        if (fetchOperator(tok, c, false))
            return true;
        switch (c) {
        case '.':
            if (op(SyntaxOp::DotAnyChar))
                tok.type = Tok::AnyChar;
            break;
        case '(':
            // Looks ahead on a copy for a (?#...) comment. If it is another kind of group, p_ has
            // not moved and parseEnclose finds the '?' itself.
            if (peekIs(p_, '?') && op2(SyntaxOp2::QmarkGroupEffect)) {
                size_t q = p_;
                fetch(q);
                if (peekIs(q, '#')) {
                    fetch(q);
                    for (;;) {
                        if (atEnd(q))
                            abortParse(PatternError::EndPatternInGroup);
                        const CodePoint x = fetch(q);
                        // An escaped character inside the comment is stepped over, so \) does not
                        // close it.
                        if (x == syntax_.escapeChar) {
                            if (!atEnd(q))
                                fetch(q);
                        } else if (x == ')') {
                            break;
                        }
                    }
                    p_ = q;
                    return false;
                }
            }
            if (op(SyntaxOp::LparenSubexp))
                tok.type = Tok::SubexpOpen;
            break;
        case '^':
            // With SingleLine the anchor ties to the whole text instead of to each line. The
            // choice is made from the options at this point, so a later option group does not
            // affect it.
            if (op(SyntaxOp::LineAnchor))
                setAnchor(tok, optionOn(RegexOption::SingleLine) ? AnchorType::BeginBuf
                                                                : AnchorType::BeginLine);
            break;
        case '$':
            if (op(SyntaxOp::LineAnchor))
                setAnchor(tok, optionOn(RegexOption::SingleLine) ? AnchorType::SemiEndBuf
                                                                : AnchorType::EndLine);
            break;
        case '[':
            if (op(SyntaxOp::BracketCC))
                tok.type = Tok::CcOpen;
            break;
        case '#':
            // In free-spacing mode a '#' comment runs through the next newline, which is consumed
            // too, or to the end of the pattern.
            if (optionOn(RegexOption::Extend)) {
                while (!atEnd(p_)) {
                    const CodePoint x = fetch(p_);
                    if (ONIGENC_IS_CODE_NEWLINE(enc_.library, x))
                        break;
                }
                return false;
            }
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\f':
            if (optionOn(RegexOption::Extend))
                return false;
            break;
        default:
            break;
        }
        return true;
    }

    // Handles the character after an escape. Each case changes the token only if its syntax bit is
    // on; otherwise it stays a String holding that character, so a \w in a syntax without it
    // matches a 'w'.
    void fetchEscapeToken(Token& tok, CodePoint c)
    {
        const bool asciiRange = optionOn(RegexOption::AsciiRange);
        if (fetchOperator(tok, c, true))
            return;
        switch (c) {
        case '(':
            if (op(SyntaxOp::EscLparenSubexp))
                tok.type = Tok::SubexpOpen;
            return;
        case 'w':
        case 'W':
            if (op(SyntaxOp::EscWWord)) {
                setCharType(tok, ONIGENC_CTYPE_WORD, c == 'W');
                tok.ascii = asciiRange;
            }
            return;
        case 'b':
        case 'B':
            if (op(SyntaxOp::EscBWordBound)) {
                setAnchor(tok, c == 'b' ? AnchorType::WordBound : AnchorType::NotWordBound);
                // Word boundaries can keep the full range even in ASCII mode, through an option of
                // their own that \w does not look at.
                tok.ascii = asciiRange && !optionOn(RegexOption::WordBoundAllRange);
            }
            return;
        case 's':
        case 'S':
            if (op(SyntaxOp::EscSWhiteSpace)) {
                setCharType(tok, ONIGENC_CTYPE_SPACE, c == 'S');
                tok.ascii = asciiRange;
            }
            return;
        case 'd':
        case 'D':
            if (op(SyntaxOp::EscDDigit)) {
                setCharType(tok, ONIGENC_CTYPE_DIGIT, c == 'D');
                tok.ascii = asciiRange;
            }
            return;
        case 'h':
        case 'H':
            if (op2(SyntaxOp2::EscHXdigit))
                setCharType(tok, ONIGENC_CTYPE_XDIGIT, c == 'H');
            return;
        case 'A':
            if (op(SyntaxOp::EscAZBufAnchor))
                setAnchor(tok, AnchorType::BeginBuf);
            return;
        case 'Z':
            if (op(SyntaxOp::EscAZBufAnchor))
                setAnchor(tok, AnchorType::SemiEndBuf);
            return;
        case 'z':
            if (op(SyntaxOp::EscAZBufAnchor))
                setAnchor(tok, AnchorType::EndBuf);
            return;
        case 'G':
            if (op(SyntaxOp::EscCapitalGBeginAnchor))
                setAnchor(tok, AnchorType::BeginPosition);
            return;
        case 'K':
            if (op2(SyntaxOp2::EscCapitalKKeep))
                setAnchor(tok, AnchorType::Keep);
            return;
        case 'R':
            if (op2(SyntaxOp2::EscCapitalRLinebreak))
                tok.type = Tok::Linebreak;
            return;
        case 'X':
            if (op2(SyntaxOp2::EscCapitalXGraphemeCluster))
                tok.type = Tok::GraphemeCluster;
            return;
        case 'x':
            fetchHex(tok);
            return;
        case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
            const size_t prev = tok.srcBegin;
            // Goes back to the first digit, so that scanUnsignedNumber sees the whole number and
            // not just what follows c.
            p_ = prev;
            const int num = scanUnsignedNumber(p_);
            // One digit is always a reference here, even if the group comes later. A longer number
            // needs that many groups: with three groups \10 falls through and is read as octal 10,
            // the byte 8.
            if (num >= 0 && num <= MaxBackrefNumber && op(SyntaxOp::DecimalBackref)
                && (num <= groupCount() || num <= 9)) {
                // The strict rule wants a group that is already closed. A null slot means the
                // group is still open, so (a\1) is refused under it.
                if (behavior(SyntaxBehavior::StrictCheckBackref)
                    && (num > groupCount() || out_.groups[size_t(num)] == nullptr))
                    abortParse(PatternError::InvalidBackref);
                tok.type = Tok::BackRef;
                tok.refs = {num};
                tok.byName = false;
                return;
            }
            p_ = prev;
            // 8 and 9 cannot start an octal number, so the escape ends here as that one digit and
            // the digits after it are plain text.
            if (c == '8' || c == '9') {
                fetch(p_);
                return; // a literal digit
            }
            if (op(SyntaxOp::EscOctal3)) {
                int value = scanOctal(p_, 3);
                // Three octal digits can exceed a byte: \377 is 255 and passes, \400 is 256 and
                // aborts.
                if (value < 0 || value > 0xff)
                    abortParse(PatternError::TooBigNumber);
                if (p_ == prev)
                    value = 0;
                tok.type = Tok::RawByte;
                tok.base = 8;
                tok.code = CodePoint(value);
            } else {
                fetch(p_);
            }
            return;
        }
        case '0':
            if (op(SyntaxOp::EscOctal3)) {
                const size_t prev = p_;
                // The zero is already read, so two more digits complete the form: \012 gives the
                // byte 10 and \0 alone gives the byte 0.
                int value = scanOctal(p_, 2);
                if (value < 0 || value > 0xff)
                    abortParse(PatternError::TooBigNumber);
                if (p_ == prev)
                    value = 0;
                tok.type = Tok::RawByte;
                tok.base = 8;
                tok.code = CodePoint(value);
            }
            return;
        case 'k':
            if (!atEnd(p_) && op2(SyntaxOp2::EscKNamedBackref)) {
                const size_t prev = p_;
                const CodePoint x = fetch(p_);
                if (x == '<' || x == '\'')
                    fetchNamedBackref(x, tok);
                else
                    p_ = prev;
            }
            return;
        case 'g':
            if (!atEnd(p_) && op2(SyntaxOp2::EscGSubexpCall)) {
                const size_t prev = p_;
                const CodePoint x = fetch(p_);
                if (x == '<' || x == '\'') {
                    fetchCall(x, tok);
                } else {
                    p_ = prev;
                }
            }
            return;
        case 'p':
        case 'P':
            fetchPropertyToken(tok, c);
            return;
        default: {
            // Reads the character a second time through fetchEscapedValue, which also understands
            // \C-x and \M-x. If the value comes out unchanged, the token stays a literal whose
            // source bytes are exactly that one character.
            p_ = tok.srcBegin;
            const CodePoint value = fetchEscapedValue(p_);
            if (value != tok.code) {
                tok.type = Tok::CodePoint;
                tok.code = value;
            } else {
                p_ = tok.srcBegin + size_t(lengthAt(tok.srcBegin));
                tok.srcEnd = p_;
            }
            return;
        }
        }
    }

    // Reads the target after \g< or \g'. It only records what was written; parseExp turns relative
    // numbers into absolute ones.
    void fetchCall(CodePoint startCode, Token& tok)
    {
        int gnum = -1;
        bool relative = false;
        std::string name;
        const CodePoint endCode = nameEndCode(startCode);
        if (peekIs(p_, '0')) {
            size_t q = p_;
            fetch(q);
            // The zero must be the entire target to count as \g<0>. Otherwise it is skipped as a
            // leading zero, so \g<01> is read as 1.
            if (peekIs(q, endCode)) {
                fetch(q);
                p_ = q;
                gnum = 0;
                name = "0";
            } else {
                p_ = q;
            }
        } else if (peekIs(p_, '+')) {
            fetch(p_);
            // fetchName does not accept a plus sign, so it is taken off here and kept as a flag.
            relative = true;
        }
        if (gnum < 0) {
            int number = 0;
            name = fetchName(startCode, p_, true, number);
            gnum = number;
        }
        tok.type = Tok::Call;
        tok.gnum = gnum;
        tok.relative = relative;
        tok.name = name;
    }

    // ---- tokens inside classes ---------------------------------------------------------

    bool existsWithEscape(const CodePoint* s, int n, size_t from, CodePoint bad) const
    {
        // Looks for the sequence s before an unescaped bad character. For "[:" it asks whether
        // ":]" comes before the next ']': [[:alpha:]] says yes, while [[:a] meets the ']' first
        // and the '[' is not a POSIX bracket.
        bool inEscape = false;
        size_t p = from;
        while (p < end_) {
            if (inEscape) {
                inEscape = false;
                p += size_t(lengthAt(p));
                continue;
            }
            CodePoint x = codeAt(p);
            size_t q = p + size_t(lengthAt(p));
            if (x == s[0]) {
                int i = 1;
                for (; i < n && q < end_; ++i) {
                    x = codeAt(q);
                    if (x != s[i])
                        break;
                    q += size_t(lengthAt(q));
                }
                if (i >= n)
                    return true;
                // After a partial match only one character is skipped, so a sequence that starts
                // within the compared text is still found.
                p += size_t(lengthAt(p));
            } else {
                if (x == bad)
                    return false;
                if (x == syntax_.escapeChar)
                    inEscape = true;
                p = q;
            }
        }
        return false;
    }

    bool codeExists(CodePoint c, size_t from) const
    {
        // An escaped ']' counts as well: the escape only delays the look by one round.
        bool inEscape = false;
        size_t p = from;
        while (p < end_) {
            if (inEscape) {
                inEscape = false;
                continue;
            }
            const CodePoint x = fetch(p);
            if (x == c)
                return true;
            if (x == syntax_.escapeChar)
                inEscape = true;
        }
        return false;
    }

    // Tokeniser for bracket classes. Most operators have no meaning here, so only ']', '-', '[',
    // "&&" and the escapes are special; blanks and '#' are members even in free-spacing mode.
    void fetchTokenInClass(Token& tok)
    {
        tok = Token{};
        if (atEnd(p_)) {
            tok.type = Tok::Eot;
            return;
        }
        tok.srcBegin = p_;
        CodePoint c = fetch(p_);
        tok.srcEnd = p_;
        tok.type = Tok::String;
        tok.code = c;
        if (c == ']') {
            tok.type = Tok::CcClose;
        } else if (c == '-') {
            tok.type = Tok::CcRange;
        } else if (c == syntax_.escapeChar) {
            // In a syntax without escapes inside classes the backslash is an ordinary member and
            // the character after it is read on its own.
            if (!behavior(SyntaxBehavior::BackslashEscapeInCC))
                return;
            if (atEnd(p_))
                abortParse(PatternError::EndPatternAtEscape);
            const size_t escapedAt = p_;
            c = fetch(p_);
            tok.escaped = true;
            tok.code = c;
            const bool asciiRange = optionOn(RegexOption::AsciiRange);
            switch (c) {
            case 'w':
            case 'W':
                setCharType(tok, ONIGENC_CTYPE_WORD, c == 'W');
                tok.ascii = asciiRange;
                break;
            case 'd':
            case 'D':
                setCharType(tok, ONIGENC_CTYPE_DIGIT, c == 'D');
                tok.ascii = asciiRange;
                break;
            case 's':
            case 'S':
                setCharType(tok, ONIGENC_CTYPE_SPACE, c == 'S');
                tok.ascii = asciiRange;
                break;
            case 'h':
            case 'H':
                if (op2(SyntaxOp2::EscHXdigit))
                    setCharType(tok, ONIGENC_CTYPE_XDIGIT, c == 'H');
                break;
            case 'p':
            case 'P':
                fetchPropertyToken(tok, c);
                break;
            case 'x':
                fetchHex(tok);
                break;
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
                if (op(SyntaxOp::EscOctal3)) {
                    // Steps back so the first digit counts among the three. There are no
                    // backreferences in a class, so \1 is always octal where that form is enabled.
                    p_ = escapedAt;
                    const size_t prev = p_;
                    int value = scanOctal(p_, 3);
                    if (value < 0 || value > 0xff)
                        abortParse(PatternError::TooBigNumber);
                    if (p_ == prev)
                        value = 0;
                    tok.type = Tok::RawByte;
                    tok.base = 8;
                    tok.code = CodePoint(value);
                }
                break;
            default: {
                p_ = escapedAt;
                const CodePoint value = fetchEscapedValue(p_);
                if (value != tok.code) {
                    tok.type = Tok::CodePoint;
                    tok.code = value;
                }
                break;
            }
            }
        } else if (c == '[') {
            if (op(SyntaxOp::PosixBracket) && peekIs(p_, ':')) {
                static const CodePoint closing[] = {':', ']'};
                tok.backp = p_; // at the ':'
                size_t q = p_;
                fetch(q);
                // Without a matching ":]" the '[' falls through to the check below, where it opens
                // a nested class or stays a plain member.
                if (existsWithEscape(closing, 2, q, ']')) {
                    tok.type = Tok::PosixBracketOpen;
                    p_ = q;
                    return;
                }
            }
            if (op2(SyntaxOp2::CClassSetOp))
                tok.type = Tok::CcCcOpen;
        } else if (c == '&') {
            if (op2(SyntaxOp2::CClassSetOp) && peekIs(p_, '&')) {
                fetch(p_);
                tok.type = Tok::CcAnd;
            }
        }
    }

    // ---- bracket classes -----------------------------------------------------------------

    struct ClassBuilder {
        // Holds what has been decided so far. An item in state Value with a plain value is not in
        // here yet; it is added when the next item arrives or the class ends.
        CodeSet set;
        ClassState state = ClassState::Start;
        ClassValue valueType = ClassValue::SingleByte;
        // The pending value: a single member, or the lower end once a '-' has followed.
        CodePoint vs = 0;
    };

    // Both ends are included. A reversed range such as z-a is dropped silently or aborts,
    // depending on the syntax.
    void addRange(CodeSet& set, CodePoint from, CodePoint to) const
    {
        if (from > to) {
            if (behavior(SyntaxBehavior::AllowEmptyRangeInCC))
                return;
            abortParse(PatternError::EmptyRangeInCharClass);
        }
        set.add(from, to);
    }

    // Called after a whole set such as \d was added. It stores the value that was waiting and
    // marks the state so that a set cannot start a range; after "a-" a set is an error.
    void nextStateClass(ClassBuilder& b) const
    {
        if (b.state == ClassState::Range)
            abortParse(PatternError::CharClassValueAtEndOfRange);
        if (b.state == ClassState::Value && b.valueType != ClassValue::Class)
            b.set.add(b.vs);
        b.state = ClassState::Value;
        b.valueType = ClassValue::Class;
    }

    // Accepts the next single value. The previous value is stored only now, because until then a
    // '-' could have made it a lower end. For [a-cx]: 'a' waits, '-' sets Range, 'c' adds a to c
    // and sets Complete, 'x' waits as a new value.
    void nextStateValue(ClassBuilder& b, CodePoint v, ClassValue inType) const
    {
        switch (b.state) {
        case ClassState::Value:
            if (b.valueType != ClassValue::Class)
                b.set.add(b.vs);
            break;
        case ClassState::Range:
            if (inType == b.valueType && inType == ClassValue::SingleByte
                && (b.vs > 0xff || v > 0xff))
                abortParse(PatternError::InvalidCodePointValue);
            addRange(b.set, b.vs, v);
            b.state = ClassState::Complete;
            break;
        case ClassState::Complete:
        case ClassState::Start:
            b.state = ClassState::Value;
            break;
        }
        b.vs = v;
        b.valueType = inType;
    }

    // Asks the encoding how many bytes the code needs; a negative answer is an error code and
    // aborts the parse.
    ClassValue valueTypeOf(CodePoint v) const
    {
        const int len = enc_.code_to_mbclen(v);
        if (len < 0)
            abortParse(len);
        return len == 1 ? ClassValue::SingleByte : ClassValue::CodePoint;
    }

    // [:name:] with p_ after "[:". 0 when added, 1 when it is no POSIX bracket after all.
    int parsePosixBracket(CodeSet& set)
    {
        struct Bracket {
            const char* name;
            int ctype;
        };
        static const Bracket brackets[] = {
            {"alnum", ONIGENC_CTYPE_ALNUM}, {"alpha", ONIGENC_CTYPE_ALPHA},
            {"blank", ONIGENC_CTYPE_BLANK}, {"cntrl", ONIGENC_CTYPE_CNTRL},
            {"digit", ONIGENC_CTYPE_DIGIT}, {"graph", ONIGENC_CTYPE_GRAPH},
            {"lower", ONIGENC_CTYPE_LOWER}, {"print", ONIGENC_CTYPE_PRINT},
            {"punct", ONIGENC_CTYPE_PUNCT}, {"space", ONIGENC_CTYPE_SPACE},
            {"upper", ONIGENC_CTYPE_UPPER}, {"xdigit", ONIGENC_CTYPE_XDIGIT},
            {"ascii", ONIGENC_CTYPE_ASCII}, {"word", ONIGENC_CTYPE_WORD},
        };
        // Works on a local copy; p_ moves only when a known name with its ":]" has been read, so
        // result 1 leaves the position for the caller to reset.
        size_t p = p_;
        bool negate = false;
        if (peekIs(p, '^')) {
            fetch(p);
            negate = true;
        }
        // Fewer than "name:]" characters left: not a bracket.
        size_t count = 0;
        for (size_t q = p; q < end_ && count < 7; q += size_t(lengthAt(q)))
            ++count;
        // The shortest case that counts is [[:word:]], which leaves "word:]]", exactly seven
        // characters with the ']' of the enclosing class.
        if (count >= 7) {
            for (const Bracket& bracket : brackets) {
                size_t q = p;
                const size_t length = std::strlen(bracket.name);
                size_t i = 0;
                for (; i < length && q < end_; ++i) {
                    if (fetch(q) != CodePoint(uint8_t(bracket.name[i])))
                        break;
                }
                if (i < length)
                    continue;
                // The name was matched as a prefix only, so ":]" must follow directly: in
                // [:alphabet:] the first five letters fit "alpha" and the 'b' after them makes it
                // an error.
                if (!(peekIs(q, ':') && peekIs(q + size_t(lengthAt(q)), ']')))
                    abortParse(PatternError::InvalidPosixBracketType);
                fetch(q);
                fetch(q);
                // ASCII mode narrows POSIX brackets only if the option that exempts them is off.
                const bool ascii = optionOn(RegexOption::AsciiRange)
                    && !optionOn(RegexOption::PosixBracketAllRange);
                addCharacterType(set, bracket.ctype, negate, ascii, enc_);
                p_ = q;
                return 0;
            }
        }
        // Not a known name: an error only when it looks like one ("[:xyz:]").
        CodePoint c = 0;
        int i = 0;
        while (!atEnd(p)) {
            c = codeAt(p);
            if (c == ':' || c == ']')
                break;
            fetch(p);
            // Gives up after 21 characters without a ':' or ']', so that long ordinary text is not
            // taken for a misspelt name.
            if (++i > 20)
                break;
        }
        if (c == ':' && !atEnd(p)) {
            fetch(p);
            if (!atEnd(p) && fetch(p) == ']')
                abortParse(PatternError::InvalidPosixBracketType);
        }
        return 1;
    }

    // p_ is after the '['. Returns the set with the class's own negation applied (nested) or
    // with the negation reported in `negated` (the outermost class, which case folding
    // expands before negating).
    CodeSet parseCharClass(Token& tok, bool& negated)
    {
        // Starts with p_ after the '[' and returns with the closing ']' as the current token and
        // nothing read beyond it. The text after the class has to be read by the other tokeniser,
        // so no lookahead may be taken here.
        enter();
        fetchTokenInClass(tok);
        negated = false;
        // Only an unescaped '^' in first place negates; anywhere else it is a member.
        if (tok.type == Tok::String && tok.code == '^' && !tok.escaped) {
            negated = true;
            fetchTokenInClass(tok);
        }
        if (tok.type == Tok::CcClose) {
            // A ']' in first place is a member if another one follows later: []a] holds ']' and
            // 'a'. Without a later ']' the class is reported as empty.
            if (!codeExists(']', p_))
                abortParse(PatternError::EmptyCharClass);
            tok.type = Tok::String; // "[]...]" holds a ']'
        }

        ClassBuilder b;
        // Left operand of "&&", the intersection of all parts finished so far. It counts only once
        // haveAndLeft is set, because an empty set is also a valid operand.
        CodeSet andLeft;
        bool haveAndLeft = false;
        bool andStart = false;

        while (tok.type != Tok::CcClose) {
            // Set when a case had to read one token too many. The loop then works on that token
            // instead of fetching another one and losing it.
            bool fetched = false;
            switch (tok.type) {
            case Tok::String: {
                // A code below 0x100 may still need more than one byte: 0xe9 is one byte in
                // Latin-1 and two in UTF-8. Only such codes need to ask the encoding.
                const ClassValue type = tok.code >= 0x100 ? ClassValue::CodePoint : valueTypeOf(tok.code);
                nextStateValue(b, tok.code, type);
                break;
            }
            case Tok::RawByte: {
                // Saved first, because gathering further bytes overwrites tok.
                CodePoint v = tok.code;
                ClassValue type = ClassValue::SingleByte;
                // In a multi-byte encoding consecutive byte escapes may form one character, so as
                // many as the longest character can have are gathered before deciding how many
                // belong to it.
                if (enc_.max_enc_len > 1 && tok.base != 0) {
                    OnigUChar buffer[8] = {};
                    buffer[0] = OnigUChar(tok.code);
                    const size_t saved = p_;
                    const int base = tok.base;
                    int i = 1;
                    for (; i < enc_.max_enc_len && i < 8; ++i) {
                        fetchTokenInClass(tok);
                        if (tok.type != Tok::RawByte || tok.base != base) {
                            fetched = true;
                            break;
                        }
                        buffer[i] = OnigUChar(tok.code);
                    }
                    if (i < enc_.min_enc_len)
                        abortParse(PatternError::TooShortMultiByteString);
                    // An incomplete character is an error even if its first bytes would pass for
                    // characters of their own, hence the check of the announced length.
                    if (i < announcedLength(buffer, size_t(i)))
                        abortParse(PatternError::TooShortMultiByteString);
                    const int length = enc_.mbc_enc_len(buffer);
                    if (i < length)
                        abortParse(PatternError::TooShortMultiByteString);
                    // More escapes were read than the character needs. In [\x41\x42] under UTF-8
                    // the first takes one byte, so reading resumes after it and \x42 becomes the
                    // next member.
                    if (i > length) {
                        p_ = saved;
                        for (int k = 1; k < length; ++k)
                            fetchTokenInClass(tok);
                        fetched = false;
                        i = length;
                    }
                    if (i > 1) {
                        v = enc_.mbc_to_code(buffer, buffer + i);
                        type = ClassValue::CodePoint;
                    }
                }
                nextStateValue(b, v, type);
                break;
            }
            case Tok::CodePoint:
                nextStateValue(b, tok.code, valueTypeOf(tok.code));
                break;
            case Tok::PosixBracketOpen: {
                if (parsePosixBracket(b.set) == 1) {
                    // Goes back to the ':', so the '[' is a plain member and the text after it is
                    // read again as members.
                    p_ = tok.backp;
                    nextStateValue(b, '[', ClassValue::SingleByte);
                } else {
                    nextStateClass(b);
                }
                break;
            }
            case Tok::CharType:
                // The set goes in first and the state changes after. The negation is applied to
                // the codes here, as a class is a union and cannot keep a separate sign for each
                // part: [\Wa] needs the real complement of \w.
                addCharacterType(b.set, tok.ctype, tok.negate, tok.ascii, enc_);
                nextStateClass(b);
                break;
            case Tok::CharProperty: {
                const int ctype = fetchPropertyCtype(p_);
                addCharacterType(b.set, ctype, tok.negate, false, enc_);
                nextStateClass(b);
                break;
            }
            case Tok::CcRange:
                if (b.state == ClassState::Value) {
                    fetchTokenInClass(tok);
                    fetched = true;
                    // A '-' just before the end or before "&&" has no upper end and stands for
                    // itself. The pending value is stored by the same call.
                    if (tok.type == Tok::CcClose || tok.type == Tok::CcAnd) {
                        nextStateValue(b, '-', ClassValue::SingleByte); // [a-] and [a-&&b]
                        break;
                    }
                    // [\w-z] has no lower end for the range. In [\w-] the test above has already
                    // taken the '-' as a member.
                    if (b.valueType == ClassValue::Class)
                        abortParse(PatternError::UnmatchedRangeSpecifierInCharClass);
                    b.state = ClassState::Range;
                } else if (b.state == ClassState::Start) {
                    // [-a] holds a '-'.
                    fetchTokenInClass(tok);
                    fetched = true;
                    nextStateValue(b, '-', ClassValue::SingleByte);
                } else if (b.state == ClassState::Range) {
                    nextStateValue(b, '-', ClassValue::SingleByte); // [!--x]
                } else {
                    fetchTokenInClass(tok);
                    fetched = true;
                    if (tok.type == Tok::CcClose || tok.type == Tok::CcAnd
                        || behavior(SyntaxBehavior::AllowDoubleRangeOpInCC)) {
                        nextStateValue(b, '-', ClassValue::SingleByte); // [0-9-a]
                        break;
                    }
                    abortParse(PatternError::UnmatchedRangeSpecifierInCharClass);
                }
                break;
            case Tok::CcCcOpen: {
                bool innerNegated = false;
                CodeSet inner = parseCharClass(tok, innerNegated);
                // A nested class must be complemented before it joins the union, since only the
                // outermost negation can be left to the node.
                if (innerNegated)
                    inner.invert();
                b.set.addSet(inner);
                break;
            }
            case Tok::CcAnd:
                // Stores a value that is still waiting. The 0 passed in only takes its place as
                // pending and is dropped by the change to Start below, so it never enters the set.
                if (b.state == ClassState::Value)
                    nextStateValue(b, 0, b.valueType);
                andStart = true;
                b.state = ClassState::Start;
                if (haveAndLeft) {
                    // Folds the finished part into the left side, so a&&b&&c works from left to
                    // right. The set is then cleared for the next operand.
                    andLeft.intersect(b.set);
                } else {
                    andLeft = b.set;
                    haveAndLeft = true;
                }
                b.set.clear();
                break;
            case Tok::Eot:
                abortParse(PatternError::PrematureEndOfCharClass);
            default:
                abortParse(PatternError::ParserBug);
            }
            if (!fetched)
                fetchTokenInClass(tok);
        }
        (void)andStart;
        // Same flush at the end of the class: the last single value is still pending, while a
        // closed range is already in the set.
        if (b.state == ClassState::Value)
            nextStateValue(b, 0, b.valueType);
        if (haveAndLeft) {
            // The part after the last "&&" is still in b.set. [a-z&&[^aeiou]] intersects a to z
            // with the complement of the vowels and leaves the consonants.
            andLeft.intersect(b.set);
            b.set = std::move(andLeft);
        }
        leave();
        return std::move(b.set);
    }

    // ---- expressions ---------------------------------------------------------------------

    PatternNodePtr parseSubexp(Token& tok, Tok term)
    {
        // Expects the first token of the body in tok and leaves the terminator there unconsumed,
        // so the caller can fetch the next one under its own options.
        enter();
        PatternNodePtr node = parseBranch(tok, term);
        // The Alternation node is made only if a '|' follows; a single branch comes back as it is,
        // without a wrapper.
        if (tok.type == Tok::Alt) {
            PatternNodePtr alternation = makeNode(PatternNodeType::Alternation);
            alternation->add(std::move(node));
            while (tok.type == Tok::Alt) {
                fetchToken(tok);
                alternation->add(parseBranch(tok, term));
            }
            node = std::move(alternation);
        }
        // For a group the only other way out is the end of the pattern, which means its ')' is
        // missing.
        if (tok.type != term) {
            if (term == Tok::SubexpClose)
                abortParse(PatternError::EndPatternWithUnmatchedParenthesis);
            abortParse(PatternError::ParserBug);
        }
        leave();
        return node;
    }

    // Always parses at least one item, so an empty branch as in "a|" yields an Empty node instead
    // of nothing.
    PatternNodePtr parseBranch(Token& tok, Tok term)
    {
        std::vector<PatternNodePtr> items;
        items.push_back(parseExp(tok, term));
        while (tok.type != Tok::Eot && tok.type != term && tok.type != Tok::Alt)
            items.push_back(parseExp(tok, term));
        return joinBranch(std::move(items));
    }

    // One node for the items of a branch; neighbouring strings of the same case mode merge.
    static PatternNodePtr joinBranch(std::vector<PatternNodePtr> items)
    {
        // Quantifiers were applied to single items before this point, so merging cannot widen
        // their reach: "abc*" has become the string "ab" and a quantifier over "c".
        std::vector<PatternNodePtr> merged;
        for (PatternNodePtr& item : items) {
            if (item->type == PatternNodeType::Empty && items.size() > 1)
                continue;
            if (item->type == PatternNodeType::Concat) {
                // Flattens an inner sequence. The nodes stay where they are in memory and only the
                // owning pointers move, so the addresses kept for capture groups remain good.
                for (PatternNodePtr& inner : item->children)
                    merged.push_back(std::move(inner));
                continue;
            }
            // Strings join only with equal case mode, since the flag belongs to the whole node:
            // a(?i:b) must keep 'b' apart.
            if (!merged.empty() && item->type == PatternNodeType::String
                && merged.back()->type == PatternNodeType::String
                && merged.back()->ignoreCase == item->ignoreCase) {
                merged.back()->text += item->text;
                continue;
            }
            merged.push_back(std::move(item));
        }
        if (merged.empty())
            return makeNode(PatternNodeType::Empty);
        if (merged.size() == 1)
            return std::move(merged.front());
        PatternNodePtr concat = makeNode(PatternNodeType::Concat);
        concat->children = std::move(merged);
        return concat;
    }

    // Takes bytes already in the pattern's encoding and copies the case option as it stands now,
    // which is what limits (?i) to its part of the pattern.
    PatternNodePtr stringNode(std::string bytes)
    {
        PatternNodePtr node = makeNode(PatternNodeType::String);
        node->text = std::move(bytes);
        node->ignoreCase = optionOn(RegexOption::IgnoreCase);
        return node;
    }

    // For characters given by value, which have no usable source bytes. A negative length from the
    // encoding is its error code for an unencodable value.
    PatternNodePtr codePointNode(CodePoint code)
    {
        OnigUChar buffer[8];
        const int length = enc_.code_to_mbc(code, buffer);
        if (length < 0)
            abortParse(length);
        return stringNode(std::string(reinterpret_cast<const char*>(buffer), size_t(length)));
    }

    // Keeps the negation beside the set instead of applying it, since case folding has to widen
    // the set before it is complemented. foldable is true only for bracket classes.
    PatternNodePtr classNode(CodeSet set, bool negated, bool foldable)
    {
        PatternNodePtr node = makeNode(PatternNodeType::Class);
        node->set = std::move(set);
        node->negated = negated;
        node->ignoreCase = foldable && optionOn(RegexOption::IgnoreCase);
        return node;
    }

    // The set is built without negation and the sign goes into the node, unlike inside a bracket
    // class, where several parts share one set.
    PatternNodePtr ctypeNode(int ctype, bool negate, bool ascii)
    {
        CodeSet set;
        addCharacterType(set, ctype, false, ascii, enc_);
        return classNode(std::move(set), negate, false);
    }

    // A null body is allowed and leaves the child to be added later, once the text of the group
    // has been parsed.
    PatternNodePtr groupNode(GroupType type, PatternNodePtr body)
    {
        PatternNodePtr node = makeNode(PatternNodeType::Group);
        node->group = type;
        if (body)
            node->add(std::move(body));
        return node;
    }

    // \R: a CR LF pair or one line terminator, never split.
    PatternNodePtr linebreakNode()
    {
        // The pair comes first, so at a CR LF it is tried before the single CR. The atomic group
        // then keeps the matcher from going back and taking the CR alone.
        PatternNodePtr alternation = makeNode(PatternNodeType::Alternation);
        PatternNodePtr crlf = codePointNode('\r');
        crlf->text += codePointNode('\n')->text;
        // codePointNode took over the current case option, which has no use for line ends.
        crlf->ignoreCase = false;
        alternation->add(std::move(crlf));
        CodeSet set;
        set.add(0x0a, 0x0d);
        if (enc_.isUnicode()) {
            set.add(0x85);
            set.add(0x2028, 0x2029);
        }
        alternation->add(classNode(std::move(set), false, false));
        return groupNode(GroupType::Atomic, std::move(alternation));
    }

    // \X: one character that is not a mark followed by any marks (Unicode), else any one
    // character.
    PatternNodePtr graphemeClusterNode()
    {
        if (!enc_.isUnicode()) {
            PatternNodePtr any = makeNode(PatternNodeType::AnyChar);
            any->dotAll = true;
            return any;
        }
        // The library reads a property name in the pattern's encoding.
        OnigUChar markName[ONIGENC_CODE_TO_MBC_MAXLEN];
        const int nameLength = enc_.code_to_mbc('M', markName);
        const int ctype = nameLength <= 0 ? -1
            : enc_.library->property_name_to_ctype(enc_.library, markName, markName + nameLength);
        if (ctype < 0)
            abortParse(PatternError::ParserBug);
        PatternNodePtr concat = makeNode(PatternNodeType::Concat);
        CodeSet marks;
        addCharacterType(marks, ctype, false, false, enc_);
        // The same set serves twice, first negated for the base character and then plain under a
        // star for the marks that follow.
        concat->add(classNode(marks, true, false));
        PatternNodePtr star = makeNode(PatternNodeType::Quantifier);
        star->lower = 0;
        star->upper = RepeatInfinite;
        star->add(classNode(marks, false, false));
        concat->add(std::move(star));
        return groupNode(GroupType::Atomic, std::move(concat));
    }

    static bool isInvalidQuantifierTarget(const PatternNode* node)
    {
        // Repeating something that matches no text is refused for most anchors and for
        // lookarounds. An alternation is refused if one branch is such a node, so (?:^|a)* aborts;
        // a sequence such as (?:^a)* is not looked into.
        switch (node->type) {
        case PatternNodeType::Anchor:
            // A word boundary may be made optional or repeated; it stays zero-width.
            return node->anchor != AnchorType::WordBound && node->anchor != AnchorType::NotWordBound;
        case PatternNodeType::Group:
            return node->group == GroupType::LookAhead || node->group == GroupType::NegLookAhead
                || node->group == GroupType::LookBehind || node->group == GroupType::NegLookBehind;
        case PatternNodeType::Alternation:
            for (const PatternNodePtr& child : node->children)
                if (isInvalidQuantifierTarget(child.get()))
                    return true;
            return false;
        default:
            return false;
        }
    }

    // 0 ?, 1 *, 2 +, 3 ??, 4 *?, 5 +?; -1 for any other repeat.
    static int popularQuantifier(const PatternNode* q)
    {
        // The number is the row or column in the table of applyQuantifier, so the two must change
        // together. Lazy forms are their greedy partner plus 3.
        if (q->lower == 0 && q->upper == 1)
            return q->greedy ? 0 : 3;
        if (q->lower == 0 && q->upper == RepeatInfinite)
            return q->greedy ? 1 : 4;
        if (q->lower == 1 && q->upper == RepeatInfinite)
            return q->greedy ? 2 : 5;
        return -1;
    }

    static void setRepeatValues(PatternNode* q, int lower, int upper, bool greedy)
    {
        q->lower = lower;
        q->upper = upper;
        q->greedy = greedy;
    }

    // Applies quantifier `q` to `target`. Redundant nestings such as (?:a*)+ fold into one.
    static PatternNodePtr applyQuantifier(PatternNodePtr q, PatternNodePtr target)
    {
        // {1} and {1,1} change nothing, so the quantifier is dropped and the target returned as it
        // is.
        if (q->lower == 1 && q->upper == 1)
            return target;
        if (target->type == PatternNodeType::Quantifier) {
            const int parentKind = popularQuantifier(q.get());
            const int childKind = popularQuantifier(target.get());
            if (childKind >= 0 && parentKind >= 0) {
                // The names say what remains: Del the inner repeat alone, A a greedy star, AQ a
                // lazy star, QQ a lazy optional, PQQ an inner greedy plus under a lazy optional,
                // PQQ2 an inner lazy plus under a greedy optional. Asis keeps both.
                enum { Asis, Del, A, AQ, QQ, PQQ, PQQ2 };
                static const int table[6][6] = {
                    {Del, A, A, QQ, AQ, Asis},
                    {Del, Del, Del, PQQ, PQQ, Del},
                    {A, A, Del, Asis, PQQ, Del},
                    {Del, AQ, AQ, Del, AQ, AQ},
                    {Del, Del, Del, Del, Del, Del},
                    {Asis, PQQ2, Del, AQ, AQ, Del},
                };
                // The row is the inner repeat and the column the outer one. For (?:a?)* row 0,
                // column 1 gives A, so a* remains; for (?:a*)+ row 1, column 2 gives Del and the
                // inner a* is returned.
                switch (table[childKind][parentKind]) {
                case Del:
                    return target;
                case A:
                    setRepeatValues(q.get(), 0, RepeatInfinite, true);
                    // Takes the body out of the inner quantifier, which is then discarded with its
                    // old bounds.
                    q->add(std::move(target->children[0]));
                    return q;
                case AQ:
                    setRepeatValues(q.get(), 0, RepeatInfinite, false);
                    q->add(std::move(target->children[0]));
                    return q;
                case QQ:
                    setRepeatValues(q.get(), 0, 1, false);
                    q->add(std::move(target->children[0]));
                    return q;
                case PQQ:
                    setRepeatValues(q.get(), 0, 1, false);
                    setRepeatValues(target.get(), 1, RepeatInfinite, true);
                    q->add(std::move(target));
                    return q;
                case PQQ2:
                    setRepeatValues(q.get(), 0, 1, true);
                    setRepeatValues(target.get(), 1, RepeatInfinite, false);
                    q->add(std::move(target));
                    return q;
                default:
                    q->add(std::move(target));
                    return q;
                }
            }
            // Worked bounds: (?:a+){0,5} becomes {0,1} and (?:a+){2,5} becomes {2,2}, because one
            // inner repeat can already take any number of further items. It keeps the matcher from
            // trying many equivalent splits.
            if (childKind == 1 || childKind == 2) {
                // (?:a*){n,m} and (?:a+){n,m} repeat at most max(n, 1) times usefully.
                if (q->upper != RepeatInfinite && q->upper > 1 && q->greedy)
                    q->upper = q->lower == 0 ? 1 : q->lower;
            }
        }
        q->add(std::move(target));
        return q;
    }

    // A run of raw bytes forming one character.
    PatternNodePtr rawByteString(Token& tok)
    {
        // Starts with the byte in tok and fetches more until the announced length is reached. On
        // return tok is already the token after the character, unlike in the other cases of
        // parseExp.
        std::string bytes(1, char(uint8_t(tok.code)));
        for (;;) {
            // Encodings with a minimum width are not asked before that many bytes are there. A
            // lead byte that announces three then takes exactly two more, and anything but a byte
            // escape in between aborts.
            if (int(bytes.size()) >= enc_.min_enc_len) {
                const int length =
                    announcedLength(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                if (int(bytes.size()) == length) {
                    fetchToken(tok);
                    break;
                }
            }
            fetchToken(tok);
            if (tok.type != Tok::RawByte)
                abortParse(PatternError::TooShortMultiByteString);
            bytes.push_back(char(uint8_t(tok.code)));
            if (bytes.size() > 8)
                abortParse(PatternError::TooShortMultiByteString);
        }
        return stringNode(std::move(bytes));
    }

    // Parses one item with all the repeats behind it. At a terminator, a '|' or the end it returns
    // Empty and leaves the token in place, so the callers' loops can see it.
    PatternNodePtr parseExp(Token& tok, Tok term)
    {
        if (tok.type == term || tok.type == Tok::Alt || tok.type == Tok::Eot)
            return makeNode(PatternNodeType::Empty);

        PatternNodePtr node;
        bool tokenFetched = false;

        switch (tok.type) {
        case Tok::SubexpOpen: {
            int kind = 0;
            node = parseEnclose(tok, kind);
            if (kind == 2) {
                // (?imx) alone: the options hold for the rest of the enclosing group.
                const RegexOptions saved = options_;
                // The new options arrive in groupNumber, a borrowed field that is cleared right
                // after. They must be set before the next fetchToken, since the tokeniser already
                // depends on them.
                options_ = RegexOptions(node->groupNumber);
                node->groupNumber = 0;
                fetchToken(tok);
                // Everything up to the end of the enclosing group becomes the body, alternatives
                // included: a(?i)b|c parses as a(?i:b|c). The terminator stays in tok, hence the
                // direct return without another fetch.
                node->add(parseSubexp(tok, term));
                options_ = saved;
                return node;
            }
            break;
        }
        case Tok::SubexpClose:
            // Reached only when ')' is not the awaited terminator, that is, with no group open.
            abortParse(PatternError::UnmatchedCloseParenthesis);
        case Tok::String:
            node = stringNode(bytes(tok.srcBegin, tok.srcEnd));
            break;
        case Tok::RawByte:
            node = rawByteString(tok);
            tokenFetched = true;
            break;
        case Tok::CodePoint:
            node = codePointNode(tok.code);
            break;
        case Tok::CharType:
            node = ctypeNode(tok.ctype, tok.negate, tok.ascii);
            break;
        case Tok::CharProperty: {
            // The token stopped after the brace, so the name is read here, before the common
            // fetchToken below moves on.
            const int ctype = fetchPropertyCtype(p_);
            CodeSet set;
            addCharacterType(set, ctype, false, false, enc_);
            node = classNode(std::move(set), tok.negate, false);
            break;
        }
        case Tok::CcOpen: {
            bool negated = false;
            CodeSet set = parseCharClass(tok, negated);
            node = classNode(std::move(set), negated, true);
            break;
        }
        case Tok::AnyChar:
            node = makeNode(PatternNodeType::AnyChar);
            // The Multiline option lets the dot match newlines; it has no part in the choice of
            // '^' and '$'.
            node->dotAll = optionOn(RegexOption::Multiline);
            break;
        case Tok::Anchor:
            node = makeNode(PatternNodeType::Anchor);
            node->anchor = tok.anchor;
            node->asciiRange = tok.ascii;
            break;
        case Tok::BackRef:
            node = makeNode(PatternNodeType::BackRef);
            node->refs = tok.refs;
            node->byName = tok.byName;
            node->refName = tok.name;
            node->hasLevel = tok.hasLevel;
            node->level = tok.level;
            node->ignoreCase = optionOn(RegexOption::IgnoreCase);
            break;
        case Tok::Call: {
            int gnum = tok.gnum;
            // Relative targets count from the groups opened so far. After three groups \g<-1>
            // gives 3 + 1 - 1 = 3, and \g<+1> is first lowered to 0 and gives 4, the next group to
            // open.
            if (gnum < 0 || tok.relative) {
                if (gnum > 0)
                    --gnum;
                gnum = groupCount() + 1 + gnum;
                if (gnum <= 0)
                    abortParse(PatternError::InvalidBackref);
            }
            node = makeNode(PatternNodeType::Call);
            node->refs = {gnum};
            node->refName = tok.name;
            // A call by name carries no number until the semantic pass resolves it.
            node->byName = tok.gnum == 0 && tok.name != "0" && !tok.relative;
            node->relativeCall = tok.relative || tok.gnum < 0;
            if (node->byName)
                node->refs = {0};
            ++out_.callCount;
            break;
        }
        case Tok::Linebreak:
            node = linebreakNode();
            break;
        case Tok::GraphemeCluster:
            node = graphemeClusterNode();
            break;
        case Tok::Repeat:
        case Tok::Interval:
            // A repeat with nothing before it is an error, applies to nothing, or is taken as
            // literal text, as the syntax says.
            if (behavior(SyntaxBehavior::ContextIndepRepeatOps)) {
                if (behavior(SyntaxBehavior::ContextInvalidRepeatOps))
                    abortParse(PatternError::TargetOfRepeatOperatorNotSpecified);
                node = makeNode(PatternNodeType::Empty);
            } else {
                node = stringNode(bytes(tok.srcBegin, tok.srcEnd));
            }
            break;
        default:
            abortParse(PatternError::ParserBug);
        }

        if (!tokenFetched)
            fetchToken(tok);

        // Counts the repeats stacked on this item. Each can wrap the node once more, so they are
        // added to the nesting depth and a long row of operators meets the same limit as nested
        // groups.
        int chain = 0;
        while (tok.type == Tok::Repeat || tok.type == Tok::Interval) {
            if (isInvalidQuantifierTarget(node.get()))
                abortParse(PatternError::TargetOfRepeatOperatorInvalid);
            if (depth_ + ++chain > PatternMaxParseDepth)
                abortParse(PatternParseDepthLimit);
            PatternNodePtr q = makeNode(PatternNodeType::Quantifier);
            q->lower = tok.lower;
            q->upper = tok.upper;
            q->greedy = tok.greedy;
            const bool possessive = tok.possessive;
            node = applyQuantifier(std::move(q), std::move(node));
            if (possessive)
                node = groupNode(GroupType::Atomic, std::move(node));
            fetchToken(tok);
        }
        return node;
    }

    // After '('. kind: 0 a node with a body, 1 a plain group (the body itself), 2 an option
    // setting alone, with the new options in groupNumber.
    PatternNodePtr parseEnclose(Token& tok, int& kind)
    {
        kind = 0;
        PatternNodePtr node;
        if (atEnd(p_))
            abortParse(PatternError::EndPatternWithUnmatchedParenthesis);
        // Options for the body only. They differ from the current ones just for groups like
        // (?i:...).
        RegexOptions bodyOptions = options_;
        bool optionGroup = false;

        if (peekIs(p_, '?') && op2(SyntaxOp2::QmarkGroupEffect)) {
            fetch(p_);
            if (atEnd(p_))
                abortParse(PatternError::EndPatternInGroup);
            const size_t groupCharAt = p_;
            CodePoint c = fetch(p_);
            switch (c) {
            // No node is made for a plain group. Its body is returned directly, so a following
            // repeat applies to the body as a whole.
            case ':': {
                fetchToken(tok);
                PatternNodePtr body = parseSubexp(tok, Tok::SubexpClose);
                kind = 1;
                return body;
            }
            case '=':
                node = groupNode(GroupType::LookAhead, nullptr);
                break;
            case '!':
                node = groupNode(GroupType::NegLookAhead, nullptr);
                break;
            case '>':
                node = groupNode(GroupType::Atomic, nullptr);
                break;
            case '\'':
                if (!op2(SyntaxOp2::QmarkLtNamedGroup))
                    abortParse(PatternError::UndefinedGroupOption);
                node = namedGroup('\'');
                break;
            case '<': {
                if (atEnd(p_))
                    abortParse(PatternError::EndPatternWithUnmatchedParenthesis);
                const size_t prev = p_;
                c = fetch(p_);
                if (c == '=') {
                    node = groupNode(GroupType::LookBehind, nullptr);
                } else if (c == '!') {
                    node = groupNode(GroupType::NegLookBehind, nullptr);
                } else {
                    if (!op2(SyntaxOp2::QmarkLtNamedGroup))
                        abortParse(PatternError::UndefinedGroupOption);
                    // Not a lookbehind, so the character read is already the first of the name and
                    // is given back.
                    p_ = prev;
                    node = namedGroup('<');
                }
                break;
            }
            case '(':
                if (!op2(SyntaxOp2::QmarkLparenCondition))
                    abortParse(PatternError::UndefinedGroupOption);
                node = conditionGroup();
                break;
            case '-': case 'i': case 'm': case 's': case 'x':
            case 'a': case 'd': case 'l': case 'u': {
                // Goes back to the first letter, so the loop below handles it like the rest; that
                // letter may already be the '-'.
                p_ = groupCharAt;
                RegexOptions options = options_;
                bool negative = false;
                for (;;) {
                    if (atEnd(p_))
                        abortParse(PatternError::EndPatternInGroup);
                    c = fetch(p_);
                    if (c == ')' || c == ':')
                        break;
                    options = applyOptionLetter(options, c, negative);
                }
                // Without a body the new options are passed up in groupNumber, and parseExp
                // applies them to what follows.
                if (c == ')') {
                    kind = 2;
                    node = groupNode(GroupType::Option, nullptr);
                    node->children.clear();
                    node->groupNumber = int(options);
                    return node;
                }
                bodyOptions = options;
                optionGroup = true;
                node = groupNode(GroupType::Option, nullptr);
                break;
            }
            default:
                abortParse(PatternError::UndefinedGroupOption);
            }
        } else {
            // With this option a bare parenthesis only groups and gets no number; named groups
            // still capture.
            if (optionOn(RegexOption::DontCaptureGroup)) {
                fetchToken(tok);
                PatternNodePtr body = parseSubexp(tok, Tok::SubexpClose);
                kind = 1;
                return body;
            }
            node = groupNode(GroupType::Capture, nullptr);
            // Numbered at the opening parenthesis, before the body is parsed, so in ((a)b) the
            // outer group is 1 and the inner one 2.
            node->groupNumber = addGroup();
        }
        node->children.clear();

        const RegexOptions saved = options_;
        // Set before the first token of the body is read and restored while the ')' is still the
        // current token, so the text after the group is read under the outer options.
        options_ = bodyOptions;
        fetchToken(tok);
        PatternNodePtr body = parseSubexp(tok, Tok::SubexpClose);
        options_ = saved;
        (void)optionGroup;

        if (node->group == GroupType::Condition) {
            if (body->type == PatternNodeType::Alternation) {
                // The two branches stand for the condition being met or not, so a third has no
                // meaning. With a single branch an Empty one is added, and the node always has two
                // children.
                if (body->children.size() > 2)
                    abortParse(PatternError::InvalidConditionPattern);
                node->add(std::move(body->children[0]));
                node->add(std::move(body->children[1]));
            } else {
                node->add(std::move(body));
                node->add(makeNode(PatternNodeType::Empty));
            }
        } else {
            node->add(std::move(body));
        }
        if (node->group == GroupType::Capture)
            out_.groups[size_t(node->groupNumber)] = node.get();
        return node;
    }

    RegexOptions applyOptionLetter(RegexOptions options, CodePoint c, bool& negative) const
    {
        // The second argument means "switch off", so passing true clears the bit.
        auto onOff = [&options](RegexOptions bit, bool off) {
            if (off)
                options &= ~bit;
            else
                options |= bit;
        };
        switch (c) {
        case '-':
            // Stays set for all letters after it: (?i-mx) turns i on and both m and x off.
            negative = true;
            break;
        case 'x':
            onOff(RegexOption::Extend, negative);
            break;
        case 'i':
            onOff(RegexOption::IgnoreCase, negative);
            break;
        case 's':
            if (!op2(SyntaxOp2::OptionPerl))
                abortParse(PatternError::UndefinedGroupOption);
            onOff(RegexOption::Multiline, negative);
            break;
        case 'm':
            // The Perl 'm' is the opposite of SingleLine, hence the inverted flag: (?m) clears the
            // bit and makes '^' and '$' work on lines. In Ruby syntax the same letter lets the dot
            // match newlines.
            if (op2(SyntaxOp2::OptionPerl))
                onOff(RegexOption::SingleLine, !negative);
            else if (op2(SyntaxOp2::OptionRuby))
                onOff(RegexOption::Multiline, negative);
            else
                abortParse(PatternError::UndefinedGroupOption);
            break;
        case 'a':
            // These letters pick one of several modes instead of switching something on, so they
            // cannot follow a '-'.
            if (!(op2(SyntaxOp2::OptionPerl) || op2(SyntaxOp2::OptionRuby)) || negative)
                abortParse(PatternError::UndefinedGroupOption);
            onOff(RegexOption::AsciiRange, false);
            onOff(RegexOption::PosixBracketAllRange, true);
            onOff(RegexOption::WordBoundAllRange, true);
            break;
        case 'u':
        case 'd':
            if (!(op2(SyntaxOp2::OptionPerl) || op2(SyntaxOp2::OptionRuby)) || negative)
                abortParse(PatternError::UndefinedGroupOption);
            onOff(RegexOption::AsciiRange, true);
            onOff(RegexOption::PosixBracketAllRange, true);
            onOff(RegexOption::WordBoundAllRange, true);
            break;
        default:
            abortParse(PatternError::UndefinedGroupOption);
        }
        return options;
    }

    PatternNodePtr namedGroup(CodePoint startCode)
    {
        int unused = 0;
        // A name here may not be a number, so the out parameter stays 0. The name is checked
        // before a group number is spent on it.
        const std::string name = fetchName(startCode, p_, false, unused);
        const int number = addGroup();
        // Registered before the body is parsed, so the group can be referred to by name from
        // inside itself.
        addName(name, number);
        ++out_.namedCount;
        PatternNodePtr node = groupNode(GroupType::Capture, nullptr);
        node->groupNumber = number;
        node->named = true;
        return node;
    }

    // (?(n)...), (?(<name>)...), (?('name')...): p_ is after the inner '('.
    PatternNodePtr conditionGroup()
    {
        if (atEnd(p_))
            abortParse(PatternError::InvalidConditionPattern);
        PatternNodePtr node = groupNode(GroupType::Condition, nullptr);
        const size_t prev = p_;
        const CodePoint c = fetch(p_);
        if (isAsciiDigit(c)) {
            // (?(n)...) and (?(n+level)...): a group number; a nest level is read and has no
            // effect on the condition.
            p_ = prev;
            Token tok;
            // With '(' as the start, the expected end is ')', so this call also consumes the
            // parenthesis that closes the condition.
            fetchNamedBackref('(', tok);
            if (tok.byName || tok.refs.size() != 1 || tok.refs.front() <= 0)
                abortParse(PatternError::InvalidConditionPattern);
            node->groupNumber = tok.refs.front();
            node->refName = bytes(prev, p_ - 1);
            return node;
        }
        if (c == '<' || c == '\'') {
            // The bracketed forms take a group name only; a number there is an invalid name.
            if (!atEnd(p_) && (isAsciiDigit(codeAt(p_)) || codeAt(p_) == '-')) {
                int number = 0;
                // This call does not return: with references not allowed, a leading digit or '-'
                // is an error, and fetchName aborts with the full text of the name.
                fetchName(c, p_, false, number);
            }
            Token tok;
            fetchNamedBackref(c, tok);
            // The name's own closing mark has been consumed; the parenthesis of the condition must
            // follow at once, before the body starts.
            if (!peekIs(p_, ')'))
                abortParse(PatternError::UndefinedGroupOption);
            fetch(p_);
            // The leftmost definition of a multiplex name.
            node->groupNumber = tok.byName ? tok.refs.back() : tok.refs.front();
            node->byName = tok.byName;
            node->refName = tok.name;
        } else {
            abortParse(PatternError::InvalidConditionPattern);
        }
        return node;
    }
};

} // namespace

// Adds the members of a ctype to set and keeps what is already there. The type is built in a set
// of its own first, so the ASCII limit and the negation act on it alone.
void addCharacterType(CodeSet& set, int ctype, bool negate, bool asciiRange,
                      const CallbackEncoding& encoding)
{
    CodeSet result;
    OnigCodePoint singleByteOut = 0;
    const OnigCodePoint* ranges = nullptr;
    const int r = encoding.library->get_ctype_code_range(OnigCtype(ctype), &singleByteOut, &ranges);
    if (r == 0 && ranges != nullptr) {
        // The table starts with the number of ranges, followed by the two ends of each: range 0 is
        // at index 1 and 2, range 1 at 3 and 4.
        const OnigCodePoint count = ranges[0];
        for (OnigCodePoint i = 0; i < count; ++i)
            result.add(ranges[1 + 2 * i], ranges[2 + 2 * i]);
    } else {
        // Encodings without range tables: test every single-byte code; in the multi-byte
        // East Asian encodings every multi-byte character is a word character.
        const CodePoint singleLimit = encoding.max_enc_len == 1 ? 0x100 : 0x80;
        for (CodePoint c = 0; c < singleLimit; ++c)
            if (ONIGENC_IS_CODE_CTYPE(encoding.library, c, ctype))
                result.add(c);
        if (encoding.max_enc_len > 1 && ctype == ONIGENC_CTYPE_WORD && !asciiRange)
            result.add(0x80, LastCodePoint);
    }
    // The ASCII limit must come before the negation. An ASCII \D is then everything outside 0 to
    // 9, other scripts' digits included; in the other order it would lose all characters above
    // 0x7f.
    if (asciiRange) {
        CodeSet ascii;
        ascii.add(0, 0x7f);
        result.intersect(ascii);
    }
    if (negate)
        result.invert();
    set.addSet(result);
}

// The entry point. The result should come in empty, as names and counters are added to and not
// reset. On success the failure record is left untouched.
bool parsePattern(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                  const RegexSyntax& syntax, const CallbackEncoding& encoding,
                  ParsedPattern& result, PatternFailure& failure)
{
    try {
        Parser parser(begin, end, options, syntax, encoding, result);
        parser.run();
        return true;
    } catch (const ParseAbort& abort) {
        failure.code = abort.code;
        failure.name = abort.name;
        // Throws away the half-built tree together with the group pointers into it, so a failed
        // call leaves an empty result.
        result = ParsedPattern{};
        return false;
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported like a syntax error, with a code of its own; the name
        // is not set here.
        failure.code = PatternError::Memory;
        result = ParsedPattern{};
        return false;
    }
}
