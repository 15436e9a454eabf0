/*
 * Checks the messages that put text into a document: where the text lands, what happens to the
 * carets, how undo groups the change, and how embedded markers become runs of the "Grep" layer.
 * Each test fills a headless engine, sends a message and compares the whole text, so a misplaced
 * byte shows at once. The last test also attaches a watcher, because the storage record it checks
 * exists only while the insertion is being announced.
 */
#include "EditorText.h"
#include "document/DocWatcher.h"
#include "document/Document.h"
#include "editor/EngineMessages.h"
#include "theme/Theme.h"
#include "editor/EngineTypes.h"
#include "editor/LoadChunk.h"
#include "support/HeadlessEngine.h"
#include "support/ShippedThemes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The non-empty runs of the "Grep" layer as (start, end).
std::vector<std::pair<int64_t, int64_t>> grepRuns(Editor& editor)
{
    std::vector<std::pair<int64_t, int64_t>> runs;
    Document& document = *editor.document();
    for (int32_t run = 0; run < document.LayerRunCount("Grep"); ++run) {
        // The low byte of a run's value is zero where nothing is highlighted; such stretches are
        // skipped so that the result holds just the marked ranges.
        if ((document.LayerRunValue("Grep", run) & 0xFF) == 0)
            continue;
        // The shipped styles of every code decorate with a background.
        EXPECT_EQ(document.LayerRunValue("Grep", run) & 0xFF, 12u);
        runs.emplace_back(document.LayerRunStart("Grep", run), document.LayerRunEnd("Grep", run));
    }
    return runs;
}

} // namespace

TEST(Insertion, InsertAtLeavesOrMovesTheCaret)
{
    HeadlessEngine engine;
    fill(engine, "hello");
    engine.SetEmptySelection(SelectionPosition(0));
    engine.send(Message::appendBytes, 0, QByteArray("ab"));
    EXPECT_EQ(text(engine), "abhello");
    EXPECT_EQ(engine.selection().MainCaret().Position(), 0) << "a lone caret at the start stays before the text";
    engine.SetEmptySelection(SelectionPosition(5));
    // The caret at 5 lies behind the insertion at 0, so the two new bytes push it to 7.
    engine.send(Message::appendBytes, 0, QByteArray("xy"));
    EXPECT_EQ(engine.selection().MainCaret().Position(), 7);
    engine.send(Message::appendText, QVariantList{qlonglong(-1), QByteArray("!"), true});
    EXPECT_EQ(text(engine), "xyabhello!") << "-1 is the document end";
}

TEST(Insertion, AddTextAndInsertTextAt)
{
    HeadlessEngine engine;
    fill(engine, "0123456789");
    engine.SetSelection(SelectionPosition(2), SelectionPosition(5));
    // Bytes 2 to 5, "234", give way to "ab", which shortens the text from ten bytes to nine.
    engine.send(Message::insertBytesHere, QByteArray("ab"), 2);
    EXPECT_EQ(text(engine), "01ab56789") << "the selection is replaced";
    // Position 100 is cut to the length, 9, so "Z" goes to the end and the caret lands behind it
    // at 10.
    engine.send(Message::insertData, QByteArray("Z"), 100);
    EXPECT_EQ(text(engine), "01ab56789Z") << "the position is clamped";
    EXPECT_EQ(engine.selection().MainCaret().Position(), 10);
    engine.send(Message::replaceData, QByteArray("--"), QVariantList{qlonglong(0), qlonglong(2)});
    EXPECT_EQ(text(engine), "--ab56789Z");
}

TEST(Insertion, ReplaceAllIsOneStepWithOneCaret)
{
    HeadlessEngine engine;
    fill(engine, "aaa\nbbb\nccc");
    // Starts with a caret and a separate range, so that the single empty selection afterwards
    // shows that replacing the text dropped both.
    engine.SetEmptySelection(SelectionPosition(1));
    engine.AddSelection(SelectionPosition(5), SelectionPosition(6));
    engine.send(Message::replaceAllBytes, QByteArray("new text"));
    EXPECT_EQ(text(engine), "new text");
    ASSERT_EQ(engine.selection().Count(), 1);
    EXPECT_TRUE(engine.selection().Main().Empty());
    engine.Undo(1);
    EXPECT_EQ(text(engine), "aaa\nbbb\nccc");
    // One undo must use up the whole history, which also requires that fill leaves no undo step of
    // its own.
    EXPECT_FALSE(engine.document()->CanUndo());
}

