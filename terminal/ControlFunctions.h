#pragma once
// The invokables that bytes from the remote host may reach. A grammar names what a match
// calls; limiting those names keeps received data away from logins, options, the codec and
// writing, which stay open to scripts and the GUI.

#include <QByteArray>

// A control function of the emulator, or checkControlCharacter, drop or answerBack.
bool isTerminalControlFunction(const QByteArray& name);
// The Telnet negotiation actions, its escaped data byte (and drop), which only the protocol
// pattern may name.
bool isProtocolFunction(const QByteArray& name);
