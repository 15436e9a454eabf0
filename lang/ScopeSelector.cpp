#include "lang/ScopeSelector.h"

#include "base/SpinLock.h"
#include "regex/Pcre2.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Selectors are short and paths are short: a match that needs more than this backtracks
// without end and counts as no match.
constexpr uint32_t SelectorMatchLimit = 100000;
constexpr uint32_t SelectorDepthLimit = 1000;

SpinLock g_compileLock; // serialises the compilation of every selector
SpinLock g_matchLock;   // guards the one match context and match data of all selector matches

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool startsToken(char c) { return isLetter(c) || c == '_' || c == '.' || c == ':' || c == '*'; }
// Digits belong to a token once it has begun ("markup.heading.1").
bool continuesToken(char c)
{
    return isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == ':' || c == '-' || c == '+' || c == '*';
}

// The pattern of one scope token.
QByteArray tokenPattern(const QByteArray& token)
{
    QByteArray escaped;
    for (int i = 0; i < token.size(); ++i) {
        const char c = token.at(i);
        if (c == '*') {
            if (i == 0)
                escaped += ".*?";
            escaped += "\\S*";
        } else if (c == '+' || c == '-' || c == '.') {
            escaped += '\\';
            escaped += c;
        } else {
            escaped += c;
        }
    }
    if (token.contains('*'))
        return ".*?((?<=\\A)|(?<=\\s))" + escaped + "(?=\\.|\\s|\\Z)";
    // Skip atomically to the token's first occurrence; it must begin a scope name.
    return "(?>((?!" + escaped + ").)*)((?<=\\A)|(?<=\\s))" + escaped + "(?=\\.|\\s|\\Z)";
}

enum class SelectorItem { End, Token, Separator, Minus, Open, Close, Other };

// One item of a selector text from pos on, blanks skipped: a whole token (in token), or one
// character. last receives the character that counts as the previous one for the next item
// (a token's last character). With skipSides an "L" or "R" before ":" is passed over.
SelectorItem readSelectorItem(const QByteArray& text, int& pos, bool skipSides, QByteArray& token, char& last)
{
    while (pos < text.size() && isBlank(text.at(pos)))
        ++pos;
    if (pos >= text.size())
        return SelectorItem::End;
    const char c = text.at(pos);
    if (skipSides && (c == 'L' || c == 'R') && pos + 1 < text.size() && text.at(pos + 1) == ':') {
        ++pos;
        last = c;
        return SelectorItem::Other;
    }
    if (startsToken(c)) {
        const int start = pos;
        while (pos < text.size() && continuesToken(text.at(pos)))
            ++pos;
        token = text.mid(start, pos - start);
        last = token.at(token.size() - 1);
        return SelectorItem::Token;
    }
    // Anything else (digits at a token's start, other punctuation) ends a token.
    ++pos;
    last = c;
    switch (c) {
    case ',':
    case '|':
        return SelectorItem::Separator;
    case '-':
        return SelectorItem::Minus;
    case '(':
        return SelectorItem::Open;
    case ')':
        return SelectorItem::Close;
    default:
        return SelectorItem::Other;
    }
}

// "-" switches to the exclusion part; right after another "-" it switches back.
bool afterMinus(bool excluding, char previous) { return !(excluding && previous == '-'); }

// Translates text from pos up to the ")" that closes the group (or the end); pos ends after it.
QByteArray translate(const QByteArray& text, int& pos, bool inGroup)
{
    QByteArray output;
    QByteArray inclusion;
    QByteArray exclusion;
    bool excluding = false;
    char previous = inGroup ? '(' : ',';
    auto combined = [&]() { return exclusion.isEmpty() ? inclusion : "(?!" + exclusion + ")" + inclusion; };
    auto target = [&]() -> QByteArray& { return excluding ? exclusion : inclusion; };
    QByteArray token;
    for (;;) {
        char c = previous;
        const SelectorItem item = readSelectorItem(text, pos, true, token, c);
        if (item == SelectorItem::End || (item == SelectorItem::Close && inGroup))
            break;
        switch (item) {
        case SelectorItem::Separator:
            // One directly after a separator or an opening parenthesis is ignored.
            if (previous == ',' || previous == '|' || previous == '(')
                continue;
            if (!combined().isEmpty())
                output += combined() + "|";
            inclusion.clear();
            exclusion.clear();
            excluding = false;
            break;
        case SelectorItem::Minus:
            excluding = afterMinus(excluding, previous);
            break;
        case SelectorItem::Open: {
            const QByteArray group = translate(text, pos, true);
            if (group != "|") {
                if (!group.isEmpty() && !group.endsWith(')'))
                    target() += "(" + group + ")";
                else
                    target() += group;
            }
            c = ')';
            break;
        }
        case SelectorItem::Token:
            target() += tokenPattern(token);
            break;
        default:
            break;
        }
        previous = c;
    }
    output += combined();
    if (output.endsWith('|'))
        output.chop(1);
    return output;
}

