#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/LoadRoom.h"
#include "document/Snapshot.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills len bytes of room with lines and appends them the way a file load does.
bool appendFilled(Document& document, LoadRoom& room, char* at, int64_t len, char tag)
{
    for (int64_t i = 0; i < len; ++i)
        at[i] = i % 10 == 9 ? '\n' : tag;
    return room.append(document, at, len, [&] { document.InsertText(document.Length(), at, len); });
}

// A document of one line and 100 bytes of room after it.
struct Opened
{
    Opened()
    {
        document.InsertText(0, "head\n", 5);
        at = room.open(document, 100);
    }
    Document document;
    LoadRoom room;
    char* at = nullptr;
};

} // namespace

TEST(LoadRoom, AppendsInPlaceAndHoldsOffEditsUntilClosed)
{
    Opened opened;
    Document& document = opened.document;
    LoadRoom& room = opened.room;
    char* at = opened.at;
    ASSERT_NE(at, nullptr);
    EXPECT_TRUE(room.isOpen());
    EXPECT_TRUE(document.IsReadOnly());
    EXPECT_FALSE(document.InsertText(0, "x", 1)) << "an edit would move the text over the room";

    ASSERT_TRUE(appendFilled(document, room, at, 40, 'a'));
    ASSERT_TRUE(appendFilled(document, room, at + 40, 60, 'b'));
    EXPECT_EQ(document.Length(), 105);
    EXPECT_EQ(document.Lines(), 12);
    // Taken where they were written, not copied.
    int64_t start = 0;
    int64_t end = 0;
    EXPECT_EQ(document.buffer->BlockAt(5, start, end) + (5 - start), at);

    // Only the room's next part is appended in place.
    EXPECT_FALSE(room.append(document, at + 10, 5, [] {}));
    EXPECT_FALSE(room.isOpen());
    EXPECT_FALSE(document.IsReadOnly());
    EXPECT_TRUE(document.InsertText(0, "x", 1));

    // A document read-only before stays so.
    document.SetReadOnly(true);
    ASSERT_NE(room.open(document, 10), nullptr);
    room.close(document);
    EXPECT_TRUE(document.IsReadOnly());
}

TEST(LoadRoom, SnapshotBetweenPartsKeepsItsTextAndTheRoom)
{
    Opened opened;
    Document& document = opened.document;
    LoadRoom& room = opened.room;
    ASSERT_NE(opened.at, nullptr);
    // A snapshot shares the text, not the room: the parts after it still go where they lie.
    const std::unique_ptr<Snapshot> snapshot = document.TakeSnapshot();
    EXPECT_TRUE(appendFilled(document, room, opened.at, 30, 'a'));
    EXPECT_TRUE(room.isOpen());
    EXPECT_EQ(document.GetTextRange(0, -1), "head\n" + std::string("aaaaaaaaa\n").append("aaaaaaaaa\n").append("aaaaaaaaa\n"));
    EXPECT_EQ(snapshot->Length(), 5);
    EXPECT_EQ(QByteArray(snapshot->RangePointer(0, 5), 5), QByteArray("head\n"));
    room.close(document);
    EXPECT_FALSE(document.IsReadOnly());

    Document huge;
    huge.SetHugeMode(true);
    EXPECT_EQ(room.open(huge, 100), nullptr);
    EXPECT_FALSE(huge.IsReadOnly());
}
