#pragma once
// The DEC and ISO 2022 character sets: designators, and the translation of a 7-bit code in a
// set into Unicode. The tables are built once per process and read-only afterwards.

#include "services/Orsk.h"

#include <QByteArray>

namespace TerminalCharsets {

// The set of the first designator row that equals `designator` exactly with the given size;
// CharsetUnknown when none.
Orsk::Charset lookup(const QByteArray& designator, bool is96);
// The designator of the first row holding the set; empty for CharsetUnknown.
QByteArray designator(Orsk::Charset set);
bool is96(Orsk::Charset set);
bool isNational(Orsk::Charset set);

// The character `code` (taken modulo 128) stands for in `set`, or 0 when the set leaves the
// code as it is. UserSupplemental must have been replaced by the screen's preferred set.
char16_t translate(int code, Orsk::Charset set);

} // namespace TerminalCharsets
