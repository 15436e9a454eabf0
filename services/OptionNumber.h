#pragma once
// Numbers read from settings and session records, which store them as JSON numbers or as
// strings of digits typed into a field. Whatever feeds a timer, a size or a count goes through
// here, so that a value beyond its range, or beyond int, never reaches the arithmetic after it.

#include <QVariant>

#include <optional>

// The number a value holds: an integer, a real (cut towards zero, NaN is none) or a string of
// decimal digits with an optional sign and blanks around it. Numbers beyond 64 bits come back
// as the nearest 64-bit value. Nothing for any other value (a boolean, text, a list, null).
std::optional<qlonglong> optionNumber(const QVariant& value);

// The number of value moved into low..high; fallback when value holds no number.
int boundedOption(const QVariant& value, int low, int high, int fallback);
