// Generated patterns compiled by the engine and by the system's Oniguruma with the same
// syntax flags: both accept or both refuse, with the same captures and group names.
// Constructs the two libraries define differently are left out of the generator on purpose;
// each exclusion is named below.

#include "regex/CallbackEncoding.h"
#include "regex/PatternCompiler.h"
#include "regex/RegexLibrary.h"
#include "support/OnigOracle.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Left out of the generator, because the libraries differ by design:
// - \X (grapheme clusters in the system library, mark sequences here) and \y \Y;
// - the CR LF and whole-word options, which only the engine has;
// - code points above Unicode 6.1 and 5- or 6-byte UTF-8, which only the engine accepts;
// - look-behind holding captures, calls or case-folded text, whose rules changed after the
//   engine's model version;
// - \k<name+level> and (?(cond)) with names, whose parse rules changed after that version;
// - variable-length look-behind such as (?<=a+), refused here as in the model version;
// - intervals whose lower bound exceeds the upper one, an error here and a possessive
//   interval in the system library;
// - conditionals with more than two branches, an error here and accepted there;
// - quantified word boundaries such as \b? or (\B){2}, accepted here as in the model version;
// - look-behind nested in a look-behind of the other kind, likewise;
// - calls repeated zero times such as \g<0>{0}, checked for never-ending recursion here as in
//   the model version and skipped by the system library.
class PatternGenerator {
public:
    explicit PatternGenerator(uint32_t seed) : random_(seed) {}

    std::string pattern()
    {
        groups_ = 0;
        names_.clear();
        return alternation(0);
    }

private:
    std::mt19937 random_;
    int groups_ = 0;
    std::vector<std::string> names_;

    int pick(int n) { return int(random_() % uint32_t(n)); }

    std::string alternation(int depth)
    {
        std::string text = sequence(depth);
        while (pick(5) == 0)
            text += "|" + sequence(depth);
        return text;
    }

    std::string sequence(int depth)
    {
        std::string text;
        const int count = 1 + pick(4);
        for (int i = 0; i < count; ++i)
            text += quantified(depth);
        return text;
    }

    std::string quantified(int depth)
    {
        std::string text = atom(depth);
        const std::string body = text;
        const bool boundary = text.find("\\b") != std::string::npos || text.find("\\B") != std::string::npos;
        switch (pick(12)) {
        case 0: text += "*"; break;
        case 1: text += "+"; break;
        case 2: text += "?"; break;
        case 3: text += "{" + std::to_string(pick(4)) + "}"; break;
        case 4: {
            const int lower = pick(3);
            text += "{" + std::to_string(lower) + "," + std::to_string(lower + pick(3)) + "}";
            break;
        }
        case 5: text += "{," + std::to_string(pick(4)) + "}"; break;
        case 6: text += "*?"; break;
        case 7: text += "++"; break;
        case 8: text += "{2}?"; break;
        case 9: text += "{x"; break;
        default: break;
        }
        const std::string suffix = text.substr(body.size());
        const bool never = suffix == "{0}" || suffix == "{0,0}" || suffix == "{,0}";
        if (boundary || (never && body.find("\\g<") != std::string::npos))
            return body;
        return text;
    }

    std::string atom(int depth)
    {
        static const char* const simple[] = {
            "a", "b", "c", ".", "\\d", "\\w", "\\s", "\\h", "\\H", "\\W", "[a-c]", "[^ab]",
            "[0-9-a]", "[a-z&&[^aeiou]]", "[[:alpha:]]", "[[:^digit:]x]", "\\p{Greek}",
            "\\p{^L}", "\\x41", "\\x{3b1}", "\\101", "\\n", "\\t", "\\cA", "\\C-b", "\\M-c",
            "^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B", "\\G", "\\K", "\\R", "é", "ß",
            "[é-ü]", "*", "{", "}", ")", "[", "[]", "\\", "[z-a]", "(?i)", "(?m:a.)",
            "(?x: a b )", "(?#c)", "\\1", "\\2", "\\k<1>", "\\k<-1>", "(?<=ab|c)", "(?<!a|bc)",
            "(?<=a{2})", "\\g<1>", "\\g<0>",
        };
        if (depth >= 3 || pick(3) != 0)
            return simple[pick(int(sizeof simple / sizeof simple[0]))];
        const std::string body = alternation(depth + 1);
        switch (pick(9)) {
        case 0:
            ++groups_;
            return "(" + body + ")";
        case 1:
            return "(?:" + body + ")";
        case 2: {
            std::string name = std::string(1, char('p' + pick(3)));
            ++groups_;
            names_.push_back(name);
            return "(?<" + name + ">" + body + ")";
        }
        case 3:
            return "(?>" + body + ")";
        case 4:
            return "(?=" + body + ")";
        case 5:
            return "(?!" + body + ")";
        case 6:
            if (!names_.empty())
                return "\\k<" + names_[size_t(pick(int(names_.size())))] + ">";
            return "(?i:" + body + ")";
        case 7:
            return "(?(1)" + sequence(depth + 1) + "|c)";
        default:
            if (!names_.empty())
                return "\\g<" + names_[size_t(pick(int(names_.size())))] + ">";
            return "(" + body + ")";
        }
    }
};

std::string describe(const std::vector<std::pair<std::string, int>>& names)
{
    std::string text;
    for (const auto& name : names)
        text += name.first + "=" + std::to_string(name.second) + " ";
    return text;
}

TEST(PatternOracle, GeneratedPatternsAgreeWithTheLibraryOnAcceptanceCapturesAndNames)
{
    ASSERT_TRUE(initializeRegexLibrary());
    const RegexOptions optionSets[] = {0, RegexOption::CaptureGroup, RegexOption::IgnoreCase,
                                       RegexOption::DontCaptureGroup | RegexOption::Extend};
    PatternGenerator generator(20240611u);
    int accepted = 0;
    int mismatches = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string pattern = generator.pattern();
        const RegexOptions options = optionSets[i % 4];
        PatternFailure failure;
        const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
        std::unique_ptr<PatternProgram> program = compilePatternProgram(
            begin, begin + pattern.size(), options, CallbackEncodingUTF8, regexSyntax, failure);
        const OracleResult oracle = oracleCompile(pattern, options, regexSyntax, CallbackEncodingUTF8);
        const bool ours = program != nullptr;
        if (ours != oracle.accepted) {
            ADD_FAILURE() << "pattern " << pattern << " options " << options << ": engine "
                          << (ours ? 0 : failure.code) << ", library " << oracle.error;
            if (++mismatches > 20)
                return;
            continue;
        }
        if (!ours)
            continue;
        ++accepted;
        std::vector<std::pair<std::string, int>> names;
        for (const PatternProgramName& name : program->names)
            for (int group : name.groups)
                names.emplace_back(name.name, group);
        std::stable_sort(names.begin(), names.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        EXPECT_EQ(program->groupCount, oracle.captures) << pattern << " options " << options;
        EXPECT_EQ(describe(names), describe(oracle.names)) << pattern << " options " << options;
    }
    EXPECT_GT(accepted, 500);
}

} // namespace
