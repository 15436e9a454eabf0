/*
 * Picks the byte-order mark by comparing the upper-cased codec name.
 */
#include "document/ByteOrderMark.h"

QByteArray bomForCodec(const QByteArray& codecName)
{
    const QByteArray name = codecName.toUpper();
    if (name == "UTF-8")
        return QByteArray("\xEF\xBB\xBF", 3);
    if (name == "UTF-16BE")
        return QByteArray("\xFE\xFF", 2);
    if (name == "UTF-16LE")
        return QByteArray("\xFF\xFE", 2);
    // The explicit length keeps the leading zero bytes, which would otherwise end the string at
    // once.
    if (name == "UTF-32BE")
        return QByteArray("\x00\x00\xFE\xFF", 4);
    if (name == "UTF-32LE")
        return QByteArray("\xFF\xFE\x00\x00", 4);
    return QByteArray();
}
