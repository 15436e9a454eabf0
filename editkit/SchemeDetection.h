#pragma once
// Which scheme of the catalogue a file gets: by its name, else by its first lines, and which
// codec a scheme's first lines may name.

#include <QString>

class CEditorConfig;
class QByteArray;
class QFileInfo;
class QTextCodec;
namespace Lang {
class Language;
}

// The catalogue scheme detection reads by default: the editor kit's configuration, made on the
// first call. Make that first call on the GUI thread; the catalogue never changes afterwards,
// so any thread may then read it.
const CEditorConfig* schemeCatalogue();

// The scheme a file name (without folder) selects, null for none (also for an empty name).
Lang::Language* languageForFileName(const QString& fileName);
Lang::Language* languageForFileName(const QString& fileName, const CEditorConfig* catalogue);

// The scheme of a file from its name, else from the first lines of bytes (its first chunk): the
// first scheme whose line matcher matches there. When the scheme has a codec matcher that
// matches the first lines, *codecOut (when not null) becomes the codec its group "codec" names,
// null when Qt knows no such codec; otherwise *codecOut is left as it was.
Lang::Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut);
Lang::Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut,
                               const CEditorConfig* catalogue);

// The first 1,024 bytes at most, cut after the third line end (LF, CR LF or lone CR), as UTF-8.
QString firstLinesOf(const QByteArray& bytes);
