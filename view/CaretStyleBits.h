#pragma once
// The caret's style word as its painters read it: the shape, and the bits of its state.
#include <cstdint>

enum CaretShape : int32_t { LineCaret = 0, BlockCaret = 1, RectangleCaret = 2, UnderlineCaret = 3 };
enum CaretBits : int32_t { CaretActive = 1, CaretOn = 4 };
