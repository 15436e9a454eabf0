// Graphic rendition (SGR) and the colour controls of TerminalEmulator: the 256-entry palette
// the colour numbers index, colours the host sets, resets and queries.

#include "terminal/TerminalEmulator.h"

#include "terminal/EmulatorHost.h"
#include "terminal/ShortCopy.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

using namespace TerminalAttribute;

uint64_t withForeground(uint64_t attribute, uint32_t rgb)
{
    return (attribute & ~ForegroundMask) | ForegroundSet | (uint64_t(rgb & 0xFFFFFF) << ForegroundShift);
}

uint64_t withBackground(uint64_t attribute, uint32_t rgb)
{
    return (attribute & ~BackgroundMask) | BackgroundSet | (uint64_t(rgb & 0xFFFFFF) << BackgroundShift);
}

// "rgb:r/g/b" with 1 to 4 hex digits a part (alpha 0), else a colour name or "#" form (alpha 255).
QColor parseColorSpec(const QByteArray& value)
{
    if (value.startsWith("rgb:")) {
        const QList<QByteArray> parts = value.mid(4).split('/');
        if (parts.size() != 3)
            return QColor();
        int rgb[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            const QByteArray& part = parts[i];
            const qulonglong v = part.toULongLong(&ok, 16);
            if (!ok || part.isEmpty() || part.size() > 8 || part.startsWith('-') || part.startsWith('+'))
                return QColor();
            const qulonglong top = (qulonglong(1) << (4 * part.size())) - 1;
            rgb[i] = int(v * 255 / top);
        }
        QColor c(rgb[0], rgb[1], rgb[2]);
        c.setAlpha(0);
        return c;
    }
    return QColor(QString::fromLatin1(value));
}

} // namespace

const std::array<uint32_t, 256>& TerminalEmulator::defaultPalette()
{
    static const std::array<uint32_t, 256> palette = [] {
        std::array<uint32_t, 256> p{};
        const uint32_t basic[16] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
                                    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
        std::copy(std::begin(basic), std::end(basic), p.begin());
        auto level = [](int k) { return uint32_t(k == 0 ? 0 : 55 + 40 * k); };
        for (int n = 0; n < 216; ++n)
            p[size_t(16 + n)] = level(n / 36) << 16 | level((n / 6) % 6) << 8 | level(n % 6);
        for (int i = 0; i < 24; ++i) {
            const uint32_t g = uint32_t(8 + 10 * i);
            p[size_t(232 + i)] = g << 16 | g << 8 | g;
        }
        return p;
    }();
    return palette;
}

