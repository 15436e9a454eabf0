#include "terminal/KeyEncoder.h"

#include "services/Key.h"

#include <QTextCodec>

namespace {

constexpr char Esc = '\x1b';

// The final byte of a keypad key's application sequence (ESC O x), 0 for other keys.
char keypadFinal(int key)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return char('p' + (key - Qt::Key_0));
    switch (key) {
    case Qt::Key_Enter:
    case Qt::Key_Return: return 'M';
    case Qt::Key_Minus: return 'm';
    case Qt::Key_Comma: return 'l';
    case Qt::Key_Period: return 'n';
    case Qt::Key_Plus: return 'k';
    case Qt::Key_Asterisk: return 'j';
    case Qt::Key_Slash: return 'o';
    case Qt::Key_Equal: return 'X';
    default: return 0;
    }
}

// The byte Ctrl makes of a key, as xterm sends it (modifyOtherKeys 0): the X library's control
// mapping of the key's character, plus '?' as DEL. Qt's codes for these keys are their ASCII
// characters (upper-case for letters). -1 when Ctrl leaves the key's character as it is
// (Ctrl+minus types a minus).
int controlCode(int key)
{
    if ((key >= '@' && key < 0x7f) || key == ' ')
        return key & 0x1f;
    switch (key) {
    case '2': return 0;
    case '3': case '4': case '5': case '6': case '7': return key - '3' + 0x1b;
    case '8': case '?': return 0x7f;
    case '/': return 0x1f;
    default: return -1;
    }
}

// Whether text begins with a printable character, one outside the basic plane (an emoji, two
// UTF-16 units) included.
bool startsPrintable(const QString& text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::isPrint(QChar::surrogateToUcs4(first, text.at(1)));
    return first.isPrint();
}

QByteArray encodeText(const QString& text, QTextCodec* codec)
{
    return codec != nullptr ? codec->fromUnicode(text) : text.toUtf8();
}

// The bytes the terminal definition names for the key with exactly these modifiers, in the
// application map first while cursor keys are in application mode; empty when it names none.
QByteArray definitionKey(int key, Qt::KeyboardModifiers modifiers, const KeyEncoderState& state)
{
    const int code = keyCodeOf(key | int(modifiers));
    if (code == 0)
        return QByteArray();
    if (state.cursorKeysApplication && state.applicationKeys != nullptr) {
        const auto found = state.applicationKeys->constFind(code);
        if (found != state.applicationKeys->cend())
            return found.value();
    }
    if (state.normalKeys != nullptr) {
        const auto found = state.normalKeys->constFind(code);
        if (found != state.normalKeys->cend())
            return found.value();
    }
    return QByteArray();
}

// The bytes of the key without Alt; empty when it has none.
QByteArray encodeBase(int key, Qt::KeyboardModifiers modifiers, const QString& text, const KeyEncoderState& state)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;

    if ((modifiers & Qt::KeypadModifier) && state.keypadApplication && !ctrl) {
        if (const char final = keypadFinal(key))
            return QByteArray(1, Esc) + (state.vt52 ? '?' : 'O') + final;
    }

    switch (key) {
    case Qt::Key_Backspace:
        return QByteArray(1, state.backspaceAsDelete != ctrl ? '\x7f' : '\b');
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return state.newLine ? QByteArray("\r\n") : QByteArray("\r");
    case Qt::Key_Tab:
        return shift ? QByteArray("\x1b[Z") : QByteArray("\t");
    case Qt::Key_Backtab:
        return QByteArray("\x1b[Z");
    case Qt::Key_Escape:
        return QByteArray(1, Esc);
    default:
        break;
    }

    // Keys the terminal definition names, looked up with their modifiers (Shift+F5) and then
    // without Shift, in the application map first while cursor keys are in application mode.
    const Qt::KeyboardModifiers named = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
    for (Qt::KeyboardModifiers with : {named, Qt::KeyboardModifiers(named & ~Qt::ShiftModifier)}) {
        const QByteArray bytes = definitionKey(key, with, state);
        if (!bytes.isEmpty())
            return bytes;
    }

    // Ctrl with Alt is AltGr on many layouts: what it types is text.
    const bool alt = modifiers & Qt::AltModifier;
    if (ctrl && !alt) {
        const int control = controlCode(key);
        if (control >= 0)
            return QByteArray(1, char(control));
    }
    if (!text.isEmpty() && !text.at(0).isNull()) {
        // Ctrl+letter arrives with the control already in the text on some platforms.
        if (text.size() == 1 && text.at(0).unicode() < 0x20 && !ctrl)
            return QByteArray(1, char(text.at(0).unicode()));
        if (startsPrintable(text))
            return encodeText(text, state.codec);
    }
    // A key Ctrl does not change, given without its text: its own character.
    if (ctrl && key > ' ' && key < 0x7f)
        return QByteArray(1, char(key));
    return QByteArray();
}

} // namespace

QByteArray encodeKeyPress(const KeyPress& press, const KeyEncoderState& state)
{
    if (state.keyboardLocked)
        return QByteArray();
    switch (press.key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return QByteArray();
    case 0:
        // A character the keyboard has no key code for (an emoji from a picker or a compose
        // sequence) comes as its text alone.
        return startsPrintable(press.text) ? encodeText(press.text, state.codec) : QByteArray();
    default:
        break;
    }
    const bool alt = press.modifiers & Qt::AltModifier;
    // Ctrl+Alt typing text is AltGr, unless the text is the key's own letter: X11 gives Ctrl+Alt+T
    // the text "t", and that chord is ESC and Ctrl+T, as xterm sends it.
    const bool ownLetter = press.key >= Qt::Key_A && press.key <= Qt::Key_Z && press.text.size() == 1
        && press.text.at(0).toUpper().unicode() == press.key;
    const bool altGr = alt && (press.modifiers & Qt::ControlModifier) && startsPrintable(press.text) && !ownLetter;
    if (!alt || altGr)
        return encodeBase(press.key, altGr ? press.modifiers & ~(Qt::ControlModifier | Qt::AltModifier) : press.modifiers,
                          press.text, state);
    // A definition may name the key with Alt (xterm's modified keys, CSI 1;3A); otherwise Alt
    // sends the key's own bytes after ESC. Qt gives no text for Alt+letter on some platforms,
    // so a letter key stands for its lower-case letter then.
    const Qt::KeyboardModifiers named
        = press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QByteArray withAlt = definitionKey(press.key, named, state);
    if (!withAlt.isEmpty())
        return withAlt;
    QString text = press.text;
    if (text.isEmpty() && press.key >= Qt::Key_A && press.key <= Qt::Key_Z)
        text = QString(QChar('a' + (press.key - Qt::Key_A)));
    const QByteArray base = encodeBase(press.key, press.modifiers & ~Qt::AltModifier, text, state);
    return base.isEmpty() ? base : QByteArray(1, Esc) + base;
}
