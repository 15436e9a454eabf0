// Malformed UTF-8 against a plain model of its characters: a lead followed by the continuation
// bytes it announces is one character, every other byte is one of its own. Character steps,
// word parts and regular-expression searches in both directions all stop where the model
// says, every step moves and every walk ends.
#include "TextDocumentTesting.h"

#include "regex/BlockRegexSearch.h"
#include "support/Printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

int announcedLength(uint8_t lead)
{
    if (lead < 0xC0 || lead >= 0xFE)
        return 1;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
}

// The character starts of the model, with the text's end.
std::vector<int64_t> modelHeads(const QByteArray& text)
{
    std::vector<int64_t> heads;
    int64_t i = 0;
    while (i < text.size()) {
        heads.push_back(i);
        int n = announcedLength(uint8_t(text[int(i)]));
        for (int k = 1; k < n; ++k) {
            if (i + k >= text.size() || (uint8_t(text[int(i + k)]) & 0xC0) != 0x80) {
                n = 1;
                break;
            }
        }
        i += n;
    }
    heads.push_back(text.size());
    return heads;
}

int64_t firstHeadAfter(const std::vector<int64_t>& heads, int64_t p)
{
    return *std::upper_bound(heads.begin(), heads.end(), p);
}

int64_t lastHeadBefore(const std::vector<int64_t>& heads, int64_t p)
{
    return *(std::lower_bound(heads.begin(), heads.end(), p) - 1);
}

struct Case {
    const char* name;
    QByteArray text;
};

const Case Cases[] = {
    {"truncated three-byte character", QByteArray("a\xE2\x82" "b")},
    {"four-byte lead, slash, stray continuation", QByteArray("a\xF0\x9F/\x80" "b\n")},
    {"stray continuation after a whole character", QByteArray("a\xC3\xA4\xA4" "b\n")},
    {"overlong slash", QByteArray("a\xC0\xAF" "b")},
    {"surrogate half", QByteArray("a\xED\xA0\x80" "b")},
    {"lead at the end", QByteArray("ab\xE2")},
    {"lead and continuation at the end", QByteArray("ab\xF0\x9F\x98")},
    {"run of continuations", QByteArray("x\x80\x81\x82\x83\x84\x85\x86\x87y")},
    {"bytes FE and FF", QByteArray("a\xFE\xFF" "b")},
    {"lead cut by another lead", QByteArray("\xE6\x97\xE6\x97\xA5z")},
    {"stray bytes between words", QByteArray("foo\x98\x81" "Bar baz\x80qux")},
};

class MalformedUtf8 : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        text = GetParam().text;
        document = documentWith(text);
        heads = modelHeads(text);
        length = text.size();
    }
    std::string at(int64_t p) const { return "at " + std::to_string(p) + " of \"" + printable(text.toStdString()) + "\""; }

    QByteArray text;
    std::shared_ptr<Document> document;
    std::vector<int64_t> heads; // the model's, with the text's end
    int64_t length = 0;
};

} // namespace

TEST_P(MalformedUtf8, CharacterStepsStopAtTheModelsCharacters)
{
    for (int64_t p = 0; p <= length; ++p) {
        SCOPED_TRACE(at(p));
        if (p < length) {
            EXPECT_EQ(document->MoveByCharacters(p, 1), firstHeadAfter(heads, p));
        }
        if (p > 0) {
            const int64_t containing = *(std::upper_bound(heads.begin(), heads.end(), p) - 1);
            EXPECT_EQ(document->MoveByCharacters(p, -1), containing > 0 ? lastHeadBefore(heads, containing) : 0);
        }
        const bool isHead = std::binary_search(heads.begin(), heads.end(), p);
        EXPECT_EQ(document->MovePositionOutsideChar(p, 1, false), isHead ? p : firstHeadAfter(heads, p));
        EXPECT_EQ(document->MovePositionOutsideChar(p, -1, false), isHead ? p : lastHeadBefore(heads, p));
    }
}

TEST_P(MalformedUtf8, WordPartMovesMoveAndEndOnCharacters)
{
    for (int64_t p = 0; p <= length; ++p) {
        SCOPED_TRACE(at(p));
        const int64_t forward = document->MoveByWordPart(p, 1);
        const int64_t backward = document->MoveByWordPart(p, -1);
        EXPECT_TRUE(std::binary_search(heads.begin(), heads.end(), forward)) << forward;
        EXPECT_TRUE(std::binary_search(heads.begin(), heads.end(), backward)) << backward;
        if (p < length) {
            EXPECT_GT(forward, p);
        }
        if (p > 0) {
            EXPECT_LT(backward, p);
        }
    }
}

// Find Next and Find Previous of any one character start at the model's characters, with the
// block search and the callback matcher alike.
TEST_P(MalformedUtf8, SearchesInBothDirectionsFindEveryCharacter)
{
    std::vector<int64_t> expected = heads;
    expected.pop_back();
    std::string error;
    const BlockRegexSearchHandle any = BlockRegexSearch::create(".", 0x8104, &CallbackEncodingUTF8, error);
    ASSERT_TRUE(any) << error;
    std::vector<int64_t> forwards;
    for (int64_t p = 0; p < length;) {
        const int64_t found = document->SearchRegexInBlocks(length, p, length, any);
        ASSERT_EQ(document->SearchRegex(length, p, length, any->program()), found) << "from " << p;
        if (found < 0)
            break;
        forwards.push_back(found);
        p = document->RegexMatchEnd();
        ASSERT_GT(p, found);
    }
    // Backwards from the end and from each character the previous search found, as Find
    // Previous goes on from the caret.
    std::vector<int64_t> backwards;
    for (int64_t p = length; p >= 0;) {
        const int64_t found = document->SearchRegexInBlocks(length, p, 0, any);
        ASSERT_EQ(document->SearchRegex(length, p, 0, any->program()), found) << "back from " << p;
        if (found < 0)
            break;
        backwards.insert(backwards.begin(), found);
        if (found == 0)
            break;
        p = document->MoveByCharacters(found, -1);
    }
    EXPECT_EQ(forwards, expected) << printable(text.toStdString());
    EXPECT_EQ(backwards, expected) << printable(text.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedUtf8, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });
