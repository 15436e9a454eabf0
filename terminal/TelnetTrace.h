#pragma once
// Readable lines for the Telnet negotiation trace: who sent a command, its name and the option's.

#include <QString>

// "WILL", "SB", ...; a value below the command range as "0xNN(Unknown Telnet Command)".
QString telnetCommandName(int command);
// "NAWS", "TERMINAL TYPE", ...; an unlisted value as "0xNN(Unknown Telnet Option)".
QString telnetOptionName(int option);
// "Server:\tDO NAWS" for a received command, "Client:\t..." for a sent one.
QString telnetTraceLine(bool fromServer, int command, int option);
