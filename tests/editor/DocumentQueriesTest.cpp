// The messages that answer from the document's services, over a real document.
#include "document/Document.h"
#include "document/Snapshot.h"
#include "document/UndoModel.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "support/HeadlessEngine.h"

#include <gtest/gtest.h>

#include <QPair>

#include <iterator>
#include <limits>
#include <string>
#include <utility>

TEST(DocumentQueries, AnswerFromTheText)
{
    HeadlessEngine engine;
    const std::string text = "  ab\n\tc\xc3\xa9z\n";
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    engine.send(Message::selectRange, 6, 6);

    struct Case {
        int message;
        QVariant wParam;
        QVariant lParam;
        QVariant expected;
    };
    // Lines and lengths out of range give an empty text or the whole text. 30019 accepts its two
    // ends in either order. 2417 and 2418 step over the two-byte letter as one, from 9 to 7 and
    // from 7 to 9. 30034 answers a signed byte, so the letter's first byte comes out negative.
    const Case cases[] = {
        {2153, 0, {}, QVariant::fromValue(std::string("  ab\n"))},
        {2153, -1, {}, QVariant::fromValue(std::string("\tc\xc3\xa9z\n"))},
        {2153, 9, {}, QVariant::fromValue(std::string())},
        {2182, 4, {}, QVariant::fromValue(std::string("  ab"))},
        {2182, 500, {}, QVariant::fromValue(text)},
        {30019, 7, 9, QVariant::fromValue(std::string("\xc3\xa9"))},
        {30019, 9, 7, QVariant::fromValue(std::string("\xc3\xa9"))},
        {30020, 6, 10, QVariant(QString::fromUtf8("c\xc3\xa9z"))},
        {2417, 9, {}, QVariant(qlonglong(7))},
        {2418, 7, {}, QVariant(qlonglong(9))},
        {2633, 5, 11, QVariant(qlonglong(5))},
        {2127, 0, {}, QVariant(2)},
        {2128, 1, {}, QVariant(qlonglong(6))},
        {30034, 7, {}, QVariant(int(static_cast<signed char>('\xc3')))},
        {30034, -1, {}, QVariant(0)},
        {2183, {}, {}, QVariant(qlonglong(text.size()))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const QVariant answer = engine.send(c.message, c.wParam, c.lParam);
        // The exact type is part of the contract. Comparing the values alone would let an int pass
        // for a qlonglong, because QVariant converts numbers.
        EXPECT_EQ(answer.userType(), c.expected.userType());
        // std::string is a custom type to QVariant, whose own comparison does not look at the
        // content, so both sides are unwrapped first.
        if (c.expected.userType() == qMetaTypeId<std::string>()) {
            EXPECT_EQ(answer.value<std::string>(), c.expected.value<std::string>());
        } else {
            EXPECT_EQ(answer, c.expected);
        }
    }
}

TEST(DocumentQueries, RemoveRangeChecksItsArguments)
{
    HeadlessEngine engine;
    engine.document()->InsertText(0, "abcdef", 6);
    // A negative start, a negative length and a start past the six bytes each leave the text
    // unchanged.
    engine.send(Message::removeRange, -1, 2);
    engine.send(Message::removeRange, 2, -5);
    engine.send(Message::removeRange, 9, 1);
    EXPECT_EQ(engine.document()->GetTextRange(0, engine.document()->Length()), "abcdef");
    // A length that runs past the end is cut to the text: from 4 only "ef" goes.
    engine.send(Message::removeRange, 4, 50);
    EXPECT_EQ(engine.document()->GetTextRange(0, engine.document()->Length()), "abcd");
    engine.send(Message::removeRange, 1, 2);
    EXPECT_EQ(engine.document()->GetTextRange(0, engine.document()->Length()), "ad");
}

TEST(DocumentQueries, MarkedLinesAndDisplayLineStarts)
{
    HeadlessEngine engine;
    engine.document()->InsertText(0, "a\nb\nc\nd\ne", 9);
    const int handle = engine.send(Message::addLineMarker, 1, 3).toInt(); // marker 3 on line 1
    engine.send(Message::addLineMarker, 3, 5);                             // marker 5 on line 3
    EXPECT_EQ(engine.send(Message::lineOfMarkerHandle, handle).toInt(), 1);
    // An unknown handle answers -1 and not some line.
    EXPECT_EQ(engine.send(Message::lineOfMarkerHandle, handle + 100).toInt(), -1);

    struct Case {
        int message;
        qlonglong wParam;
        uint lParam;
        qlonglong expected;
    };
    const Case cases[] = {
        {2046, 1, 0, 1 << 3},
        {2046, 2, 0, 0},
        {2046, 40, 0, 0},
        {2046, -1, 0, 0},
        {2048, 4, 1u << 3, 1},       // passes over line 3, whose marker the mask leaves out
        {2048, 4, 1u << 5, 3},
        {2048, 3, 1u << 5, 3},       // the start line itself counts
        {2048, 0, 1u << 3, -1},
        {2048, 400, 1u << 5, 3},     // a start past the end begins at the last line
        {2048, 4, 0, -1},
        {2350, 0, 0, 0},
        {2350, 2, 0, 4},
        {2350, 4, 0, 8},
        {2350, 5, 0, -1},
        {2350, -1, 0, -1},
        {2154, 0, 0, 5},
        {2166, -7, 0, 0},
        {2166, 5, 0, 2},
        {2167, 3, 0, 6},
        {2136, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam << " " << c.lParam);
        EXPECT_EQ(engine.send(c.message, c.wParam, c.lParam).toLongLong(), c.expected);
    }
}

TEST(DocumentQueries, GrepLocationReadsTheListing)
{
    HeadlessEngine engine;
    const std::string listing = "/src/a.cpp\n 12: int x;\n 7. y\n  no number here\n/src/b.cpp\n 3:z\n";
    engine.document()->InsertText(0, listing.data(), int64_t(listing.size()));
    // Each pair is the line of the file's header and the zero-based number read from the result
    // line, so " 12:" gives 11. On a header the second number is -1, and a missing number counts
    // as 0 and also becomes 0 - 1 = -1.
    const std::pair<qlonglong, qlonglong> expected[] = {
        {0, -1}, // a header line answers itself
        {0, 11}, {0, 6},
        {0, -1}, // a result line without ":" or "." has number 0
        {4, -1}, {4, 2},
        {6, -1}, // the empty last line is no result line
    };
    for (qlonglong line = 0; line < qlonglong(std::size(expected)); ++line) {
        SCOPED_TRACE(line);
        const QVariant answer = engine.send(Message::grepLocation, line);
        using LinePair = QPair<qlonglong, qlonglong>;
        // The type is checked first because value() would turn a wrong type into the pair 0, 0
        // without complaint. The alias is needed since the comma in QPair's arguments would split
        // the macro's arguments.
        ASSERT_EQ(answer.userType(), qMetaTypeId<LinePair>());
        const auto pair = answer.value<QPair<qlonglong, qlonglong>>();
        EXPECT_EQ(pair.first, expected[line].first);
        EXPECT_EQ(pair.second, expected[line].second);
    }

    // Result lines at the very top have no header above them.
    HeadlessEngine top;
    // The number is still read, 4 - 1 = 3, while the missing header answers -1.
    top.document()->InsertText(0, " 4: a\n", 6);
    const auto pair = top.send(Message::grepLocation, 0).value<QPair<qlonglong, qlonglong>>();
    EXPECT_EQ(pair.first, -1);
    EXPECT_EQ(pair.second, 3);
}

TEST(DocumentQueries, TabAndIndentSettersAnswerWhetherTheyStored)
{
    HeadlessEngine engine;
    Document& document = *engine.document();
    struct Case {
        int message;
        int value;
        bool stored;
        int after; // the setting read back
    };
    // The cases run in order on one document, so each depends on the value left by the one before.
    // Setting the same value again answers false, except for an indent of 0. A tab size of 0 is
    // stored as 1, and the following -5 leaves that 1 in place.
    const Case cases[] = {
        {30048, 8, true, 8},  {30048, 8, false, 8}, {30048, -2, false, 8},
        {30048, 0, true, 0},  {30048, 0, true, 0},  // 0 always stored
        {30098, 2, true, 2},  {30098, 2, false, 2}, {30098, 0, true, 1}, {30098, -5, false, 1},
        {30099, 0, true, 0},  {30099, 0, false, 0}, {30099, 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.value);
        const QVariant answer = engine.send(c.message, c.value);
        EXPECT_EQ(answer.userType(), int(QMetaType::Bool));
        EXPECT_EQ(answer.toBool(), c.stored);
        // Reads the document's own field for the message, so a setter that answers true without
        // storing would be caught.
        const int after = c.message == 30048 ? document.indentSize
                          : c.message == 30098 ? document.tabSize
                                               : document.useTabPosition;
        EXPECT_EQ(after, c.after);
    }
    // The getters must return what the last stored cases left behind.
    EXPECT_EQ(engine.send(Message::indentSize).toInt(), 0);
    EXPECT_EQ(engine.send(Message::tabSize).toInt(), 1);
    EXPECT_EQ(engine.send(Message::useTabPosition).toInt(), 2);
}

TEST(DocumentQueries, LinesAreRowsOfBytesInTheHexView)
{
    HeadlessEngine engine;
    const std::string text(40, 'x');
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));
    engine.send(Message::setViewMode, 0);
    // Multiplying this row number by 16 would overflow, so it shows that rows are limited before
    // any arithmetic on them.
    const qlonglong huge = std::numeric_limits<qlonglong>::max();
    struct Case {
        int message;
        qlonglong wParam;
        qlonglong expected;
    };
    // Forty bytes make rows starting at 0, 16 and 32. The last row is short, so its end is 40 and
    // not 48. Rows far outside give the text's end or 0, but 2350 answers -1 for row 3, the first
    // one that does not exist.
    const Case cases[] = {
        {2154, 0, 3},     // 16 + 16 + 8 bytes
        {2166, 17, 1}, {2166, -3, 0},
        {2167, 2, 32}, {2167, huge, 40}, {2167, -huge, 0},
        {2136, 0, 16}, {2136, 2, 40}, {2136, huge, 40},
        {2221, 2, 0},     // every row lies in the single document line
        {2350, 1, 16}, {2350, 3, -1},
        {30056, 33, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.message << " " << c.wParam);
        EXPECT_EQ(engine.send(c.message, c.wParam).toLongLong(), c.expected);
    }
}

