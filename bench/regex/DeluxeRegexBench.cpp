// Anchored matches of a grammar-like set of 100 rules over 10 MB of C++-like source, as a
// tokenizer makes them: at each position the rules are tried in order (skipping those whose
// first bytes exclude the position's byte) until one matches. The text is read through
// 64 KiB windows, as the document's blocks hand them out. Reported: matchAt calls per second,
// the share of calls the callback matcher had to decide, and the same loop on the callback
// matcher alone.
#include "regex/CallbackEncoding.h"
#include "regex/DeluxeRegex.h"
#include "regex/MatchSubject.h"
#include "regex/PatternMatcher.h"
#include "regex/Pcre2JitContext.h"
#include "regex/RegexLibrary.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Windows start at multiples of this size, so position 70000 lies in the block that starts at
// 65536. A token may straddle two blocks.
constexpr int64_t BlockSize = 64 * 1024;

// A subject over text in memory whose window is the 64 KiB block holding a position.
class BlockSubject : public MatchSubject
{
public:
    // Keeps a reference, so the string must outlive the subject and must not be changed while it
    // is searched.
    explicit BlockSubject(const std::string& bytes) : text(bytes)
    {
        readByte = &BlockSubject::read;
        // Both callbacks cast this pointer back to BlockSubject, so the object has to stay at the
        // address where it was constructed.
        userData = this;
        window.load = &BlockSubject::load;
        jit = std::make_unique<Pcre2::JitContext>(36);
        pcreMatchOptions = 32;
    }

private:
    static uint8_t read(int64_t position, void* userData)
    {
        const auto* self = static_cast<const BlockSubject*>(userData);
        // The range is checked while the position is still signed, since a negative one would turn
        // into a huge size_t. Outside the text the result is 0, which the caller cannot tell from
        // a zero byte in the text.
        return position >= 0 && position < int64_t(self->text.size())
            ? uint8_t(self->text[size_t(position)])
            : 0;
    }
    static void load(SubjectWindow* window, void* userData, int64_t position)
    {
        const auto* self = static_cast<const BlockSubject*>(userData);
        const int64_t size = int64_t(self->text.size());
        // Clamping to size first keeps the start inside the text or at its end, and the integer
        // division then rounds down to a block start. With 100000 bytes, position 100000 gives
        // start 65536 and length 34464. When the size is a multiple of the block, as with the 10
        // MiB text, the end position gives an empty window starting at size.
        const int64_t start = std::min(position, size) / BlockSize * BlockSize;
        // The window points into the string itself at the block's first byte, so buffer[0] is the
        // byte at window->start and nothing is copied.
        window->buffer = reinterpret_cast<const uint8_t*>(self->text.data()) + start;
        window->start = start;
        window->length = std::min(BlockSize, size - start);
    }

    const std::string& text;
};

