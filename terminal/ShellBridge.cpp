#include "terminal/ShellBridge.h"

#include "platform/PtyProcess.h"
#include "services/CGlobalConfig.h"
#include "terminal/SessionKeys.h"
#include "terminal/SuperSession.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/wait.h>

ShellBridge::ShellBridge(SuperSession* owner) : SuperBridge(owner), session(owner)
{
    connect(session, &SuperSession::windowResized, this, &ShellBridge::followResize);
}

ShellBridge::~ShellBridge()
{
    // The process, a child object, goes with the bridge: it kills and reaps a shell that the
    // hang-up has not ended yet.
    close();
}

QVariantList ShellBridge::configuredShells()
{
    if (const CGlobalConfig* config = CGlobalConfig::instance()) {
        const QVariantList configured = config->option("terminal.shells").toList();
        if (!configured.isEmpty())
            return configured;
    }
    // The user's login shell first, then the system's list; each name once (the list names a
    // shell under /bin and again under /usr/bin where both are one folder).
    QVariantList shells;
    QStringList names;
    const auto add = [&](const QString& path) {
        const QString name = QFileInfo(path).fileName();
        if (path.isEmpty() || !QFileInfo(path).isAbsolute() || names.contains(name))
            return;
        names << name;
        shells << QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("path"), path}};
    };
    add(QString::fromLocal8Bit(qgetenv("SHELL")).trimmed());
    QFile file(QStringLiteral("/etc/shells"));
    if (!file.open(QIODevice::ReadOnly))
        return shells;
    // A short system list; anything longer than a few lines of paths is not what it claims.
    for (int lines = 0; lines < 1000 && !file.atEnd(); ++lines) {
        const QString path = QString::fromLocal8Bit(file.readLine(4096)).trimmed();
        if (!path.startsWith(QLatin1Char('#')))
            add(path);
    }
    return shells;
}

QString ShellBridge::resolveShell(const QString& name, const QVariantList& shells)
{
    QString shell = name;
    for (const QVariant& entry : shells) {
        const QVariantMap fields = entry.toMap();
        if (fields.value(QStringLiteral("name")).toString().compare(name, Qt::CaseInsensitive) == 0)
            shell = fields.value(QStringLiteral("path")).toString();
    }
    return shell;
}

void ShellBridge::open(const QString& name, quint16 port)
{
    Q_UNUSED(port);
    m_shell = resolveShell(name, configuredShells());
    if (m_process) {
        delete m_process;
        emit detached();
    }
    m_errorCode = 0;
    m_errorText.clear();
    m_leftover.clear();

    // Blanks, quotes, ";" and "$(...)" reach the program as written: no shell reads this.
    const QStringList program = QProcess::splitCommand(m_shell);
    auto* process = new PtyProcess(this);
    connect(process, &PtyProcess::readyRead, this, &SuperBridge::readyRead);
    connect(process, &PtyProcess::hungUp, this, &ShellBridge::shellHungUp);
    const TerminalEmulator& screen = session->terminal();
    setState(Orsk::Connecting);
    if (!process->start(program, screen.windowRows(), screen.windowColumns(),
                        session->option(SessionKeys::Term).toByteArray())) {
        reportError(name, process->errorCode(), process->errorString());
        const QString reason = process->errorString();
        delete process;
        setState(Orsk::Unconnected, reason);
        return;
    }
    m_process = process;
    session->setLocalProcess(process->processId());
    setState(Orsk::Connected);
    emit attached();
}

namespace {

// How a reaped shell ended, for the line that says the session ended.
QString exitText(const PtyProcess& process)
{
    const int status = process.waitStatus();
    if (status < 0)
        return QString();
    if (WIFEXITED(status))
        return ShellBridge::tr("exit status %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return ShellBridge::tr("ended by signal %1").arg(WTERMSIG(status));
    return QString();
}

} // namespace

void ShellBridge::shellHungUp()
{
    PtyProcess* process = m_process;
    if (process == nullptr)
        return;
    // Closing the terminal reaps the shell (at once when it has exited, else after the hang-up
    // signal and its grace); the session ends with the status it left.
    connect(process, &PtyProcess::finished, this, [this, process] {
        if (m_process == process)
            endShell(exitText(*process));
    });
    process->close();
}

void ShellBridge::close()
{
    endShell(QString());
}

void ShellBridge::endShell(const QString& reason)
{
    if (PtyProcess* process = m_process) {
        m_process = nullptr;
        session->setLocalProcess(0);
        // The shell's last words may still wait for the session's queued read.
        m_leftover += process->readAll();
        // Kept (as a child) until the child is reaped; a bridge deleted first kills it.
        connect(process, &PtyProcess::finished, process, &QObject::deleteLater);
        process->close();
        if (!process->isRunning())
            process->deleteLater();
    }
    setState(Orsk::Unconnected, reason);
    emit detached();
}

QByteArray ShellBridge::errorString()
{
    const QByteArray text = m_errorText.toUtf8();
    m_errorText.clear();
    return text;
}

QByteArray ShellBridge::readAll()
{
    QByteArray bytes;
    bytes.swap(m_leftover);
    if (m_process)
        bytes += m_process->readAll();
    return bytes;
}

void ShellBridge::setOption(const QByteArray& name, const QVariant& value)
{
    Q_UNUSED(name);
    Q_UNUSED(value);
}

qint64 ShellBridge::write(const QByteArray& bytes)
{
    if (!m_process)
        return 0;
    return std::max<qint64>(0, m_process->write(bytes));
}

void ShellBridge::reportError(const QString& name, int code, const QString& text)
{
    m_errorCode = code;
    m_errorText = text;
    emit error(code, QStringLiteral("%1: %2").arg(name, text));
}

void ShellBridge::followResize(int rows, int columns)
{
    if (m_process)
        m_process->resize(rows, columns);
}
