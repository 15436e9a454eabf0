#pragma once
#include "terminal/CTerminalConfig.h"

#include <json/value.h>

// The terminal configuration lives as long as the process and holds the saved sessions read from
// the first profile; a test with a fresh profile of its own starts from an empty list instead.
inline void forgetSavedSessions()
{
    CTerminalConfig* config = CTerminalConfig::instance();
    config->sessions = Json::Value();
    config->sessionUseCounts.clear();
    config->lastSessionKind.clear();
}