namespace {

// A code that no case of the rendition switch takes: the field is left without effect.
constexpr int kIgnoredCode = -1;

// A field with ':' sub-parameters (ITU T.416): colours as 38:5:n, 38:2:r:g:b or 38:2:id:r:g:b
// (48 likewise) and underline styles 4:0 to 4:5, appended as the ';' codes that mean the same.
// Any other such field, or one that is malformed, changes nothing; it never resets.
void appendSubParameters(const char* begin, const char* end, QVarLengthArray<int, 16>& codes)
{
    const QList<QByteArray> parts = QByteArray::fromRawData(begin, int(end - begin)).split(':');
    std::vector<int> values;
    for (const QByteArray& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        values.push_back(ok ? n : (part.isEmpty() ? 0 : kIgnoredCode));
    }
    const int code = values[0];
    if ((code == 38 || code == 48) && values.size() >= 3) {
        if (values[1] == 5 && values.size() == 3 && values[2] >= 0) {
            for (int v : {code, 5, values[2]})
                codes.push_back(v);
            return;
        }
        if (values[1] == 2 && (values.size() == 5 || values.size() == 6)) {
            const size_t red = values.size() - 3;
            if (values[red] >= 0 && values[red + 1] >= 0 && values[red + 2] >= 0) {
                for (int v : {code, 2, values[red], values[red + 1], values[red + 2]})
                    codes.push_back(v);
                return;
            }
        }
    } else if (code == 4 && values.size() == 2 && values[1] >= 0 && values[1] <= 5) {
        // One underline attribute: every style shows as the plain underline, 0 removes it.
        codes.push_back(values[1] == 0 ? 24 : 4);
        return;
    }
    codes.push_back(kIgnoredCode);
}

// A field that is not a plain number of at most nine digits: what a number conversion makes
// of it, and 0 (a reset) when that fails, as for an empty field.
int oddRenditionCode(const char* begin, const char* end)
{
    bool ok = false;
    const int n = QByteArray::fromRawData(begin, int(end - begin)).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

bool TerminalEmulator::selectColourOnly(const char* p, int length)
{
    // Only "38;5;n", "48;5;n", "38;2;r;g;b" and "48;2;r;g;b" with plain numbers of at most nine
    // digits; anything else, an empty field too, goes the general way.
    if (length < 6 || (p[0] != '3' && p[0] != '4') || p[1] != '8' || p[2] != ';' || (p[3] != '5' && p[3] != '2')
        || p[4] != ';')
        return false;
    const int wanted = p[3] == '5' ? 1 : 3;
    int values[3];
    int got = 0;
    const char* q = p + 5;
    const char* const end = p + length;
    while (true) {
        const char* field = q;
        int number = 0;
        while (q != end && unsigned(*q - '0') <= 9u && q - field < 9)
            number = number * 10 + (*q++ - '0');
        if (q == field || got == wanted)
            return false;
        values[got++] = number;
        if (q == end)
            break;
        if (*q != ';' || ++q == end)
            return false;
    }
    if (got != wanted)
        return false;
    const uint32_t rgb = wanted == 1 ? palette[size_t(values[0] & 255)]
                                     : uint32_t(values[0] & 255) << 16 | uint32_t(values[1] & 255) << 8 | uint32_t(values[2] & 255);
    const uint64_t a = currentScreen->attribute;
    currentScreen->setAttribute(p[0] == '3' ? withForeground(a, rgb) : withBackground(a, rgb));
    return true;
}

void TerminalEmulator::selectGraphicRendition(const char* renditions, int length)
{
    // Copied, not shared: the caller reuses its bytes for the next change.
    if (length <= kShortRendition) {
        copyShortBytes(renditionShort, renditions, length);
        renditionLength = length;
    } else {
        renditionLong.assign(renditions, size_t(length));
        renditionLength = -1;
    }
    if (selectColourOnly(renditions, length))
        return;
    // Read in place in one pass: this runs for nearly every colour change a program makes.
    QVarLengthArray<int, 16> codes;
    const char* p = renditions;
    const char* const end = p + length;
    while (true) {
        const char* field = p;
        int number = 0;
        while (p != end && unsigned(*p - '0') <= 9u && p - field < 9)
            number = number * 10 + (*p++ - '0');
        if (p != end && *p != ';') {
            // Not a plain number of at most nine digits: read the whole field the slow way.
            const char* fieldEnd = std::find(p, end, ';');
            if (std::find(field, fieldEnd, ':') != fieldEnd) {
                appendSubParameters(field, fieldEnd, codes);
                p = fieldEnd;
                if (p == end)
                    break;
                if (++p == end) {
                    codes.push_back(0);
                    break;
                }
                continue;
            }
            number = oddRenditionCode(field, fieldEnd);
            p = fieldEnd;
        }
        codes.push_back(number); // an empty field is 0
        if (p == end)
            break;
        if (++p == end) {
            codes.push_back(0); // a trailing ';' ends in an empty field
            break;
        }
    }

    uint64_t a = currentScreen->attribute;
    bool basicForeground = false; // the last foreground of this call came from 30 to 37
    const size_t count = codes.size();
    for (size_t i = 0; i < count; ++i) {
        const int n = codes[i];
        if (n == 38 || n == 48) {
            // Tested before the switch: the indexed and direct colours are what dense colour
            // output sends, and a plain branch predicts them better than the jump table.
            uint32_t rgb = 0;
            if (i + 2 < count && codes[i + 1] == 5) {
                rgb = palette[size_t(codes[i + 2] & 255)];
                i += 2;
            } else if (i + 4 < count && codes[i + 1] == 2) {
                rgb = uint32_t(codes[i + 2] & 255) << 16 | uint32_t(codes[i + 3] & 255) << 8 | uint32_t(codes[i + 4] & 255);
                i += 4;
            } else {
                continue; // neither form: the numbers that follow are codes of their own
            }
            if (n == 38) {
                a = withForeground(a, rgb);
                basicForeground = false;
            } else {
                a = withBackground(a, rgb);
            }
            continue;
        }
        switch (n) {
        case 0: a = 0; break;
        case 1: a |= Bold; break;
        case 22: a &= ~(Bold | Faint); break;
        case 2: a |= Faint; break;
        case 3: a |= Italic; break;
        case 4: a |= Underline; break;
        case 21: a |= Underline; break; // double underline, shown as the one underline there is
        case 5: case 6: a |= Blink; break;
        case 7: a |= Inverse; break;
        case 8: a |= Invisible; break;
        case 9: a |= CrossedOut; break;
        case 53: a |= Overline; break;
        case 23: a &= ~Italic; break;
        case 24: a &= ~Underline; break;
        case 25: a &= ~Blink; break;
        case 27: a &= ~Inverse; break;
        case 28: a &= ~Invisible; break;
        case 29: a &= ~CrossedOut; break;
        case 55: a &= ~Overline; break;
        case 39: a &= ~ForegroundSet; break;
        case 49: a &= ~BackgroundSet; break;
        default:
            if (n >= 10 && n <= 19) {
                a = (a & ~FontMask) | uint64_t((n - 10) % 4);
            } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
                a = withForeground(a, palette[size_t(n <= 37 ? n - 30 : n - 82)]);
                basicForeground = n <= 37;
            } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
                a = withBackground(a, palette[size_t(n <= 47 ? n - 40 : n - 92)]);
            }
            break;
        }
    }

