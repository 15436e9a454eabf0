// The view's mouse and wheel events as input for the host: wheel motion as cursor keys, the
// DEC locator with its filter rectangle, and the mouse tracking modes with their encodings,
// highlight tracking included.

#include "terminal/TerminalEmulator.h"

#include "terminal/DecimalText.h"
#include "terminal/EmulatorHost.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <climits>
#include <cmath>

namespace {

// Bits of locatorFlags, set and cleared one by one. FilterValid says that the four filter bounds
// may be used, and by itself keeps mouse events going to the locator.
enum LocatorFlag { ExplicitOnly = 1, ReportDown = 2, ReportUp = 4, FilterValid = 8 };
enum LocatorUnit { DevicePixels = 1, CharacterCells = 2 };

// 255 cannot be mistaken for a button, whose codes here are 0 to 2 and 64 to 67. Code 3 stands for
// a release and also for motion with no button held, which is reported as 3 + 32 = 35.
constexpr int kNoButton = 255;
constexpr int kRelease = 3;
constexpr int kMotion = 32;

// One button is reported even when several are held: left before middle before right.
int trackedButton(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        return 0;
    if (buttons & Qt::MiddleButton)
        return 1;
    if (buttons & Qt::RightButton)
        return 2;
    return kNoButton;
}

// The meta bit is Alt, as xterm has it (Qt's Meta is the Super key on Linux).
int modifierBits(Qt::KeyboardModifiers modifiers)
{
    // The bits 4, 8 and 16 overlap neither the button codes nor the motion bit 32, so mouseReport
    // can simply OR them together. Shift with Ctrl gives 20.
    return (modifiers & Qt::ShiftModifier ? 4 : 0) | (modifiers & Qt::AltModifier ? 8 : 0)
        | (modifiers & Qt::ControlModifier ? 16 : 0);
}

// The wheel as buttons 4 and 5 (up, down) and 6 and 7 (left, right): codes 64 to 67.
int wheelButton(const QWheelEvent& wheel)
{
    // Negating an inverted delta gives back the direction in which the wheel itself turned. A
    // diagonal turn counts as vertical, and a zero delta as no button.
    const QPoint angle = wheel.inverted() ? -wheel.angleDelta() : wheel.angleDelta();
    if (angle.y() != 0)
        return angle.y() > 0 ? 64 : 65;
    if (angle.x() != 0)
        return angle.x() > 0 ? 66 : 67;
    return kNoButton;
}

// A byte of the default encoding: offsets past 255 cannot be told apart and stop there.
char clampedByte(int value)
{
    return char(std::min(value, 255));
}

QByteArray utf8Characters(std::initializer_list<int> values)
{
    // Each value becomes one character, so positions beyond a single byte still fit: column 200 is
    // sent as 233, which takes two bytes in UTF-8.
    QString text;
    for (int v : values)
        text += QString::fromUcs4(reinterpret_cast<const char32_t*>(&v), 1);
    return text.toUtf8();
}

} // namespace

bool TerminalEmulator::wheelAsCursorKeys(const QWheelEvent& wheel)
{
    QPoint steps = wheel.pixelDelta();
    if (steps.isNull()) {
        const QPoint angle = wheel.angleDelta();
        // Angles come in eighths of a degree, and 15 degrees make a step: 120 gives 15 and one
        // step, -240 gives -30 and two steps the other way, 48 gives 6 and none.
        steps = QPoint(int(std::lround(std::lround(angle.x() / 8.0) / 15.0)),
                       int(std::lround(std::lround(angle.y() / 8.0) / 15.0)));
    }
    if (wheel.inverted())
        steps = -steps;
    auto key = [this](char letter) {
        // VT52 cursor keys are ESC and the letter alone; otherwise the cursor key mode chooses
        // between ESC O and ESC [.
        if (vt52Mode())
            return QByteArray("\033") + letter;
        return QByteArray(cursorKeysApplication() ? "\033O" : "\033[") + letter;
    };
    QByteArray keys;
    const QByteArray vertical = key(steps.y() > 0 ? 'A' : 'B');
    for (int i = 0; i < std::abs(steps.y()); ++i)
        keys += vertical;
    // A positive horizontal delta means left, as in wheelButton, so the negative one gives C,
    // cursor right.
    const QByteArray horizontal = key(steps.x() < 0 ? 'C' : 'D');
    for (int i = 0; i < std::abs(steps.x()); ++i)
        keys += horizontal;
    if (host && !keys.isEmpty())
        host->send(keys, 1);
    return true;
}

