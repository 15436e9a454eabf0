#pragma once
// The terminal kit's tab view: a text view in terminal mode that shows one session's screen and
// scrollback, and a kit view in a kit group. It opens a session from a saved record (by uuid)
// or from a session file, runs it on a thread of its own, forwards the session's screen images
// and display requests to the text widget, shows the session's errors in a message bar and
// sends typed keys, pasted text, mouse and wheel events to the session.
//
// The view and its text widget live on the GUI thread, the session, its bridge and its emulator
// on the session thread. They talk through queued signals only; what the session's reports
// need of the view (cells, pointer, window, colours) is answered from a cache the view keeps
// up to date, so the session thread never waits for the GUI thread.

#include "kit/KitView.h"
#include "services/Orsk.h"
#include "services/SharedConfig.h"
#include "view/TextView.h"

#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>

class QMouseEvent;
class QTextCodec;
class QThread;
class QWheelEvent;
class ScreenLocator;
class SuperSession;
class TerminalView;

// The shared configuration of a terminal view: the session it shows and the thread it runs on.
class TerminalViewConfig : public SharedConfig
{
public:
    SuperSession* session = nullptr;
    QThread* thread = nullptr;
    TerminalView* view = nullptr;
};

// The page an SSH session shows for its host-key check and its login, in the view's page stack.
// The login wizard implements it; the view only steers it. The page belongs to its widget and
// goes with it.
class LoginPage
{
public:
    virtual ~LoginPage() = default;
    virtual QWidget* widget() = 0;
    // The host-key page for the server's state (the bridge's known-host answer).
    virtual void showHostPage(const QVariant& serverState) = 0;
    // The authentication page with the methods the server offers.
    virtual void showAuthenticationPage(const QVariant& methods) = 0;
    virtual void showMessage(const QString& text, const QString& color) = 0;
    // Stores the login for automatic use when the user asked for it.
    virtual void saveLogin() = 0;
    // Shows that the session waits for the server (text says for what) until the next page.
    virtual void showProgress(const QString& text) { Q_UNUSED(text); }
    // The session is going away: the page asks it nothing more, whatever answer still arrives.
    virtual void detachSession() {}
    // Why the login cannot go on (the server accepts none of the methods offered here), for the
    // line that ends the session; empty while it can.
    virtual QString endReason() const { return QString(); }
    // The user name the login went out with; empty before.
    virtual QString userName() const { return QString(); }
};
// Makes the login page of a session for a view; canceled is to be called when the user gives up.
using LoginPageMaker = std::function<LoginPage*(SuperSession* session, TerminalView* view, std::function<void()> canceled)>;

class TerminalView : public TextView, public KitView
{
    Q_OBJECT
public:
    explicit TerminalView(QWidget* parent = nullptr);
    ~TerminalView() override;

    // Makes the "Terminal" view type of the kit factories a TerminalView.
    static void registerViewType();
    // Who makes login pages for SSH sessions; without one an SSH login cannot be shown.
    static void setLoginPageMaker(LoginPageMaker maker);

    // ---- Kit view ----
    void configChanged(const char* name, const QVariant& old, const QVariant& value) override;
    bool load(const QString& url) override;
    bool bindUrl(const QString& url) override;
    CKitConfig* kitConfig() const override;
    // A terminal has nothing to save, but closing it ends what runs in it: asks first when it
    // runs a program besides its shell or a connection to another host or a serial line
    // (unless the kit's close was agreed to).
    bool maybeSave() override;
    // What closing would end: the title of a connection (SSH, Telnet, serial), or of a shell
    // with the programs it runs; empty when the view may close unasked (no session, an ended
    // one, a shell at its prompt).
    QString runningWork() const;
    // The title the host gave (OSC 0 or 2) when the session's "window.autoAdjustTabTitle" is
    // on; else the session's label, else user@host or the shell's name, never its identifier;
    // for a view not opened yet (after a restart) read from the saved record.
    Q_INVOKABLE QString title() const override;
    void updateTitle() override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state, bool force) override;
    MessageBar* createMessageBar(const QVariantMap& message) override;
    void emitReady() override;

    // ---- Sessions ----
    // Opens a saved session by its uuid, or a session file by its path; false (with an error
    // bar, the address dropped from the recent history) when there is none to open.
    bool openSession(const QString& url);
    // Shows session (owned from here on) instead of the present one; null only disconnects.
    void setSession(SuperSession* session);
    SuperSession* session() const;
    // The saved session this view shows was deleted: the view keeps its screen and title but
    // no longer names the session, so it is neither reopened after a restart nor reconnected.
    void forgetSession();
    QThread* sessionThread() const;
    // Typed or pasted text in the session's codec; more than 10,000 bytes ask first.
    void sendText(const QString& text);
    void sendBytes(QTextCodec* codec, const QByteArray& bytes);
    // Pasted bytes (UTF-8) in the safe form: inside bracketed paste without ESC, outside it
    // asking first when they hold control characters other than tab, CR and LF.
    void pasteBytes(const QByteArray& bytes);

    // ---- Script interface ----
    using QObject::disconnect;
    Q_INVOKABLE bool activate() { return KitView::activate(); }
    Q_INVOKABLE bool close(bool force) { return KitView::close(force); }
    Q_INVOKABLE bool close() { return KitView::close(false); }
    Q_INVOKABLE void closeMessageBar(const QString& id) { KitView::closeMessageBar(id); }
    Q_INVOKABLE bool isLoaded() const { return KitView::isLoaded(); }
    Q_INVOKABLE QString path() const { return KitView::url(); }
    Q_INVOKABLE QString url() const { return KitView::url(); }
    Q_INVOKABLE void showMessageBar(const QVariantMap& message) { KitView::showMessageBar(message); }
    Q_INVOKABLE int caretVirtualSpace();
    Q_INVOKABLE void clearScrollback();
    Q_INVOKABLE void copyAndPaste();
    // Ends the connection and stops the session; the screen stays, with a line saying so.
    Q_INVOKABLE void disconnect();
    // Whether the view runs a session whose connection has not ended.
    Q_INVOKABLE bool isConnected() const;
    // Opens the view's address again; the present screen becomes scrollback.
    Q_INVOKABLE void reconnect();
    Q_INVOKABLE int scrollbackLimit();
    Q_INVOKABLE int scrollbackLines();
    Q_INVOKABLE void setLocalBaseTime(qlonglong localBaseTime);
    Q_INVOKABLE void setRemoteBaseTime(qlonglong remoteBaseTime);
    Q_INVOKABLE void setScheme(const QString& name);
    Q_INVOKABLE void setScrollbackLimit(int limit);
    Q_INVOKABLE void setTimestampFormat(const QByteArray& format);
    Q_INVOKABLE void setTimestampLongFormat(const QByteArray& format);

    TerminalViewConfig* viewConfig() const;

