// The bytes a key press sends, against the key maps of a shipped terminal definition.
#include "terminal/KeyEncoder.h"
#include "terminal/TerminalDefinition.h"

#include <QTextCodec>

#include <gtest/gtest.h>

namespace {

struct Modes
{
    bool cursorKeysApplication = false;
    bool keypadApplication = false;
    bool backspaceAsDelete = true;
    bool newLine = false;
    bool keyboardLocked = false;
};

struct EncoderCase
{
    const char* name;
    KeyPress press;
    Modes modes;
    QByteArray expected;
};

class KeyEncoder : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QStringList errors;
        for (const TerminalDefinitionRef& found : loadTerminalDefinitions(VELM_SOURCE_DIR "/resources/Terminal/Terms", errors))
            if (found->name == "xterm")
                definition = found;
        ASSERT_TRUE(definition) << errors.join(QLatin1Char('\n')).toStdString();
    }

    static QByteArray encode(const KeyPress& press, const Modes& modes, QTextCodec* codec = nullptr)
    {
        KeyEncoderState state;
        state.normalKeys = &definition->normalKeys;
        state.applicationKeys = &definition->applicationKeys;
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

TerminalDefinitionRef KeyEncoder::definition;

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
        {"Alt+x", {Qt::Key_X, Qt::AltModifier, "x"}, {}, "\x1bx"},
        {"Alt+x without text", {Qt::Key_X, Qt::AltModifier, {}}, {}, "\x1bx"},
        {"Alt+Up", {Qt::Key_Up, Qt::AltModifier, {}}, {}, "\x1b\x1b[A"},
        {"AltGr text", {Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@"}, {}, "@"},
        {"Keypad 5, numeric keypad", {Qt::Key_5, Qt::KeypadModifier, "5"}, {}, "5"},
        {"Keypad 5, application keypad", {Qt::Key_5, Qt::KeypadModifier, "5"}, keypadApplication(), "\x1bOu"},
        {"Keypad Enter, application keypad", {Qt::Key_Enter, Qt::KeypadModifier, "\r"}, keypadApplication(), "\x1bOM"},
        {"Main 5, application keypad", {Qt::Key_5, Qt::NoModifier, "5"}, keypadApplication(), "5"},
        {"Shift alone", {Qt::Key_Shift, Qt::ShiftModifier, {}}, {}, ""},
    };
    for (const EncoderCase& c : cases)
        EXPECT_EQ(encode(c.press, c.modes), c.expected) << c.name;
}

TEST_F(KeyEncoder, TextGoesOutInTheSessionCodecAndNothingWhileTheKeyboardIsLocked)
{
    const KeyPress eAcute{Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9")};
    EXPECT_EQ(encode(eAcute, {}), QByteArray("\xc3\xa9"));
    EXPECT_EQ(encode(eAcute, {}, QTextCodec::codecForName("ISO-8859-1")), QByteArray("\xe9"));

    // A character outside the basic plane (two UTF-16 units), with or without a key code.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    for (int key : {0, int(Qt::Key_unknown)}) {
        EXPECT_EQ(encode({key, Qt::NoModifier, emoji}, {}), QByteArray("\xf0\x9f\x98\x80")) << key;
        EXPECT_EQ(encode({key, Qt::NoModifier, emoji}, {}, QTextCodec::codecForName("GB18030")),
                  QTextCodec::codecForName("GB18030")->fromUnicode(emoji))
            << key;
    }

    Modes locked;
    locked.keyboardLocked = true;
    for (const KeyPress& press : {eAcute, KeyPress{Qt::Key_Up, Qt::NoModifier, {}}, KeyPress{Qt::Key_C, Qt::ControlModifier, {}},
                                  KeyPress{Qt::Key_Return, Qt::NoModifier, "\r"}})
        EXPECT_EQ(encode(press, locked), QByteArray()) << press.key;
}
