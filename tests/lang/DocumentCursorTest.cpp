/*
 * Compares the cursor with the document it reads: line of a position, byte at a position, and
 * start and end of a line must agree for each question asked. The cursor is reset before its first
 * use and again after an edit. Small texts cover the kinds of line ends, a long one covers random
 * access.
 */
#include "document/Document.h"
#include "lang/DocumentCursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

std::unique_ptr<Document> documentWith(const QByteArray& text)
{
    auto document = std::make_unique<Document>();
    document->InsertText(0, text.constData(), text.size());
    return document;
}

// Every answer equals the document's own, whatever order the questions come in.
void expectDocumentAnswers(const QByteArray& text, bool shuffled)
{
    SCOPED_TRACE(text.left(40).toStdString());
    auto document = documentWith(text);
    Lang::DocumentCursor cursor(*document);
    cursor.reset();
    ASSERT_EQ(cursor.lines(), document->Lines());
    std::vector<int64_t> positions;
    // Runs from one before the text to one past its end, so the cursor must also treat positions
    // outside the text as the document does. Bytes are compared only inside the text.
    for (int64_t p = -1; p <= document->Length() + 1; ++p)
        positions.push_back(p);
    if (shuffled)
        std::shuffle(positions.begin(), positions.end(), std::mt19937(3));
    for (const int64_t p : positions) {
        ASSERT_EQ(cursor.lineOf(p), document->LineFromPosition(p)) << p;
        if (p >= 0 && p < document->Length()) {
            ASSERT_EQ(cursor.byteAt(p), document->CharAt(p)) << p;
        }
    }
    for (int64_t line = 0; line <= document->Lines(); ++line) {
        ASSERT_EQ(cursor.lineStart(line), document->LineStart(line)) << line;
        ASSERT_EQ(cursor.lineEnd(line), document->LineEnd(line)) << line;
    }
}

} // namespace

TEST(DocumentCursor, AnswersAsTheDocumentDoes)
{
    for (const char* text : {"", "a", "\n", "a\nb", "a\nb\n", "a\r\nb\r\n\r\nc", "\n\n\n", "x\ry\rz"})
        expectDocumentAnswers(text, false);
}

// Many pages of lines, read in random order and after an edit.
TEST(DocumentCursor, LongTextsAndTheTextAfterAnEdit)
{
    QByteArray text;
    std::mt19937 random(5);
    // Lines hold 0 to 3 letters, and every seventh ends in CR LF, so line starts cannot be worked
    // out from a fixed length.
    for (int line = 0; line < 9000; ++line)
        text += QByteArray(int(random() % 4), 'x') + (line % 7 == 0 ? "\r\n" : "\n");
    expectDocumentAnswers(text, true);

    auto document = documentWith(text);
    Lang::DocumentCursor cursor(*document);
    cursor.reset();
    // Makes the cursor read from the old text first, so that the reset after the insertion really
    // has something to discard.
    EXPECT_EQ(cursor.lineOf(document->Length() / 2), document->LineFromPosition(document->Length() / 2));
    document->InsertText(10, "\n\n\n", 3);
    cursor.reset();
    for (int64_t p = 0; p < document->Length(); p += 97)
        ASSERT_EQ(cursor.lineOf(p), document->LineFromPosition(p)) << p;
}
