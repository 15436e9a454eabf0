#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>


// Advance widths of characters in one font, cached because line layout measures every
// character it places. Shared by the styles whose whole font was copied from one another.
class CharMetrics
{
public:
    explicit CharMetrics(const QFont& font);

    const QFontMetrics& fontMetrics() const { return m_fontMetrics; }

    // The advance of every character U+0020..U+007E when they are all equal, else -1: layout
    // then treats a run of such characters as fixed-width cells.
    int16_t uniformWidth() const { return m_uniformWidth; }

    // Advance of one UTF-16 code unit; control characters measure as their display name plus
    // a 3-pixel frame, since that is what the editor draws for them.
    int16_t width(char16_t codeUnit);

    // Advance of count code units; a pair (count 2, a surrogate pair) is cached, and so is a
    // longer cluster (an emoji sequence, a letter with marks), whose measuring may decode a
    // font's picture; other text is measured directly.
    int horizontalAdvance(const QChar* characters, int count);

    // Number of entries the per-code-unit cache has grown to (a power of two, or 0).
    int widthCount() const { return m_widthCount; }
    int pairCacheSize() const { return m_pairWidths.size(); }

    // The pair cache is emptied when it grows past this many entries.
    static constexpr int kPairCacheLimit = 1024000;
    // Clusters longer than a pair, up to this many units, are kept; the cache is emptied when it
    // grows past kClusterCacheLimit entries.
    static constexpr int kLongestCachedCluster = 32;
    static constexpr int kClusterCacheLimit = 65536;

private:
    void growWidths(char16_t codeUnit);
    int16_t measure(char16_t codeUnit) const;

    QFont m_font; // whose size emoji clusters are measured at
    QFontMetrics m_fontMetrics;
    std::vector<int16_t> m_widths;        // -1 = not measured yet
    int32_t m_widthCount = 0;
    int16_t m_uniformWidth = -1;
    QHash<uint32_t, uint16_t> m_pairWidths; // key: high unit * 65536 + low unit
    QHash<QString, int> m_clusterWidths;
};

// The name the editor draws in place of a control character: "NUL".."US", "DEL".."APC", and
// otherwise the code unit in upper-case hexadecimal with at least two digits.
QString controlCharName(char16_t codeUnit);
