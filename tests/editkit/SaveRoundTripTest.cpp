// Every file an editor view opens saves back to its own bytes: texts in each encoding the
// program lists, binary files in the hex view, odd names and links; an edit changes only the
// edited bytes, and a file the view does not hold exactly is not saved over without asking.
#include "EditorViewFixture.h"
#include "Iconv.h"
#include "editkit/Encodings.h"
#include "editkit/FileReader.h"

#include <QTextCodec>
#include <QTextDecoder>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString WarningId = QStringLiteral("FileReadWarning");

QByteArray encode(QTextCodec* codec, const QString& text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->fromUnicode(text.constData(), text.size(), &state);
}

QString decode(QTextCodec* codec, const QByteArray& bytes)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->toUnicode(bytes.constData(), bytes.size(), &state);
}

// Lines with every line end, and letters of many scripts: those the codec writes and reads
// back unchanged.
QString sampleFor(QTextCodec* codec)
{
    const QString all = QStringLiteral("plain ASCII 0123 {[(<>)]} ~!@#$%^&*\r\nsecond line\nthird\r"
                                       "caf\u00e9 \u00fc\u00df\u00f1\u00f8 \u0100\u0142\u0151\u010d \u0436\u044f"
                                       "\u03a9\u03b1 \u05e9 \u0639 \u0e01 \u65e5\u672c\u8a9e \u4e2d\u6587 "
                                       "\ud55c\uad6d\uc5b4 \u20ac\n");
    QString kept;
    for (const QChar c : all) {
        const QString one(c);
        if (decode(codec, encode(codec, one)) == one)
            kept += c;
    }
    return kept;
}

class SaveRoundTripTest : public EditorViewFixture
{
protected:
    // Reads path into view in codec, as choosing it from the encoding menu does.
    bool readIn(EditorView* view, const QString& path, QTextCodec* codec)
    {
        view->load(path);
        if (!waitFor([view] { return view->isLoaded(); }))
            return false;
        if (view->fileCodec() != codec || view->isBinary())
            view->reload(QString::fromLatin1(codec->name()), false);
        return waitFor([view, codec] { return view->isLoaded() && view->fileCodec() == codec && !view->isBinary(); });
    }

    // Saves a copy and answers its bytes.
    QByteArray savedCopy(EditorView* view)
    {
        const QString copy = file("copy.out");
        QFile::remove(copy);
        EXPECT_EQ(view->saveTo(copy, false, false), copy);
        return readAll(copy);
    }
};

} // namespace

// For each encoding: an unedited copy is the file, an insertion at the start adds only its own
// bytes, and one at the end saved over the file itself too.
TEST_F(SaveRoundTripTest, EveryListedEncodingSavesBackItsOwnBytes)
{
    EditorView* view = open(QString());
    ASSERT_NE(view, nullptr);
    int checked = 0;
    for (const QString& entry : encodingList(false, false)) {
        if (entry == QLatin1String("System") || entry == QLatin1String("Hexadecimal"))
            continue;
        QTextCodec* codec = resolveCodecName(entry.toLatin1());
        SCOPED_TRACE(entry.toStdString() + " as " + codec->name().toStdString());
        const QString text = sampleFor(codec);
        const QByteArray bytes = encode(codec, text);
        if (encode(codec, decode(codec, bytes)) != bytes) {
            ADD_FAILURE() << "the codec itself does not read its text back";
            continue;
        }
        const QString path = file("encoded.txt");
        writeFile(path, bytes);
        ASSERT_TRUE(readIn(view, path, codec));
        EXPECT_TRUE(bars(view, WarningId).isEmpty());

        EXPECT_EQ(savedCopy(view), bytes) << "unedited";
        view->insertData(0, "X");
        EXPECT_EQ(savedCopy(view), encode(codec, QStringLiteral("X") + text)) << "edited at the start";
        view->insertData(view->length(), "Y");
        EXPECT_EQ(view->save(), path);
        EXPECT_EQ(readAll(path), encode(codec, QStringLiteral("X") + text + QStringLiteral("Y"))) << "edited at the end";
        ++checked;
    }
    // Each codec once, however many MIBs Qt reaches it through.
    EXPECT_GT(checked, 90);
}

