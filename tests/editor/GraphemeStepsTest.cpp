/*
 * Checks that caret moves, forward delete and backspace treat what a reader sees as one character
 * as a unit, even when it is several code points long. The expected places come from
 * clusterEdges(), which gives byte offsets from 0 to the line's size. Each case fills an engine,
 * sets a bare caret, edits or moves, and compares the text or the caret with those offsets.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"

#include "support/GraphemeClusters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The mixed-script lines and a keycap, a heart and Hangul spelt in jamo.
std::vector<std::string> clusterLines()
{
    std::vector<std::string> lines = mixedScriptLines();
    lines.push_back("1\xEF\xB8\x8F\xE2\x83\xA3 keycap, \xE2\x9D\xA4\xEF\xB8\x8F heart");
    lines.push_back("\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 jamo");
    return lines;
}

// The code of the unit "char" is asked from the engine by name. A negative count moves left.
void moveChar(HeadlessEngine& engine, int count)
{
    engine.send(Message::moveTo, engine.send(Message::unitCode, QByteArray("char")), count);
}

} // namespace

TEST(GraphemeSteps, RightAndLeftStopAtEveryClusterEdgeAndNowhereElse)
{
    for (const std::string& line : clusterLines()) {
        HeadlessEngine engine;
        fill(engine, line);
        const std::vector<int64_t> edges = clusterEdges(line);
        std::vector<int64_t> forwards{0};
        engine.SetEmptySelection(SelectionPosition(0));
        // A line with n clusters has n + 1 edges, so n moves must reach the end.
        for (size_t step = 1; step < edges.size(); ++step) {
            moveChar(engine, 1);
            forwards.push_back(engine.selection().MainCaret().position);
        }
        EXPECT_EQ(forwards, edges) << line;
        std::vector<int64_t> backwards{int64_t(line.size())};
        for (size_t step = 1; step < edges.size(); ++step) {
            // Goes on from where the moves to the right ended, so a failure there can make this
            // half fail too.
            moveChar(engine, -1);
            backwards.insert(backwards.begin(), engine.selection().MainCaret().position);
        }
        EXPECT_EQ(backwards, edges) << line;
    }
}

TEST(GraphemeSteps, DeleteRemovesOneWholeClusterAtEachEdge)
{
    for (const std::string& line : clusterLines()) {
        const std::vector<int64_t> edges = clusterEdges(line);
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
            // A new engine for each edge, because the deletion changes the text the offsets belong
            // to.
            HeadlessEngine engine;
            fill(engine, line);
            engine.SetEmptySelection(SelectionPosition(edges[i]));
            engine.DeleteChar();
            std::string expected = line;
            expected.erase(size_t(edges[i]), size_t(edges[i + 1] - edges[i]));
            EXPECT_EQ(text(engine), expected) << line << " at " << edges[i];
        }
    }
}

// Backspace differs from the forward delete on an accented letter: "e" with a combining accent is
// one cluster, yet only the accent goes, leaving "xe".
TEST(GraphemeSteps, BackspaceRemovesAWholeEmojiSequenceButOneCodePointOfOtherClusters)
{
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"joined emoji", "x\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80", "x"},
        {"skin tone", "x\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "x"},
        {"flag", "x\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "x"},
        {"emoji presentation", "x\xE2\x9D\xA4\xEF\xB8\x8F", "x"},
        {"keycap", "x1\xEF\xB8\x8F\xE2\x83\xA3", "x"},
        {"a mistyped accent goes alone", "xe\xCC\x81", "xe"},
        {"Arabic: the letter before the caret in logical order",
         "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8"},
        {"Hebrew after Latin", "ab \xD7\xA9\xD7\x9C", "ab \xD7\xA9"},
        {"ASCII", "ab", "a"},
    };
    for (const auto& c : cases) {
        HeadlessEngine engine;
        fill(engine, c.before);
        engine.SetEmptySelection(SelectionPosition(int64_t(c.before.size())));
        engine.DeleteBack(true);
        EXPECT_EQ(text(engine), c.after) << c.name;
        EXPECT_EQ(engine.selection().MainCaret().position, int64_t(c.after.size())) << c.name;
        // fill() dropped its own undo history, so the deletion is the one step there is to undo.
        engine.Undo(1);
        EXPECT_EQ(text(engine), c.before) << c.name << ": one undo step brings it back";
    }
}
