// A C/C++ and an HTML file opened in a real window show the shipped grammars' tokens in the
// Default theme's colours for their scopes, and an edit colours the text again.
#include "LangWindow.h"
#include "editor/EngineMessages.h"

using namespace LangWindow;

namespace {

const QByteArray CSource = "int main(void) {\n"
                           "    /* counts */\n"
                           "    return puts(\"text\");\n"
                           "}\n";

} // namespace

TEST(GrammarColoursWindow, KeywordsStringsAndCommentsOfACFileInTheirColours)
{
    SchemeWindow w(QStringLiteral("C/C++"));
    w.open(CSource);
    const QColor keyword = w.scopeColour("source.cpp keyword.control.cpp");
    const QColor type = w.scopeColour("source.cpp storage.type.cpp");
    const QColor comment = w.scopeColour("source.cpp comment.block.cpp");
    const QColor string = w.scopeColour("source.cpp string.quoted.double.cpp");
    const QColor plain = w.foreground("text.default");
    // The theme tells these scopes apart, or the test could not.
    ASSERT_NE(comment, plain);
    ASSERT_NE(string, plain);
    ASSERT_NE(keyword, plain);
    ASSERT_NE(comment, string);

    const QImage image = w.grab();
    struct Token
    {
        const char* text;
        QColor colour;
    };
    for (const Token& token : {Token{"int", type}, Token{"counts", comment}, Token{"return", keyword},
                               Token{"text", string}}) {
        const QRect rect = w.cells(w.at(token.text), qstrlen(token.text));
        SCOPED_TRACE(token.text);
        EXPECT_GE(glyphs(image, rect, token.colour), 4) << "glyphs in the scope's colour";
        EXPECT_EQ(glyphs(image, rect, plain), 0) << "no glyph in the default colour";
    }
    EXPECT_GE(glyphs(image, w.cells(w.at("(\"text"), 1), plain) + glyphs(image, w.cells(w.at("}"), 1), plain), 2)
        << "punctuation in the default colour";
}

TEST(GrammarColoursWindow, AnEditColoursTheTextAgain)
{
    SchemeWindow w(QStringLiteral("C/C++"));
    w.open(CSource);
    const QColor keyword = w.scopeColour("source.cpp keyword.control.cpp");
    const QColor comment = w.scopeColour("source.cpp comment.line.double-slash.cpp");
    ASSERT_NE(keyword, comment);
    const auto returnCells = [&] { return w.cells(w.at("return"), 6); };
    ASSERT_GE(glyphs(w.grab(), returnCells(), keyword), 4);

    // "//" before the keyword makes the rest of its line a comment.
    const int64_t lineStart = w.at("return");
    w.edit->setSelection(lineStart, lineStart);
    QTest::keyClicks(w.edit->editor(), QStringLiteral("//"));
    EXPECT_TRUE(settles([&] {
        const QImage image = w.grab();
        return glyphs(image, returnCells(), comment) >= 4 && glyphs(image, returnCells(), keyword) == 0;
    })) << "the keyword is painted as comment";
    EXPECT_GE(glyphs(w.grab(), w.cells(w.at("text"), 4), comment), 4) << "so is the string after it";

    // Undoing the typing restores the keyword's colour.
    while (w.edit->canUndo() && w.at("//") >= 0)
        w.edit->send(Message::undo); // undo
    ASSERT_LT(w.at("//"), 0);
    EXPECT_TRUE(settles([&] {
        const QImage image = w.grab();
        return glyphs(image, returnCells(), keyword) >= 4 && glyphs(image, returnCells(), comment) == 0;
    }));

    // An unclosed block comment takes every line after it.
    w.edit->setSelection(w.at("return"), w.at("return"));
    QTest::keyClicks(w.edit->editor(), QStringLiteral("/*"));
    const QColor block = w.scopeColour("source.cpp comment.block.cpp");
    EXPECT_TRUE(settles([&] {
        const QImage image = w.grab();
        return glyphs(image, w.cells(w.at("return"), 6), block) >= 4 && glyphs(image, w.cells(w.at("}"), 1), block) >= 1;
    }));
}

TEST(GrammarColoursWindow, AScriptBlockOfAnHtmlFileInScriptColours)
{
    SchemeWindow w(QStringLiteral("HTML"));
    w.open("<html>\n"
           "<script>\n"
           "var s = \"in script\";\n"
           "</script>\n"
           "<p>var</p>\n"
           "</html>\n");
    const QColor plain = w.foreground("text.default");
    const QImage image = w.grab();
    // The script's keyword and string in their colours; the same word in the page's text is
    // plain text.
    const QColor storage = w.scopeColour("text.html meta.tag.embedded.script.html source.js.embedded.html storage.type.js");
    const QColor string = w.scopeColour("text.html meta.tag.embedded.script.html source.js.embedded.html string.quoted.double.js");
    ASSERT_NE(storage, plain);
    EXPECT_GE(glyphs(image, w.cells(w.at("var"), 3), storage), 4);
    EXPECT_GE(glyphs(image, w.cells(w.at("in script"), 9), string), 4);
    EXPECT_EQ(glyphs(image, w.cells(w.at("var</p>"), 3), storage), 0);
    EXPECT_GE(glyphs(image, w.cells(w.at("var</p>"), 3), plain), 2);
    // The closing tag's name in the page's tag colour.
    const QColor tag = w.scopeColour("text.html meta.tag.embedded.script.html entity.name.tag.html");
    ASSERT_NE(tag, plain);
    EXPECT_GE(glyphs(image, w.cells(w.at("script>\n<p>"), 6), tag), 4);
}
