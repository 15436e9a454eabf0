/*
 * Checks the data a document keeps beside its text: attribute values, scrollbar marks, highlight
 * layers and change times. The tests work on a text of plain x characters watched by a recording
 * watcher, and compare both the stored state and the events that reached the watcher, including
 * whether they were posted or notified. Data held by position has to move with insertions,
 * replacements and deletions, also while an undo group is open. Scrollbar marks are held as
 * encoded records instead, so they are decoded before being compared.
 */
#include "document/AttributeRuns.h"
#include "document/ChangeTimeLayer.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/ScrollbarMarkSet.h"
#include "document/UndoGroupGuard.h"

#include "support/RecordingWatcher.h"

#include <QDataStream>
#include <QVariantList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The watcher is added after the initial text is inserted, so the recorded events start with what
// the test itself does. The document is given the watcher's address, so the struct must stay where
// it was built.
struct WatchedDocument
{
    explicit WatchedDocument(int64_t length)
    {
        document = std::make_shared<Document>();
        if (length > 0) {
            // An EXPECT, because GoogleTest's ASSERT macros return from the function and cannot be
            // used in a constructor.
            EXPECT_TRUE(document->InsertString(0, std::string(size_t(length), 'x')));
        }
        document->AddWatcher(&watcher);
    }
    ~WatchedDocument()
    {
        // The watcher goes before the document may; the document must not call it any more.
        document.reset();
    }

    RecordingWatcher watcher;
    std::shared_ptr<Document> document;
};

// Reads one value per position, so a comparison covers the whole layout without depending on how
// the runs are divided.
std::vector<uint64_t> attributesOf(const Document& document)
{
    std::vector<uint64_t> values;
    for (int64_t position = 0; position < document.Length(); ++position)
        values.push_back(document.AttributeAt(position));
    return values;
}

// The index is the place in the stored list and must exist. A record that does not decode fails
// the test but still returns a set, since an ASSERT cannot return from a function with a result.
ScrollbarMarkSet markSet(const Document& document, int index)
{
    ScrollbarMarkSet set;
    EXPECT_TRUE(ScrollbarMarkSet::decode(document.scrollbarMarks.at(index), set));
    return set;
}

} // namespace

TEST(DocumentAttributes, RunsAreMadeByTheFirstNonZeroValueAndChangesArePosted)
{
    WatchedDocument w(20);
    Document& document = *w.document;

    // Zero is what unset positions read anyway, so writing it creates nothing, and the whole text
    // still answers as a single run.
    EXPECT_FALSE(document.SetAttributes(0, 10, 0));
    EXPECT_EQ(document.attributeRuns, nullptr);
    EXPECT_EQ(document.AttributeAt(3), 0u);
    EXPECT_EQ(document.AttributeRunCount(), 1);
    EXPECT_EQ(document.AttributeRunAt(15), 0);
    EXPECT_TRUE(w.watcher.events().empty());

    // Uses the top bit as well as the lowest ones, so a narrower store would lose part of the
    // value.
    const uint64_t value = 0x8000000000000007ull;
    EXPECT_TRUE(document.SetAttributes(0, 10, value));
    ASSERT_NE(document.attributeRuns, nullptr);
    EXPECT_EQ(document.attributeRuns->Length(), 20);
    EXPECT_EQ(document.AttributeAt(9), value);
    EXPECT_EQ(document.AttributeAt(10), 0u);
    EXPECT_EQ(document.AttributeRunCount(), 2);
    EXPECT_EQ(document.AttributeRunAt(15), 1);
    const auto posted = w.watcher.eventsAs<SciSchemeChangeEvent>(DocEvent::AttributesChanged);
    ASSERT_EQ(posted.size(), 1u);
    // The end is exclusive: start 0 and length 10 cover positions 0 to 9.
    EXPECT_EQ(posted[0]->start, 0);
    EXPECT_EQ(posted[0]->end, 10);
    EXPECT_EQ(w.watcher.callsOf(RecordingWatcher::Kind::Post).size(), 1u) << "posted, not notified";

    EXPECT_FALSE(document.SetAttributes(0, 10, value)) << "nothing changed";
    // The range 5 to 25 runs past the text and is cut at 20. Five positions keep the value and
    // fifteen read zero, hence two runs.
    EXPECT_TRUE(document.SetAttributes(5, 20, 0));
    EXPECT_EQ(document.AttributeRunCount(), 2);
    // One event for each of the two calls that changed something; the repeated value in between
    // added none.
    EXPECT_EQ(w.watcher.events(DocEvent::AttributesChanged).size(), 2u);
}

