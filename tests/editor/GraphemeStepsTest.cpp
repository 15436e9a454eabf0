#include "EditorText.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines in several scripts whose characters are clusters of more than one code point.
const char* const ClusterLines[] = {
    "hello \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85 world",
    "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def",
    "Emoji: \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x9A\x80 and \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!",
    "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 flags",
    "cafe\xCC\x81 nai\xCC\x88ve",
    "1\xEF\xB8\x8F\xE2\x83\xA3 keycap, \xE2\x9D\xA4\xEF\xB8\x8F heart",
    "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 jamo",
};

// The byte offsets of the platform's grapheme cluster edges in a UTF-8 line.
std::vector<int64_t> clusterEdges(const std::string& line)
{
    const QString text = QString::fromStdString(line);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::vector<int64_t> edges;
    for (int at = 0; at >= 0; at = finder.toNextBoundary())
        edges.push_back(text.left(at).toUtf8().size());
    return edges;
}

void moveChar(HeadlessEngine& engine, int count)
{
    engine.send(Message::moveTo, engine.send(Message::unitCode, QByteArray("char")), count);
}

} // namespace

TEST(GraphemeSteps, RightAndLeftStopAtEveryClusterEdgeAndNowhereElse)
{
    for (const std::string line : ClusterLines) {
        HeadlessEngine engine;
        fill(engine, line);
        const std::vector<int64_t> edges = clusterEdges(line);
        std::vector<int64_t> forwards{0};
        engine.SetEmptySelection(SelectionPosition(0));
        for (size_t step = 1; step < edges.size(); ++step) {
            moveChar(engine, 1);
            forwards.push_back(engine.selection().MainCaret().position);
        }
        EXPECT_EQ(forwards, edges) << line;
        std::vector<int64_t> backwards{int64_t(line.size())};
        for (size_t step = 1; step < edges.size(); ++step) {
            moveChar(engine, -1);
            backwards.insert(backwards.begin(), engine.selection().MainCaret().position);
        }
        EXPECT_EQ(backwards, edges) << line;
    }
}

TEST(GraphemeSteps, DeleteRemovesOneWholeClusterAtEachEdge)
{
    for (const std::string line : ClusterLines) {
        const std::vector<int64_t> edges = clusterEdges(line);
        for (size_t i = 0; i + 1 < edges.size(); ++i) {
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
        engine.Undo(1);
        EXPECT_EQ(text(engine), c.before) << c.name << ": one undo step brings it back";
    }
}
