/*
 * Drives a LoginWizard with clicks and keys against a scripted session and checks both what the
 * wizard shows and what it sends. Tests open a page with showPage, act on it and then run the
 * event loop, because the session's answers come back through a zero timer and not from the call
 * itself. Requests and messages go into one list, so tests can check order as well as presence. A
 * test that changes the answers copies the usual table first and falls back to it. Where a login
 * is repeated, the list is cleared first, or old entries would satisfy the new waits.
 */
#include "support/MasterPasswordDoubles.h"
#include "support/WaitUntil.h"

#include "services/Orsk.h"
#include "terminal/LoginSession.h"
#include "terminal/LoginWizard.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>

namespace {

// A session that answers every request a moment later from a table and records what it was
// asked, like a session on its own thread.
class ScriptedSession : public LoginSession
{
public:
    // One recorded call with its arguments as given, so that a test can tell an invalid wParam
    // from one that carries data.
    struct Sent {
        int code;
        QVariant wParam;
        QVariant lParam;
    };
    // The reply table, which a test may replace. A fingerprint request with Orsk::Sha1 gives
    // 11:22:33 and with another value the SHA256 new key, while KnownFingerprint gives the old
    // key, so the two differ when a changed host is tested. Codes without a case, AuthNone among
    // them, get an invalid QVariant.
    std::function<QVariant(int code, const QVariant& wParam)> answer = [](int code, const QVariant& wParam) -> QVariant {
        switch (code) {
        case HostAddress: return QStringLiteral("127.0.0.1");
        case ServerBanner: return QStringLiteral("OpenSSH_9.2");
        case Fingerprint:
            return wParam.toInt() == Orsk::Sha1 ? QStringLiteral("11:22:33") : QStringLiteral("SHA256:newKeyNewKey");
        case KnownFingerprint: return QStringLiteral("SHA256:oldKeyOldKey");
        case IsAutoLogin: return false;
        case WriteKnownHost: return 0;
        default: return QVariant();
        }
    };
    // Read directly by option(), without a timer. Nothing in this class fills it when the wizard
    // sends SetOption, so tests put values in by hand.
    QMap<QString, QVariant> options;
    std::vector<Sent> sent;

    void request(int code, const QVariant& wParam, const QVariant& lParam) override
    {
        // Recorded before the answer is worked out, so a test can see the call as soon as the
        // wizard has made it, without running events.
        sent.push_back({code, wParam, lParam});
        const QVariant result = answer(code, wParam);
        // The result is fixed now and delivered by the event loop later, so replacing answer does
        // not change a reply already under way. With this as the context object, a pending reply
        // is dropped if the session is destroyed first.
        QTimer::singleShot(0, this, [this, code, result] { emit answered(code, result); });
    }
    // No answered signal follows a message; it only takes its place in the list among the
    // requests.
    void message(int code, const QVariant& wParam, const QVariant& lParam) override { sent.push_back({code, wParam, lParam}); }
    QVariant option(const QString& name) const override { return options.value(name); }

    std::vector<int> codes() const
    {
        std::vector<int> all;
        for (const Sent& s : sent)
            all.push_back(s.code);
        return all;
    }
    // Searches from the newest entry back; null means the code was not sent since the list was
    // last cleared. The pointer goes into the vector, so a later request or message can leave it
    // dangling: use it before running events again.
    const Sent* last(int code) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->code == code)
                return &*it;
        return nullptr;
    }
};

