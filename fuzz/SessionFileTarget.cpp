/*
 * Writes the input as a session file, reads it back into settings, builds a session from them and
 * checks that the numbers it ends up with are in range. A file that gives no settings, or settings
 * that give no session, is no finding. The serial settings are applied to a separate bridge made
 * only for the check.
 */
#include "fuzz/FuzzTargets.h"

#include "fuzz/FuzzFile.h"

#include "services/JsonSettings.h"
#include "terminal/SerialBridge.h"
#include "terminal/SessionFile.h"
#include "terminal/SuperSession.h"
#include "terminal/TerminalEmulator.h"
#include "terminal/TerminalScreen.h"

#include <QSerialPort>

#include <memory>

std::string fuzzSessionFile(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString path = writeFuzzFile(QStringLiteral("fuzz.session"), bytes);
    if (path.isEmpty())
        return "cannot write the input file";

    std::unique_ptr<JsonSettings> settings(readSessionFile(path));
    if (!settings)
        return {};
    // Made as the terminal view makes it, with every option applied, but never opened: no
    // connection leaves the process.
    SuperSession* made = SuperSession::create(settings.get());
    if (made == nullptr)
        return {};
    // The session now holds the settings, so the pointer gives them up to avoid a second delete;
    // on the early return above it still frees them.
    settings.release();
    std::unique_ptr<SuperSession> session(made);
    const int keepAlive = session->keepAliveInterval();
    // The limit is in seconds and the interval in milliseconds, hence the factor 1000; zero
    // passes.
    if (keepAlive < 0 || keepAlive > SuperSession::MaxKeepAliveSeconds * 1000)
        return "a keep-alive interval of " + std::to_string(keepAlive) + " ms";
    const TerminalEmulator& terminal = session->terminal();
    if (terminal.windowRows() < 2 || terminal.windowRows() > TerminalScreen::kMaxRows || terminal.windowColumns() < 1
        || terminal.windowColumns() > TerminalScreen::kMaxColumns)
        return "a screen of " + std::to_string(terminal.windowRows()) + " by " + std::to_string(terminal.windowColumns());
    if (session->scrollbackLimit() < 0)
        return "a negative scroll-back limit";
    // The serial line's settings, as a serial session applies them before it opens its port.
    SerialBridge serial(nullptr);
    serial.configure([&session](const char* key) { return session->option(QString::fromLatin1(key)); });
    if (serial.port()->baudRate() < 0)
        return "a negative baud rate";
    return {};
}
