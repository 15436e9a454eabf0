#pragma once
#include "services/VariableScope.h"
#include "widgets/WindowHost.h"

#include <QByteArray>
#include <QFileDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class JsEngine;
class KitWindow;
class QJSValue;
class QCloseEvent;
class SuperAction;
class SuperKeymap;
class TabGroup;
class QTimer;

// A top-level window of the application: one tab per kit. It records its tabs for the
// application's reopen history and hands its options to the kit-prefixed look-up.
class MainWindow : public QMainWindow, public WindowHost, public VariableScope
{
    Q_OBJECT
    // The window's editor kit, as scripts see it (window.editor, the global editor).
    Q_PROPERTY(QVariant editor READ editorValue)
    // The window's terminal kit, set up (window.terminal); null while the window has none.
    Q_PROPERTY(QObject* terminal READ terminalKit)
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Builds the window; run once, after its geometry is set.
    void setup();

    // Adds a kit tab of a registered kit name (registerKitWindow: "Editor" and "Buy" make an
    // editor kit, a "Buy" tab being an ordinary editor kit titled "Buy"); other names add
    // nothing. history becomes the kit's "History".
    void addKit(const QString& name, const QIcon& icon, bool stateNormal, bool makeCurrent,
                const QByteArray& history);

    // The kit tabs for the reopen history: count, current index, then per tab its name, icon,
    // state text and the kit's layout bytes.
    QByteArray saveState() const;

    // The first kit named name (any case), set up; null when none.
    KitWindow* kit(const QString& name);
    // Every kit tab in order; a page that is no kit window gives null.
    QList<KitWindow*> kits() const;
    TabGroup* kitGroup() const { return m_kitGroup; }

    // The current kit's window, set up, as a pointer of its own class; invalid when the current
    // tab is no kit window.
    Q_INVOKABLE QVariant activeKit();
    // Makes the first kit named name current, adding its tab first when the window has none;
    // the kit, set up, as a pointer of its own class; invalid for a name nobody registered.
    Q_INVOKABLE QVariant openKit(const QString& name);
    // Makes kit's tab the current one; false for null or a kit of another window.
    bool setActiveKit(KitWindow* kit);
    // When this window is active, gives the focus to the active kit on the next turn of the
    // event loop, unless a text input inside the kit has it already.
    void focusActiveView() override;
    // Opens the command palette over the active kit.
    Q_INVOKABLE void showCommandPalette();
    // Asks for one line of text in a small dialog over the window, text proposed and selected;
    // the text entered, or undefined for scripts when the user cancels.
    Q_INVOKABLE QVariant prompt(const QString& title, const QString& label, const QString& text = QString());
    // Shows, modally, the program's name and version (the application's) and the Qt it runs on.
    Q_INVOKABLE void showAbout();
    // Options asked for on behalf of the active kit: "text." names get the kit's name in lower
    // case in front ("editor.text.wrapMode"), falling back to the plain name.
    Q_INVOKABLE QVariant option(const QByteArray& name, const QVariant& defaultValue = QVariant());
    Q_INVOKABLE bool setOption(const QByteArray& name, const QVariant& value);

    // Runs the action of that identifier from the window's registry; the result of its
    // function, invalid for a plain script or an action that did not run.
    Q_INVOKABLE QVariant runAction(const QByteArray& name);

    // The value of the variable name: its entry in the variables settings (a script is
    // evaluated in this window's engine), else the environment variable of that name.
    Q_INVOKABLE QVariant variable(const QString& name) override;

    // The encodings a user may choose from (document/EncodingNames.h): with detail, grouped by
    // script ("Western European (ISO-8859-1)"); with separator, empty entries where menus
    // separate.
    Q_INVOKABLE QStringList encodings(bool detail, bool separator);
    Q_INVOKABLE QStringList encodings(bool detail);
    Q_INVOKABLE QStringList encodings();
    // The entries of an encoding menu (SuperAction dynamic-list entries): the choices of
    // encodingChoices, each with its codec name as data, its common name in its text and its
    // group as the submenu it goes in; empty entries separate the top level from the groups.
    // Unless forSaving, "Hexadecimal" (read as bytes) comes after "System".
    Q_INVOKABLE QStringList encodingEntries(bool forSaving);

    // Builds the window's script engine and starts refreshing the actions' enabled and checked
    // states. The application calls it when it announces the complete window (windowAdded).
    void startScripting();

    // The window's action registry, keymap and script engine. The engine exists once the
    // application has announced the window (windowAdded).
    SuperAction* actions() const override { return m_actions; }
    SuperKeymap* keymap() const override { return m_keymap; }
    QList<KitHost*> kitHosts() const override;
    void activateKit(const QString& name) override { setActiveKit(kit(name)); }
    JsEngine* jsEngine() const override;
    QWidget* hostWidget() override { return this; }

    QObject* editorKit();
    QObject* terminalKit();

