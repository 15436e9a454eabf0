#include "fuzz/FuzzTargets.h"

#include "fuzz/FuzzInput.h"

#include "DocumentFeed.h"
#include "document/Document.h"
#include "document/ByteOrderMark.h"
#include "document/DocumentCharset.h"
#include "editkit/Encodings.h"
#include "editkit/FileReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>
#include <vector>

namespace {

// Null: detected, as a file opens; the others as chosen from the encoding menu.
constexpr std::array<const char*, 12> Codecs = {nullptr,    nullptr,     nullptr,    "UTF-8",
                                                "UTF-16LE", "UTF-16BE",  "UTF-32LE", "GB18030",
                                                "Shift_JIS", "Big5",     "EUC-KR",   "ISO-8859-1"};

// Word moves are checked from a few positions spread over the text (every position of a short
// one), and only in texts of modest length: one move may cross the whole text, a step back over
// bytes that can be lead or trail bytes reads a few dozen of them, and a check from every
// position made one input cost minutes. Character steps, which word moves are made of, are
// checked everywhere.
constexpr int64_t WordMoveStarts = 8;
constexpr int64_t WordMoveTextLength = 512;

std::string at(const char* what, int64_t position)
{
    return std::string(what) + " at " + std::to_string(position);
}

// Every character step moves; word moves end inside the text. In UTF-8 (and byte-wide text)
// stepping forwards from 0 and backwards from the end stops at the same positions; the East
// Asian encodings find a character's start backwards by the pattern library's rules, which on
// malformed text may choose another start than the forward reading.
std::string checkCaretWalks(const Document& document)
{
    const int64_t length = document.Length();
    std::set<int64_t> forwards{0};
    for (int64_t p = 0; p < length;) {
        const int64_t next = document.MoveByCharacters(p, 1);
        if (next <= p)
            return at("a forward character step does not move", p);
        forwards.insert(p = next);
    }
    std::set<int64_t> backwards{length};
    for (int64_t p = length; p > 0;) {
        const int64_t previous = document.MoveByCharacters(p, -1);
        if (previous >= p)
            return at("a backward character step does not move", p);
        backwards.insert(p = previous);
    }
    const DocumentCharset& charset = *document.charset;
    const bool oneReading = charset.IsSingleByte() || charset.encoding == &CallbackEncodingUTF8;
    if (oneReading && forwards != backwards) {
        std::vector<int64_t> differing;
        std::set_symmetric_difference(forwards.begin(), forwards.end(), backwards.begin(), backwards.end(),
                                      std::back_inserter(differing));
        return at("forward and backward character steps disagree", differing.front());
    }
    if (length > WordMoveTextLength)
        return {};
    std::vector<int64_t> starts;
    for (int64_t p = 0; p < length; p += std::max<int64_t>(1, length / WordMoveStarts))
        starts.push_back(p);
    starts.push_back(length);
    for (const int64_t p : starts) {
        for (const int dir : {1, -1}) {
            const int64_t moves[] = {document.MoveByWordPart(p, dir), document.NextWordStart(p, dir),
                                     document.NextWordEnd(p, dir), document.MovePositionOutsideChar(p, dir, true)};
            for (const int64_t moved : moves) {
                if (moved < 0 || moved > length)
                    return at("a word move leaves the text", p);
            }
        }
    }
    return {};
}

} // namespace

std::string fuzzFileReader(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const char* codecName = Codecs[input.byte() % Codecs.size()];
    const QByteArray bytes = input.rest();

    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("input.txt"));
    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return "cannot write the input file";
    }
    QTextCodec* chosen = codecName ? resolveCodecName(codecName) : nullptr;
    FileReader reader(path, chosen, false, FileReader::DetectEol | FileReader::DetectIndentation);
    DocumentFeed feed;
    feed.attach(reader);
    bool lossy = false;
    QObject::connect(&reader, &FileReader::readWarning, &feed.context,
                     [&lossy](const QString&, qlonglong offset) { lossy = lossy || offset >= 0; });
    reader.run();
    feed.finish();
    if (!feed.error.isEmpty())
        return {};
    Document& document = *feed.document;
    if (std::string walks = checkCaretWalks(document); !walks.empty())
        return walks + " (codec " + (feed.codec ? feed.codec->name().toStdString() : "none") + ")";
    // The reader told of bytes its codec cannot hold; saving over the file then asks first.
    if (lossy)
        return {};
    QFile::remove(saved);
    const QString error = document.SaveToFile(saved, feed.hasBom, feed.codec, 0, -1);
    if (!error.isEmpty())
        return "an unchanged save fails: " + error.toStdString();
    // An empty file read in a chosen codec that has a byte-order mark is a new file of that
    // encoding: its first save writes the mark.
    const QByteArray expected =
        bytes.isEmpty() && feed.hasBom && feed.codec ? bomForCodec(feed.codec->name()) : bytes;
    QFile file(saved);
    if (!file.open(QIODevice::ReadOnly) || file.readAll() != expected)
        return std::string("an unchanged save changes the file (codec ")
            + (feed.codec ? feed.codec->name().toStdString() : "none") + ")";
    return {};
}
