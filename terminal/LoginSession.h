#pragma once
// What the login wizard needs of its session: requests answered later by a signal (the session
// runs on a thread of its own and the GUI never waits for it), requests without an answer, and
// option look-ups. The terminal view gives the wizard an adapter over its SuperSession; tests
// give it a scripted one.

#include <QObject>
#include <QString>
#include <QVariant>

class LoginSession : public QObject
{
    Q_OBJECT
public:
    // Request codes, the session's own numbering.
    enum Request {
        AuthInteractive = 0,            // answers, user -> prompts (a list) or an auth state
        AuthInteractiveInstruction = 1, // -> text
        AuthInteractiveUser = 2,        // -> text
        AuthNone = 3,                   // user -> methods or an auth state
        AuthPassword = 4,               // password -> an auth state
        AutoLogin = 5,                  // -> whether automatic login is on
        HostAddress = 6,                // -> text
        ServerBanner = 8,               // -> text
        Fingerprint = 9,                // Orsk::FingerprintType -> text
        SaveOptions = 12,               // no answer
        SetOption = 14,                 // name, value; no answer
        WriteKnownHost = 18,            // -> 0 recorded, 1 already known, anything else failed
        KnownFingerprint = 19,          // -> SHA-256 fingerprint known_hosts holds for the host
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
