#pragma once
// The editor with its completion layer: auto-completion lists and call tips sit between the
// Qt layer and the editor's own messages.

#include "editor/Editor.h"
#include "view/CallTip.h"

class EngineBase : public Editor
{
public:
    EngineBase();
    ~EngineBase() override;

    void StopActivity() override;
    // Closes the completion list and the call tip.
    void CancelModes() override;
    QVariant WndProc(int message, const QVariant& wParam, const QVariant& lParam) override;

    const CallTip& callTip() const { return m_callTip; }

protected:
    CallTip m_callTip;
};
