/*
 * Stores a changed state before announcing it, so receivers already see it.
 */
#include "terminal/SuperBridge.h"

void SuperBridge::setState(Orsk::SessionState state, const QVariant& info)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state, info);
}
