/*
 * Leads a person through logging in to a host on two pages: first the host with its key
 * fingerprints and the user name, then the login methods the server allows. Requests go out
 * through ask(), which queues a handler that takeAnswer() runs when the answer arrives, so nothing
 * here waits for the session. showPage() connects Continue to submitHost() or submitAuth(),
 * whichever fits the page. The login data gathers in m_credentials until saveCredentials()
 * encrypts and stores it, and clearTypedSecrets() then drops the passwords.
 */
#include "terminal/LoginWizard.h"

#include "services/Orsk.h"
#include "terminal/InputDialogPrompt.h"
#include "terminal/LoginSession.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These untranslated names are compared with the methods the server allows, name the method pages
// and serve as keys in the stored JSON, so changing one would also orphan logins already stored.
const QString PasswordMethod = QStringLiteral("Password");
const QString InteractiveMethod = QStringLiteral("Keyboard Interactive");

struct ServerStateText {
    QString name;
    QString colour;
};

// A state without a case of its own is shown as unknown in red, so only a known host ever looks
// green.
ServerStateText stateText(int state)
{
    switch (state) {
    case Orsk::ServerKnown: return {QStringLiteral("Known"), QStringLiteral("green")};
    case Orsk::ServerChanged: return {QStringLiteral("Changed"), QStringLiteral("red")};
    case Orsk::ServerMismatched: return {QStringLiteral("Mismatched"), QStringLiteral("red")};
    default: return {QStringLiteral("Unknown"), QStringLiteral("red")};
    }
}

// Texts from the server go into rich-text labels: escaped, so they show as they are.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// Takes server text such as prompts without escaping, because a plain-text label shows markup as
// typed characters.
QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFormLayout* formAbove(QWidget* page)
{
    auto* form = new QFormLayout(page);
    form->setRowWrapPolicy(QFormLayout::WrapAllRows); // labels above their fields
    return form;
}

// Tests the stored type, not convertibility: a list of prompts or an invalid answer would turn
// into 0 with toInt() and could pass for a result code.
bool isInt(const QVariant& value) { return value.userType() == QMetaType::Int; }

} // namespace

LoginWizard::LoginWizard(LoginSession* session, MasterKey* key, QWidget* parent)
    : QWidget(parent), session(session), masterKey(key)
{
    setObjectName(QStringLiteral("LoginWizard"));
    ownPrompt = std::make_unique<InputDialogPrompt>(this);
    ownOptions = std::make_unique<ApplicationMasterPasswordOptions>();
    prompt = ownPrompt.get();
    options = ownOptions.get();
    // The default question, kept in a function object so that another can take its place. Only Yes
    // accepts the key; No is the default button, and closing the box counts as a refusal.
    confirmNewHostKey = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, tr("Host Key Changed"), text, QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    };

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Continue"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &LoginWizard::canceled);

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    rememberHost = new QCheckBox(tr("&Remember this host"));
    autoLoginBox = new QCheckBox(tr("&Auto login next time"));
    message = new QLabel;
    title = new QLabel(tr("Login"));
    title->setAlignment(Qt::AlignCenter);
    pages = new QStackedWidget;
    pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rememberHost->hide();
    autoLoginBox->hide();

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(autoLoginBox);
    boxes->addWidget(rememberHost);
    boxes->addWidget(buttons);
    auto* bottom = new QFormLayout;
    bottom->setContentsMargins(bottom->contentsMargins().left(), 0, bottom->contentsMargins().right(),
                               bottom->contentsMargins().bottom());
    busy = new QProgressBar;
    busy->setRange(0, 0); // no end known: it only shows that something is awaited
    busy->setTextVisible(false);
    busy->setMaximumWidth(fontMetrics().averageCharWidth() * 12);
    busy->hide();
    // Ticks once a second to count up the waiting time; it runs only between showProgress() and
    // stopProgress().
    progressClock = new QTimer(this);
    progressClock->setInterval(1000);
    connect(progressClock, &QTimer::timeout, this, [this] {
        ++progressSeconds;
        updateProgress();
    });
    auto* status = new QHBoxLayout;
    status->addWidget(message, 1);
    status->addWidget(busy);
    bottom->addRow(status);
    bottom->addRow(line);
    bottom->addRow(boxes);

    auto* inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(0, 0, 0, 0);
    inFrame->setSpacing(0);
    inFrame->addWidget(pages);
    inFrame->addLayout(bottom);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(title);
    column->addWidget(frame);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addLayout(column, 1);
    row->addStretch(1);
    // Spare height is shared 2 to 5 above and below the form, so it sits above the middle; the
    // equal stretches in the row keep it centred across.
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(2);
    outer->addLayout(row);
    outer->addStretch(5);

    // A person's tick asks for the master password at once. Any result but Unlocked takes the tick
    // back, since saveCredentials() stores nothing without a key that can encrypt. While the box
    // is hidden, changes to it come from the code and ask nothing.
    connect(autoLoginBox, &QCheckBox::toggled, this, [this](bool checked) {
        if (!checked || autoLoginBox->isHidden())
            return;
        const MasterPassword::Result result = setupMasterPassword();
        if (result == MasterPassword::Unlocked)
            return;
        const QSignalBlocker quiet(autoLoginBox);
        autoLoginBox->setChecked(false);
        showMessage(result == MasterPassword::Disabled ? tr("No master password was set up, so no login is stored.")
                                                       : tr("Without the master password no login is stored."),
                    QStringLiteral("red"));
    });
    if (session != nullptr)
        connect(session, &LoginSession::answered, this, &LoginWizard::takeAnswer);
}