// The wizard is given pointers to the members above it. Members are destroyed in reverse order, so
// wizard has to stay declared last in order to go first.
struct WizardFixture : ::testing::Test {
    ScriptedSession session;
    MasterKey key;
    ScriptedPrompt prompt; // cancels every question
    MapOptions options;
    std::unique_ptr<LoginWizard> wizard;
    void SetUp() override
    {
        wizard = std::make_unique<LoginWizard>(&session, &key);
        wizard->setMasterPasswordPrompt(&prompt);
        wizard->setMasterPasswordOptions(&options);
        wizard->resize(640, 480);
        wizard->show();
        wizard->activateWindow();
        // Keyboard focus needs an active window, and the tests type and check hasFocus(). A failed
        // assertion in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    }
    // Without a name, findChild returns the match nearest to the wizard, so the stack of pages
    // must stay nearer than any stack nested in a page.
    QWidget* currentPage() const { return wizard->findChild<QStackedWidget*>()->currentWidget(); }
    // The text of the label in the row labelled name on the current page.
    QString rowText(const QString& name) const
    {
        // The result is an empty string when the page has no form layout, the row is missing or
        // its field is not a label. Tests poll this while replies are still under way, so a
        // missing row has to be harmless.
        auto* form = qobject_cast<QFormLayout*>(currentPage()->layout());
        for (int row = 0; form != nullptr && row < form->rowCount(); ++row) {
            // itemAt returns null for a role the row does not fill, and an item can hold a layout
            // instead of a widget; both cases end as a null label below.
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* labelWidget = label != nullptr ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            auto* fieldWidget = field != nullptr ? qobject_cast<QLabel*>(field->widget()) : nullptr;
            if (labelWidget != nullptr && fieldWidget != nullptr && labelWidget->text() == name)
                return fieldWidget->text();
        }
        return QString();
    }
    // Compares the whole text, & mnemonic included, across all pages. It returns null when nothing
    // matches and callers use the result directly, so the texts below must be kept equal to the
    // wizard's.
    QCheckBox* checkBox(const QString& text) const
    {
        for (QCheckBox* box : wizard->findChildren<QCheckBox*>())
            if (box->text() == text)
                return box;
        return nullptr;
    }
    QCheckBox* rememberBox() const { return checkBox("&Remember this host"); }
    QCheckBox* autoLoginBox() const { return checkBox("&Auto login next time"); }
    // value(0) gives null when the page has no line edit. This is the user field on the host page
    // only; on the login page the first line edit is the password.
    QLineEdit* userField() const { return currentPage()->findChildren<QLineEdit*>().value(0); }
    void clickContinue() { QTest::mouseClick(wizard->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton); }
    // Continues from the host page as user and waits until the login went out.
    bool continueAs(const char* user)
    {
        // An AuthNone left in the list by an earlier login would end the wait at once, so the list
        // must hold none when this is called.
        QTest::keyClicks(userField(), user);
        clickContinue();
        return processEventsUntil([&] { return session.last(LoginSession::AuthNone) != nullptr; });
    }
    // Whether a visible label says part (the wizard's message line).
    bool tells(const QString& part) const
    {
        // isVisible() is false for a label whose page is not shown, so texts left on hidden pages
        // do not count.
        for (QLabel* label : wizard->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(part))
                return true;
        return false;
    }
};

} // namespace

