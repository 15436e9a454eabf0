#pragma once
// What the login wizard needs of its session: requests answered later by a signal (the session
// runs on a thread of its own and the GUI never waits for it), requests without an answer, and
// option look-ups. The terminal view gives the wizard an adapter over its SuperSession; tests
// give it a scripted one.

#include "terminal/SessionRequests.h"

#include <QObject>
#include <QString>
#include <QVariant>

class LoginSession : public QObject
{
    Q_OBJECT
public:
    // Request codes, the session's own numbering (what each answers: SessionRequests.h).
    enum Request {
        AuthInteractive = SessionRequests::AuthInteractive,
        AuthInteractiveInstruction = SessionRequests::AuthInteractiveInstruction,
        AuthInteractiveUser = SessionRequests::AuthInteractiveUser,
        AuthNone = SessionRequests::AuthNone,
        AuthPassword = SessionRequests::AuthPassword,
        IsAutoLogin = SessionRequests::IsAutoLogin,
        HostAddress = SessionRequests::HostAddress,
        ServerBanner = SessionRequests::ServerBanner,
        Fingerprint = SessionRequests::Fingerprint,
        SaveOptions = SessionRequests::SaveOptions,
        SetOption = SessionRequests::SetOption,
        WriteKnownHost = SessionRequests::WriteKnownHost,
        KnownFingerprint = SessionRequests::KnownFingerprint,
    };

    using QObject::QObject;

    // Sends a request whose answer comes with answered(code, result), in the order asked.
    virtual void request(int code, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant()) = 0;
    // Sends a request that has no answer.
    virtual void message(int code, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant()) = 0;
    // The session's option (its record, else the kit's default).
    virtual QVariant option(const QString& name) const = 0;

signals:
    void answered(int code, QVariant result);
};
