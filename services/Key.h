#pragma once
#include <QByteArray>
#include <QJSValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <boost/xpressive/xpressive_fwd.hpp>

#include <memory>
#include <string>

// A key code is one 16-bit unit: the low byte is the key (a Latin-1 character or the low
// byte of one of Qt's special keys), the high byte is bits 24..31 of Qt's key-and-modifier
// value (0x0100 special key, 0x0200 Shift, 0x0400 Control, 0x0800 Alt, 0x1000 Meta). A key
// sequence, and a key pattern, is a wide string of such codes.
using KeyCodes = std::wstring;

// The key code of a Qt key-and-modifier value; 0 for keys above U+00FF, which have none.
inline int keyCodeOf(int qtKey)
{
    if (qtKey & 0x00FFFF00)
        return 0;
    return ((qtKey >> 16) & 0xFF00) | (qtKey & 0xFF);
}

// The Qt key-and-modifier value of a key code.
inline int qtKeyOf(int code)
{
    return ((code & 0xFF00) << 16) | (code & 0xFF);
}

// One keymap binding: a key pattern per key mode, and what a complete match runs.
struct Key
{
    enum Kind { ActionKind, MapKind, ScriptKind };
    // Where the binding comes from: a built-in binding comes before the user's in its layer.
    enum Origin { BuiltIn, User, ToolShortcut };

    KeyCodes normalPattern;
    KeyCodes commandPattern;
    // Null when the pattern is empty or does not compile.
    std::shared_ptr<const boost::xpressive::wsregex> normalExpression;
    std::shared_ptr<const boost::xpressive::wsregex> commandExpression;
    Kind kind = ActionKind;
    // The action identifier or the script text (trimmed); unused for a map.
    QByteArray value;
    // The condition as given; invalid means always.
    QVariant when;
    Origin origin = BuiltIn;
    // The index of the element in its file's root array; -1 for a tool's shortcut.
    int entry = -1;
    // A tool's shortcut: the tool's name without mnemonic and its scheme.
    QString tool;
    QString toolScheme;

    // Functions compiled from value and when, each valid only for the script environment
    // whose generation is recorded beside it (JsEngine::generation).
    QJSValue script;
    quint64 scriptGeneration = 0;
    QJSValue whenFunction;
    quint64 whenGeneration = 0;
};

using KeyPtr = std::shared_ptr<Key>;

// The half-typed key sequence of one kit window and the bindings that may still complete
// it. Empty between sequences; only SuperKeymap::handleKey reads and writes it.
struct PendingKeys
{
    QList<KeyPtr> candidates;
    KeyCodes sequence;
};
