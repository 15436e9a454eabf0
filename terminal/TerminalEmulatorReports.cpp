// The replies of TerminalEmulator to the host's requests: device attributes and status, the
// cursor position, settings, presentation state, checksums, extents, terminal parameters and
// capability queries, and the two restore functions that read presentation state back.
// Replies carry only their fixed formats, built with 7-bit introducers.

#include "terminal/TerminalEmulator.h"

#include "services/SuperKeymap.h"
#include "terminal/DecimalText.h"
#include "terminal/EmulatorHost.h"
#include "terminal/TerminalCharsets.h"

#include <vector>

namespace {

// Termcap name, terminfo name and the key text of every key capability; the first match wins.
struct KeyCapability
{
    QByteArray termcap;
    QByteArray terminfo;
    QString key;
};

// Built at the first call and shared from then on. The references that terminfoValue takes into it
// stay valid, as it is never changed.
const std::vector<KeyCapability>& keyCapabilities()
{
    static const std::vector<KeyCapability> table = [] {
        std::vector<KeyCapability> t;
        const char* const prefixes[] = {"", "Shift+", "Ctrl+", "Ctrl+Shift+", "Alt+", "Alt+Shift+"};
        // Twelve keys per modifier prefix, so 63 entries end at Alt+Shift+F3. Entry 25 has (25 -
        // 1) / 12 = 2 for Ctrl and remainder 0 for F1: kf25 is <Ctrl+F1>, with the termcap name F
        // and 'A' + 5, "FF".
        for (int f = 1; f <= 63; ++f) {
            QByteArray termcap;
            if (f <= 9)
                termcap = "k" + decimal(f);
            else if (f == 10)
                termcap = "k;";
            else if (f <= 19)
                termcap = "F" + decimal(f - 10);
            else if (f <= 45)
                termcap = QByteArray("F") + char('A' + f - 20);
            else
                termcap = QByteArray("F") + char('a' + f - 46);
            const QString key = QStringLiteral("<%1F%2>").arg(QLatin1String(prefixes[(f - 1) / 12])).arg((f - 1) % 12 + 1);
            t.push_back({termcap, "kf" + decimal(f), key});
        }
        // Names differ by case alone in places, as kd and kD do, so the lookup must stay
        // case-sensitive. Several names may lead to the same key.
        const char* const rows[][3] = {
            {"K1", "ka1", "<Num+7>"},        {"K2", "kb2", "<Num+5>"},        {"K3", "ka3", "<Num+9>"},
            {"K4", "kc1", "<Num+1>"},        {"K5", "kc3", "<Num+3>"},        {"kb", "kbs", "<Backspace>"},
            {"kB", "kcbt", "<Shift+Tab>"},   {"kd", "kcud1", "<Down>"},       {"kD", "kdch1", "<Del>"},
            {"kF", "kind", "<Shift+Down>"},  {"kh", "khome", "<Home>"},       {"kI", "kich1", "<Ins>"},
            {"kl", "kcub1", "<Left>"},       {"kN", "knp", "<PgDown>"},       {"kP", "kpp", "<PgUp>"},
            {"kR", "kri", "<Shift+Up>"},     {"kr", "kcuf1", "<Right>"},      {"ku", "kcuu1", "<Up>"},
            {"#2", "kHOM", "<Shift+Home>"},  {"#4", "kLFT", "<Shift+Left>"},  {"#6", "kSLT", "<Shift+End>"},
            {"%c", "kNXT", "<Shift+PgDown>"}, {"%e", "kPRV", "<Shift+PgUp>"}, {"%i", "kRIT", "<Shift+Right>"},
            {"*0", "kFND", "<Shift+Home>"},  {"*6", "kslt", "<End>"},         {"*7", "kEND", "<Shift+End>"},
            {"@0", "kfnd", "<Home>"},        {"@7", "kend", "<End>"},
        };
        for (const auto& row : rows)
            t.push_back({row[0], row[1], QString::fromLatin1(row[2])});
        return t;
    }();
    return table;
}

} // namespace

void TerminalEmulator::setKeyMaps(const QHash<int, QByteArray>& normal, const QHash<int, QByteArray>& keypad)
{
    // Both maps are replaced whole and looked up by key code in terminfoValue, which answers from
    // whatever was set last.
    normalKeys = normal;
    keypadKeys = keypad;
}

