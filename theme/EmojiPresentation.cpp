#include "theme/EmojiPresentation.h"

#include <QChar>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QRawFont>

namespace {

constexpr uint32_t VariationSelectorEmoji = 0xFE0F;
constexpr uint32_t CombiningKeycap = 0x20E3;
constexpr uint32_t ZeroWidthJoiner = 0x200D;

bool isPictograph(uint32_t code) { return (code >= 0x2190 && code < 0x2C00) || (code >= 0x1F000 && code < 0x20000); }
bool isRegionalIndicator(uint32_t code) { return code >= 0x1F1E6 && code <= 0x1F1FF; }
bool isSkinTone(uint32_t code) { return code >= 0x1F3FB && code <= 0x1F3FF; }
bool isTag(uint32_t code) { return code >= 0xE0020 && code <= 0xE007F; }

bool hasPictures(const QString& family)
{
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    return raw.isValid() && raw.supportsCharacter(uint(0x1F600));
}

// The family of the installed colour emoji font: fontconfig's generic "emoji" where it names one,
// else the first family that says it holds emoji; empty when none has their pictures.
QString emojiFamily()
{
    const QString generic = QFontInfo(QFont(QStringLiteral("emoji"))).family();
    if (generic.contains(QLatin1String("emoji"), Qt::CaseInsensitive) && hasPictures(generic))
        return generic;
    const QStringList families = QFontDatabase().families();
    for (const QString& family : families)
        if (family.contains(QLatin1String("color emoji"), Qt::CaseInsensitive) && hasPictures(family))
            return family;
    for (const QString& family : families)
        if (family.contains(QLatin1String("emoji"), Qt::CaseInsensitive) && hasPictures(family))
            return family;
    return QString();
}

} // namespace

namespace EmojiPresentation {

bool wanted(const QChar* text, int size)
{
    if (size < 2)
        return false;
    bool pictograph = false;
    bool joiner = false;
    int regional = 0;
    for (int i = 0; i < size; ++i) {
        uint32_t code = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (code == VariationSelectorEmoji || code == CombiningKeycap || isSkinTone(code) || isTag(code))
            return true;
        joiner = joiner || code == ZeroWidthJoiner;
        pictograph = pictograph || isPictograph(code);
        regional += isRegionalIndicator(code);
    }
    return (joiner && pictograph) || regional == 2;
}

const QFont* fontFor(const QFont& font)
{
    static const QString family = emojiFamily();
    if (family.isEmpty())
        return nullptr;
    // One per size: a view has a few sizes (its styles, its zoom), each looked up per cluster.
    // They go with the application, before the font system they belong to.
    static QHash<qreal, QFont>& bySize = *[] {
        static QHash<qreal, QFont> made;
        qAddPostRoutine([] { made.clear(); });
        return &made;
    }();
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : -font.pixelSize();
    auto found = bySize.find(size);
    if (found == bySize.end()) {
        if (bySize.size() >= 64)
            bySize.clear();
        QFont emoji(family);
        // Every code point of the sequence from this font, even those it draws no picture for
        // alone (the joiner, the selector): split between fonts, it is shaped as its parts.
        emoji.setStyleStrategy(QFont::NoFontMerging);
        if (size > 0)
            emoji.setPointSizeF(size);
        else
            emoji.setPixelSize(font.pixelSize());
        found = bySize.insert(size, emoji);
    }
    return &*found;
}

} // namespace EmojiPresentation
