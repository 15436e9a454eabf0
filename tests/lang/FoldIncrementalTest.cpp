// Edits far from the text's end, that open and close blocks and comments, add and remove lines:
// after each, the fold levels rebuilt around the edit must equal a fresh build of the edited
// text, and a plain keystroke must rebuild only the text near it.

#include "FoldFixture.h"

#include "document/Document.h"
#include "support/SourceTree.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace FoldFixture;

namespace {

// A long text of nested blocks, brackets, comments and blank lines, closed where it opens, so
// that edits meet every kind of fold and the text has many places where a rebuild may start
// and stop.
QByteArray generatedText(unsigned seed, int lines)
{
    const char* const plain[] = {"  x = 1;", "", "", "// note", "// more", "/* a\nb */", "  { y }", "\"s{\"", "text"};
    std::mt19937 random(seed);
    QByteArray text;
    std::string open; // the closing marks still owed, innermost last
    for (int line = 0; line < lines; ++line) {
        const unsigned pick = random() % 8;
        if (pick == 0 && open.size() < 6) {
            text += random() % 3 == 0 ? "a = [" : "f {";
            open += text.endsWith('[') ? ']' : '}';
        } else if (pick == 1 && !open.empty()) {
            text += open.back();
            open.pop_back();
        } else {
            text += plain[random() % std::size(plain)];
        }
        text += '\n';
    }
    for (auto mark = open.rbegin(); mark != open.rend(); ++mark)
        text += QByteArray(1, *mark) + '\n';
    return text;
}

QByteArray cppSample(int copies)
{
    QFile sample(sourceTreePath(QStringLiteral("tests/lang/samples/Cpp.sample")));
    if (!sample.open(QIODevice::ReadOnly))
        return QByteArray();
    return sample.readAll().repeated(copies);
}

std::string textOf(Document& document) { return document.GetTextRange(0, document.Length()); }

// Whether document folds as a fresh build of its text does; partial counts the rebuilds that
// stayed short of the whole text.
bool foldsAsFresh(Document& document, const Lang::Language* language, int& partial)
{
    document.pool->waitForDone();
    auto fresh = FoldFixture::openIn(language, QByteArray::fromStdString(textOf(document)));
    const std::string got = foldSummary(document);
    const std::string expected = foldSummary(*fresh);
    EXPECT_EQ(got, expected);
    if (foldAnalyzerOf(document)->lastBuildLength() < document.Length())
        ++partial;
    return got == expected;
}

// Random edits anywhere in document, some in pairs far apart, half of the others taken back again
// (so that the text keeps places where its nesting is closed), each followed by a comparison
// with a fresh build; answers how many of the rebuilds stayed short of the whole text.
int editAndCompare(Document& document, const Lang::Language* language, unsigned seed, int rounds)
{
    const char* const typed[] = {"x", "\n", "{", "}", "[", "]", "/*", "*/", "//", " ", "\n\n", "{\n", "}\n",
                                 "  if (a) {\n    b;\n  }\n", "// c\n"};
    std::mt19937 random(seed);
    int partial = 0;
    for (int round = 0; round < rounds; ++round) {
        const int64_t length = document.Length();
        int64_t position = int64_t(random() % uint64_t(length + 1));
        int64_t removed = 0;
        QByteArray inserted;
        switch (random() % 4) {
        case 0: // a few characters
            removed = std::min<int64_t>(1 + random() % 4, length - position);
            break;
        case 1: { // whole lines
            const int64_t line = document.LineFromPosition(position);
            position = document.LineStart(line);
            removed = document.LineStart(line + 1 + int64_t(random() % 3)) - position;
            break;
        }
        default:
            inserted = typed[random() % std::size(typed)];
            break;
        }
        const QByteArray before = QByteArray::fromStdString(document.GetTextRange(position, position + removed));
        SCOPED_TRACE("round " + std::to_string(round) + " at " + std::to_string(position) + " removing "
                     + std::to_string(removed) + " inserting '" + inserted.toStdString() + "'");
        FoldFixture::edit(document, position, removed, inserted);
        if (random() % 5 == 0) {
            // A second edit elsewhere before the analysis catches up: not taken back.
            const int64_t other = int64_t(random() % uint64_t(document.Length() + 1));
            FoldFixture::edit(document, other, 0, typed[random() % std::size(typed)]);
            if (!foldsAsFresh(document, language, partial))
                break;
            continue;
        }
        if (!foldsAsFresh(document, language, partial))
            break;
        if (random() % 2 == 0) {
            SCOPED_TRACE("taken back");
            FoldFixture::edit(document, position, inserted.size(), before);
            if (!foldsAsFresh(document, language, partial))
                break;
        }
    }
    return partial;
}

} // namespace

TEST(FoldIncremental, RandomEditsKeepTheLevelsOfAFreshBuild)
{
    struct Case
    {
        const char* name;
        QByteArray fold;
    };
    QByteArray nonGreedy = BraceFold;
    nonGreedy.replace("\"type\": \"syntax\",", "\"type\": \"syntax\", \"greedy\": false,");
    const Case cases[] = {{"greedy", BraceFold}, {"not greedy", nonGreedy}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scheme scheme(c.fold);
        ASSERT_TRUE(scheme.language);
        auto document = scheme.open(generatedText(7, 2500));
        ASSERT_TRUE(document->folder);
        // Most edits leave the nesting after them as it was, and are rebuilt in part.
        EXPECT_GT(editAndCompare(*document, scheme.language, 64, 80), 10);
    }
}

TEST(FoldIncremental, RandomEditsToCppKeepTheLevelsOfAFreshBuild)
{
    SchemeFolders folders;
    ASSERT_TRUE(folders.copyShipped());
    folders.load();
    Lang::Language* language = folders.loaded(QStringLiteral("C/C++"));
    ASSERT_TRUE(language);
    auto document = FoldFixture::openIn(language, cppSample(20));
    ASSERT_TRUE(document->folder);
    EXPECT_GT(editAndCompare(*document, language, 11, 80), 10);
}

TEST(FoldIncremental, AKeystrokeRebuildsOnlyTheTextAroundIt)
{
    Scheme scheme(BraceFold);
    const QByteArray text = cppSample(100);
    auto document = scheme.open(text);
    Lang::FoldAnalyzer* folder = foldAnalyzerOf(*document);
    const int64_t middle = document->LineStart(document->Lines() / 2) + 2;
    // A plain character, then a brace that changes the nesting up to the end, then both gone.
    const struct
    {
        const char* typed;
        int64_t removed;
        bool nearby;
    } steps[] = {{"x", 0, true}, {"{", 0, false}, {"", 2, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("typed '") + step.typed + "'");
        edit(*document, middle, step.removed, step.typed);
        Scheme::settle(*document);
        if (step.nearby) {
            EXPECT_LT(folder->lastBuildLength(), document->Length() / 8);
        }
        auto fresh = scheme.open(QByteArray::fromStdString(textOf(*document)));
        EXPECT_EQ(foldSummary(*document), foldSummary(*fresh));
    }
    EXPECT_EQ(textOf(*document), text.toStdString());
}
