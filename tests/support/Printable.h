#pragma once
// A test text as a failure message shows it: line ends and other control or non-ASCII bytes
// escaped, so the message says what the text holds.

#include <cstdio>
#include <string>

inline std::string printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out;
}
