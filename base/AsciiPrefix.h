#pragma once

// The length of the leading run of 7-bit bytes: the index of the first byte of value 0x80 or
// more, or `length` when there is none. Checks 16 bytes per step.
int asciiPrefixLength(const char* data, int length) noexcept;
