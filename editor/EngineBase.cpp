#include "editor/EngineBase.h"

#include "editor/EngineTypes.h"

EngineBase::EngineBase() { qRegisterMetaType<DocumentRef>("DocumentRef"); }

EngineBase::~EngineBase() { DetachFromDocument(); }

void EngineBase::StopActivity()
{
    Editor::StopActivity();
    CancelModes();
}

void EngineBase::CancelModes() { m_callTip.cancel(); }

QVariant EngineBase::WndProc(int message, const QVariant& wParam, const QVariant& lParam)
{
    return Editor::WndProc(message, wParam, lParam);
}
