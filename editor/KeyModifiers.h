#pragma once
// The keyboard modifier bits the mouse entry points and selection commands receive (Qt's).
namespace KeyModifier {
enum : int { Shift = 0x02000000, Ctrl = 0x04000000, Alt = 0x08000000 };
}
