#pragma once
// Where a terminal document's shown screen begins in the view: the display line of its first
// row. The view scrolls no further down than that row and counts pointer rows from it.

#include <cstdint>

class Editor;

// The display line of the shown screen's first row (the alternate screen's while it is
// current, whose rows follow the main screen's lines); -1 outside terminal mode or before the
// first screen image.
int64_t terminalScreenDisplayLine(Editor& editor);
