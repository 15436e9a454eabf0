/*
 * Picks the language scheme for a file from its name and, when no scheme claims the name, from the
 * first lines of its content. The overloads without a catalogue pass schemeCatalogue() on to those
 * that take one. detectLanguage() cuts the first lines once and uses them both for the line
 * matchers and for the codec matcher.
 */
#include "editkit/SchemeDetection.h"

#include "editkit/CEditorConfig.h"
#include "lang/Language.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>

const CEditorConfig* schemeCatalogue()
{
    return CEditorConfig::instance();
}

Lang::Language* languageForFileName(const QString& fileName)
{
    return languageForFileName(fileName, schemeCatalogue());
}

Lang::Language* languageForFileName(const QString& fileName, const CEditorConfig* catalogue)
{
    return catalogue ? catalogue->findLanguageForFile(fileName) : nullptr;
}

QString firstLinesOf(const QByteArray& bytes)
{
    const int limit = std::min(bytes.size(), 1024);
    int lineEnds = 0;
    int end = limit;
    for (int i = 0; i < limit; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        // CR LF counts as one end: in a, CR, LF, b, LF, c, CR, d the third end is the CR at index
        // 6, so seven bytes are kept.
        if (c == '\r' && i + 1 < limit && bytes[i + 1] == '\n')
            ++i;
        if (++lineEnds == 3) {
            end = i + 1;
            break;
        }
    }
    return QString::fromUtf8(bytes.constData(), end);
}

Lang::Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut)
{
    return detectLanguage(bytes, fileInfo, codecOut, schemeCatalogue());
}

Lang::Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut,
                               const CEditorConfig* catalogue)
{
    if (!catalogue)
        return nullptr;
    Lang::Language* selected = languageForFileName(fileInfo.fileName(), catalogue);
    const QString firstLines = firstLinesOf(bytes);
    if (!selected) {
        for (Lang::Language* language : catalogue->languages()) {
            if (language->lineMatcher && language->lineMatcher->match(firstLines).hasMatch()) {
                selected = language;
                break;
            }
        }
    }
    // This runs for a scheme found by name too, so the first lines can name a codec in either
    // case.
    if (selected && codecOut && selected->codecMatcher) {
        const QRegularExpressionMatch match = selected->codecMatcher->match(firstLines);
        if (match.hasMatch())
            *codecOut = QTextCodec::codecForName(match.captured(QStringLiteral("codec")).toLatin1());
    }
    return selected;
}
