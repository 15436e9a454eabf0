/*
 * Plays the input on a ByteScriptSession constructed with 24 and 80.
 */
#include "fuzz/FuzzTargets.h"

#include "fuzz/SessionScript.h"
#include "support/ByteScriptSession.h"

std::string fuzzTerminal(const uint8_t* data, size_t size)
{
    ByteScriptSession session(24, 80);
    return playSession(session, data, size);
}
