/*
 * Checks how a language scheme is chosen from a file's name and first lines, and how a codec named
 * in those lines is reported with it. The fixture writes a few small schemes and loads them into
 * one catalogue, which the tests hand to the detection functions and to a FileReader. The tests go
 * from names alone, through the first lines and the rule for cutting them, to the reader, which
 * passes on scheme and codec by signals.
 */
#include "editkit/Encodings.h"
#include "editkit/FileReader.h"
#include "editkit/SchemeDetection.h"
#include "lang/SchemeFolders.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QTextCodec>
#include <gtest/gtest.h>

namespace {

class SchemeDetectionTest : public ::testing::Test
{
protected:
    SchemeDetectionTest()
    {
        folders.writeScheme("C", R"({"Language": "C", "FileMatcher": "*.c; *.h"})");
        // Folder order decides: "A-Excl" comes first and leaves a.h to "B-Incl".
        folders.writeScheme("A-Excl", R"({"Language": "A-Excl", "FileMatcher": "-a.h; *.h"})");
        // The first fitting pattern decides: a.h meets *.h before -a.h and is claimed here, while
        // in A-Excl the exclusion comes first.
        folders.writeScheme("B-Incl", R"({"Language": "B-Incl", "FileMatcher": "*.h; -a.h"})");
        folders.writeScheme("Shell", R"({"Language": "Shell", "FileMatcher": "*.sh", "LineMatcher": "^#!.*\\bsh\\b"})");
        folders.writeScheme("Python", R"j({"Language": "Python", "FileMatcher": "-setup.py; *.py",
            "LineMatcher": "^#!.*python",
            "CodecMatcher": "coding[:=]\\s*(?<codec>[-\\w.]+)"})j");
        // Load only after every scheme is written; the tests share this one catalogue through the
        // pointer.
        catalogue = &folders.load();
    }

    // Null becomes "(none)", so the tables can state a missing scheme as text and a mismatch
    // prints readably.
    QString nameOf(Lang::Language* language) const
    {
        return language ? QString::fromUtf8(language->name) : QStringLiteral("(none)");
    }

    SchemeFolders folders;
    const CEditorConfig* catalogue = nullptr;
};

} // namespace

