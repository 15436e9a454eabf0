/*
 * Tests snippet templates from markup to final text. Parse cuts the markup out and records fields,
 * IndexFields collects their default values, Expand fills fields from defaults and variables, and
 * AddFinalStop appends the last caret stop; the tests call them in that order. The remaining tests
 * cover the ordering of field keys and the way positions move after an edit.
 */
#include "lang/SnippetTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// A field as "key kind begin-end/depth", kind '-' for the plain kind, so a case reads as one line.
std::string describe(const std::vector<SnippetField>& fields)
{
    std::ostringstream out;
    for (const SnippetField& f : fields) {
        out << (out.tellp() > 0 ? " | " : "") << f.key << ' ' << (f.kind ? f.kind : '-') << ' ' << f.begin << '-' << f.end
            << '/' << f.depth;
    }
    return out.str();
}

struct ParseCase
{
    const char* templateText;
    const char* text;
    const char* fields;
};

// Offsets refer to the text left after the markup is cut. \"${1:a ${2:b} c}\" leaves \"a b c\"
// with field 1 at 0-5 and field 2 at 2-3, one level deeper. A key without braces is a single
// digit, so \"$12\" is field 1 followed by the text \"2\". Unclosed markup stays as text, and
// backslashes are kept.
const ParseCase kParseCases[] = {
    {"${1:foo} $1", "foo ", "1 : 0-3/0 | 1 - 4-4/0"},
    {"$12", "2", "1 - 0-0/0"},
    {"$x and $", "$x and $", ""},
    {"$1 then ${2:b}", " then b", "1 - 0-0/0 | 2 : 6-7/0"},
    {"\\${1}", "\\${1}", ""},
    {"\\\\${1}", "\\\\", "1 - 2-2/0"},
    {"${}", "${}", ""},
    {"${ }", "${ }", ""},
    {"${:}", "${:}", ""},
    {"${@}", "${@}", ""},
    {"${:abc}", "abc", " : 0-3/0"},
    {"${@abc}", "", " @ 0-0/0"},
    {"${ name }", "", "name - 0-0/0"},
    {"${1: a }", " a ", "1 : 0-3/0"},
    {"${1:a:b}", "a:b", "1 : 0-3/0"},
    {"${1:a ${2:b} c}", "a b c", "1 : 0-5/0 | 2 : 2-3/1"},
    {"${1:${2:x}}", "x", "2 : 0-1/1 | 1 : 0-1/0"},
    {"${1:abc", "${1:abc", ""},
    {"a}b", "a}b", ""},
    {"${1:a\\}b}", "a\\}b", "1 : 0-4/0"},
};

} // namespace

TEST(SnippetTemplate, ParseCutsMarkupAndRecordsFields)
{
    for (const ParseCase& c : kParseCases) {
        SnippetTemplate snippet(c.templateText);
        snippet.Parse();
        EXPECT_EQ(snippet.text, c.text) << c.templateText;
        EXPECT_EQ(describe(snippet.fields), c.fields) << c.templateText;
    }
}

TEST(SnippetTemplate, ExpandFillsFieldsFromValuesAndVariables)
{
    struct ExpandCase
    {
        const char* templateText;
        SnippetValues variables;
        const char* text;
        const char* fields;
    };
    // Filling a field moves those after it: \"${1:foo} $1\" parses to \"foo \" with the second
    // field at 4-4, which grows to 4-7. A default after \"@\" is not shown in its own field but
    // still fills the others, and a given variable wins over it.
    const ExpandCase cases[] = {
        {"${1:foo} $1", {}, "foo foo", "1 : 0-3/0 | 1 - 4-7/0"},
        {"${1@foo} $1", {}, " foo", "1 @ 0-0/0 | 1 - 1-4/0"},
        {"${1:a ${2:b} $2}", {}, "a b b", "1 : 0-5/0 | 2 : 2-3/1 | 2 - 4-5/1"},
        {"${1:x ${name} y}", {{"name", "NN"}}, "x NN y", "1 : 0-6/0 | name - 2-4/1"},
        {"${title@default} end", {{"title", "T"}}, "T end", "title @ 0-1/0"},
        {"$2 $1", {}, " ", "2 - 0-0/0 | 1 - 1-1/0"},
    };
    for (const ExpandCase& c : cases) {
        SnippetTemplate snippet(c.templateText);
        snippet.Parse();
        snippet.IndexFields();
        EXPECT_EQ(snippet.Expand(c.variables), c.text) << c.templateText;
        EXPECT_EQ(snippet.text, c.text) << c.templateText;
        EXPECT_EQ(describe(snippet.fields), c.fields) << c.templateText;
    }
}

