// Window title and icon name, the window manipulation sequence, keyboard lights, bell volumes
// and the controls of TerminalEmulator that only leave a note (user-defined keys, printing,
// status lines). Window states and moves are only emitted: the view applies them.

#include "terminal/TerminalEmulator.h"

#include "terminal/DecimalText.h"
#include "terminal/EmulatorHost.h"

#include <QMutexLocker>

namespace {

// Pushes onto a stack created on first use, keeping only the newest entries.
void push(std::unique_ptr<QByteArrayList>& stack, const QByteArray& entry)
{
    if (!stack)
        stack = std::make_unique<QByteArrayList>();
    stack->append(entry);
    // Trimming comes after the append, so the entry just pushed stays and the oldest one at the
    // front goes.
    while (stack->size() > TerminalEmulator::kTitleStackDepth)
        stack->removeFirst();
}

// Takes the newest entry. When nothing was ever pushed or the stack is used up it returns false
// and leaves entry untouched, so callers must test the result before using entry.
bool pop(std::unique_ptr<QByteArrayList>& stack, QByteArray& entry)
{
    if (!stack || stack->isEmpty())
        return false;
    entry = stack->takeLast();
    return true;
}

} // namespace

void TerminalEmulator::setWindowTitle(const QByteArray& name)
{
    {
        // The inner block releases titleLock before the host is told. A host that answers the
        // notification by calling windowTitle() would otherwise ask for a lock this thread still
        // holds.
        QMutexLocker locker(&titleLock);
        title = name;
    }
    if (host)
        host->windowTitleChanged(QString::fromUtf8(name));
}

// Stores the name without telling the host; it is seen only through windowIcon(), a report or the
// icon stack.
void TerminalEmulator::setWindowIcon(const QByteArray& name)
{
    QMutexLocker locker(&titleLock);
    iconName = name;
}

void TerminalEmulator::setWindowIconAndTitle(const QByteArray& name)
{
    // Both setters take titleLock themselves, so it must not be held here.
    setWindowIcon(name);
    setWindowTitle(name);
}

QString TerminalEmulator::windowTitle() const
{
    QMutexLocker locker(&titleLock);
    return QString::fromUtf8(title);
}

QString TerminalEmulator::windowIcon() const
{
    QMutexLocker locker(&titleLock);
    return QString::fromUtf8(iconName);
}

void TerminalEmulator::setWindowSize(int rows, int columns)
{
    // Small or negative sizes are raised to a floor of 2 rows and 1 column: 0 by 0 becomes 2 by 1,
    // while 3 by 80 passes unchanged.
    resize(rows < 3 ? 2 : rows, columns < 2 ? 1 : columns);
}

