/*
 * Speaks telnet between the terminal and a TcpBridge: it negotiates options, escapes outgoing data
 * and edits input by the line until the host suppresses go-ahead. open() resets optionStates
 * before it connects, start() sends the offers, and negotiateOption() records what the host agrees
 * to or refuses. The other methods follow those states: send() asks lineMode(), escapeData() asks
 * for binary, and negotiateSubOption() is silent for an option not in effect. What leaves for the
 * host goes through writeToBridge().
 */
#include "terminal/TelnetSession.h"

#include "terminal/CTerminalConfig.h"
#include "terminal/SessionKeys.h"
#include "terminal/TcpBridge.h"
#include "terminal/TelnetTrace.h"

#include <QLoggingCategory>

// The negotiation trace: built only while this category is on for debug output. It names
// commands, options and window sizes, never typed data.
Q_LOGGING_CATEGORY(lcTelnetTrace, "velmora.terminal.telnet", QtInfoMsg)

namespace {

struct OptionEntry
{
    int option; // -1: an empty entry
    bool local; // true: this side performs it (WILL); false: the server is asked to (DO)
    int flags;  // TelnetSession::Offered: offered when the connection starts
};

// Entry positions are part of the meaning: 6 is the server's ECHO, 7 the server's SUPPRESS GO
// AHEAD, 10 our own BINARY.
constexpr OptionEntry kOptions[TelnetSession::OptionCount] = {
    {TelnetSession::Naws, true, TelnetSession::Offered},
    {-1, false, 0},
    {TelnetSession::TerminalType, true, TelnetSession::Offered},
    {-1, false, 0},
    {-1, false, 0},
    {-1, false, 0},
    {TelnetSession::Echo, false, TelnetSession::Offered},
    {TelnetSession::SuppressGoAhead, false, TelnetSession::Offered},
    {TelnetSession::SuppressGoAhead, true, TelnetSession::Offered},
    {TelnetSession::Binary, false, 0},
    {TelnetSession::Binary, true, 0},
};
// These index both kOptions and optionStates, so moving a table row means changing them too.
constexpr int kServerEcho = 6;
constexpr int kServerSuppressGoAhead = 7;
constexpr int kLocalBinary = 10;

void trace(const QString& line)
{
    qCDebug(lcTelnetTrace).noquote() << line;
}

} // namespace

TelnetSession::TelnetSession(JsonSettings* settings, const CTerminalConfig* kitConfig)
    : SuperSession(settings, kitConfig)
{
    // Without a kit configuration protocolPattern keeps the value it had.
    if (kitConfig != nullptr)
        protocolPattern = kitConfig->telnetPattern();
    resetOptionStates();
    // Connected from the start: a resize before the host accepts window sizes is dropped in
    // negotiateSubOption().
    connect(this, &SuperSession::windowResized, this, &TelnetSession::reportWindowSize);
}

// Deleting a TcpBridge also closes its connection. This happens before the base class is
// destroyed; with no bridge the delete does nothing.
TelnetSession::~TelnetSession()
{
    delete bridge();
}

const ActionHandler::MethodTable& TelnetSession::methods() const
{
    // Its own table: the base class's holds only the invokables every session has.
    static const MethodTable table = collectMethods();
    return table;
}

// Zero is no real window size, so the first report of a new connection always differs from it and
// is sent.
void TelnetSession::resetOptionStates()
{
    for (int i = 0; i < OptionCount; ++i)
        optionStates[size_t(i)] = kOptions[i].flags;
    lastRows = 0;
    lastColumns = 0;
}

void TelnetSession::open()
{
    // A new connection negotiates from the start, whatever the last one agreed.
    resetOptionStates();
    auto* tcp = qobject_cast<TcpBridge*>(createBridge());
    // The cast also gives null when createBridge() returns none; then there is nothing to connect.
    if (tcp == nullptr)
        return;
    tcp->open(option(SessionKeys::Target).toString(), portOption(23));
}

void TelnetSession::close()
{
    delete bridge();
}

