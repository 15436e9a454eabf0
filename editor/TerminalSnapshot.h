#pragma once
// One image of a terminal screen as the editor applies it to its document: the screen text and
// attributes, where the screen sits, the cursor, the lines that scrolled away and extra changed
// lines outside the screen text. Its fields come from what a remote host sent: the editor
// clamps every one of them before use.

#include "document/RunStyles.h"

#include <QByteArray>
#include <QMetaType>

#include <cstdint>
#include <memory>
#include <vector>

struct TerminalSnapshot
{
    // Text of a run of lines outside the screen text, with its own attributes.
    struct ChangedLines
    {
        int32_t lineOffset = 0; // from the screen-top line
        int32_t lineCount = 0;
        QByteArray text;
        std::shared_ptr<Uint64RunStyles> attributes; // may be null
    };

    QByteArray screenText;                             // UTF-8, rows joined by line ends
    std::shared_ptr<Uint64RunStyles> screenAttributes; // may be null; 0 is no attribute
    int32_t screenRows = 0;                            // below 1: no screen region
    int32_t topOffset = 0;                             // rows from the screen-top line to the first row
    int32_t cursorRow = 0;                             // from the first screen row
    int32_t cursorColumn = 0;
    int32_t scrolledLines = 0; // lines that left the screen since the last snapshot
    uint8_t scrollFlag = 0;
    std::vector<ChangedLines> changedLines;
};

using TerminalSnapshotRef = std::shared_ptr<TerminalSnapshot>;
Q_DECLARE_METATYPE(TerminalSnapshotRef)

// Registers the shared pointer for queued signals; QVariant needs only the declaration.
inline int registerTerminalSnapshotType() { return qRegisterMetaType<TerminalSnapshotRef>("TerminalSnapshotRef"); }
