#include "fuzz/FuzzTargets.h"

#include "fuzz/SessionScript.h"

#include "services/JsonSettings.h"
#include "terminal/TelnetSession.h"

std::string fuzzTelnet(const uint8_t* data, size_t size)
{
    // Not connected: what the session answers goes nowhere, what it receives is parsed in full.
    auto* options = new JsonSettings;
    options->setUserValue("session.term", QStringLiteral("xterm-256color"));
    options->setUserValue("window.rows", QStringLiteral("24"));
    options->setUserValue("window.columns", QStringLiteral("80"));
    TelnetSession session(options);
    session.start();
    return playSession(session, data, size);
}
