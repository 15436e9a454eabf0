#pragma once
// How many cells of a terminal screen a code point takes. The terminal's emulator decides this
// with its own width table and registers that function once for the process, so every engine
// in the terminal view mode lays a row out exactly as the emulator filled it; until then the
// plain rule below holds.

#include <cstdint>

using CellColumnsFunction = int (*)(uint32_t codePoint);

// Marks take no cell (they join the character before them), every other code point one.
int plainCellColumns(uint32_t codePoint);

// Null goes back to the plain rule. GUI thread only, before terminal text is laid out.
void setCellColumns(CellColumnsFunction columns);
CellColumnsFunction cellColumns();
