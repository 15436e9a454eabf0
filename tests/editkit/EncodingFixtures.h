#pragma once
// Sample texts and their conversion through iconv, so that encoded fixtures come from an
// independent converter rather than from the codecs under test.

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include "Iconv.h"

// utf8 converted to the named encoding; fails the test when iconv cannot.
inline QByteArray iconvFromUtf8(const char* to, const QByteArray& utf8)
{
    const QByteArray out = convertWithIconv(to, utf8);
    if (out.isEmpty() && !utf8.isEmpty())
        ADD_FAILURE() << "iconv cannot write the sample as " << to;
    return out;
}

// Clear-cut texts of a few hundred characters in one script each.
inline QByteArray japaneseSample()
{
    return QByteArray("日本語のテキストです。これは文字コードの検出のためのサンプルです。東京都の天気は晴れです。\n")
        .repeated(20);
}
inline QByteArray chineseSample()
{
    return QByteArray("这是一个用于检测字符编码的中文示例文本。北京的天气很好，我们去公园散步吧。\n").repeated(20);
}
inline QByteArray russianSample()
{
    return QByteArray("Это пример русского текста для определения кодировки. Москва, столица России, и погода "
                      "сегодня хорошая.\n")
        .repeated(20);
}
inline QByteArray frenchSample()
{
    return QByteArray("Le café était très agréable. Où êtes-vous allé cet été? Noël approche, et les élèves "
                      "sont déjà en vacances.\n")
        .repeated(20);
}