void TerminalEmulator::reportDeviceAttributes(int index)
{
    if (index < deviceAttributes.size())
        sendReply({deviceAttributes[index]});
}

// The cursor as reports give it: 1-based, relative to the margins in origin mode.
std::pair<int, int> TerminalEmulator::reportedCursor() const
{
    const TerminalScreen& s = *currentScreen;
    // With an origin at row 5, a cursor on row 7 is reported as 3.
    return {s.cursorRow + 1 - originTop(), s.cursorColumn + 1 - originLeft()};
}

void TerminalEmulator::reportDeviceStatus(const QByteArray& types)
{
    const std::vector<int> list = parseNumberList(types);
    // Only the first number is answered; an empty list counts as type 0, which is not supported.
    const int type = list.empty() ? 0 : list.front();
    if (type == 5) {
        sendReply({"\033[", "0", "n"});
    } else if (type == 6) {
        const auto [row, column] = reportedCursor();
        sendReply({"\033[", decimal(row) + ';' + decimal(column), "R"});
    } else {
        notSupported(QStringLiteral("Report Device Status %1").arg(type));
    }
}

void TerminalEmulator::reportDecDeviceStatus(const QByteArray& types)
{
    const std::vector<int> list = parseNumberList(types);
    const int type = list.empty() ? 0 : list.front();
    // Some types exist only from a certain conformance level on. Below it the body stays empty and
    // no reply goes out, while an unknown type is announced as unsupported.
    const int level = effectiveConformanceLevel();
    QByteArray body;
    switch (type) {
    // The same position as the plain report, with the page added, counted from 1.
    case 6: {
        const auto [row, column] = reportedCursor();
        sendReply({"\033[", "?", decimal(row) + ';' + decimal(column) + ';' + decimal(page_ + 1), "R"});
        return;
    }
    case 15:
        if (level >= 2)
            body = "13";
        break;
    case 25:
        if (level >= 2)
            body = mode(UdkLocked) ? "21" : "20";
        break;
    case 26:
        if (level >= 2)
            body = level < 4 ? "27;1" : "27;1;0;0";
        break;
    case 53:
    case 55:
        if (level >= 3)
            body = "50";
        break;
    case 56:
        if (level >= 3)
            body = "57;1";
        break;
    case 62: sendReply({"\033[", "0", "*{"}); return;
    case 63:
        // The second number is the request's identifier and is echoed in the reply; without it
        // there is nothing to answer.
        if (list.size() >= 2)
            sendReply({"\033P", decimal(list[1]) + "!~0000", "\033\\"});
        return;
    case 75: body = "70"; break;
    case 85: body = "83"; break;
    default: notSupported(QStringLiteral("Report DEC Device Status %1").arg(type)); return;
    }
    if (!body.isEmpty())
        sendReply({"\033[", "?", body, "n"});
}

void TerminalEmulator::reportTerminalParameters(int type)
{
    // The reply's first number is the request's plus 2, so the host can tell which of the two
    // forms is answered.
    if (type == 0 || type == 1)
        sendReply({"\033[", decimal(type + 2) + ";1;1;120;120;1;0x"});
}

void TerminalEmulator::requestDisplayedExtent()
{
    const TerminalScreen& s = *currentScreen;
    sendReply({"\033[", decimal(s.rows()) + ';' + decimal(s.columns()) + ";1;1;1\"w"});
}

