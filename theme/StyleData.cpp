/*
 * Builds the font a new style holds before a scheme or a parent style changes it.
 */
#include "theme/StyleData.h"

#include "theme/CharMetrics.h"

QFont StyleData::builtInFont()
{
    QFont font(QStringLiteral("Consolas"));
    font.setStyleHint(QFont::Monospace,
                      QFont::StyleStrategy(QFont::PreferQuality | QFont::PreferAntialias));
    // Equals the initial baseSize, so a new style starts out unzoomed.
    font.setPointSize(10);
    font.setCapitalization(QFont::MixedCase);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    font.setUnderline(false);
    font.setOverline(false);
    font.setStrikeOut(false);
    return font;
}

StyleData::StyleData() : font(builtInFont()) {}
