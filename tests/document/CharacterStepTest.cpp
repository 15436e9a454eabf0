// Character steps over combining marks next to line ends, in the in-memory text and the
// large-file store: a step inside the text always moves, and a step forwards and one back give
// the starting position again. A mark right after CR, LF or CR LF starts a character of its own,
// since nothing combines with a line break.
#include "BufferTesting.h"
#include "TextDocumentTesting.h"

#include "support/Printable.h"

#include <QTemporaryDir>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

enum class Store { InMemory, LargeFile };

// The text as a document in the encoding, held by the store. The large-file store reads a real
// file loaded in chunks of three bytes, so characters and marks straddle its pieces.
std::shared_ptr<Document> documentIn(Store store, const QByteArray& bytes, const CallbackEncoding* encoding)
{
    if (store == Store::InMemory || bytes.isEmpty())
        return documentWith(bytes, encoding);
    auto document = documentWith(QByteArray(), encoding);
    document->SetHugeMode(true);
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("steps.txt"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(file.write(bytes), bytes.size());
    file.close();
    loadFileInChunks(static_cast<CSuperBuffer64&>(*document->buffer), path, 3);
    EXPECT_EQ(textOf(*document), bytes);
    return document;
}

QByteArray encoded(const CallbackEncoding* encoding, const QString& text)
{
    QTextCodec* codec = QTextCodec::codecForName(encoding == &CallbackEncodingISO_8859_11 ? "TIS-620" : encoding->name);
    EXPECT_NE(codec, nullptr) << encoding->name;
    // No byte-order mark: the text is the document's, not a file's.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec ? codec->fromUnicode(text.constData(), text.size(), &state) : QByteArray();
}

const QString Acute = QString(QChar(0x0301));      // combining acute accent
const QString ThaiTone = QString(QChar(0x0E49));   // Thai tone mark mai tho
const QString Harpoon = QString(QChar(0x20D0));    // combining harpoon (lead byte D0 in UTF-16LE)

struct StepCase {
    const char* name;
    const CallbackEncoding* encoding;
    QString text;    // encoded with the encoding's codec
    int from;        // a character edge, in encoded bytes
    int forwards;    // where one step right lands
};

std::vector<StepCase> stepCases()
{
    return {
        {"mark after CR LF", &CallbackEncodingUTF8, "\r\n" + Acute, 2, 4},
        {"marks after CR LF", &CallbackEncodingUTF8, "\r\n" + Acute + Acute + "x", 2, 6},
        {"mark after LF", &CallbackEncodingUTF8, "\n" + Acute + "x", 1, 3},
        {"mark after CR", &CallbackEncodingUTF8, "\r" + Acute, 1, 3},
        {"mark at the text's start", &CallbackEncodingUTF8, Acute + "x", 0, 2},
        {"mark at the text's end stays with its letter", &CallbackEncodingUTF8, "xe" + Acute, 1, 4},
        {"CR LF before a line starting with a mark", &CallbackEncodingUTF8, "a\r\n" + Acute, 1, 3},
        {"Thai tone mark after CR LF", &CallbackEncodingISO_8859_11, QString::fromUtf8("กก\r\n") + ThaiTone, 4, 5},
        {"Thai tone mark after LF", &CallbackEncodingISO_8859_11, QString::fromUtf8("ก\n") + ThaiTone, 2, 3},
        {"Thai tone mark on its letter", &CallbackEncodingISO_8859_11, QString::fromUtf8("ก") + ThaiTone + "\n", 0, 2},
        {"Arabic mark after CR LF", &CallbackEncodingISO_8859_6, "\r\n" + QString(QChar(0x064E)), 2, 3},
        {"GB18030 mark after CR LF", &CallbackEncodingGB18030, "\r\n" + Acute + "x", 2, 6},
        {"UTF-16 mark after CR LF", &CallbackEncodingUTF16_LE, "\r\n" + Harpoon + "x", 4, 6},
        {"UTF-16 mark on its letter", &CallbackEncodingUTF16_LE, "x" + Harpoon + "\r\n", 0, 4},
        {"UTF-32 mark after LF", &CallbackEncodingUTF32_BE, "\n" + Acute, 4, 8},
    };
}

class CharacterStep : public ::testing::TestWithParam<Store>
{
};

} // namespace