// The fields are still alive here: child widgets are deleted only after this body has run.
LoginWizard::~LoginWizard() { clearTypedSecrets(); }

// Null brings back the wizard's own dialog. A given prompt stays the caller's and must live as
// long as it is set here.
void LoginWizard::setMasterPasswordPrompt(MasterPasswordPrompt* given) { prompt = given != nullptr ? given : ownPrompt.get(); }

void LoginWizard::setMasterPasswordOptions(MasterPasswordOptions* given)
{
    options = given != nullptr ? given : ownOptions.get();
}

// Cuts the wizard off from its session. The queued handlers are dropped because their answers can
// no longer arrive, and from then on ask() does nothing.
void LoginWizard::detachSession()
{
    if (session)
        disconnect(session, nullptr, this, nullptr);
    session = nullptr;
    pending.clear();
    stopProgress();
}

// Queues the handler before sending, so even an answer given during request() finds it. Without a
// session the handler is dropped and never runs, so callers must not count on it.
void LoginWizard::ask(int code, const QVariant& wParam, const QVariant& lParam, Answer then)
{
    if (!session)
        return;
    pending.emplace_back(code, std::move(then));
    session->request(code, wParam, lParam);
}

// Gives the answer to the oldest handler with this code. Two requests with the same code, like the
// two fingerprints, are therefore told apart only by the order they were asked in. An answer
// nobody queued a handler for is ignored.
void LoginWizard::takeAnswer(int code, const QVariant& result)
{
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->first != code)
            continue;
        // The entry is taken out before the handler runs, because the handler may call ask() and
        // change the list under the iterator.
        Answer then = std::move(it->second);
        pending.erase(it);
        then(result);
        return;
    }
}

void LoginWizard::showMessage(const QString& text, const QString& colour)
{
    // Has to come first: it may hide the label and it sets the text format back to automatic,
    // which the markup below needs.
    stopProgress();
    // Both values go in with one arg() call, so a "%2" inside the text is not replaced by the
    // colour. The colour is not escaped and must be a fixed name.
    message->setText(QStringLiteral("<b><font color=\"%2\">%1</font></b>").arg(escaped(text), colour));
    message->show();
}

