#pragma once
#include <QIconEngine>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <cstdint>

// Draws a named icon ("velm::copy" is the element "copy" of the current theme's sheet
// "images/velm.svg") at any size. Keeps one pixmap per mode and state and reuses it while the
// requested size stays close to it, so repeated paints at one size render once, and draws
// again once another theme was loaded.
class SvgIconEngine : public QIconEngine
{
public:
    explicit SvgIconEngine(const QString& name);
    ~SvgIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    const QString& name() const { return m_name; }

private:
    struct CachedPixmap
    {
        QPixmap pixmap;
        uint8_t modeAndState; // mode in the low 4 bits, state in the high 4 bits
    };

    static uint8_t tag(QIcon::Mode mode, QIcon::State state);
    void store(const QPixmap& pixmap, uint8_t modeAndState);

    QString m_name;
    QVector<CachedPixmap> m_pixmaps;
    // The theme the pixmaps were drawn in: icons already handed out follow a theme change.
    uint32_t m_themeGeneration;
};
