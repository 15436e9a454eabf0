/*
 * Checks the note that tells a user which of their key bindings never run, or run only in part,
 * because a built-in binding comes first. The test writes both keymaps to a temporary folder,
 * passes their paths to shadowedUserKeysNote and compares the returned text line by line. An empty
 * note means there is nothing to say.
 */
#include "services/ShadowedKeys.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns the full path for the call under test. It uses EXPECT because ASSERT cannot be used in a
// function that returns a value. The file is closed on return, so its text is on disk before it is
// read.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

} // namespace

// The note names the user's file and, for each shadowed binding, its line (comments and a
// byte-order mark do not move it), its keys, what they run and what they do not.
TEST(ShadowedKeys, NoteNamesTheFileAndTheLineOfEachShadowedBinding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString builtIn = writeFile(dir, "velm.keymaps", R"js([
        {"normal": "<Ctrl+U>", "action": "velm::lowerCase", "when": "() => window.activeView().hasFocus()"},
        {"normal": "<Ctrl+B>", "action": "velm::bold"},
        {"normal": "<Ctrl+Shift+C>", "action": "Terminal.copy"}
    ])js");
    const QString user = writeFile(dir, "user.keymaps", "\xEF\xBB\xBF[\n"
                                                        "    // mine\n"
                                                        "    {\"normal\": \"<F7>\", \"action\": \"user::free\"},\n"
                                                        "    {\"normal\": \"<Ctrl+U>\", \"action\": \"user::upper\"},\n"
                                                        "    {\"normal\": \"<Ctrl+Shift+C>\", \"action\": \"user::copy\"},\n"
                                                        "\n"
                                                        "    {\"normal\": \"<Ctrl+B>\", \"script\": \"1\"}\n"
                                                        "]\n");
    const QString note = shadowedUserKeysNote(builtIn, user);
    const QStringList lines = note.split(QLatin1Char('\n'));
    // The path and three bindings; F7 has no built-in rival and gets no line. A newline at the end
    // of the note would add a fifth, empty part.
    ASSERT_EQ(lines.size(), 4) << note.toStdString();
    EXPECT_EQ(lines[0], user);
    EXPECT_EQ(lines[1], "line 4: Ctrl+U runs velm::lowerCase (a built-in binding that comes first wherever its "
                        "condition holds), not user::upper.");
    // Terminal.copy takes Ctrl+Shift+C in the terminal only; the user's copy runs in editors.
    EXPECT_EQ(lines[2], "line 5: Ctrl+Shift+C runs Terminal.copy (a built-in binding that comes first, in the "
                        "Terminal kit), not user::copy.");
    // The entries follow the user's file, not the built-in one, where Ctrl+B comes before
    // Ctrl+Shift+C.
    EXPECT_EQ(lines[3], "line 7: Ctrl+B runs velm::bold (a built-in binding that comes first), not a script.");

    const QString free = writeFile(dir, "free.keymaps", R"js([{"normal": "<F7>", "action": "user::free"}])js");
    EXPECT_TRUE(shadowedUserKeysNote(builtIn, free).isEmpty());
    const QString broken = writeFile(dir, "broken.keymaps", "[{\"normal\": ");
    EXPECT_TRUE(shadowedUserKeysNote(builtIn, broken).isEmpty()) << "a file that does not parse is reported as such";
    EXPECT_TRUE(shadowedUserKeysNote(builtIn, dir.filePath("missing.keymaps")).isEmpty());
}
