#pragma once
#include "services/Key.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <functional>

class QAction;
class SuperAction;

// The keymap of one main window: turns key presses into actions and scripts. Bindings are
// regular expressions over key sequences, one per key mode ("normal", "command"), so one
// binding covers multi-key sequences, counts, alternatives and modal commands.
//
// Layer 0 holds the built-in bindings followed by the user's; layer 1 the shortcuts of the
// external tools. For one key sequence the first binding whose condition holds wins.
class SuperKeymap : public QObject
{
    Q_OBJECT
public:
    enum Layer { KeymapLayer = 0, ToolLayer = 1 };

    // Shows a status message in the window's active kit (message, Orsk::MessageLevel,
    // delay and timeout in ms).
    using StatusSink = std::function<void(const QString& message, int level, int delayMs, int timeoutMs)>;

    explicit SuperKeymap(QObject* window);

    // The action registry whose actions bindings run and whose script engine evaluates
    // conditions and scripts.
    void setActions(SuperAction* actions);
    void setStatusSink(StatusSink sink);

    // Appends the bindings of a keymap file's root array; elements that give no usable
    // pattern or no value are dropped. origin tells the built-in file from the user's.
    void load(const QVariantList& entries, int layer, Key::Origin origin = Key::BuiltIn);
    // Appends the binding of an external tool's shortcut to the tool layer: it starts the
    // tool in the active kit and, for a tool of a scheme, only while the active view has it.
    void addToolShortcut(const QString& toolName, const QString& scheme, const QString& shortcut);
    void clear(int layer);
    const QList<KeyPtr>& bindings(int layer) const;

    // Feeds one key of a kit window in its key mode (Orsk::KeyMode); true when the key was
    // consumed. A single key that matches nothing returns false and takes its normal way.
    // With a kit name, bindings of actions meant for other kits (isActionForKit) are passed
    // over, so their keys reach that kit's views.
    bool handleKey(int code, int mode, PendingKeys* state, const QString& kitName = QString());

    // Keys a kit keeps for commands (KitHost::keyReachesCommands); empty: every key.
    using KeyFilter = std::function<bool(int code)>;

    // The key pattern bound to an action in a mode (layer 0 only): the first alternative of its
    // bindings that runs it; empty when none does. A key the kit gives to something else
    // (usable rejects its first key) is not the action's key there, and neither is a key that an
    // earlier binding takes (takesKeyFrom) in the kit named kitName (empty: any kit).
    KeyCodes keysForAction(QAction* action, int mode, const KeyFilter& usable = {},
                           const QString& kitName = QString()) const;
    // The same for the shortcut of a tool (its name with or without mnemonic, and its scheme):
    // empty when the tool has none or the keymap's own bindings take it.
    KeyCodes keysForTool(const QString& toolName, const QString& scheme, int mode, const KeyFilter& usable = {},
                         const QString& kitName = QString()) const;

    // The binding that a key sequence runs in a mode and kit, picked as handleKey picks it, with
    // target's condition and those of the bindings that take keys from it (takesKeyFrom) taken
    // to hold and every other condition taken to fail; null when it runs none of those.
    const Key* bindingRunBy(const KeyCodes& sequence, int mode, const QString& kitName, const Key& target) const;

    // A user's binding whose keys a built-in binding takes.
    struct ShadowedBinding
    {
        KeyPtr binding;
        KeyCodes keys;   // the keys, as a sequence
        KeyPtr takenBy;
        QStringList kits; // those of the named kits where the built-in binding runs
    };
    // The user's bindings that built-in ones shadow in any of the named kits, each once, in file
    // order.
    QList<ShadowedBinding> shadowedUserBindings(const QStringList& kitNames) const;

private:
    enum class Match { None, Partial, Complete };

    KeyPtr parseKeymapEntry(const QVariantMap& entry) const;
    Match matchBinding(const Key& key, const KeyCodes& sequence, int mode, const QString& kitName) const;
    // The first alternative of pattern that runs key in mode and kit and that usable accepts.
    KeyCodes runningAlternative(const Key& key, const KeyCodes& pattern, int mode, const KeyFilter& usable,
                                const QString& kitName) const;
    // Both say which keys ran them when the user stops them.
    bool conditionHolds(Key& key, const KeyCodes& sequence);
    bool meantForKit(const Key& key, const QString& kitName) const;
    void runBinding(Key& key, const KeyCodes& sequence);
    void showStatus(const QString& message, int level, int delayMs, int timeoutMs);
    // Says which binding keeps a key that a tool's shortcut also names (the keymap wins).
    void reportTakenToolKey(const QString& toolName, const KeyCodes& pattern);

    QVector<QList<KeyPtr>> m_layers{2};
    QPointer<SuperAction> m_actions;
    StatusSink m_statusSink;
};

// Translates a key pattern: each key name in angle brackets that no "?" precedes (Ctrl+K,
// Shift+F3, Esc, Ctrl+less) becomes its key code, as a literal character of the pattern;
// names that give no key stay as written. The rest is regular-expression text over key codes.
KeyCodes parseKeySequence(const QString& text, bool dropKeypadModifier);

// A key sequence given as plain key sequence text ("Ctrl+K, Ctrl+C") as a key pattern.
KeyCodes keySequencePattern(const QString& text);

// The key code of a key press, as the keymap sees it: Backtab is Shift+Tab, Enter is Return,
// keypad and group-switch modifiers are dropped, and a single printable character typed with
// at most Shift is that character. 0 for a lone modifier key and for keys without a code.
int keyCodeOfKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// The top-level alternatives of a pattern ("<F11>|<Ctrl+Shift+F>" gives two), in order.
QList<KeyCodes> keyPatternAlternatives(const KeyCodes& pattern);

// The keys an alternative spells one by one, its escapes taken away; false when it holds
// pattern syntax (a class, a group, a quantifier), which stands for many sequences.
bool literalKeySequence(const KeyCodes& alternative, KeyCodes& keys);

// Whether an earlier binding that matches the keys of a later one takes them from it. An earlier
// binding without a condition always does. One with a condition does where that condition holds,
// which is taken as everywhere when the two come from different sources (a built-in binding over
// a user's, the keymap over a tool's shortcut): the built-in conditions mostly say "while a view
// has the focus", the very place the user's key would be pressed. Conditional bindings of one
// source are read as sharing the key out between places, as the built-in file does on purpose.
bool takesKeyFrom(const Key& earlier, const Key& later);

// What a binding runs, for a person: an action's identifier, "a script", "the tool Make".
QString bindingName(const Key& key);

// Whether a binding has no condition that could fail (none, an empty one, or true).
bool conditionAlwaysHolds(const Key& key);

// A readable form of the first alternative of a pattern: Ctrl+K, Ctrl+C for two keys,
// dd for two typed d keys.
QString keySequenceDisplayText(const KeyCodes& pattern);