TEST(DocumentAttributes, RunsFollowEditsAndNewPositionsReadZero)
{
    WatchedDocument w(10);
    Document& document = *w.document;
    ASSERT_TRUE(document.SetAttributes(0, 10, 7));
    ASSERT_TRUE(document.SetAttributes(6, 2, 9));

    // Before this the values are six 7s, two 9s and two 7s. The new text reads zero even though
    // both its neighbours hold 7, so the run is split rather than stretched.
    ASSERT_TRUE(document.InsertString(2, "ab"));                  // inside a run
    EXPECT_EQ(attributesOf(document), (std::vector<uint64_t>{7, 7, 0, 0, 7, 7, 7, 7, 9, 9, 7, 7}));
    // The second argument is the inserted length and the last one the replaced length: two
    // positions, a 7 and a 9, give way to three zeros, and 12 positions become 13.
    ASSERT_TRUE(document.ReplaceRange(7, 3, "xyz", 2));           // longer: the replaced range is cleared
    EXPECT_EQ(attributesOf(document), (std::vector<uint64_t>{7, 7, 0, 0, 7, 7, 7, 0, 0, 0, 9, 7, 7}));
    ASSERT_TRUE(document.ReplaceRange(0, 1, "q", 4));             // shorter
    EXPECT_EQ(attributesOf(document), (std::vector<uint64_t>{0, 7, 7, 7, 0, 0, 0, 9, 7, 7}));
    ASSERT_TRUE(document.DeleteChars(6, 2));
    EXPECT_EQ(attributesOf(document), (std::vector<uint64_t>{0, 7, 7, 7, 0, 0, 7, 7}));
    EXPECT_EQ(document.attributeRuns->Length(), document.Length());
}

