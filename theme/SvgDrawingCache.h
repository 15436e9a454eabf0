#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

class QSvgRenderer;

// Parsed SVG icon sheets by file key, shared by every icon drawn from one sheet. The cache
// empties itself 15 seconds after it was first filled, so sheets that are only needed while
// a window is built do not stay in memory.
class SvgDrawingCache : public QObject
{
public:
    static constexpr int kLifetimeMs = 15000;

    SvgDrawingCache();
    ~SvgDrawingCache() override;

    // The drawing stored under key (possibly one that did not parse), null when none is.
    QSvgRenderer* find(const QByteArray& key) const;
    // Stores a drawing and starts the emptying timer unless it already runs.
    QSvgRenderer* insert(const QByteArray& key, std::unique_ptr<QSvgRenderer> drawing);
    void clear();

    int size() const { return int(m_drawings.size()); }
    bool expiryPending() const { return m_expiry.isActive(); }

private:
    std::map<QByteArray, std::unique_ptr<QSvgRenderer>> m_drawings;
    QTimer m_expiry;
};

// Parses the SVG file at path from its bytes. Relative references in it (images linked by
// href) are resolved against referenceFolder; the process's current folder is never changed,
// because other threads resolve relative paths at the same time.
std::unique_ptr<QSvgRenderer> loadSvgDrawing(const QString& path, const QString& referenceFolder);
