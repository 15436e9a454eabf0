#pragma once
#include "services/Key.h"

#include <QObject>
#include <QPointer>
#include <QString>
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
    // pattern or no value are dropped.
    void load(const QVariantList& entries, int layer);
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

    // The key pattern bound to an action in a mode (layer 0 only); empty when none. With
    // usable, the first alternative of a binding whose first key usable accepts: a key the
    // kit gives to something else is not the action's key there.
    KeyCodes keysForAction(QAction* action, int mode, const std::function<bool(int code)>& usable = {}) const;

private:
    enum class Match { None, Partial, Complete };

    KeyPtr parseKeymapEntry(const QVariantMap& entry) const;
    bool conditionHolds(Key& key);
    bool meantForKit(const Key& key, const QString& kitName) const;
    void runBinding(Key& key);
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

// A readable form of the first alternative of a pattern: Ctrl+K, Ctrl+C for two keys,
// dd for two typed d keys.
QString keySequenceDisplayText(const KeyCodes& pattern);