TEST(Insertion, MarkedUpText)
{
    // A marker is these two bytes followed by one code byte. The code is appended as a char in the
    // rows below, because a zero byte inside a C string would end it.
    const char mark[] = "\x1b\x08";
    // Run offsets count bytes of the inserted text, without markers. In the second row "hit"
    // follows the single "a" and so covers 1 to 4, and "new" covers 5 to 8 after "b". The byte
    // after a closing marker is swallowed whatever it is, here 'x'. In the last row "old" and
    // "new" touch at 8 but stay two runs, since their codes differ.
    const struct {
        QByteArray data;
        const char* inserted;
        std::vector<std::pair<int64_t, int64_t>> runs;
    } cases[] = {
        {"plain text", "plain text", {}},
        {QByteArray("a") + mark + '\0' + "hit" + mark + 'x' + "b" + mark + '\2' + "new" + mark + 'x', "ahitbnew",
         {{1, 4}, {5, 8}}},
        {QByteArray("tail") + mark, "tail", {}},                         // an opening marker without its code
        {QByteArray("a") + mark + '\1' + "open end", "aopen end", {{1, 9}}}, // never closed: to the end
        {QByteArray("a") + mark + '\7' + "odd" + mark + 'x' + "z", "aoddz", {}}, // unknown code: unhighlighted
        {QByteArray("a") + mark + '\0' + "hit" + mark, "ahit", {{1, 4}}},  // a closing marker cut short
        // the digits find in files writes
        {QByteArray("a") + mark + '0' + "hit" + mark + '0' + "b" + mark + '1' + "old" + mark + '1' + mark + '2' + "new"
             + mark + '2',
         "ahitboldnew", {{1, 4}, {5, 8}, {8, 11}}},
    };
    // The engines receive this object's address, so it is declared outside the loop and outlives
    // each of them.
    Theme theme;
    ASSERT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
    for (const auto& c : cases) {
        HeadlessEngine engine;
        // The theme is set before the insertion because grepRuns expects the decoration value of
        // the shipped styles.
        engine.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        // The answer is the number of bytes inserted after the markers are taken out: 8 for
        // "ahitbnew", not the size of the data sent.
        const qlonglong answered = engine.send(Message::insertMarkedUp, 0, c.data).toLongLong();
        // The data is shown in hex because it can hold zero bytes, which would cut a plain C
        // string short.
        EXPECT_EQ(text(engine), c.inserted) << c.data.toHex().constData();
        EXPECT_EQ(answered, qlonglong(std::strlen(c.inserted)));
        EXPECT_EQ(grepRuns(engine), c.runs) << c.data.toHex().constData();
    }
}

TEST(Insertion, AppendWithRecordIsSeenDuringTheInsertion)
{
    // Just TextChanged does any work; the other overrides are empty because the test has no use
    // for those calls.
    struct Reader : DocWatcher
    {
        bool IsPrimary() const override { return false; }
        void GroupStarted() override {}
        void DocumentDeleted(Document*) override {}
        void Notify(const SharedEvent&) override {}
        void Post(const SharedEvent&) override {}
        void Modified(const ModificationRecord&) override {}
        void RestoreSelectionAfterRedo(const QByteArray&) override {}
        void RestoreSelectionAfterUndo(const QByteArray&) override {}
        void RestoreSelectionBeforeRedo(const QByteArray&) override {}
        void TextChanged(const ModificationRecord&) override
        {
            // The record is copied here, during the notification, since the document drops it when
            // the insertion is over.
            if (document->storageRecord)
                seen.push_back(*document->storageRecord);
        }
        Document* document = nullptr;
        std::vector<Document::StorageRecord> seen;
    };
    // The view sends the typed chunk; scripts send the same five values as a list.
    const QVariant forms[] = {
        QVariant::fromValue(LoadChunk{3, 1, 2, QByteArray("def"), QByteArray("extra")}),
        QVariantList{qlonglong(3), 1, 2, QByteArray("def"), QByteArray("extra")},
    };
    for (const QVariant& chunk : forms) {
        SCOPED_TRACE(chunk.typeName());
        HeadlessEngine engine;
        fill(engine, "abc");
        Reader reader;
        reader.document = engine.document();
        engine.document()->AddWatcher(&reader);
        engine.send(Message::insertTextAt, chunk);
        // The reader is declared after the engine and so is destroyed first; it has to be detached
        // before that.
        engine.document()->RemoveWatcher(&reader);
        EXPECT_EQ(text(engine), "abcdef");
        // Exactly one text change may carry a record. Its range is the inserted text: "def" at 3
        // ends at 3 + 3 = 6.
        ASSERT_EQ(reader.seen.size(), 1u);
        EXPECT_EQ(reader.seen[0].start, 3);
        EXPECT_EQ(reader.seen[0].end, 6);
        EXPECT_EQ(reader.seen[0].first, 1);
        EXPECT_EQ(reader.seen[0].second, 2);
        EXPECT_EQ(reader.seen[0].extra, QByteArray("extra"));
        EXPECT_FALSE(engine.document()->storageRecord) << "the record is removed afterwards";
        engine.send(Message::insertTextAt, QVariantList{qlonglong(3), 1, 2, QByteArray("x")});
        EXPECT_EQ(text(engine), "abcdef") << "a list of other than five values does nothing";
    }
}