// Starts the waiting display at 0 seconds and disables Continue. It lasts until stopProgress(),
// which showMessage(), showPage() and the answer to a login attempt all call.
void LoginWizard::showProgress(const QString& text)
{
    progressText = text;
    progressSeconds = 0;
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    busy->show();
    updateProgress();
    progressClock->start();
}

void LoginWizard::updateProgress()
{
    if (progressText.isEmpty())
        return;
    // The text can hold the user name as typed, which must not be read as markup.
    message->setTextFormat(Qt::PlainText);
    message->setText(tr("%1 \u2026 %2 s").arg(progressText).arg(progressSeconds));
    message->show();
}

// May be called when nothing is in progress: the label is hidden only if it showed progress, so an
// error message stays readable. Continue comes back unless m_endReason says that no login is
// possible.
void LoginWizard::stopProgress()
{
    progressClock->stop();
    busy->hide();
    if (!progressText.isEmpty()) {
        progressText.clear();
        message->hide();
    }
    message->setTextFormat(Qt::AutoText);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(m_endReason.isEmpty());
}

// Switches to a new page. info is the server state as an int for the host page and the list of
// allowed methods for the authentication page.
void LoginWizard::showPage(int page, const QVariant& info)
{
    // Cleared before stopProgress(), which would otherwise leave Continue disabled on the new
    // page.
    m_endReason.clear();
    stopProgress();
    rememberHost->hide();
    autoLoginBox->hide();
    if (page == AuthPage)
        message->hide();
    // Continue must have one handler at a time; a leftover connection would run the previous
    // page's submit as well.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    if (page == HostPage) {
        showWidget(buildHostPage(info.toInt()));
        connect(buttons, &QDialogButtonBox::accepted, this, &LoginWizard::submitHost);
    } else if (page == AuthPage) {
        const QString user = session ? session->option(QStringLiteral("session.user")).toString() : QString();
        title->setText(user.isEmpty() ? tr("Login") : tr("Login") + QStringLiteral(" : ") + user);
        showWidget(buildAuthPage(info.toStringList()));
        connect(buttons, &QDialogButtonBox::accepted, this, &LoginWizard::submitAuth);
    }
}

// Earlier pages are not removed from the stack, which is why clearTypedSecrets() searches all of
// it and not just the current page.
void LoginWizard::showWidget(QWidget* page)
{
    pages->addWidget(page);
    pages->setCurrentWidget(page);
}

