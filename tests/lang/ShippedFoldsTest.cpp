/*
 * Loads the schemes shipped with the editor and checks where their fold rules open and close folds
 * in short texts. One table drives the test: a row gives a language, the fold type its rules must
 * declare, a text and the folds expected in it. The loop looks the language up, opens the text
 * under it and compares what the document's fold analyzer reports.
 */
#include "FoldFixture.h"

#include "lang/FoldRules.h"

#include <gtest/gtest.h>

using namespace FoldFixture;

TEST(ShippedFolds, EverySchemeFoldsItsTypicalText)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    const struct {
        const char* language;
        uint8_t type;
        const char* text;
        // First and last line of a fold, counted from zero and both included, with top-level folds
        // ahead of nested ones. The first C/C++ text gives the function at 0-3, the pair of
        // comment lines at 4-5 and then the inner brace at 1-2.
        Lines folds;
    } cases[] = {
        {"C/C++", Lang::Fold::Syntax, "int f() {\n  int a[] = {\n    1 };\n}\n// a\n// b\nint x;\n", {{0, 3}, {4, 5}, {1, 2}}},
        // Blank lines after a block fold with it, but a comment on one line beside code folds
        // nothing.
        {"C/C++", Lang::Fold::Syntax, "int f() {\n  g();\n}\n\nint h();\n", {{0, 3}}},
        {"C/C++", Lang::Fold::Syntax, "namespace demo {\nint x;\n} // namespace demo\n\nint y;\n", {{0, 2}}},
        {"JavaScript", Lang::Fold::Syntax, "function f() {\n  return [\n    1];\n}\n/* a\n b */\n", {{0, 3}, {4, 5}, {1, 2}}},
        {"JSON", Lang::Fold::Syntax, "{\n \"a\": [\n  1\n ]\n}\n", {{0, 4}, {1, 3}}},
        {"CSS", Lang::Fold::Syntax, "a {\n color: red;\n}\n/* x\n y */\n", {{0, 2}, {3, 4}}},
        {"HTML", Lang::Fold::TagType, "<div>\n<BR>\n<p class=\"a>\">\nx\n</P>\n</div>\n", {{0, 5}, {2, 4}}},
        {"Markdown", Lang::Fold::Level, "# A\ntext\n## B\nmore\n# C\nz", {{0, 3}, {4, 5}, {2, 3}}},
        {"Python", Lang::Fold::Indent, "def f():\n    if a:\n        return 1\nx = 2\n", {{0, 2}, {1, 2}}},
        // Statements of one line followed by blank lines open nothing; a block with a body still
        // folds, blank lines after it and all.
        {"Python", Lang::Fold::Indent, "import os\n\n\nx = 1\n\ny = 2\nz = 3\n\n\n", {}},
        {"Python", Lang::Fold::Indent, "def f():\n    a = 1\n\n    b = 2\n", {{0, 3}}},
        {"Python", Lang::Fold::Indent, "x = 1\n\n\ndef f():\n    return 1\n\n\ny = 2\n", {{3, 6}}},
        {"INI", Lang::Fold::Paragraph, "[a]\nk=1\n\n[b]\nk=2\n", {{0, 1}, {3, 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Lang::Language* language = folders.loaded(QString::fromUtf8(c.language));
        // A failed ASSERT leaves the test, which matters here because the lines below dereference
        // these pointers.
        ASSERT_TRUE(language);
        ASSERT_TRUE(language->foldRules());
        EXPECT_EQ(language->foldRules()->type, c.type);
        auto document = openIn(language, c.text);
        ASSERT_TRUE(document->HasFoldAnalyzer());
        EXPECT_EQ(foldLines(*document), c.folds);
    }
}

