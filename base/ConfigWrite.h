#pragma once
#include <QByteArray>
#include <QString>

class QWidget;

// Writing the program's own files in the profile (configuration, variables, reopen histories):
// a failure is never silent, and every such failure tells the user the same way.

// Shows "Could not save config file:" with path and the system's reason in a warning box
// (GUI thread only). While a ConfigWriteReport lives, the failure is gathered instead. A failure
// already told (the same file, the same reason) is not told again until that file is written.
void reportConfigWriteFailure(const QString& path, const QString& error);
// A write of path succeeded: a later failure of it is news again.
void noteConfigWritten(const QString& path);

// Replaces the file at path with data (writeFileAtomically) and reports a failure with
// reportConfigWriteFailure. False when nothing was written.
bool writeConfigFile(const QString& path, const QByteArray& data);

// Gathers the failed writes of a task that writes several files (closing a window, quitting),
// so the user reads one message naming each file and its reason instead of one box per file.
// Scopes nest: the outermost shows what is still gathered when it ends.
class ConfigWriteReport
{
public:
    ConfigWriteReport();
    ~ConfigWriteReport();
    ConfigWriteReport(const ConfigWriteReport&) = delete;
    ConfigWriteReport& operator=(const ConfigWriteReport&) = delete;

    // Shows everything gathered so far in one modal message over parent, then forgets it;
    // nothing when nothing failed. For a window that is about to close: it is still there.
    static void showGathered(QWidget* parent);
};
