/*
 * Checks which watchers hear a Document's notifications, and when. Each test registers
 * RecordingWatcher objects, changes the document and inspects what they recorded. The records are
 * cleared before the step under test, so that notifications from the setup do not count.
 */
#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "support/RecordingWatcher.h"

#include <gtest/gtest.h>

TEST(DocumentWatchers, RemovedWatcherHearsNothingMore)
{
    // The watchers outlive the document, which tells them of its end.
    RecordingWatcher kept;
    RecordingWatcher removed;
    Document document;
    ASSERT_TRUE(document.AddWatcher(&kept));
    ASSERT_TRUE(document.AddWatcher(&removed));
    EXPECT_FALSE(document.AddWatcher(&removed));

    const int generation = document.taskGeneration.load();
    EXPECT_TRUE(document.RemoveWatcher(&removed));
    EXPECT_EQ(document.taskGeneration.load(), generation + 1) << "the tasks were stopped";
    EXPECT_FALSE(document.RemoveWatcher(&removed));
    removed.clear();
    document.InsertText(0, "abc", 3);
    document.MarkerAdd(0, 1);
    EXPECT_TRUE(removed.calls().empty());
    EXPECT_FALSE(kept.calls().empty());
    EXPECT_EQ(document.watcherCopy(), std::vector<DocWatcher*>{&kept});
}

TEST(DocumentWatchers, NestedGroupsReportTheSaveStateOnceAtTheOutermostClose)
{
    RecordingWatcher watcher;
    Document document;
    document.AddWatcher(&watcher);
    document.InsertText(0, "saved", 5);
    document.SetSavePoint();
    document.InsertText(5, "!", 1);
    // The insertion after the save point made the document dirty. Dropping what it reported means
    // that the single event counted below comes from undoing the "!", which returns the text to
    // its saved state, hence dirty is false.
    watcher.clear();
    {
        UndoGroupGuard outer(document, "Command", UndoGroupGuard::NoHistoryGroup);
        // The replay opens a group of its own inside the command's.
        document.UndoStep(false, &watcher, true);
        EXPECT_TRUE(watcher.events(DocEvent::SaveStateChanged).empty()) << "nothing before the outermost close";
    }
    const auto states = watcher.eventsAs<SciSaveStateChangeEvent>(DocEvent::SaveStateChanged);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_FALSE(states[0]->dirty);
}