void TerminalEmulator::requestChecksumOfRectangularArea(int pid, const QByteArray& area)
{
    // The page comes first and the rest is the area: "1;2;3;4;5" is page 1 with area "2;3;4;5".
    // With no separator the area is empty, which parseArea turns into the whole screen.
    const int split = area.indexOf(';');
    const QByteArray pageField = split < 0 ? area : area.left(split);
    bool ok = false;
    // A page number above 1 gets no reply; an unreadable one is taken as the current page.
    if (pageField.trimmed().toInt(&ok) > 1 && ok)
        return;
    CellRect rect = parseArea(split < 0 ? QByteArray() : area.mid(split + 1));
    // Explicit zeros and reversed edges are refused here, before any cell is collected.
    if (rect.top < 0 || rect.left < 0 || rect.right < rect.left || rect.bottom < rect.top)
        return;
    using namespace TerminalAttribute;
    const TerminalScreen& s = *currentScreen;
    uint16_t sum = 0;
    for (auto [r, c] : s.collectCells(rect, TerminalScreen::Extent::ScreenSetting)) {
        const TerminalLine& line = s.line(r);
        const TerminalCell& cell = line.cells[size_t(c)];
        const uint16_t unit = line.units[size_t(c)];
        // A surrogate pair counts as the low 16 bits of its code point. The factor 1024 and the
        // 9216 are the UTF-16 formula modulo 65536: D83D and DE00 give F600, for U+1F600. The sum
        // itself wraps the same way.
        sum += cell.secondUnit ? uint16_t(unit * 1024 + cell.secondUnit + 9216) : unit;
        if (cell.attribute & Underline)
            sum += 16;
        if (cell.attribute & Inverse)
            sum += 32;
        if (cell.attribute & Blink)
            sum += 64;
        if (cell.attribute & Bold)
            sum += 128;
    }
    // The reply is the negated sum in 16 bits. A single bold A gives 65 + 128 = 193 and so FF3F;
    // padding keeps short results at four digits.
    const uint16_t checksum = uint16_t(-sum);
    sendReply({"\033P", decimal(pid) + "!~" + QByteArray::number(checksum, 16).toUpper().rightJustified(4, '0'),
               "\033\\"});
}

void TerminalEmulator::requestPresentationStateReport(int type)
{
    const TerminalScreen& s = *currentScreen;
    QByteArray body;
    if (type == 1) {
        using namespace TerminalAttribute;
        const uint64_t a = s.attribute;
        // Adding 0x40 makes the bits a printable character: bold and inverse give 0x49, "I".
        // restorePresentationState reads the low bits back.
        const char rendition = char(0x40 | (a & Bold ? 1 : 0) | (a & Underline ? 2 : 0) | (a & Blink ? 4 : 0)
                                    | (a & Inverse ? 8 : 0));
        const char attributes = s.hasFlag(TerminalScreen::Erasable) ? 0x41 : 0x40;
        const int single = s.shift & TerminalScreen::SingleShiftMask;
        const char flags = char(0x40 | (s.hasFlag(TerminalScreen::OriginMode) ? 1 : 0)
                                | (single == TerminalScreen::SingleShiftTwo ? 2 : 0)
                                | (single == TerminalScreen::SingleShiftThree ? 4 : 0)
                                | (s.hasFlag(TerminalScreen::AutoWrap) ? 8 : 0));
        char size = 0x40;
        QByteArray designators;
        for (int g = 0; g < 4; ++g) {
            // Bit g says that set g has 96 characters. The designator needs it when read back, as
            // lookup takes the size along with the name.
            if (TerminalCharsets::is96(s.charsets[g]))
                size = char(size | (1 << g));
            designators += TerminalCharsets::designator(s.charsets[g]);
        }
        body = decimal(s.cursorRow + 1) + ';' + decimal(s.cursorColumn + 1) + ';' + decimal(page_ + 1) + ';'
            + rendition + ';' + attributes + ';' + flags + ';' + decimal(s.shift & TerminalScreen::GlMask) + ';'
            + decimal((s.shift & TerminalScreen::GrMask) >> TerminalScreen::GrShift) + ';' + size + ';' + designators;
    } else if (type == 2) {
        QByteArrayList stops;
        // Column 0 is left out because restorePresentationState sets a stop there anyway. The
        // numbers are indexes into tabStops, which is how they are read back.
        for (int c = 1; c < s.columns() && c < int(s.tabStops.size()); ++c) {
            if (s.tabStops[size_t(c)])
                stops << decimal(c);
        }
        body = stops.join('/');
    } else {
        return;
    }
    sendReply({"\033P", decimal(type) + "$u", body, "\033\\"});
}