void TerminalEmulator::mouseReport(const QMouseEvent* mouse, const QWheelEvent* wheel, int row, int column)
{
    // X10Mouse is left out on purpose: that mode is tested for presses alone and gets no releases,
    // motion or wheel.
    const bool tracking = mode(NormalMouse) || mode(HighlightMouse) || mode(ButtonEventMouse) || mode(AnyEventMouse);
    // A program that tracks the mouse hears the wheel as buttons 4 and 5 on either screen, as
    // xterm has it; cursor keys would move its cursor instead of scrolling.
    if (wheel && !tracking && !allowScrollback()) {
        wheelAsCursorKeys(*wheel);
        return;
    }
    const QPoint globalPoint = mouse ? mouse->globalPos() : wheel ? wheel->globalPosition().toPoint() : QPoint();
    // A negative row or column from the caller means that the cell is not known yet; both are then
    // taken from the host.
    if (row < 0 || column < 0) {
        row = host ? host->rowAt(globalPoint) : -1;
        column = host ? host->columnAt(globalPoint) : -1;
    }

    // The locator goes before the tracking modes and swallows the event even when it reports
    // nothing. Holding Shift, Ctrl or Alt lets the event through to them. The filter is tested too
    // because a one-shot locator may have switched itself off while its rectangle still waits.
    if (mouse && (locatorMode_.load() != 0 || (locatorFlags.load() & FilterValid))
        && !(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // On a release the button is no longer among those held, so it is added back for the
        // report to name it.
        const Qt::MouseButtons buttons = mouse->buttons() | mouse->button();
        const bool on = locatorMode_.load() != 0;
        switch (mouse->type()) {
        case QEvent::MouseButtonPress:
            if (on && (locatorFlags.load() & ReportDown))
                locatorReport(LocatorButtonDown, buttons, globalPoint, row, column);
            break;
        case QEvent::MouseButtonRelease:
            if (on && (locatorFlags.load() & ReportUp))
                locatorReport(LocatorButtonUp, buttons, globalPoint, row, column);
            break;
        case QEvent::MouseMove:
            // leftFilterRectangle drops the rectangle when it answers true, so leaving it is
            // reported once and not at every further move.
            if (leftFilterRectangle(mouse->pos(), row, column))
                locatorReport(LocatorOutside, buttons, globalPoint, row, column);
            break;
        default: break;
        }
        return;
    }

    int button = kNoButton;
    Qt::KeyboardModifiers modifiers;
    if (mouse) {
        // Presses and releases name the button that changed. A move has none, so the held buttons
        // are used.
        button = trackedButton(mouse->button() != Qt::NoButton ? Qt::MouseButtons(mouse->button()) : mouse->buttons());
        modifiers = mouse->modifiers();
    } else if (wheel) {
        button = wheelButton(*wheel);
        modifiers = wheel->modifiers();
    }

    bool press = false;
    bool motion = false;
    bool release = false;
    const QEvent::Type type = mouse ? mouse->type() : QEvent::Wheel;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double-click
        if (!(mode(X10Mouse) || tracking) || button == kNoButton)
            return;
        press = true;
        break;
    case QEvent::Wheel:
        if (!tracking || button == kNoButton)
            return;
        press = true;
        break;
    case QEvent::MouseButtonRelease:
        if (!tracking)
            return;
        // Forgetting the last cell lets the next motion be reported even if it is in the same cell
        // as before.
        lastReportRow = lastReportColumn = -1;
        // Only the SGR form can say which button was released; the others have one code for it.
        if (!mode(SgrMouse) || button == kNoButton)
            button = kRelease;
        release = true;
        // In highlight mode a release is an answer to highlightTracking; with no request pending,
        // nothing is sent.
        if (mode(HighlightMouse) && !highlightState)
            return;
        break;
    case QEvent::MouseMove:
        if (mode(ButtonEventMouse) && button != kNoButton) {
            // the held button is reported
        } else if (mode(AnyEventMouse)) {
            if (button == kNoButton)
                button = kRelease;
        } else {
            return;
        }
        // Qt sends moves by the pixel, the host wants them by the cell: repeats within the cell
        // last reported are dropped.
        if (row == lastReportRow && column == lastReportColumn)
            return;
        motion = true;
        break;
    default: return;
    }

    // Dragging with the left button and Ctrl held gives 0 + 16 + 32 = 48.
    const int code = button | modifierBits(modifiers) | (motion ? kMotion : 0);
    QByteArray body;
    // Asks the event for the button, since the local one may already have become kRelease. A
    // pending highlight request is used up by one left release; other releases take the ordinary
    // form and leave it pending.
    if (mode(HighlightMouse) && highlightState && mouse && mouse->button() == Qt::LeftButton && release) {
        body = highlightBody(row, column);
        highlightState.reset();
    } else {
        body = mouseBody(code, row, column, press || motion);
    }
    sendReply({"\033[", body});
    // Presses do not store their cell, so they never suppress the motion that follows.
    if (motion) {
        lastReportRow = row;
        lastReportColumn = column;
    }
}

