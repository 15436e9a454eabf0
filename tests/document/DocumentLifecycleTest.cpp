// A document's construction, its huge-mode switch and its reset before a load.

#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/LineChangeStates.h"
#include "support/RecordingWatcher.h"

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
    EXPECT_EQ(document->lineStates->ValueAt(0), 5);
    EXPECT_FALSE(document->IsHugeMode());
    EXPECT_FALSE(document->IsReadOnly());
    EXPECT_EQ(document->indentSize, 4);
    EXPECT_EQ(document->tabSize, 4);
    EXPECT_EQ(document->useTabPosition, 1);
    EXPECT_TRUE(document->coalesceTextChanges);
    EXPECT_EQ(document->pendingChange.position, INT64_MIN);
    EXPECT_EQ(document->change.position, INT64_MIN);
    ASSERT_TRUE(document->multiChange);
    EXPECT_EQ(document->multiChange->count, 0);
    EXPECT_EQ(document->multiChange->start, INT64_MAX);
    EXPECT_EQ(document->multiChange->end, -1);
    EXPECT_EQ(document->scanners.size(), 3u);
    EXPECT_EQ(document->scanTasks.size(), 3u);
    EXPECT_GE(document->pool->maxThreadCount(), 2);
    EXPECT_LE(document->pool->maxThreadCount(), 8);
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
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("on disk\n");
    }

    auto document = std::make_shared<Document>();
    document->InsertString(0, "one\ntwo\nthree");
    document->MarkerAdd(2, 1);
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

    document->SetHugeMode(false);
    EXPECT_FALSE(document->IsHugeMode());
    EXPECT_EQ(document->Length(), 0);
}

TEST(DocumentLifecycle, ResetBeforeLoadEmptiesTextHistoryAndStates)
{
    RecordingWatcher watcher;
    auto document = std::make_shared<Document>();
    document->AddWatcher(&watcher);
    document->InsertString(0, "one\ntwo\nthree");
    ASSERT_TRUE(document->IsCollectingUndo());

    document->ResetBeforeLoad();
    EXPECT_EQ(document->Length(), 0);
    EXPECT_EQ(document->Lines(), 1);
    EXPECT_EQ(document->lineStates->Count(), 1);
    EXPECT_EQ(document->lineStates->ValueAt(0), 5);
    EXPECT_TRUE(document->IsCollectingUndo());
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

} // namespace