// Whether the scope name at [begin, end) of path starts with token (ignoring case) and is
// equal to it or continues with ".".
bool nameStartsWithToken(const QByteArray& path, int begin, int end, const QByteArray& token)
{
    if (end - begin < token.size())
        return false;
    if (qstrnicmp(path.constData() + begin, token.constData(), uint(token.size())) != 0)
        return false;
    return end - begin == token.size() || path.at(begin + token.size()) == '.';
}

// Finds token in the names of path from position on; the end of the token in the name that
// holds it, or -1.
int findToken(const QByteArray& path, int position, const QByteArray& token)
{
    int begin = 0;
    if (position > 0) {
        begin = path.indexOf(' ', position);
        if (begin < 0)
            return -1;
    }
    while (begin < path.size()) {
        while (begin < path.size() && path.at(begin) == ' ')
            ++begin;
        int end = path.indexOf(' ', begin);
        if (end < 0)
            end = path.size();
        if (begin < end && nameStartsWithToken(path, begin, end, token))
            return begin + token.size();
        begin = end;
    }
    return -1;
}

int32_t fallbackAlternativeScore(const QByteArray& alternative, const QByteArray& path)
{
    int inclusion = 0;
    int exclusion = -1;
    bool excluding = false;
    bool anyToken = false;
    char previous = ',';
    int pos = 0;
    QByteArray token;
    for (;;) {
        char c = previous;
        const SelectorItem item = readSelectorItem(alternative, pos, false, token, c);
        if (item == SelectorItem::End)
            break;
        if (item == SelectorItem::Minus)
            excluding = afterMinus(excluding, previous);
        previous = c;
        if (item != SelectorItem::Token)
            continue;
        anyToken = true;
        int& position = excluding ? exclusion : inclusion;
        position = findToken(path, position, token);
        if (position < 0)
            break;
    }
    if (!anyToken)
        return -1;
    return exclusion == -1 ? inclusion : -1;
}

int32_t fallbackScore(const QByteArray& text, const QByteArray& path)
{
    if (text.isEmpty())
        return 0;
    int32_t best = -1;
    int begin = 0;
    while (begin <= text.size()) {
        int end = begin;
        while (end < text.size() && text.at(end) != ',' && text.at(end) != '|')
            ++end;
        best = std::max(best, fallbackAlternativeScore(text.mid(begin, end - begin), path));
        begin = end + 1;
    }
    return best;
}

// Per alternative, the tokens of the inclusion part without "*"; empty when some alternative
// has none, or when groups make the alternatives harder to read.
std::vector<std::vector<QByteArray>> requiredTokensOf(const QByteArray& text)
{
    std::vector<std::vector<QByteArray>> alternatives;
    if (text.contains('(') || text.contains(')'))
        return alternatives;
    std::vector<QByteArray> current;
    bool excluding = false;
    bool someEmpty = false;
    char previous = ',';
    auto finish = [&]() {
        someEmpty = someEmpty || current.empty();
        alternatives.push_back(std::move(current));
        current.clear();
        excluding = false;
    };
    int pos = 0;
    QByteArray token;
    for (;;) {
        char c = previous;
        const SelectorItem item = readSelectorItem(text, pos, true, token, c);
        if (item == SelectorItem::End)
            break;
        if (item == SelectorItem::Separator && previous != ',' && previous != '|')
            finish();
        else if (item == SelectorItem::Minus)
            excluding = afterMinus(excluding, previous);
        else if (item == SelectorItem::Token && !excluding && !token.contains('*'))
            current.push_back(token);
        previous = c;
    }
    // A trailing separator leaves no alternative behind it.
    if (previous != ',' && previous != '|')
        finish();
    if (someEmpty)
        alternatives.clear();
    return alternatives;
}

// Where the scope names of a path begin: at 0 and after every blank (any control byte counts
// as one, which only lets more paths through). A theme scores one path with every entry in a
// row, so the last path's starts are kept per thread; holding the path keeps its bytes alive,
// so the same bytes mean the same path.
const std::vector<int>& nameStartsOf(const QByteArray& path)
{
    struct Starts
    {
        QByteArray path;
        std::vector<int> starts;
    };
    thread_local Starts last;
    if (last.path.constData() == path.constData() && last.path.size() == path.size() && !path.isNull())
        return last.starts;
    last.path = path;
    last.starts.clear();
    const char* data = path.constData();
    for (int i = 0; i < path.size(); ++i)
        if (i == 0 || static_cast<unsigned char>(data[i - 1]) <= ' ')
            last.starts.push_back(i);
    return last.starts;
}

