// Random edits to a C++ text analysed by every shipped analyzer, each compared with a fresh
// analysis of the edited text: what the analyzers redo after an edit must give what a first
// run gives.

#include "FoldFixture.h"

#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/LanguageHostInterface.h"
#include "document/PairAnalyzerInterface.h"
#include "lang/CompleteAnalyzer.h"
#include "lang/IndentAnalyzer.h"
#include "lang/OutlineAnalyzer.h"

#include "CompanionFixture.h"
#include "support/SourceTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Token runs as "start-end:word", neighbours with the same word joined: where a scan split a
// run or kept two apart by their serial is not a difference.
std::string layerText(const TokenLayer& layer, SpinLock& lock)
{
    std::lock_guard<SpinLock> guard(lock);
    std::ostringstream out;
    int64_t start = 0;
    for (int run = 0, count = layer.runs.runs(); run < count; ++run) {
        const uint32_t word = layer.wordOfRun(run);
        const int64_t end = layer.runs.runEnd(run);
        if (run + 1 < count && layer.wordOfRun(run + 1) == word)
            continue;
        out << start << '-' << end << ':' << word << ' ';
        start = end;
    }
    return out.str();
}

std::string indentText(Document& document)
{
    auto& indenter = *static_cast<Lang::IndentAnalyzer*>(document.indenter.get());
    std::lock_guard<SpinLock> guard(indenter.lock);
    const int64_t last = document.Lines() - 1;
    if (!indenter.computeIndents(0, last))
        return "<tokens unfinished>";
    std::ostringstream out;
    for (int64_t line = 0; line <= last; ++line)
        out << indenter.computedIndentOf(line) << ' ';
    return out.str();
}

std::string wordText(Document& document)
{
    std::ostringstream out;
    for (const auto& key : static_cast<Lang::CompleteAnalyzer*>(document.completer.get())->words())
        out << key.word.toStdString() << '/' << int(key.language) << '/' << int(key.region) << ' ';
    return out.str();
}

std::string pairText(Document& document)
{
    std::ostringstream out;
    for (int64_t position = 0; position < document.Length(); position += 5) {
        const auto pair = CompanionFixture::pairAt(document, position);
        out << pair.first << ':' << pair.second << '|';
    }
    return out.str();
}

// The outline's published item layer as "start-end:value" runs: the places, parts and ids a
// jump to an item reads.
std::string itemLayerText(Document& document)
{
    document.OutlineModel(); // adopts a pending build with its item layer
    const auto& outliner = *static_cast<Lang::OutlineAnalyzer*>(document.outliner.get());
    std::ostringstream out;
    int64_t start = 0;
    for (int64_t position = 1; position <= document.Length(); ++position) {
        const uint64_t value = outliner.publishedValueAt(start);
        if (position < document.Length() && outliner.publishedValueAt(position) == value)
            continue;
        if (value != 0)
            out << start << '-' << position << ':' << std::hex << value << std::dec << ' ';
        start = position;
    }
    return out.str();
}

// Everything the analyzers publish, one string per analyzer.
struct Analysis
{
    explicit Analysis(Document& document)
        : fold(FoldFixture::foldSummary(document) + layerText(document.folder->tokens, document.folder->lock)),
          outline(CompanionFixture::outlineOf(document) + layerText(document.outliner->tokens, document.outliner->lock)
                  + itemLayerText(document)),
          pairs(pairText(document) + layerText(document.pairs->tokens, document.pairs->lock)),
          indents(indentText(document)), words(wordText(document))
    {
    }
    std::string fold, outline, pairs, indents, words;
};

void expectSameAnalysis(Document& edited, const Lang::Language* language, bool withOutline)
{
    const QByteArray text = QByteArray::fromStdString(edited.GetTextRange(0, edited.Length()));
    auto fresh = FoldFixture::openIn(language, text);
    const Analysis incremental(edited);
    const Analysis expected(*fresh);
    EXPECT_EQ(incremental.fold, expected.fold);
    if (withOutline) {
        EXPECT_EQ(incremental.outline, expected.outline);
    }
    EXPECT_EQ(incremental.pairs, expected.pairs);
    EXPECT_EQ(incremental.indents, expected.indents);
    EXPECT_EQ(incremental.words, expected.words);
}

