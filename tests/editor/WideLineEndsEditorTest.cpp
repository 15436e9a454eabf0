// Commands that copy, paste, insert, join and duplicate lines in documents held in UTF-16: line
// ends are whole units there, and a byte that equals CR or LF inside another unit is none.

#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"
#include "support/WideUnits.h"
#include "view/ClipboardText.h"

#include <QString>

#include <cstring>

#include <gtest/gtest.h>

namespace {

class WideLineEndsEditor : public testing::TestWithParam<WideForm>
{
protected:
    // The engine's document held in the encoding, with text in it and no undo history.
    void open(const QString& text, int lineEnd = 0)
    {
        Document& document = *engine.document();
        ASSERT_TRUE(document.SetEncoding(GetParam().encoding));
        document.lineEnd = lineEnd;
        const QByteArray bytes = units(text);
        document.InsertText(0, bytes.constData(), bytes.size());
        document.DeleteUndoHistory();
    }
    // The whole text replaced, the encoding kept.
    void replace(const QString& text)
    {
        Document& document = *engine.document();
        const QByteArray bytes = units(text);
        document.ReplaceRange(0, bytes.size(), bytes.constData(), document.Length());
    }
    QByteArray units(const QString& text) const { return wideUnits(GetParam(), text); }
    // Byte offset of the character at index i of a text of UTF-16 units.
    static int64_t at(int64_t i) { return 2 * i; }
    QByteArray text() { return engine.document()->TextBytes(0, engine.document()->Length()); }
    void paste(const QString& pasted, bool lineCopy = false, bool rectangular = false)
    {
        const QByteArray bytes = units(pasted);
        engine.PasteText(bytes.constData(), bytes.size(), lineCopy, rectangular);
    }
    void carets(std::initializer_list<int64_t> characters)
    {
        bool first = true;
        for (int64_t c : characters) {
            if (first)
                engine.SetEmptySelection(SelectionPosition(at(c)));
            else
                engine.AddSelection(SelectionPosition(at(c)), SelectionPosition(at(c)));
            first = false;
        }
    }

    HeadlessEngine engine;
};

// Characters with a CR or LF byte in their low (U+0A41, U+0D41) or high (U+410A) half.
const QString Tricky = QStringLiteral("\u0A41\u0D41\u410A");

} // namespace

TEST_P(WideLineEndsEditor, CopyingLinesAddsAWholeLineEndOnlyWhereTheLineHasNone)
{
    open(QStringLiteral("one\n") + Tricky + QStringLiteral("\r\nlast") + Tricky);
    carets({1});
    engine.Copy();
    EXPECT_EQ(engine.clipboard.toByteArray(), units("one\n")) << "the line's own LF unit ends the copy";
    engine.SetEmptySelection(SelectionPosition(at(5)));
    engine.Copy();
    EXPECT_EQ(engine.clipboard.toByteArray(), units(Tricky + "\r\n"));
    engine.SetEmptySelection(SelectionPosition(at(10)));
    engine.Copy();
    EXPECT_EQ(engine.clipboard.toByteArray(), units("last" + Tricky + "\r\n")) << "the last line gets a CR LF of units";

    // Ranges are joined by the document's line end unless the text before ends a line.
    engine.SetSelection(SelectionPosition(at(0)), SelectionPosition(at(2)));
    engine.AddSelection(SelectionPosition(at(4)), SelectionPosition(at(7)));
    engine.AddSelection(SelectionPosition(at(9)), SelectionPosition(at(10)));
    engine.Copy();
    EXPECT_EQ(engine.clipboard.toByteArray(), units("on\r\n" + Tricky + "\r\nl"));
}

TEST_P(WideLineEndsEditor, PastedLinesSplitAtWholeLineEnds)
{
    // A copied line goes above the caret's line, ended by a CR LF of units when it has no end.
    open(QStringLiteral("l1\nl2\n"));
    carets({4});
    paste(Tricky, true);
    EXPECT_EQ(text(), units("l1\n" + Tricky + "\r\nl2\n"));
    paste(QStringLiteral("x\n"), true);
    EXPECT_EQ(text(), units("l1\n" + Tricky + "\r\nx\nl2\n"));

    // A line for each caret, each without its line end.
    replace(QStringLiteral("a\nb\nc\n"));
    carets({1, 3, 5});
    paste(Tricky.left(1) + "\r\n" + Tricky.mid(1, 1) + "\r" + Tricky.mid(2) + "\n");
    EXPECT_EQ(text(), units("a" + Tricky.left(1) + "\nb" + Tricky.mid(1, 1) + "\nc" + Tricky.mid(2) + "\n"));
}