// A motion report stays a press in the SGR form: only releases end in the lower-case letter.
QByteArray TerminalEmulator::mouseBody(int code, int row, int column, bool press) const
{
    // If several encodings are on, SGR wins, then UTF-8, then urxvt. A left press at row 4, column
    // 9 counted from 0 gives "<0;10;5M" in SGR, "32;10;5M" in urxvt, and M with the bytes 32, 42
    // and 37 by default.
    if (mode(SgrMouse))
        return '<' + decimal(code) + ';' + decimal(column + 1) + ';' + decimal(row + 1) + (press ? 'M' : 'm');
    if (mode(Utf8Mouse))
        return 'M' + utf8Characters({code + 32, column + 33, row + 33});
    if (mode(UrxvtMouse))
        return decimal(code + 32) + ';' + decimal(column + 1) + ';' + decimal(row + 1) + 'M';
    QByteArray body("M");
    body += clampedByte(code + 32);
    body += clampedByte(column + 33);
    body += clampedByte(row + 33);
    return body;
}

QByteArray TerminalEmulator::highlightBody(int row, int column) const
{
    // Needs a pending request: mouseReport checks highlightState before it calls and resets it
    // afterwards.
    const std::array<int, 4>& h = *highlightState;
    // Keeps the row within the range asked for: with limits 2 and 10, row 15 becomes 10. The inner
    // max is needed because std::clamp is undefined when the upper limit is below the lower one.
    const int r = std::clamp(row, h[2], std::max(h[2], h[3]));
    const bool moved = row != h[0] || column != h[1];
    const char letter = moved ? 'T' : 't';
    if (mode(SgrMouse) || mode(UrxvtMouse)) {
        QByteArrayList fields;
        if (moved) {
            for (int v : {column + 1, r + 1, h[1] + 1, h[0] + 1, column + 1, row + 1})
                fields << decimal(v);
        } else {
            fields << decimal(column + 1) << decimal(row + 1);
        }
        return (mode(SgrMouse) ? "<" : "") + fields.join(';') + letter;
    }
    const std::initializer_list<int> movedValues = {column + 33, r + 33, h[1] + 33, h[0] + 33, column + 33, row + 33};
    const std::initializer_list<int> stillValues = {column + 33, row + 33};
    // Refers to one of the two named lists, whose values live until the function ends.
    const std::initializer_list<int>& values = moved ? movedValues : stillValues;
    if (mode(Utf8Mouse))
        return letter + utf8Characters(values);
    QByteArray body(1, letter);
    for (int v : values)
        body += clampedByte(v);
    return body;
}

