#pragma once
// An emulator on a recording host, sized for a test, with shorthands for what tests read.

#include "support/RecordingHost.h"
#include "support/ScreenDump.h"
#include "terminal/TerminalEmulator.h"

#include <gtest/gtest.h>

class EmulatorFixture : public ::testing::Test
{
protected:
    RecordingHost host;
    TerminalEmulator emulator{&host};

    // A screen of the given size with its cursor at the top left.
    void start(int rows, int columns, const QByteArray& definition = "xterm")
    {
        emulator.setDefinitionName(definition);
        emulator.resize(rows, columns);
        host.events.clear();
    }
    TerminalScreen& screen() { return emulator.screen(); }
    std::vector<std::string> rows() { return usedScreenRows(emulator.screen()); }
    std::string row(int r) { return rowText(emulator.screen().line(r)); }
    std::pair<int, int> cursor() { return {screen().cursorRow, screen().cursorColumn}; }
    std::string dump() { return screenDump(emulator.screen()); }
    void print(const char* text) { emulator.print(QByteArray(text)); }
};
