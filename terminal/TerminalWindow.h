#pragma once
// The kit window of the kit "Terminal": views of terminal sessions in groups, the session pane
// on the left, new sessions through the session dialog and session files through the file
// dialog. Its configuration is the terminal kit's (menus from "Terminal/Configs", the reopen
// history "Terminal/reopen.history" of the profile).

#include "editkit/SearchPane.h"
#include "kit/KitWindow.h"

#include <QPointer>

class KitGroup;

class TerminalWindow : public KitWindow
{
    Q_OBJECT
public:
    explicit TerminalWindow(QWidget* parent = nullptr);
    ~TerminalWindow() override;

    // Lets main windows make terminal kits, under the name "Terminal".
    static void registerKit();

    CKitConfig* kitConfig() override;
    // The sessions whose close would end a program or a connection.
    QStringList runningWork() const override;

    // In a terminal view the host gets every key but the program's chords (Ctrl with Shift or
    // Alt) and Ctrl+Insert and Shift+Insert (copy and paste): Return, Backspace, arrows, the
    // function keys, Ctrl+letter and Alt+letter belong to the shell there, not to the editing
    // keys of the keymap nor to the menus' mnemonics.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Only those chords: the menus and the palette show no key the shell gets.
    bool keyReachesCommands(int code) const override;

    // Asks for session files (starting at url, "/user.sessions" of the profile when empty) and
    // opens them, naturally sorted, into group (the current one when null), queued.
    Q_INVOKABLE void openSessionDialog(const QString& url, KitGroup* group);
    Q_INVOKABLE void openSessionDialog(const QString& url);
    Q_INVOKABLE void openSessionDialog();
    // Asks for a new session in the session dialog; Connect stores it and opens it in a new
    // view. The identifier of the new session; empty when the dialog was cancelled.
    Q_INVOKABLE QString newSession();
    // Opens the first menu of the menu bar, for the keyboard (its chord in the keymap, as F10
    // goes to the session).
    Q_INVOKABLE void openMenuBar();
    // The names of the terminal schemes, in their order, empty names left out.
    Q_INVOKABLE QStringList schemes();

signals:
    void setupSearch(SearchPane::SearchMode searchMode, const QString& searchText);
    // Session files chosen in a dialog; opened queued, so the dialog is over first.
    void lazyOpenSessions(const QStringList& paths, KitGroup* group);
    // A session was stored through the session dialog of this window.
    void userSessionAdded(const QString& sessionUuid);

private:
    void returnKeyboardFromMenus();
    QPointer<QWidget> m_focusBeforeMenus; // where the keyboard was when a menu of the bar opened

protected:
    // The session pane on the left, then one group.
    void createDefaultLayout() override;
    void initialized() override;
};
