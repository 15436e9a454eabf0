#pragma once
// Turns the emulator's snapshots into the images the editor applies to a terminal document. It
// keeps the logical lines it last exported and patches each snapshot's re-exported blocks into
// them, so every image holds the new history followed by the whole shown text. Runs on the
// session's thread.

#include "editor/TerminalSnapshot.h"
#include "terminal/ScreenSnapshot.h"

#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

class SnapshotConverter
{
public:
    TerminalSnapshotRef convert(const ScreenSnapshot& snapshot);

    // The shown text as the last image had it (lines joined by line feeds).
    QByteArray shownText() const;

private:
    struct Run
    {
        int32_t start;
        int32_t end;
        uint64_t value;
    };
    // Patched in place for every snapshot that re-exports it: its buffers keep their room.
    struct Line
    {
        std::string text; // without its line feed
        std::vector<Run> runs;
    };

    class RunList;
    void patch(const SnapshotBlock& block, int32_t totalLines);

    std::vector<Line> shown;
    // Reused from image to image: each shown line's offset in the image, and the image's runs.
    std::vector<int64_t> lineStarts;
    std::vector<int64_t> runStarts;
    std::vector<uint64_t> runValues;
};