TEST_P(CharacterStep, StepsOverMarksNextToLineEndsMoveAndReturn)
{
    for (const StepCase& c : stepCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encoded(c.encoding, c.text);
        const auto document = documentIn(GetParam(), bytes, c.encoding);
        EXPECT_EQ(document->MovePositionOutsideChar(c.from, 1, true), c.from) << "the start is an edge";
        EXPECT_EQ(document->MoveByCharacters(c.from, 1), c.forwards);
        EXPECT_EQ(document->MoveByCharacters(c.forwards, -1), c.from);
        // Length and count agree with the steps.
        EXPECT_EQ(document->LenChar(c.from, true), c.forwards - c.from);
        EXPECT_EQ(document->CountCharacters(c.from, c.forwards), 1);
    }
}

TEST_P(CharacterStep, RightAndDeleteCrossTheMarkAfterCrLf)
{
    // The reported text: a line that starts with a combining mark after CR LF, stepped over one
    // character at a time from the start, and deleted from there.
    const QByteArray bytes("\r\n\xCC\x81");
    const auto document = documentIn(GetParam(), bytes, &CallbackEncodingUTF8);
    std::vector<int64_t> walked{0};
    while (walked.back() < document->Length() && walked.size() < 10)
        walked.push_back(document->MoveByCharacters(walked.back(), 1));
    EXPECT_EQ(walked, (std::vector<int64_t>{0, 2, 4}));
    if (GetParam() == Store::InMemory) {
        EXPECT_EQ(document->DeleteCharacter(2, true), 2);
        EXPECT_EQ(textOf(*document), QByteArray("\r\n"));
    }
}

// Random texts from a small alphabet of line ends, marks, ASCII, a wide character and bytes the
// encoding does not define: every step inside the text moves, and at every character edge one
// step forwards and one back (or back and forwards) returns to it.
TEST_P(CharacterStep, RandomTextsStepForwardsAndBackInverse)
{
    struct Encoding {
        const CallbackEncoding* encoding;
        QString mark;
        QString wide;         // a character of several bytes, or a letter where all are one byte
        QByteArray undefined; // bytes the encoding does not define
    };
    const Encoding encodings[] = {
        {&CallbackEncodingUTF8, Acute, QString::fromUtf8("漢"), QByteArray("\x80\xFF\xE2")},
        {&CallbackEncodingISO_8859_11, ThaiTone, QString::fromUtf8("ก"), QByteArray("\xDB\xFC")},
        {&CallbackEncodingISO_8859_6, QString(QChar(0x0651)), QString::fromUtf8("ب"), QByteArray("\xA1\xC0")},
    };
    std::mt19937 random(99);
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.encoding->name);
        std::vector<QByteArray> alphabet{"\r", "\n", "\r\n", "a", " ", encoded(e.encoding, e.mark),
                                         encoded(e.encoding, e.mark + e.mark), encoded(e.encoding, e.wide)};
        for (const char byte : e.undefined)
            alphabet.push_back(QByteArray(1, byte));
        for (int round = 0; round < 150; ++round) {
            QByteArray bytes;
            const int pieces = int(random() % 12);
            for (int i = 0; i < pieces; ++i)
                bytes += alphabet[random() % alphabet.size()];
            SCOPED_TRACE(printable(bytes.toStdString()));
            const auto document = documentIn(GetParam(), bytes, e.encoding);
            const int64_t length = document->Length();
            for (int64_t p = 0; p <= length; ++p) {
                const int64_t next = document->MoveByCharacters(p, 1);
                const int64_t previous = document->MoveByCharacters(p, -1);
                if (p < length) {
                    ASSERT_GT(next, p) << "a step right stays at " << p;
                }
                if (p > 0) {
                    ASSERT_LT(previous, p) << "a step left stays at " << p;
                }
                if (document->MovePositionOutsideChar(p, -1, true) != p)
                    continue; // inside a character: the steps leave it, they cannot return
                if (p < length) {
                    ASSERT_EQ(document->MoveByCharacters(next, -1), p) << "right then left from " << p;
                }
                if (p > 0) {
                    ASSERT_EQ(document->MoveByCharacters(previous, 1), p) << "left then right from " << p;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, CharacterStep, ::testing::Values(Store::InMemory, Store::LargeFile),
                         [](const ::testing::TestParamInfo<Store>& info) {
                             return std::string(info.param == Store::InMemory ? "InMemory" : "LargeFile");
                         });
