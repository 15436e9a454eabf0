#include "terminal/ShellBridge.h"

#include "platform/PtyProcess.h"
#include "services/CGlobalConfig.h"
#include "terminal/SessionKeys.h"
#include "terminal/SuperSession.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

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
    QVariantList shells;
    QFile file(QStringLiteral("/etc/shells"));
    if (!file.open(QIODevice::ReadOnly))
        return shells;
    // A short system list; anything longer than a few lines of paths is not what it claims.
    for (int lines = 0; lines < 1000 && !file.atEnd(); ++lines) {
        const QString path = QString::fromLocal8Bit(file.readLine(4096)).trimmed();
        if (path.isEmpty() || path.startsWith(QLatin1Char('#')))
            continue;
        shells << QVariantMap{{QStringLiteral("name"), QFileInfo(path).fileName()}, {QStringLiteral("path"), path}};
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
    connect(process, &PtyProcess::hungUp, this, &ShellBridge::close);
    const TerminalEmulator& screen = session->terminal();
    if (!process->start(program, screen.windowRows(), screen.windowColumns(),
                        session->option(SessionKeys::Term).toByteArray())) {
        reportError(name, process->errorCode(), process->errorString());
        delete process;
        return;
    }
    m_process = process;
    setState(Orsk::Connected);
    emit attached();
}

void ShellBridge::close()
{
    if (PtyProcess* process = m_process) {
        m_process = nullptr;
        // The shell's last words may still wait for the session's queued read.
        m_leftover += process->readAll();
        // Kept (as a child) until the child is reaped; a bridge deleted first kills it.
        connect(process, &PtyProcess::finished, process, &QObject::deleteLater);
        process->close();
        if (!process->isRunning())
            process->deleteLater();
    }
    setState(Orsk::Unconnected);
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