    // A modal file dialog: the chosen paths, empty when cancelled. It starts in the folder of
    // path when that exists (path itself when it is a folder), else in the folder of the active
    // view's file, else where the last accepted dialog chose, else in the user's documents
    // folder, proposing path's file name. nameFilters is a ";"-separated list that replaces the
    // single nameFilter. New names get the suffix "txt".
    QStringList fileDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode, const QString& path,
                           const QString& nameFilter, const QString& nameFilters,
                           const QString& caption = QString()) override;

    // ---- Script types ----
    // The editor kit, set up, as a pointer of its own class (the property editor); a null object
    // when there is none.
    QVariant editorValue();
    // ---- Script interface ----
    // The dock holding the focus widget in the active kit (KitDock*); invalid without one.
    Q_INVOKABLE QVariant activeDock();
    // The active kit's current group (KitGroup*, null without an active kit).
    Q_INVOKABLE QVariant activeGroup();
    // The text widget holding the focus, else the active kit's current view when it is one;
    // as TextEdit* for an editing widget, else TextView*. Invalid without an active kit.
    Q_INVOKABLE QVariant activeText();
    // The current view of the active kit's current group, loaded, as its own class.
    Q_INVOKABLE QVariant activeView();
    Q_INVOKABLE QString applicationDir() const;
    // Keeps a status item in step with the active view: show(view) runs now, whenever the item's
    // kit switches, focuses or closes a view or changes its key mode, and whenever the view emits
    // one of viewSignals (view is null without one).
    Q_INVOKABLE void followActiveView(QObject* item, const QStringList& viewSignals, const QJSValue& show);
    // Shows the active view again in every status item that follows it (after a change that
    // no view signal announces).
    Q_INVOKABLE void refreshStatusItems();
    // Script timers. Ids are this window's own, never reused: a stale id clears nothing. A
    // single shot goes away once it has fired.
    Q_INVOKABLE void clearTimer(int timerId);
    Q_INVOKABLE int setInterval(const QJSValue& callback, int milliseconds);
    Q_INVOKABLE int setTimeout(const QJSValue& callback, int milliseconds);
    // Whether the focus scope matches a "," list of wildcards; "-" excludes. Blank is true.
    Q_INVOKABLE bool isScope(const QString& pattern);
    // The dotted names of the focus widget's ancestors ("Editor.Group.View.Text" style),
    // cached until the focus moves.
    Q_INVOKABLE QString scope();
    bool setActiveKit(const QString& name);
    // What scripts call: a kit window object selects that kit, anything else is taken as a
    // kit's name. One entry point, so the script engine never picks an overload by guessing.
    Q_INVOKABLE bool setActiveKit(const QVariant& kit);
    // Negates a bool option; false, with nothing changed, for any other value.
    Q_INVOKABLE bool toggleOption(const QByteArray& name);
    // Adds value to a list option, or removes every copy of it; false for a value that is no list.
    Q_INVOKABLE bool toggleOption(const QByteArray& name, const QVariant& value);
    Q_INVOKABLE void unsetOption(const QByteArray& name);
    // The focus widget's ancestors up to its window, outermost first: object names (class
    // names when useClassNames and the name is empty), rewritten to scope words unless
    // useClassNames.
    QString buildScope(bool useClassNames) const;
    static bool matchScope(const QString& pattern, const QString& scope);
    // The script timers alive now.
    int scriptTimerCount() const { return m_scriptTimers.size(); }

public slots:
    // Every 500 ms at most (driven by the action-state timer): the states of the actions in
    // the active kit's visible groups (each seen as the current group meanwhile), then in its
    // visible panes. Pending non-input events are served between the phases.
    void refreshKitActions();

public:
    // One refresh of the active kit's action states, whenever asked.
    void refreshActiveKitActions();

public slots:
    // Connected to every menu built for this window: they prepare the sending menu's entries
    // before it opens and restore them after it closed.
    void menuAboutToShow();
    void menuAboutToHide();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QByteArray kitOptionName(const QByteArray& name);
    QWidget* currentKitPage() const;

    void loadActions();
    void loadKeymaps();
    // Rebuilds the keymap's tool layer from the tools that have a shortcut.
    void loadToolShortcuts();
    void resetJsEngine();
    void showActiveKitStatus(const QString& message, int level, int delayMs, int timeoutMs);
    // Shows why an action failed or was stopped: a bar over the active view, else the status bar.
    void showScriptFailure(const QString& message);

    TabGroup* m_kitGroup = nullptr;
    SuperAction* m_actions = nullptr;
    SuperKeymap* m_keymap = nullptr;
    QPointer<JsEngine> m_jsEngine;
    QTimer* m_actionStateTimer = nullptr;

    // ---- Script interface ----
    int startScriptTimer(const QJSValue& callback, int milliseconds, bool singleShot);
    // Deletes every script timer with its callback, before the script engine goes.
    void dropScriptTimers();
    QHash<int, QTimer*> m_scriptTimers;
    int m_lastScriptTimerId = 0;
    QString m_scopeCache;
    bool m_scopeWatched = false;
    qint64 m_lastActionRefresh = 0;
};

// The nearest main window among object and its parents; null when none.
MainWindow* findMainWindow(QObject* object);
