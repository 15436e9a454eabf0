// What the editor kit relies on in the pattern-matching and language subsystems: a search
// request compiled per codec, searched with 64-bit positions through a byte callback, and the
// scheme catalogue with its languages.
#include "editkit/Encodings.h"
#include "editkit/CEditorConfig.h"
#include "lang/Language.h"
#include "regex/Grep.h"
#include "regex/MatchSubject.h"
#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternSearch.h"
#include "regex/RegexLibrary.h"
#include "support/SourceTree.h"

#include <QTextCodec>
#include <gtest/gtest.h>

namespace {

// Searches pattern over bytes from start to the end; the match start or a negative value.
int64_t searchIn(const QByteArray& bytes, const OnigRegexHandle& pattern, int64_t start, OnigRegion64* region)
{
    MemorySubject subject(bytes.constData(), bytes.size());
    return onigSearch(subject, pattern, bytes.size(), start, bytes.size(), region);
}

} // namespace

TEST(PatternServicesContract, RequestCompilesOncePerCodecAndSearchesBytes)
{
    initializeRegexLibrary();
    Grep request;
    request.text = QString::fromUtf8("caf\xc3\xa9");
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");

    // Literal, case-insensitive: the same pattern object per codec until reset.
    const OnigRegexHandle inUtf8 = request.regex(utf8);
    ASSERT_TRUE(inUtf8);
    EXPECT_EQ(request.regex(utf8), inUtf8);
    EXPECT_FALSE(request.needsRegex(utf8));
    const QByteArray text = "Menu: CAF\xc3\x89 and caf\xc3\xa9";
    EXPECT_EQ(searchIn(text, inUtf8, 0, nullptr), 6);
    EXPECT_EQ(searchIn(text, inUtf8, 7, nullptr), 16);

    // Each codec searches its own bytes; the literal pattern counts bytes of that codec.
    const OnigRegexHandle inLatin1 = request.regex(latin1);
    ASSERT_TRUE(inLatin1);
    EXPECT_NE(inLatin1, inUtf8);
    EXPECT_EQ(searchIn(QByteArray("x caf\xe9"), inLatin1, 0, nullptr), 2);
    ASSERT_TRUE(request.asisPattern(utf16LECodec()));
    EXPECT_EQ(request.asisPattern(utf16LECodec())->length(), 8);

    // Text the codec cannot hold gives no pattern.
    request.reset();
    EXPECT_EQ(request.action, 1);
    EXPECT_EQ(request.options, 0u);
    EXPECT_TRUE(request.text.isEmpty());
    request.text = QString::fromUtf8("\xe2\x82\xac");
    EXPECT_FALSE(request.regex(latin1));

    // Regular expressions and whole words need the regex kernels; groups come back as 64-bit
    // bounds; a pattern that does not compile gives none and says why.
    request.reset();
    request.options = Grep::Regex | Grep::CaseSensitive;
    request.text = QStringLiteral("v(\\d+)");
    EXPECT_TRUE(request.needsRegex(utf8));
    OnigRegion64* region = threadOnigRegion();
    ASSERT_EQ(searchIn("a v12 b", request.regex(utf8), 0, region), 2);
    EXPECT_EQ(onigRegionBegin(region, 1), 3);
    EXPECT_EQ(onigRegionEnd(region, 1), 5);
    request.reset();
    request.options = Grep::WholeWord;
    request.text = QStringLiteral("on");
    EXPECT_TRUE(request.needsRegex(utf8));
    EXPECT_EQ(searchIn("one on", request.regex(utf8), 0, nullptr), 4);
    request.reset();
    request.options = Grep::Regex;
    request.text = QStringLiteral("(");
    EXPECT_FALSE(request.regex(utf8));
    EXPECT_FALSE(request.errorText().empty());

    // The replacement in the codec's bytes, as typed.
    request.reset();
    request.replacement = QString::fromUtf8("\xc3\xa9\\n");
    EXPECT_EQ(request.replacementBytes(latin1), QByteArray("\xe9\\n"));
}

TEST(LanguageServicesContract, CatalogueFindsSchemesByExactNameAndLoadsTheirParts)
{
    initializeRegexLibrary();
    CEditorConfig config;
    const QString schemes = sourceTreePath(QStringLiteral("resources/Editor/Schemes"));
    ASSERT_TRUE(config.parseSchemeFile(schemes + "/JSON", QStringLiteral("JSON")));
    ASSERT_TRUE(config.parseSchemeFile(schemes + "/Grep", QStringLiteral("Grep")));
    EXPECT_FALSE(config.parseSchemeFile(schemes + "/Nothing", QStringLiteral("Nothing")));

    Lang::Language* json = config.findLanguage(QStringLiteral("JSON"));
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(config.findLanguage(QStringLiteral("json")), nullptr) << "names compare exactly";
    EXPECT_EQ(config.findLanguage(QStringLiteral("Missing")), nullptr);
    EXPECT_NE(config.findLanguage(QStringLiteral("::grep")), nullptr);
    EXPECT_TRUE(json->fileMatcher.contains("*.json"));
    EXPECT_EQ(config.findLanguageForFile(QStringLiteral("data.JSON")), json);

    EXPECT_TRUE(loadSchemeParts(json));
    EXPECT_TRUE(json->partsLoaded);
    EXPECT_TRUE(loadSchemeParts(json)) << "a second call finds them loaded";
}
