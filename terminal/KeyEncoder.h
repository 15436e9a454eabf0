#pragma once
// Turns a key press the kit's keymap left alone into the bytes a terminal sends for it: the
// terminal definition's key maps (the application map while cursor keys are in application
// mode), the keypad's application sequences, Backspace as DEL or BS, Return as CR or CR LF,
// Ctrl with a letter, digit or punctuation as xterm sends it, Alt as an ESC prefix and typed
// text in the session's codec. A locked keyboard sends nothing.

#include <QByteArray>
#include <QHash>
#include <QString>

class QTextCodec;

struct KeyPress
{
    int key = 0; // a Qt::Key
    Qt::KeyboardModifiers modifiers;
    QString text;
};

struct KeyEncoderState
{
    const QHash<int, QByteArray>* normalKeys = nullptr;      // by 16-bit key code
    const QHash<int, QByteArray>* applicationKeys = nullptr; // the same, for application cursor keys
    bool cursorKeysApplication = false; // DECCKM
    bool keypadApplication = false;     // DECNKM
    bool backspaceAsDelete = true;      // DECBKM reset: DEL, set: BS
    bool newLine = false;               // LNM: Return sends CR LF
    bool keyboardLocked = false;        // KAM
    bool vt52 = false;                  // keypad sequences use ESC ? instead of ESC O
    QTextCodec* codec = nullptr;        // null: UTF-8
};

// The bytes for press; empty when the key sends nothing (a lone modifier, a locked keyboard, a
// key the terminal does not know).
QByteArray encodeKeyPress(const KeyPress& press, const KeyEncoderState& state);
