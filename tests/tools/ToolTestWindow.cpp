/*
 * Gives the tests a kit window whose output pane is a plain recorder. Asking for the pane creates
 * the recorder, which then turns the signals of an attached runner into text and status lines.
 */
#include "ToolTestWindow.h"

#include "kit/ToolRunner.h"
#include "kit/MainWindow.h"

void ToolOutputRecorder::attachToolRunner(ToolRunner* runner)
{
    ++attachCount;
    // Each attach starts afresh; only attachCount adds up over several runs.
    text.clear();
    statuses.clear();
    connect(runner, &QProcess::readyReadStandardOutput, this,
            [this, runner] { text += runner->decodeOutput(runner->readAllStandardOutput()); });
    connect(runner, &QProcess::readyReadStandardError, this,
            [this, runner] { text += runner->decodeOutput(runner->readAllStandardError()); });
    connect(runner, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                // The exit code means nothing after a crash, so it is left out then.
                statuses << (status == QProcess::CrashExit ? QStringLiteral("crashed")
                                                           : QStringLiteral("exit %1").arg(code));
            });
    connect(runner, &QProcess::errorOccurred, this,
            [this, runner] { statuses << QStringLiteral("error: ") + runner->errorString(); });
    connect(runner, &ToolRunner::canceled, this, [this] { statuses << QStringLiteral("canceled"); });
}

ToolTestWindow::ToolTestWindow(MainWindow* parent)
    : KitWindow(parent)
{
    setObjectName(QStringLiteral("ToolTestWindow"));
}

void ToolTestWindow::setPaneVisible(const QString& name, bool visible)
{
    // Hiding is logged too, and so are repeated requests, though the first recorder is kept.
    panesShown << name;
    if (visible && name == QLatin1String("OutputPane") && !recorder)
        recorder = new ToolOutputRecorder(this);
}
