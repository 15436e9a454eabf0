/*
 * Draws a named themed icon through a small cache of rendered pixmaps. paint asks pixmap for a
 * picture of the rectangle's size, and pixmap returns the cached one for that mode and state or
 * renders and stores a new one. The theme generation is compared on each request, so pixmaps from
 * an earlier theme are dropped before the lookup.
 */
#include "theme/SvgIconEngine.h"

#include "theme/GuiTheme.h"
#include "theme/ThemeIcons.h"

#include <QPainter>
#include <QStyle>

namespace {

// The size every engine renders at before scaling down, so one rendering serves every size.
const QSize kRenderSize(1024, 1024);

} // namespace

SvgIconEngine::SvgIconEngine(const QString& name)
    : m_name(name)
    , m_themeGeneration(GuiTheme::instance().generation)
{
}

SvgIconEngine::~SvgIconEngine() = default;

uint8_t SvgIconEngine::tag(QIcon::Mode mode, QIcon::State state)
{
    // Disabled (1) with Off (1) gives 0x11.
    return uint8_t((unsigned(mode) & 0xF) | (unsigned(state) & 0xF) << 4);
}

void SvgIconEngine::store(const QPixmap& pixmap, uint8_t modeAndState)
{
    for (CachedPixmap& cached : m_pixmaps) {
        if (cached.modeAndState == modeAndState) {
            cached.pixmap = pixmap;
            return;
        }
    }
    m_pixmaps.append({pixmap, modeAndState});
}

QPixmap SvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    const uint32_t theme = GuiTheme::instance().generation;
    if (theme != m_themeGeneration) {
        m_pixmaps.clear();
        m_themeGeneration = theme;
    }
    const uint8_t wanted = tag(mode, state);
    for (const CachedPixmap& cached : qAsConst(m_pixmaps)) {
        if (cached.modeAndState != wanted)
            continue;
        const QSize have = cached.pixmap.size();
        // A cached pixmap 32 wide serves widths 17 to 35: it may be enlarged by up to a tenth, but
        // is replaced once it is twice the requested size or more.
        if (size.width() <= 1.1 * have.width() && size.height() <= 1.1 * have.height()
            && have.width() < 2 * size.width() && have.height() < 2 * size.height())
            return cached.pixmap;
        // store keeps one entry per tag, so no later entry can match.
        break;
    }
    const QPixmap rendered = loadThemedIcon(m_name, kRenderSize).pixmap(size, mode, state);
    store(rendered, wanted);
    return rendered;
}

void SvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const QPixmap drawn = pixmap(rect.size(), mode, state);
    if (drawn.isNull())
        return;
    // A drawing that is not square keeps its proportions, centred in the rectangle.
    const QSize fitted = (drawn.size() / drawn.devicePixelRatio()).scaled(rect.size(), Qt::KeepAspectRatio);
    painter->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, fitted, rect), drawn);
}

void SvgIconEngine::addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state)
{
    // Shares the slot with rendered pixmaps, so a later rendering for this mode and state replaces
    // it.
    store(pixmap, tag(mode, state));
}

QIconEngine* SvgIconEngine::clone() const
{
    return new SvgIconEngine(*this);
}
