/*
 * Checks how ranges of a document are highlighted in named layers. A fill stores one packed value
 * over its range: the caller's six bits, a tag id, a style-name id and a generation. The tests
 * fill through the Document, then read the runs back either through its LayerRun queries or from
 * the HighlightLayers object it owns, which turns ids into names again. Later tests cover the
 * order of layers, text edits under a highlight and what happens when the ids run out.
 */
#include "document/Document.h"
#include "document/HighlightLayers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Masks the two generation bits, so that a test can compare the rest of two values that are kept
// apart only by their generation.
constexpr uint32_t GenerationBits = 3u << HighlightLayers::GenerationShift;

// The length must not be negative, because it is cast to size_t. A single repeated letter is
// enough, as the tests look only at positions.
std::shared_ptr<Document> documentWithText(int64_t length)
{
    auto document = std::make_shared<Document>();
    EXPECT_TRUE(document->InsertString(0, std::string(size_t(length), 'x')));
    return document;
}

// Covers start up to, but not including, end. Ids are resolved to names, so expectations do not
// depend on which id a name was given; the generation is left out.
struct LayerRun
{
    int64_t start;
    int64_t end;
    uint32_t caller; // the caller's six bits
    QByteArray tag;
    QByteArray style;
};

std::vector<LayerRun> runsOf(Document& document, const QByteArray& layer)
{
    std::vector<LayerRun> runs;
    const HighlightLayers& layers = *document.highlights;
    for (int run = 0; run < document.LayerRunCount(layer); ++run) {
        // Reads the raw value, since LayerRunValue clears bits 6 and 7. Those belong to the tag
        // id, so TagOf would look up the wrong tag: id 3 would become 0.
        const uint32_t value = document.highlights->FindLayer(layer)->ValueOfRun(run);
        runs.push_back({document.LayerRunStart(layer, run), document.LayerRunEnd(layer, run),
                        value & HighlightLayers::CallerMask, layers.TagOf(value), layers.StyleNameOf(value)});
    }
    return runs;
}

struct Fill
{
    int64_t start;
    int64_t length;
    uint32_t value;
    const char* style;
    const char* tag;
};

// The expected runs cover the whole text, clear stretches included. Fill gives a length and puts
// the style before the tag, while LayerRun gives an end and puts the tag first: {5, 10, 3,
// "match", "a"} becomes {5, 15, 3, "a", "match"}.
struct FillCase
{
    const char* what;
    std::vector<Fill> fills;
    std::vector<LayerRun> runs;
};

} // namespace

TEST(HighlightLayers, FillsGiveRunsWithTheirValueStyleAndTag)
{
    // Ranges are cut to the 40 characters: start -5 with length 10 leaves 0 to 5, and start 30
    // with length 100 ends at 40. Of the caller's value, 0xff keeps 0x3f and 0x100 keeps 0, which
    // clears.
    const FillCase cases[] = {
        {"one range", {{5, 10, 3, "match", "a"}}, {{0, 5, 0, "", ""}, {5, 15, 3, "a", "match"}, {15, 40, 0, "", ""}}},
        {"range at the start", {{0, 4, 1, "s", "t"}}, {{0, 4, 1, "t", "s"}, {4, 40, 0, "", ""}}},
        {"range up to the end", {{30, 100, 2, "s", "t"}}, {{0, 30, 0, "", ""}, {30, 40, 2, "t", "s"}}},
        {"only the low six bits of the caller's value are kept",
         {{0, 40, 0xff, "s", ""}},
         {{0, 40, 0x3f, "", "s"}}},
        {"overlapping fills, the later wins",
         {{0, 20, 1, "one", "x"}, {10, 20, 2, "two", "y"}},
         {{0, 10, 1, "x", "one"}, {10, 30, 2, "y", "two"}, {30, 40, 0, "", ""}}},
        {"a zero fill clears the middle",
         {{0, 40, 5, "s", "t"}, {10, 5, 0, "ignored", "ignored"}},
         {{0, 10, 5, "t", "s"}, {10, 15, 0, "", ""}, {15, 40, 5, "t", "s"}}},
        {"a value whose low byte is 0 clears", {{0, 10, 7, "s", "t"}, {0, 10, 0x100, "s", "t"}}, {{0, 40, 0, "", ""}}},
        {"ranges before the text are cut", {{-5, 10, 4, "s", "t"}}, {{0, 5, 4, "t", "s"}, {5, 40, 0, "", ""}}},
        {"an empty range changes nothing", {{8, 0, 4, "s", "t"}}, {{0, 40, 0, "", ""}}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = documentWithText(40);
        for (const Fill& fill : c.fills)
            document->FillHighlightLayer("Find", fill.start, fill.length, fill.value, fill.style, false, fill.tag);
        const std::vector<LayerRun> runs = runsOf(*document, "Find");
        // Must stop the test on a mismatch, because the loop below indexes the expected runs by
        // the actual count.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(runs[i].start, c.runs[i].start);
            EXPECT_EQ(runs[i].end, c.runs[i].end);
            EXPECT_EQ(runs[i].caller, c.runs[i].caller);
            EXPECT_EQ(runs[i].tag, c.runs[i].tag);
            EXPECT_EQ(runs[i].style, c.runs[i].style);
        }
    }
}

