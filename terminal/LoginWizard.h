#pragma once
// The panel an SSH terminal view shows while a connection is checked and logged in: the
// server's identity and host-key state, the user name, the authentication methods the server
// allows, remembering the host and storing the login for automatic login next time.
//
// It never touches the network: every question goes to the session as a request answered by a
// signal, so the GUI never waits for the session's thread. A host whose key changed is logged
// in only after the user accepted the new key (old and new SHA-256 fingerprints shown) and it
// was recorded. Typed passwords are dropped once the login is saved.

#include "terminal/CredentialCipher.h"
#include "terminal/MasterPassword.h"
#include "terminal/TerminalView.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

class LoginSession;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QTimer;
class TabGroup;

class LoginWizard : public QWidget, public LoginPage
{
    Q_OBJECT
public:
    enum Page { HostPage = 0, AuthPage = 1 };

    // session: the session served (not owned); key: the process's master key (held by the
    // terminal kit configuration); parent: the terminal view.
    LoginWizard(LoginSession* session, MasterKey* key, QWidget* parent = nullptr);
    ~LoginWizard() override;

    // HostPage with info the known-host state (Orsk::SessionServer); AuthPage with info the
    // method names the server allows.
    void showPage(int page, const QVariant& info);
    // Called once the session is authenticated: stores or clears "session.autoLogin".
    void saveCredentials();
    // Sets up or unlocks the master key; run when the auto-login box is ticked.
    MasterPassword::Result setupMasterPassword();
    void showMessage(const QString& text, const QString& colour) override;

    // ---- the terminal view's login page ----
    QWidget* widget() override { return this; }
    void showHostPage(const QVariant& serverState) override { showPage(HostPage, serverState); }
    void showAuthenticationPage(const QVariant& methods) override { showPage(AuthPage, methods); }
    void saveLogin() override { saveCredentials(); }
    // A busy sign and the seconds waited, with text, until the next page, message or answer;
    // Continue waits meanwhile.
    void showProgress(const QString& text) override;
    QString endReason() const override { return m_endReason; }
    void detachSession() override;
    QString userName() const override { return m_credentials.value(QStringLiteral("session.user")).toString(); }

    // What has been collected for automatic login ("session.user", fingerprints, and the
    // password or answers that succeeded until they are saved).
    const QJsonObject& credentials() const { return m_credentials; }

    // Asks whether to accept a changed host key; the text names both fingerprints. By default a
    // warning box whose default answer is No.
    std::function<bool(const QString& text)> confirmNewHostKey;
    // Stores "session.autoLogin" in the saved session list for a view opened from it; false
    // when the session is no longer there. Unset: the session saves its own options file.
    std::function<bool(const QByteArray& autoLogin)> storeInSessionList;
    // Where master-password questions go and where its set-up is recorded (defaults: input
    // dialogs and the application's user configuration).
    void setMasterPasswordPrompt(MasterPasswordPrompt* prompt);
    void setMasterPasswordOptions(MasterPasswordOptions* options);

signals:
    void canceled();

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    using Answer = std::function<void(const QVariant&)>;
    void ask(int code, const QVariant& wParam, const QVariant& lParam, Answer then);
    void takeAnswer(int code, const QVariant& result);

    void showWidget(QWidget* page);
    void stopProgress();
    void updateProgress();
    // The page says in words that the server accepts none of the methods offered here
    // (allowed: the server's methods); Continue has nothing to do then.
    void showNoUsableMethod(const QStringList& allowed);
    QWidget* buildHostPage(int state);
    QWidget* buildAuthPage(const QStringList& methods);
    void addPasswordTab();
    void addInteractiveTab(const QStringList& prompts, const QString& instruction, const QString& name);
    void requestInteractiveTab();
    void updateTabStrip();
    void submitHost();
    void fingerprintAnswered();
    void recordNewHostKey();
    void login();
    void submitAuth();
    void focusNextEmptyField();
    QList<QLineEdit*> fieldsOf(QWidget* methodPage) const;
    void storeAutoLogin(const QByteArray& text);
    void clearTypedSecrets();

    QPointer<LoginSession> session;
    MasterKey* masterKey;
    std::unique_ptr<MasterPasswordPrompt> ownPrompt;
    std::unique_ptr<MasterPasswordOptions> ownOptions;
    MasterPasswordPrompt* prompt = nullptr;
    MasterPasswordOptions* options = nullptr;

    QDialogButtonBox* buttons;
    QStackedWidget* pages;
    QCheckBox* rememberHost;
    QCheckBox* autoLoginBox;
    QLabel* message;
    QLabel* title;
    QProgressBar* busy;
    QTimer* progressClock;
    QString progressText; // what the wizard waits for; empty while it waits for nothing
    int progressSeconds = 0;
    QString m_endReason;
    QStringList serverMethods; // what the server accepts, as the authentication page showed it
    QPointer<QLineEdit> userField;
    QPointer<TabGroup> methods;

    bool hostKnown = false;
    bool newKeyAccepted = false; // a changed host key accepted and recorded on this host page
    int fingerprintsAwaited = 0;  // the host page's fingerprints not answered yet
    bool submitWhenAnswered = false;
    bool autoLoginOn = false; // the session had automatic login when the host page showed
    int serverState = 0;
    QString sha1;
    QString sha256;
    QJsonObject m_credentials;
    std::deque<std::pair<int, Answer>> pending; // answers awaited, in the order asked
};
