#pragma once
// A session without a transport for byte-script tests: bytes go through the terminal
// definition's parser into the emulator as a host would send them, and what the terminal
// answers is kept instead of sent.

#include "services/JsonSettings.h"
#include "support/ScreenDump.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SuperSession.h"

#include <QVariant>

#include <string>
#include <utility>
#include <vector>

class ByteScriptSession : public SuperSession
{
public:
    // A session of the given terminal type and size; more options may be given.
    ByteScriptSession(int rows, int columns, const QByteArray& term = "xterm-256color", const QVariantMap& more = {})
        : SuperSession(options(rows, columns, term, more), CTerminalConfig::instance())
    {
    }

    qint64 send(const QByteArray& bytes, int) override
    {
        replies += bytes;
        return bytes.size();
    }
    void open() override {}
    void close() override {}

    // Feeds the bytes and returns what the terminal answered to them.
    QByteArray run(const QByteArray& bytes)
    {
        replies.clear();
        processData(bytes);
        return replies;
    }
    TerminalScreen& screen() { return terminal().screen(); }
    std::vector<std::string> rows() { return usedScreenRows(terminal().screen()); }
    std::pair<int, int> cursor() { return {screen().cursorRow, screen().cursorColumn}; }
    std::string dump() { return screenDump(terminal().screen()); }

    QByteArray replies;

private:
    static JsonSettings* options(int rows, int columns, const QByteArray& term, const QVariantMap& more)
    {
        auto* settings = new JsonSettings;
        settings->setUserValue("session.term", QString::fromLatin1(term));
        settings->setUserValue("session.charset", "UTF-8");
        settings->setUserValue("window.rows", QString::number(rows));
        settings->setUserValue("window.columns", QString::number(columns));
        for (auto it = more.begin(); it != more.end(); ++it)
            settings->setUserValue(it.key().toUtf8().constData(), it.value());
        return settings;
    }
};
