#pragma once
// What a terminal type is to a session: its name, the device-attribute replies, the bytes keys
// send (normal and application keypad) and the grammar that splits received data. Read from
// "<name>.term" files of the terminal kit; shared read-only once loaded.

#include "terminal/TerminalGrammar.h"

#include <QByteArrayList>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

struct TerminalDefinition {
    QByteArray name;
    QByteArrayList deviceAttributes; // primary, secondary, tertiary
    QHash<int, QByteArray> normalKeys; // by 16-bit key code
    QHash<int, QByteArray> applicationKeys;
    TerminalGrammarRef grammar; // null: everything received is text
    // Erased cells take the current background (terminfo's bce); a session option overrides it.
    bool eraseWithBackground = false;
};

using TerminalDefinitionRef = std::shared_ptr<const TerminalDefinition>;

// Compiles alternatives after checking each names exactly one action that `allowed` accepts
// and spans at most nine group numbers; null with the reason (naming the alternative) in error.
// aliases maps short group names to the full action names PCRE2 cannot hold.
TerminalGrammarRef compileCheckedGrammar(const QByteArrayList& alternatives, const QHash<QByteArray, QByteArray>& aliases,
                                         const std::function<bool(const QByteArray&)>& allowed, QString& error);

// Reads every "*.term" file of folder, in name order, resolving "base" definitions. A file that
// cannot be read, or whose grammar fails the checks, is left out with a message in errors.
QVector<TerminalDefinitionRef> loadTerminalDefinitions(const QString& folder, QStringList& errors);