TEST_F(WizardFixture, KnownHostShowsKnownInGreenAndOffersAutoLogin)
{
    // The argument of showPage depends on the page: HostPage takes the server state as an int,
    // AuthPage takes the list of methods.
    wizard->showPage(LoginWizard::HostPage, int(Orsk::ServerKnown));
    const QString expected = QStringLiteral("<b><font color=\"green\">KNOWN</font> [11:22:33]</b>");
    ASSERT_TRUE(processEventsUntil([&] { return rowText("SHA1:") == expected; })) << rowText("SHA1:").toStdString();
    EXPECT_EQ(rowText("SHA256:"), "<b><font color=\"green\">KNOWN</font> [SHA256:newKeyNewKey]</b>");
    // Address and banner are answers to separate requests, so the row is complete only when both
    // replies are in.
    EXPECT_TRUE(processEventsUntil([&] { return rowText("Host:") == "<b>127.0.0.1</b> [OpenSSH_9.2]"; }));
    // isHidden() is true only if the box itself was hidden; isVisible() would also be false
    // because of a hidden parent and prove less.
    EXPECT_TRUE(rememberBox()->isHidden()) << "no remember-host box for a known host";

    QTest::keyClicks(userField(), "alice");
    clickContinue();
    // There is no wait here: a known host has nothing to confirm or record, so the login goes out
    // during the click.
    ASSERT_NE(session.last(LoginSession::AuthNone), nullptr);
    EXPECT_EQ(session.last(LoginSession::AuthNone)->wParam.toByteArray(), "alice");
    EXPECT_EQ(session.last(LoginSession::WriteKnownHost), nullptr);

    // The scripted session does not store the user when AuthNone arrives, so the option is set by
    // hand before the page with the title is shown.
    session.options["session.user"] = "alice";
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password"});
    QCheckBox* autoLogin = autoLoginBox();
    EXPECT_TRUE(autoLogin->isVisible());
    EXPECT_TRUE(autoLogin->isEnabled());
    EXPECT_TRUE(wizard->findChild<TabGroup*>("PaneGroup")->isHidden()) << "one method: no tab strip";
    bool titled = false;
    for (QLabel* label : wizard->findChildren<QLabel*>())
        titled = titled || label->text() == "Login : alice";
    EXPECT_TRUE(titled);
}

TEST_F(WizardFixture, ChangedHostNeedsExplicitAcceptanceBeforeAnythingIsSent)
{
    // Both states must pass the same gate: first a refusal that sends nothing, then an acceptance
    // on the same page.
    for (int state : {int(Orsk::ServerChanged), int(Orsk::ServerMismatched)}) {
        SCOPED_TRACE(state);
        // Without this, the second state would find the AuthNone and WriteKnownHost of the first.
        session.sent.clear();
        wizard->showPage(LoginWizard::HostPage, state);
        ASSERT_TRUE(processEventsUntil([&] { return rowText("SHA256:").contains("SHA256:newKeyNewKey"); }));
        QTest::keyClicks(userField(), "alice");

        QString shown;
        // Takes the place of the question box; false refuses the key. It writes to a local of this
        // pass, so it must not stay installed beyond it and is replaced below.
        wizard->confirmNewHostKey = [&](const QString& text) {
            shown = text;
            return false;
        };
        clickContinue();
        // The old key in the text is an answer from the session, so the question may come only
        // after events have run.
        ASSERT_TRUE(processEventsUntil([&] { return !shown.isEmpty(); }));
        EXPECT_TRUE(shown.contains("SHA256:oldKeyOldKey"));
        EXPECT_TRUE(shown.contains("SHA256:newKeyNewKey"));
        EXPECT_TRUE(tells("The new host key was not accepted; nothing was sent."));
        EXPECT_EQ(session.last(LoginSession::WriteKnownHost), nullptr);
        EXPECT_EQ(session.last(LoginSession::AuthNone), nullptr) << "no login to a host whose key was refused";

        // The same page is continued a second time without typing again, so a refusal must leave
        // it usable.
        wizard->confirmNewHostKey = [](const QString&) { return true; };
        clickContinue();
        ASSERT_TRUE(processEventsUntil([&] { return session.last(LoginSession::AuthNone) != nullptr; }));
        const std::vector<int> codes = session.codes();
        // If the key was never written, write is the end of the list and cannot be less than
        // login, so the comparison below also fails when the entry is missing.
        const auto write = std::find(codes.begin(), codes.end(), int(LoginSession::WriteKnownHost));
        const auto login = std::find(codes.begin(), codes.end(), int(LoginSession::AuthNone));
        EXPECT_LT(write, login) << "the new key is recorded before the login";
    }
}