// Builds the host page and resets what belongs to one visit. The labels start empty and fill as
// the answers come in; each handler holds a guarded pointer, because its label may be gone by
// then.
QWidget* LoginWizard::buildHostPage(int state)
{
    serverState = state;
    newKeyAccepted = false;
    submitWhenAnswered = false;
    fingerprintsAwaited = 2;
    sha1.clear();
    sha256.clear();
    auto* page = new QWidget;
    QFormLayout* form = formAbove(page);
    auto* host = new QLabel;
    auto* sha1Label = new QLabel;
    auto* sha256Label = new QLabel;
    userField = new QLineEdit;
    form->addRow(tr("Host:"), host);
    form->addRow(tr("SHA1:"), sha1Label);
    form->addRow(tr("SHA256:"), sha256Label);
    form->addRow(tr("&User:"), userField);

    const ServerStateText shown = stateText(state);
    // A known host gives a green "KNOWN" followed by the fingerprint in brackets; an empty
    // fingerprint gives the failure text instead.
    auto fingerprintText = [shown](const QString& fingerprint) {
        if (fingerprint.isEmpty())
            return tr("Failed to retrieve host fingerprint!");
        return QStringLiteral("<b><font color=\"%1\">%2</font> [%3]</b>")
            .arg(shown.colour, shown.name.toUpper(), escaped(fingerprint));
    };
    QPointer<QLabel> hostGuard(host), sha1Guard(sha1Label), sha256Guard(sha256Label);
    QPointer<QLineEdit> user(userField);
    // The banner is asked for only once the address is there, so the label is set once with both:
    // the address in bold, then the banner in brackets if there is one.
    ask(LoginSession::HostAddress, QVariant(), QVariant(), [this, hostGuard](const QVariant& address) {
        ask(LoginSession::ServerBanner, QVariant(), QVariant(), [hostGuard, address](const QVariant& banner) {
            QString text = QStringLiteral("<b>%1</b>").arg(escaped(address.toString()));
            if (!banner.toString().isEmpty())
                text += QStringLiteral(" [%1]").arg(escaped(banner.toString()));
            if (hostGuard)
                hostGuard->setText(text);
        });
    });
    // SHA1 must be asked before SHA256: both use the same request code, and the answers are
    // matched by order.
    ask(LoginSession::Fingerprint, int(Orsk::Sha1), QVariant(), [this, sha1Guard, fingerprintText](const QVariant& value) {
        sha1 = value.toString();
        if (sha1Guard)
            sha1Guard->setText(fingerprintText(sha1));
        fingerprintAnswered();
    });
    ask(LoginSession::Fingerprint, int(Orsk::Sha256), QVariant(), [this, sha256Guard, fingerprintText](const QVariant& value) {
        sha256 = value.toString();
        if (sha256Guard)
            sha256Guard->setText(fingerprintText(sha256));
        fingerprintAnswered();
    });
    // The user name the session knows (stored with it, or the one of the last login of this
    // view) is offered again: a reconnection asks only for what it cannot know.
    if (session)
        userField->setText(session->option(QStringLiteral("session.user")).toString());
    // Remembered so that saveCredentials() can tell whether there is a stored login to remove when
    // the box is unticked.
    ask(LoginSession::IsAutoLogin, QVariant(), QVariant(), [this](const QVariant& on) { autoLoginOn = on.toBool(); });

    // hostKnown later decides whether the authentication page offers automatic login. For other
    // states it is set once the key has been recorded.
    if (state == Orsk::ServerKnown) {
        hostKnown = true;
    } else {
        rememberHost->setChecked(false);
        rememberHost->show();
    }
    // Delayed to the event loop, because the page joins the stack only after this function has
    // returned.
    QTimer::singleShot(0, userField, [user] {
        if (user)
            user->setFocus(Qt::OtherFocusReason);
    });
    connect(userField, &QLineEdit::returnPressed, buttons, &QDialogButtonBox::accepted);
    return page;
}

// Decides what has to happen before the login: wait for the fingerprints, have a changed key
// accepted, or record a new host. An empty user name does nothing. fingerprintAnswered() may call
// this again, so the checks run afresh each time.
void LoginWizard::submitHost()
{
    if (!userField || userField->text().isEmpty() || !session)
        return;
    if (fingerprintsAwaited > 0) {
        // The login records the fingerprints and a changed key shows them: wait for them.
        submitWhenAnswered = true;
        return;
    }
    const bool keyChanged = serverState == Orsk::ServerChanged || serverState == Orsk::ServerMismatched;
    // Once the key is accepted and recorded, a further Continue on this page does not ask again.
    if (keyChanged && !newKeyAccepted) {
        recordNewHostKey();
        return;
    }
    if (rememberHost->isHidden() || !rememberHost->isChecked()) {
        login();
        return;
    }
    ask(LoginSession::WriteKnownHost, QVariant(), QVariant(), [this](const QVariant& written) {
        // 0 and 1 both count as recorded. isValid() is needed because toInt() of an invalid answer
        // is 0 and would look like success. The login goes on either way, since remembering the
        // host is only a convenience here.
        if (written.isValid() && (written.toInt() == 0 || written.toInt() == 1))
            hostKnown = true;
        else
            showMessage(tr("The host could not be remembered."), QStringLiteral("red"));
        login();
    });
}

void LoginWizard::fingerprintAnswered()
{
    // Counts from 2 down to 0; an empty fingerprint counts as an answer too. Continue pressed at 2
    // or 1 is carried out when the last one arrives.
    if (--fingerprintsAwaited == 0 && submitWhenAnswered) {
        submitWhenAnswered = false;
        submitHost();
    }
}

