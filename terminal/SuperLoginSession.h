#pragma once
// The login wizard's view of a running session: requests go out through the session's request
// signals and their answers come back by signal, so the GUI thread never waits on the network.

#include "terminal/LoginSession.h"

class SuperSession;

class SuperLoginSession : public LoginSession
{
    Q_OBJECT
public:
    explicit SuperLoginSession(SuperSession* session, QObject* parent = nullptr);

    void request(int code, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant()) override;
    void message(int code, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant()) override;
    QVariant option(const QString& name) const override;

    // Makes terminal views show the login wizard for SSH sessions.
    static void registerLoginPage();

private:
    SuperSession* m_session;
};
