#pragma once
// The bytes of a document's line-end mode (Orsk::Eol: CR LF 0, CR 1, LF 2; anything else CR LF).

inline const char* lineEndOfMode(int mode)
{
    return mode == 1 ? "\r" : mode == 2 ? "\n" : "\r\n";
}
