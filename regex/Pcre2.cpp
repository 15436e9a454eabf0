#include "regex/Pcre2.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

uint32_t infoWord(const pcre2_code* code, uint32_t what, bool* ok = nullptr)
{
    uint32_t value = 0;
    const int rc = pcre2_pattern_info(code, what, &value);
    if (ok)
        *ok = rc == 0;
    return rc == 0 ? value : 0;
}

int32_t infoOrMinusOne(const pcre2_code* code, uint32_t what)
{
    bool ok = false;
    const uint32_t value = infoWord(code, what, &ok);
    return ok ? int32_t(value) : -1;
}

// An unescaped \A, \G, \Z or \z. An escaped backslash escapes nothing.
bool hasAnchorEscape(const std::string& pattern)
{
    char previous = 0;
    for (const char c : pattern) {
        if (c == '\\' && previous == '\\') {
            previous = 0;
            continue;
        }
        if (previous == '\\' && c != 0 && std::strchr("AGZz", c))
            return true;
        previous = c;
    }
    return false;
}

// Whether the text could make a match depend on more than its first byte's position: an
// unescaped ^ or $, or an escaped A, B, b, G, Z or z (escaped means preceded by an odd number
// of consecutive backslashes).
bool hasPositionAssertion(const std::string& pattern)
{
    int backslashes = 0;
    for (const char c : pattern) {
        const bool escaped = backslashes % 2 == 1;
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        backslashes = 0;
        if (!escaped && (c == '^' || c == '$'))
            return true;
        if (escaped && c != 0 && std::strchr("ABbGZz", c))
            return true;
    }
    return false;
}

// Collects first bytes and their range.
struct ByteCollector {
    bool bits[256] = {};
    int count = 0;
    int lowest = 256;
    int highest = 0;

    void add(int byte)
    {
        if (!bits[byte]) {
            bits[byte] = true;
            ++count;
        }
        lowest = std::min(lowest, byte);
        highest = std::max(highest, byte);
    }
};

} // namespace

void pcreCodeDeleter(pcre2_real_code_8* code)
{
    pcre2_code_free(code);
}

namespace Pcre2 {

pcre2_real_code_8* compile(const std::string& pattern, uint32_t options, bool wrap, bool partial)
{
    std::string text = wrap ? "\\G(?:" + pattern + ")" : pattern;
    if (partial)
        options |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                     options, &error, &errorOffset, nullptr);
    // A pattern that ends inside an extended-mode comment swallows the wrap's ")"; a line
    // feed ends the comment.
    if (!code && wrap && error == PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS
        && errorOffset == text.size()) {
        text.insert(text.size() - 1, 1, '\n');
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options,
                             &error, &errorOffset, nullptr);
    }
    if (!code)
        return nullptr;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | (partial ? PCRE2_JIT_PARTIAL_HARD : 0u));
    return code;
}

std::vector<std::pair<std::string, int>> nameTable(const pcre2_real_code_8* code)
{
    std::vector<std::pair<std::string, int>> names;
    if (!code)
        return names;
    uint32_t count = 0;
    uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    if (pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count) != 0 || count == 0
        || pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table) != 0
        || pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize) != 0 || !table)
        return names;
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i, table += entrySize) {
        const int group = table[0] * 256 + table[1];
        names.emplace_back(reinterpret_cast<const char*>(table + 2), group);
    }
    return names;
}

Regex::Regex(const std::string& pattern, bool wrap, uint32_t compileOptions)
    : options(compileOptions),
      flagBits(HasCaptures | HasAnchorEscapes | Partial | (wrap ? Wrapped : 0u))
{
    if (!hasAnchorEscape(pattern))
        flagBits &= ~HasAnchorEscapes;
    compiled = compile(pattern, options, wrap, true);
    if (!compiled)
        return;
    if (infoWord(compiled, PCRE2_INFO_CAPTURECOUNT) == 0)
        flagBits &= ~HasCaptures;
    lookbehind = infoOrMinusOne(compiled, PCRE2_INFO_MAXLOOKBEHIND);
    minimumLength = infoOrMinusOne(compiled, PCRE2_INFO_MINLENGTH);
}

Regex::~Regex()
{
    pcre2_code_free(compiled);
}

JitContext* Regex::jitContext()
{
    return contexts.local([this] { return new JitContext(compiled); });
}

std::unique_ptr<FirstByteSet> Regex::firstByteSet(const std::string& pattern)
{
    if (!compiled)
        return nullptr;
    ByteCollector collected;

    // A wrapped code is anchored and tells nothing about its first bytes: ask the plain
    // pattern instead.
    pcre2_code* inspected = compiled;
    pcre2_code* extra = nullptr;
    if ((flagBits & Wrapped) || (options & PCRE2_MULTILINE)) {
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        extra = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              options ^ PCRE2_MULTILINE, &error, &errorOffset, nullptr);
        inspected = extra;
    }

    if (inspected) {
        const uint8_t* bitmap = nullptr;
        if (pcre2_pattern_info(inspected, PCRE2_INFO_FIRSTBITMAP, &bitmap) == 0 && bitmap) {
            for (int byte = 0; byte < 256; ++byte) {
                if (bitmap[byte / 8] & (1u << (byte % 8)))
                    collected.add(byte);
            }
        }
        // Stock PCRE2 does not say whether the first code unit is caseless: a letter adds
        // both of its cases, which keeps the set correct.
        if (infoWord(inspected, PCRE2_INFO_FIRSTCODETYPE) == 1) {
            const int byte = int(infoWord(inspected, PCRE2_INFO_FIRSTCODEUNIT) & 0xFF);
            collected.add(byte);
            if (byte < 128) {
                collected.add(std::tolower(byte));
                collected.add(std::toupper(byte));
            }
        }
    }
    // The wrap anchors every wrapped code; whether the pattern itself is anchored is the
    // inspected code's to say.
    bool optionsKnown = false;
    const uint32_t allOptions =
        inspected ? infoWord(inspected, PCRE2_INFO_ALLOPTIONS, &optionsKnown) : 0;
    pcre2_code_free(extra);

    if (collected.count == 0 && lookbehind == 0 && optionsKnown
        && !(allOptions & PCRE2_ANCHORED) && !hasPositionAssertion(pattern)) {
        // Probe every byte as a one-byte subject; a partial result means the match could go
        // on past it, so the byte can begin one.
        JitContext* context = jitContext();
        for (int byte = 0; byte < 256 && context->matchData; ++byte) {
            const uint8_t subject = uint8_t(byte);
            const int rc = pcre2_jit_match(compiled, &subject, 1, 0,
                                           PCRE2_PARTIAL_HARD | PCRE2_NOTEMPTY,
                                           context->matchData, context->matchContext);
            if (rc > 0 || rc == PCRE2_ERROR_PARTIAL)
                collected.add(byte);
        }
    }

    if (collected.count == 0)
        return nullptr;
    auto set = std::make_unique<FirstByteSet>();
    set->offset = collected.lowest;
    set->bits.resize(collected.highest - collected.lowest + 1);
    for (int byte = collected.lowest; byte <= collected.highest; ++byte)
        set->bits.setBit(byte - collected.lowest, collected.bits[byte]);
    return set;
}

} // namespace Pcre2
