#pragma once
// The user's key bindings that never run by their keys because a built-in binding for the same
// keys comes first (the keymap runs the first binding that matches).

#include <QString>
#include <QStringList>

// One text for the user's keymap file when built-in bindings shadow some of its bindings:
// its path, then a line for each such binding, with the binding's line in the file, its keys
// and what they run instead. Empty when none is shadowed, or the user's file does not parse
// (that is reported on its own).
QString shadowedUserKeysNote(const QString& builtInPath, const QString& userPath);