TEST(SnippetTemplate, ValuesTakeTheFirstDefaultWithInnerFieldsFilled)
{
    // Key 1 has two defaults and the first one counts. Its inner $2 takes the default of key 2,
    // giving \"out in.\" without a call to Expand.
    SnippetTemplate snippet("${2:in} ${1:out $2.} ${1:second} ${3@only}");
    snippet.Parse();
    snippet.IndexFields();
    EXPECT_EQ(snippet.values.at("1"), "out in.");
    EXPECT_EQ(snippet.values.at("2"), "in");
    EXPECT_EQ(snippet.values.at("3"), "only");
}

TEST(SnippetTemplate, FinalStopIsAddedOnlyWithoutAKeyZero)
{
    SnippetTemplate plain("for ${1:i}");
    plain.Parse();
    plain.IndexFields();
    plain.Expand({});
    plain.AddFinalStop();
    ASSERT_EQ(plain.fields.size(), 2u);
    EXPECT_EQ(plain.fields.back().key, "0");
    // The end of the expanded text \"for i\".
    EXPECT_EQ(plain.fields.back().begin, 5);

    SnippetTemplate withZero("a$0b");
    withZero.Parse();
    withZero.IndexFields();
    withZero.Expand({});
    withZero.AddFinalStop();
    EXPECT_EQ(withZero.fields.size(), 1u);
}

TEST(SnippetKeyLess, OrdersNumbersThenNamesThenZero)
{
    std::vector<std::string> keys{"0", "name", "10", "2", "1", "Name", "0002"};
    std::stable_sort(keys.begin(), keys.end(), SnippetKeyLess());
    // \"2\" and \"0002\" are equal as numbers, so the stable sort leaves them in input order.
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "0002", "10", "Name", "name", "0"}));

    const SnippetKeyLess less;
    EXPECT_FALSE(less("0", "00"));
    EXPECT_FALSE(less("00", "0"));
    EXPECT_FALSE(less("1", "01"));
    EXPECT_FALSE(less("01", "1"));
    EXPECT_TRUE(less("", "a"));
    EXPECT_TRUE(less("a", "0"));
}

TEST(SnippetKeyLess, KeysLongerThanAnyIntegerKeepTheirOrder)
{
    const std::string forty(40, '9');
    // One more than forty nines, and too large for a 64-bit integer, so the comparison cannot go
    // through one.
    const std::string fortyOne = "1" + std::string(40, '0');
    const SnippetKeyLess less;
    EXPECT_TRUE(less("7", forty));
    EXPECT_TRUE(less(forty, fortyOne));
    EXPECT_FALSE(less(fortyOne, forty));
    EXPECT_TRUE(less(fortyOne, "name"));
    EXPECT_FALSE(less("0" + forty, forty));
    EXPECT_FALSE(less(forty, "0" + forty));

    SnippetValues values{{forty, "a"}, {"0" + forty, "b"}};
    // Keys that differ in leading zeros alone count as the same key in the map.
    EXPECT_EQ(values.size(), 1u);
}

TEST(PositionShift, MovesPositionsByTheEdit)
{
    struct Case
    {
        PositionShift shift;
        int64_t before;
        int64_t after;
    };
    // The numbers are position, inserted and removed. With {10, 0, 4}, 13 lies in the removed
    // range and falls back to 10, while 20 becomes 16. An insertion at the position itself pushes
    // it along, 10 to 13 with {10, 3, 0}. With {10, 2, 4}, 12 lands at the end of the new text, 10
    // + 2.
    const Case cases[] = {
        {{10, 0, 4}, 9, 9},  {{10, 0, 4}, 10, 10}, {{10, 0, 4}, 13, 10}, {{10, 0, 4}, 14, 10},
        {{10, 0, 4}, 20, 16}, {{10, 3, 0}, 10, 13}, {{10, 3, 0}, 9, 9},  {{10, 2, 4}, 12, 12},
    };
    for (const Case& c : cases) {
        int64_t p = c.before;
        c.shift.Apply(p);
        EXPECT_EQ(p, c.after) << c.shift.position << '+' << c.shift.inserted << '-' << c.shift.removed << " at " << c.before;
    }
}