// Whether token begins one of the path's scope names: the pattern of a token without "*" can
// match only there.
bool beginsAName(const QByteArray& path, const std::vector<int>& starts, const QByteArray& token)
{
    const char* data = path.constData();
    const char* text = token.constData();
    const int length = token.size();
    for (int start : starts) {
        if (start + length > path.size())
            break;
        // Most names differ from the token in their first two bytes.
        if (data[start] == text[0] && (length == 1 || data[start + 1] == text[1])
            && memcmp(data + start, text, size_t(length)) == 0)
            return true;
    }
    return false;
}

bool mayMatch(const std::vector<std::vector<QByteArray>>& alternatives, const QByteArray& path)
{
    if (alternatives.empty())
        return true;
    const std::vector<int>& starts = nameStartsOf(path);
    for (const std::vector<QByteArray>& tokens : alternatives) {
        bool all = true;
        for (const QByteArray& token : tokens) {
            if (!beginsAName(path, starts, token)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return false;
}

struct SelectorMatchContext
{
    SelectorMatchContext()
        : matchContext(pcre2_match_context_create(nullptr))
        , matchData(pcre2_match_data_create(1, nullptr))
    {
        if (matchContext) {
            pcre2_set_match_limit(matchContext, SelectorMatchLimit);
            pcre2_set_depth_limit(matchContext, SelectorDepthLimit);
        }
    }
    ~SelectorMatchContext()
    {
        pcre2_match_data_free(matchData);
        pcre2_match_context_free(matchContext);
    }
    pcre2_match_context* matchContext;
    pcre2_match_data* matchData;
};

} // namespace

namespace Lang {

QByteArray compileScopeSelector(const QByteArray& selectorText)
{
    int pos = 0;
    return translate(selectorText, pos, false);
}

uint8_t ScopeSelector::compiledKind()
{
    // The kind is published last, with release order, so a thread that reads a kind other than
    // NotCompiled also sees the pattern, text and tokens that go with it.
    const uint8_t published = __atomic_load_n(&kind, __ATOMIC_ACQUIRE);
    if (published != NotCompiled)
        return published;
    std::lock_guard<SpinLock> guard(g_compileLock);
    if (kind != NotCompiled)
        return kind;
    const QByteArray trimmed = text.trimmed();
    uint8_t result = Translated;
    pcre2_real_code_8* code = nullptr;
    if (trimmed.size() > 1 && trimmed.startsWith('/') && trimmed.endsWith('/')) {
        result = RegularExpression;
        code = Pcre2::compile(trimmed.mid(1, trimmed.size() - 2).toStdString(), PCRE2_NO_AUTO_CAPTURE, false, false);
    } else {
        code = Pcre2::compile(compileScopeSelector(trimmed).toStdString(), PCRE2_NO_AUTO_CAPTURE, true, false);
        if (code)
            requiredTokens = requiredTokensOf(trimmed);
    }
    if (code) {
        pattern.reset(code, pcreCodeDeleter);
        text.clear();
    } else if (trimmed.contains('(') || trimmed.contains('*')) {
        result = NeverMatches;
    } else {
        result = Fallback;
    }
    __atomic_store_n(&kind, result, __ATOMIC_RELEASE);
    return result;
}

} // namespace Lang

int32_t matchScopeSelector(Lang::ScopeSelector* selector, const QByteArray& scopePath)
{
    if (!selector)
        return 0;
    const uint8_t kind = selector->compiledKind();
    if ((kind == Lang::ScopeSelector::Translated || kind == Lang::ScopeSelector::RegularExpression) && selector->pattern) {
        // Written before the kind was published under the compile lock; read-only since.
        if (!mayMatch(selector->requiredTokens, scopePath))
            return -1;
        static SelectorMatchContext context;
        std::lock_guard<SpinLock> guard(g_matchLock);
        if (!context.matchData)
            return -1;
        const int rc = pcre2_match(selector->pattern.get(), reinterpret_cast<PCRE2_SPTR>(scopePath.constData()),
                                   PCRE2_SIZE(scopePath.size()), 0, 0, context.matchData, context.matchContext);
        if (rc < 0)
            return -1;
        return int32_t(pcre2_get_ovector_pointer(context.matchData)[1]);
    }
    if (kind == Lang::ScopeSelector::Fallback)
        return fallbackScore(selector->text.trimmed(), scopePath);
    return -1;
}
