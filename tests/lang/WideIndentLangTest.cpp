// Indentation set by a language's ".indent" rules in documents held in UTF-16 and UTF-32: Auto
// Format re-indents lines with whole space and tab units, and the Enter key's new line gets its
// indentation as virtual space that typing fills with whole units.
#include "IndentFixture.h"
#include "editor/EngineMessages.h"

#include "editor/TransformTesting.h"
#include "support/WideDocument.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

class WideIndentLang : public testing::TestWithParam<WideForm>
{
protected:
    QByteArray units(const QString& text) const { return wideUnits(GetParam(), text); }
    // The engine's document in the encoding, holding text, in the language, settled.
    void open(const Lang::Language* language, const QString& text)
    {
        Document& document = *engine.document();
        document.lineEnd = 2;
        openWideDocument(document, GetParam(), text);
        document.SetLanguage(language);
        document.SetTabSize(8);
        document.SetIndentSize(4);
        document.useTabPosition = 0;
        settle();
    }
    void settle() { FoldFixture::Scheme::settle(*engine.document()); }
    void expectText(const QString& text) { expectWideText(*engine.document(), GetParam(), text); }
    int64_t at(int64_t character) const { return character * GetParam().width; }

    // The shipped C/C++ scheme, whose ".indent" rules these tests use.
    const Lang::Language* cpp()
    {
        EXPECT_TRUE(folders.copyShipped());
        folders.load();
        return folders.loaded("C/C++");
    }

    // The languages outlive the engine, whose pool may still be tokenizing.
    SchemeFolders folders;
    HeadlessEngine engine;
};

} // namespace

TEST_P(WideIndentLang, AutoFormatReindentsWithWholeUnits)
{
    // U+2020 holds two space bytes and U+0920 a space and a tab byte: neither is a blank. How
    // far the rules indent each line is their own affair; here every line must keep its text
    // behind an indentation of whole space and tab units.
    const QString bad = QStringLiteral("int f()\n{\n        if (a)\n\u2020b();\n      }\n\t\u0920;\n");
    open(cpp(), bad);
    Document& document = *engine.document();
    for (const int tabPosition : {0, 1}) {
        SCOPED_TRACE(tabPosition);
        document.SetTabSize(4);
        document.useTabPosition = tabPosition;
        select(engine, 0, document.Length());
        EXPECT_TRUE(engine.send(Message::formatSelection).toBool());
        const QByteArray bytes = document.TextBytes(0, document.Length());
        const QString formatted = document.DecodeToQString(bytes);
        EXPECT_EQ(bytes.toHex(' ').toStdString(), units(formatted).toHex(' ').toStdString()) << "whole units";
        const QStringList before = bad.split('\n');
        const QStringList after = formatted.split('\n');
        ASSERT_EQ(after.size(), before.size());
        for (int line = 0; line < after.size(); ++line) {
            auto text = [](const QString& each) {
                int blanks = 0;
                while (blanks < each.size() && (each[blanks] == ' ' || each[blanks] == '\t'))
                    ++blanks;
                return each.mid(blanks);
            };
            EXPECT_EQ(text(after[line]), text(before[line])) << "line " << line;
        }
        EXPECT_NE(formatted, bad);
        engine.Undo(1);
        expectText(bad);
        settle();
    }
}

TEST_P(WideIndentLang, EnterAfterABraceIndentsTheNewLineWithWholeUnits)
{
    open(cpp(), QStringLiteral("int f() {"));
    engine.SetEmptySelection(SelectionPosition(at(9)));
    engine.send(Message::newLine);
    settle();
    // What the text widget does after a character was added.
    engine.send(Message::formatSelection);
    EXPECT_EQ(engine.selection().Main().caret.position, at(10));
    EXPECT_EQ(engine.selection().Main().caret.virtualSpace, 4);
    const QByteArray typed = units(QStringLiteral("\u2020"));
    engine.InsertTypedText(typed.constData(), typed.size());
    expectText(QStringLiteral("int f() {\n    \u2020"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, WideIndentLang, testing::ValuesIn(WideForms),
                         [](const testing::TestParamInfo<WideForm>& info) { return wideFormName(info.param); });