void TerminalEmulator::highlightTracking(int type, const QByteArray& area)
{
    // Any earlier request is dropped first, so type 0 or a list without exactly four numbers
    // cancels tracking.
    highlightState.reset();
    const std::vector<int> values = parseNumberList(area);
    if (type == 0 || values.size() != 4)
        return;
    highlightState = std::make_unique<std::array<int, 4>>();
    for (size_t i = 0; i < 4; ++i)
        (*highlightState)[i] = values[i] - 1;
}

// ---- the DEC locator ----

void TerminalEmulator::clearFilterRectangle()
{
    // The bounds and the flag go together; leftFilterRectangle refuses to work if either says
    // there is no rectangle.
    filterTop = filterBottom = filterLeft = filterRight = -1;
    locatorFlags.fetch_and(~FilterValid);
}

void TerminalEmulator::enableLocatorReports(int mode, int unit)
{
    if (mode < 0 || mode > 2 || unit < 0 || unit > 2)
        return;
    locatorMode_ = mode;
    locatorUnit = unit == 0 ? CharacterCells : unit;
    // The bounds depend on the unit just set, so an old rectangle cannot be kept. The choice of
    // button events stays.
    clearFilterRectangle();
}

void TerminalEmulator::selectLocatorEvents(const QByteArray& events)
{
    // Read character by character, so in "1;3" the separator falls to the default case and both
    // events are switched on.
    for (char c : events) {
        switch (c) {
        case '0':
            // Storing instead of OR-ing wipes the button events and the filter flag at once.
            locatorFlags.store(ExplicitOnly);
            clearFilterRectangle();
            break;
        case '1': locatorFlags.fetch_or(ReportDown); break;
        case '2': locatorFlags.fetch_and(~ReportDown); break;
        case '3': locatorFlags.fetch_or(ReportUp); break;
        case '4': locatorFlags.fetch_and(~ReportUp); break;
        default: break;
        }
    }
}

void TerminalEmulator::enableFilterRectangle(const QByteArray& area)
{
    if (locatorMode_.load() == 0) {
        sendReply({"\033[", "0&w"});
        return;
    }
    // The pointer's present place stands in for unreadable fields and is tested against the new
    // rectangle below.
    const QPoint global = host ? host->globalCursorPosition() : QPoint();
    const int row = host ? host->rowAt(global) : -1;
    const int column = host ? host->columnAt(global) : -1;
    const QPoint inView = host ? host->viewPoint(global) : QPoint();
    const bool pixels = locatorUnit.load() == DevicePixels;

    if (area.isEmpty()) {
        // With bounds from 0 to INT_MAX only a negative position lies outside.
        filterTop = 0;
        filterLeft = 0;
        filterBottom = INT_MAX;
        filterRight = INT_MAX;
        locatorFlags.fetch_or(FilterValid);
    } else {
        const QList<QByteArray> fields = area.split(';');
        if (fields.size() == 4) {
            int values[4];
            for (int i = 0; i < 4; ++i) {
                bool ok = false;
                const int n = fields[i].toInt(&ok);
                const bool vertical = i % 2 == 0; // entries 1 and 3
                if (ok)
                    values[i] = n - 1;
                else if (pixels)
                    values[i] = (vertical ? inView.x() : inView.y()) - 1;
                else
                    values[i] = vertical ? row : column;
            }
            filterTop = values[0];
            filterLeft = values[1];
            filterBottom = values[2];
            filterRight = values[3];
            // A negative bound makes the rectangle unusable. With a field count other than four,
            // this block is skipped and the earlier rectangle stays in force.
            if (values[0] >= 0 && values[1] >= 0 && values[2] >= 0 && values[3] >= 0)
                locatorFlags.fetch_or(FilterValid);
            else
                locatorFlags.fetch_and(~FilterValid);
        }
    }
    // A pointer already outside is reported at once instead of at its next move.
    if (leftFilterRectangle(inView, row, column))
        locatorReport(LocatorOutside, host ? host->mouseButtons() : Qt::NoButton, global, row, column);
}

