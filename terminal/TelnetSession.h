#pragma once
// A terminal session over Telnet: negotiates a fixed set of options with the server, answers
// the terminal-type and window-size sub-negotiations, escapes what it sends and, until the
// server suppresses go-ahead, edits input lines locally and sends them whole. Commands in the
// received data reach negotiateOption and negotiateSubOption through the Telnet pattern.

#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

#include <array>

class TelnetSession : public SuperSession
{
    Q_OBJECT
public:
    enum Byte : uchar {
        IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, NOP = 241, SE = 240,
    };
    enum Option : uchar { Binary = 0, Echo = 1, SuppressGoAhead = 3, TerminalType = 24, Naws = 31 };
    enum SubCommand : uchar { Is = 0, Send = 1 };
    // The states of the negotiated options, one per entry of the option table.
    enum State { Off = 0, InEffect = 1, Offered = 0x10 };
    static constexpr int OptionCount = 11;

    // options: owned from here on; kit: the terminal kit configuration (the pattern, defaults).
    explicit TelnetSession(JsonSettings* options, const CTerminalConfig* kit = CTerminalConfig::instance());
    ~TelnetSession() override;

    // kind 0 data, 1 a command (IAC and the bytes), 2 a sub-negotiation (IAC SB bytes IAC SE).
    qint64 send(const QByteArray& bytes, int kind) override;
    // Replies go out at once, also in line mode: they are no part of the line being typed.
    qint64 sendReply(const QByteArray& bytes) override;
    void start() override;
    void open() override;
    void close() override;
    bool lineMode() override;
    bool localEchoActive() override;
    void keepAlive() override;

    const MethodTable& methods() const override;

    // The state of an option table entry (tests and the trace).
    int optionState(int entry) const { return optionStates[size_t(entry)]; }

    // Parameter names matter: the Telnet pattern passes its groups by these names.
    Q_INVOKABLE void negotiateOption(uchar command, uchar option);
    Q_INVOKABLE void negotiateSubOption(uchar option, uchar action);
    // A doubled IAC in the received data: one data byte 255 for the terminal.
    Q_INVOKABLE void escapedDataByte();

private:
    void sendCommand(uchar command, uchar option);
    QByteArray escapeData(const QByteArray& bytes) const;
    qint64 editLine(const QByteArray& typed);
    void resetOptionStates();
    void reportWindowSize();

    std::array<int, OptionCount> optionStates{};
};