// Neighbouring runs of equal value merge, which would lose the border between two touching fills.
// The generation prevents that; two bits give four generations, so one that differs from both
// neighbours always exists.
TEST(HighlightLayers, AdjacentEqualFillsStayTwoRunsThatDifferOnlyInGeneration)
{
    auto document = documentWithText(40);
    // Many adjacent fills in a row, so the generation wraps around several times.
    for (int64_t start = 0; start < 40; start += 4)
        document->FillHighlightLayer("Pair", start, 4, 9, "brace", false, "p");
    ASSERT_EQ(document->LayerRunCount("Pair"), 10);
    for (int run = 1; run < 10; ++run) {
        const uint32_t left = document->LayerRunValue("Pair", run - 1);
        const uint32_t right = document->LayerRunValue("Pair", run);
        EXPECT_NE(left, right);
        EXPECT_EQ(left & ~GenerationBits, right & ~GenerationBits);
        EXPECT_EQ(document->LayerRunTag("Pair", run), "p");
    }
    // Filling the middle of three equal neighbours again still keeps it apart from both.
    document->FillHighlightLayer("Pair", 4, 4, 9, "brace", false, "p");
    EXPECT_EQ(document->LayerRunCount("Pair"), 10);
    EXPECT_NE(document->LayerRunValue("Pair", 0), document->LayerRunValue("Pair", 1));
    EXPECT_NE(document->LayerRunValue("Pair", 1), document->LayerRunValue("Pair", 2));
}

TEST(HighlightLayers, RunQueriesOutsideTheLayerAnswerNeutralValues)
{
    auto document = documentWithText(20);
    // These tags take ids 0 to 2, so "t" gets 3. The fill keeps only 1 of the caller's 0xc1; the
    // 0xc0 found in the stored value is 3 << 6, the tag id.
    for (const char* tag : {"a", "b", "c"})
        document->FillHighlightLayer("Other", 0, 1, 1, "s", false, tag);
    document->FillHighlightLayer("Mark", 5, 5, 0xc1, "s", false, "t"); // tag id 3: bits 6 and 7 set
    ASSERT_EQ(document->highlights->FindLayer("Mark")->ValueOfRun(1) & 0xff, 0xc1u);
    EXPECT_EQ(document->LayerRunValue("Mark", 1) & 0xff, 0x01u) << "bits 6 and 7 are cleared";
    EXPECT_EQ(document->LayerRunTag("Mark", 1), "t");
    // The runs are 0 to 5, 5 to 10 and 10 to 20. Positions outside the text go to the nearest run,
    // whereas run numbers outside 0 to 2 give 0 or an empty tag.
    EXPECT_EQ(document->LayerRunFromPosition("Mark", 7), 1);
    EXPECT_EQ(document->LayerRunFromPosition("Mark", -3), 0);
    EXPECT_EQ(document->LayerRunFromPosition("Mark", 500), 2);
    EXPECT_EQ(document->LayerRunValue("Mark", 3), 0u);
    EXPECT_EQ(document->LayerRunValue("Mark", -1), 0u);
    EXPECT_EQ(document->LayerRunTag("Mark", 0), "");
    EXPECT_EQ(document->LayerRunTag("Mark", 9), "");

    const HighlightLayers& layers = *document->highlights;
    // Id 0 belongs to "a" and "s" here, yet a value of 0 means no highlight and must name neither.
    EXPECT_EQ(layers.TagOf(0), "");
    EXPECT_EQ(layers.StyleNameOf(0), "");
    // The caller bits are 1, so this value does not count as clear; both ids fit their fields but
    // were not given out.
    const uint32_t neverGiven = 1 | (700u << HighlightLayers::TagShift) | (900u << HighlightLayers::StyleShift);
    EXPECT_EQ(layers.TagOf(neverGiven), "");
    EXPECT_EQ(layers.StyleNameOf(neverGiven), "");
}