void TerminalEmulator::restorePresentationState(int type, const QByteArray& state)
{
    TerminalScreen& s = *currentScreen;
    if (type == 2) {
        // The report describes all stops, so the old ones go first. Fields that are unreadable or
        // beyond the stored columns are skipped.
        std::fill(s.tabStops.begin(), s.tabStops.end(), false);
        if (!s.tabStops.empty())
            s.tabStops[0] = true;
        for (const QByteArray& field : state.split('/')) {
            bool ok = false;
            const int c = field.toInt(&ok);
            if (ok && c >= 0 && c < int(s.tabStops.size()))
                s.tabStops[size_t(c)] = true;
        }
        return;
    }
    if (type != 1)
        return;
    const QList<QByteArray> fields = state.split(';');
    auto field = [&](int i) { return i < fields.size() ? fields[i] : QByteArray(); };
    // Needs a field that is not empty; the check at the top of the loop guarantees it.
    auto character = [&](int i) { return uint8_t(field(i).at(0)); };
    int column = s.cursorColumn;
    // Fields are applied in order and the first empty one ends the restore, leaving everything
    // after it as it was.
    for (int i = 0; i < 9; ++i) {
        if (field(i).isEmpty())
            break;
        bool ok = false;
        const int n = field(i).toInt(&ok);
        switch (i) {
        case 0:
            if (ok)
                s.setCursorPosition(n - 1, column);
            break;
        case 1:
            if (ok) {
                column = n - 1;
                s.setCursorPosition(s.cursorRow, column);
            }
            break;
        case 2:
            if (ok)
                movePagePositionAbsolute(n);
            break;
        case 3: {
            using namespace TerminalAttribute;
            const uint8_t r = character(i);
            // The four bits the report carries are replaced; colours and other attributes stay.
            uint64_t a = s.attribute & ~(Bold | Underline | Blink | Inverse);
            a |= (r & 1 ? Bold : 0) | (r & 2 ? Underline : 0) | (r & 4 ? Blink : 0) | (r & 8 ? Inverse : 0);
            s.setAttribute(a);
            break;
        }
        case 4: s.setFlag(TerminalScreen::Erasable, character(i) & 1); break;
        case 5: {
            const uint8_t f = character(i);
            s.setFlag(TerminalScreen::AutoWrap, f & 8);
            // Cleared first, so that at most one single shift is pending; if both bits are set,
            // the one for G3 wins.
            s.shift &= ~TerminalScreen::SingleShiftMask;
            if (f & 4)
                s.shift |= TerminalScreen::SingleShiftThree;
            else if (f & 2)
                s.shift |= TerminalScreen::SingleShiftTwo;
            s.setFlag(TerminalScreen::OriginMode, f & 1);
            break;
        }
        case 6:
            if (ok && n >= 0 && n <= 3)
                setGl(n);
            break;
        case 7:
            if (ok && n >= 0 && n <= 3)
                setGr(n);
            break;
        case 8: {
            const uint8_t size = character(i);
            // Size and designators are used together, which is why the loop stops at this field
            // and reads the next one here.
            const QByteArray designators = field(i + 1);
            int at = 0;
            for (int g = 0; g < 4 && at < designators.size(); ++g) {
                // Designators stand side by side without separators, and one starting with % is
                // two characters long: "B%5AA" splits into B, %5, A and A.
                const int length = designators[at] == '%' ? 2 : 1;
                const bool wide = size & (1 << g);
                const Orsk::Charset set = TerminalCharsets::lookup(designators.mid(at, length), wide);
                at += length;
                // An unknown designator leaves its set unchanged, but its characters are still
                // consumed so that the next ones line up. G0 cannot hold a 96-character set.
                if (set != Orsk::CharsetUnknown && !(g == 0 && wide))
                    s.charsets[g] = set;
            }
            break;
        }
        default: break;
        }
    }
}

