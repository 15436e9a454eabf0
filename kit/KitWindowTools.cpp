// The kit window's running tools as scripts see them.
#include "kit/KitWindow.h"

#include "services/CGlobalConfig.h"
#include "kit/ToolRunner.h"

qint64 KitWindow::startToolByLabel(const QString& label)
{
    CGlobalConfig* config = CGlobalConfig::instance();
    return config ? startTool(config->findTool(label)) : 0;
}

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

qint64 KitWindow::processId(const QString& name) const
{
    for (ToolRunner* runner : m_toolRunners) {
        if (runner->tool() && runner->tool()->label() == name)
            return runner->processId();
    }
    return 0;
}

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
