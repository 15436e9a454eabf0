#include "terminal/SuperLoginSession.h"

#include "terminal/CTerminalConfig.h"
#include "terminal/LoginWizard.h"
#include "terminal/SessionStore.h"
#include "terminal/SuperSession.h"
#include "terminal/TerminalView.h"

#include <QUuid>

namespace {

// A login saved for a view opened from the session list goes into its record there: a changed
// copy takes the old record's place and the list is written.
bool storeInList(const QString& uuid, const QByteArray& autoLogin, QWidget* parent)
{
    SessionStore store;
    Json::Value record = store.find(uuid, false);
    if (record.isNull())
        return false;
    record["session.autoLogin"] = autoLogin.toStdString();
    store.remove(uuid);
    store.append(record);
    store.saveOrWarn(parent);
    return true;
}

} // namespace

SuperLoginSession::SuperLoginSession(SuperSession* session, QObject* parent)
    : LoginSession(parent), m_session(session)
{
    // The session answers on its own thread; the answer reaches the wizard on the GUI thread.
    connect(session, &SuperSession::requestAnswered, this, &LoginSession::answered, Qt::QueuedConnection);
}

void SuperLoginSession::request(int code, const QVariant& wParam, const QVariant& lParam)
{
    m_session->postRequest(code, wParam, lParam);
}

void SuperLoginSession::message(int code, const QVariant& wParam, const QVariant& lParam)
{
    emit m_session->asyncMessage(code, wParam, lParam);
}

QVariant SuperLoginSession::option(const QString& name) const
{
    return m_session->option(name);
}

void SuperLoginSession::registerLoginPage()
{
    TerminalView::setLoginPageMaker([](SuperSession* session, TerminalView* view, std::function<void()> canceled) -> LoginPage* {
        auto* adapter = new SuperLoginSession(session);
        auto* wizard = new LoginWizard(adapter, &CTerminalConfig::instance()->masterKey, view);
        adapter->setParent(wizard);
        const QString url = view->url();
        if (!QUuid::fromString(QStringView(url)).isNull())
            wizard->storeInSessionList = [url, view](const QByteArray& text) { return storeInList(url, text, view); };
        QObject::connect(wizard, &LoginWizard::canceled, wizard, [canceled] { canceled(); });
        return wizard;
    });
}
