// A document's construction, its huge-mode switch and its reset before a load.

#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/LineChangeStates.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"
#include "document/MarkScanner.h"
#include "document/UndoHistory.h"
#include "support/RecordingWatcher.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(DocumentLifecycle, NewDocumentIsOneEmptyUnchangedLine)
{
    auto document = std::make_shared<Document>();
    EXPECT_EQ(document->Length(), 0);
    EXPECT_EQ(document->Lines(), 1);
    EXPECT_EQ(document->perLine.Lines(), 1);
    // The state is a set of bits: 5 is Saved (1) plus NeedsAnalysis (4), so a fresh line counts as
    // saved and unchanged but still waits to be analysed.
    EXPECT_EQ(document->lineStates->ValueAt(0), 5);
    EXPECT_FALSE(document->IsHugeMode());
    EXPECT_FALSE(document->IsReadOnly());
    EXPECT_EQ(document->indentSize, 4);
    EXPECT_EQ(document->tabSize, 4);
    EXPECT_EQ(document->useTabPosition, 1);
    EXPECT_TRUE(document->coalesceTextChanges);
    // INT64_MIN cannot be a text position, so it stands for "no change recorded".
    EXPECT_EQ(document->pendingChange.position, INT64_MIN);
    EXPECT_EQ(document->change.position, INT64_MIN);
    ASSERT_TRUE(document->multiChange);
    EXPECT_EQ(document->multiChange->count, 0);
    // A start above the end makes the range empty, in step with the count of 0.
    EXPECT_EQ(document->multiChange->start, INT64_MAX);
    EXPECT_EQ(document->multiChange->end, -1);
    EXPECT_EQ(document->scanners.size(), 3u);
    EXPECT_EQ(document->scanTasks.size(), 3u);
    EXPECT_GE(document->pool->maxThreadCount(), 2);
    EXPECT_LE(document->pool->maxThreadCount(), 8);
    // Match subjects read zero bytes from screenStart on, so the largest value means that no text
    // is held back.
    EXPECT_EQ(document->screenStart, INT64_MAX);
    // The shared reference the editor keeps hands out further ones.
    EXPECT_EQ(document->shared_from_this(), document);
}

TEST(DocumentLifecycle, HugeModeStartsEmptyAndKeepsTheFileName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("big.txt");
    {
        // Read as text, this content would make two lines. The single line counted after
        // SetFileName and the second switch shows that the name is taken over without the content.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("on disk\n");
    }

    auto document = std::make_shared<Document>();
    document->InsertString(0, "one\ntwo\nthree");
    document->MarkerAdd(2, 1);
    // The flag is set on the old buffer, so the switch has to carry it to the new one. It is
    // tested with both values, false here and true before the second switch.
    document->buffer->SetTrackLines(false);

    document->SetHugeMode(true);
    EXPECT_TRUE(document->IsHugeMode());
    EXPECT_EQ(document->Length(), 0);
    EXPECT_EQ(document->Lines(), 1);
    EXPECT_FALSE(document->buffer->TracksLines());
    document->buffer->SetTrackLines(true);

    document->SetFileName(path);
    EXPECT_EQ(document->buffer->FileName(), path);
    CSuperBufferBase* first = document->buffer.get();
    document->SetHugeMode(true);
    EXPECT_NE(document->buffer.get(), first); // rebuilt even though the mode is unchanged
    EXPECT_TRUE(document->IsHugeMode());
    EXPECT_EQ(document->buffer->FileName(), path);
    EXPECT_TRUE(document->buffer->TracksLines());

    // The line-indexed data describes the new buffer's single line, and follows new text.
    EXPECT_EQ(document->perLine.Lines(), 1);
    EXPECT_EQ(document->MarkerNext(0, 0xFFFFFFFF), -1);
    EXPECT_LT(document->MarkerAdd(1, 1), 0);
    ASSERT_TRUE(document->InsertString(0, "a\nb"));
    EXPECT_GE(document->MarkerAdd(1, 1), 0);
    EXPECT_EQ(document->lineStates->Count(), document->Lines());

    // Going back discards text as well: the "a\nb" just inserted is not copied into the other kind
    // of buffer.
    document->SetHugeMode(false);
    EXPECT_FALSE(document->IsHugeMode());
    EXPECT_EQ(document->Length(), 0);
}

