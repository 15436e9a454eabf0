#include "kit/ToolRunner.h"

#include "kit/ToolOutputSink.h"
#include "platform/ProcessGroup.h"
#include "services/Sound.h"
#include "services/VariableExpander.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"

#include <QCoreApplication>
#include <QTextCodec>
#include <QTextDecoder>
#include <QTextEncoder>

namespace {

// How long the start may take to exec the program before the start counts as failed.
constexpr int startTimeoutMs = 30000;

QTextCodec* codecNamed(const QString& name)
{
    QTextCodec* codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name.toLatin1());
    return codec ? codec : QTextCodec::codecForLocale();
}

bool isIgnoreMode(const QString& mode)
{
    return mode.isEmpty() || mode == QLatin1String("ignore");
}

// The words of a written command line with variables expanded inside each word. Expanded text
// is never split again, so a value with blanks or quotes stays inside its word.
QStringList expandedWords(const QString& commandLine, const VariableExpander& expander)
{
    QStringList words = QProcess::splitCommand(commandLine);
    for (QString& word : words)
        word = expander.expand(word);
    return words;
}

} // namespace

ToolRunner::ToolRunner(ToolPtr tool, QObject* parent)
    : QProcess(parent)
    , m_tool(std::move(tool))
{
    connect(this, &QProcess::started, this, &ToolRunner::writeInput, Qt::DirectConnection);
    // Reported on a later turn, so direct listeners (the output sink) finish first and the
    // receiver may delete the runner.
    connect(this, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (isInputRefusal(error))
            return;
        QMetaObject::invokeMethod(this, &ToolRunner::reportError, Qt::QueuedConnection);
    });
    connect(this, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] {
        QMetaObject::invokeMethod(this, &ToolRunner::reportFinished, Qt::QueuedConnection);
    });
    // A window still open when the program ends may never be deleted: no tool outlives it.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ToolRunner::stopProcess);
}

ToolRunner::~ToolRunner()
{
    stopProcess();
}

void ToolRunner::stopProcess()
{
    if (state() == QProcess::NotRunning)
        return;
    // Nobody listens any more; the process is stopped, not reported.
    disconnect(this, nullptr, nullptr, nullptr);
    killProcessGroup(processId());
    kill();
    waitForFinished(5000);
}

bool ToolRunner::isInputRefusal(QProcess::ProcessError error)
{
    // Writing fails only when the program closed its input (a broken pipe): a program that reads
    // none of it, as echo or date, is not failing; its output and exit code tell how it ran.
    return error == QProcess::WriteError;
}

void ToolRunner::setupChildProcess()
{
    leadOwnProcessGroup();
}

qint64 ToolRunner::startToolProcess()
{
    if (!m_tool)
        return 0;
    const VariableExpander expander(findMainWindow(this));

    const QStringList commandWords = expandedWords(m_tool->string("command"), expander);
    if (commandWords.isEmpty() || commandWords.first().isEmpty())
        return 0;

    const QString workingDirectory = expander.expand(m_tool->string("workingDirectory"));
    if (!workingDirectory.isEmpty())
        setWorkingDirectory(workingDirectory);

    // NAME=value entries are split before expansion, so a value cannot name another variable.
    // The tool's entries take precedence over the inherited environment.
    const QStringList environmentEntries = m_tool->stringList("environment");
    if (!environmentEntries.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environmentEntries) {
            const int equals = entry.indexOf(QLatin1Char('='));
            if (equals <= 0)
                continue;
            environment.insert(entry.left(equals), expander.expand(entry.mid(equals + 1)));
        }
        setProcessEnvironment(environment);
    }

    // One entry is a whole argument text and is split into words like the command; with any
    // other count each entry is exactly one argument.
    const QStringList argumentEntries = m_tool->stringList("arguments");
    QStringList arguments = commandWords.mid(1);
    if (argumentEntries.size() == 1) {
        arguments += expandedWords(argumentEntries.first(), expander);
    } else {
        for (const QString& entry : argumentEntries)
            arguments << expander.expand(entry);
    }
    setProgram(commandWords.first());
    setArguments(arguments);

    const QString mode = m_tool->string("stdout");
    if (auto* window = qobject_cast<KitWindow*>(parent()))
        routeOutput(window, mode);

    const bool attached = !workingDirectory.isEmpty() || !argumentEntries.isEmpty()
        || !environmentEntries.isEmpty() || !m_tool->string("stdin").isEmpty() || !isIgnoreMode(mode);
    if (attached) {
        start(QIODevice::ReadWrite);
        // A program that cannot be executed is only known once the child tried; waiting for
        // that lets a failed start answer process id 0 instead of a process that never ran.
        waitForStarted(startTimeoutMs);
        return processId();
    }

    // Nothing to feed and nothing to read: the tool runs on its own.
    setStandardInputFile(QProcess::nullDevice());
    setStandardOutputFile(QProcess::nullDevice());
    setStandardErrorFile(QProcess::nullDevice());
    qint64 detachedId = 0;
    if (!startDetached(&detachedId)) {
        // A detached start fails without a signal or a reason of the process; report it like
        // any failed start.
        setErrorString(tr("Failed to start %1").arg(program()));
        QMetaObject::invokeMethod(this, &ToolRunner::reportError, Qt::QueuedConnection);
        return 0;
    }
    return detachedId;
}

void ToolRunner::routeOutput(KitWindow* window, const QString& mode)
{
    if (isIgnoreMode(mode)) {
        closeReadChannel(QProcess::StandardError);
        closeReadChannel(QProcess::StandardOutput);
        return;
    }
    if (mode == QLatin1String("showOutput")) {
        // The kit window creates its output pane on demand.
        window->setPaneVisible(QStringLiteral("OutputPane"), true);
        if (ToolOutputSink* sink = findToolOutputSink(window))
            sink->attachToolRunner(this);
        return;
    }
    connect(this, &QIODevice::readyRead, this, &ToolRunner::collectOutput);
}

void ToolRunner::writeInput()
{
    const QString input = m_tool ? VariableExpander(findMainWindow(this)).expand(m_tool->string("stdin")) : QString();
    if (!input.isEmpty()) {
        std::unique_ptr<QTextEncoder> encoder(
            codecNamed(m_tool->string("stdinEncoding"))->makeEncoder(QTextCodec::IgnoreHeader));
        write(encoder->fromUnicode(input));
    }
    closeWriteChannel();
}

QString ToolRunner::decodeOutput(const QByteArray& bytes)
{
    if (!m_decoder) {
        const QString name = m_tool ? m_tool->string("stdoutEncoding") : QString();
        m_decoder.reset(codecNamed(name)->makeDecoder());
    }
    return m_decoder->toUnicode(bytes);
}

void ToolRunner::collectOutput()
{
    m_collected += decodeOutput(readAllStandardOutput());
}

void ToolRunner::reportFinished()
{
    if (!m_tool)
        return;
    emit captured(m_tool->string("stdout"), m_collected);
    playSound();
}

void ToolRunner::reportError()
{
    const QString name = m_tool ? m_tool->name() : QString();
    emit errored(QStringLiteral("<b>\"%1\"</b> - %2").arg(name, errorString()));
    playSound();
}

void ToolRunner::playSound() const
{
    if (!m_tool)
        return;
    ::playSound(m_tool->string("sound"));
}
