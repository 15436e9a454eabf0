#pragma once
#include <QByteArray>
#include <QString>

// Writing the program's own files in the profile (configuration, variables, reopen histories):
// a failure is never silent, and every such failure tells the user the same way.

// Shows "Could not save config file:" with path and the system's reason in a warning box
// (GUI thread only).
void reportConfigWriteFailure(const QString& path, const QString& error);

// Replaces the file at path with data (writeFileAtomically) and reports a failure with
// reportConfigWriteFailure. False when nothing was written.
bool writeConfigFile(const QString& path, const QByteArray& data);
