// The UTF-8 block search remembers which text it found well-formed between calls on one
// subject. A document's search must not carry that over an edit: edits that put malformed
// bytes (stray continuations, cut characters, bytes no UTF-8 has) where the text was
// well-formed, searched again through the document's own subject, answer as the callback
// matcher does. Within one walk over the matches the document may keep it, as a find all does.

#include "document/Document.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/RegexLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Walks every match of a few patterns, edits malformed bytes in, walks again. keepWithinWalk:
// every search of a walk after its first tells the document the text is unchanged.
void walkMatchesBetweenEdits(bool keepWithinWalk)
{
    initializeRegexLibrary();
    const char* const patterns[] = {"[A-Z][a-z]+Event", "\\b\\w+ing\\b", "\"(?:[^\"\\\\\\n]|\\\\.)*\"", "a.b",
                                    "(?<=\\w)x[^y]+y", "\\S+"};
    const char* const words[] = {"going", "KeyEvent", "\"gr\xC3\xBC\xC3\x9F" "e\"", "\xCE\xBB\xCF\x8C\xCE\xB3",
                                 "\xE6\x97\xA5\xE6\x9C\xAC", "a\xC3\xA9" "b", "xzy", "\n", "caf\xC3\xA9ing"};
    const char* const malformed[] = {"\x80", "\xC3", "\xE6\x97", "\xF5\x80", "\xED\xA0\x80", "\xC0\xAF", ("a\xBF" "b"),
                                     "x\xC3y", "\xF0\x9F\x98"};
    std::mt19937 random(19);
    for (const bool huge : {false, true}) {
        auto document = std::make_shared<Document>();
        document->SetHugeMode(huge);
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += std::string(words[random() % 9]) + (random() % 4 ? " " : "");
        document->InsertString(0, text);
        for (const char* pattern : patterns) {
            std::string error;
            const BlockRegexSearchHandle search = BlockRegexSearch::create(pattern, 0x8100, &CallbackEncodingUTF8, error);
            ASSERT_TRUE(search && search->hasPcre2()) << pattern << ": " << error;
            for (int round = 0; round < 12; ++round) {
                // Every match from the start: the callback matcher's first, then the block
                // search's, whose searches check (and may remember) the text.
                const int64_t end = document->Length();
                std::vector<std::pair<int64_t, int64_t>> expected;
                for (int64_t from = 0; from <= end;) {
                    const int64_t at = document->SearchRegex(end, from, end, search->program());
                    if (at < 0)
                        break;
                    expected.emplace_back(at, document->RegexMatchEnd());
                    from = std::max(expected.back().second, at + 1);
                }
                size_t found = 0;
                for (int64_t from = 0; from <= end; ++found) {
                    const int64_t at =
                        document->SearchRegexInBlocks(end, from, end, search, keepWithinWalk && from > 0);
                    if (at < 0)
                        break;
                    ASSERT_LT(found, expected.size()) << pattern << (huge ? " huge" : "") << " round " << round;
                    ASSERT_EQ(std::make_pair(at, document->RegexMatchEnd()), expected[found])
                        << pattern << (huge ? " huge" : "") << " round " << round << " from " << from;
                    from = std::max(document->RegexMatchEnd(), at + 1);
                }
                ASSERT_EQ(found, expected.size()) << pattern << (huge ? " huge" : "") << " round " << round;
                // Malformed bytes into the text searched, or a cut through a character.
                const int64_t at = int64_t(random() % uint64_t(document->Length() + 1));
                if (round % 3 == 2 && at + 1 < document->Length())
                    document->DeleteChars(at, 1 + int64_t(random() % 2));
                else
                    document->InsertString(at, malformed[random() % 9]);
            }
        }
    }
}

TEST(Utf8SearchAfterEdit, MalformedBytesEditedIntoCheckedTextAnswerLikeTheCallbackMatcher)
{
    walkMatchesBetweenEdits(false);
}

TEST(Utf8SearchAfterEdit, WalksKeepingWhatTheyCheckedAnswerLikeTheCallbackMatcher)
{
    walkMatchesBetweenEdits(true);
}

} // namespace