TEST(DocumentAttributes, ScrollbarMarkSetsKeepValidPositionsInOrder)
{
    struct Case
    {
        const char* what;
        QString name;
        QVariantList positions;
        std::vector<int64_t> stored; // empty: no set stored
    };
    // With 20 characters the valid positions are 0 to 19. The number 2.0 and the text "7" convert
    // to integers, while "x" and an empty text do not and are dropped.
    const Case cases[] = {
        {"duplicates, negatives and the length are dropped", "find", {5, 3, 5, -1, 20}, {3, 5}},
        {"texts that are integers count", "find", {QString("7"), QString("x"), 2.0, 19}, {2, 7, 19}},
        {"position 0 is a mark", "find", {0, 1, 1}, {0, 1}},
        {"only invalid positions", "find", {-4, 20, 400, QString()}, {}},
        {"no positions", "find", {}, {}},
        {"an empty name", "", {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatchedDocument w(20);
        w.document->SetScrollbarMarks(c.name, "errorMark", c.positions);
        // The event comes once in every case, also when nothing was stored.
        EXPECT_EQ(w.watcher.eventTypes(), std::vector<int>{DocEvent::ScrollbarMarksSet});
        EXPECT_EQ(w.watcher.callsOf(RecordingWatcher::Kind::Notify).size(), 1u);
        if (c.stored.empty()) {
            EXPECT_TRUE(w.document->scrollbarMarks.isEmpty());
            continue;
        }
        ASSERT_EQ(w.document->scrollbarMarks.size(), 1);
        const ScrollbarMarkSet set = markSet(*w.document, 0);
        EXPECT_EQ(set.name, c.name.toUtf8());
        // The style is stored in upper case, the name as given.
        EXPECT_EQ(set.style, "ERRORMARK");
        EXPECT_EQ(set.positions, c.stored);
    }
}

TEST(DocumentAttributes, ScrollbarMarkRecordIsNameStyleAndUnsignedDeltas)
{
    WatchedDocument w(20);
    // The positions are sorted and stripped of duplicates to 3, 5, 17 before the differences are
    // taken. Each of these small differences d is stored as the byte 2d + 1: 3 gives 7, 2 gives 5
    // and 12 gives 25, which is 0x19.
    w.document->SetScrollbarMarks(QString::fromUtf8("s\xc3\xa9t"), QString::fromUtf8("b\xc3\xa9"), {5, 3, 5, 17});
    ASSERT_EQ(w.document->scrollbarMarks.size(), 1);

    QByteArray name, style, deltas;
    QDataStream stream(w.document->scrollbarMarks.at(0));
    stream >> name >> style >> deltas;
    ASSERT_EQ(stream.status(), QDataStream::Ok);
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(name, QByteArray("s\xc3\xa9t"));
    // Upper-casing works on characters, not bytes: the accented letter changes along with the b.
    EXPECT_EQ(style, QByteArray("B\xc3\x89"));
    // Deltas 3, 2 and 12 as unsigned prefix varints.
    EXPECT_EQ(deltas, QByteArray("\x07\x05\x19", 3));
}

TEST(DocumentAttributes, ScrollbarMarkSetsAreReplacedAndRemovedByName)
{
    WatchedDocument w(20);
    Document& document = *w.document;
    document.SetScrollbarMarks("find", "a", {1, 2});
    document.SetScrollbarMarks("marks", "b", {4});
    document.SetScrollbarMarks("find", "c", {9});
    // Setting an existing name removes the old set and appends the new one, so "find" now comes
    // after "marks".
    ASSERT_EQ(document.scrollbarMarks.size(), 2);
    EXPECT_EQ(markSet(document, 0).name, "marks");
    EXPECT_EQ(markSet(document, 1).positions, std::vector<int64_t>{9});
    EXPECT_EQ(markSet(document, 1).style, "C");

    // Setting a name with nothing valid still removes its old set.
    document.SetScrollbarMarks("marks", "b", {-1});
    ASSERT_EQ(document.scrollbarMarks.size(), 1);
    EXPECT_EQ(markSet(document, 0).name, "find");
    w.watcher.clear();

    // Neither call may raise an event: the first finds no set of that name, the second is told not
    // to notify.
    document.RemoveScrollbarMarks("absent", true);
    document.RemoveScrollbarMarks("find", false);
    EXPECT_TRUE(document.scrollbarMarks.isEmpty());
    EXPECT_TRUE(w.watcher.events().empty());
    document.SetScrollbarMarks("find", "a", {1});
    w.watcher.clear();
    document.RemoveScrollbarMarks("find", true);
    EXPECT_EQ(w.watcher.eventTypes(), std::vector<int>{DocEvent::ScrollbarMarksRemoved});
    EXPECT_EQ(w.watcher.callsOf(RecordingWatcher::Kind::Notify).size(), 1u);
}

TEST(DocumentAttributes, ScrollbarMarkDecodingRefusesDamagedRecords)
{
    ScrollbarMarkSet written;
    written.name = "n";
    written.style = "S";
    // Starts with position 0, a difference of zero, and ends beyond the 32-bit range, so both
    // small and large differences must survive the round trip.
    written.positions = {0, 1, 2, 3, 1000, 1000000, 5000000000};
    const QByteArray bytes = written.encode();
    ScrollbarMarkSet read;
    ASSERT_TRUE(ScrollbarMarkSet::decode(bytes, read));
    EXPECT_EQ(read.name, "n");
    EXPECT_EQ(read.style, "S");
    EXPECT_EQ(read.positions, written.positions);
    EXPECT_EQ(ScrollbarMarkSet::nameOf(bytes), "n");

    // Without its last two bytes the final field is shorter than the length written before it.
    EXPECT_FALSE(ScrollbarMarkSet::decode(bytes.left(bytes.size() - 2), read));
    EXPECT_FALSE(ScrollbarMarkSet::decode(QByteArray(), read));
    // Two bytes are too few for the length that precedes a QByteArray in a QDataStream, so no name
    // can be read.
    EXPECT_EQ(ScrollbarMarkSet::nameOf(QByteArray("\x00\x00", 2)), "");
}

TEST(DocumentAttributes, HighlightFillsPostTheirRangeOnlyWhenAsked)
{
    WatchedDocument w(20);
    w.document->FillHighlightLayer("Find", 2, 5, 1, "s", false, "t");
    EXPECT_TRUE(w.watcher.events().empty());
    // The first fill covered 2 to 7, so 4 to 7 already held the same content; the event still
    // reports the whole requested range, 4 to 10.
    w.document->FillHighlightLayer("Find", 4, 6, 1, "s", true, "t");
    const auto posted = w.watcher.eventsAs<SciSchemeChangeEvent>(DocEvent::HighlightChanged);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->start, 4);
    EXPECT_EQ(posted[0]->end, 10);
    EXPECT_EQ(w.watcher.callsOf(RecordingWatcher::Kind::Post).size(), 1u);
}

TEST(DocumentAttributes, ChangeTimesFollowTheTextAndAnswerTheLatestTimeOfARange)
{
    WatchedDocument w(30);
    Document& document = *w.document;
    EXPECT_EQ(document.changeTimes, nullptr);
    document.SetChangeTimeBase(1000000);
    ChangeTimeLayer& layer = document.EnsureChangeTimeLayer();
    EXPECT_EQ(&document.EnsureChangeTimeLayer(), &layer) << "made once";
    EXPECT_EQ(layer.Times().Length(), 30);
    // The base may lie below the requested time, but by less than 60000; the limit is given the
    // same leeway.
    EXPECT_LE(layer.Base(), 1000000);
    EXPECT_GT(layer.Base(), 1000000 - 60000);
    document.SetChangeTimeLimit(5000000);
    EXPECT_LE(layer.Limit() - layer.Base(), 4000000);
    EXPECT_GT(layer.Limit() - layer.Base(), 4000000 - 60000);

    layer.Fill(0, 10, 5);
    layer.Fill(10, 10, 9);
    layer.Fill(20, 10, 2);
    const int64_t base = layer.Base();
    struct Case
    {
        int64_t from, to;
        int64_t units;
    };
    // The largest value in the range wins: 12 to 25 touches the 9s and the 2s and answers 9 * 8 =
    // 72 above the base. The end is exclusive, so 5 to 10 does not see the 9 at position 10, and
    // an end past the text is accepted.
    for (const Case& c : {Case{0, 10, 5}, Case{12, 25, 9}, Case{25, 28, 2}, Case{0, 30, 9}, Case{5, 10, 5},
                          Case{29, 100, 2}}) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        EXPECT_EQ(layer.TimeOfRange(c.from, c.to), c.units * 8 + base);
    }

    // An insertion joins the run it lands in; a deletion removes its range.
    ASSERT_TRUE(document.InsertString(15, "abcd"));
    ASSERT_TRUE(document.DeleteChars(0, 5));
    ASSERT_EQ(layer.Times().Length(), document.Length());
    EXPECT_EQ(layer.Times().ValueAt(4), 5u);
    EXPECT_EQ(layer.Times().ValueAt(5), 9u);
    EXPECT_EQ(layer.Times().ValueAt(18), 9u);
    EXPECT_EQ(layer.Times().ValueAt(19), 2u);

    // The clock may advance during the call, so the stamped value is bounded by readings taken
    // before and after it.
    const uint32_t before = layer.Now();
    layer.Stamp(0, 3);
    EXPECT_GE(layer.Times().ValueAt(0), before);
    EXPECT_LE(layer.Times().ValueAt(0), layer.Now());
    EXPECT_EQ(layer.Times().ValueAt(3), 5u);
}

