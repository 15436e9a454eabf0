#pragma once
// Documents over a given text in a given encoding, and their text back, for the tests of the
// character, word, column and line-end operations.

#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "regex/RegexLibrary.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>

inline std::shared_ptr<Document> documentWith(const QByteArray& bytes,
                                              const CallbackEncoding* encoding = &CallbackEncodingUTF8)
{
    initializeRegexLibrary();
    auto document = std::make_shared<Document>();
    document->charset->SetEncoding(encoding);
    if (!bytes.isEmpty()) {
        EXPECT_TRUE(document->InsertText(0, bytes.constData(), bytes.size()));
    }
    return document;
}

inline QByteArray textOf(const Document& document)
{
    QByteArray bytes(int(document.Length()), '\0');
    document.GetCharRange(bytes.data(), 0, bytes.size());
    return bytes;
}