// The order is part of the result, because tokenize takes the first rule that matches and not the
// longest. On "2.5e3f" the floating-point rule takes all six bytes; were the integer rule ahead of
// it, that one would match just the "2".
std::vector<std::string> grammarRules()
{
    std::vector<std::string> rules = {
        "//.*$",
        "/\\*",
        "\\*/",
        "^\\s*#\\s*(?:include|define|ifdef|ifndef|endif|if|else|elif|pragma|undef)\\b",
        "<[A-Za-z_./]+>",
        "\"(?:[^\"\\\\\\n]|\\\\.)*\"",
        "'(?:[^'\\\\\\n]|\\\\.)'",
        "\\b0[xX][0-9a-fA-F]+[uUlL]*\\b",
        "\\b\\d+\\.\\d*(?:[eE][+-]?\\d+)?[fFlL]?",
        "\\b\\d+[uUlL]*\\b",
        "\\b(?:if|else|for|while|do|switch|case|default|break|continue|return|goto)\\b",
        "\\b(?:int|long|short|char|bool|float|double|void|auto|unsigned|signed|size_t)\\b",
        "\\b(?:static|extern|inline|const|constexpr|volatile|mutable|virtual|explicit|friend)\\b",
        "\\b(?:public|private|protected)\\s*:",
        "\\b(class|struct|union|enum)\\s+([A-Za-z_]\\w*)",
        "\\bnamespace\\s+([A-Za-z_]\\w*)",
        "\\btemplate\\s*<",
        "\\b(?:true|false|nullptr|this)\\b",
        "\\b(?:new|delete|sizeof|alignof|typeid|decltype|noexcept)\\b",
        "\\b(?:static_cast|dynamic_cast|reinterpret_cast|const_cast)\\s*<",
        "\\b(?:TODO|FIXME|XXX)\\b",
        "\\bstd::\\w+",
        "(?<=\\.)[A-Za-z_]\\w*",
        "(?<=->)[A-Za-z_]\\w*",
        "\\b[A-Z][A-Z0-9_]+\\b",
        "->|\\+\\+|--|<<=|>>=|<=|>=|==|!=|&&|\\|\\||::",
        "[-+*/%&|^~!=<>?:]=?",
        "[{}()\\[\\];,.]",
        "\\\\$",
        "\\s+",
    };
    // Keyword lists of libraries and macros, as grammars carry dozens of them.
    static const char* const vocabulary[] = {
        "Q_OBJECT", "Q_PROPERTY", "Q_INVOKABLE", "signals", "slots", "emit", "foreach",
        "QString", "QByteArray", "QList", "QVector", "QHash", "QMap", "QSet", "QObject",
        "QWidget", "QPointer", "QVariant", "unique_ptr", "shared_ptr", "weak_ptr", "vector",
        "string", "map", "unordered_map", "set", "array", "optional", "variant", "tuple",
        "pair", "function", "thread", "mutex", "atomic", "lock_guard", "int8_t", "int16_t",
        "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t", "assert",
        "static_assert", "memcpy", "memset", "strlen", "printf", "malloc", "free", "abort",
        "exit", "throw", "try", "catch", "operator", "typename", "using", "typedef", "override",
        "final", "co_await", "co_return", "concept", "requires", "export", "module", "import"};
    // A fixed seed makes the generated rules the same in every run, so that timings compare.
    std::mt19937 random(11);
    const size_t words = sizeof vocabulary / sizeof *vocabulary;
    // The 30 rules above are filled up to 95 with 65 generated ones, and the five appended
    // afterwards make 100. Changing the list above shifts how many are generated, not the total.
    while (rules.size() < 95) {
        std::string rule = "\\b(?:";
        // Builds \b(?:a|b|c|d)\b from four independent picks, so a word can occur twice in one
        // rule or in several rules.
        for (int i = 0; i < 4; ++i)
            rule += std::string(i ? "|" : "") + vocabulary[random() % words];
        rules.push_back(rule + ")\\b");
    }
    // These general rules come last because they also match words that the keyword lists cover.
    // The lookahead leaves the parenthesis after a called name for a later token.
    rules.push_back("\\b([A-Za-z_]\\w*)(?=\\s*\\()");
    rules.push_back("\\b[a-z_][a-z0-9_]*_t\\b");
    rules.push_back("\\b[A-Za-z_]\\w*\\b");
    rules.push_back("@\\w+");
    rules.push_back("[^\\s\\w]");
    return rules;
}

// Lines are drawn at random from a fixed seed, giving repeatable text that need not form a valid
// program. The lines are all ASCII, which suits the encoding the rules are compiled for.
std::string sourceText(size_t size)
{
    static const char* const lines[] = {
        "#include <vector>\n",
        "#define MAX_ITEMS 128\n",
        "namespace velm {\n",
        "class SearchPane : public QObject {\n",
        "    Q_OBJECT\n",
        "public:\n",
        "    explicit SearchPane(QWidget* parent = nullptr);\n",
        "    // Returns the number of matches, or -1 when the pattern is invalid.\n",
        "    int64_t countMatches(const QString& text, uint32_t options) const;\n",
        "    for (size_t i = 0; i < items.size(); ++i) {\n",
        "        if (items[i]->value >= 0x7fff && !done) total += items[i]->value * 2.5e3f;\n",
        "        std::string name = \"item \\\"quoted\\\" \" + std::to_string(i);\n",
        "        char c = '\\n';\n",
        "    }\n",
        "    /* A block comment\n       over two lines. */\n",
        "    return static_cast<int>(count);\n",
        "};\n",
        "} // namespace velm\n",
    };
    std::string s;
    std::mt19937 random(3);
    while (s.size() < size)
        s += lines[random() % (sizeof lines / sizeof *lines)];
    // The last line is cut to reach the exact size, so the text may end in the middle of a token.
    s.resize(size);
    return s;
}

// The three vectors run in parallel: index r means the same rule in each. The pointers in tables
// refer to buffers owned by storage, so a plain copy of this struct would still point into the
// original.
struct Compiled {
    std::vector<DeluxeRegexHandle> rules;
    std::vector<const uint8_t*> tables; // 256-entry first-byte tables, null for any byte
    std::vector<std::vector<uint8_t>> storage;
};

