#include "terminal/SuperLoginSession.h"

#include "terminal/CTerminalConfig.h"
#include "terminal/LoginWizard.h"
#include "terminal/SuperSession.h"
#include "terminal/TerminalView.h"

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
        QObject::connect(wizard, &LoginWizard::canceled, wizard, [canceled] { canceled(); });
        return wizard;
    });
}
