// The bytes a key press sends, against the key maps of a shipped terminal definition.
#include "terminal/KeyEncoder.h"
#include "terminal/TerminalDefinition.h"
#include "support/SourceTree.h"

#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

// The switches of KeyEncoderState that a case can set. A case that passes {} gets normal cursor
// keys, a numeric keypad, 0x7f for Backspace and a lone carriage return for Return.
struct Modes
{
    bool cursorKeysApplication = false;
    bool keypadApplication = false;
    // Runs opposite to DECBKM: true is the mode reset and sends 0x7f, false is the mode set and
    // sends 0x08.
    bool backspaceAsDelete = true;
    bool newLine = false;
    // While this is set, a press is expected to give no bytes, whether it carries text or only a
    // key code.
    bool keyboardLocked = false;
};

// One row of a table: a press made of key, modifiers and text, the modes it happens in, and the
// exact bytes to send. An empty text stands for a press that came without one, and empty expected
// bytes mean that nothing is sent.
struct EncoderCase
{
    const char* name;
    KeyPress press;
    Modes modes;
    QByteArray expected;
};

// Lets the tests encode a press against the shipped definitions without a window or an emulator.
// The xterm definition is loaded once and shared by the tests, which only read it.
class KeyEncoder : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the definition files are not read again for
    // each test that uses xterm.
    static void SetUpTestSuite()
    {
        QStringList errors;
        for (const TerminalDefinitionRef& found : loadTerminalDefinitions(sourceTreePath(QStringLiteral("resources/Terminal/Terms")), errors))
            if (found->name == "xterm")
                definition = found;
        // The loader's errors are shown only if xterm is absent; a problem in some other
        // definition does not fail the suite here.
        ASSERT_TRUE(definition) << errors.join(QLatin1Char('\n')).toStdString();
    }

    // Loads the definitions anew on each call and returns null if none has the name, so the caller
    // must check the result before using it.
    static TerminalDefinitionRef named(const QByteArray& name)
    {
        QStringList errors;
        for (const TerminalDefinitionRef& found : loadTerminalDefinitions(sourceTreePath(QStringLiteral("resources/Terminal/Terms")), errors))
            if (found->name == name)
                return found;
        return nullptr;
    }

    // Fills a new KeyEncoderState for each press, so no press depends on the one before. The key
    // maps come from the given definition, or from xterm if it is null. Without a codec the text
    // goes out as UTF-8.
    static QByteArray encode(const KeyPress& press, const Modes& modes, QTextCodec* codec = nullptr,
                             const TerminalDefinition* with = nullptr)
    {
        KeyEncoderState state;
        const TerminalDefinition* d = with != nullptr ? with : definition.get();
        // The state only points at the maps, so the definition must outlive the call. The static
        // member or the caller's own reference sees to that.
        state.normalKeys = &d->normalKeys;
        state.applicationKeys = &d->applicationKeys;
        state.cursorKeysApplication = modes.cursorKeysApplication;
        state.keypadApplication = modes.keypadApplication;
        state.backspaceAsDelete = modes.backspaceAsDelete;
        state.newLine = modes.newLine;
        state.keyboardLocked = modes.keyboardLocked;
        state.codec = codec;
        return encodeKeyPress(press, state);
    }

    static TerminalDefinitionRef definition;
};

// A static member declared in the class still needs this one definition outside it.
TerminalDefinitionRef KeyEncoder::definition;

// This helper and the three after it each change a single mode and leave the rest at their
// defaults, so that a table row can name its mode in place.
Modes cursorApplication()
{
    Modes modes;
    modes.cursorKeysApplication = true;
    return modes;
}
Modes keypadApplication()
{
    Modes modes;
    modes.keypadApplication = true;
    return modes;
}
Modes backarrowSendsBackspace()
{
    Modes modes;
    modes.backspaceAsDelete = false;
    return modes;
}
Modes newLineMode()
{
    Modes modes;
    modes.newLine = true;
    return modes;
}

} // namespace