// Sends the offers marked in the table, such as WILL for window size and DO for echo. The Offered
// flag stays set, so that negotiateOption() can tell an answer from a request.
void TelnetSession::start()
{
    for (int i = 0; i < OptionCount; ++i)
        if (optionStates[size_t(i)] & Offered)
            sendCommand(kOptions[i].local ? WILL : DO, uchar(kOptions[i].option));
}

// An offer alone does not count: until the host agrees, input is edited here and echoed here.
bool TelnetSession::lineMode() { return !(optionStates[kServerSuppressGoAhead] & InEffect); }
bool TelnetSession::localEchoActive() { return !(optionStates[kServerEcho] & InEffect); }

// IAC NOP, a telnet command without effect on the other side. It is written directly, since send()
// would add or double bytes.
void TelnetSession::keepAlive() { writeToBridge(QByteArray("\xff\xf1", 2)); }

void TelnetSession::sendCommand(uchar command, uchar option)
{
    const char bytes[2] = {char(command), char(option)};
    send(QByteArray(bytes, 2), 1);
    if (lcTelnetTrace().isDebugEnabled())
        trace(telnetTraceLine(false, command, option));
}

// Makes data fit for the wire: IAC is doubled, and outside binary mode a carriage return is
// followed by NUL, so "a\r" leaves as three bytes. The cast to uchar matters because a plain char
// may be negative and would then never equal IAC.
QByteArray TelnetSession::escapeData(const QByteArray& bytes) const
{
    const bool binary = optionStates[kLocalBinary] & InEffect;
    QByteArray escaped;
    escaped.reserve(bytes.size() + 16);
    for (char byte : bytes) {
        escaped.append(byte);
        if (byte == '\r' && !binary)
            escaped.append('\0');
        else if (uchar(byte) == IAC)
            escaped.append(char(IAC));
    }
    return escaped;
}

// Frames bytes by kind: 0 is typed data, 1 a command that gets its IAC here, 2 the body of a
// sub-negotiation; other kinds go out unchanged. Only typed data can be held back by line mode.
qint64 TelnetSession::send(const QByteArray& bytes, int kind)
{
    if (bytes.isEmpty())
        return 0;
    if (kind == 0 && lineMode())
        return editLine(bytes);
    switch (kind) {
    case 0:
        return writeToBridge(escapeData(bytes));
    case 1:
        return writeToBridge(char(IAC) + bytes);
    case 2: {
        // Inside a sub-negotiation only IAC is doubled: a NUL after a size byte 13 would
        // corrupt a window-size report.
        QByteArray body = bytes;
        body.replace(QByteArray(1, char(IAC)), QByteArray(2, char(IAC)));
        return writeToBridge(QByteArray("\xff\xfa", 2) + body + QByteArray("\xff\xf0", 2));
    }
    default:
        return writeToBridge(bytes);
    }
}

// Skips line mode: a reply from the terminal must not wait in the line the user is typing.
qint64 TelnetSession::sendReply(const QByteArray& bytes)
{
    return bytes.isEmpty() ? 0 : writeToBridge(escapeData(bytes));
}

// Collects typed text in the screen's localLine and sends it at each carriage return. For
// "ls\r\nx" the host gets "ls" and a carriage return with its escape, the line feed is swallowed,
// and "x" waits. All bytes count as taken, even if none was sent yet.
qint64 TelnetSession::editLine(const QByteArray& typed)
{
    const bool echo = localEchoActive();
    TerminalEmulator& emulator = terminal();
    int from = 0;
    while (from < typed.size()) {
        const int cr = typed.indexOf('\r', from);
        const int end = cr < 0 ? typed.size() : cr;
        if (end > from) {
            emulator.echoInput(typed.mid(from, end - from), echo);
            if (echo)
                refreshScreen();
        }
        if (cr < 0)
            break;
        emulator.carriageReturn();
        emulator.lineFeed();
        QByteArray& line = emulator.screen().localLine;
        // The escaped copy must be made before clear(), since line refers to the emulator's own
        // buffer.
        const QByteArray pending = escapeData(line);
        line.clear();
        writeToBridge(pending);
        writeToBridge(escapeData(QByteArray(1, '\r')));
        if (echo)
            refreshScreen();
        from = cr + 1;
        if (from < typed.size() && typed[from] == '\n')
            ++from;
    }
    return typed.size();
}