void TerminalEmulator::setWindowAttributes(const QByteArray& attributes)
{
    const std::vector<int> p = parseNumberList(attributes);
    const size_t n = p.size();
    TerminalScreen* const s = currentScreen;
    // Sets the cursor again to the position it already has, after a resize. It goes through
    // currentScreen at the time of the call rather than through s.
    auto reclampCursor = [this] { currentScreen->setCursorPosition(currentScreen->cursorRow, currentScreen->cursorColumn); };
    // Without parameters the height goes to 24 rows and the width stays.
    if (n == 0) {
        resize(24, s->columns());
        reclampCursor();
        return;
    }
    const int first = p[0];
    // From 24 up the first parameter is a height in lines, not an operation. 36 gives 36 rows at
    // the present width; a height outside the list, such as 30, is dropped without a note.
    if (first >= 24) {
        if (first == 24 || first == 25 || first == 36 || first == 48 || first == 72 || first == 144) {
            resize(first, s->columns());
            reclampCursor();
        }
        return;
    }
    auto state = [this](int value) {
        if (host)
            host->setWindowState(value);
    };
    bool handled = true;
    switch (first) {
    case 1: state(6); break;
    case 2: state(5); break;
    case 3:
        // handled depends on the parameter count alone, so a well-formed move without a host is
        // dropped silently. The order is x, then y.
        if (n == 3 && host)
            host->moveWindow(QPoint(p[1], p[2]));
        handled = n == 3;
        break;
    case 5: state(7); break;
    case 6: state(1); break;
    case 8:
        // Rows come before columns here. With a zero or negative value, as in 8;0;80, nothing is
        // resized, yet the request still counts as handled.
        if (n == 3 && p[1] >= 1 && p[2] >= 1)
            resize(p[1], p[2]); // clamped to the screen's limits
        handled = n == 3;
        break;
    case 9: {
        static const int states[] = {6, 4, 2, 3};
        // The range check keeps the index inside the table: 9;1 emits state 4, while 9;7 emits
        // nothing and leaves no note.
        if (n == 2 && p[1] >= 0 && p[1] <= 3)
            state(states[p[1]]);
        handled = n == 2;
        break;
    }
    case 10: {
        static const int states[] = {6, 0, 8};
        if (n == 2 && p[1] >= 0 && p[1] <= 2)
            state(states[p[1]]);
        handled = n == 2;
        break;
    }
    case 11: {
        // Without a host or a parent widget the answer is 1, not minimised, so the program asking
        // still gets a reply.
        const bool minimised = host && host->hasParentWidget() && host->parentMinimised();
        sendReply({"\033[", minimised ? "2" : "1", "t"});
        break;
    }
    case 13: {
        const QPoint at = host && host->hasParentWidget() ? host->parentGlobalPosition() : QPoint();
        sendReply({"\033[", "3;" + decimal(at.x()) + ';' + decimal(at.y()), "t"});
        break;
    }
    case 14: {
        // The text area, the screen's cells, as xterm reports it: programs divide it by the rows
        // and columns to learn a cell's size, which the window around the view would spoil.
        const QSizeF cell = host && host->hasParentWidget() ? host->cellSize() : QSizeF();
        const TerminalScreen& screen = *currentScreen;
        // The cell size is fractional, so rounding waits until after the multiplication: 24 rows
        // of 17.5 make 420, where rounding the cell first would give 432. An empty cell size
        // reports 0.
        const int height = cell.isEmpty() ? 0 : qRound(cell.height() * screen.rows());
        const int width = cell.isEmpty() ? 0 : qRound(cell.width() * screen.columns());
        sendReply({"\033[", "4;" + decimal(height) + ';' + decimal(width), "t"});
        break;
    }
    case 15: {
        const QSize size = host ? host->primaryScreenSize() : QSize(0, 0);
        sendReply({"\033[", "5;" + decimal(size.height()) + ';' + decimal(size.width()), "t"});
        break;
    }
    // Rows then columns, the order operation 8 takes, so a program can send these numbers back to
    // restore the size.
    case 18: sendReply({"\033[", "8;" + decimal(s->rows()) + ';' + decimal(s->columns()), "t"}); break;
    case 20:
    case 21: {
        // The answer arrives as if typed, so a title the host chose could run as a command
        // line: it stays empty unless the user allowed title reports.
        QByteArray text;
        // The lock covers only the copy; the reply goes out after it is released, and goes out
        // even when text is empty.
        if (titleReportAllowed) {
            QMutexLocker locker(&titleLock);
            text = first == 20 ? iconName : title;
        }
        sendReply({"\033]", first == 20 ? "L" : "l", text, "\033\\"});
        break;
    }
    case 22:
        // A second parameter of 0 saves both names, 1 the icon name and 2 the title. Other values
        // save nothing but count as handled; a missing one is noted as unsupported.
        if (n >= 2) {
            if (p[1] == 0 || p[1] == 1) {
                QMutexLocker locker(&titleLock);
                push(iconStack, iconName);
            }
            if (p[1] == 0 || p[1] == 2) {
                QMutexLocker locker(&titleLock);
                push(titleStack, title);
            }
        }
        handled = n >= 2;
        break;
    case 23:
        if (n >= 2) {
            QByteArray entry;
            // The parameter is tested before pop() runs, so 23;2 leaves the icon stack alone.
            // titleLock is not held here because the setters take it. A failed pop skips its
            // setter, so an icon name left in entry cannot become the title.
            if ((p[1] == 0 || p[1] == 1) && pop(iconStack, entry))
                setWindowIcon(entry);
            if ((p[1] == 0 || p[1] == 2) && pop(titleStack, entry))
                setWindowTitle(entry);
        }
        handled = n >= 2;
        break;
    default: handled = false; break;
    }
    if (!handled)
        notSupported(QStringLiteral("XTerm Set Window Attributes %1").arg(QString::fromLatin1(attributes)));
}

