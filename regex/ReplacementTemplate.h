#pragma once
// A replacement text prepared for one codec: escapes resolved, group references taken out
// and recorded with the byte offset where each group's text goes. Parsed once per codec,
// expanded once per match.

#include "regex/OnigCompile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class QTextCodec;
struct OnigRegion64;

struct ReplacementReference {
    int offset = 0;   // byte offset in ReplacementTemplate::bytes where the group text goes
    int group = 0;    // group number; -1 when a name stands for several groups
    QByteArray name;  // the name or number as typed (trimmed); empty for a one-digit reference
};

// Returns the bytes of [begin, begin + length) of the searched text.
using ReplacementGetText = QByteArray (*)(int64_t begin, int64_t length, void* userData);

struct ReplacementTemplate {
    // The template is UTF-8 and the expansion converts the result to `codec` at the end; set
    // for the UTF-16 and UTF-32 codecs, whose bytes cannot be scanned or spliced as text.
    bool viaUtf8 = false;
    QTextCodec* codec = nullptr;
    QByteArray bytes;
    QList<ReplacementReference> references;

    // With parse clear the replacement is taken as typed. With parse set, \\ and \$ give a
    // backslash and a dollar sign; \ or $ followed by a, b, e, f, n, r, t, v, \uHHHH (a
    // surrogate pair as \uHHHH\uHHHH) or \xHH give that character; $1 or \1 and ${12} or
    // ${name} refer to a group of `regex` (a name no group carries is dropped); anything else
    // stays as typed.
    static std::unique_ptr<ReplacementTemplate> build(QTextCodec* codec,
                                                      const QString& replacement, bool parse,
                                                      const PatternProgram* regex);

    // The replacement for one match: the template with the text of each referenced group
    // that took part in the match (from `region`, read through getText) inserted.
    QByteArray expand(const PatternProgram* regex, const OnigRegion64* region,
                      ReplacementGetText getText, void* userData) const;
};
