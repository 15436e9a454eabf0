#pragma once
#include <QtPlugin>

class QObject;
class ToolRunner;

// Where a tool whose "stdout" mode is "showOutput" shows what it prints (the output pane).
// The kit window makes its sink visible and hands it every such runner just before the
// process starts.
class ToolOutputSink
{
public:
    virtual ~ToolOutputSink();

    // Connects the sink to the runner's process signals (started, readyReadStandardOutput,
    // readyReadStandardError, finished, errorOccurred) and to ToolRunner::canceled, directly,
    // so the sink's handlers run before the runner's own queued reports. The sink decodes
    // both channels with ToolRunner::decodeOutput.
    virtual void attachToolRunner(ToolRunner* runner) = 0;
};

#define ToolOutputSink_iid "org.velmora.ToolOutputSink"
Q_DECLARE_INTERFACE(ToolOutputSink, ToolOutputSink_iid)

// The first object among root's descendants (depth first, in child order) that implements
// ToolOutputSink; null when none does.
ToolOutputSink* findToolOutputSink(QObject* root);
