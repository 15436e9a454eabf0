// The language host and the tokenizer in documents held in UTF-16: the line ends they read are
// whole units, and a byte that equals CR, LF or the continuation character inside another unit
// is none of them.

#include "SchemeFolders.h"

#include "document/Document.h"
#include "document/LanguageHostInterface.h"
#include "lang/LanguageHost.h"
#include "lang/LexerAnalyzer.h"
#include "support/WideUnits.h"

#include <QString>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <set>

namespace {

// A scheme with a line-continuation character and a grammar of one keyword.
const QByteArray Grammar = R"g({
 "scopeName": "source.w",
 "patterns": [{"match": "\\bkey\\b", "name": "keyword.w"}]
})g";

class WideLineEndsLang : public testing::TestWithParam<WideForm>
{
protected:
    void SetUp() override
    {
        folders.writeGrammarScheme("Wide", "source.w", Grammar, ", \"LineContinuation\": \"\\\\\"");
        language = folders.loaded("Wide");
        ASSERT_TRUE(language);
        ASSERT_EQ(language->lineContinuation, '\\');
    }
    // A document of the text in the encoding, with the language and its tasks settled.
    std::unique_ptr<Document> open(const QString& text)
    {
        auto document = std::make_unique<Document>();
        EXPECT_TRUE(document->SetEncoding(GetParam().encoding));
        const QByteArray bytes = wideUnits(GetParam(), text);
        document->InsertText(0, bytes.constData(), bytes.size());
        document->SetLanguage(language);
        document->pool->waitForDone();
        return document;
    }

    SchemeFolders folders;
    Lang::Language* language = nullptr;
};

} // namespace

TEST_P(WideLineEndsLang, AContinuationUnitBeforeAWholeLineEndMasksItAndTheLineEnd)
{
    // U+5C5C has two bytes equal to the backslash; U+0A5C and U+5C0A hold a backslash and an LF
    // byte. None of them continues a line.
    const QString text = QStringLiteral("a \\\r\nb \u5C5C\nc \\\nd \u0A5C\ne \u5C0A\rf \\");
    auto document = open(text);
    Lang::LanguageHost host(*document, *language, nullptr);
    const std::atomic<uint8_t> go{0};
    ASSERT_TRUE(host.analyze(document->Length(), go));
    ASSERT_TRUE(host.buildLanguageRuns(go));
    ASSERT_TRUE(host.markContinuations(go));
    auto masked = [&](int character) {
        bool all = true;
        bool any = false;
        for (int64_t byte = 2 * character; byte < 2 * character + 2; ++byte) {
            const bool bit = host.styleRunAt(byte).style & ::LanguageHost::MaskedBit;
            all = all && bit;
            any = any || bit;
        }
        EXPECT_EQ(all, any) << "a unit is masked whole, character " << character;
        return all;
    };
    // The backslash units that end a line and that line's end; the last line has none.
    const std::set<int> expected{2, 3, 4, 11, 12, 23};
    for (int character = 0; character < text.size(); ++character)
        EXPECT_EQ(masked(character), expected.count(character) == 1) << "character " << character;
}

TEST_P(WideLineEndsLang, AChangeAfterACrUnitRestylesTheCrsLine)
{
    // Text typed after a CR may pair it with an LF and so change how the line before ends.
    auto document = open(QStringLiteral("key one\rkey two\rkey three\n"));
    auto& tokenizer = *static_cast<Lang::LexerAnalyzer*>(document->lexer.get());
    ASSERT_EQ(tokenizer.ValidUpTo(), document->Length());
    const int64_t afterSecondCr = document->LineStart(2);
    ASSERT_EQ(afterSecondCr, 2 * 16);
    tokenizer.Invalidate(afterSecondCr, afterSecondCr);
    EXPECT_EQ(tokenizer.ValidUpTo(), document->LineStart(1));
}

INSTANTIATE_TEST_SUITE_P(Encodings, WideLineEndsLang, testing::ValuesIn(Utf16Forms),
                         [](const testing::TestParamInfo<WideForm>& info) { return byteOrderName(info.param); });