// Nothing goes to a host whose key changed until the user has seen both keys and accepted the
// new one, and it is recorded.
void LoginWizard::recordNewHostKey()
{
    ask(LoginSession::KnownFingerprint, QVariant(), QVariant(), [this](const QVariant& known) {
        const QString old = known.toString().isEmpty() ? tr("(not recorded)") : known.toString();
        const QString text =
            tr("The host key of this server is not the one recorded for it. Someone may be intercepting "
               "the connection, or the server's key was replaced.\n\nRecorded key: %1\nNew key: %2\n\n"
               "Accept the new key and log in?")
                .arg(old, sha256.isEmpty() ? tr("(not available)") : sha256);
        // Without a function to ask with, the key counts as refused.
        if (!confirmNewHostKey || !confirmNewHostKey(text)) {
            showMessage(tr("The new host key was not accepted; nothing was sent."), QStringLiteral("red"));
            return;
        }
        ask(LoginSession::WriteKnownHost, QVariant(), QVariant(), [this](const QVariant& written) {
            // Unlike for a new host, a failed recording ends the attempt here, and login() is not
            // reached.
            if (!written.isValid() || (written.toInt() != 0 && written.toInt() != 1)) {
                showMessage(tr("The new host key could not be recorded; nothing was sent."), QStringLiteral("red"));
                return;
            }
            hostKnown = true;
            newKeyAccepted = true;
            login();
        });
    });
}

void LoginWizard::login()
{
    if (!userField || !session)
        return;
    const QString user = userField->text();
    // Sent without a handler, so takeAnswer() ignores the answer; the progress display stays until
    // a page or a message replaces it.
    session->request(LoginSession::AuthNone, user.toUtf8());
    showProgress(tr("Logging in as %1").arg(user));
    // The fingerprints are kept with the user name, so the stored login also says which host key
    // it was made with. submitHost() has waited for both.
    m_credentials[QStringLiteral("ssh.serverFingerprint")] = sha1;
    if (!sha256.isEmpty())
        m_credentials[QStringLiteral("ssh.serverFingerprintSha256")] = sha256;
    m_credentials[QStringLiteral("session.user")] = user;
}

// Builds the page of login methods. The Password tab is there at once, while the interactive tab
// appears only when the server's challenge has arrived, so the page can be without tabs for a
// while.
QWidget* LoginWizard::buildAuthPage(const QStringList& allowed)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    methods = new TabGroup(page);
    methods->setObjectName(QStringLiteral("PaneGroup"));
    layout->addWidget(methods);
    layout->addWidget(methods->stackedWidget()); // hiding the group then hides only its strip

    // Kept for requestInteractiveTab(), which may find out later that no method is left.
    serverMethods = allowed;
    m_endReason.clear();
    if (allowed.contains(InteractiveMethod))
        requestInteractiveTab(); // its tab comes first once the challenge arrives
    if (allowed.contains(PasswordMethod))
        addPasswordTab();
    updateTabStrip();

    {
        // Showing the stored state is not a person's choice, so it must not bring up the master
        // password question.
        const QSignalBlocker quiet(autoLoginBox);
        const bool stored = session && !session->option(QStringLiteral("session.autoLogin")).toString().isEmpty();
        // Automatic login is offered only for hosts that are known or remembered.
        autoLoginBox->setChecked(stored && hostKnown);
        autoLoginBox->setEnabled(hostKnown);
    }
    autoLoginBox->show();

    QPointer<TabGroup> group(methods);
    // By then the page is in the stack; the guard covers a page deleted in the meantime.
    QTimer::singleShot(0, this, [this, group] {
        if (!group)
            return;
        const QList<QLineEdit*> fields = fieldsOf(group->stackedWidget()->currentWidget());
        if (!fields.isEmpty())
            fields.first()->setFocus(Qt::OtherFocusReason);
    });
    if (!allowed.contains(InteractiveMethod) && !allowed.contains(PasswordMethod))
        showNoUsableMethod(allowed);
    return page;
}