void TerminalEmulator::loadLeds(const QByteArray& types)
{
    // The lights are kept here; no synthetic key presses reach the keyboard.
    for (int n : parseNumberList(types)) {
        // Parameters apply from left to right, so order matters: 0;2 leaves only the second light
        // on, while 2;0 leaves none. 21 to 23 switch off the lights that 1 to 3 switch on, and
        // other numbers are ignored.
        if (n == 0)
            leds = {};
        else if (n >= 1 && n <= 3)
            leds[size_t(n - 1)] = true;
        else if (n >= 21 && n <= 23)
            leds[size_t(n - 21)] = false;
    }
}

void TerminalEmulator::setUserDefinedKeys(int, int, int, const QByteArray&)
{
    notSupported(QStringLiteral("Set User Defined Keys"));
}

void TerminalEmulator::mediaCopy(int action)
{
    // Only 4 and 5 change state, by clearing or setting the mode flag; the other actions just
    // leave a note.
    switch (action) {
    case 4: setModeFlag(PrinterController, false); break;
    case 5: setModeFlag(PrinterController, true); break;
    case 0: notSupported(QStringLiteral("Media Copy: Print Page")); break;
    case 6:
    case 7: notSupported(QStringLiteral("Media Copy: Locator Controller Mode")); break;
    default: notSupported(QStringLiteral("Media Copy Type %1").arg(action)); break;
    }
}

void TerminalEmulator::mediaCopyDec(int action)
{
    // The same 4 and 5 as in mediaCopy(), but acting on AutoPrint, so the two flags change
    // independently.
    switch (action) {
    case 4: setModeFlag(AutoPrint, false); break;
    case 5: setModeFlag(AutoPrint, true); break;
    case 1: notSupported(QStringLiteral("Media Copy: Print Cursor Line")); break;
    case 8:
    case 9: notSupported(QStringLiteral("Media Copy: Printer To Host")); break;
    case 10: notSupported(QStringLiteral("Media Copy: Print Composed Main Display")); break;
    case 11: notSupported(QStringLiteral("Media Copy: Print All Pages")); break;
    case 18:
    case 19: notSupported(QStringLiteral("Media Copy: Printer To Active Host Session")); break;
    default: notSupported(QStringLiteral("Media Copy Type %1").arg(action)); break;
    }
}

void TerminalEmulator::selectActiveStatusDisplay(int type)
{
    // The chosen type is recorded under the control's own final characters, even though the
    // display itself is noted as unsupported.
    recordSetting("$}", decimal(type));
    notSupported(QStringLiteral("Select Active Status Display (DECSASD)"));
}

void TerminalEmulator::selectStatusLineType(int type)
{
    recordSetting("$~", decimal(type));
    notSupported(QStringLiteral("Select Status Line Type (DECSSDT)"));
}

void TerminalEmulator::setXtermTerminfoData(const QByteArray& name)
{
    notSupported(QStringLiteral("XTerm Set Termcap/Terminfo String %1").arg(QString::fromLatin1(name)));
}
