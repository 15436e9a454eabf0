/*
 * Turns raw Telnet command and option numbers into readable trace text. telnetTraceLine names both
 * numbers through the two lookup functions, which read fixed tables and fall back to hexadecimal
 * text, so a number without a name still gives a full line. No state changes between calls.
 */
#include "terminal/TelnetTrace.h"

namespace {

// Only the low byte is printed, padded to two digits: 10 becomes 0x0a and -1 becomes 0xff.
QString unknown(int value, const char* what)
{
    return QStringLiteral("0x%1(Unknown Telnet %2)")
        .arg(value & 0xff, 2, 16, QLatin1Char('0'))
        .arg(QLatin1String(what));
}

} // namespace

QString telnetCommandName(int command)
{
    // Commands 236 (XEOF) to 255 (IAC).
    static const char* const names[] = {"XEOF", "SUSP", "ABORT", "EOR", "SE", "NOP", "DM", "BREAK", "IP", "AO",
                                        "AYT", "EC", "EL", "GA", "SB", "WILL", "WONT", "DO", "DONT", "IAC"};
    // The table starts at 236, so WILL (251) is read from index 15. The range test keeps the index
    // within the twenty names.
    if (command >= 236 && command <= 255)
        return QLatin1String(names[command - 236]);
    return unknown(command, "Command");
}

QString telnetOptionName(int option)
{
    // The position in the table is the option number, 24 being TERMINAL TYPE, so a name inserted
    // in the middle would shift all later ones. Scattered higher numbers belong in the switch
    // below.
    static const char* const names[] = {
        "BINARY", "ECHO", "RCP", "SUPPRESS GO AHEAD", "NAME", "STATUS", "TIMING MARK", "RCTE", "NAOL", "NAOP",
        "NAOCRD", "NAOHTS", "NAOHTD", "NAOFFD", "NAOVTS", "NAOVTD", "NAOLFD", "EXTEND ASCII", "LOGOUT",
        "BYTE MACRO", "DATA ENTRY TERMINAL", "SUPDUP", "SUPDUP OUTPUT", "SEND LOCATION", "TERMINAL TYPE",
        "END OF RECORD", "TACACS UID", "OUTPUT MARKING", "TTYLOC", "3270 REGIME", "X.3 PAD", "NAWS", "TSPEED",
        "LFLOW", "LINEMODE", "XDISPLOC", "OLD ENVIRON", "AUTHENTICATION", "ENCRYPT", "NEW ENVIRON", "TN3270E",
        "XAUTH", "CHARSET", "RSP", "COM PORT CONTROL", "SUPPRESS LOCAL ECHO", "START TLS", "KERMIT", "SEND-URL",
        "FORWARD_X"};
    if (option >= 0 && option < int(sizeof names / sizeof names[0]))
        return QLatin1String(names[option]);
    switch (option) {
    case 85: return QStringLiteral("MUD COMPRESSION PROTOCOL (V1)");
    case 86: return QStringLiteral("MUD COMPRESSION PROTOCOL (V2)");
    case 90: return QStringLiteral("MUD SOUND PROTOCOL");
    case 91: return QStringLiteral("MUD EXTENSION PROTOCOL");
    case 138: return QStringLiteral("TELOPT PRAGMA LOGON");
    case 139: return QStringLiteral("TELOPT SSPI LOGON");
    case 140: return QStringLiteral("TELOPT PRAGMA HEARTBEAT");
    case 255: return QStringLiteral("EXTENDED OPTIONS LIST");
    default: return unknown(option, "Option");
    }
}

QString telnetTraceLine(bool fromServer, int command, int option)
{
    return QStringLiteral("%1:\t%2 %3")
        .arg(fromServer ? QLatin1String("Server") : QLatin1String("Client"), telnetCommandName(command),
             telnetOptionName(option));
}
