/*
 * Builds patterns by recursive descent: an alternation joins sequences, a sequence joins
 * quantified atoms, and an atom is either a leaf or a group that goes back to the alternation one
 * level shallower. Patterns and subjects draw from one seeded engine, so what a call returns
 * depends on the calls made before it. A running count of capture groups steers back references
 * and conditions towards groups that exist.
 */
#pragma once
// Random patterns of the regular-expression syntax over a small alphabet, and random subjects
// over the same alphabet with line ends, for differential tests between the two engines. Not
// every pattern compiles (look-behinds of variable length, references to missing groups);
// callers skip those.

#include <cstdint>
#include <random>
#include <string>

class RandomPatterns
{
public:
    explicit RandomPatterns(uint32_t seed) : random(seed) {}

    std::string pattern(int depth = 3)
    {
        // A count left over from the previous pattern would produce references to groups this one
        // does not have.
        groups = 0;
        return alternation(depth);
    }

    std::string subject(int maxLength)
    {
        // sizeof counts the terminating zero, hence the - 1 below. Doubled letters are drawn more
        // often, and a CR LF pair arises only when the two happen to be drawn in a row.
        static const char alphabet[] = "aabbcA1_ -\n\r\n\xe9";
        std::string s(size_t(pick(maxLength + 1)), ' ');
        for (char& c : s)
            c = alphabet[pick(int(sizeof alphabet) - 1)];
        return s;
    }

    // Gives 0 to n - 1. For n of 1 or less it gives 0 without a division by zero and without
    // drawing a number.
    int pick(int n) { return n <= 1 ? 0 : int(random() % uint32_t(n)); }
    bool chance(int percent) { return pick(100) < percent; }

private:
    std::string alternation(int depth)
    {
        std::string s = sequence(depth);
        while (chance(20))
            s += "|" + sequence(depth);
        return s;
    }

    std::string sequence(int depth)
    {
        std::string s;
        const int count = 1 + pick(4);
        for (int i = 0; i < count; ++i)
            s += quantified(depth);
        return s;
    }

    std::string quantified(int depth)
    {
        std::string s = atom(depth);
        // Assertions and \K go back without a quantifier. The "(?<" test covers both kinds of
        // look-behind, and the named-group leaf too.
        if (s.empty() || s[0] == '^' || s[0] == '$' || (s.size() > 1 && s[0] == '\\' && std::string("AzZbBGK").find(s[1]) != std::string::npos)
            || s.rfind("(?=", 0) == 0 || s.rfind("(?!", 0) == 0 || s.rfind("(?<", 0) == 0)
            return s;
        static const char* const quantifiers[] = {"*", "+", "?", "*?", "+?", "??", "{1,3}", "{2}",
                                                  "{,2}", "*+", "++", "{0,2}?"};
        if (chance(35))
            s += quantifiers[pick(int(sizeof quantifiers / sizeof *quantifiers))];
        return s;
    }

    std::string atom(int depth)
    {
        static const char* const leaves[] = {
            "a", "b", "c", "A", "ab", "1", " ", "_", ".", ".", "[ab]", "[^a\\n]", "[a-c&&[^b]]",
            "\\w", "\\W", "\\d", "\\s", "\\h", "[[:alpha:]]", "\\n", "\\r", "\\R", "\\X",
            "^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B", "\\G", "(?i:a)", "(?i)B", "(?m:.)", "(?<n>a|b)", "\\k<n>", "\\p{Digit}", "\\H",
            "[[:^alpha:]]", "[\\W&&[^ ]]", "a{2,}", "(?i:\\1)"};
        // Depth 0 allows leaves only, which ends the recursion. Above that, 1 to 5 build something
        // and the other five values give a leaf.
        const int kind = depth <= 0 ? 0 : pick(10);
        switch (kind) {
        case 1:
            // Counted before the inside is built, so a reference in there can name the group that
            // is still open.
            ++groups;
            return "(" + alternation(depth - 1) + ")";
        case 2:
            return "(?:" + alternation(depth - 1) + ")";
        case 3: {
            static const char* const opens[] = {"(?=", "(?!", "(?>", "(?i:"};
            return opens[pick(4)] + alternation(depth - 1) + ")";
        }
        case 4: {
            // Fixed length, so that it compiles as a look-behind.
            static const char* const bodies[] = {"a", "b.", "\\w", "[ab]c", "^a", "a|bc", "\\n", "\\b"};
            return std::string(chance(50) ? "(?<=" : "(?<!") + bodies[pick(8)] + ")";
        }
        case 5:
            if (groups > 0 && chance(50))
                return "\\" + std::to_string(1 + pick(groups));
            if (groups > 0)
                return "(?(" + std::to_string(1 + pick(groups)) + ")" + sequence(depth - 1) + "|" + sequence(depth - 1) + ")";
            return "\\K";
        default:
            return leaves[pick(int(sizeof leaves / sizeof *leaves))];
        }
    }

    std::mt19937 random;
    // Counts the plain groups opened so far; the named leaf is left out.
    int groups = 0;
};