TEST_F(WizardFixture, ChangedHostKeyThatCannotBeRecordedSendsNoLogin)
{
    // This has to be a copy: a lambda that called session.answer itself would call itself without
    // end once installed.
    const auto usual = session.answer;
    // -1 reports a failed write where the usual table reports 0; other codes are answered as
    // before.
    session.answer = [usual](int code, const QVariant& wParam) { return code == LoginSession::WriteKnownHost ? QVariant(-1) : usual(code, wParam); };
    wizard->confirmNewHostKey = [](const QString&) { return true; };
    wizard->showPage(LoginWizard::HostPage, int(Orsk::ServerChanged));
    QTest::keyClicks(userField(), "alice");
    clickContinue();
    ASSERT_TRUE(processEventsUntil([&] { return tells("The new host key could not be recorded; nothing was sent."); }));
    EXPECT_EQ(session.last(LoginSession::AuthNone), nullptr);
}

TEST_F(WizardFixture, TwoPromptsReturnGoesToTheNextEmptyFieldThenSubmits)
{
    const auto usual = session.answer;
    // AuthInteractive has two uses, told apart by wParam: an invalid one asks for the prompts and
    // gets a string list back, a valid one hands in the answers and gets a result code.
    session.answer = [usual](int code, const QVariant& wParam) -> QVariant {
        if (code == LoginSession::AuthInteractive && !wParam.isValid())
            return QStringList{"Code:", "PIN:"};
        if (code == LoginSession::AuthInteractive)
            return int(Orsk::AuthSuccess);
        if (code == LoginSession::AuthInteractiveInstruction)
            return QStringLiteral("Two <steps>");
        if (code == LoginSession::AuthInteractiveUser)
            return QStringLiteral("Bank");
        return usual(code, wParam);
    };
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password", "Keyboard Interactive"});
    auto* group = wizard->findChild<TabGroup*>("PaneGroup");
    // The interactive tab joins the strip only once its prompts have arrived.
    ASSERT_TRUE(processEventsUntil([&] { return group->tabBar()->count() == 2; }));
    EXPECT_FALSE(group->isHidden());
    // The interactive tab stands first although the method list names Password first.
    EXPECT_EQ(group->tabBar()->tabText(0), "Keyboard Interactive");
    QWidget* page = group->stackedWidget()->currentWidget();
    ASSERT_EQ(page->objectName(), "Keyboard Interactive");
    const QList<QLineEdit*> fields = page->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    // User and instruction are joined with a comma. The angle brackets in the instruction must
    // arrive escaped, or the label could take them for a tag.
    EXPECT_TRUE(page->findChild<QLabel*>()->text().contains("Bank, Two &lt;steps&gt;"));

    fields[0]->setFocus();
    QTest::keyClicks(fields[0], "123");
    // The second field is still empty, so Return moves the focus there instead of submitting.
    QTest::keyClick(fields[0], Qt::Key_Return);
    EXPECT_TRUE(fields[1]->hasFocus());
    // The newest AuthInteractive is still the one that asked for the prompts, and its wParam is
    // invalid.
    EXPECT_EQ(session.last(LoginSession::AuthInteractive)->wParam, QVariant()) << "nothing submitted yet";
    QTest::keyClicks(fields[1], "4567");
    // No field is empty any more, so the same key now submits the answers in the order of the
    // prompts: 123 for Code: and 4567 for PIN:.
    QTest::keyClick(fields[1], Qt::Key_Return);
    const ScriptedSession::Sent* submitted = session.last(LoginSession::AuthInteractive);
    EXPECT_EQ(submitted->wParam.toStringList(), QStringList({"123", "4567"}));
    // The answers are kept only after the AuthSuccess reply, which needs the event loop.
    ASSERT_TRUE(processEventsUntil([&] { return wizard->credentials().contains("Keyboard Interactive"); }));
}

