// The kit window's running tools as scripts see them.
#include "kit/KitWindow.h"

#include "services/CGlobalConfig.h"
#include "kit/ToolRunner.h"

// Starts, stops and lists tool processes for scripts. Running tools are looked up in
// m_toolRunners, by label or from the end of the list for the latest, and are then addressed by
// process id; the names of available tools come from the configuration instead. Without a
// configuration nothing starts and the result is 0.
qint64 KitWindow::startToolByLabel(const QString& label)
{
    CGlobalConfig* config = CGlobalConfig::instance();
    return config ? startTool(config->findTool(label)) : 0;
}

// Acts only when the name is unambiguous: with two runners of the same label neither is stopped.
// An empty name matches every runner, so stopTool() works only while there is a single one.
void KitWindow::stopTool(const QString& name)
{
    const QVariantList running = runningTools(name);
    if (running.size() != 1)
        return;
    const qint64 pid = running.first().toMap().value(QStringLiteral("pid")).toLongLong();
    if (pid != -1)
        stopTool(pid);
}

void KitWindow::stopTool()
{
    stopTool(QString());
}

ToolRunner* KitWindow::latestRunningTool() const
{
    // Searched from the end, so the last runner added wins. A process that is still starting
    // counts as running.
    for (auto it = m_toolRunners.crbegin(); it != m_toolRunners.crend(); ++it) {
        if ((*it)->state() != QProcess::NotRunning)
            return *it;
    }
    return nullptr;
}

// True says that a running tool was found and asked to stop, not that its process has ended.
bool KitWindow::stopLatestTool()
{
    ToolRunner* runner = latestRunningTool();
    if (!runner)
        return false;
    stopTool(runner->processId());
    return true;
}

bool KitWindow::isToolRunning() const
{
    return latestRunningTool() != nullptr;
}

QStringList KitWindow::runningWork() const
{
    QStringList running;
    for (ToolRunner* runner : m_toolRunners) {
        // A runner without a tool is named by its program.
        if (runner->state() != QProcess::NotRunning)
            running << tr("Tool \"%1\" (process %2)").arg(runner->tool() ? runner->tool()->label() : runner->program())
                           .arg(runner->processId());
    }
    return running;
}

// The first runner with this label decides; 0 means that there is none.
qint64 KitWindow::processId(const QString& name) const
{
    for (ToolRunner* runner : m_toolRunners) {
        if (runner->tool() && runner->tool()->label() == name)
            return runner->processId();
    }
    return 0;
}

// Runners without a tool have an empty label, so they appear only when no name is asked for.
QVariantList KitWindow::runningTools(const QString& name) const
{
    QVariantList running;
    for (ToolRunner* runner : m_toolRunners) {
        const QString label = runner->tool() ? runner->tool()->label() : QString();
        if (name.isEmpty() || label == name)
            running.append(QVariantMap{{QStringLiteral("name"), label}, {QStringLiteral("pid"), runner->processId()}});
    }
    return running;
}

QVariantList KitWindow::runningTools() const
{
    return runningTools(QString());
}

QStringList KitWindow::tools(const QString& name, const QString& scheme) const
{
    CGlobalConfig* config = CGlobalConfig::instance();
    return config ? config->toolNames(name, scheme) : QStringList();
}

QStringList KitWindow::tools(const QString& name) const
{
    return tools(name, QString());
}

QStringList KitWindow::tools() const
{
    return tools(QString(), QString());
}
