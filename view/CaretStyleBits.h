#pragma once
// The caret's style and state words: its shape, and the bits of its state (the blink period
// stands above PeriodShift).
#include <cstdint>

enum CaretShape : int32_t { LineCaret = 0, BlockCaret = 1, RectangleCaret = 2, UnderlineCaret = 3 };
enum CaretBits : int32_t { CaretActive = 1, CaretBlink = 2, CaretOn = 4, PeriodShift = 3 };
