#pragma once
// Conversion through the C library's iconv, an independent converter for encoded fixtures.

#include <QByteArray>
#include <iconv.h>

// utf8 converted to the named encoding; empty when iconv cannot.
inline QByteArray convertWithIconv(const char* to, const QByteArray& utf8)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == iconv_t(-1))
        return {};
    QByteArray out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* dst = out.data();
    size_t outLeft = size_t(out.size());
    const bool converted = iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!converted)
        return {};
    out.resize(out.size() - int(outLeft));
    return out;
}
