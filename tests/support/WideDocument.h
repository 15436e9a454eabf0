#pragma once
// Documents held in UTF-16 or UTF-32 for tests: filled with a text, and checked to hold whole
// units of their encoding that decode to an expected text.
#include "document/Document.h"
#include "support/WideUnits.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

// The document switched to the form's encoding and holding text, without undo history; tab
// and indent size 4, tabs allowed anywhere.
inline void openWideDocument(Document& document, const WideForm& form, const QString& text)
{
    ASSERT_TRUE(document.SetEncoding(form.encoding));
    document.SetTabSize(4);
    document.SetIndentSize(4);
    document.useTabPosition = 1;
    const QByteArray bytes = wideUnits(form, text);
    document.InsertText(0, bytes.constData(), bytes.size());
    document.DeleteUndoHistory();
}

// The document holds whole units of the form that decode to text.
inline void expectWideText(const Document& document, const WideForm& form, const QString& text)
{
    const QByteArray bytes = document.TextBytes(0, document.Length());
    EXPECT_EQ(bytes.toHex(' ').toStdString(), wideUnits(form, text).toHex(' ').toStdString());
    EXPECT_EQ(document.Length() % form.width, 0);
    EXPECT_EQ(document.DecodeToQString(bytes), text);
}
