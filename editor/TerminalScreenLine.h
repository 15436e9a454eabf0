#pragma once
// Where a terminal document's shown screen begins in the view: the display line of its first
// row. The view scrolls no further down than that row and counts pointer rows from it.

#include <cstdint>

class Editor;

// The display line of the shown screen's first row (the alternate screen's while it is
// current, whose rows follow the main screen's lines); -1 outside terminal mode or before the
// first screen image.
int64_t terminalScreenDisplayLine(Editor& editor);

// Wraps the shown screens' lines at once instead of at the next paint: until then they would
// keep the old text's wrap points, and the view's place at the screen and the rows pointer
// positions map to would be counted from rows other than those painted. Call it inside the
// scroll guard of the change.
void wrapTerminalScreen(Editor& editor);
