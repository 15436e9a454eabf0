#include "editkit/SchemeDetection.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QVector>

namespace {

enum class FileMatch { None, Selects, Excludes };

FileMatch matchFileName(const QString& fileMatcher, const QString& fileName)
{
    const QVector<QStringRef> parts = fileMatcher.splitRef(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QStringRef& raw : parts) {
        QString part = raw.trimmed().toString();
        bool exclusion = false;
        if (part.startsWith(QLatin1Char('-'))) {
            exclusion = true;
            part = part.mid(1).trimmed();
        }
        if (part.isEmpty())
            continue;
        const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(part),
                                          QRegularExpression::CaseInsensitiveOption);
        if (wildcard.match(fileName).hasMatch())
            return exclusion ? FileMatch::Excludes : FileMatch::Selects;
    }
    return FileMatch::None;
}

} // namespace

Language* languageForFileName(const QString& fileName)
{
    return languageForFileName(fileName, schemeCatalogue());
}

Language* languageForFileName(const QString& fileName, const std::vector<SchemeMatchers>& catalogue)
{
    if (fileName.isEmpty())
        return nullptr;
    for (const SchemeMatchers& scheme : catalogue) {
        if (matchFileName(scheme.fileMatcher, fileName) == FileMatch::Selects)
            return scheme.language;
    }
    return nullptr;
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
        if (c == '\r' && i + 1 < limit && bytes[i + 1] == '\n')
            ++i;
        if (++lineEnds == 3) {
            end = i + 1;
            break;
        }
    }
    return QString::fromUtf8(bytes.constData(), end);
}

Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut)
{
    return detectLanguage(bytes, fileInfo, codecOut, schemeCatalogue());
}

Language* detectLanguage(const QByteArray& bytes, const QFileInfo& fileInfo, QTextCodec** codecOut,
                         const std::vector<SchemeMatchers>& catalogue)
{
    const SchemeMatchers* selected = nullptr;
    if (Language* byName = languageForFileName(fileInfo.fileName(), catalogue)) {
        for (const SchemeMatchers& scheme : catalogue) {
            if (scheme.language == byName) {
                selected = &scheme;
                break;
            }
        }
    }
    QString firstLines;
    bool haveFirstLines = false;
    const auto lines = [&]() -> const QString& {
        if (!haveFirstLines) {
            firstLines = firstLinesOf(bytes);
            haveFirstLines = true;
        }
        return firstLines;
    };
    if (!selected) {
        for (const SchemeMatchers& scheme : catalogue) {
            if (scheme.lineMatcher.isEmpty())
                continue;
            const QRegularExpression pattern(scheme.lineMatcher);
            if (pattern.isValid() && pattern.match(lines()).hasMatch()) {
                selected = &scheme;
                break;
            }
        }
    }
    if (!selected)
        return nullptr;
    if (codecOut && !selected->codecMatcher.isEmpty()) {
        const QRegularExpression pattern(selected->codecMatcher);
        const QRegularExpressionMatch match = pattern.isValid() ? pattern.match(lines()) : QRegularExpressionMatch();
        if (match.hasMatch())
            *codecOut = QTextCodec::codecForName(match.captured(QStringLiteral("codec")).toLatin1());
    }
    return selected->language;
}
