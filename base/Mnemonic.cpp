/*
 * Strips the shortcut marker from menu text on its UTF-8 bytes; the QString functions convert,
 * call the byte version and convert back.
 */
#include "base/Mnemonic.h"

char stripMnemonic(QByteArray& text)
{
    const int open = text.indexOf("(&");
    if (open >= 0) {
        const int close = text.indexOf(')', open + 2);
        // Exactly one byte must stand between "(&" and ")": in "Open (&O)" open is 5 and close is
        // 8.
        if (close == open + 3) {
            const char mnemonic = text.at(open + 2);
            text.remove(open, 4);
            return mnemonic;
        }
    }
    const int amp = text.indexOf('&');
    if (amp < 0)
        return 0;
    text.remove(amp, 1);
    return amp < text.size() ? text.at(amp) : 0;
}

char stripMnemonic(QString& text)
{
    QByteArray bytes = text.toUtf8();
    const char mnemonic = stripMnemonic(bytes);
    text = QString::fromUtf8(bytes);
    return mnemonic;
}

QString withoutMnemonic(QString text)
{
    stripMnemonic(text);
    return text;
}