// A challenge that arrives once the person has typed a password joins the strip without taking
// the page from under them: Continue sends what they typed.
TEST_F(WizardFixture, ALateChallengeLeavesATypedPasswordInFront)
{
    const auto usual = session.answer;
    session.answer = [usual](int code, const QVariant& wParam) -> QVariant {
        if (code == LoginSession::AuthInteractive && !wParam.isValid())
            return QStringList{"Password:"};
        return usual(code, wParam);
    };
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password", "Keyboard Interactive"});
    auto* group = wizard->findChild<TabGroup*>("PaneGroup");
    // The challenge can arrive only when events run, so the password below is typed before it.
    QWidget* password = group->stackedWidget()->currentWidget();
    ASSERT_EQ(password->objectName(), "Password") << "the only tab before the challenge arrives";
    QTest::keyClicks(password->findChild<QLineEdit*>(), "typed-secret");

    ASSERT_TRUE(processEventsUntil([&] { return group->tabBar()->count() == 2; }));
    EXPECT_EQ(group->tabBar()->tabText(0), "Keyboard Interactive");
    EXPECT_EQ(group->stackedWidget()->currentWidget(), password);
    // The new tab goes in at index 0 and pushes Password from 0 to 1. The selection has to move
    // with it, or Continue would act on the wrong page.
    EXPECT_EQ(group->tabBar()->currentIndex(), 1);
    clickContinue();
    const ScriptedSession::Sent* submitted = session.last(LoginSession::AuthPassword);
    ASSERT_NE(submitted, nullptr);
    EXPECT_EQ(submitted->wParam.toByteArray(), QByteArray("typed-secret"));
}

TEST_F(WizardFixture, SavingEncryptsTheLoginAndDropsTypedPasswords)
{
    // The wizard was given a pointer to key in SetUp, so a value assigned now is the one it uses.
    key = MasterKey::derive(QStringLiteral("master"), makeFingerprint());
    const auto usual = session.answer;
    session.answer = [usual](int code, const QVariant& wParam) {
        // Any password but "right" gets AuthDenied; "right" gets the value one below it, which the
        // wizard must take as success.
        return code == LoginSession::AuthPassword ? QVariant(int(Orsk::AuthDenied + (wParam == "right" ? -1 : 0))) : usual(code, wParam);
    };
    // The host page comes first because the stored record needs the fingerprint fetched there and
    // the user typed there; this test never sets session.user in the options.
    wizard->showPage(LoginWizard::HostPage, int(Orsk::ServerKnown));
    ASSERT_TRUE(continueAs("alice"));
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password"});
    QCheckBox* autoLogin = autoLoginBox();
    autoLogin->setChecked(true); // the key is held: nothing is asked
    EXPECT_EQ(prompt.labels.size(), 0);
    QLineEdit* password = currentPage()->findChildren<QLineEdit*>().value(0);
    ASSERT_NE(password, nullptr);

    QTest::keyClicks(password, "wrong");
    clickContinue();
    ASSERT_TRUE(processEventsUntil([&] { return tells("Authentication denied, please try again."); }));
    EXPECT_FALSE(wizard->credentials().contains("Password")) << "a refused password is not kept";

    // Cleared so that the second try cannot become "wrongright" if the refused text is still in
    // the field.
    password->clear();
    QTest::keyClicks(password, "right");
    clickContinue();
    // Saving has to wait for this, since credentials() holds no password until the session has
    // accepted it.
    ASSERT_TRUE(processEventsUntil([&] { return wizard->credentials().contains("Password"); }));
    wizard->saveCredentials();

    const ScriptedSession::Sent* stored = session.last(LoginSession::SetOption);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->wParam.toByteArray(), "session.autoLogin");
    const QByteArray text = stored->lParam.toString().toLatin1();
    EXPECT_TRUE(text.startsWith("v2:"));
    // The prefix says nothing about the content, so the text is decrypted with the same key. The
    // optional is empty when that fails and must be checked before it is read.
    const std::optional<QByteArray> plain = decryptCredentials(text, key);
    ASSERT_TRUE(plain);
    const QJsonObject saved = QJsonDocument::fromJson(*plain).object();
    EXPECT_EQ(saved.value("Password").toString(), "right");
    EXPECT_EQ(saved.value("session.user").toString(), "alice");
    EXPECT_EQ(saved.value("ssh.serverFingerprintSha256").toString(), "SHA256:newKeyNewKey");
    EXPECT_NE(session.last(LoginSession::SaveOptions), nullptr);
    // Once stored, the clear password must be gone from the field as well as from the collected
    // credentials.
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_FALSE(wizard->credentials().contains("Password"));
}

