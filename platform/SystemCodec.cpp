#include "platform/SystemCodec.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <strings.h>

namespace {

bool isAsciiCodeset(const char* codeset)
{
    static const char* const asciiNames[] = {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646"};
    for (const char* name : asciiNames) {
        if (::strcasecmp(codeset, name) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray systemCodecNameFor(const char* localeName, const char* codeset)
{
    if (!localeName || !*localeName || std::strcmp(localeName, "C") == 0 || std::strcmp(localeName, "POSIX") == 0)
        return QByteArrayLiteral("UTF-8");
    if (!codeset || !*codeset || isAsciiCodeset(codeset))
        return QByteArrayLiteral("UTF-8");
    return QByteArray(codeset);
}

QByteArray systemCodecName()
{
    // setlocale with a null name only queries; nl_langinfo reads the thread's current locale,
    // which is the global one unless a thread installed its own.
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return systemCodecNameFor(name, nl_langinfo(CODESET));
}