// Files read from the large-file store, also binary ones, save back the same way.
TEST_F(SaveRoundTripTest, LargeFilesInTheirEncodingsSaveBackTheirOwnBytes)
{
    const QByteArray binaryPiece = QByteArray("\x00\x01\xfe\xff\x1b[1mcaf\xc3\xa9\x1b[0m\r\n\x02\x03\x04\x05\x06\x10\x11", 25);
    const struct
    {
        const char* codec; // null: binary content, shown in the hex view
        QByteArray piece;
    } cases[] = {
        {"ISO-8859-1", QByteArray("caf\xe9 cr\xe8me br\xfbl\xe9" "e \xa4 line\r\n")},
        {"Shift_JIS", convertWithIconv("SHIFT_JIS", QByteArray("日本語のテキストです。\n"))},
        {nullptr, binaryPiece},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec ? c.codec : "binary");
        ASSERT_FALSE(c.piece.isEmpty());
        const QByteArray bytes = c.piece.repeated(int(FileReader::ProgressFloor / c.piece.size()) + 1000);
        const QString path = file(QStringLiteral("large.txt"));
        writeFile(path, bytes);
        EditorView* view = open(path);
        ASSERT_NE(view, nullptr);
        if (c.codec) {
            ASSERT_TRUE(readIn(view, path, QTextCodec::codecForName(c.codec)));
        } else {
            EXPECT_TRUE(view->isBinary());
        }
        ASSERT_TRUE(view->isHugeFile());
        EXPECT_EQ(savedCopy(view), bytes) << "unedited";
        view->insertData(0, "X");
        view->insertData(view->length(), "Y");
        EXPECT_EQ(savedCopy(view), "X" + bytes + "Y") << "edited at both ends";
        ASSERT_TRUE(view->close(true));
    }
}

// Binary content in the hex view, and text with mixed line ends and NUL bytes: the bytes are
// held as they are; an insertion in the hex view inserts, also in its overtype mode.
TEST_F(SaveRoundTripTest, BinaryAndMixedFilesSaveBackTheirBytesAndHexInsertionInserts)
{
    QFile program(QStringLiteral("/bin/ls"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool binary;
    } cases[] = {
        {"coloured.log", QByteArray("\x1b[32mcaf\xc3\xa9\x1b[0m ok\n").repeated(12), true},
        {"ls.copy", program.readAll(), true},
        {"mixed.txt", QByteArray("one\r\ntwo\nthree\rfour\0five\r\n\0\xff\xfe end", 33), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        EditorView* view = open(path);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isBinary(), c.binary);
        EXPECT_EQ(savedCopy(view), c.bytes) << "unedited";
        if (c.binary) {
            EXPECT_TRUE(view->isOvertypeEnabled()) << "the hex view types over bytes";
        }
        // A text view may hold the bytes converted; the hex view holds them as they are.
        const auto before = view->length();
        if (c.binary) {
            EXPECT_EQ(before, c.bytes.size());
        }
        view->insertData(0, "X");
        EXPECT_EQ(view->length(), before + 1);
        EXPECT_EQ(view->save(), path);
        EXPECT_EQ(readAll(path), "X" + c.bytes);
        ASSERT_TRUE(view->close(true));
    }
}

// Reloaded in a codec of the user's choice, a file whose first bytes are another codec's mark
// keeps them as text: an unedited save gives the file back, with no mark added or taken away.
TEST_F(SaveRoundTripTest, ReloadInAChosenCodecKeepsAnotherCodecsMarkAsText)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* codec;
    } cases[] = {
        {"utf16-mark.txt", QByteArray("\xFE\xFF", 2), "UTF-8"},
        {"utf32-mark.txt", QByteArray("\xFF\xFE\0\0", 4) + QByteArray("a\0\0\0", 4).repeated(49), "UTF-8"},
        {"utf8-mark.txt", QByteArray("\xEF\xBB\xBFplain\n"), "ISO-8859-1"},
        {"own-mark.txt", QByteArray("\xFF\xFEh\0i\0", 6), "UTF-16LE"},
    };
    EditorView* view = open(QString());
    ASSERT_NE(view, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        QTextCodec* codec = QTextCodec::codecForName(c.codec);
        ASSERT_TRUE(readIn(view, path, codec));
        EXPECT_EQ(savedCopy(view), c.bytes);
    }
}