    // Bold brightens the eight basic colours, but only those chosen in this same call.
    if (basicForeground && (a & ForegroundSet) && (a & Bold)) {
        const uint32_t fg = uint32_t((a & ForegroundMask) >> ForegroundShift);
        for (int i = 0; i < 8; ++i) {
            if (palette[size_t(i)] == fg) {
                a = withForeground(a, palette[size_t(i + 8)]);
                break;
            }
        }
    }
    currentScreen->setAttribute(a);
}

namespace {

// The SGR codes of a colour: a basic or bright palette entry by its own code, another entry
// by its index, anything else as direct colour.
QByteArray colourCodes(uint32_t rgb, bool background, const std::array<uint32_t, 256>& palette)
{
    const int base = background ? 40 : 30;
    for (int i = 0; i < 256; ++i) {
        if (palette[size_t(i)] != rgb)
            continue;
        if (i < 8)
            return QByteArray::number(base + i);
        if (i < 16)
            return QByteArray::number(base + 60 + i - 8);
        return QByteArray::number(base + 8) + ";5;" + QByteArray::number(i);
    }
    return QByteArray::number(base + 8) + ";2;" + QByteArray::number((rgb >> 16) & 255) + ';'
        + QByteArray::number((rgb >> 8) & 255) + ';' + QByteArray::number(rgb & 255);
}

} // namespace

QByteArray TerminalEmulator::currentRendition() const
{
    const uint64_t a = currentScreen->attribute;
    QByteArray out("0");
    static constexpr std::pair<uint64_t, const char*> kBits[] = {
        {Bold, ";1"}, {Faint, ";2"}, {Italic, ";3"}, {Underline, ";4"}, {Blink, ";5"}, {Inverse, ";7"},
        {Invisible, ";8"}, {CrossedOut, ";9"}, {Overline, ";53"},
    };
    for (const auto& [bit, code] : kBits) {
        if (a & bit)
            out += code;
    }
    if (a & FontMask)
        out += ';' + QByteArray::number(10 + int(a & FontMask));
    if (a & ForegroundSet)
        out += ';' + colourCodes(uint32_t((a & ForegroundMask) >> ForegroundShift), false, palette);
    if (a & BackgroundSet)
        out += ';' + colourCodes(uint32_t((a & BackgroundMask) >> BackgroundShift), true, palette);
    return out;
}

