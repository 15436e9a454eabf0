#pragma once
#include "services/Tool.h"

#include <QProcess>
#include <QString>

#include <memory>

class KitWindow;
class QTextDecoder;

// Runs one external tool as a child process. Variables in the command, working directory,
// environment, arguments and standard input are expanded through the main window that owns
// the runner. Text from a document never changes the shape of the command: the written
// command (and a single "arguments" entry) is split into words first and variables are
// expanded inside each word; no shell is involved.
//
// Where the standard output goes is the tool's "stdout" mode, and only a runner whose parent
// is a kit window routes it: "ignore" (or none) closes both output channels, "showOutput"
// hands the runner to the window's output sink, every other mode collects the standard output
// and hands it on in captured() when the process ends.
class ToolRunner : public QProcess
{
    Q_OBJECT
public:
    ToolRunner(ToolPtr tool, QObject* parent);
    // Stops a process that still runs, with everything it started.
    ~ToolRunner() override;

    const ToolPtr& tool() const { return m_tool; }

    // Starts the tool; the process id, or 0 when nothing started (no tool, an empty command,
    // a program that could not be started).
    qint64 startToolProcess();

    // Decodes output bytes with the tool's "stdoutEncoding" (the locale's codec when empty or
    // unknown). One decoder serves both channels, so a character split between two reads is
    // kept.
    QString decodeOutput(const QByteArray& bytes);

    // Whether error only says that the program did not read all of its standard input, which is
    // no failure of the run.
    static bool isInputRefusal(QProcess::ProcessError error);

    // The standard output collected so far (collecting modes only).
    QString collectedText() const { return m_collected; }

signals:
    // Emitted by the kit window just before it stops the runner.
    void canceled();
    // "<b>"name"</b> - reason" when the process failed to start, crashed or another error
    // occurred; queued after the process's own signal.
    void errored(const QString& error);
    // The "stdout" mode and the collected output, queued after the process finished.
    void captured(const QString& action, const QString& stdoutText);

private:
    void routeOutput(KitWindow* window, const QString& mode);
    void writeInput();
    void collectOutput();
    void reportFinished();
    void reportError();
    void playSound() const;
    // Kills the process and whatever it started, unreported.
    void stopProcess();

protected:
    // The program leads a process group of its own, so a stop reaches what it started too.
    void setupChildProcess() override;

private:
    ToolPtr m_tool;
    QString m_collected;
    std::unique_ptr<QTextDecoder> m_decoder;
};