TEST_P(WideLineEndsEditor, ARectangularPasteSpreadsWholeLinesOverTheRows)
{
    open(QStringLiteral("aaaa\nbbbb\n"), 2);
    std::vector<SelectionRange> rows;
    for (int64_t line = 0; line < 2; ++line) {
        const SelectionPosition column(engine.document()->LineStart(line) + at(2));
        SelectionRange row(column, column, SelectionRange::Rectangle);
        row.SetId(1);
        rows.push_back(row);
    }
    engine.selection().ranges = rows;
    engine.selection().mainIndex = 1;
    paste(Tricky + "\r\n", false, true);
    EXPECT_EQ(text(), units("aa" + Tricky + "aa\nbb" + Tricky + "bb\n"))
        << "one line, its line end dropped, on every row";

    carets({0});
    paste(QStringLiteral("1\n2\n3\n4\n"), false, true);
    EXPECT_EQ(text(), units("1aa" + Tricky + "aa\n2bb" + Tricky + "bb\n3\n4")) << "rows added past the end in units";
}

TEST_P(WideLineEndsEditor, ANewLineIsTheModesLineEndInUnits)
{
    const struct {
        int mode;
        const char* eol;
    } modes[] = {{0, "\r\n"}, {1, "\r"}, {2, "\n"}};
    open(QString());
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        replace(Tricky);
        engine.document()->lineEnd = m.mode;
        carets({1});
        engine.InsertNewLine();
        EXPECT_EQ(text(), units(Tricky.left(1) + m.eol + Tricky.mid(1)));
        EXPECT_EQ(engine.document()->Lines(), 2);
        EXPECT_EQ(engine.selection().MainCaret().Position(), at(1 + int64_t(std::strlen(m.eol))));
        EXPECT_EQ(engine.send(Message::eolString, -1).toByteArray(), units(m.eol)) << "the line end of the mode";
    }
}

TEST_P(WideLineEndsEditor, JoiningLinesTurnsWholeLineEndsIntoSpaceUnits)
{
    const struct {
        QString text;
        int64_t first, last;
        QString expected;
    } cases[] = {
        {"a\r\nb\nc", 0, 2, "a b c"},
        {Tricky + "\r\n" + Tricky + " \r\rc\n", 0, 3, Tricky + " " + Tricky + " c\n"},
        {"a\n\nb", 0, 2, "a  b"},
    };
    open(QString());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        replace(c.text);
        engine.send(Message::joinLineRange, qlonglong(c.first), qlonglong(c.last));
        EXPECT_EQ(text(), units(c.expected));
    }
}

TEST_P(WideLineEndsEditor, DuplicatedLinesKeepOneWholeLineEnd)
{
    open(QStringLiteral("one\n") + Tricky);
    carets({1});
    engine.DuplicateText();
    EXPECT_EQ(text(), units("one\none\n" + Tricky)) << "a line ended by an LF unit is copied as it stands";
    engine.SetEmptySelection(SelectionPosition(engine.document()->Length()));
    engine.DuplicateText();
    EXPECT_EQ(text(), units("one\none\n" + Tricky + "\r\n" + Tricky)) << "the last line gets the mode's line end";
}

TEST_P(WideLineEndsEditor, ASnippetsLineBreaksBecomeTheModesLineEndInUnits)
{
    open(QStringLiteral("x"), 2);
    carets({1});
    ASSERT_TRUE(engine.send(Message::expandSnippet, QByteArray("a\nb\r\nc\rd")).toBool());
    EXPECT_EQ(text(), units("xa\nb\nc\nd"));
    EXPECT_EQ(engine.document()->Lines(), 4);
}

INSTANTIATE_TEST_SUITE_P(Encodings, WideLineEndsEditor, testing::ValuesIn(Utf16Forms),
                         [](const testing::TestParamInfo<WideForm>& info) { return byteOrderName(info.param); });