TEST_F(SchemeDetectionTest, FileNamesSelectTheFirstClaimingScheme)
{
    // MAIN.C shows that case does not matter. b.h fits A-Excl, B-Incl and C, and the first in
    // folder order gets it. setup.py is excluded by Python and claimed by no other scheme.
    const struct
    {
        const char* file;
        const char* scheme;
    } cases[] = {
        {"main.c", "C"},     {"MAIN.C", "C"},   {"b.h", "A-Excl"}, {"a.h", "B-Incl"},
        {"run.sh", "Shell"}, {"x.py", "Python"}, {"setup.py", "(none)"}, {"README", "(none)"},
        {"", "(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameOf(languageForFileName(QString::fromLatin1(c.file), catalogue)), QString::fromLatin1(c.scheme))
            << c.file;
    EXPECT_EQ(languageForFileName(QStringLiteral("main.c"), nullptr), nullptr);
}

TEST_F(SchemeDetectionTest, FirstLinesSelectAndNameACodec)
{
    // A marker address that is only compared, never dereferenced. It tells a codec left alone from
    // a null written for a name Qt does not know, such as klingon.
    const QTextCodec* untouched = reinterpret_cast<QTextCodec*>(0x1);
    const struct
    {
        const char* file;
        QByteArray text;
        const char* scheme;
        const char* codec; // null: Qt knows none; "untouched": left as it was
    } cases[] = {
        {"script", "#!/bin/sh\necho hi\n", "Shell", "untouched"},
        {"tool", "#!/usr/bin/env python\n# -*- coding: latin-1 -*-\n", "Python", "ISO-8859-1"},
        {"tool.py", "import os\n\n# coding=cp1251\n", "Python", "windows-1251"},
        {"tool.py", "import os\n\n\n# coding=cp1251\n", "Python", "untouched"},
        {"tool.py", "# coding: klingon\n", "Python", nullptr},
        {"main.c", "#!/usr/bin/env python\n", "C", "untouched"},
        {"notes", "#!/usr/bin/perl\n", "(none)", "untouched"},
    };
    // The name goes before the first line: main.c stays C despite its python line. The coding
    // remark counts on line three, giving windows-1251, but on line four it is out of reach and
    // the codec stays untouched.
    for (const auto& c : cases) {
        QTextCodec* codec = const_cast<QTextCodec*>(untouched);
        Lang::Language* language = detectLanguage(c.text, QFileInfo(QStringLiteral("/x/") + c.file), &codec, catalogue);
        EXPECT_EQ(nameOf(language), QString::fromLatin1(c.scheme)) << c.file << " " << c.text.constData();
        if (!c.codec) {
            EXPECT_EQ(codec, nullptr) << c.text.constData();
        } else if (QByteArray(c.codec) == "untouched") {
            EXPECT_EQ(codec, untouched) << c.text.constData();
        } else {
            EXPECT_EQ(codec, QTextCodec::codecForName(c.codec)) << c.text.constData();
        }
    }
}

TEST(FirstLines, CutAfterTheThirdLineEndOr1024Bytes)
{
    // CR, LF and CRLF each count as one line end, so the CRLF text is cut after "c\r\n" and not in
    // its second line. Without line ends 2000 bytes are cut to 1024.
    const struct
    {
        QByteArray bytes;
        QString lines;
    } cases[] = {
        {"a\nb\nc\nd\n", "a\nb\nc\n"},
        {"a\r\nb\r\nc\r\nd", "a\r\nb\r\nc\r\n"},
        {"a\rb\rc\rd", "a\rb\rc\r"},
        {"a\r", "a\r"},
        {"one line", "one line"},
        {QByteArray(2000, 'x'), QString(1024, QLatin1Char('x'))},
        {"caf\xC3\xA9\n", QString::fromUtf8("caf\xC3\xA9\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstLinesOf(c.bytes), c.lines) << c.bytes.left(20).constData();
}

TEST_F(SchemeDetectionTest, ReaderReportsTheSchemeAndItsCodec)
{
    // Pure ASCII: the scheme's codec is the detector's fallback, and windows-1252 is held as UTF-8.
    const QString path = folders.profile.path(QStringLiteral("tool.py"));
    folders.profile.write(QStringLiteral("tool.py"), "# coding: cp1252\nprint('hello')\n");
    FileReader reader(path, nullptr, false, 7);
    reader.setCatalogue(catalogue);
    Lang::Language* scheme = nullptr;
    QTextCodec* codec = nullptr;
    bool convert = false;
    QObject::connect(&reader, &FileReader::fileSchemeDetected, [&](Lang::Language* s) { scheme = s; });
    QObject::connect(&reader, &FileReader::fileCodecDetected, [&](QTextCodec* c, bool u, bool) {
        codec = c;
        convert = u;
    });
    // Called directly, run() works in this thread and the lambdas are called during it, so the
    // variables are set when it returns.
    reader.run();
    EXPECT_EQ(nameOf(scheme), QStringLiteral("Python"));
    EXPECT_EQ(codec, QTextCodec::codecForName("windows-1252"));
    EXPECT_TRUE(convert);

    // An empty file is named by its file name alone.
    folders.profile.write(QStringLiteral("empty.c"), QByteArray());
    FileReader empty(folders.profile.path(QStringLiteral("empty.c")), nullptr, false, 7);
    empty.setCatalogue(catalogue);
    // Cleared so that a reader which reports nothing shows up as "(none)" and not as the earlier
    // result.
    scheme = nullptr;
    QObject::connect(&empty, &FileReader::fileSchemeDetected, [&](Lang::Language* s) { scheme = s; });
    empty.run();
    EXPECT_EQ(nameOf(scheme), QStringLiteral("C"));
}
