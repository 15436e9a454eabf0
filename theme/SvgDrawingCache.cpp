/*
 * Keeps parsed SVG sheets for a short time and parses new ones from disk. The two halves are
 * separate: find only looks in the map, loadSvgDrawing does not store its result, and a caller has
 * to pass the loaded drawing to insert to keep it. The cache owns the drawings, so a pointer from
 * find or insert is good only until the map is cleared or its key is stored again.
 */
#include "theme/SvgDrawingCache.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

// Icon sheets are small drawings; anything larger is not an icon sheet.
constexpr qint64 kMaxSheetSize = 32 * 1024 * 1024;

QString xmlUnescape(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand comes last: decoded first, "&amp;lt;" would turn into "&lt;" and then wrongly
    // into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QString xmlEscape(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone, which would end an attribute written in single
    // quotes.
    escaped.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return escaped;
}

// Turns every relative href (not a fragment, not a URL with a scheme) into an absolute path
// inside referenceFolder.
QByteArray resolveReferences(const QByteArray& bytes, const QString& referenceFolder)
{
    static const QRegularExpression href(
        QStringLiteral("(\\b(?:xlink:)?href\\s*=\\s*)([\"'])(.*?)\\2"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));

    const QString text = QString::fromUtf8(bytes);
    QString result;
    result.reserve(text.size());
    int copied = 0;
    bool changed = false;
    QRegularExpressionMatchIterator it = href.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString value = xmlUnescape(match.captured(3).trimmed());
        if (value.isEmpty() || value.startsWith(QLatin1Char('#')) || scheme.match(value).hasMatch()
            || !QDir::isRelativePath(value))
            continue;
        const QString absolute = QDir::cleanPath(QDir(referenceFolder).absoluteFilePath(value));
        // Copies the text since the last replacement up to this value, so quotes and skipped
        // references stay as written; with the folder /t/images, href="a.png" becomes
        // href="/t/images/a.png".
        result += text.midRef(copied, match.capturedStart(3) - copied);
        result += xmlEscape(absolute);
        copied = match.capturedEnd(3);
        changed = true;
    }
    // Returning the original bytes avoids a round trip through UTF-8 decoding.
    if (!changed)
        return bytes;
    result += text.midRef(copied);
    return result.toUtf8();
}

} // namespace

SvgDrawingCache::SvgDrawingCache()
{
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(kLifetimeMs);
    connect(&m_expiry, &QTimer::timeout, this, &SvgDrawingCache::clear);
}

SvgDrawingCache::~SvgDrawingCache() = default;

QSvgRenderer* SvgDrawingCache::find(const QByteArray& key) const
{
    auto it = m_drawings.find(key);
    return it == m_drawings.end() ? nullptr : it->second.get();
}

QSvgRenderer* SvgDrawingCache::insert(const QByteArray& key, std::unique_ptr<QSvgRenderer> drawing)
{
    QSvgRenderer* stored = drawing.get();
    m_drawings[key] = std::move(drawing);
    // A running timer is not restarted, so a sheet stored 10 seconds after the first one is kept
    // for only 5.
    if (!m_expiry.isActive())
        m_expiry.start();
    return stored;
}

void SvgDrawingCache::clear()
{
    m_drawings.clear();
}

std::unique_ptr<QSvgRenderer> loadSvgDrawing(const QString& path, const QString& referenceFolder)
{
    auto drawing = std::make_unique<QSvgRenderer>();
    QFile file(path);
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSheetSize)
        return drawing; // stays invalid, like a sheet that does not parse
    QByteArray bytes = file.readAll();
    // Compressed sheets (gzip) are parsed as they are; their references are not rewritten.
    if (!bytes.startsWith("\x1f\x8b"))
        bytes = resolveReferences(bytes, referenceFolder);
    drawing->load(bytes);
    return drawing;
}