void TerminalEmulator::requestSelectionOrSetting(const QByteArray& type)
{
    const int level = effectiveConformanceLevel();
    if (type == "\"p" && level < 2)
        return;
    const TerminalScreen& s = *currentScreen;
    // The rendition is answered as it stands, not as the last SGR sequence spelt it: several
    // sequences build it up.
    QByteArray value = type == "m" ? currentRendition() : setting(type);
    // A value from setting() takes precedence; only when there is none is the answer built from
    // the present state.
    if (value.isEmpty()) {
        // Rows, columns and margins are given from 1, so full margins on 24 rows answer "1;24".
        // Level 4 with 7-bit controls answers "64;1", and cursor style 0, the default, is given as
        // 1.
        if (type == "*x")
            value = s.hasFlag(TerminalScreen::RectangleExtent) ? "1" : "0";
        else if (type == "\"q")
            value = s.hasFlag(TerminalScreen::Erasable) ? "0" : "1";
        else if (type == "\"p")
            value = decimal(level + 60) + ';' + (mode(EightBitControls) ? "0" : "1");
        else if (type == "$|")
            value = decimal(s.columns());
        else if (type == " q")
            value = decimal(s.cursorStyle == 0 ? 1 : s.cursorStyle);
        else if (type == "t" || type == "*|")
            value = decimal(s.rows());
        else if (type == "s" && level > 3)
            value = decimal(s.marginLeft() + 1) + ';' + decimal(s.marginRight() + 1);
        else if (type == " u")
            value = mode(MarginBell) ? "1" : "0";
        else if (type == "r")
            value = decimal(s.marginTop() + 1) + ';' + decimal(s.marginBottom() + 1);
        else if (type == " t")
            value = mode(WarningBell) ? "1" : "0";
    }
    // Still empty means an unknown request, or margins asked for below level 4. The leading digit
    // tells the host: 0 for a refusal, 1 for a valid answer.
    if (value.isEmpty()) {
        notSupported(QStringLiteral("Request Selection Or Setting (DECRQSS), Final Char %1").arg(QString::fromLatin1(type)));
        sendReply({"\033P", "0$r", type, "\033\\"});
        return;
    }
    sendReply({"\033P", "1$r", value, type, "\033\\"});
}

void TerminalEmulator::requestTerminalStateReport(int type)
{
    // The reply to type 1 has no state in it, and restoreTerminalState in turn applies none.
    if (type != 1)
        return;
    notSupported(QStringLiteral("Request Terminal State Report (DECRQTSR)"));
    sendReply({"\033P", "1$s", "\033\\"});
}

void TerminalEmulator::requestUserPreferredSupplementalSet()
{
    // The leading digit is the size of the set named after it: 0 for 94 characters, 1 for 96.
    if (currentScreen->userSupplemental == Orsk::DecSupplemental)
        sendReply({"\033P", "0!u%5", "\033\\"});
    else
        sendReply({"\033P", "1!uA", "\033\\"});
}

QByteArray TerminalEmulator::terminfoValue(const QByteArray& name) const
{
    if (name == "Co")
        return "256";
    if (name == "TN")
        return "xterm";
    for (const KeyCapability& row : keyCapabilities()) {
        if (row.termcap != name && row.terminfo != name)
            continue;
        // A key name must come out as exactly one code, since the maps hold one entry per code.
        const KeyCodes codes = parseKeySequence(row.key, false);
        if (codes.size() != 1)
            return QByteArray();
        const int code = int(codes[0]);
        QByteArray value = normalKeys.value(code);
        // The keypad map is asked only for Num keys that have no text in the normal map.
        if (value.isEmpty() && row.key.contains(QLatin1String("Num")))
            value = keypadKeys.value(code);
        return value;
    }
    // Empty means unknown name or key without text; the caller treats both as a failure.
    return QByteArray();
}

void TerminalEmulator::requestXtermTerminfoData(const QByteArray& names)
{
    QByteArray body;
    bool failed = names.isEmpty();
    if (!failed) {
        // Names arrive in hex and are echoed as received, with the value in hex too: "436F" is Co,
        // so its part reads "436F=323536". One unknown name fails the whole request, and the parts
        // gathered so far are not sent.
        for (const QByteArray& hexName : names.split(';')) {
            const QByteArray value = terminfoValue(QByteArray::fromHex(hexName));
            if (value.isEmpty()) {
                failed = true;
                break;
            }
            if (!body.isEmpty())
                body += ';';
            body += hexName + '=' + value.toHex();
        }
    }
    if (failed) {
        notSupported(QStringLiteral("XTerm Request Termcap/Terminfo String %1").arg(QString::fromLatin1(names)));
        sendReply({"\033P", "0", "+r", names, "\033\\"});
        return;
    }
    sendReply({"\033P", "1", "+r", body, "\033\\"});
}

void TerminalEmulator::vt52Identify()
{
    sendReply({"\033", "/Z"});
}

void TerminalEmulator::restoreTerminalState(int type, const QByteArray& state)
{
    if (type == 1 && !state.isEmpty())
        notSupported(QStringLiteral("Restore Terminal State (DECRSTS)"));
}

void TerminalEmulator::testConfidence(const QByteArray& types)
{
    notSupported(QStringLiteral("Invoke Confidence Test %1").arg(QString::fromLatin1(types)));
    // No test is run: the request is announced as unsupported and its one effect is the hard
    // reset.
    resetHard();
}
