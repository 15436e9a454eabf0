#pragma once
// A compiled terminal grammar: alternatives that each recognise one control function, matched
// anchored at a position with JIT partial-hard matching so that a sequence cut off by the end
// of a chunk is told apart from bytes that begin none. Group names say what a match calls:
// a name with an upper-case first letter is the action, any other name a parameter.
// Read-only once built; every thread matches with its own context.

#include "regex/Pcre2.h"
#include "terminal/ControlSequenceTable.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>
#include <QString>
#include <QVector>

#include <memory>

class TerminalGrammar
{
public:
    // Compiles the alternatives joined by "|"; null with the reason in error when PCRE2 refuses.
    // Group names longer than PCRE2 allows are spelt short in the pattern; aliases maps such a
    // short name to the full one.
    // withTable false leaves every control sequence to the regular expression (for comparing).
    static std::shared_ptr<const TerminalGrammar> compile(const QByteArrayList& alternatives, QString& error,
                                                          const QHash<QByteArray, QByteArray>& aliases = {},
                                                          bool withTable = true);

    enum Result { NoMatch, Partial, Complete };
    // Matches at `at` of bytes[0, length); on a match begin and end hold group 0 and count the
    // highest group that took part plus one. context is the calling thread's (jitContext()).
    Result match(Pcre2::JitContext* context, const char* bytes, int length, int at, int& begin, int& end,
                 int& count) const;
    Pcre2::JitContext* jitContext() const { return regex->jitContext(); }

    // Whether a match can begin with the byte.
    bool canStart(uint8_t byte) const { return startTable[byte] != 0; }
    // Group names by group number; empty for an unnamed group.
    const QVector<QByteArray>& groupNames() const { return names; }
    // The control sequences decoded without the regular expression, to the same result.
    const ControlSequenceTable& sequenceTable() const { return sequences; }

private:
    std::unique_ptr<Pcre2::Regex> regex;
    QVector<QByteArray> names;
    ControlSequenceTable sequences;
    uint8_t startTable[256] = {};
};

using TerminalGrammarRef = std::shared_ptr<const TerminalGrammar>;
