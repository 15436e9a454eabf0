#pragma once
// Which scheme of the catalogue a file gets: by its name, else by its first lines, and which
// codec a scheme's first lines may name.

#include <QString>
#include <vector>

class Language;
class QByteArray;
class QFileInfo;
class QTextCodec;

// What scheme detection reads of one scheme of the catalogue.
struct SchemeMatchers
{
    Language* language = nullptr;
    QString fileMatcher;  // ";"-separated wildcards; a leading "-" excludes
    QString lineMatcher;  // a pattern looked for in the first lines; empty for none
    QString codecMatcher; // a pattern with a named group "codec"; empty for none
};

// The catalogue's schemes in catalogue order, with their matchers.
std::vector<SchemeMatchers> schemeCatalogue();

// The scheme a file name selects, null for none (also for an empty name).
Language* languageForFileName(const QString& fileName);
Language* languageForFileName(const QString& fileName, const std::vector<SchemeMatchers>& catalogue);

// The scheme of a file from its name, else from the first lines of bytes (its first chunk).
// When the scheme has a codec matcher that matches the first lines, *codecOut (when not null)
// becomes the codec it names, null when Qt knows no such codec.
Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut);
Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut,
                         const std::vector<SchemeMatchers>& catalogue);

// The first 1,024 bytes at most, cut after the third line end (LF, CR LF or lone CR), as UTF-8.
QString firstLinesOf(const QByteArray& bytes);
