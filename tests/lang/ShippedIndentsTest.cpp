/*
 * Runs the shipped indent rules on real documents and compares the whole resulting text. The first
 * test formats badly indented texts from a table, then formats the result again. The second
 * inserts a snippet and reindents its lines at once, with the undo group around the insertion
 * either closed or still open. Both work on a private set of scheme folders filled before loading.
 */
#include "IndentFixture.h"

#include <gtest/gtest.h>

using namespace IndentFixture;

namespace {

struct FormatCase
{
    const char* language;
    const char* in;
    const char* out;
    // Rows that leave this out are formatted with four columns a level. The HTML row passes -1,
    // and its expected text steps by two spaces.
    int indentSize = 4; // -1: the scheme's
};

} // namespace

TEST(ShippedIndents, AutoFormatReindentsTypicalTextAndChangesNothingTheSecondTime)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    const FormatCase cases[] = {
        {"C/C++",
         "int f(int a)\n{\nif (a) {\nreturn 1;\n}\nelse\n{\nreturn 2;\n}\nif (a)\nreturn 2;\nfoo(a,\nb);\n}\n",
         "int f(int a)\n{\n    if (a) {\n        return 1;\n    }\n    else\n    {\n        return 2;\n    }\n    if (a)\n        return 2;\n    foo(a,\n        b);\n}\n"},
        {"C/C++",
         "void g() {\n      /* a\n   b */\n   int x;\n  #if X\n   y();\n  #endif\n        }\n",
         "void g() {\n    /* a\n     b */\n    int x;\n#if X\n    y();\n#endif\n}\n"},
        {"JavaScript",
         "function f(a) {\nif (a)\nreturn [1,\n2];\n// done\nreturn 0;\n}\n",
         "function f(a) {\n    if (a)\n        return [1,\n            2];\n    // done\n    return 0;\n}\n"},
        {"CSS", "a,\nb\n{\ncolor: red;\n  margin: 0;\n        }\n", "a,\nb\n{\n    color: red;\n    margin: 0;\n}\n"},
        {"JSON",
         "{\n\"a\": [\n1,\n2\n],\n\"b\": {\n\"c\": 3\n}\n}\n",
         "{\n    \"a\": [\n        1,\n        2\n    ],\n    \"b\": {\n        \"c\": 3\n    }\n}\n"},
        {"Python",
         "def f(a):\nx = 1\nif a:\nreturn x + \\\n1\ny = g(a,\nx)\n",
         "def f(a):\n    x = 1\n    if a:\n        return x + \\\n            1\n        y = g(a,\n            x)\n"},
        {"HTML",
         "<div>\n<p class=\"a>\">\ntext\nmore\n</p>\n<br>\n<x/>\n</div>\n",
         "<div>\n  <p class=\"a>\">\n    text\n    more\n  </p>\n  <br>\n  <x/>\n</div>\n",
         -1},
    };
    for (const FormatCase& c : cases) {
        // The input goes into the trace because C/C++ has two rows, so the language alone would
        // not tell which one failed.
        SCOPED_TRACE(testing::Message() << c.language << ": " << c.in);
        Lang::Language* language = folders.loaded(QString::fromUtf8(c.language));
        ASSERT_TRUE(language);
        ASSERT_TRUE(language->indentRules());
        auto document = open(language, c.in, c.indentSize);
        ASSERT_TRUE(document->HasIndentRules(-1));
        EXPECT_TRUE(formatAll(*document));
        EXPECT_EQ(textOf(*document).toStdString(), c.out);
        // The second pass starts from text that is already right. It must still report success and
        // leave the text as it is, or repeated formatting would drift.
        EXPECT_TRUE(formatAll(*document));
        EXPECT_EQ(textOf(*document).toStdString(), c.out);
    }
}

TEST(ShippedIndents, ReindentRightAfterAnInsertionSeesTheInsertedText)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    Lang::Language* language = folders.loaded("C/C++");
    ASSERT_TRUE(language);
    // The body is indented with a tab on purpose: the expected text has eight spaces there, so the
    // old indent must be replaced and not added to.
    const QByteArray loop = "for (;;) {\n\tx;\n}";
    // Right after the insertion's own group closed, and inside a group still open around it
    // (where the change has not even reached the analyses' bookkeeping).
    for (bool inOpenGroup : {false, true}) {
        SCOPED_TRACE(inOpenGroup ? "in an open group" : "after the group");
        auto document = open(language, "void f()\n{\n\n}\n");
        // The empty line between the braces, counted from zero.
        const int64_t line = 2;
        if (inOpenGroup)
            document->BeginUndoGroup("Snippet");
        ASSERT_TRUE(document->InsertText(document->LineStart(line), loop.constData(), loop.size()));
        EXPECT_TRUE(document->AutoIndentLines(line, line + 2, 200));
        if (inOpenGroup)
            document->EndUndoGroup(false);
        EXPECT_EQ(textOf(*document).toStdString(), "void f()\n{\n    for (;;) {\n        x;\n    }\n}\n");
    }
}
