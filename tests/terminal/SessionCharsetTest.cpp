// Multibyte characters from the host in each character set the session steps over, whole and
// cut at the end of a read: nothing past the received bytes is read (the sanitizer tree sees
// it) and the screen shows what was sent.
#include "support/ByteScriptSession.h"

#include <QTextCodec>

#include <gtest/gtest.h>

TEST(SessionCharsets, MultibyteCharactersWholeAndCutAtAReadsEndReachTheScreen)
{
    const QString character = QString::fromUtf8("\xE4\xB8\xAD"); // U+4E2D, in every set below
    for (const char* name : {"GB18030", "Big5", "Shift_JIS", "EUC-JP", "EUC-KR", "UTF-8"}) {
        SCOPED_TRACE(name);
        QTextCodec* codec = QTextCodec::codecForName(name);
        ASSERT_NE(codec, nullptr);
        const QByteArray encoded = codec->fromUnicode(character);
        ASSERT_GE(encoded.size(), 2);
        const std::string expected = "ab" + character.toStdString() + "c";

        ByteScriptSession whole(4, 20);
        whole.setCodec(name);
        whole.run("ab" + encoded + "c");
        ASSERT_FALSE(whole.rows().empty());
        EXPECT_EQ(whole.rows().front(), expected);

        // Every read ends with a lead byte: the first holds only it.
        ByteScriptSession cut(4, 20);
        cut.setCodec(name);
        cut.run("ab" + encoded.left(1));
        cut.run(encoded.mid(1) + "c");
        ASSERT_FALSE(cut.rows().empty());
        EXPECT_EQ(cut.rows().front(), expected);

        // Lead bytes alone, the last one at the end of the data.
        ByteScriptSession leads(4, 20);
        leads.setCodec(name);
        leads.run(QByteArray(5, encoded[0]));
        leads.run("\r\nok");
        ASSERT_GE(leads.rows().size(), 2u);
        EXPECT_EQ(leads.rows()[1], "ok");
    }
}
