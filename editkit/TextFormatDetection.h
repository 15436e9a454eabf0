#pragma once
// What the first chunk of a file says about its line ends and its indentation.

#include <QByteArray>

// The line-end kind most of bytes uses, as Orsk::Eol: CR LF (0) when CR LF pairs are at least
// as many as lone LFs and as lone CRs, else CR (1) when lone CRs outnumber lone LFs, else
// LF (2); -1 when there is no line end at all. mixed, when given, tells whether bytes holds
// more than one of the three kinds.
int detectEol(const QByteArray& bytes, bool* mixed = nullptr);

// The indentation of bytes, whose line starts are lines (the compressed delta stream of
// LineBreakScanner, relative to the start of bytes). Looks at the first 5,000 lines and the
// first 200 bytes of each. On success sets tabSize (-1 for "tabs only"), indentSize and
// useTabPosition (Orsk::TextPosition) and returns true; false when the text shows no steady
// indentation.
bool detectIndentation(const QByteArray& bytes, const QByteArray& lines, int& tabSize, int& indentSize,
                       int& useTabPosition);