// Ends the attempt with an explanation. If the server allows only "publickey", the reason reads
// "the server accepts only publickey; this terminal offers Password, Keyboard Interactive". The
// stored reason also keeps Continue disabled in stopProgress() and makes submitAuth() return.
void LoginWizard::showNoUsableMethod(const QStringList& allowed)
{
    const QString offered = QStringList{tr("Password"), tr("Keyboard Interactive")}.join(tr(", "));
    m_endReason = allowed.isEmpty()
        ? tr("the server names no login method; this terminal offers %1").arg(offered)
        : tr("the server accepts only %1; this terminal offers %2").arg(allowed.join(tr(", ")), offered);
    // In place of the method tabs, on the authentication page that holds them.
    if (!methods)
        return;
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("NoUsableMethod"));
    auto* layout = new QVBoxLayout(page);
    QLabel* text = plainLabel(tr("This server cannot be logged in to from here: %1.\n\nCancel ends the session.").arg(m_endReason));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addStretch(1);
    methods->hide();
    methods->stackedWidget()->hide();
    if (auto* box = qobject_cast<QVBoxLayout*>(methods->parentWidget()->layout()))
        box->addWidget(page);
    autoLoginBox->hide();
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    // What is left to do is Cancel: Space there does it.
    buttons->button(QDialogButtonBox::Cancel)->setFocus(Qt::OtherFocusReason);
}

void LoginWizard::addPasswordTab()
{
    auto* page = new QWidget;
    // submitAuth() recognises the password page by this object name, not by its translated title.
    page->setObjectName(PasswordMethod);
    QFormLayout* form = formAbove(page);
    auto* field = new QLineEdit;
    field->setEchoMode(QLineEdit::Password);
    form->insertRow(0, tr("&Password:"), field);
    connect(field, &QLineEdit::returnPressed, this, &LoginWizard::focusNextEmptyField);
    methods->insertTab(-1, page, tr("Password"), QIcon(), QString());
}

// Fetches the challenge in up to three steps: prompts, instruction, then the name, which is asked
// for only when there is an instruction. Each step compares group with methods, so an answer for
// an earlier authentication page adds no tab to the current one.
void LoginWizard::requestInteractiveTab()
{
    QPointer<TabGroup> group(methods);
    ask(LoginSession::AuthInteractive, QVariant(), QVariant(), [this, group](const QVariant& reply) {
        if (isInt(reply) && reply.toInt() == Orsk::AuthDenied) {
            // Without the challenge, a server that takes no password leaves nothing to try.
            if (group == methods && methods->tabBar()->count() == 0)
                showNoUsableMethod(serverMethods);
            return;
        }
        const QStringList prompts = reply.toStringList();
        ask(LoginSession::AuthInteractiveInstruction, QVariant(), QVariant(), [this, group, prompts](const QVariant& instruction) {
            if (instruction.toString().isEmpty()) {
                if (group == methods)
                    addInteractiveTab(prompts, QString(), QString());
                return;
            }
            ask(LoginSession::AuthInteractiveUser, QVariant(), QVariant(), [this, group, prompts, instruction](const QVariant& name) {
                if (group == methods)
                    addInteractiveTab(prompts, instruction.toString(), name.toString());
            });
        });
    });
}

