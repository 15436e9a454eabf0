/*
 * Searches an object tree for the output sink, testing each child before its descendants; root
 * itself is not tested.
 */
#include "kit/ToolOutputSink.h"

#include <QObject>

ToolOutputSink::~ToolOutputSink() = default;

ToolOutputSink* findToolOutputSink(QObject* root)
{
    if (!root)
        return nullptr;
    for (QObject* child : root->children()) {
        if (auto* sink = qobject_cast<ToolOutputSink*>(child))
            return sink;
        if (ToolOutputSink* sink = findToolOutputSink(child))
            return sink;
    }
    return nullptr;
}