// A text the codec does not read back exactly says so when it opens, with the first offset;
// saving over the file asks first, and saving it elsewhere does not.
TEST_F(SaveRoundTripTest, LossyReadWarnsAtOpenAndSaveOverTheFileAsksFirst)
{
    const QByteArray bytes("\xff\xfe" "a\0b\0\x3d\xd8" "c\0\n\0", 12); // a lone surrogate at offset 6
    const QString path = file("lone.txt");
    writeFile(path, bytes);
    EditorView* view = open(path);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->fileCodec(), utf16LECodec());
    const QList<MessageBar*> warnings = bars(view, WarningId);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(barText(warnings.first()).contains(QStringLiteral("offset 6"))) << barText(warnings.first()).toStdString();

    view->insertData(0, "X");
    {
        MessageBoxAnswer answer(QMessageBox::Cancel);
        EXPECT_EQ(view->save(), QString());
        EXPECT_EQ(answer.texts.size(), 1);
        EXPECT_EQ(readAll(path), bytes) << "not written over without consent";
        EXPECT_TRUE(view->isModified());
    }
    {
        MessageBoxAnswer answer(QMessageBox::Cancel);
        const QString other = file("elsewhere.txt");
        EXPECT_EQ(view->saveTo(other, false, false), other);
        EXPECT_TRUE(answer.texts.isEmpty());
        EXPECT_EQ(readAll(other), QByteArray("\xff\xfe" "X\0a\0b\0?\0c\0\n\0", 14)) << "what the view shows";
    }
    {
        MessageBoxAnswer answer(QMessageBox::Save);
        EXPECT_EQ(view->save(), path);
        EXPECT_EQ(answer.texts.size(), 1);
        EXPECT_EQ(readAll(path), QByteArray("\xff\xfe" "X\0a\0b\0?\0c\0\n\0", 14));
    }
    // The file now is the text: later saves do not ask.
    view->insertData(view->length(), "!");
    MessageBoxAnswer answer(QMessageBox::Cancel);
    EXPECT_EQ(view->save(), path);
    EXPECT_TRUE(answer.texts.isEmpty());
}

// Names are used as given: blanks, a tab or a newline at the end and a dash in front are part of
// the name, and the neighbour without them is left alone.
TEST_F(SaveRoundTripTest, OddNamesOpenAndSaveTheFileTheyName)
{
    const QString plain = file("trail.txt");
    writeFile(plain, "plain file\n");
    for (const char* name : {"trail.txt ", "trail.txt\t", "trail.txt\n", " trail.txt", "-trail.txt"}) {
        SCOPED_TRACE(QByteArray(name).toPercentEncoding().toStdString());
        const QString path = file(QString::fromLatin1(name));
        writeFile(path, "odd file\n");
        EditorView* view = open(path);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->url(), path);
        EXPECT_EQ(text(view), "odd file\n");
        view->insertData(0, "edited ");
        EXPECT_EQ(view->save(), path);
        EXPECT_EQ(readAll(path), "edited odd file\n");
        EXPECT_EQ(readAll(plain), "plain file\n");
        ASSERT_TRUE(view->close(true));
    }
}

// A save through a chain of symbolic links writes the real file and keeps the links; a file
// with two hard links is written in place, so both names hold the edit.
TEST_F(SaveRoundTripTest, SavesThroughLinkChainsAndHardLinksReachEveryName)
{
    const QString real = file("real.txt");
    writeFile(real, "text\n");
    ASSERT_TRUE(QFile::link(real, file("middle")));
    ASSERT_TRUE(QFile::link(file("middle"), file("first")));
    EditorView* view = open(file("first"));
    ASSERT_NE(view, nullptr);
    view->insertData(0, "linked ");
    EXPECT_EQ(view->save(), file("first"));
    EXPECT_EQ(readAll(real), "linked text\n");
    EXPECT_TRUE(QFileInfo(file("first")).isSymLink());
    EXPECT_TRUE(QFileInfo(file("middle")).isSymLink());
    ASSERT_TRUE(view->close(true));

    const QString other = file("other-name.txt");
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(other).constData()), 0);
    view = open(other);
    ASSERT_NE(view, nullptr);
    view->insertData(0, "hard ");
    EXPECT_EQ(view->save(), other);
    EXPECT_EQ(readAll(other), "hard linked text\n");
    EXPECT_EQ(readAll(real), "hard linked text\n");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
}