TEST(HighlightLayers, LayersKeepTheirPaintingOrder)
{
    auto document = documentWithText(10);
    HighlightLayers& layers = *document->highlights;
    HighlightLayers::Layer* find = layers.EnsureLayer(true, "Find");
    HighlightLayers::Layer* caret = layers.EnsureLayer(true, "Caret");
    // Passing false puts a new layer at the front, true at the back, so "Text" comes first
    // although it is created third.
    HighlightLayers::Layer* text = layers.EnsureLayer(false, "Text");
    HighlightLayers::Layer* mine = layers.EnsureLayer(true, "Mine");
    using Order = std::deque<HighlightLayers::Layer*>;
    EXPECT_EQ(layers.Order(), (Order{text, find, caret, mine}));
    EXPECT_EQ(find->Length(), 10);

    EXPECT_EQ(layers.EnsureLayer(false, "Caret"), caret) << "an existing layer is not moved";
    EXPECT_EQ(layers.Order(), (Order{text, find, caret, mine}));

    document->RemoveLayer("Find");
    document->RemoveLayer("Absent");
    EXPECT_EQ(layers.Order(), (Order{text, caret, mine}));
    // This is not a full reset: "Text" and "Caret" go, "Mine" stays. The old layer pointers are
    // only compared from here on, not followed.
    document->ClearHighlightLayers();
    EXPECT_EQ(layers.Order(), (Order{mine}));
    EXPECT_EQ(layers.FindLayer("Caret"), nullptr);
}

// A fill with 0 needs no names. Had it entered them, "kept-tag" and "kept-style" would get id 1
// instead of 0, and clearing would use up ids.
TEST(HighlightLayers, ClearingNeverEntersNames)
{
    auto document = documentWithText(10);
    document->FillHighlightLayer("Find", 0, 5, 0, "clear-style", false, "clear-tag");
    document->FillHighlightLayer("Find", 0, 5, 1, "kept-style", false, "kept-tag");
    // The first names entered take id 0.
    const uint32_t value = document->highlights->FindLayer("Find")->ValueAt(0);
    EXPECT_EQ((value >> HighlightLayers::TagShift) & HighlightLayers::IdMask, 0u);
    EXPECT_EQ((value >> HighlightLayers::StyleShift) & HighlightLayers::IdMask, 0u);
    EXPECT_EQ(document->highlights->StyleNameOf(value), "kept-style");
}

TEST(HighlightLayers, LayersFollowTheTextAndNewPositionsAreClear)
{
    auto document = documentWithText(20);
    document->FillHighlightLayer("Sync", 5, 10, 1, "s", false, "t");
    ASSERT_TRUE(document->InsertString(10, "abc"));   // inside the run
    ASSERT_TRUE(document->DeleteChars(0, 2));         // before it
    HighlightLayers::Layer* layer = document->highlights->FindLayer("Sync");
    ASSERT_EQ(layer->Length(), document->Length());
    const std::vector<LayerRun> runs = runsOf(*document, "Sync");
    // The fill covers 5 to 15. Inserting three characters at 10 splits it into 5 to 10 and 13 to
    // 18 with a clear gap, and deleting two at the start moves everything back by 2.
    const std::vector<std::pair<int64_t, int64_t>> expected = {{0, 3}, {3, 8}, {8, 11}, {11, 16}, {16, 21}};
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].start, expected[i].first);
        EXPECT_EQ(runs[i].end, expected[i].second);
        EXPECT_EQ(runs[i].caller, (i == 1 || i == 3) ? 1u : 0u) << i;
    }
    ASSERT_TRUE(document->DeleteChars(2, 15)); // over the whole highlight
    EXPECT_EQ(document->LayerRunCount("Sync"), 1);
    EXPECT_EQ(layer->Length(), 6);
}

