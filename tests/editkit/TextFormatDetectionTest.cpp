#include "services/Orsk.h"
#include "document/LineBreakScanner.h"
#include "editkit/TextFormatDetection.h"

#include <gtest/gtest.h>

namespace {

// A text whose line ends are given in order; each line is "x".
QByteArray linesEndingWith(std::initializer_list<const char*> ends)
{
    QByteArray text;
    for (const char* end : ends)
        text += QByteArray("x") + end;
    return text;
}

// bytes with a CR as the last byte of a 16- or 64-byte block and LF as the first of the next.
QByteArray crLfAcross(int crPosition)
{
    QByteArray text(crPosition, 'a');
    return text + "\r\n" + QByteArray(40, 'b');
}

struct Indentation
{
    bool found = false;
    int tabSize = 99;
    int indentSize = 99;
    int useTabPosition = 99;
};

Indentation indentationOf(const QByteArray& text)
{
    LineBreakScanner scanner(true);
    const QByteArray lines = scanner.Scan(0, text.constData(), text.size());
    Indentation result;
    result.found = detectIndentation(text, lines, result.tabSize, result.indentSize, result.useTabPosition);
    return result;
}

QByteArray indentedCode(const char* unit, const char* tail = "")
{
    QByteArray text;
    for (int block = 0; block < 10; ++block) {
        text += "function f() {\n";
        text += QByteArray(unit) + "if (x) {\n";
        text += QByteArray(unit).repeated(2) + "call();" + tail + "\n";
        text += QByteArray(unit) + "}\n";
        text += "}\n\n";
    }
    return text;
}

} // namespace

TEST(TextFormatDetection, LineEndsByMajorityAndWhetherTheyAreMixed)
{
    const struct
    {
        const char* what;
        QByteArray text;
        int eol;
        bool mixed;
    } cases[] = {
        {"3 CR LF, 2 LF, 1 CR", linesEndingWith({"\r\n", "\n", "\r\n", "\r", "\n", "\r\n"}), Orsk::CRLF, true},
        {"1 CR LF, 2 LF, 2 CR: LF wins the tie", linesEndingWith({"\r\n", "\n", "\r", "\n", "\r"}), Orsk::LF, true},
        {"2 CR, 1 LF", linesEndingWith({"\r", "\n", "\r"}), Orsk::CR, true},
        {"only LF", linesEndingWith({"\n", "\n"}), Orsk::LF, false},
        {"only CR LF", linesEndingWith({"\r\n", "\r\n", "\r\n"}), Orsk::CRLF, false},
        {"one LF among many CR LF, past the vector blocks", QByteArray("x\r\n").repeated(40) + "x\n",
         Orsk::CRLF, true},
        {"no line end", "just text", Orsk::NATIVE, false},
        {"empty", QByteArray(), Orsk::NATIVE, false},
        {"LF then CR: one of each, the tie gives LF", "a\n\rb", Orsk::LF, true},
        {"a lone CR at the very end", "abc\r", Orsk::CR, false},
    };
    for (const auto& c : cases) {
        bool mixed = !c.mixed;
        EXPECT_EQ(detectEol(c.text, &mixed), c.eol) << c.what;
        EXPECT_EQ(mixed, c.mixed) << c.what;
        EXPECT_EQ(detectEol(c.text), c.eol) << c.what << ": without asking whether mixed";
    }
}

TEST(TextFormatDetection, CrLfSplitBetweenBlocksCountsOnce)
{
    // Three CR LF pairs, the first straddling a block edge at various offsets; a miscounted
    // straddling pair would turn into a lone CR and a lone LF and tip the balances below.
    for (const int at : {15, 31, 63, 64 + 15, 127, 5}) {
        QByteArray text = crLfAcross(at) + "\r\nz\r\n";
        bool mixed = true;
        EXPECT_EQ(detectEol(text, &mixed), Orsk::CRLF) << at;
        EXPECT_FALSE(mixed) << at << ": the straddling pair read as a lone CR and a lone LF";
        text += "\n\n";
        // 3 CR LF against 2 LF.
        EXPECT_EQ(detectEol(text), Orsk::CRLF) << at;
        text += "\n\n";
        // 3 CR LF against 4 LF: LF, unless the straddling pair were lost.
        EXPECT_EQ(detectEol(text), Orsk::LF) << at;
    }
    // A CR ending a block followed by no LF is a lone CR.
    QByteArray lone(63, 'a');
    lone += "\rb\rc";
    EXPECT_EQ(detectEol(lone), Orsk::CR);
}

