#pragma once

#include <QByteArray>

// The name of the character set the system's locale uses for text files ("UTF-8",
// "ISO-8859-15", "GB18030"), from the locale's LC_CTYPE category. A C or POSIX locale, or any
// locale whose set is 7-bit ASCII, counts as "UTF-8": taking ASCII (or Latin-1) there would turn
// every other character into a question mark when a file is saved. Safe from any thread.
QByteArray systemCodecName();

// The same rule applied to a locale name and its codeset as nl_langinfo reports them; exposed
// so that the rule can be checked without switching the process's locale.
QByteArray systemCodecNameFor(const char* localeName, const char* codeset);
