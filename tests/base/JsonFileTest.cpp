/*
 * Pins the JSON layer from text to disk: the exact bytes formatJson produces, what parseJson
 * accepts and refuses, and how the file functions act when reading or saving goes wrong. The file
 * tests work in a temporary folder or a small tmpfs, and several compare the raw bytes left at the
 * path as well as the returned result. saveJsonFile hands the reason for a failure to its caller,
 * while writeJsonFile shows it to the user in a dialog, which a ModalDialogCloser has to dismiss.
 * A failed save must leave the previous file byte for byte.
 */
#include "base/JsonFile.h"
#include "base/JsonWriter.h"
#include "support/FileConditions.h"
#include "support/ModalDialogCloser.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <json/value.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

QByteArray readAll(const QString& path)
{
    return TestProfile::read(path);
}

// The ASSERT macros return from the function they stand in, so it has to be void, and a failure
// here ends only this helper while the calling test runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(JsonWriter, SmallObjectKeepsShortArrayOnMemberLine)
{
    Json::Value root(Json::objectValue);
    // "b" is set before "a", but the output lists members in key order, not in the order they were
    // added.
    root["b"] = 1;
    root["a"].append(1);
    root["a"].append(2);
    EXPECT_EQ(formatJson(root), "{\n    \"a\" : [ 1, 2 ],\n    \"b\" : 1\n}\n");
}

TEST(JsonWriter, LayoutMatchesFileFormatByteForByte)
{
    Json::Value root(Json::objectValue);
    root["whole"] = 3.0;
    root["u"] = Json::UInt64(18446744073709551615ull);
    root["real"] = 0.1;
    root["name"] = "Velmora \"quoted\" \\ tab\t nl\n ctl\x01 \xC3\xBC /";
    root["list"] = Json::Value(Json::arrayValue);
    root["empty"] = Json::Value(Json::objectValue);
    root["nested"]["z"].append(true);
    root["nested"]["z"].append(Json::Value());
    root["nested"]["z"].append("s");
    root["nested"]["y"] = -2;
    root["nested"]["x"] = 1.5;
    Json::Value inner(Json::objectValue);
    inner["k"] = 1;
    // An array that holds a non-empty object is spread over lines even though it is short; the
    // scalars of "z" above stay on one line.
    root["objs"].append(inner);
    root["objs"].append(Json::Value(Json::arrayValue));

    const std::string expected = R"({
    "empty" : {},
    "list" : [],
    "name" : "Velmora \"quoted\" \\ tab\t nl\n ctl\u0001 ü /",
    "nested" : {
        "x" : 1.5,
        "y" : -2,
        "z" : [ true, null, "s" ]
    },
    "objs" : [
        {
            "k" : 1
        },
        []
    ],
    "real" : 0.10000000000000001,
    "u" : 18446744073709551615,
    "whole" : 3.0
}
)";
    EXPECT_EQ(formatJson(root), expected);
}

TEST(JsonWriter, ArrayGoesMultiLineAtTwentyFiveElementsOrTheMargin)
{
    // 23 digits: 4 + 22*2 + 23 = 71 columns, one line.
    Json::Value small(Json::arrayValue);
    for (int i = 0; i < 23; ++i)
        small.append(i % 10);
    const std::string oneLine = formatJson(small);
    EXPECT_EQ(std::count(oneLine.begin(), oneLine.end(), '\n'), 1);

    Json::Value many = small;
    many.append(0);
    many.append(0);
    const std::string text = formatJson(many);
    EXPECT_EQ(text.substr(0, 9), "[\n    0,\n");
    // 27 newlines: one after the opening bracket, one after each of the 25 elements and one after
    // the closing bracket. On one line the digits would need 4 + 24*2 + 25 = 77 columns.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 27);

    // One line is 4 + 2 per separator + the quoted elements: 4 + 2*2 + 22+22+21 = 73 fits,
    // one more character reaches the margin of 74.
    Json::Value wide(Json::arrayValue);
    wide.append(std::string(20, 'x'));
    wide.append(std::string(20, 'x'));
    wide.append(std::string(19, 'x'));
    const std::string wideText = formatJson(wide);
    // The first newline is also the last character, so the whole array is on one line.
    EXPECT_EQ(wideText.find('\n'), wideText.size() - 1);
    wide[2] = std::string(20, 'x');
    EXPECT_EQ(formatJson(wide).substr(0, 2), "[\n");
}