void LoginWizard::addInteractiveTab(const QStringList& prompts, const QString& instruction, const QString& name)
{
    if (!methods)
        return;
    auto* page = new QWidget;
    page->setObjectName(InteractiveMethod);
    QFormLayout* form = formAbove(page);
    if (!instruction.isEmpty()) {
        const QString text = name.isEmpty() ? instruction : name + QStringLiteral(", ") + instruction;
        form->addRow(new QLabel(QStringLiteral("<b>%1</b>").arg(escaped(text))));
    }
    // Every answer is hidden while typed, which also marks the field for clearTypedSecrets().
    for (const QString& label : prompts) {
        auto* field = new QLineEdit;
        field->setEchoMode(QLineEdit::Password);
        form->addRow(plainLabel(label), field);
        connect(field, &QLineEdit::returnPressed, this, &LoginWizard::focusNextEmptyField);
    }
    // The challenge can arrive after the person began typing in the Password tab: then the new
    // tab only joins the strip, so what was typed stays in front and Continue sends it.
    QWidget* shown = methods->stackedWidget()->currentWidget();
    bool typing = false;
    for (QLineEdit* field : fieldsOf(shown))
        typing = typing || !field->text().isEmpty();
    methods->insertTab(0, page, tr("Keyboard Interactive"), QIcon(), QString());
    if (typing) {
        // Inserting at 0 has moved the shown page, from index 0 to 1 with a lone Password tab, so
        // its place is looked up again.
        methods->tabBar()->setCurrentIndex(methods->stackedWidget()->indexOf(shown));
        updateTabStrip();
        return;
    }
    methods->tabBar()->setCurrentIndex(0);
    updateTabStrip();
    const QList<QLineEdit*> fields = fieldsOf(page);
    if (!fields.isEmpty() && isVisible())
        fields.first()->setFocus(Qt::OtherFocusReason);
}

// A single method needs no tab strip. The pages stay visible because their stack is laid out
// separately from the group.
void LoginWizard::updateTabStrip()
{
    if (methods)
        methods->setVisible(methods->tabBar()->count() != 1);
}

// Gives the line edits in row order, which is also the order in which the answers are sent. The
// cast skips other rows, such as the instruction label; a page without a form layout gives an
// empty list.
QList<QLineEdit*> LoginWizard::fieldsOf(QWidget* methodPage) const
{
    QList<QLineEdit*> fields;
    auto* form = methodPage != nullptr ? qobject_cast<QFormLayout*>(methodPage->layout()) : nullptr;
    if (form == nullptr)
        return fields;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* item = form->itemAt(row, QFormLayout::FieldRole);
        if (auto* field = item != nullptr ? qobject_cast<QLineEdit*>(item->widget()) : nullptr)
            fields << field;
    }
    return fields;
}

