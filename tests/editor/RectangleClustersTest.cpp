/*
 * Builds rectangular selections across a line of multi-code-point clusters and an ASCII line, and
 * checks that no cluster is ever cut. For each cluster, order of lines, starting line, starting
 * edge and width, a fresh engine gets the text and an empty selection, which column steps then
 * extend to the other line and to the right. The piece on the cluster line is read back and
 * compared with what copying puts on the clipboard and with what deleting leaves. Deleting comes
 * last because it uses up the selection that the other checks need.
 */
#include "EditorText.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "support/GraphemeClusters.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Clusters of several code points, each between two ASCII letters on the rectangle's first line.
const struct Cluster {
    const char* name;
    // The bytes are UTF-8 and end at the first zero byte, as they are later joined and searched as
    // C strings.
    const char* bytes;
} kClusters[] = {
    {"rainbow flag", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88"},
    {"regional flag", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"},
    {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3"},
    {"joined family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
    {"shrug", "\xF0\x9F\xA4\xB7\xE2\x80\x8D\xE2\x99\x80\xEF\xB8\x8F"},
    {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
    {"emoji presentation", "\xE2\x9D\xA4\xEF\xB8\x8F"},
    {"combining marks", "e\xCC\x81\xCC\xA3"},
    {"Hangul jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"},
};

void columnStep(HeadlessEngine& engine, const char* unit, int count)
{
    // The unit's code is asked from the engine by name, so no code is written down here. A
    // negative count steps backwards, which for lines means up.
    engine.send(Message::selectColumnTo, engine.send(Message::unitCode, QByteArray(unit)), count);
}

// The rectangle's piece on a document line, as bytes [from, to).
std::pair<int64_t, int64_t> pieceOn(HeadlessEngine& engine, int64_t line)
{
    std::vector<SelectionRange> pieces;
    // The ranges are copied out before they are normalised, so looking at them leaves the engine's
    // own selection as it is.
    engine.selection().CopyRanges(pieces);
    engine.selection().NormaliseRanges(pieces, true);
    for (const SelectionRange& piece : pieces) {
        if (engine.document()->LineFromPosition(piece.Start().position) == line)
            return {piece.Start().position, piece.End().position};
    }
    // No piece on the line gives -1, which the caller has to rule out before it uses the offsets
    // for substrings.
    return {-1, -1};
}

} // namespace

// A rectangle made by its keys (Alt+Shift+Right, Alt+Shift+Up or Down) over a line of clusters
// and an ASCII line, from every column, the cluster line above and below, started on either line:
// on the cluster line both edges fall between clusters, and Copy and Delete take exactly the
// clusters the rectangle's piece there covers, whole.
TEST(RectangleClusters, EdgesFallBetweenClustersAndCopyAndDeleteTakeWholeClusters)
{
    // Twelve letters leave room for the widest case: from the sixth column, index 5, four steps to
    // the right end at 9, still inside the line.
    const std::string ascii = "ABCDEFGHIJKL";
    for (const Cluster& cluster : kClusters) {
        const std::string clusters = std::string("ab") + cluster.bytes + "cd";
        const std::vector<int64_t> edges = clusterEdges(clusters);
        bool crossed = false; // some rectangle's piece took the cluster
        for (const bool clusterBelow : {false, true}) {
            for (const bool startOnClusters : {false, true}) {
                for (size_t from = 0; from < edges.size(); ++from) {
                    for (int width = 1; width <= 4; ++width) {
                        HeadlessEngine engine;
                        fill(engine, clusterBelow ? ascii + "\n" + clusters : clusters + "\n" + ascii);
                        const int64_t clusterLine = clusterBelow ? 1 : 0;
                        const int64_t startLine = startOnClusters ? clusterLine : 1 - clusterLine;
                        // On the cluster line from is an index into the edges, so the start never
                        // falls inside a cluster. On the ASCII line it is the column itself, one
                        // byte per letter.
                        const int64_t start = engine.document()->LineStart(startLine)
                            + (startOnClusters ? edges[from] : int64_t(from));
                        // Anchor and caret are the same, so the rectangle grows from an empty
                        // selection.
                        engine.send(Message::selectRange, qlonglong(start), qlonglong(start));
                        const int towardOther = startLine == 0 ? 1 : -1;
                        // The order of the steps depends on the starting line, so that the steps
                        // to the right are made with the caret on the ASCII line in both cases.
                        // The edges on the cluster line thus come from columns measured on the
                        // other line, which need not match a cluster's edge.
                        if (startOnClusters)
                            columnStep(engine, "line", towardOther);
                        columnStep(engine, "char", width);
                        if (!startOnClusters)
                            columnStep(engine, "line", towardOther);
                        const std::string where = std::string(cluster.name) + (clusterBelow ? " below" : " above")
                            + (startOnClusters ? ", from its edge " : ", from column ") + std::to_string(from)
                            + ", " + std::to_string(width) + " wide";
                        ASSERT_TRUE(engine.selection().IsRectangular()) << where;
                        const auto [pieceStart, pieceEnd] = pieceOn(engine, clusterLine);
                        const int64_t lineStart = engine.document()->LineStart(clusterLine);
                        // This has to stop the test before the offsets are converted to size_t,
                        // where a negative one would become huge.
                        ASSERT_GE(pieceStart, 0) << where;
                        const int64_t left = pieceStart - lineStart;
                        const int64_t right = pieceEnd - lineStart;
                        EXPECT_TRUE(std::count(edges.begin(), edges.end(), left)) << where << ": left edge " << left;
                        EXPECT_TRUE(std::count(edges.begin(), edges.end(), right)) << where << ": right edge " << right;
                        const std::string taken = clusters.substr(size_t(left), size_t(right - left));
                        // Collected over all rectangles of this cluster, so that the test cannot
                        // pass on pieces that hold nothing but the letters around it.
                        crossed = crossed || taken.find(cluster.bytes) != std::string::npos;

                        engine.Copy();
                        const std::string copied = engine.clipboard.toByteArray().toStdString();
                        const size_t lineEnd = copied.find('\r');
                        // Copied rows are separated by a carriage return and a newline, so the
                        // second row starts two bytes after the first of them. Without a separator
                        // there is a single row, and both branches then take the whole text.
                        const std::string copiedRow = clusterBelow ? copied.substr(lineEnd == std::string::npos ? 0 : lineEnd + 2)
                                                                   : copied.substr(0, lineEnd);
                        // A rectangle's empty rows give no line.
                        if (!taken.empty()) {
                            EXPECT_EQ(copiedRow, taken) << where;
                        }

                        // Copying left the selection in place, so this deletes the same rectangle
                        // that was just copied.
                        engine.send(Message::deleteChar);
                        std::string remaining = clusters;
                        remaining.erase(size_t(left), size_t(right - left));
                        const std::string after = text(engine);
                        const size_t newline = after.find('\n');
                        EXPECT_EQ(clusterBelow ? after.substr(newline + 1) : after.substr(0, newline), remaining)
                            << where;
                        // A text of n clusters has n + 1 edges. Taking 2 of 5 clusters leaves 3,
                        // and 4 + 3 - 1 is again 6. A cluster cut in two would count on both sides
                        // and make the sum 7.
                        EXPECT_EQ(clusterEdges(remaining).size() + clusterEdges(taken).size() - 1, edges.size())
                            << where << ": no cluster was split between what went and what stayed";
                    }
                }
            }
        }
        EXPECT_TRUE(crossed) << cluster.name << ": some rectangle covers the cluster";
    }
}