TEST_F(KeyEncoder, KeysSendTheirBytesInEachMode)
{
    // Several keys appear with and without text, and both must give the same bytes. Ctrl and Alt
    // together are read by the text: "@" on the Q key is AltGr input and goes out as it is, while
    // T with its own letter or no text sends ESC and then 0x54 & 0x1f = 0x14. Only the keypad
    // modifier tells the keypad's 5, which an application keypad sends as ESC O u, from the 5 of
    // the main keys.
    const EncoderCase cases[] = {
        {"Up, normal cursor keys", {Qt::Key_Up, Qt::NoModifier, {}}, {}, "\x1b[A"},
        {"Up, application cursor keys", {Qt::Key_Up, Qt::NoModifier, {}}, cursorApplication(), "\x1bOA"},
        {"Home, application cursor keys", {Qt::Key_Home, Qt::NoModifier, {}}, cursorApplication(), "\x1bOH"},
        {"F5 from the definition", {Qt::Key_F5, Qt::NoModifier, {}}, {}, "\x1b[15~"},
        {"Backspace, DECBKM reset", {Qt::Key_Backspace, Qt::NoModifier, {}}, {}, "\x7f"},
        {"Backspace, DECBKM set", {Qt::Key_Backspace, Qt::NoModifier, {}}, backarrowSendsBackspace(), "\b"},
        {"Return", {Qt::Key_Return, Qt::NoModifier, "\r"}, {}, "\r"},
        {"Return in new-line mode", {Qt::Key_Return, Qt::NoModifier, "\r"}, newLineMode(), "\r\n"},
        {"Tab", {Qt::Key_Tab, Qt::NoModifier, "\t"}, {}, "\t"},
        {"Shift+Tab", {Qt::Key_Backtab, Qt::ShiftModifier, {}}, {}, "\x1b[Z"},
        {"Ctrl+C", {Qt::Key_C, Qt::ControlModifier, "\x03"}, {}, "\x03"},
        {"Ctrl+C without text", {Qt::Key_C, Qt::ControlModifier, {}}, {}, "\x03"},
        {"Ctrl+[", {Qt::Key_BracketLeft, Qt::ControlModifier, {}}, {}, "\x1b"},
        {"Ctrl+Space", {Qt::Key_Space, Qt::ControlModifier, {}}, {}, QByteArray(1, '\0')},
        {"Ctrl+/, readline's undo", {Qt::Key_Slash, Qt::ControlModifier, {}}, {}, "\x1f"},
        {"Ctrl+/ with its text", {Qt::Key_Slash, Qt::ControlModifier, "\x1f"}, {}, "\x1f"},
        {"Ctrl+?", {Qt::Key_Question, Qt::ControlModifier | Qt::ShiftModifier, {}}, {}, "\x7f"},
        {"Alt+x", {Qt::Key_X, Qt::AltModifier, "x"}, {}, "\x1bx"},
        {"Alt+x without text", {Qt::Key_X, Qt::AltModifier, {}}, {}, "\x1bx"},
        {"Alt+Up", {Qt::Key_Up, Qt::AltModifier, {}}, {}, "\x1b[1;3A"},
        {"AltGr text", {Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@"}, {}, "@"},
        {"AltGr text on a letter key", {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@"}, {}, "@"},
        {"Ctrl+Alt+T with its letter as text", {Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, "t"}, {}, "\x1b\x14"},
        {"Ctrl+Alt+T without text", {Qt::Key_T, Qt::ControlModifier | Qt::AltModifier, {}}, {}, "\x1b\x14"},
        {"Keypad 5, numeric keypad", {Qt::Key_5, Qt::KeypadModifier, "5"}, {}, "5"},
        {"Keypad 5, application keypad", {Qt::Key_5, Qt::KeypadModifier, "5"}, keypadApplication(), "\x1bOu"},
        {"Keypad Enter, application keypad", {Qt::Key_Enter, Qt::KeypadModifier, "\r"}, keypadApplication(), "\x1bOM"},
        {"Main 5, application keypad", {Qt::Key_5, Qt::NoModifier, "5"}, keypadApplication(), "5"},
        {"Shift alone", {Qt::Key_Shift, Qt::ShiftModifier, {}}, {}, ""},
    };
    for (const EncoderCase& c : cases)
        EXPECT_EQ(encode(c.press, c.modes), c.expected) << c.name;
}

// Ctrl with the digits and punctuation of a US keyboard, against the bytes xterm (its default
// modifyOtherKeys 0) sent for the same key presses, read under Xvfb with xdotool. Qt names a
// shifted key by its shifted character (Ctrl+Shift+minus is Key_Underscore); each press is
// encoded with the key's character as its text and with no text.
TEST_F(KeyEncoder, CtrlWithDigitsAndPunctuationSendsWhatXtermSends)
{
    struct CtrlCase
    {
        int key;
        bool shift;
        QByteArray xterm;
    };
    // Made with a length, because a string literal would end at its zero byte and give an empty
    // array.
    const QByteArray nul(1, '\0');
    // The digits 2 to 8 stand for NUL, 0x1b to 0x1f and 0x7f. Keys without a control character,
    // such as 1 or the comma, send their plain character. Shift can change the outcome: minus
    // stays "-", but with Shift it arrives as underscore, and 0x5f & 0x1f = 0x1f.
    const CtrlCase cases[] = {
        {Qt::Key_Minus, false, "-"}, {Qt::Key_Equal, false, "="}, {Qt::Key_Semicolon, false, ";"},
        {Qt::Key_Apostrophe, false, "'"}, {Qt::Key_Comma, false, ","}, {Qt::Key_Period, false, "."},
        {Qt::Key_Slash, false, "\x1f"}, {Qt::Key_QuoteLeft, false, nul}, {Qt::Key_BracketLeft, false, "\x1b"},
        {Qt::Key_BracketRight, false, "\x1d"}, {Qt::Key_Backslash, false, "\x1c"}, {Qt::Key_Space, false, nul},
        {Qt::Key_0, false, "0"}, {Qt::Key_1, false, "1"}, {Qt::Key_2, false, nul}, {Qt::Key_3, false, "\x1b"},
        {Qt::Key_4, false, "\x1c"}, {Qt::Key_5, false, "\x1d"}, {Qt::Key_6, false, "\x1e"},
        {Qt::Key_7, false, "\x1f"}, {Qt::Key_8, false, "\x7f"}, {Qt::Key_9, false, "9"},
        {Qt::Key_Underscore, true, "\x1f"}, {Qt::Key_Plus, true, "+"}, {Qt::Key_Colon, true, ":"},
        {Qt::Key_QuoteDbl, true, "\""}, {Qt::Key_Less, true, "<"}, {Qt::Key_Greater, true, ">"},
        {Qt::Key_Question, true, "\x7f"}, {Qt::Key_AsciiTilde, true, "\x1e"}, {Qt::Key_BraceLeft, true, "\x1b"},
        {Qt::Key_BraceRight, true, "\x1d"}, {Qt::Key_Bar, true, "\x1c"}, {Qt::Key_Exclam, true, "!"},
        {Qt::Key_At, true, nul}, {Qt::Key_NumberSign, true, "#"}, {Qt::Key_Dollar, true, "$"},
        {Qt::Key_Percent, true, "%"}, {Qt::Key_AsciiCircum, true, "\x1e"}, {Qt::Key_Ampersand, true, "&"},
        {Qt::Key_Asterisk, true, "*"}, {Qt::Key_ParenLeft, true, "("}, {Qt::Key_ParenRight, true, ")"},
    };
    for (const CtrlCase& c : cases) {
        const Qt::KeyboardModifiers modifiers = Qt::ControlModifier | (c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        // Qt's codes for these keys equal their ASCII characters, Key_Minus being 0x2d, so the key
        // code itself supplies the text.
        const QString character(QChar(c.key));
        EXPECT_EQ(encode({c.key, modifiers, character}, {}), c.xterm) << "Ctrl+" << character.toStdString();
        // With no text to go by, the encoder has to find the same bytes from the key code and the
        // modifiers.
        EXPECT_EQ(encode({c.key, modifiers, {}}, {}), c.xterm) << "Ctrl+" << character.toStdString() << " without text";
    }
}

TEST_F(KeyEncoder, TextGoesOutInTheSessionCodecAndNothingWhileTheKeyboardIsLocked)
{
    const KeyPress eAcute{Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9")};
    // The same character is two bytes in UTF-8 and the single byte 0xe9 in ISO-8859-1.
    EXPECT_EQ(encode(eAcute, {}), QByteArray("\xc3\xa9"));
    EXPECT_EQ(encode(eAcute, {}, QTextCodec::codecForName("ISO-8859-1")), QByteArray("\xe9"));

    // A character outside the basic plane (two UTF-16 units), with or without a key code.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // Neither value names a real key, so the bytes can come only from the text.
    for (int key : {0, int(Qt::Key_unknown)}) {
        EXPECT_EQ(encode({key, Qt::NoModifier, emoji}, {}), QByteArray("\xf0\x9f\x98\x80")) << key;
        // The codec's conversion of the whole string is the expected value. Converting the two
        // UTF-16 units one at a time would break the pair and give other bytes.
        EXPECT_EQ(encode({key, Qt::NoModifier, emoji}, {}, QTextCodec::codecForName("GB18030")),
                  QTextCodec::codecForName("GB18030")->fromUnicode(emoji))
            << key;
    }

    Modes locked;
    locked.keyboardLocked = true;
    // The presses stand for different ways to produce bytes: plain text, a key from the maps, a
    // control character made from a letter, and Return. The lock has to stop each of them.
    for (const KeyPress& press : {eAcute, KeyPress{Qt::Key_Up, Qt::NoModifier, {}}, KeyPress{Qt::Key_C, Qt::ControlModifier, {}},
                                  KeyPress{Qt::Key_Return, Qt::NoModifier, "\r"}})
        EXPECT_EQ(encode(press, locked), QByteArray()) << press.key;
}

// xterm's modified keys: CSI 1;m X for cursor keys, Home, End and F1-F4, CSI n;m ~ for the
// editing keys and F5-F12, with m = 1 + Shift 1 + Alt 2 + Ctrl 4, in either cursor key mode.
TEST_F(KeyEncoder, ModifiedKeysSendXtermModifierParameters)
{
    // One key and the parts of its modified form. Down has the prefix 1 and the final B, so
    // Ctrl+Down is expected as ESC [ 1 ; 5 B.
    struct Key
    {
        int key;
        const char* prefix; // CSI and the key's number
        char final;
    };
    const Key keys[] = {
        {Qt::Key_Up, "1", 'A'},     {Qt::Key_Down, "1", 'B'},   {Qt::Key_Right, "1", 'C'},  {Qt::Key_Left, "1", 'D'},
        {Qt::Key_Home, "1", 'H'},   {Qt::Key_End, "1", 'F'},    {Qt::Key_Insert, "2", '~'}, {Qt::Key_Delete, "3", '~'},
        {Qt::Key_PageUp, "5", '~'}, {Qt::Key_PageDown, "6", '~'}, {Qt::Key_F1, "1", 'P'},   {Qt::Key_F2, "1", 'Q'},
        {Qt::Key_F3, "1", 'R'},     {Qt::Key_F4, "1", 'S'},     {Qt::Key_F5, "15", '~'},    {Qt::Key_F6, "17", '~'},
        {Qt::Key_F7, "18", '~'},    {Qt::Key_F8, "19", '~'},    {Qt::Key_F9, "20", '~'},    {Qt::Key_F10, "21", '~'},
        {Qt::Key_F11, "23", '~'},   {Qt::Key_F12, "24", '~'},
    };
    // The seven ways to hold at least one of Shift, Alt and Ctrl, each with its parameter:
    // Ctrl+Shift is 1 + 1 + 4 = 6.
    const std::pair<Qt::KeyboardModifiers, int> modifiers[] = {
        {Qt::ShiftModifier, 2},
        {Qt::AltModifier, 3},
        {Qt::AltModifier | Qt::ShiftModifier, 4},
        {Qt::ControlModifier, 5},
        {Qt::ControlModifier | Qt::ShiftModifier, 6},
        {Qt::ControlModifier | Qt::AltModifier, 7},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 8},
    };
    for (const Key& k : keys) {
        for (const auto& [held, m] : modifiers) {
            // The key's number is written even where it is 1, because the modifier has to be the
            // second parameter.
            const QByteArray expected = "\x1b[" + QByteArray(k.prefix) + ';' + QByteArray::number(m) + k.final;
            EXPECT_EQ(encode({k.key, held, {}}, {}), expected) << k.key << " m=" << m;
            // Application mode turns a plain Up into ESC O A, but a modified key must keep the CSI
            // form, which has room for the parameter.
            EXPECT_EQ(encode({k.key, held, {}}, cursorApplication()), expected) << k.key << " m=" << m << ", DECCKM";
        }
    }
    // What readline binds word motion to, spelt out.
    EXPECT_EQ(encode({Qt::Key_Left, Qt::ControlModifier, {}}, {}), QByteArray("\x1b[1;5D"));
    EXPECT_EQ(encode({Qt::Key_Right, Qt::ControlModifier, {}}, {}), QByteArray("\x1b[1;5C"));
    // F5 has its number in the plain form already, so Shift only adds a second parameter to ESC [
    // 15 ~.
    EXPECT_EQ(encode({Qt::Key_F5, Qt::ShiftModifier, {}}, {}), QByteArray("\x1b[15;2~"));
    // Unmodified keys keep their plain forms.
    EXPECT_EQ(encode({Qt::Key_Up, Qt::NoModifier, {}}, {}), QByteArray("\x1b[A"));
    // Plain F1 begins with ESC O and modified F1 with ESC [, so the modified form can't be had by
    // putting a parameter into the plain bytes.
    EXPECT_EQ(encode({Qt::Key_F1, Qt::NoModifier, {}}, {}), QByteArray("\x1bOP"));
}

// Unlike xterm, this definition sends no modifier parameters: Shift changes nothing, and Alt puts
// an ESC before the plain bytes. The state that encode fills takes nothing but the two key maps
// from a definition, so the difference must come from those maps.
TEST_F(KeyEncoder, Vt220KeepsItsOwnKeysWithModifiers)
{
    const TerminalDefinitionRef vt220 = named("vt220");
    // Has to stop the test, because encode would take a null definition as a request for xterm and
    // check the wrong key maps.
    ASSERT_TRUE(vt220);
    EXPECT_EQ(encode({Qt::Key_Up, Qt::ShiftModifier, {}}, {}, nullptr, vt220.get()), QByteArray("\x1b[A"));
    // The first ESC stands for Alt and the second begins the key's own sequence; under xterm the
    // same press gives ESC [ 1 ; 3 A.
    EXPECT_EQ(encode({Qt::Key_Up, Qt::AltModifier, {}}, {}, nullptr, vt220.get()), QByteArray("\x1b\x1b[A"));
    EXPECT_EQ(encode({Qt::Key_Home, Qt::NoModifier, {}}, {}, nullptr, vt220.get()), QByteArray("\x1b[1~"));
    EXPECT_EQ(encode({Qt::Key_F5, Qt::ShiftModifier, {}}, {}, nullptr, vt220.get()), QByteArray("\x1b[15~"));
}
