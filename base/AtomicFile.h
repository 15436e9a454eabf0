#pragma once
#include <QByteArray>
#include <QString>

// Replaces the file at path with data through a temporary file in the same folder and a
// rename, so readers see either the old or the complete new content. Every write, the sync and
// the rename are checked; on any failure (a full disk, a folder that takes no new file) the old
// file is left byte for byte and error (when given) receives the system's reason. A file that
// exists but is not writable is not replaced.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);

// The same for a file only its owner may read (secrets, host keys, saved logins): the new file
// is 0600 before any byte reaches it, whatever mode the old file had.
bool writePrivateFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);