// Compiles the rules once, on the first call, and shares them between both benchmarks. tokenize
// calls it ahead of its timed loop, so compilation is not measured.
const Compiled& compiledRules()
{
    static const Compiled compiled = [] {
        initializeRegexLibrary();
        Compiled c;
        for (const std::string& rule : grammarRules()) {
            std::string error;
            DeluxeRegexHandle regex = DeluxeRegex::create(rule, 0x8100, &CallbackEncodingASCII, error);
            // A rule that does not compile ends the process, so the code below and tokenize can
            // use every handle without a check.
            if (!regex)
                std::abort();
            c.rules.push_back(regex);
            if (const FirstByteSet* first = regex->firstBytes()) {
                c.storage.emplace_back(256);
                firstByteTable(*first, c.storage.back().data());
            } else {
                // An empty entry keeps storage in step with rules; without it, the tables of later
                // rules would move to wrong indices.
                c.storage.emplace_back();
            }
        }
        // An empty entry becomes null, which tokenize reads as "may start with any byte". Moving
        // the vectors out of the lambda keeps their heap buffers, so these pointers stay valid.
        for (const auto& table : c.storage)
            c.tables.push_back(table.empty() ? nullptr : table.data());
        return c;
    }();
    return compiled;
}

// match returns the length matched at p; zero or a negative value counts as no match. The callable
// is a template parameter, so both benchmarks share the loop and the counters.
template <class Match>
void tokenize(benchmark::State& state, size_t size, const Match& match)
{
    const Compiled& compiled = compiledRules();
    const std::string text = sourceText(size);
    BlockSubject subject(text);
    const int64_t end = int64_t(text.size());
    int64_t calls = 0;
    int64_t fallbacks = 0;
    int64_t pcreRendered = 0;
    for (const DeluxeRegexHandle& rule : compiled.rules)
        pcreRendered += rule->pcreCode() != nullptr;
    for (auto _ : state) {
        for (int64_t p = 0; p < end;) {
            const uint8_t byte = uint8_t(text[size_t(p)]);
            // Where no rule matches, the position still moves on by one byte, so the loop ends for
            // any text.
            int64_t step = 1;
            for (size_t r = 0; r < compiled.rules.size(); ++r) {
                // A rule skipped by its table is not counted in calls, so the rate covers real
                // match attempts.
                if (compiled.tables[r] != nullptr && !compiled.tables[r][byte])
                    continue;
                ++calls;
                const int64_t length = match(subject, compiled.rules[r], p, end);
                // The state belongs to the call just made, so it has to be read before the next
                // rule is tried on the same subject.
                fallbacks += subject.state == 2;
                // An empty match is passed over like a failure, since a step of 0 would try the
                // same position forever.
                if (length > 0) {
                    step = length;
                    break;
                }
            }
            p += step;
        }
    }
    // calls adds up over all iterations, and kIsRate divides it by the elapsed time, which is wall
    // time under UseRealTime.
    state.counters["calls/s"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
    state.counters["fallback%"] = calls ? 100.0 * double(fallbacks) / double(calls) : 0.0;
    state.counters["rules with PCRE2"] = double(pcreRendered);
    state.SetBytesProcessed(int64_t(state.iterations()) * end);
}

void grammarMatchAt(benchmark::State& state)
{
    tokenize(state, 10u << 20, [](BlockSubject& subject, const DeluxeRegexHandle& rule, int64_t p, int64_t end) {
        return DeluxeRegex::matchAt(subject, rule, p, p, end);
    });
}
BENCHMARK(grammarMatchAt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same tokenizer on the callback matcher alone, over 1 MB.
void grammarCallbackOnly(benchmark::State& state)
{
    // This text is a tenth of the size used by grammarMatchAt, so compare the rates of the two and
    // not their milliseconds.
    tokenize(state, 1u << 20, [](BlockSubject& subject, const DeluxeRegexHandle& rule, int64_t p, int64_t end) {
        // This path does not go through DeluxeRegex::matchAt, so it sets the state that tokenize
        // reads after the call.
        subject.state = 2;
        // No region is passed, as tokenize needs nothing but the returned length.
        return onig_match_cb(&subject, rule->onigRegex(), end, p, p, nullptr, 0);
    });
}
BENCHMARK(grammarCallbackOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