TEST(JsonWriter, SpecialRealsAndScalarRoots)
{
    // Reals are written with 17 significant digits, hence the tail of 1e300, and keep a ".0" when
    // whole, so they stay apart from integers. JSON has no NaN or infinity: the first becomes
    // null, the second a number too large for a double. The smallest Int64 is spelled as a
    // subtraction because 9223372036854775808 does not fit a signed literal.
    struct Case
    {
        Json::Value value;
        std::string text;
    } cases[] = {
        {Json::Value(std::nan("")), "null\n"},
        {Json::Value(HUGE_VAL), "1e+9999\n"},
        {Json::Value(-HUGE_VAL), "-1e+9999\n"},
        {Json::Value(1e300), "1.0000000000000001e+300\n"},
        {Json::Value(-0.0), "-0.0\n"},
        {Json::Value(Json::Int64(-9223372036854775807ll - 1)), "-9223372036854775808\n"},
        {Json::Value(false), "false\n"},
        {Json::Value(Json::arrayValue), "[]\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatJson(c.value), c.text);
}

TEST(JsonParse, AcceptsCommentsAndByteOrderMark)
{
    // The line comment after "a" ends at its newline, so the member "b" behind it still has to be
    // parsed.
    const QByteArray text = "\xEF\xBB\xBF// leading comment\n{ /* block */ \"a\" : 1, // trailing\n \"b\" : [2] }";
    QString error;
    const Json::Value root = parseJson(text, &error);
    ASSERT_TRUE(root.isObject()) << error.toStdString();
    EXPECT_EQ(root["a"].asInt(), 1);
    EXPECT_EQ(root["b"][0].asInt(), 2);
}

TEST(JsonParse, RejectsScalarRootsAndBrokenText)
{
    // Two complete scalars, an empty text, an object cut off after its colon, and a member without
    // a colon.
    const char* texts[] = {"42", "\"text\"", "", "{\"a\":", "{\"a\" 1}"};
    for (const char* text : texts) {
        // A fresh string for each text, so that a message left by an earlier one cannot satisfy
        // the check.
        QString error;
        EXPECT_TRUE(parseJson(text, &error).isNull()) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    QString error;
    parseJson("42", &error);
    EXPECT_TRUE(error.contains("A valid JSON document must be either an array or an object value.")) << error.toStdString();
    EXPECT_TRUE(error.contains("Line 1, Column 1")) << error.toStdString();
}

TEST(JsonParse, DeepNestingIsAnErrorNotACrash)
{
    const Json::Value fine = parseJson(QByteArray(500, '[') + QByteArray(500, ']'));
    EXPECT_TRUE(fine.isArray());

    QString error;
    EXPECT_TRUE(parseJson(QByteArray(100000, '['), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    // These brackets are balanced, so only their depth can be the reason for the refusal; the
    // 100,000 above are also unclosed.
    EXPECT_TRUE(parseJson(QByteArray(5000, '[') + QByteArray(5000, ']')).isNull());
}

TEST(JsonFile, ReadsAndWritesNonAsciiPaths)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Prüfung ü/user.config"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    Json::Value value(Json::objectValue);
    value["text.tabSize"] = 4;
    ASSERT_TRUE(writeJsonFile(path, value));
    EXPECT_EQ(readAll(path), "{\n    \"text.tabSize\" : 4\n}\n");

    Json::Value back;
    ASSERT_TRUE(readJsonFile(path, back));
    EXPECT_EQ(back, value);
}

// A file that reports no size (a pipe, a file of the proc file system) is read to its end.
TEST(JsonFile, ReadsAFileThatReportsNoSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("piped.config"));
    ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QByteArray text = "{ \"list\": [";
    // The text comes to about 129 KB, more than a Linux pipe holds by default (64 KiB), so the
    // reader has to take it in several pieces.
    for (int i = 0; i < 20000; ++i)
        text += QByteArray::number(i) + ", ";
    text += "-1] }";
    // Opening a FIFO blocks until the other end is opened too, so the writing needs its own
    // thread.
    std::thread writer([&] {
        QFile pipe(path);
        if (pipe.open(QIODevice::WriteOnly))
            pipe.write(text);
    });
    Json::Value value;
    QString error;
    const bool read = readJsonFile(path, value, &error);
    // Joined before the first assertion: ASSERT returns from the test, and destroying a thread
    // that is still joinable terminates the program.
    writer.join();
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(value["list"].size(), 20001u);
    EXPECT_EQ(value["list"][19999].asInt(), 19999);
}

TEST(JsonFile, ReadFailuresLeaveOutputAsTheyAre)
{
    QTemporaryDir dir;
    Json::Value out("unchanged");
    EXPECT_FALSE(readJsonFile(QString(), out));
    EXPECT_FALSE(readJsonFile(dir.filePath("missing.json"), out));
    EXPECT_EQ(out.asString(), "unchanged");

    // Unlike a file that cannot be opened, one that opens but does not parse replaces the output
    // with null.
    writeBytes(dir.filePath("broken.json"), "{ \"a\" : ");
    EXPECT_FALSE(readJsonFile(dir.filePath("broken.json"), out));
    EXPECT_TRUE(out.isNull());
}

TEST(JsonFile, FailedOpenWarnsTheUserAndReportsFailure)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("plain"), "not a folder");
    // A regular file stands where the folder should be: no one, not even root, can write there.
    const QString path = dir.filePath("plain/user.config");
    // Has to exist before the write, whose warning would otherwise wait for someone to close it.
    ModalDialogCloser closer;
    EXPECT_FALSE(writeJsonFile(path, Json::Value(Json::objectValue)));
    EXPECT_EQ(closer.count(), 1);
    EXPECT_EQ(closer.lastText(), QStringLiteral("Could not save config file: \n") + path + "\n\nNot a directory");
    EXPECT_FALSE(writeJsonFile(QString(), Json::Value(Json::objectValue)));
    EXPECT_EQ(closer.count(), 1); // an empty path is refused quietly
}

TEST(JsonFile, FullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user.config");
    writeBytes(path, "{ \"old\" : true }\n");

    Json::Value big(Json::objectValue);
    big["text"] = std::string(200000, 'x');

    // A file-size limit makes every write past 4 KiB fail the way a full disk does.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; when it is ignored, the write past the limit
    // returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    // The result is kept and checked later, so the limit and the signal handler are restored
    // before an assertion can report or leave the test.
    const bool saved_ok = saveJsonFile(path, big, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), "{ \"old\" : true }\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"user.config"}); // no temporary left
}

TEST(JsonFile, FullTmpfsKeepsTheOldConfigurationAndTellsWhy)
{
    SmallTmpfs disk;
    if (!disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString path = disk.filePath("user.config");
    const QByteArray old = "{\"application.zoom\" : 120}\n";
    writeBytes(path, old);
    // 8 KiB are left for a text of 12,000 characters, so the new content cannot fit beside the old
    // file.
    ASSERT_TRUE(disk.fillLeaving(8192));
    Json::Value value(Json::objectValue);
    value["text"] = std::string(12000, 'x');

    QString error;
    EXPECT_FALSE(saveJsonFile(path, value, &error));
    EXPECT_EQ(error, QStringLiteral("No space left on device"));
    EXPECT_EQ(readAll(path), old);

    ModalDialogCloser closer;
    EXPECT_FALSE(writeJsonFile(path, value));
    EXPECT_EQ(closer.count(), 1);
    EXPECT_TRUE(closer.lastText().endsWith(QStringLiteral("No space left on device")));
    EXPECT_EQ(readAll(path), old);
}

TEST(JsonFile, WriteReplacesTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("user.config");
    // The old content is over 1,000 bytes and the new one three, so a write without truncation
    // would leave a visible tail.
    writeBytes(path, QByteArray(1000, ' ') + "{ \"longer old content\" : 1 }");
    ASSERT_TRUE(saveJsonFile(path, Json::Value(Json::objectValue)));
    EXPECT_EQ(readAll(path), "{}\n");
}
