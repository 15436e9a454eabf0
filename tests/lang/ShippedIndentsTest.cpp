#include "IndentFixture.h"

#include <gtest/gtest.h>

using namespace IndentFixture;

namespace {

struct FormatCase
{
    const char* language;
    const char* in;
    const char* out;
};

} // namespace

TEST(ShippedIndents, AutoFormatReindentsTypicalTextAndChangesNothingTheSecondTime)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    const FormatCase cases[] = {
        {"C/C++",
         "int f(int a)\n{\nif (a) {\nreturn 1;\n}\nelse\nreturn 2;\nfoo(a,\nb);\n}\n",
         "int f(int a)\n{\n    if (a) {\n        return 1;\n    }\n    else\n        return 2;\n    foo(a,\n        b);\n}\n"},
        {"C/C++",
         "void g() {\n      /* a\n   b */\n   int x;\n  #if X\n   y();\n  #endif\n        }\n",
         "void g() {\n    /* a\n     b */\n    int x;\n#if X\n    y();\n#endif\n}\n"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.language << ": " << c.in);
        Lang::Language* language = folders.loaded(QString::fromUtf8(c.language));
        ASSERT_TRUE(language);
        ASSERT_TRUE(language->indentRules());
        auto document = open(language, c.in);
        ASSERT_TRUE(document->HasIndentRules(-1));
        EXPECT_TRUE(formatAll(*document));
        EXPECT_EQ(textOf(*document).toStdString(), c.out);
        EXPECT_TRUE(formatAll(*document));
        EXPECT_EQ(textOf(*document).toStdString(), c.out);
    }
}