TEST_F(WizardFixture, CheckedBoxWithoutKeyAsksToUnlockAndSaysNothingWasStoredWhenRefused)
{
    // A recorded fingerprint means a master password was set up, while key is still empty, so
    // saving has to unlock first.
    options.values["application.fingerprint"] = QString::fromLatin1(makeFingerprint());
    // An existing value is enough to have the box checked on the login page; it does not have to
    // decrypt for that.
    session.options["session.autoLogin"] = "v2:stored";
    wizard->showPage(LoginWizard::HostPage, int(Orsk::ServerKnown));
    ASSERT_TRUE(continueAs("alice"));
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password"});
    EXPECT_TRUE(autoLoginBox()->isChecked());
    EXPECT_EQ(prompt.labels.size(), 0);

    // The fixture's prompt cancels, so one question is asked and the save is given up as a whole
    // instead of storing anything.
    wizard->saveCredentials();
    EXPECT_EQ(prompt.labels.size(), 1);
    EXPECT_EQ(session.last(LoginSession::SetOption), nullptr);
    EXPECT_TRUE(tells("The login was not stored: no master password was given."));
}

TEST_F(WizardFixture, UnknownHostLeavesAutoLoginOffUnlessRemembered)
{
    wizard->showPage(LoginWizard::HostPage, int(Orsk::ServerUnknown));
    ASSERT_TRUE(processEventsUntil([&] { return rowText("SHA1:").contains("UNKNOWN"); }));
    EXPECT_TRUE(rowText("SHA1:").contains("color=\"red\""));
    QCheckBox* remember = rememberBox();
    ASSERT_TRUE(remember->isVisible());
    EXPECT_FALSE(remember->isChecked());
    QTest::keyClicks(userField(), "alice");
    // Return in the user field has to act like Continue.
    QTest::keyClick(userField(), Qt::Key_Return);
    EXPECT_EQ(session.last(LoginSession::WriteKnownHost), nullptr);
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password"});
    QCheckBox* autoLogin = autoLoginBox();
    // Auto login depends on the host being remembered: while it is not, the box is both disabled
    // and unchecked.
    EXPECT_FALSE(autoLogin->isEnabled());
    EXPECT_FALSE(autoLogin->isChecked());

    // The first pass already sent an AuthNone, which would end the wait for the second one at
    // once.
    session.sent.clear();
    wizard->showPage(LoginWizard::HostPage, int(Orsk::ServerUnknown));
    // The pointer was fetched before the second showPage, so the wizard must reuse its boxes and
    // not rebuild them with the page; the same goes for autoLogin below.
    remember->setChecked(true);
    QTest::keyClicks(userField(), "alice");
    clickContinue();
    ASSERT_TRUE(processEventsUntil([&] { return session.last(LoginSession::WriteKnownHost) != nullptr; }));
    ASSERT_TRUE(processEventsUntil([&] { return session.last(LoginSession::AuthNone) != nullptr; }));
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password"});
    EXPECT_TRUE(autoLogin->isEnabled());
}

