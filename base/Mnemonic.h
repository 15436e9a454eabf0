#pragma once
#include <QByteArray>
#include <QString>

// Removes the mnemonic marker of a menu text and returns the mnemonic byte (0 when none).
// "Open (&O)" loses the whole "(&O)"; otherwise the first '&' goes and the byte after it is
// the mnemonic, so "&&" leaves one '&'.
char stripMnemonic(QByteArray& text);

// The same on the UTF-8 encoding of text.
char stripMnemonic(QString& text);

// Convenience: text without its mnemonic marker.
QString withoutMnemonic(QString text);
