// The engine's outline messages over a document in the shipped C/C++ scheme: the model, item
// ranges, the place the view goes for an item and the item at a position or at the caret.
#include "SchemeFolders.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "editor/EngineTypes.h"
#include "lang/OutlineTreeModel.h"
#include "support/HeadlessEngine.h"

#include <QPair>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using Range = QPair<qlonglong, qlonglong>;

// The last line starts with blanks and holds two items, which lets the tests tell a line's first
// item from the one under the caret. Offsets used below: a() at 4, its closing brace at 22, the
// last line at 24, struct K at 26, c() at 49.
const QByteArray Source = "int a() {\n"
                          "  return 1;\n"
                          "}\n"
                          "  struct K { x(); }  int c() { y(); }\n";

// Each test gets a fresh engine whose outline is complete before the first query, and looks items
// up by label, because their ids are not fixed in advance.
struct OutlineMessages : ::testing::Test
{
    // The outline is built on the document's thread pool, so waiting here keeps the queries from
    // meeting a missing or half-built model. A failed ASSERT in SetUp also keeps the test body
    // from running.
    void SetUp() override
    {
        ASSERT_TRUE(folders.copyShipped());
        folders.load();
        language = folders.loaded(QStringLiteral("C/C++"));
        ASSERT_TRUE(language);
        Document* document = engine.document();
        document->InsertText(0, Source.constData(), Source.size());
        document->SetLanguage(language);
        document->pool->waitForDone();
    }
    // The language is detached first and the pool drained afterwards, so that no background task
    // still reads the language when the members are destroyed.
    void TearDown() override
    {
        engine.document()->SetLanguage(nullptr);
        engine.document()->pool->waitForDone();
    }
    // Finds the first occurrence only, so a search text must be long enough to be unique, as in
    // "}\n  struct".
    int64_t at(const char* text) const { return Source.indexOf(text); }
    OutlineModelRef model() { return engine.send(Message::outlineModel).value<OutlineModelRef>(); }
    // The item ids of the model's top rows, by their labels.
    uint idOf(const QString& label)
    {
        // The id is the upper half of the role's 64-bit value, hence the shift by 32. Nested items
        // are not searched.
        const OutlineModelRef outline = model();
        for (int row = 0; outline && row < outline->rowCount(); ++row) {
            const QModelIndex index = outline->index(row, 0);
            if (index.data().toString() == label)
                return uint(index.data(Lang::OutlineTreeModel::ItemIdRole).toULongLong() >> 32);
        }
        // 0 means that no row has the label. It is also the answer of outlineItemAt when there is
        // no item, so tests check ids against 0 before comparing with them.
        return 0;
    }
    Range range(uint id) { return engine.send(Message::outlineItemFill, id).value<Range>(); }
    uint itemAtCaret(int64_t caret)
    {
        // The empty selection places the caret, which the -1 in the next message then refers to.
        engine.send(Message::selectRange, qlonglong(caret), qlonglong(caret));
        return engine.send(Message::outlineItemAt, qlonglong(-1)).toUInt();
    }

    // Declared first: the language outlives the engine's document.
    SchemeFolders folders;
    Lang::Language* language = nullptr;
    HeadlessEngine engine;
};

} // namespace

TEST_F(OutlineMessages, TheModelIsAdoptedOnceAndRangesAndPositionsFollowTheIds)
{
    const OutlineModelRef first = model();
    ASSERT_TRUE(first);
    EXPECT_EQ(model(), first) << "no new build: the same model";
    // Only a(), struct K and c() are top rows; x() inside the struct does not add one.
    ASSERT_EQ(first->rowCount(), 3);
    const uint a = idOf(QStringLiteral("a()"));
    const uint k = idOf(QStringLiteral("struct K"));
    const uint c = idOf(QStringLiteral("c()"));
    ASSERT_NE(a, 0u);
    ASSERT_NE(k, 0u);

    // A range runs from the item's label to just behind its closing brace: 4 to 23 for a(), so the
    // return type is left out, and 26 to 43 for struct K.
    EXPECT_EQ(range(a), Range(at("a()"), at("}\n  struct") + 1));
    EXPECT_EQ(range(k), Range(at("struct K"), at("}  int c") + 1));
    EXPECT_EQ(engine.send(Message::outlinePosition, k).toLongLong(), at("struct K"));
    EXPECT_EQ(engine.send(Message::outlinePosition, c).toLongLong(), at("c()")) << "the item's name";
    // An id no item has: an empty range at 0, and position 0 to go to.
    EXPECT_EQ(range(0x7FFF), Range(0, 0));
    EXPECT_EQ(engine.send(Message::outlinePosition, 0x7FFFu).toLongLong(), 0);
}

TEST_F(OutlineMessages, TheItemAtAPositionOrAtTheCaret)
{
    const uint a = idOf(QStringLiteral("a()"));
    const uint k = idOf(QStringLiteral("struct K"));
    const uint c = idOf(QStringLiteral("c()"));
    ASSERT_NE(c, 0u);
    EXPECT_EQ(engine.send(Message::outlineItemAt, qlonglong(at("return"))).toUInt(), a);
    // The call y() is no item of its own, so the function around it is the answer.
    EXPECT_EQ(engine.send(Message::outlineItemAt, qlonglong(at("y()"))).toUInt(), c);

    // -1: the caret; in the blanks before a line's text, the line's first non-blank.
    const int64_t lineStart = at("  struct");
    // Offset 24 is already past the end of a(), which is 23, but no later item has begun, so a
    // plain position still yields a().
    EXPECT_EQ(engine.send(Message::outlineItemAt, qlonglong(lineStart)).toUInt(), a) << "a position in the blanks";
    // The same offset asked through the caret is first moved to 26, the line's first non-blank,
    // where struct K begins.
    EXPECT_EQ(itemAtCaret(lineStart), k) << "not the item ending before the line";
    EXPECT_EQ(itemAtCaret(lineStart + 1), k);
    // Offset 55 lies behind the line's first text, so the caret is not moved and c() is found.
    EXPECT_EQ(itemAtCaret(at("y()")), c) << "the caret's own item, not the line's first";
    EXPECT_EQ(itemAtCaret(at("return")), a);
}

TEST_F(OutlineMessages, WithoutAnOutlineEveryQueryAnswersNothing)
{
    // Without a language there is no outline; the wait ensures that no earlier build is still
    // running when the queries are sent.
    engine.document()->SetLanguage(nullptr);
    engine.document()->pool->waitForDone();
    EXPECT_FALSE(model());
    EXPECT_EQ(range(2), Range(0, 0));
    EXPECT_EQ(engine.send(Message::outlinePosition, 2u).toLongLong(), 0);
    EXPECT_EQ(engine.send(Message::outlineItemAt, qlonglong(-1)).toUInt(), 0u);
    EXPECT_EQ(engine.send(Message::outlineItemAt, qlonglong(5)).toUInt(), 0u);
}