// Inside an undo group the text changes before the per-position structures are shifted; ranges
// written then are in the new positions and must stay there when the group closes.
TEST(DocumentAttributes, RangesWrittenInsideAnUndoGroupStayWhereTheyWereWritten)
{
    WatchedDocument w(20);
    Document& document = *w.document;
    {
        UndoGroupGuard group(document, "Typing");
        ASSERT_TRUE(document.InsertString(5, "abc"));
        ASSERT_TRUE(document.InsertString(8, "de")); // coalesced with the first
        // Covers exactly the inserted "abcde", positions 5 to 9, while the group is still open.
        document.FillHighlightLayer("Sync", 5, 5, 1, "s", false, "t");
        EXPECT_TRUE(document.SetAttributes(5, 5, 3));
        // Inserted right at the end of the written ranges, which must not grow over it: position
        // 10 reads zero afterwards.
        ASSERT_TRUE(document.InsertString(10, "f"));
    }
    ASSERT_EQ(document.Length(), 26);
    // The runs are 0 to 5, 5 to 10 and 10 to 26, the last including the "f".
    EXPECT_EQ(document.LayerRunCount("Sync"), 3);
    EXPECT_EQ(document.LayerRunStart("Sync", 1), 5);
    EXPECT_EQ(document.LayerRunEnd("Sync", 1), 10);
    EXPECT_EQ(document.LayerRunEnd("Sync", 2), 26);
    EXPECT_EQ(document.AttributeAt(4), 0u);
    EXPECT_EQ(document.AttributeAt(5), 3u);
    EXPECT_EQ(document.AttributeAt(9), 3u);
    EXPECT_EQ(document.AttributeAt(10), 0u);
    EXPECT_EQ(document.attributeRuns->Length(), 26);
}