// Answers a WILL, WONT, DO or DONT from the host and updates the state.
void TelnetSession::negotiateOption(uchar command, uchar option)
{
    if (lcTelnetTrace().isDebugEnabled())
        trace(telnetTraceLine(true, command, option));
    for (int i = 0; i < OptionCount; ++i) {
        const OptionEntry& entry = kOptions[i];
        // An option may have two rows, one for each side. DO for suppress go-ahead passes row 7,
        // which expects WILL or WONT, and is handled by row 8. Empty rows hold -1 and match no
        // uchar.
        if (entry.option != option)
            continue;
        int& state = optionStates[size_t(i)];
        const uchar positive = entry.local ? DO : WILL;
        const uchar negative = entry.local ? DONT : WONT;
        if (command == positive) {
            // From Off this is the host's own request and needs our consent. If we had offered,
            // this is the answer to it and no command is sent.
            if (state == Off)
                sendCommand(entry.local ? WILL : DO, option);
            else if (!(state & Offered))
                return; // already in effect: no reply, so no negotiation loop
            // Set before the size report, which is refused for an option not in effect.
            state = InEffect;
            if (option == Naws)
                negotiateSubOption(Naws, 0);
            return;
        }
        if (command == negative) {
            if (state == InEffect) {
                if (option == Naws)
                    sendCommand(entry.local ? WONT : DONT, option);
                state = Off;
            } else if (state & Offered) {
                // The host refuses our offer, which needs no reply. Off also lets a later request
                // from the host be answered anew.
                state = Off;
            }
            return;
        }
    }
    // No row fits, so the host is refused. WONT and DONT ask for nothing here and get no reply.
    if (command == WILL)
        sendCommand(DONT, option);
    else if (command == DO)
        sendCommand(WONT, option);
}

// Sends the terminal type on request, or the window size if it changed. It looks at our own side's
// rows alone.
void TelnetSession::negotiateSubOption(uchar code, uchar action)
{
    int entry = -1;
    for (int i = 0; i < OptionCount && entry < 0; ++i)
        if (kOptions[i].local && kOptions[i].option == code)
            entry = i;
    if (entry < 0 || !(optionStates[size_t(entry)] & InEffect))
        return;

    QByteArray data;
    QString detail;
    if (code == TerminalType && action == Send) {
        const QByteArray term = option(SessionKeys::Term).toByteArray();
        data = char(Is) + term;
        detail = QString::fromLatin1(term);
    } else if (code == Naws) {
        const int rows = terminal().windowRows();
        const int columns = terminal().windowColumns();
        // An unchanged size leaves data empty, and nothing is sent. For 300 columns and 24 rows
        // the bytes are 1, 44, 0, 24.
        if (rows != lastRows || columns != lastColumns) {
            lastRows = rows;
            lastColumns = columns;
            // Width first, each as two bytes, high byte first.
            const char size[4] = {char(columns >> 8), char(columns), char(rows >> 8), char(rows)};
            data = QByteArray(size, 4);
            detail = QStringLiteral("Rows %1 Columns %2").arg(rows).arg(columns);
        }
    }
    if (data.isEmpty())
        return;
    send(char(code) + data, 2);
    if (lcTelnetTrace().isDebugEnabled())
        trace(QStringLiteral("Client:\tSubOption %1 %2").arg(telnetOptionName(code), detail));
}

void TelnetSession::reportWindowSize() { negotiateSubOption(Naws, 0); }

// In telnet a doubled IAC stands for one data byte 255, so a single one is printed.
void TelnetSession::escapedDataByte() { terminal().print(QByteArray(1, char(IAC))); }