TEST(DocumentLifecycle, SwitchingTheBufferClearsTheUndoHistory)
{
    // Both directions are covered: each document is first put into the opposite mode, so the
    // switch under test really changes the kind of buffer.
    for (const bool huge : {true, false}) {
        SCOPED_TRACE(huge);
        auto document = std::make_shared<Document>();
        document->SetHugeMode(!huge);
        document->InsertString(0, "one\ntwo\n");
        document->InsertString(4, "inserted ");
        ASSERT_TRUE(document->CanUndo());
        document->SetHugeMode(huge);
        // The old steps hold positions in text that is gone; replaying them on the empty buffer
        // would go wrong, so undo and redo must both be empty.
        EXPECT_FALSE(document->CanUndo());
        EXPECT_FALSE(document->CanRedo());
        // New text gets a history of its own, which undoes to the empty buffer.
        ASSERT_TRUE(document->InsertString(0, "fresh"));
        ASSERT_TRUE(document->CanUndo());
        // One step takes back the whole insert, and nothing is left to undo after it, so no step
        // from before the switch lies underneath.
        EXPECT_EQ(document->UndoStep(false, nullptr, false), UndoStepResult::Replayed);
        EXPECT_EQ(document->Length(), 0);
        EXPECT_FALSE(document->CanUndo());
    }
}

TEST(DocumentLifecycle, ResetBeforeLoadEmptiesTextHistoryAndStates)
{
    // Declared before the document, so it is destroyed after it and the document never holds a
    // dangling watcher.
    RecordingWatcher watcher;
    auto document = std::make_shared<Document>();
    document->AddWatcher(&watcher);
    document->InsertString(0, "one\ntwo\nthree");
    // This is the precondition for the later check that the reset hands collection back in the
    // state it found it.
    ASSERT_TRUE(document->IsCollectingUndo());

    document->ResetBeforeLoad();
    EXPECT_EQ(document->Length(), 0);
    EXPECT_EQ(document->Lines(), 1);
    EXPECT_EQ(document->lineStates->Count(), 1);
    EXPECT_EQ(document->lineStates->ValueAt(0), 5);
    EXPECT_TRUE(document->IsCollectingUndo());
    // An answer of 0 means that the emptied document stands at its save point and so does not
    // count as modified.
    EXPECT_EQ(document->CompareToSavePoint(true), 0);

    // With collection off before the reset, it stays off; a read-only document is emptied too
    // and stays read-only.
    document->SetCollectingUndo(false);
    document->InsertString(0, "a\nb\n");
    document->SetReadOnly(true);
    document->ResetBeforeLoad();
    EXPECT_FALSE(document->IsCollectingUndo());
    EXPECT_TRUE(document->IsReadOnly());
    EXPECT_EQ(document->Length(), 0);
    EXPECT_EQ(document->Lines(), 1);
}

// The switch and the reset replace the buffer and the line states that a running scan reads on a
// pool thread; the sanitizer build reports a use after free if they do not wait for it.
TEST(DocumentLifecycle, SwitchAndResetWaitForARunningScan)
{
    initializeRegexLibrary();
    std::string error;
    const std::string pattern = "needle";
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    const OnigRegexHandle needle = makeOnigRegex(begin, begin + pattern.size(), RegexOption::None,
                                                 &CallbackEncodingUTF8, &regexSyntax, error);
    ASSERT_TRUE(needle) << error;

    std::string text;
    // 400,000 lines of 23 bytes, about 9 MB, keep the scan busy long enough for the switch to fall
    // into it.
    for (int i = 0; i < 400000; ++i)
        text += "hay hay hay needle hay\n";
    for (int round = 0; round < 3; ++round) {
        auto document = std::make_shared<Document>();
        ASSERT_TRUE(document->InsertText(0, text.data(), int64_t(text.size())));
        // Setting the pattern starts scanner 1 on the text already inserted; the wait below goes
        // on until it reports progress.
        document->SetScannerPattern(1, needle, 0, 0, 100);
        // Switch while the scan is under way.
        ASSERT_TRUE(waitUntil([&] { return document->scanners[1]->Progress() > 0; }));
        if (round == 1) {
            document->ResetBeforeLoad();
        } else {
            // Round 0 switches to huge mode. Round 2 asks for the normal mode the document is
            // already in, which must empty the document just the same.
            document->SetHugeMode(round == 0);
        }
        EXPECT_EQ(document->Length(), 0);
        EXPECT_EQ(document->lineStates->Count(), 1);
        // Loading the same text again shows that the replaced buffer and line states are fit for
        // use after the interrupted scan.
        ASSERT_TRUE(document->InsertText(0, text.data(), int64_t(text.size())));
        // 400,000 line breaks make 400,001 lines, as the empty line after the last break counts.
        EXPECT_EQ(document->Lines(), 400001);
    }
}

} // namespace

