#pragma once
// A local shell on a pseudo-terminal of the session's screen size. open takes a shell name,
// resolves it through the option "terminal.shells" and runs the result as an argument vector
// (never through a command line of another shell). The terminal follows the session's resizes.

#include "terminal/SuperBridge.h"

#include "platform/PtyProcess.h"

#include <QPointer>
#include <QVariant>

class SuperSession;

class ShellBridge : public SuperBridge
{
    Q_OBJECT
public:
    explicit ShellBridge(SuperSession* session);
    ~ShellBridge() override;

    // name: a shell's name in "terminal.shells" (any case), else the command itself; the port
    // is ignored.
    void open(const QString& name, quint16 port) override;
    // Hangs the shell up; the child is reaped in the background (killed after a short grace).
    void close() override;
    QString peerAddress() override { return m_shell; }
    QString peerName() override { return m_shell; }
    int errorCode() override { return m_errorCode; }
    // The pending error text, once; empty afterwards.
    QByteArray errorString() override;
    QByteArray readAll() override;
    void setOption(const QByteArray& name, const QVariant& value) override;
    qint64 write(const QByteArray& bytes) override;

    // The command name stands for: the "path" of the last entry of shells (a list of
    // {"name", "path"} objects) whose "name" equals name in any case, else name itself.
    static QString resolveShell(const QString& name, const QVariantList& shells);
    // The configured "terminal.shells", or the entries of /etc/shells named by base name.
    static QVariantList configuredShells();

    // The shell's process while it runs; null before open and after close.
    PtyProcess* process() const { return m_process; }

private:
    void reportError(const QString& name, int code, const QString& text);
    // The shell gave up its terminal: it ends once reaped, with its exit status as the reason.
    void shellHungUp();
    void endShell(const QString& reason);
    void followResize(int rows, int columns);

    SuperSession* session;
    QString m_shell;
    QPointer<PtyProcess> m_process;
    QByteArray m_leftover; // output read before the shell ended and not yet taken
    int m_errorCode = 0;
    QString m_errorText;
};
