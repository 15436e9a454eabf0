// A person types fast into a new file in a real window: xdotool sends 5,000 characters through
// the X server one key at a time, 1 ms apart, the save key writes the file, and the file holds
// every character in its order. The keys take the program's whole path: the X connection, the
// application's filter, the kit window's keymap and the text engine.
#include "editkit/ShippedKeysFixture.h"
#include "support/ModalDialogCloser.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kTypedCharacters = 5000;

// Letters, digits, the punctuation of the unshifted keys and spaces, in lines that the shipped
// typing keeps as they are: no line starts with white space (Return would carry it over to the
// next line) and none ends with it. Characters that need Shift are left out: at 1 ms a key,
// Qt's X keyboard layer sometimes reads a key with a stale Shift state (">" arrives as ".",
// "no" as "NO"), which is not this program's doing.
QByteArray typedText()
{
    static const char words[][12] = {"alpha", "bravo", "charlie42", "delta", "echo-7", "x=y;", "[0.9]",
                                     "a\\b", "`cmd`", "'q'", "k/v", "a,b.", "-=-", "[];',./",
                                     "1234567890", "end."};
    QByteArray text;
    int line = 0;
    for (int i = 0; text.size() < kTypedCharacters; ++i) {
        const QByteArray word = words[(i * 7) % (sizeof words / sizeof words[0])];
        if (line > 0 && line + 1 + word.size() > 60) {
            text += '\n';
            line = 0;
        } else if (line > 0) {
            text += ' ';
            ++line;
        }
        text += word;
        line += word.size();
    }
    text.truncate(kTypedCharacters - 1);
    while (text.endsWith(' '))
        text.chop(1);
    while (text.size() < kTypedCharacters - 1)
        text += 'z';
    return text + '\n';
}

// The xdotool runs that type the text 1 ms a key, one per line with the Return key after it:
// "type" would send a newline as the Linefeed key, which no keyboard's Enter key gives.
QList<QStringList> typingRuns(const QByteArray& text)
{
    QList<QStringList> runs;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            runs.append({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("1"), QString::fromLatin1(lines[i])});
        if (i + 1 < lines.size())
            runs.append({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("1"), QStringLiteral("Return")});
    }
    return runs;
}

class TypingWindowTest : public ShippedKeysFixture
{
protected:
    // A window whose text was not saved asks before it closes; the test is over, so the
    // question is dismissed.
    void TearDown() override
    {
        ModalDialogCloser closer;
        closeAllWindows();
    }
};

} // namespace

TEST_F(TypingWindowTest, KeepsEveryCharacterOfFastTypingAndSavesThemWithTheKey)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is needed (scripts/install-deps)";
    const QByteArray expected = typedText();
    ASSERT_EQ(expected.size(), kTypedCharacters);

    ASSERT_NE(openView(QStringLiteral("typed.txt"), QByteArray()), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->isActiveWindow(); }, 5000));

    // xdotool types into the window that has the X input focus: this one, with the text focused.
    // The event loop runs while it types; a busy machine may stretch the typing far beyond its
    // 5 s, so the waits are for states with generous bounds.
    for (const QStringList& run : typingRuns(expected)) {
        QProcess typing;
        typing.start(xdotool, run);
        ASSERT_TRUE(typing.waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return typing.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(typing.exitCode(), 0);
    }
    // Every key is queued at the X server once xdotool has ended.
    const bool typed = QTest::qWaitFor([&] { return text().size() >= expected.size(); }, 30000);
    ASSERT_TRUE(typed) << "typed " << text().size() << " of " << expected.size() << " characters";
    ASSERT_EQ(text().toLatin1(), expected);

    // The save key, from the X server as well.
    QProcess save;
    save.start(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+s")});
    ASSERT_TRUE(save.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fileBytes() == expected; }, 60000))
        << "the file holds " << fileBytes().size() << " bytes";
    EXPECT_TRUE(QTest::qWaitFor([&] { return save.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(fileBytes(), expected);
}

