// The scanner messages hand the document's scanners patterns they search block by block where
// the pattern has a PCRE2 form, with the marks the callback search gives.
#include "EngineScanner.h"
#include "editor/EngineMessages.h"
#include "support/CompilePattern.h"
#include "document/Document.h"
#include "document/MarkScanner.h"
#include "editor/EngineTypes.h"
#include "regex/CallbackEncoding.h"
#include "support/HeadlessEngine.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

OnigRegexHandle asciiPattern(const std::string& pattern) { return compilePattern(pattern, CallbackEncodingASCII); }

// The number of matches once the scan is complete; -1 when it does not complete.
int64_t matchCount(HeadlessEngine& engine, int index)
{
    if (!waitUntil([&] { return !engine.send(Message::isScanning).toBool(); }))
        return -1;
    return scanner(engine, index).MatchStatistics(-1, -1).second;
}

} // namespace

TEST(ScannerPatternsBlocks, EveryScannerMessageEndsInABlockPattern)
{
    HeadlessEngine engine;
    ASSERT_TRUE(engine.document()->SetEncoding(&CallbackEncodingASCII));
    // Long enough for the scans to make their block searches.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "alpha beta alphabet\ngamma alpha_x alpha\n";
    ASSERT_GE(int64_t(text.size()), MarkScanner::BlockSearchWorth);
    engine.document()->InsertText(0, text.data(), int64_t(text.size()));

    engine.send(Message::highlightSearch, QVariant::fromValue(asciiPattern("al(p)(ha)\\b")), false);
    EXPECT_EQ(matchCount(engine, 2), 4000);
    EXPECT_TRUE(scanner(engine, 2).SearchesBlocks()) << "find results";

    engine.send(Message::highlightMarks, QVariant::fromValue(asciiPattern("gam+a|beta")), false);
    EXPECT_EQ(matchCount(engine, 1), 4000);
    EXPECT_TRUE(scanner(engine, 1).SearchesBlocks()) << "marks";

    // The caret word matches whole words only: not "alphabet" nor "alpha_x".
    engine.send(Message::selectRange, 2, 2);
    engine.send(Message::highlightCaretWord);
    EXPECT_EQ(matchCount(engine, 0), 4000);
    EXPECT_TRUE(scanner(engine, 0).SearchesBlocks()) << "word under the caret";

    // Without a PCRE2 form the callback search marks alone.
    engine.send(Message::highlightSearch, QVariant::fromValue(asciiPattern("(?<p>al)\\g<p>|alpha\\b")), false);
    EXPECT_EQ(matchCount(engine, 2), 4000);
    EXPECT_TRUE(scanner(engine, 2).HasPatterns());
    EXPECT_FALSE(scanner(engine, 2).SearchesBlocks());
}
