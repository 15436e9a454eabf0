// Lines in right-to-left scripts, with emoji sequences and with combining marks, painted whole:
// the caret, the selection and the styles may cut a line into pieces, but what it shows stays.
#include "PaintingFixture.h"
#include "editor/EngineMessages.h"

#include "document/DocumentEvents.h"
#include "document/FoldAnalyzerInterface.h"
#include "support/CompilePattern.h"
#include "support/WaitUntil.h"
#include "support/GraphemeClusters.h"
#include "view/BidiLine.h"
#include "view/DisplayLines.h"

#include <string>
#include <vector>

namespace {

// The first display line's pixels.
QImage firstLine(PaintingEngine& p)
{
    return p.paint().copy(0, int(p.top(0)), 800, int(p.lineHeight()));
}

// The columns in which two images of a line differ.
std::vector<int> differingColumns(const QImage& a, const QImage& b)
{
    std::vector<int> columns;
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                columns.push_back(x);
                break;
            }
    return columns;
}

} // namespace

TEST(BidiLinePainting, ALineShowsTheSameWhereverTheCaretOrASelectionCutsIt)
{
    for (const std::string& line : mixedScriptLines()) {
        PaintingEngine p;
        p.setText(line + "\nx\n");
        p.view().caretWidth = 0; // the caret still cuts the line, but draws nothing
        p.engine.SetEmptySelection(SelectionPosition(p.engine.document()->LineStart(1)));
        const QImage away = firstLine(p);
        for (const int64_t edge : clusterEdges(line)) {
            p.engine.SetEmptySelection(SelectionPosition(edge));
            EXPECT_EQ(differingColumns(firstLine(p), away), std::vector<int>{}) << line << ", caret at " << edge;
        }
        // A selection changes the background under its text, never where the text stands: the
        // text outside it stays as it was.
        const std::vector<int64_t> edges = clusterEdges(line);
        p.engine.SetSelection(SelectionPosition(edges[edges.size() / 2]), SelectionPosition(edges[edges.size() / 2 + 1]));
        const QImage selected = firstLine(p);
        for (const int x : differingColumns(selected, away)) {
            bool inside = false;
            for (const int64_t position : {edges[edges.size() / 2], edges[edges.size() / 2 + 1]})
                inside = inside || std::abs(x - p.x(position)) < 40;
            EXPECT_TRUE(inside) << line << ": column " << x << " changed far from the selection";
        }
    }
}

TEST(BidiLinePainting, CaretPlacesFollowTheVisualOrderOfRightToLeftRuns)
{
    PaintingEngine p;
    // "hello " then an Arabic word of five letters (two bytes each), then " world".
    const std::string line = mixedScriptLines()[0];
    p.setText(line + "\n");
    const int64_t word = 6;
    // In a left-to-right line the Arabic word reads from its right end: each logical step into
    // it puts the caret further left, and the whole word stays right of "hello ".
    double previous = p.x(word + 2);
    EXPECT_GT(previous, p.x(word - 1));
    for (int64_t at = word + 4; at <= word + 8; at += 2) {
        EXPECT_LT(p.x(at), previous) << "caret after byte " << at;
        EXPECT_GT(p.x(at), p.x(word - 1)) << "caret after byte " << at;
        previous = p.x(at);
    }
    // The Latin text after the Arabic words is where the line's width left it.
    EXPECT_GT(p.x(int64_t(line.size()) - 5), p.x(word + 8));
    // A click just inside the word's first letter lands on one of that letter's edges.
    DisplayLines& lines = p.engine.displayLines();
    double x = lines.xFromPosition(SelectionPosition(word + 2)) + 2;
    const int64_t clicked = lines.positionFromX(0, x, 2).position;
    EXPECT_TRUE(clicked == word || clicked == word + 2) << clicked;
}

TEST(BidiLinePainting, EmojiKeepTheLettersBesideThemAtTheirNormalSpacing)
{
    // "Emoji:" drawn before a joined emoji and before nothing: the same pixels.
    PaintingEngine p;
    p.setText("Emoji:\n");
    const QImage alone = firstLine(p);
    const int right = int(p.x(6));
    for (const std::string& after : {std::string(" \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80"),
                                     std::string(" \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD x"),
                                     std::string(" \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA")}) {
        p.setText("Emoji:" + after + "\n");
        const QImage withEmoji = firstLine(p);
        for (const int x : differingColumns(withEmoji, alone))
            EXPECT_GE(x, right) << "the letters moved: column " << x << " differs";
    }
}