void TerminalEmulator::setWindowColor(int type, const QByteArray& colors)
{
    const QList<QByteArray> items = colors.split(';');
    if (type == 4 || type == 5 || type == 6 || type == 106) {
        for (int i = 0; i + 1 < items.size(); i += 2) {
            bool ok = false;
            const int index = items[i].toInt(&ok);
            if (!ok || index < 0)
                continue;
            const QByteArray& value = items[i + 1];
            if (value == "?") {
                reportWindowColor(type, index);
                continue;
            }
            if (type == 4) {
                const QColor c = parseColorSpec(value);
                if (c.isValid() && index < 256) {
                    if (!paletteOverrides)
                        paletteOverrides = std::make_unique<std::bitset<256>>();
                    paletteOverrides->set(size_t(index));
                    palette[size_t(index)] = c.rgba();
                }
            } else if (type == 5) {
                const QColor c = parseColorSpec(value);
                if (c.isValid() && index < 5)
                    dynamicColors[size_t(index)] = c;
            } else if (index <= 4) {
                if (!specialColorOverrides)
                    specialColorOverrides = std::make_unique<std::bitset<5>>();
                specialColorOverrides->set(size_t(index), value.toInt() != 0);
            }
        }
        return;
    }
    if (type >= kFirstTextColor && type < kFirstTextColor + int(textColors.size())) {
        // Each further item applies to the next type, so "10;?;?" asks for text and background.
        for (int i = 0; i < items.size() && type + i < kFirstTextColor + int(textColors.size()); ++i) {
            if (items[i] == "?") {
                reportWindowColor(type + i, -1);
                continue;
            }
            const QColor c = parseColorSpec(items[i]);
            if (c.isValid())
                textColors[size_t(type + i - kFirstTextColor)] = QColor(c.rgb());
        }
        return;
    }
    notSupported(QStringLiteral("XTerm Set Window Color Type %1").arg(type));
}

void TerminalEmulator::resetWindowColor(int type, int index)
{
    if (type == 104) {
        if (!paletteOverrides)
            return;
        if (index == -1) {
            paletteOverrides.reset();
            palette = defaultPalette();
        } else if (index >= 0 && index < 256) {
            paletteOverrides->reset(size_t(index));
            palette[size_t(index)] = defaultPalette()[size_t(index)];
        }
    } else if (type == 105) {
        if (index >= 0 && index < 5)
            dynamicColors[size_t(index)] = QColor();
    } else if (type >= 100 + kFirstTextColor && type < 100 + kFirstTextColor + int(textColors.size())) {
        // The view's own colour applies again.
        textColors[size_t(type - 100 - kFirstTextColor)] = QColor();
    } else {
        notSupported(QStringLiteral("XTerm Reset Window Color Type %1").arg(type));
    }
}

void TerminalEmulator::setPalette(const std::vector<uint32_t>& colors)
{
    const std::array<uint32_t, 256>& defaults = defaultPalette();
    for (size_t i = 0; i < 256; ++i) {
        if (paletteOverrides && paletteOverrides->test(i))
            continue;
        palette[i] = i < colors.size() ? colors[i] : defaults[i];
    }
}

QColor TerminalEmulator::dynamicColor(int index) const
{
    return index >= 0 && index < 5 ? dynamicColors[size_t(index)] : QColor();
}

QColor TerminalEmulator::textColor(int type) const
{
    const int i = type - kFirstTextColor;
    return i >= 0 && i < int(textColors.size()) ? textColors[size_t(i)] : QColor();
}

bool TerminalEmulator::specialColorEnabled(int index) const
{
    return specialColorOverrides && index >= 0 && index < 5 && specialColorOverrides->test(size_t(index));
}

void TerminalEmulator::reportWindowColor(int type, int index)
{
    QColor c;
    if (type == 4) {
        if (index >= 0 && index < 256)
            c = QColor::fromRgb(palette[size_t(index)] & 0xFFFFFF);
    } else if (type == 13) {
        c = QColor(0, 0, 0);
    } else if (type == 14) {
        c = QColor(255, 255, 255);
    } else if (textColor(type).isValid()) {
        c = textColor(type);
    } else if (type >= 10 && type <= 19 && host) {
        switch (type) {
        case 10: c = host->styleColor("text.default", false); break;
        case 11: c = host->styleColor("text.default", true); break;
        case 12: c = host->styleColor("line.caret", false); break;
        case 16: c = host->styleColor(QByteArray(), true); break;
        case 17: c = host->styleColor("text.selection", true); break;
        case 19: c = host->styleColor("text.selection", false); break;
        default: c = host->styleColor(QByteArray(), false); break; // 15 and 18
        }
    }
    if (!c.isValid()) {
        notSupported(QStringLiteral("XTerm Request Window Color Type %1").arg(type));
        return;
    }
    QByteArray body = QByteArray::number(type) + ';';
    if (type == 4)
        body += QByteArray::number(index) + ';';
    body += QByteArray("rgb:%1/%2/%3")
                .replace("%1", QByteArray::number(c.red(), 16).rightJustified(2, '0'))
                .replace("%2", QByteArray::number(c.green(), 16).rightJustified(2, '0'))
                .replace("%3", QByteArray::number(c.blue(), 16).rightJustified(2, '0'));
    sendReply({"\033]", body, "\033\\"});
}
