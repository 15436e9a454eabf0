#pragma once
// A session file opened from the File menu: one JSON object whose members are a session's
// options under their dotted keys, as a saved session's record holds them.

#include <QString>

class JsonSettings;

// The options of the session file at path, owned by the caller; null when the file is missing,
// unreadable, not JSON or holds no option.
JsonSettings* readSessionFile(const QString& path);