// More than a test: a true answer also removes the rectangle, so each call that gets one must send
// the report. The edges count as inside, and without a valid rectangle the answer is false.
bool TerminalEmulator::leftFilterRectangle(const QPoint& point, int row, int column)
{
    const int top = filterTop, bottom = filterBottom, left = filterLeft, right = filterRight;
    if (!(locatorFlags.load() & FilterValid) || top < 0 || bottom < 0 || left < 0 || right < 0)
        return false;
    if (locatorUnit.load() == DevicePixels) {
        row = point.x();
        column = point.y();
    }
    if (top <= row && row <= bottom && left <= column && column <= right)
        return false;
    clearFilterRectangle();
    return true;
}

void TerminalEmulator::requestLocatorPosition(int)
{
    if (locatorMode_.load() != 0 || (locatorFlags.load() & FilterValid)) {
        locatorReport(LocatorRequest, host ? host->mouseButtons() : Qt::NoButton,
                      host ? host->globalCursorPosition() : QPoint());
    } else {
        sendReply({"\033[", "0&w"});
    }
}

void TerminalEmulator::locatorReport(LocatorEvent kind, Qt::MouseButtons buttons, const QPoint& point, int row,
                                     int column)
{
    int pb = 0;
    if (buttons & Qt::RightButton)
        pb = 1;
    else if (buttons & Qt::MiddleButton)
        pb = 2;
    else if (buttons & Qt::LeftButton)
        pb = 4;
    else if (buttons & Qt::XButton1)
        pb = 8;

    if (row < 0 || column < 0) {
        row = host ? host->rowAt(point) : -1;
        column = host ? host->columnAt(point) : -1;
    }
    // Both fields stay empty when the pointer is off the screen; with no button held on page 0,
    // leaving the filter then reads "10;0;;;0&w".
    QByteArray rowField;
    QByteArray columnField;
    const TerminalScreen& s = *currentScreen;
    if (row >= 0 && column >= 0 && row < s.rows() && column < s.columns()) {
        if (locatorUnit.load() == DevicePixels) {
            const QPoint inView = host ? host->viewPoint(point) : point;
            rowField = decimal(inView.x());
            columnField = decimal(inView.y());
        } else {
            rowField = decimal(row + 1);
            columnField = decimal(column + 1);
        }
    }

    // Down events start at 2 and up events at 3, two apart per button: middle gives 4 and 5, the
    // first extra button 8 and 9. Any other button gives 0, which is answered below as no locator.
    auto buttonCode = [&](int base) {
        if (buttons & Qt::LeftButton)
            return base;
        if (buttons & Qt::MiddleButton)
            return base + 2;
        if (buttons & Qt::RightButton)
            return base + 4;
        if (buttons & Qt::XButton1)
            return base + 6;
        return 0;
    };
    int pe = 0;
    switch (kind) {
    case LocatorRequest: pe = 1; break;
    case LocatorButtonDown: pe = buttonCode(2); break;
    case LocatorButtonUp: pe = buttonCode(3); break;
    case LocatorOutside: pe = 10; break;
    case LocatorNone: break;
    }
    // Mode 2 is good for one report, so it ends here, before either reply is sent.
    if (locatorMode_.load() == 2)
        locatorMode_ = 0;
    if (pe == 0) {
        sendReply({"\033[", "0&w"});
        return;
    }
    sendReply({"\033[", decimal(pe) + ';' + decimal(pb) + ';' + rowField + ';' + columnField + ';' + decimal(page_) + "&w"});
}
