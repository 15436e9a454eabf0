/*
 * Measures text in one font and remembers the results at three levels: a table indexed by code
 * unit, a hash of two-unit pairs and a hash of longer or emoji clusters. The table grows on
 * demand, while the two hashes are emptied when they reach their limits. Lookups write to these
 * caches without locking, so one object must not be used from several threads at once.
 */
#include "theme/CharMetrics.h"

#include "theme/EmojiPresentation.h"

#include <QChar>
#include <algorithm>
#include <limits>

namespace {

const char* const kLowControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EOM", "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Indexed by code unit minus 127: U+0085 is entry 6, "NEL".
const char* const kHighControlNames[33] = {
    "DEL", "PAD", "HOP", "BPH", "NBH", "IND", "NEL", "SSA", "ESA", "HTS", "HTJ",
    "VTS", "PLD", "PLU", "RI",  "SS2", "SS3", "DCS", "PU1", "PU2", "STS", "CCH",
    "MW",  "SPA", "EPA", "SOS", "SGC", "SCI", "CSI", "ST",  "OSC", "PM",  "APC"};

int16_t toWidth(int advance)
{
    // Clamping at 0 keeps a measured width from ever equalling -1, the mark for an unmeasured
    // entry.
    return static_cast<int16_t>(std::clamp<int>(advance, 0, std::numeric_limits<int16_t>::max()));
}

} // namespace

QString controlCharName(char16_t codeUnit)
{
    if (codeUnit < 32)
        return QString::fromLatin1(kLowControlNames[codeUnit]);
    if (codeUnit >= 127 && codeUnit <= 159)
        return QString::fromLatin1(kHighControlNames[codeUnit - 127]);
    return QStringLiteral("%1").arg(static_cast<uint>(codeUnit), 2, 16, QLatin1Char('0')).toUpper();
}

CharMetrics::CharMetrics(const QFont& font) : m_font(font), m_fontMetrics(font)
{
    m_uniformWidth = toWidth(m_fontMetrics.horizontalAdvance(QChar(0x20)));
    for (char16_t c = 0x21; c <= 0x7E; ++c) {
        if (m_fontMetrics.horizontalAdvance(QChar(c)) != m_uniformWidth) {
            m_uniformWidth = -1;
            break;
        }
    }
}

void CharMetrics::growWidths(char16_t codeUnit)
{
    // Doubling from 2 stops at the first power of two above the code unit: 65 gives 128 and 0xFFFF
    // gives 65536. Existing widths survive, since resize fills only the added entries with -1.
    int count = 2;
    while (count <= codeUnit)
        count *= 2;
    m_widths.resize(count, -1);
    m_widthCount = count;
}

int16_t CharMetrics::measure(char16_t codeUnit) const
{
    const QChar c(codeUnit);
    if (c.category() == QChar::Other_Control)
        return toWidth(m_fontMetrics.horizontalAdvance(controlCharName(codeUnit)) + 3);
    return toWidth(m_fontMetrics.horizontalAdvance(c));
}

int16_t CharMetrics::width(char16_t codeUnit)
{
    if (m_widthCount <= codeUnit)
        growWidths(codeUnit);
    int16_t& w = m_widths[codeUnit];
    if (w == -1)
        w = measure(codeUnit);
    return w;
}

int CharMetrics::horizontalAdvance(const QChar* characters, int count)
{
    // An emoji sequence is measured as it is drawn: in the colour emoji font, as one picture.
    const bool emoji = count >= 2 && count <= kLongestCachedCluster && EmojiPresentation::wanted(characters, count);
    if (emoji || (count > 2 && count <= kLongestCachedCluster)) {
        const QString cluster(characters, count);
        const auto kept = m_clusterWidths.constFind(cluster);
        if (kept != m_clusterWidths.constEnd())
            return *kept;
        if (m_clusterWidths.size() >= kClusterCacheLimit)
            m_clusterWidths.clear();
        const QFont* pictures = emoji ? EmojiPresentation::fontFor(m_font) : nullptr;
        const int advance = pictures ? QFontMetrics(*pictures).horizontalAdvance(cluster)
                                     : m_fontMetrics.horizontalAdvance(cluster);
        m_clusterWidths.insert(cluster, advance);
        return advance;
    }
    // A negative length would make QString read up to a terminating zero, so it is raised to 0.
    if (count != 2)
        return m_fontMetrics.horizontalAdvance(QString(characters, std::max(count, 0)));

    // U+1F600, the units D83D and DE00, has the key 0xD83DDE00.
    const uint32_t key = uint32_t(characters[0].unicode()) << 16 | characters[1].unicode();
    auto it = m_pairWidths.find(key);
    // 0 marks an entry not measured yet, so a pair whose advance is 0 is measured on each call.
    if (it != m_pairWidths.end() && *it != 0)
        return *it;
    if (it == m_pairWidths.end()) {
        // Clearing invalidates iterators, so it comes before the insert that supplies the one
        // written below.
        if (m_pairWidths.size() > kPairCacheLimit)
            m_pairWidths.clear();
        it = m_pairWidths.insert(key, 0);
    }
    const int advance = m_fontMetrics.horizontalAdvance(QString(characters, 2));
    *it = static_cast<uint16_t>(std::clamp(advance, 0, 0xFFFF));
    return advance;
}