// Return moves to the next empty field after the focused one, then wraps to those before it, and
// submits when none is left. With three fields, focus on the third and only the first empty, it
// goes to the first. The focused field itself is not tested, so Return in a lone empty password
// field submits an empty password.
void LoginWizard::focusNextEmptyField()
{
    if (!methods)
        return;
    const QList<QLineEdit*> fields = fieldsOf(methods->stackedWidget()->currentWidget());
    int focused = -1;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i]->hasFocus())
            focused = i;
    for (int i = focused + 1; i < fields.size(); ++i) {
        if (fields[i]->text().isEmpty()) {
            fields[i]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (focused > 0) {
        for (int i = 0; i < focused; ++i) {
            if (fields[i]->text().isEmpty()) {
                fields[i]->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }
    emit buttons->accepted();
}

// Sends the current tab's answers. The result handler keeps its own copy of them, so what is
// stored on success is what was sent, even if the fields have changed since.
void LoginWizard::submitAuth()
{
    message->hide();
    // focusNextEmptyField() emits accepted() without going through the button, so a disabled
    // Continue alone would not stop a submission.
    if (!m_endReason.isEmpty())
        return;
    if (!methods)
        return;
    QWidget* page = methods->stackedWidget()->currentWidget();
    if (page == nullptr)
        return;
    const QList<QLineEdit*> fields = fieldsOf(page);
    const bool password = page->objectName() == PasswordMethod;
    QStringList answers;
    for (QLineEdit* field : fields)
        answers << field->text();
    auto settle = [this, password, answers](const QVariant& reply) {
        stopProgress();
        if (!isInt(reply))
            return; // another challenge or page follows through the session's state
        switch (reply.toInt()) {
        case Orsk::AuthDenied:
            showMessage(tr("Authentication denied, please try again."), QStringLiteral("red"));
            return;
        case Orsk::AuthPartial:
            showMessage(tr("Authenticated with partial success, please try another method."), QStringLiteral("red"));
            return;
        case Orsk::AuthSuccess:
            // Only what logged in is kept for automatic login.
            if (password)
                m_credentials[PasswordMethod] = answers.value(0);
            else if (!answers.isEmpty())
                m_credentials[InteractiveMethod] = QJsonArray::fromStringList(answers);
            return;
        default:
            showMessage(tr("Authentication failed, please try again."), QStringLiteral("red"));
            return;
        }
    };
    if (password)
        ask(LoginSession::AuthPassword, answers.value(0).toUtf8(), QVariant(), settle);
    else
        ask(LoginSession::AuthInteractive, answers, QByteArray(), settle);
    showProgress(tr("Logging in"));
}

MasterPassword::Result LoginWizard::setupMasterPassword()
{
    return MasterPassword(*options, *prompt).setUp(*masterKey);
}

// A ticked box stores the login, an unticked one removes a login stored before, and in other cases
// the stored state is left alone. The typed passwords are cleared at the end whichever way it
// went.
void LoginWizard::saveCredentials()
{
    if (autoLoginBox->isChecked() && !m_credentials.isEmpty()) {
        // The box may start checked (the session had automatic login) while no key is held.
        if (!masterKey->canEncrypt())
            MasterPassword(*options, *prompt).unlock(*masterKey);
        if (!masterKey->canEncrypt()) {
            showMessage(tr("The login was not stored: no master password was given."), QStringLiteral("red"));
        } else {
            QByteArray json = QJsonDocument(m_credentials).toJson(QJsonDocument::Compact);
            const QByteArray text = encryptCredentials(json, *masterKey);
            // The plain JSON can hold the password, so it is overwritten as soon as the encrypted
            // text has been made.
            json.fill('\0');
            if (text.isEmpty())
                showMessage(tr("The login could not be encrypted and was not stored."), QStringLiteral("red"));
            else
                storeAutoLogin(text);
        }
    } else if (!autoLoginBox->isChecked() && autoLoginOn) {
        storeAutoLogin(QByteArray());
    }
    clearTypedSecrets();
}

// An empty text removes the stored login. When storeInSessionList is set it does the storing
// alone, and false from it means that the session is not in the list.
void LoginWizard::storeAutoLogin(const QByteArray& text)
{
    if (storeInSessionList) {
        if (!storeInSessionList(text))
            showMessage(tr("The session is no longer in the session list; the login was not stored."),
                        QStringLiteral("red"));
        return;
    }
    if (!session)
        return;
    // The option has to be set before the save that writes it. The text is "v2:" and Base64, or
    // empty, so Latin-1 keeps it unchanged.
    session->message(LoginSession::SetOption, QByteArray("session.autoLogin"), QString::fromLatin1(text));
    session->message(LoginSession::SaveOptions);
}

// Drops the secrets but keeps the user name and fingerprints in m_credentials. Fields with normal
// echo, like the user name, keep their text.
void LoginWizard::clearTypedSecrets()
{
    m_credentials.remove(PasswordMethod);
    m_credentials.remove(InteractiveMethod);
    for (QLineEdit* field : pages->findChildren<QLineEdit*>())
        if (field->echoMode() != QLineEdit::Normal)
            field->clear();
}

// Passes focus on to the highest visible line edit. Fields on pages behind the current one are not
// visible and do not count; when there is none, the wizard keeps the focus.
void LoginWizard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    QLineEdit* top = nullptr;
    for (QLineEdit* field : findChildren<QLineEdit*>())
        if (field->isVisible() && (top == nullptr || field->y() < top->y()))
            top = field;
    if (top != nullptr)
        top->setFocus(Qt::ActiveWindowFocusReason);
}