TEST_F(WizardFixture, ReturnInTheHostKeyWarningRefusesTheNewKey)
{
    wizard->showPage(LoginWizard::HostPage, int(Orsk::ServerChanged));
    QTest::keyClicks(userField(), "alice");
    QString warning;
    // confirmNewHostKey is not replaced here, so the wizard opens its own modal box, and code
    // waiting for that box cannot go on. The timer still fires while the box is open and presses
    // the key from there.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box is not open yet or has closed again, so leave it to the next tick.
        if (box == nullptr)
            return;
        warning = box->text();
        // Return presses the default button, so No has to be the default for a hasty Return to
        // refuse the key.
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        QTest::keyClick(box, Qt::Key_Return);
    });
    // Started before the click, because the click may not return until the box is closed.
    poll.start(10);
    clickContinue();
    ASSERT_TRUE(processEventsUntil([&] { return tells("The new host key was not accepted; nothing was sent."); }));
    EXPECT_TRUE(warning.contains("SHA256:oldKeyOldKey")) << warning.toStdString();
    EXPECT_EQ(session.last(LoginSession::WriteKnownHost), nullptr);
    EXPECT_EQ(session.last(LoginSession::AuthNone), nullptr);
}

// A server that takes none of the methods offered here gets a sentence naming what it takes
// and what is offered, Continue is disabled, and nothing is sent but what the listing asks.
TEST_F(WizardFixture, NoUsableMethodIsSaidInWordsAndContinueDoesNothing)
{
    struct Case {
        const char* name;
        QStringList methods;
        bool challengeDenied; // the keyboard-interactive challenge is refused at once
        QString reason;
    };
    // The reason lists the server's methods in the order given, then the ones offered here. In the
    // last case Keyboard Interactive is on both sides, so the page turns out unusable only when
    // the challenge comes back denied.
    const Case cases[] = {
        {"public key only", {"Public Key"}, false,
         "the server accepts only Public Key; this terminal offers Password, Keyboard Interactive"},
        {"host based and public key", {"Public Key", "Host Based"}, false,
         "the server accepts only Public Key, Host Based; this terminal offers Password, Keyboard Interactive"},
        {"a challenge that is refused", {"Public Key", "Keyboard Interactive"}, true,
         "the server accepts only Public Key, Keyboard Interactive; this terminal offers Password, Keyboard Interactive"},
    };
    const auto usual = session.answer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refers to c, which lives for one pass only, so the usual table has to be put back after
        // the loop.
        session.answer = [&](int code, const QVariant& wParam) -> QVariant {
            if (code == LoginSession::AuthInteractive && c.challengeDenied)
                return int(Orsk::AuthDenied);
            return usual(code, wParam);
        };
        session.sent.clear();
        wizard->showPage(LoginWizard::AuthPage, c.methods);
        QWidget* sentence = nullptr;
        // Looked up again on each poll, as the sentence may appear only after the denied reply. It
        // must also be visible, since one from an earlier case may still exist.
        ASSERT_TRUE(processEventsUntil([&] {
            sentence = currentPage()->findChild<QWidget*>("NoUsableMethod");
            return sentence != nullptr && sentence->isVisible();
        }));
        EXPECT_EQ(wizard->endReason(), c.reason);
        EXPECT_TRUE(tells(c.reason));
        QPushButton* continueButton = wizard->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        EXPECT_FALSE(continueButton->isEnabled());
        EXPECT_FALSE(autoLoginBox()->isVisible()) << "nothing to log in with, nothing to store";
        // A disabled button swallows clicks, so the signal is emitted directly to reach what the
        // wizard connected to it.
        emit wizard->findChild<QDialogButtonBox*>()->accepted(); // Return, or a click that slipped through
        QCoreApplication::processEvents();
        // Without Keyboard Interactive in the server's list nothing is requested at all; with it
        // there is exactly one request, the one for the prompts.
        const std::vector<int> expected = c.challengeDenied ? std::vector<int>{LoginSession::AuthInteractive} : std::vector<int>{};
        EXPECT_EQ(session.codes(), expected) << "only the listing of the challenge, never a login";
    }
    // A server that takes a password again clears the sentence and Continue works.
    session.answer = usual;
    wizard->showPage(LoginWizard::AuthPage, QStringList{"Password"});
    EXPECT_TRUE(wizard->endReason().isEmpty());
    EXPECT_TRUE(wizard->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->isEnabled());
}