TEST(TextFormatDetection, IndentationKinds)
{
    const struct
    {
        const char* what;
        QByteArray text;
        Indentation expected;
    } cases[] = {
        {"steps of four spaces", indentedCode("    "), {true, 4, 4, Orsk::Nowhere}},
        {"steps of two spaces", indentedCode("  "), {true, 2, 2, Orsk::Nowhere}},
        {"tabs", indentedCode("\t"), {true, -1, 0, Orsk::LeadingPosition}},
        {"tabs, and a tab after text", indentedCode("\t", "\t// note"), {true, -1, 0, Orsk::Anywhere}},
        {"no indentation", QByteArray("a\nb\nc\n").repeated(20), {false, 99, 99, 99}},
        {"one spaced line only", "  a", {false, 99, 99, 99}},
    };
    for (const auto& c : cases) {
        const Indentation got = indentationOf(c.text);
        EXPECT_EQ(got.found, c.expected.found) << c.what;
        if (got.found && c.expected.found) {
            EXPECT_EQ(got.tabSize, c.expected.tabSize) << c.what;
            EXPECT_EQ(got.indentSize, c.expected.indentSize) << c.what;
            EXPECT_EQ(got.useTabPosition, c.expected.useTabPosition) << c.what;
        }
    }
}

TEST(TextFormatDetection, MixedTabsAndSpacesGiveTabSizeAndIndent)
{
    // Indent of 4 with tabs of 8: levels 1 and 3 use spaces, level 2 a tab.
    QByteArray text;
    for (int i = 0; i < 20; ++i)
        text += "a\n    b\n\tc\n\t    d\n\te\n    f\n";
    const Indentation got = indentationOf(text);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.tabSize, 8);
    EXPECT_EQ(got.indentSize, 4);
    EXPECT_EQ(got.useTabPosition, Orsk::LeadingPosition);
}

TEST(TextFormatDetection, IndentationLooksAtTheFirst5000LinesOnly)
{
    // 5,000 lines stepped by four spaces, then many stepped by two: the later ones are beyond
    // what is examined, apart from the single line of rest.
    QByteArray text = QByteArray("a\n    b\n").repeated(2500) + QByteArray("a\n  b\n").repeated(20000);
    const Indentation got = indentationOf(text);
    ASSERT_TRUE(got.found);
    EXPECT_EQ(got.indentSize, 4);
    // An unterminated last line counts as a line.
    const Indentation tail = indentationOf("a\n    b");
    ASSERT_TRUE(tail.found);
    EXPECT_EQ(tail.indentSize, 4);
}

TEST(TextFormatDetection, LineEndsMatchAPlainCountOnRandomTexts)
{
    // Reference: count pairs, lone CRs and lone LFs byte by byte.
    const auto reference = [](const QByteArray& t) {
        int64_t pairs = 0, cr = 0, lf = 0;
        for (int i = 0; i < t.size(); ++i) {
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
                ++pairs;
                ++i;
            } else if (t[i] == '\r') {
                ++cr;
            } else if (t[i] == '\n') {
                ++lf;
            }
        }
        if (pairs + cr + lf == 0)
            return int(Orsk::NATIVE);
        if (pairs >= lf && pairs >= cr)
            return int(Orsk::CRLF);
        return lf < cr ? int(Orsk::CR) : int(Orsk::LF);
    };
    uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const char alphabet[] = {'\r', '\n', 'x', 'y'};
    for (int round = 0; round < 2000; ++round) {
        QByteArray text(int(next() % 300), 'x');
        for (char& c : text)
            c = alphabet[next() % 4];
        ASSERT_EQ(detectEol(text), reference(text)) << text.toHex().constData();
    }
}