signals:
    // A mouse or wheel event over the screen, with the cell under it.
    void mouse(const QMouseEvent* mouseEvent, const QWheelEvent* wheelEvent, int row, int column);
    void ready();
    void write(QByteArray bytes);
    // The host rang the bell and the view sounded it.
    void bellRung();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // showEnd: the session puts the end of its connection on the screen before it stops, with
    // reason ("disconnected" when empty).
    void stopSession(bool showEnd = false, const QString& reason = QString());
    // Ends the session shown with a line saying why: the login page's reason when its login
    // cannot go on, else reason ("disconnected" when empty).
    void endShownSession(const QString& reason);
    // Drops the login page and the error bar of the session shown so far.
    void leaveSession();
    void ringBell();
    void onSessionError(int code, const QString& info);
    void onSessionStateChanged(Orsk::SessionState state, const QVariant& info);
    void onThreadStarted();
    bool runsSsh() const;
    // A SuperBridge::ConnectStep of the session's connection, shown on the login page.
    void onConnectStep(int step);
    // The login page, made if need be, in front with text as what it waits for.
    void showLoginProgress(const QString& text);
    void runAutoExecution();
    // Sends a session request by its code without waiting for the answer.
    void requestSession(int code, const QVariant& arguments = QVariant());
    LoginPage* loginPage();
    void removeLoginPage();
    // Holds the credential key before an automatic login, asking for the master password when
    // the profile has one; false when there is no key (never set up, or the user refused).
    bool unlockCredentialKey();
    // The user's answer to a question with Yes and No (No unless Yes was chosen).
    bool confirm(const QString& title, const QString& text);
    bool forwardKey(QKeyEvent* event);
    // Shift+PageUp, PageDown, Home and End move the view through the history; false for any
    // other key.
    bool scrollHistoryByKey(const QKeyEvent* event);
    bool forwardMouse(QEvent* event);
    void forwardMouseToSession(const QMouseEvent* mouseEvent, const QWheelEvent* wheelEvent, int row, int column);
    void applyWindowState(int state);
    void moveWindow(const QPoint& position);
    // The host's title while the session lets it name the tab; empty otherwise.
    QString hostTitle() const;
    void onHostTitleChanged(const QString& title);
    // While the view is shown, its window bears the host's title; hidden, the window gets back
    // the title it had.
    void showTitleInWindow();
    void takeTitleFromWindow();
    // Refreshes what the session's reports read: cells, window, colours.
    void refreshLocator();
    // Asks the session for as many rows and columns as the text area holds cells (queued, so a
    // run of resize events asks once); the session's options decide what the screen takes.
    void scheduleScreenFit();
    void fitScreenToView();
    // A zoom (of this view or, through the shared zoom, of another) or a new font changes the
    // cells the text area holds: the screen follows, as on a resize. Checked as the text area
    // paints, which every such change makes it do.
    void fitScreenToNewCells();
    // The view breaks the screen's logical lines where the screen's rows end.
    void wrapAtScreenWidth();
    // A session file whose Shell is not one of the configured shells runs only when confirmed.
    bool mayRunSessionFile(const QString& path, const QVariant& protocol, const QVariant& target);

    std::shared_ptr<ScreenLocator> m_locator;
    LoginPage* m_loginPage = nullptr;
    QPointer<QWidget> m_loginWidget;
    bool m_autoLoginSent = false; // an automatic login was asked for on this connection
    bool m_ended = false;         // the session's connection came to its end
    qint64 m_lastBell = 0;        // when the bell last sounded (ms since the epoch)
    int m_rows = 0;    // the screen's size, as the session last reported it
    int m_columns = 0;
    int m_askedRows = 0; // the size last asked of the session for this view
    int m_askedColumns = 0;
    bool m_fitPending = false;
    QSizeF m_fitCell; // the cell size (pixels) the last fit measured with
    bool m_revealAfterResize = false; // the next screen image scrolls the cursor into view
    QString m_title;
    QString m_hostTitle;          // what the host last called its window (OSC 0 or 2)
    QString m_windowTitleShown;   // the title this view gave its window, empty when none
    QString m_loginUser; // who logged in last through the login page of this view
};

// Replaces the C escapes of an automatic-execution text ("\n", "\t", "\r", "\b", "\a", "\v",
// "\f", "\0"); a backslash before any other character stays as it is.
QString expandAutoExecution(const QString& text);
// Pasted bytes with every ESC taken out, so that the paste cannot end bracketed paste early.
QByteArray withoutEscapes(const QByteArray& bytes);
// Whether bytes hold a C0 control or DEL other than tab, CR and LF.
bool hasUnsafeControls(const QByteArray& bytes);