// Positions worth editing at: the ends, the middle, and inside strings and comments.
std::vector<int64_t> placesIn(const QByteArray& text)
{
    std::vector<int64_t> places{0, text.size(), text.size() / 2};
    for (const char* mark : {"\"", "//", "/*", "{", "R\"sql("})
        for (int at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + 1))
            places.push_back(at + 1);
    return places;
}

} // namespace

// The shipped C/C++ language, loaded from a copy of the shipped schemes; null if it fails.
static Lang::Language* shippedCpp(SchemeFolders& folders)
{
    if (!folders.copyShipped())
        return nullptr;
    folders.load();
    return folders.loaded(QStringLiteral("C/C++"));
}

// Three copies of the C++ sample in a document analysed by every shipped C/C++ analyzer.
static void openTripledSample(SchemeFolders& folders, Lang::Language*& language, std::unique_ptr<Document>& document)
{
    language = shippedCpp(folders);
    ASSERT_TRUE(language);
    QFile sample(sourceTreePath(QStringLiteral("tests/lang/samples/Cpp.sample")));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray once = sample.readAll();
    document = FoldFixture::openIn(language, once + once + once);
    ASSERT_TRUE(document->folder && document->outliner && document->pairs && document->indenter && document->completer);
}

// Forty random edits to three copies of the C++ sample, each compared with a fresh analysis.
static void editAndCompare(bool withOutline, unsigned seed = 64)
{
    SchemeFolders folders;
    Lang::Language* language = nullptr;
    std::unique_ptr<Document> document;
    openTripledSample(folders, language, document);
    if (::testing::Test::HasFatalFailure())
        return;

    // Typed text that changes tokens, lines, strings and comments, and plain text.
    const char* const typed[] = {"x", "\n", "{", "}", "(", ")", "\"", "/*", "*/", "//", " ", "if (a) {\n", "word"};
    std::mt19937 random(seed);
    for (int round = 0; round < 40; ++round) {
        const QByteArray text = QByteArray::fromStdString(document->GetTextRange(0, document->Length()));
        const std::vector<int64_t> places = placesIn(text);
        const int64_t position = std::min<int64_t>(places[random() % places.size()], text.size());
        const bool remove = random() % 3 == 0 && position < text.size();
        const QByteArray inserted = remove ? QByteArray() : QByteArray(typed[random() % std::size(typed)]);
        const int64_t removed = remove ? std::min<int64_t>(1 + random() % 4, text.size() - position) : 0;
        SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(position) + " removing "
                     + std::to_string(removed) + " inserting '" + inserted.toStdString() + "'");
        FoldFixture::edit(*document, position, removed, inserted);
        document->pool->waitForDone();
        expectSameAnalysis(*document, language, withOutline);
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(IncrementalAnalysis, RandomEditsMatchAFreshAnalysisOfTheEditedText) { editAndCompare(false); }

// Among the edits: "//" typed after a method's opening brace, which restyles from inside the
// method's head, a token its name capture splits into runs.
TEST(IncrementalAnalysis, OutlineAfterRandomEditsMatchesAFreshOne)
{
    for (const unsigned seed : {64u, 5u, 17u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        editAndCompare(true, seed);
        if (::testing::Test::HasFailure())
            break;
    }
}

// A comment typed right after a method's opening brace restyles from inside the method's head,
// where its name capture splits the head's token; the method must stay in the outline.
TEST(IncrementalAnalysis, AMethodStaysInTheOutlineWhenItsBodyStartsWithAComment)
{
    SchemeFolders folders;
    Lang::Language* language = shippedCpp(folders);
    ASSERT_TRUE(language);
    const QByteArray text = "struct Ring\n{\n    bool push(const int& value)\n    {\n        return value > 0;\n    }\n"
                            "    int size() const { return 0; }\n};\n";
    auto document = FoldFixture::openIn(language, text);
    ASSERT_EQ(CompanionFixture::outlineOf(*document), "struct Ring {push(), size()}");
    FoldFixture::edit(*document, text.indexOf("{\n        return") + 1, 0, "//");
    document->pool->waitForDone();
    EXPECT_EQ(CompanionFixture::outlineOf(*document), "struct Ring {push(), size()}");
    expectSameAnalysis(*document, language, true);
}

// A brace or comment opened at one place and closed far after it, one edit at a time: the
// items between them change meaning twice, and each state must match a fresh analysis.
TEST(IncrementalAnalysis, OutlineAfterBracesAndCommentsOpenedAndClosedFarApartMatchesAFreshOne)
{
    SchemeFolders folders;
    Lang::Language* language = nullptr;
    std::unique_ptr<Document> document;
    openTripledSample(folders, language, document);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::pair<const char*, const char*> pairs[] = {{"{", "}"}, {"/*", "*/"}, {"}", "{"}, {"*/", "/*"}};
    // Each edit is analysed and checked before the next one.
    auto editAndCheck = [&](int64_t position, int64_t deleted, const char* inserted) {
        FoldFixture::edit(*document, position, deleted, inserted);
        document->pool->waitForDone();
        expectSameAnalysis(*document, language, true);
    };
    std::mt19937 random(640);
    for (int round = 0; round < 16; ++round) {
        const int64_t length = document->Length();
        const int64_t first = int64_t(random() % uint64_t(length / 2));
        const int64_t second = first + length / 4 + int64_t(random() % uint64_t(length / 4));
        const auto& pair = pairs[random() % std::size(pairs)];
        SCOPED_TRACE("round " + std::to_string(round) + ": '" + pair.first + "' at " + std::to_string(first) + ", '"
                     + pair.second + "' at " + std::to_string(second));
        editAndCheck(first, 0, pair.first);
        editAndCheck(second + int64_t(strlen(pair.first)), 0, pair.second);
        if (round % 2 == 1) {
            // Undo both, the closing one first: the tree comes back to what it was.
            editAndCheck(second + int64_t(strlen(pair.first)), int64_t(strlen(pair.second)), "");
            editAndCheck(first, int64_t(strlen(pair.first)), "");
        }
        if (::testing::Test::HasFailure())
            break;
    }
}

// Typing inside a body leaves the tree the outline pane shows as it is, the same model; typing
// in an item's name, or between items, gives a new tree with the new label.
TEST(IncrementalAnalysis, TheOutlineTreeIsKeptOnlyWhileNoItemChanged)
{
    SchemeFolders folders;
    Lang::Language* language = shippedCpp(folders);
    ASSERT_TRUE(language);
    const QByteArray text = "struct Ring\n{\n    bool push(const int& value)\n    {\n        int low = 0;\n"
                            "        int high = 9;\n        return value > 0;\n    }\n"
                            "    int size() const { return 0; }\n};\n";
    auto document = FoldFixture::openIn(language, text);
    ASSERT_EQ(CompanionFixture::outlineOf(*document), "struct Ring {push(), size()}");
    const std::shared_ptr<QAbstractItemModel> first = document->OutlineModel();

    FoldFixture::edit(*document, text.indexOf("value > 0"), 0, "1 + ");
    document->pool->waitForDone();
    EXPECT_EQ(document->OutlineModel(), first) << "typed in a body";
    expectSameAnalysis(*document, language, true);

    const QByteArray typed = QByteArray::fromStdString(document->GetTextRange(0, document->Length()));
    FoldFixture::edit(*document, typed.indexOf("push") + 4, 0, "Back");
    document->pool->waitForDone();
    EXPECT_NE(document->OutlineModel(), first) << "typed at the end of a name";
    EXPECT_EQ(CompanionFixture::outlineOf(*document), "struct Ring {pushBack(), size()}");
    expectSameAnalysis(*document, language, true);

    const std::shared_ptr<QAbstractItemModel> second = document->OutlineModel();
    const QByteArray renamed = QByteArray::fromStdString(document->GetTextRange(0, document->Length()));
    FoldFixture::edit(*document, renamed.indexOf("    int size"), 0, "    void clear() {}\n");
    document->pool->waitForDone();
    EXPECT_NE(document->OutlineModel(), second) << "an item added";
    EXPECT_EQ(CompanionFixture::outlineOf(*document), "struct Ring {pushBack(), clear(), size()}");
    expectSameAnalysis(*document, language, true);
}

// Edits beside the outline's tokens, each checked against a fresh analysis: the items are found
// over the whole text again only where an edit can have changed them.
TEST(IncrementalAnalysis, TheItemsAreFoundAgainOnlyWhereAnEditCanChangeThem)
{
    SchemeFolders folders;
    Lang::Language* language = shippedCpp(folders);
    ASSERT_TRUE(language);
    struct Case
    {
        const char* why;
        const char* text;
        const char* at; // the edit starts where this text first starts
        int64_t removed;
        const char* inserted;
        const char* outline; // null: only as a fresh analysis has it
        bool searched;
    };
    const Case cases[] = {
        {"typed in a body", "int f(int a)\n{\n    int low = 0;\n    g(a);\n}\n", "low", 0, "x", "f()", false},
        {"typed in a body before a block", "int f(int a)\n{\n    int low = 0;\n    if (a) {\n    }\n}\n", "low", 0, "x",
         "f()", false},
        {"a call renamed, no item", "int f(int a)\n{\n    g(a);\n}\n", "g(a)", 0, "x", "f()", false},
        {"a brace typed in a body", "int f(int a)\n{\n    int low = 0;\n}\nint g()\n{\n}\n", "low", 0, "{", nullptr,
         true},
        {"the text between a head and its brace removed", "int f(int a)x{\n    g(a);\n}\n", "x{", 1, "", "f()", true},
        {"a comment between a head and its brace removed", "int f(int a) /* c */ {\n    g(a);\n}\n", "/* c */", 7, "",
         "f()", true},
        {"text typed between a head and its brace", "int f(int a) {\n    g(a);\n}\n", " {", 0, "x", "", true},
        {"a head's name lengthened", "int f(int a)\n{\n}\n", "(int", 0, "ix", "fix()", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray text(c.text);
        auto document = FoldFixture::openIn(language, text);
        auto& outliner = *static_cast<Lang::OutlineAnalyzer*>(document->outliner.get());
        const int searches = outliner.wholeItemSearches();
        FoldFixture::edit(*document, text.indexOf(c.at), c.removed, c.inserted);
        document->pool->waitForDone();
        if (c.outline) {
            EXPECT_EQ(CompanionFixture::outlineOf(*document), c.outline);
        }
        EXPECT_EQ(outliner.wholeItemSearches() > searches, c.searched);
        expectSameAnalysis(*document, language, true);
    }
}

namespace {

// The language host's runs as "start-end:style", continuation marks included.
std::string hostText(Document& document)
{
    std::ostringstream out;
    for (int64_t position = 0; position < document.Length();) {
        const LanguageHost::Run run = document.host->styleRunAt(position);
        out << run.start << '-' << run.end << ':' << int(run.style) << ' ';
        position = std::max(run.end, position + 1);
    }
    return out.str();
}

} // namespace

// Continued lines (a backslash before the line end) typed, broken and joined at random: the marks
// after each edit, made over the restyled lines only, equal those of a fresh analysis.
TEST(IncrementalAnalysis, ContinuedLinesAfterRandomEditsMatchAFreshAnalysis)
{
    SchemeFolders folders;
    Lang::Language* language = shippedCpp(folders);
    ASSERT_TRUE(language);
    QByteArray text;
    for (int macro = 0; macro < 30; ++macro)
        text += "#define M" + QByteArray::number(macro) + "(a) \\\n    do { f(a); \\\n    } while (0)\nint v" + QByteArray::number(macro)
            + " = 1; // note \\\n  still the note\n";
    auto document = FoldFixture::openIn(language, text);
    const char* const typed[] = {"\\", "\n", "\\\n", "x", "\"", "//", "/*"};
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const QByteArray now = QByteArray::fromStdString(document->GetTextRange(0, document->Length()));
        std::vector<int64_t> places{0, now.size()};
        for (int at = now.indexOf('\\'); at >= 0; at = now.indexOf('\\', at + 1))
            places.insert(places.end(), {at, at + 1, at + 2});
        const int64_t position = std::min<int64_t>(places[random() % places.size()], now.size());
        const bool remove = random() % 3 == 0 && position < now.size();
        const QByteArray inserted = remove ? QByteArray() : QByteArray(typed[random() % std::size(typed)]);
        const int64_t removed = remove ? std::min<int64_t>(1 + random() % 3, now.size() - position) : 0;
        SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(position));
        FoldFixture::edit(*document, position, removed, inserted);
        document->pool->waitForDone();
        const QByteArray edited = QByteArray::fromStdString(document->GetTextRange(0, document->Length()));
        auto fresh = FoldFixture::openIn(language, edited);
        ASSERT_EQ(hostText(*document), hostText(*fresh));
    }
}
