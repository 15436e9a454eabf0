// Markers, margin texts and the line limit of a document, with the margin events they deliver.

#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "support/RecordingWatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Picks the margin events out of the recording, in order of delivery, as pairs of event type and
// line.
std::vector<std::pair<int, int>> marginEvents(const RecordingWatcher& watcher)
{
    std::vector<std::pair<int, int>> found;
    for (const SharedEvent& event : watcher.events()) {
        const int type = int(event->type());
        // The type has to be checked before the cast: static_pointer_cast verifies nothing at run
        // time, and the watcher records events of other kinds too.
        if (type >= DocEvent::MarkerAdded && type <= DocEvent::MarginTextChanged)
            found.push_back({type, std::static_pointer_cast<SciMarginChangeEvent>(event)->line});
    }
    return found;
}

struct MarkersFixture : ::testing::Test
{
    MarkersFixture()
    {
        // The text goes in before the watcher is added, so the recording begins empty. It has five
        // lines, 0 to 4, with no break at the end.
        document->InsertString(0, "zero\none\ntwo\nthree\nfour");
        document->AddWatcher(&watcher);
    }
    RecordingWatcher watcher; // outlives the document
    std::shared_ptr<Document> document = std::make_shared<Document>();
};

TEST_F(MarkersFixture, MarkerOperationsAnswerAndAnnounce)
{
    using E = std::pair<int, int>;
    // The answer is a handle, counted up from 1 in this document; a negative one means that the
    // line does not exist.
    EXPECT_EQ(document->MarkerAdd(1, 3), 1);
    EXPECT_EQ(document->MarkerAdd(3, 3), 2);
    EXPECT_LT(document->MarkerAdd(5, 3), 0); // one past the last line
    EXPECT_LT(document->MarkerAdd(-1, 3), 0);
    // The second argument is a mask, not a marker number: 0x5 sets markers 0 and 2 on the line and
    // sends a single event. An empty mask or a missing line is refused without an event.
    EXPECT_TRUE(document->MarkerAddSet(2, 0x5));
    EXPECT_FALSE(document->MarkerAddSet(2, 0));
    EXPECT_FALSE(document->MarkerAddSet(5, 0x1));
    EXPECT_EQ(marginEvents(watcher), (std::vector<E>{{1023, 1}, {1023, 3}, {1023, 2}}));

    EXPECT_EQ(document->MarkerNext(0, 1u << 3), 1);
    EXPECT_EQ(document->MarkerNext(2, 1u << 3), 3);
    // A start below 0 searches from the first line.
    EXPECT_EQ(document->MarkerNext(-5, 1u << 2), 2);
    EXPECT_EQ(document->MarkerNext(4, 1u << 3), -1);
    EXPECT_EQ(document->MarkerNext(0, 1u << 7), -1);

    watcher.clear();
    EXPECT_TRUE(document->MarkerDelete(2, 0));
    EXPECT_FALSE(document->MarkerDelete(2, 0));
    EXPECT_EQ(document->MarkerDeleteHandle(2), 3);
    EXPECT_LT(document->MarkerDeleteHandle(2), 0);
    EXPECT_EQ(document->MarkerNext(0, 1u << 3), 1);
    document->MarkerDeleteAll(-1);
    document->MarkerDeleteAll(-1); // nothing left: no event
    EXPECT_EQ(document->MarkerNext(0, 0xFFFFFFFF), -1);
    EXPECT_EQ(marginEvents(watcher), (std::vector<E>{{1024, 2}, {1024, 3}, {1024, -1}}));
}

TEST_F(MarkersFixture, MarkersFollowTheirLinesThroughEdits)
{
    document->MarkerAdd(2, 1);
    // A line break at the very start of the marked line moves the marker down with its text.
    document->InsertString(document->LineStart(2), "new\n");
    EXPECT_EQ(document->MarkerNext(0, 1u << 1), 3);
    // Joining the marked line to the one before keeps the marker on the joined line.
    document->DeleteChars(document->LineEnd(2), 1);
    EXPECT_EQ(document->MarkerNext(0, 1u << 1), 2);
    // The per-line data must grow and shrink with the text, or markers would end up on the wrong
    // lines.
    EXPECT_EQ(document->perLine.Lines(), document->Lines());
}

TEST_F(MarkersFixture, MarginTextAndStyle)
{
    document->MarginSetText(1, "note");
    document->MarginSetStyle(3, 7);
    Document::MarginStyled one = document->MarginStyledText(1);
    // The text is given with its length, so it is read by that length and not up to a terminating
    // zero.
    EXPECT_EQ(std::string(one.text, size_t(one.length)), "note");
    EXPECT_EQ(one.style, 0);
    Document::MarginStyled three = document->MarginStyledText(3);
    // A style can be set on a line without text; the null pointer tells this apart from a line
    // that has text.
    EXPECT_EQ(three.text, nullptr);
    EXPECT_EQ(three.style, 7);
    EXPECT_STREQ(three.defaultStyle, "text.default");
    EXPECT_EQ(document->MarginStyledText(4).text, nullptr);

    using E = std::pair<int, int>;
    EXPECT_EQ(marginEvents(watcher), (std::vector<E>{{1027, 1}, {1026, 3}}));
}

TEST(DocumentMarkers, MarginTextClearAllAnnouncesEveryLine)
{
    RecordingWatcher watcher;
    auto document = std::make_shared<Document>();
    document->InsertString(0, "a\nb\nc");
    document->MarginSetText(1, "x");
    document->AddWatcher(&watcher);
    document->MarginTextClearAll();
    using E = std::pair<int, int>;
    EXPECT_EQ(marginEvents(watcher), (std::vector<E>{{1027, 0}, {1027, 1}, {1027, 2}}));
    EXPECT_EQ(document->MarginStyledText(1).text, nullptr);
}

TEST(DocumentMarkers, LineLimitDropsTheOldestLines)
{
    // A limit of 0 means that no line is ever dropped.
    for (int limit : {100, 0}) {
        SCOPED_TRACE(limit);
        auto document = std::make_shared<Document>();
        document->SetLineLimit(limit);
        std::string output;
        for (int i = 0; i < 150; ++i)
            output += "line " + std::to_string(i) + "\n";
        document->InsertString(0, output);
        document->EnforceLineLimit(150);
        if (limit > 0) {
            EXPECT_EQ(document->LineCount(), 100);
            EXPECT_EQ(document->Lines(), 101); // the empty line after the last break
            std::string first(7, '\0');
            document->GetCharRange(&first[0], 0, 7);
            EXPECT_EQ(first, "line 50");
        } else {
            EXPECT_EQ(document->LineCount(), 150);
            EXPECT_EQ(document->Lines(), 151);
        }
        // Zero and negative counts change nothing.
        document->EnforceLineLimit(0);
        document->EnforceLineLimit(-4);
        EXPECT_EQ(document->LineCount(), limit > 0 ? 100 : 150);
    }
    Document document;
    // A negative limit is stored as 0, which is no limit.
    document.SetLineLimit(-7);
    EXPECT_EQ(document.LineLimit(), 0);
}

} // namespace