TEST(DocumentQueries, ObjectsComeAsTypedValues)
{
    HeadlessEngine engine;
    Document& document = *engine.document();
    document.InsertText(0, "abcdef", 6);
    document.FillHighlightLayer("Find", 2, 3, 1, "find.match", false, QByteArray());

    // Position 3 lies inside the highlighted stretch that starts at 2. The run number is asked for
    // and not assumed, and serves as input for the loop.
    const int run = engine.send(Message::highlightRunAt, QVariant::fromValue(std::string("Find")), 3).toInt();
    // Both messages must agree: run 0 is the plain text before the highlight and run 99 does not
    // exist, and each of them gives an empty name.
    for (const int message : {20209, 20210}) {
        EXPECT_EQ(engine.send(message, QVariant::fromValue(std::string("Find")), run).value<std::string>(), "find.match");
        EXPECT_EQ(engine.send(message, QVariant::fromValue(std::string("Find")), 0).value<std::string>(), "");
        EXPECT_EQ(engine.send(message, QVariant::fromValue(std::string("Find")), 99).value<std::string>(), "");
    }

    // The Ref types wrap pointers so that they fit into a QVariant. The comparison is by identity:
    // the engine must hand out the document's own objects.
    EXPECT_EQ(engine.send(Message::textCodec).value<CodecRef>().codec, document.Codec());
    EXPECT_EQ(engine.send(Message::textEncoding).value<EncodingRef>().encoding, document.Encoding());
    EXPECT_EQ(engine.send(Message::language).value<LanguageRef>().language, document.language);
    const SnapshotRef snapshot = engine.send(Message::takeSnapshot).value<SnapshotRef>();
    EXPECT_NE(snapshot, nullptr);
    const UndoModelRef undo = engine.send(Message::undoModel, false).value<UndoModelRef>();
    // Has to stop the test on null, since the next line uses the pointer.
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->rowCount(), 1); // the one insertion
    // A missing outline still comes as the typed reference, holding null.
    EXPECT_EQ(engine.send(Message::outlineModel).value<OutlineModelRef>(), nullptr); // no outline analyzer
}
