#pragma once
#include <QByteArray>
#include <QString>

// Replaces the file at path with data through a temporary file in the same folder and a
// rename, so readers see either the old or the complete new content. Every write and the
// final commit are checked; on any failure the old file is left as it was and error (when
// given) receives the reason. A file that exists but is not writable is not replaced.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);
