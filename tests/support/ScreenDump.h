#pragma once
// Text images of a terminal screen for tests: rows as text, and a full dump with the cursor,
// the screen flags, line flags and attribute runs, to print when a comparison fails.

#include <string>
#include <vector>

class TerminalLine;
class TerminalScreen;

// A row as UTF-8 up to its last written unit; never-written positions show as spaces.
std::string rowText(const TerminalLine& line);
// Every row of the screen, top to bottom.
std::vector<std::string> screenRows(const TerminalScreen& screen);
// The rows up to the last one with text.
std::vector<std::string> usedScreenRows(const TerminalScreen& screen);
// The same rows in one text, each followed by "|": for tests that wait for output to appear.
std::string usedScreenText(const TerminalScreen& screen);
// Cursor, margins and flags, then one line per row: "NN flags |text| runs".
std::string screenDump(const TerminalScreen& screen);
