/*
 * Checks two structures that shipped schemes derive from a text: the outline tree and the groups
 * of matching brackets or keywords. Each test walks a table, opens the row's text under its
 * language and makes sure the document has the analyzer in question before asking it. The answers
 * are compared as short strings, so a row shows input and result side by side.
 */
#include "CompanionFixture.h"

#include <gtest/gtest.h>

using namespace CompanionFixture;

TEST(ShippedOutlines, EverySchemeOutlinesItsTypicalText)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    const struct {
        const char* language;
        const char* text;
        // Siblings are separated by commas and children stand in braces after their parent. In the
        // Markdown row \"### Deep\" goes inside \"One\", while \"## Two\" returns to the level of
        // \"One\" and \"# End\" to the top: Title {One {Deep}, Two}, End.
        const char* tree;
    } cases[] = {
        {"C/C++", "namespace app {\nclass Window : public Base {\n  void show() const {\n    if (a) { b(); }\n  }\n};\n}\n"
                  "int main(int argc, char** argv)\n{\n  return 0;\n}\n",
         "namespace app {class Window {show()}}, main()"},
        // A macro call before a namespace is no function; a declaration has no body.
        {"C/C++", "EXPORT_API(default)\nnamespace demo {\nint f();\nvoid g()\n{\n}\n}\n", "namespace demo {g()}"},
        {"JavaScript", "class A extends B {\n  run(x) {\n    if (x) { go(); }\n  }\n}\nfunction f(a) {\n}\nconst g = (b) => {\n};\n",
         "class A {run()}, f(), g()"},
        {"HTML", "<html>\n<body>\n<div class=\"a\">\n<br>\n<p>x</p>\n</div>\n</body>\n</html>\n",
         "html {body {div {p}}}"},
        {"Markdown", "# Title\ntext\n## One\n### Deep\n## Two\n# End\n", "Title {One {Deep}, Two}, End"},
        {"Python", "import os\n\nclass A:\n    def f(self):\n        pass\n\n    def g(self):\n        pass\n\ndef h():\n    pass\n",
         "class A {def f, def g}, def h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Lang::Language* language = folders.loaded(QString::fromUtf8(c.language));
        ASSERT_TRUE(language);
        ASSERT_TRUE(language->outlineRules());
        auto document = openIn(language, c.text);
        ASSERT_TRUE(document->HasOutlineAnalyzer());
        EXPECT_EQ(outlineOf(*document), c.tree);
    }
}

TEST(ShippedPairs, EverySchemeMatchesItsBrackets)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    const struct {
        const char* language;
        const char* text;
        const char* at; // the query position: the first occurrence of this text
        // 0 in the rows whose group is complete, 1 in the row where the text ends before the
        // closing brace and the opening one is the sole part found.
        int status;
        // The parts of the whole group in text order, wherever in it the query falls: asking at
        // \"else if\" still lists the first \"if\" and the last \"else\".
        const char* parts;
    } cases[] = {
        {"C/C++", "int f() {\n  a[1] = (2);\n}\n", "{", 0, "{ }"},
        {"C/C++", "int f() {\n  a[1] = (2);\n", "{", 1, "{"},
        {"C/C++", "void f() {\n  if (a) {\n  } else if (b) {\n  } else {\n  }\n}\n", "else if", 0, "if else if else"},
        {"C/C++", "void f() {\n  switch (a) {\n  case 1: break;\n  default: break;\n  }\n}\n", "switch", 0,
         "switch { case default }"},
        {"C/C++", "// ( not here\nint a = (1);\n", "(1", 0, "( )"},
        {"JavaScript", "function f() { return [1, (2)]; }\n", "[", 0, "[ ]"},
        {"JSON", "{\"a\": [1, 2]}\n", "[", 0, "[ ]"},
        {"CSS", "a { color: rgb(1, 2, 3); }\n", "(", 0, "( )"},
        {"Python", "x = [1, (2, 3)]\n", "(", 0, "( )"},
        {"HTML", "<div><br><p>x</p></div>\n", "div", 0, "< div > < div >"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.text);
        Lang::Language* language = folders.loaded(QString::fromUtf8(c.language));
        ASSERT_TRUE(language);
        ASSERT_TRUE(language->pairRules());
        auto document = openIn(language, c.text);
        ASSERT_TRUE(document->HasPairAnalyzer());
        // The search text has to be long enough to hit the intended place first. In the row with
        // the comment, \"(\" alone would find offset 3 inside the comment, while \"(1\" finds
        // offset 22, the bracket in the code.
        const int64_t position = QByteArray(c.text).indexOf(c.at);
        EXPECT_EQ(pairAt(*document, position), std::make_pair(c.status, std::string(c.parts)));
    }
}
