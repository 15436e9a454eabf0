#pragma once

#include <QByteArray>

// The byte-order mark written in front of text saved in the named codec: EF BB BF for "UTF-8",
// FE FF / FF FE for "UTF-16BE" / "UTF-16LE", 00 00 FE FF / FF FE 00 00 for "UTF-32BE" /
// "UTF-32LE" (names compared without case); empty for every other codec.
QByteArray bomForCodec(const QByteArray& codecName);
