#pragma once
#include "kit/ToolOutputSink.h"
#include "kit/KitWindow.h"

#include <QObject>
#include <QString>
#include <QStringList>

class MainWindow;
class ToolRunner;

// A real output sink for tests: keeps what a "showOutput" runner printed on either channel,
// decoded by the runner, and the status lines the output pane would show.
class ToolOutputRecorder : public QObject, public ToolOutputSink
{
    Q_OBJECT
    Q_INTERFACES(ToolOutputSink)
public:
    using QObject::QObject;

    void attachToolRunner(ToolRunner* runner) override;

    QString text;
    QStringList statuses;
    int attachCount = 0;
};

// The smallest kit window that runs tools: it creates its recorder when asked to show the
// output pane, as a real kit creates its pane.
class ToolTestWindow : public KitWindow
{
    Q_OBJECT
public:
    explicit ToolTestWindow(MainWindow* parent);

    void setPaneVisible(const QString& name, bool visible) override;

    ToolOutputRecorder* recorder = nullptr;
    QStringList panesShown;

protected:
    void initialized() override {}
};