// Ids are 10 bits: once 1,024 tags exist, new tags take ids no run uses any more, and when every id
// is in use they share id 0; no fill ever writes into the style-name or generation bits.
TEST(HighlightLayers, TagIdsAreReusedOnceAllAreGivenOut)
{
    // Room for 1,024 single-character fills at even positions, with clear gaps between them, plus
    // eight spare positions for the overflow fill at Size - 2.
    constexpr int64_t Size = 2 * HighlightLayers::IdCount + 8;
    auto document = documentWithText(Size);
    HighlightLayers& layers = *document->highlights;
    const auto tagId = [](uint32_t value) { return (value >> HighlightLayers::TagShift) & HighlightLayers::IdMask; };
    // Every id in use: tag n at position 2n, style "s" everywhere.
    for (int n = 0; n < HighlightLayers::IdCount; ++n)
        document->FillHighlightLayer("Find", 2 * n, 1, 1, "s", false, "tag" + QByteArray::number(n));
    HighlightLayers::Layer* find = layers.FindLayer("Find");
    ASSERT_EQ(tagId(find->ValueAt(2 * 1023)), 1023u);

    // Free the ids of tags 100 .. 109, which no run uses any more afterwards.
    document->FillHighlightLayer("Find", 200, 20, 0, "", false, "");
    document->FillHighlightLayer("Other", 0, 4, 2, "s2", false, "fresh");
    const uint32_t value = layers.FindLayer("Other")->ValueAt(0);
    // Any of the ten freed ids will do, so only the range is checked.
    const uint32_t reused = tagId(value);
    EXPECT_GE(reused, 100u);
    EXPECT_LT(reused, 110u);
    EXPECT_EQ(layers.TagOf(value), "fresh");
    EXPECT_EQ(document->LayerRunTag("Other", 0), "fresh");
    // Tags still in use keep their names; a freed tag coming back takes another freed id.
    EXPECT_EQ(layers.TagOf(find->ValueAt(2 * 99)), "tag99");
    EXPECT_EQ(layers.TagOf(find->ValueAt(2 * 110)), "tag110");
    document->FillHighlightLayer("Find", 201, 1, 1, "s", false, "tag100");
    const uint32_t again = tagId(find->ValueAt(201));
    // "fresh" is used only in the "Other" layer, so ids in use must be gathered from all layers.
    // Looking at "Find" alone could hand the same id out twice.
    EXPECT_NE(again, reused);
    EXPECT_GE(again, 100u);
    EXPECT_LT(again, 110u);
    EXPECT_EQ(layers.TagOf(find->ValueAt(201)), "tag100");
    EXPECT_EQ(layers.TagOf(value), "fresh");

    // The other eight freed ids go to eight more new tags; after that every id is in use.
    for (int n = 0; n < 8; ++n)
        document->FillHighlightLayer("Other", 6 + 2 * n, 1, 1, "s2", false, "more" + QByteArray::number(n));
    EXPECT_EQ(layers.TagOf(layers.FindLayer("Other")->ValueAt(20)), "more7");
    document->FillHighlightLayer("Find", Size - 2, 1, 1, "s", false, "overflow");
    const uint32_t shared = find->ValueAt(Size - 2);
    EXPECT_EQ(tagId(shared), 0u) << "no free id: the first is shared";
    EXPECT_EQ(layers.StyleNameOf(shared), "s") << "the style id is untouched";
    // Six caller bits, two ids of ten bits and two generation bits make 28, so anything higher
    // means that a field has spilled over.
    EXPECT_EQ(shared >> 28, 0u);
    EXPECT_EQ(layers.TagOf(find->ValueAt(0)), "tag0");
}

TEST(HighlightLayers, StyleNameIdsAreReusedOnceAllAreGivenOut)
{
    constexpr int64_t Size = HighlightLayers::IdCount + 8;
    auto document = documentWithText(Size);
    HighlightLayers& layers = *document->highlights;
    for (int n = 0; n < HighlightLayers::IdCount; ++n)
        document->FillHighlightLayer("Style", n, 1, 1, "style" + QByteArray::number(n), false, "t");
    document->RemoveLayer("Style"); // every style id is free now
    document->FillHighlightLayer("Text", 0, 3, 1, "late", false, "t");
    const uint32_t value = layers.FindLayer("Text")->ValueAt(0);
    // An id of 1024 would not fit: its low ten bits are 0, so the name would read back as
    // "style0".
    EXPECT_EQ(layers.StyleNameOf(value), "late");
    EXPECT_EQ(layers.TagOf(value), "t");
    EXPECT_EQ(value >> 28, 0u);
}