TEST(BidiLinePainting, ASelectionAcrossADirectionChangeFillsEachPieceItsTextShowsIn)
{
    PaintingEngine p;
    const std::string line = mixedScriptLines()[0]; // "hello " + two Arabic words + " world"
    p.setText(line + "\n");
    const QColor fill = ViewTheme::decorationFill("text.selection");
    const auto filled = [&](const QImage& image, double x) { return pixel(image, x, p.middle(0)) == fill; };
    // From inside "hello" into the first Arabic word: "llo ", then the word's first two letters,
    // which stand at its right end.
    const int64_t word = 6;
    p.engine.SetSelection(SelectionPosition(2), SelectionPosition(word + 4));
    const QImage image = p.paint();
    EXPECT_TRUE(filled(image, (p.x(2) + p.x(4)) / 2)) << "the selected Latin letters";
    // After a letter of a right-to-left word is left of it: the letter is right of that caret.
    EXPECT_TRUE(filled(image, p.x(word + 2) + 2)) << "the first Arabic letter, at the word's right end";
    EXPECT_FALSE(filled(image, (p.x(word + 6) + p.x(word + 8)) / 2)) << "an Arabic letter after the selection";
    EXPECT_FALSE(filled(image, p.x(word) + 2)) << "the second Arabic word, shown between the two pieces";
    EXPECT_FALSE(filled(image, (p.x(0) + p.x(1)) / 2)) << "a Latin letter before the selection";
}

TEST(BidiLinePainting, LongLinesControlCharactersAndFoldedTextAreLaidOutWholeToo)
{
    const std::string word = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"; // four Hebrew letters
    const struct
    {
        const char* name;
        std::string line;
    } cases[] = {
        {"a line of 6000 bytes", [&] {
             std::string line;
             while (line.size() < 6000)
                 line += word + " ";
             return line;
         }()},
        {"a control character", word + "\x01" + word},
        {"folded text", word + " hidden " + word},
    };
    for (const auto& c : cases) {
        PaintingEngine p;
        p.setText(c.line + "\n");
        DisplayLines& lines = p.engine.displayLines();
        if (std::string(c.name) == "folded text") {
            FoldRange fold;
            fold.blockStart = fold.bodyStart = 8;
            fold.blockEnd = fold.bodyEnd = 16;
            ASSERT_TRUE(lines.hideRanges({fold}));
        }
        ASSERT_TRUE(lines.bidiLine(0)) << c.name;
        // The first word reads from the right: each step into it moves the caret left.
        for (int64_t at = 2; at <= 8; at += 2)
            EXPECT_LT(p.x(at), p.x(at - 2)) << c.name << ", caret after byte " << at;
    }
    // A control character keeps the width of its name drawn in its frame, as on other lines.
    PaintingEngine p;
    p.setText(word + "\x01" + word + "\nab\x01" "cd\n");
    const std::shared_ptr<const BidiLine> whole = p.engine.displayLines().bidiLine(0);
    ASSERT_TRUE(whole);
    const auto pieces = whole->spans(8, 9);
    ASSERT_EQ(pieces.size(), 1u);
    const int64_t plain = p.engine.document()->LineStart(1) + 2;
    EXPECT_NEAR(pieces[0].second - pieces[0].first, p.x(plain + 1) - p.x(plain), 1.5);
}

TEST(BidiLinePainting, FoundWordsOfRightToLeftLinesAreMarkedUnderTheirOwnLetters)
{
    PaintingEngine p;
    const std::string word = "\xD7\x99\xD7\xA8\xD7\x95\xD7\xA9\xD7\x9C\xD7\x99\xD7\x9D"; // Jerusalem
    const std::string peace = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    const std::string city = "\xD7\xA2\xD7\x99\xD7\xA8";
    const std::string text = peace + " " + word + " abc " + city + " " + word + " 12\n[00:01] " + word + ": " + peace + "\n";
    p.setText(text);
    // Away from the words: the caret's own word is marked too.
    p.engine.SetEmptySelection(SelectionPosition(int64_t(text.size())));
    Document* document = p.engine.document();
    document->SetScannerPattern(2, compilePattern(word), 0, 0, document->Length());
    ASSERT_TRUE(waitUntil([&] { return !p.engine.eventsOf(DocEvent::FindResultsScanned).empty(); }));
    const QImage image = p.paint();
    // "grep.match" underlines found text in its (orange) decoration colour, a line half on
    // each of two pixel rows.
    const auto mark = [](const QColor& colour) { return colour.red() > 0xB0 && colour.blue() < 0x80; };
    // Where the letters of [start, end) stand: the caret places of a right-to-left word's ends
    // may lie at the far side of the run beside it.
    const auto markedUnder = [&](int64_t start, int64_t end) {
        DisplayLines& lines = p.engine.displayLines();
        const int64_t line = lines.lineFromPosition(start);
        const std::shared_ptr<const BidiLine> whole = lines.bidiLine(line);
        EXPECT_TRUE(whole);
        const auto pieces = whole ? whole->spans(start, end) : std::vector<std::pair<double, double>>{};
        EXPECT_EQ(pieces.size(), 1u);
        if (pieces.size() != 1)
            return false;
        const double left = p.engine.TextStart() + pieces[0].first;
        const QRect letters(int(left) + 1, int(p.top(line)), int(pieces[0].second - pieces[0].first) - 2, int(p.lineHeight()));
        return anyPixelWhere(image, letters, mark);
    };
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        EXPECT_TRUE(markedUnder(int64_t(at), int64_t(at + word.size()))) << "the match at byte " << at;
    for (const std::string& other : {peace, std::string("abc"), city}) {
        const size_t at = text.find(other);
        EXPECT_FALSE(markedUnder(int64_t(at), int64_t(at + other.size()))) << "the word at byte " << at;
    }
}
