/*
 * Runs a grammar tokenizer and the language host on documents and checks the scopes, style bytes
 * and runs they produce. A language comes from a scheme folder written or copied for the test,
 * goes to a document that already holds its text, and a wait on the document's pool lets the
 * background work end before results are compared. Edited documents are checked against fresh ones
 * that analysed the same final text. Host tests either call its steps by hand with a stop flag or
 * install it in the document for the job to drive; some read or edit while that job runs.
 */
#include "SchemeFolders.h"

#include "document/DocWatcher.h"
#include "document/Document.h"
#include "document/LanguageHostInterface.h"
#include "document/RunStyles.h"
#include "document/TokenValue.h"
#include "document/UndoGroupGuard.h"
#include "lang/LanguageHost.h"
#include "lang/Lexer.h"
#include "lang/LexerAnalyzer.h"
#include "lang/Rule.h"
#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"

#include <QDir>
#include <QList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <random>

namespace {

// A small grammar with one construct of every kind the tokenizer handles.
const QByteArray FixtureGrammar = R"g({
 "scopeName": "source.t",
 "patterns": [
  {"begin": "/\\*", "end": "\\*/", "name": "comment.block.t"},
  {"begin": "\"", "end": "\"", "name": "string.quoted.t",
   "patterns": [{"match": "\\\\.", "name": "constant.character.escape.t"}]},
  {"match": "\\b(if|else)\\b", "name": "keyword.control.t"},
  {"begin": "<<(\\S+)", "end": "^\\1$", "name": "string.heredoc.t"},
  {"begin": "~", "end": "^;", "name": "meta.tilde.t", "patterns": [{"match": "\\Gk", "name": "keyword.first.t"}]},
  {"match": "@(\\w+)", "name": "meta.tag.$1.t"},
  {"match": "%(\\w+)", "name": "meta.lower.${1:/downcase}.t"},
  {"match": "(\\w+)\\s*(\\()", "captures": {"1": {"name": "entity.name.function.t"}, "2": {"name": "punctuation.paren.t"}}}
 ]
})g";

// Fills the document before a language is set, so the first tokenizer run already sees the whole
// text. Sizes and positions are in bytes.
std::unique_ptr<Document> documentWith(const QByteArray& text)
{
    auto document = std::make_unique<Document>();
    document->InsertText(0, text.constData(), text.size());
    return document;
}

// Lets the language task and the tasks it starts finish.
void settle(Document& document) { document.pool->waitForDone(); }

// The cast is unchecked: call this only after SetLanguage has given the document its lexer, and
// only with a language of the Lang kind.
Lang::LexerAnalyzer& tokenizerOf(Document& document)
{
    return *static_cast<Lang::LexerAnalyzer*>(document.lexer.get());
}

// Every run of the tokenizer as {start, end, value}.
std::vector<std::array<int64_t, 3>> runsOf(Document& document)
{
    // The count and the runs are read in separate calls, so the callers settle the document first;
    // a job still storing runs could change them between two reads. Ranges are half-open: a run of
    // three bytes at 5 is {5, 8, value}.
    std::vector<std::array<int64_t, 3>> runs;
    ::LexerAnalyzer& lexer = *document.lexer;
    for (int i = 0; i < lexer.runCount(); ++i) {
        const auto run = lexer.run(i);
        runs.push_back({run.start, run.end, int64_t(run.value)});
    }
    return runs;
}

// The path lists the scopes from the outermost to the innermost with a space between them, for
// example "source.t keyword.control.t".
QByteArray scopeAt(Document& document, int64_t position)
{
    // Through the document's own interface, which the view style reads to score theme rules.
    return document.lexer->scopePathText(document.lexer->valueAt(position));
}

// Replaces [position, position + length) with text inside an undo group, as the editor does.
void replaceInGroup(Document& document, int64_t position, int64_t length, const QByteArray& text)
{
    // Opening the group stops a running job and closing it at the end of this function lets the
    // work resume, so a caller that needs results must settle afterwards. A length of 0 makes a
    // pure insertion and an empty text a pure deletion.
    UndoGroupGuard group(document, "edit");
    document.ReplaceRange(position, text.size(), text.constData(), length);
}

// A language made from a grammar given as text. The tests declare their documents after this
// object, so the documents are destroyed before the folders their language was loaded from.
struct Fixture
{
    // The folder has to be written before the language is asked for by name. The default scope is
    // the scopeName that the test grammars here declare.
    explicit Fixture(const QByteArray& grammar, const QByteArray& scope = "source.t")
    {
        folders.writeGrammarScheme("Test", scope, grammar);
        language = folders.loaded("Test");
    }
    // Returns the document settled, so its runs can be read at once.
    std::unique_ptr<Document> open(const QByteArray& text) const
    {
        auto document = documentWith(text);
        document->SetLanguage(language);
        settle(*document);
        return document;
    }
    SchemeFolders folders;
    // Not owned here. Tests check it first with ASSERT_TRUE where a failed load would otherwise
    // only show up as a confusing later failure.
    Lang::Language* language = nullptr;
};

// Shipped scheme folders copied into a fresh profile, and one of their languages.
struct ShippedScheme
{
    // Copies every listed folder before the language is loaded, so that a grammar which embeds
    // others, such as HTML with JavaScript and CSS, can find them in the same profile.
    ShippedScheme(const QStringList& folderNames, const QString& name)
    {
        for (const QString& folder : folderNames) {
            const QDir source(QCoreApplication::applicationDirPath() + QStringLiteral("/Editor/Schemes/") + folder);
            // Takes only files directly in the folder. A folder that does not exist gives an empty
            // list, so nothing is copied and the problem appears in the test's check of the
            // language pointer.
            for (const QString& file : source.entryList(QDir::Files)) {
                QFile in(source.filePath(file));
                if (in.open(QIODevice::ReadOnly))
                    folders.writeFile(folder, file, in.readAll());
            }
        }
        language = folders.loaded(name);
    }
    SchemeFolders folders;
    Lang::Language* language = nullptr;
};

// The scheme most tests use; it needs a single folder because its documents hold just one
// language.
struct CppScheme : ShippedScheme
{
    CppScheme() : ShippedScheme({QStringLiteral("Cpp")}, QStringLiteral("C/C++")) {}
};

TEST(Tokenizer, LabelsEveryConstructOfAFixture)
{
    Fixture fixture(FixtureGrammar);
    ASSERT_TRUE(fixture.language);
    const QByteArray text = "if x /* a\n b */ \"s\\n\" else\n<<a.(\naX(\na.(\n@Foo @foo %Bar f (\n~k k\n;\n";
    auto document = fixture.open(text);
    ASSERT_TRUE(document->lexer);
    EXPECT_EQ(document->lexer->ValidUpTo(), document->Length());
    // Each case looks up the first place of needle in the text and adds offset, so the needle must
    // be long enough to pick the right place. "\na.(" with offset 1 names the closing line of the
    // heredoc, since a plain "a.(" would be found earlier, in "<<a.(".
    const struct {
        const char* needle;
        int offset;
        const char* scope;
    } cases[] = {
        {"if", 0, "source.t keyword.control.t"},
        {"x /*", 0, "source.t"},
        {"/*", 0, "source.t comment.block.t"},
        {" b */", 1, "source.t comment.block.t"},
        {"\\n", 0, "source.t string.quoted.t constant.character.escape.t"},
        {"\"s", 1, "source.t string.quoted.t"},
        {"else", 0, "source.t keyword.control.t"},
        // The end template holds "." and "(" literally: "aX(" does not end the block.
        {"aX(", 0, "source.t string.heredoc.t"},
        {"\na.(", 1, "source.t string.heredoc.t"},
        {"@Foo", 0, "source.t meta.tag.Foo.t"},
        {"@foo", 0, "source.t meta.tag.foo.t"},
        {"%Bar", 0, "source.t meta.lower.bar.t"},
        {"f (", 0, "source.t entity.name.function.t"},
        {"f (", 2, "source.t punctuation.paren.t"},
        // \G matches only where the begin match ended.
        {"~k", 1, "source.t meta.tilde.t keyword.first.t"},
        {"~k k", 3, "source.t meta.tilde.t"},
    };
    // The trace names the needle in a failure. A needle that is not in the text stops the test
    // instead of reading a scope at a position before the document.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.needle);
        const int at = text.indexOf(c.needle);
        ASSERT_GE(at, 0);
        EXPECT_EQ(scopeAt(*document, at + c.offset), QByteArray(c.scope));
    }
    // After the heredoc's end the root rules apply again.
    EXPECT_EQ(scopeAt(*document, text.indexOf("@Foo") - 1), QByteArray("source.t"));
}

TEST(Tokenizer, SubstitutionMakesOneClonePerDistinctName)
{
    Fixture fixture(FixtureGrammar);
    auto document = fixture.open("@Foo @Bar @Foo %X %x\n");
    const Lang::Lexer* grammar = tokenizerOf(*document).grammar();
    // Gives the rule on top of the stack at a position. Rules are compared by address, which tells
    // a shared clone from two clones with equal names.
    auto innermost = [&](int64_t position) { return grammar->stackRules(document->lexer->valueAt(position)).back(); };
    // "@Foo" stands at 0 and again at 10, "@Bar" at 5: equal captures must give the same rule
    // object, different captures different ones.
    EXPECT_EQ(innermost(0), innermost(10));
    EXPECT_NE(innermost(0), innermost(5));
    // "%X" at 15 and "%x" at 18 differ in the text but not after the downcase transform, so the
    // clone depends on the finished name and not on the captured bytes.
    EXPECT_EQ(innermost(15), innermost(18));
    EXPECT_EQ(innermost(15)->name, "meta.lower.x.t");
}

TEST(Tokenizer, EmptyMatchesEndWithoutGrowingTheStack)
{
    // Each grammar can match empty text without end; the text must still be tokenised.
    const QByteArray grammars[] = {
        R"g({"scopeName": "source.t", "patterns": [{"begin": "(?=x)", "end": "(?=x)", "name": "meta.a.t"}]})g",
        R"g({"scopeName": "source.t", "patterns": [{"include": "#a"}], "repository": {
            "a": {"begin": "(?=x)", "end": "$", "name": "meta.a.t", "patterns": [{"include": "#b"}]},
            "b": {"begin": "(?=x)", "end": "$", "name": "meta.b.t", "patterns": [{"include": "#a"}]}}})g",
        R"g({"scopeName": "source.t", "patterns": [{"match": "(x)()", "name": "meta.m.t",
            "captures": {"2": {"name": "meta.e.t", "patterns": [{"include": "$self"}]}}}]})g",
    };
    // The three grammars loop in different ways: a block that begins and ends on the same empty
    // match, two blocks that include each other at one place, and an empty capture that applies
    // the whole grammar again. A tokenizer without a guard would hang in settle or pile up rules;
    // the deepest stack allowed is the root and two more.
    for (const QByteArray& grammar : grammars) {
        SCOPED_TRACE(grammar.constData());
        Fixture fixture(grammar);
        auto document = fixture.open("xx y\nx\n");
        EXPECT_EQ(document->lexer->ValidUpTo(), document->Length());
        // At one place each rule begins once at most.
        EXPECT_LE(tokenizerOf(*document).grammar()->stackRules(document->lexer->valueAt(0)).size(), 3u);
    }
}

TEST(Tokenizer, ARuleThatBacktracksWithoutEndCountsAsNoMatch)
{
    Fixture fixture(R"g({"scopeName": "source.t", "patterns": [{"match": "(a+)+$", "name": "meta.a.t"}]})g");
    // Without a line end after the last "a" the match must fail, and 64 letters can be split
    // between the nested repeats in 2^63 ways, so trying them all would never finish. The text
    // must still be tokenised to its end, with the root scope alone.
    auto document = fixture.open(QByteArray(64, 'a') + "b\n");
    EXPECT_EQ(document->lexer->ValidUpTo(), document->Length());
    EXPECT_EQ(scopeAt(*document, 0), QByteArray("source.t"));
}

// Lines drawn at random from pieces, a quarter of them ended by CR LF.
QByteArray linesOf(std::mt19937& random, int lines, const std::vector<const char*>& pieces)
{
    // Uses the generator's raw numbers with a remainder, not a standard distribution, because the
    // sequence of mt19937 is fixed for a seed while the results of distributions may differ
    // between libraries.
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += pieces[random() % pieces.size()];
        text += random() % 4 == 0 ? "\r\n" : "\n";
    }
    return text;
}

// C-like lines with the constructs that make frames: comments, strings, preprocessor lines.
const std::vector<const char*> CPieces = {"int x = 1;", "/* block", "comment */", "\"str\\\"ing\"", "// line",
                                          "#define A(b) b \\", "if (a) { f(\"x\"); }", "return 0;", "}", "{"};

// One edit at a random place, as the editor makes it: an undo, a deletion of up to maxDelete - 1
// bytes, or one of inserts.
void randomEdit(Document& document, std::mt19937& random, const std::vector<const char*>& inserts, bool undo,
                int maxDelete)
{
    // The position is drawn even when the step turns out to be an undo. The length plus one must
    // fit into 32 bits and must not wrap to zero, as it is the divisor.
    const int64_t length = document.Length();
    // The result lies between 0 and length inclusive, so text can also be appended at the very
    // end.
    const int64_t at = int64_t(random() % uint32_t(length + 1));
    // When an undo is asked for but there is nothing to undo, the step falls through to an
    // ordinary deletion or insertion.
    if (undo && document.CanUndo()) {
        UndoGroupGuard group(document, nullptr);
        document.UndoStep(false, nullptr, false);
    } else if (random() % 3 == 0) {
        // The cut is limited to the bytes left after the position. With 5 bytes left and a draw of
        // 9 it deletes 5; at the end of the text it deletes none.
        replaceInGroup(document, at, std::min<int64_t>(int64_t(random() % uint32_t(maxDelete)), length - at), "");
    } else {
        replaceInGroup(document, at, 0, inserts[random() % inserts.size()]);
    }
}

// Random edits and undos; after each, the document's runs must equal those of a document that
// tokenised the final text from scratch.
void checkEditsAgainstScratch(Lang::Language* language, const std::vector<const char*>& pieces,
                              const std::vector<const char*>& inserts, uint32_t seed)
{
    // The seed fixes both the text and the edits, so a failing step comes back on each run.
    std::mt19937 random(seed);
    auto document = documentWith(linesOf(random, 200, pieces));
    document->SetLanguage(language);
    settle(*document);
    // With the remainder 6 of 7, steps 6, 13, 20 and so on up to 55 try an undo, which returns the
    // text to an earlier state after other edits have been tokenised.
    for (int step = 0; step < 60; ++step) {
        randomEdit(*document, random, inserts, step % 7 == 6, 12);
        settle(*document);
        // The reference document gets the same language object, because the comparison takes the
        // values of the runs as plain numbers and they must mean the same rule stack in both
        // documents.
        auto scratch = documentWith(document->TextBytes(0, document->Length()));
        scratch->SetLanguage(language);
        settle(*scratch);
        SCOPED_TRACE(step);
        const auto incremental = runsOf(*document);
        const auto expected = runsOf(*scratch);
        if (incremental != expected) {
            // Finds the first run that differs. If the expected runs end first, the place reported
            // is the end of the document, else it is the start of the expected run.
            size_t i = 0;
            while (i < incremental.size() && i < expected.size() && incremental[i] == expected[i])
                ++i;
            const int64_t at = i < expected.size() ? expected[i][0] : document->Length();
            // The message shows up to 60 bytes before the difference and 30 after it, with "|" at
            // the place itself. Percent encoding keeps line ends visible, so CR LF reads as
            // %0D%0A, while spaces stay as they are.
            const int64_t from = std::max<int64_t>(at - 60, 0);
            FAIL() << "first difference at " << at << ": " << scopeAt(*document, at).constData() << " instead of "
                   << scopeAt(*scratch, at).constData() << " in "
                   << (document->TextBytes(from, at - from) + "|" + document->TextBytes(at, 30)).toPercentEncoding(" ").constData();
        }
    }
}

TEST(Tokenizer, IncrementalResultsEqualTokenizingTheFinalTextFromScratch)
{
    {
        SCOPED_TRACE("C/C++");
        CppScheme cpp;
        ASSERT_TRUE(cpp.language);
        checkEditsAgainstScratch(cpp.language, CPieces,
                                 {"/*", "*/", "\"", "\n", "x", "\\", "#if 0\n", "// ", "(", "R\"(", ")\""}, 7);
    }
    {
        SCOPED_TRACE("fixture");
        // The inserted pieces are fragments of heredoc, comment and string borders, so single
        // edits open, close or break blocks whose effect reaches far past the edited line.
        Fixture fixture(FixtureGrammar);
        checkEditsAgainstScratch(fixture.language,
                                 {"<<a.(", "a.(", "<<end", "end", "@Foo f (x)", "%Bar \"s\\n\"", "/* c", "c */", "if else", "~k k", ";"},
                                 {"<<", "a.(", "end", "\n", "/*", "*/", "\"", "(", "@", "~", "k", ";"}, 2);
    }
}

TEST(Tokenizer, RestartsAtTheEditedLineInsideACommentAndBeforeACaptureMatch)
{
    Fixture fixture(FixtureGrammar);
    QByteArray text = "/* start\n";
    for (int i = 0; i < 50; ++i)
        text += "comment line\n";
    text += "*/ call (x)\n";
    auto document = fixture.open(text);
    Lang::LexerAnalyzer& lexer = tokenizerOf(*document);
    const auto before = runsOf(*document);

    const int64_t line = document->LineStart(20);
    // Inserts an ordinary letter, which changes no scope. That makes both limits below testable:
    // work begins at this line and can end as soon as the new runs meet the stored ones.
    replaceInGroup(*document, line + 3, 0, "z");
    settle(*document);
    // The comment's content before the line is a restart point; the comment frame is rebuilt.
    EXPECT_EQ(lexer.lastRestart(), line);
    // The first store past the edited line equals the stored runs: nothing after it is redone.
    EXPECT_LT(lexer.lastStop(), document->LineStart(22));
    EXPECT_EQ(scopeAt(*document, line + 3), QByteArray("source.t comment.block.t"));
    // The comment grows by one byte but must not be split by the restart: the new runs join the
    // old ones into the same number as before.
    EXPECT_EQ(runsOf(*document).size(), before.size());

    // The capture runs of "call (" are no restart points: the whole match is tokenised again.
    const int64_t call = document->TextBytes(0, document->Length()).indexOf("call");
    // The position comes from the document's current text, as the first insertion moved "call" one
    // byte beyond its place in the original string. The name becomes "calll", and the byte checked
    // at offset 4 is its last letter.
    replaceInGroup(*document, call + 2, 0, "l");
    settle(*document);
    EXPECT_LE(lexer.lastRestart(), call);
    EXPECT_EQ(scopeAt(*document, call + 4), QByteArray("source.t entity.name.function.t"));
}

TEST(Tokenizer, AnUndoGroupStopsALongRunWhichResumesAfterwards)
{
    CppScheme cpp;
    std::mt19937 random(3);
    // The text is long so that the job is likely still at work when the group opens.
    auto document = documentWith(linesOf(random, 30000, CPieces));
    document->SetLanguage(cpp.language);
    // Waits until the first results are stored, so that the stop comes in the middle of the run
    // and not before it has begun. The pause is 100 microseconds.
    while (document->lexer->ValidUpTo() == 0)
        QThread::usleep(100);
    {
        UndoGroupGuard group(*document, "stop");
        // The group's opening waited for the step to stop.
        EXPECT_EQ(document->pool->activeThreadCount(), 0);
        // Changes the text from its first byte on, so the results stored before the stop cannot
        // simply be kept; the resumed run must still end with the runs of a fresh document.
        document->InsertText(0, "/*", 2);
    }
    settle(*document);
    EXPECT_EQ(document->lexer->ValidUpTo(), document->Length());
    auto scratch = documentWith(document->TextBytes(0, document->Length()));
    scratch->SetLanguage(cpp.language);
    settle(*scratch);
    EXPECT_EQ(runsOf(*document), runsOf(*scratch));
}

TEST(LanguageHost, MarksKindsAndContinuedLines)
{
    CppScheme cpp;
    const QByteArray text = "int a; // note\n#define X 1 \\\r\n  2\nchar* s = \"q\";\n";
    auto document = documentWith(text);
    document->SetLanguage(cpp.language);
    settle(*document);
    // This host is not installed in the document, so no job touches it and the test calls the
    // steps itself in the order they build on each other. The lexer is settled before, as the host
    // derives its styles from the lexer's runs.
    Lang::LanguageHost host(*document, *cpp.language, document->lexer.get());
    // The flag the steps look at to see whether they should stop: 0 lets them go on, and 1 is used
    // further down to cancel.
    const std::atomic<uint8_t> go{0};
    ASSERT_TRUE(host.analyze(document->Length(), go));
    ASSERT_TRUE(host.buildLanguageRuns(go));
    ASSERT_TRUE(host.markContinuations(go));
    // Compared below are whole style bytes: 0x20 for code, 0x40 for comments and 0x60 for strings.
    auto style = [&](const char* needle, int offset) { return host.styleRunAt(text.indexOf(needle) + offset).style; };
    EXPECT_EQ(style("int", 0), 0x20);
    EXPECT_EQ(style("note", 0), 0x40);
    EXPECT_EQ(style("\"q", 1), 0x60);
    // The continuation character, the CR and the LF read as spaces.
    const int backslash = text.indexOf('\\');
    for (int offset : {0, 1, 2})
        EXPECT_TRUE(host.styleRunAt(backslash + offset).style & ::LanguageHost::MaskedBit) << offset;
    // The byte before the backslash and the first byte of the next line are the neighbours of the
    // three masked bytes and must stay unmasked.
    EXPECT_FALSE(host.styleRunAt(backslash - 1).style & ::LanguageHost::MaskedBit);
    EXPECT_FALSE(host.styleRunAt(backslash + 3).style & ::LanguageHost::MaskedBit);
    // This document holds only C/C++, so a single language run covers it.
    EXPECT_EQ(host.languageRunCount(), 1);

    // Without a tokenizer the whole text is one code run.
    Lang::LanguageHost plain(*document, *cpp.language, nullptr);
    ASSERT_TRUE(plain.analyze(document->Length(), go));
    EXPECT_EQ(plain.runCount(), 1);
    EXPECT_EQ(plain.styleRunAt(0).style, 0x20);

    // A cancelled step is marked interrupted and trusts nothing new.
    Lang::LanguageHost stopped(*document, *cpp.language, document->lexer.get());
    const std::atomic<uint8_t> stop{1};
    EXPECT_FALSE(stopped.analyze(document->Length(), stop));
    EXPECT_TRUE(stopped.interrupted);
    EXPECT_EQ(stopped.ValidUpTo(), 0);
}

TEST(Tokenizer, TheHostsEndClosesAnEmbeddedBlockWithItsRulesOpen)
{
    ShippedScheme html({QStringLiteral("HTML"), QStringLiteral("JavaScript"), QStringLiteral("CSS")}, QStringLiteral("HTML"));
    ASSERT_TRUE(html.language);
    // The comment opened inside the script has no end mark, so only the end of the surrounding
    // HTML block can close it. If the embedded rules were asked first, the comment would swallow
    // the closing tag and the paragraph.
    const QByteArray text = "<script>\nvar s = 1; /* open\n</script>\n<p>x</p>\n";
    auto document = documentWith(text);
    document->SetLanguage(html.language);
    settle(*document);
    auto scope = [&](const char* needle, int offset) { return scopeAt(*document, text.indexOf(needle) + offset); };
    EXPECT_TRUE(scope("var", 0).contains("source.js")) << scope("var", 0).constData();
    EXPECT_TRUE(scope("open", 0).contains("comment")) << scope("open", 0).constData();
    // Offset 2 skips "</" and reads the tag name, which must already have an HTML scope.
    EXPECT_TRUE(scope("</script", 2).endsWith("entity.name.tag.html")) << scope("</script", 2).constData();
    EXPECT_FALSE(scope("<p>", 1).contains("source.js")) << scope("<p>", 1).constData();
    EXPECT_FALSE(scope("<p>", 1).contains("comment")) << scope("<p>", 1).constData();

    ASSERT_TRUE(html.language->embedsLanguages());
    {
        Lang::LanguageHost host(*document, *html.language, document->lexer.get());
        const std::atomic<uint8_t> go{0};
        ASSERT_TRUE(host.analyze(document->Length(), go));
        ASSERT_TRUE(host.buildLanguageRuns(go));
        const auto runs = host.languageRuns();
        const auto& included = html.language->includedLanguages;
        const int64_t var = text.indexOf("var");
        // Finds the half-open language run that contains "var". Its index points into the
        // language's list of included languages, hence the check against the size before it is
        // used.
        const auto inScript = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.start <= var && var < r.end; });
        ASSERT_NE(inScript, runs.end());
        ASSERT_LT(inScript->index, included.size());
        EXPECT_EQ(static_cast<const Lang::Language*>(included[inScript->index])->name, QByteArray("JavaScript"));
        // Where exactly the script's run ends within "</" is left open; it must only not reach the
        // tag name.
        EXPECT_LE(inScript->end, text.indexOf("</script") + 2);
    }
}

// The host the language job drives, as the document holds it once a companion analyzer asks for
// one.
Lang::LanguageHost& installHost(Document& document, const Lang::Language& language)
{
    // The tasks are stopped before the host is replaced, because a running job could still be
    // using the document's state, and started again only when host and flag are both set.
    document.CancelTasks();
    document.host = language.createHost(document, document.lexer.get());
    document.analysisEnabled = true;
    document.RestartTasks();
    settle(document);
    // The document keeps ownership; the reference stays valid as long as its host is not replaced.
    return static_cast<Lang::LanguageHost&>(*document.host);
}

TEST(LanguageHost, TheLanguageJobKeepsTheRunsInStepWithEdits)
{
    CppScheme cpp;
    QByteArray text = "int a;\n/* one\n two\n three */\nint b = 2;\n";
    auto document = documentWith(text);
    document->SetLanguage(cpp.language);
    settle(*document);
    Lang::LanguageHost& host = installHost(*document, *cpp.language);
    EXPECT_EQ(host.ValidUpTo(), document->Length());
    const int64_t two = text.indexOf("two");
    const int64_t after = text.indexOf("int b");
    EXPECT_EQ(host.styleRunAt(two).style, 0x40);
    EXPECT_EQ(host.styleRunAt(after).style, 0x20);

    // Typing inside the comment resets only the comment's tokens; the job derives them again.
    {
        UndoGroupGuard group(*document, "type");
        document->InsertText(two, "z", 1);
        // Read while the group is still open and the job has not run again. The code after the
        // comment has moved by one byte and must have kept its style.
        EXPECT_EQ(host.styleRunAt(after + 1).style, 0x20);
    }
    settle(*document);
    EXPECT_EQ(host.ValidUpTo(), document->Length());
    EXPECT_EQ(host.styleRunAt(two).style, 0x40);
    EXPECT_EQ(host.styleRunAt(after + 1).style, 0x20);
    // Opening the comment earlier turns the code after it into comment.
    replaceInGroup(*document, 0, 0, "/*");
    settle(*document);
    EXPECT_EQ(host.styleRunAt(3).style, 0x40);
}

TEST(LanguageHost, AContinuationByteInsideADoubleByteCharacterMarksNothing)
{
    CppScheme cpp;
    // In Shift-JIS the second byte of 0x95 0x5C is the backslash's value.
    const QByteArray text = "// \x95\x5C\nint a; \\\nint b;\n";
    auto document = documentWith(text);
    // The encoding is set before the language, so that the first analysis already knows which
    // bytes belong together.
    ASSERT_TRUE(document->SetEncoding(&CallbackEncodingSJIS));
    document->SetLanguage(cpp.language);
    settle(*document);
    Lang::LanguageHost& host = installHost(*document, *cpp.language);
    // Byte 3 is the lead byte, byte 4 the trail byte with the backslash's value, and byte 5 the
    // line end. Taken byte by byte, 4 and 5 would look like a continued line. The real
    // continuation after "int a;" is checked as the counterpart.
    EXPECT_FALSE(host.styleRunAt(4).style & ::LanguageHost::MaskedBit);
    EXPECT_FALSE(host.styleRunAt(5).style & ::LanguageHost::MaskedBit);
    EXPECT_TRUE(host.styleRunAt(text.lastIndexOf('\\')).style & ::LanguageHost::MaskedBit);
}

// The host's style bytes as runs of equal bytes: the host closes runs at sizes that depend on
// where analysis resumed, so only the bytes themselves are compared.
std::vector<std::array<int64_t, 3>> hostRunsOf(const Lang::LanguageHost& host, int64_t length)
{
    std::vector<std::array<int64_t, 3>> runs;
    for (int64_t position = 0; position < length;) {
        const auto run = host.styleRunAt(position);
        // The host's last run may reach past the requested length and is clipped. Runs [0,10) and
        // [10,25) of style 0x20 followed by [25,30) of 0x40 come out as {0,25,0x20} and
        // {25,30,0x40}.
        const int64_t end = std::min(run.end, length);
        if (!runs.empty() && runs.back()[2] == run.style)
            runs.back()[1] = end;
        else
            runs.push_back({position, end, int64_t(run.style)});
        // Moves on by at least one byte, so the loop ends even if a run were reported with an end
        // at or before the position.
        position = std::max(end, position + 1);
    }
    return runs;
}

// A document with the C/C++ grammar and the host the language job drives, the job started.
std::unique_ptr<Document> cppDocumentWithHost(const CppScheme& cpp, const QByteArray& text)
{
    auto document = documentWith(text);
    document->SetLanguage(cpp.language);
    // Same order as in installHost, but without the wait at the end: the caller gets the document
    // with its job possibly still running, which is what the concurrent tests need.
    document->CancelTasks();
    document->host = cpp.language->createHost(*document, document->lexer.get());
    document->analysisEnabled = true;
    document->RestartTasks();
    return document;
}

TEST(LanguageHost, TheGuiThreadReadsTheRunsWhileTheLanguageJobWritesThem)
{
    CppScheme cpp;
    std::mt19937 random(5);
    auto document = cppDocumentWithHost(cpp, linesOf(random, 6000, CPieces));
    // Nothing edits the text in this test, so the length can be read once and used for all rounds.
    const int64_t length = document->Length();
    const auto& host = static_cast<const Lang::LanguageHost&>(*document->host);
    const std::unique_ptr<MatchSubject> masked = document->NewMatchSubject(false, true);
    Uint32RunStyles window(0);
    int rounds = 0;
    // What painting, the masked readers and the language look-ups read, each answer whole.
    do {
        const int64_t at = int64_t(random() % uint32_t(length));
        const auto token = document->lexer->runAt(at);
        ASSERT_LE(token.start, at);
        ASSERT_GT(token.end, at);
        document->lexer->scopePathText(token.value);
        document->FillStyleRuns(at, std::min(at + 200, length), window);
        ASSERT_EQ(window.Length(), std::min<int64_t>(200, length - at));
        const auto style = host.styleRunAt(at);
        ASSERT_LE(style.start, at);
        ASSERT_GT(style.end, at);
        masked->byteAt(at);
        document->LanguageAt(at, 0);
        document->RangeHasCommentStyle(at, std::min(at + 10, length));
        // Counting the rounds guarantees at least 100 sets of reads even if the job ends early.
        // The calls whose results are ignored are there to read shared state next to the writing
        // job.
        ++rounds;
    } while (document->runningTasks.load() > 0 || document->pool->activeThreadCount() > 0 || rounds < 100);
    settle(*document);
    EXPECT_EQ(host.ValidUpTo(), length);
    EXPECT_EQ(document->lexer->ValidUpTo(), length);
}

TEST(LanguageHost, EditsThatStopTheRunningJobEndEqualToAnalysingTheFinalTextFromScratch)
{
    CppScheme cpp;
    std::mt19937 random(11);
    auto document = cppDocumentWithHost(cpp, linesOf(random, 3000, CPieces));
    const std::vector<const char*> inserts = {"/*", "*/", "\"", "\n", "\\", "#define B \\\n", "// ", "x"};
    // Every sixth step tries an undo, and deletions remove at most 7 bytes.
    for (int step = 0; step < 40; ++step) {
        // No waiting for the job: each group's opening stops it wherever it is.
        randomEdit(*document, random, inserts, step % 6 == 5, 8);
        // Now and then a pause of less than 3 milliseconds lets the job get further, so the edits
        // interrupt it at different stages, including after it has stored part of its results.
        if (random() % 4 == 0)
            QThread::usleep(random() % 3000);
    }
    settle(*document);
    auto scratch = cppDocumentWithHost(cpp, document->TextBytes(0, document->Length()));
    settle(*scratch);
    // The tokenizer's runs are compared exactly, the host's only after equal neighbours have been
    // merged.
    EXPECT_EQ(runsOf(*document), runsOf(*scratch));
    const int64_t length = document->Length();
    EXPECT_EQ(hostRunsOf(static_cast<const Lang::LanguageHost&>(*document->host), length),
              hostRunsOf(static_cast<const Lang::LanguageHost&>(*scratch->host), length));
}

TEST(Tokenizer, TwoDocumentsResolveAndTokenizeOneFreshGrammarAtOnce)
{
    // A fresh catalogue: the grammars' includes, the embedded schemes' parts and the name
    // clones are all made while both jobs run.
    ShippedScheme html({QStringLiteral("HTML"), QStringLiteral("JavaScript"), QStringLiteral("CSS")}, QStringLiteral("HTML"));
    ASSERT_TRUE(html.language);
    QByteArray text;
    // The repeated blocks switch between HTML, JavaScript and CSS all the time, which keeps both
    // jobs asking for the embedded grammars.
    for (int i = 0; i < 150; ++i)
        text += "<div class=\"c\">x</div>\n<script>\nvar s = \"a\" /* c */ + f(1);\n</script>\n"
                "<style>\np { color: red; }\n</style>\n";
    auto first = documentWith(text);
    auto second = documentWith(text);
    first->SetLanguage(html.language);
    second->SetLanguage(html.language);
    // The GUI thread asks for languages while the jobs add the embedded ones to the list.
    std::mt19937 random(9);
    do {
        const int64_t at = int64_t(random() % uint32_t(text.size()));
        // Reads the index first and the list's size afterwards, so a language added in between
        // cannot make a valid index fail the check.
        const int32_t index = first->LanguageIndexAt(at, 0);
        ASSERT_GE(index, 0);
        ASSERT_LT(size_t(index), html.language->includedLanguages.size());
    } while (first->runningTasks.load() > 0 || second->runningTasks.load() > 0);
    settle(*first);
    settle(*second);
    EXPECT_EQ(first->lexer->ValidUpTo(), first->Length());
    const auto runs = runsOf(*first);
    EXPECT_EQ(runsOf(*second), runs);
    // The third document runs alone on the grammar that the other two have already resolved. Equal
    // runs show that the rule stacks numbered during the parallel run are the ones a later run
    // finds again, with no second numbering for the same stack.
    auto third = documentWith(text);
    third->SetLanguage(html.language);
    settle(*third);
    EXPECT_EQ(runsOf(*third), runs);
    EXPECT_TRUE(scopeAt(*first, text.lastIndexOf("var")).contains("source.js"));
    EXPECT_TRUE(scopeAt(*first, text.lastIndexOf("color")).contains("source.css"));
}

// Keeps the ranges of the style-change events; the tokenizer posts them from its pool thread.
class StyleChangeRecorder : public DocWatcher
{
public:
    bool IsPrimary() const override { return true; }
    void GroupStarted() override {}
    void DocumentDeleted(Document*) override {}
    // Both ways of delivery end in Post, so an event is recorded the same way whichever one is
    // used.
    void Notify(const SharedEvent& event) override { Post(event); }
    void Post(const SharedEvent& event) override
    {
        // The type check must come before the cast, since only this kind of event is read as a
        // change with a start and an end.
        if (event->type() != QEvent::Type(DocEvent::StylesChanged))
            return;
        const auto* change = static_cast<const SciSchemeChangeEvent*>(event.get());
        std::lock_guard<std::mutex> hold(mutex);
        ranges.emplace_back(change->start, change->end);
    }
    void Modified(const ModificationRecord&) override {}
    void TextChanged(const ModificationRecord&) override {}
    void RestoreSelectionAfterRedo(const QByteArray&) override {}
    void RestoreSelectionAfterUndo(const QByteArray&) override {}
    void RestoreSelectionBeforeRedo(const QByteArray&) override {}

    // Hands over what has been recorded and leaves the list empty, so a second call would return
    // only later events. The returned vector is built before the lock is released.
    std::vector<std::pair<int64_t, int64_t>> taken()
    {
        std::lock_guard<std::mutex> hold(mutex);
        return std::move(ranges);
    }

private:
    // Guards ranges, which the pool thread fills and the test thread takes.
    std::mutex mutex;
    std::vector<std::pair<int64_t, int64_t>> ranges;
};

TEST(Tokenizer, ReportsTheRecolouredTextInMergedRangesOfBoundedSize)
{
    CppScheme cpp;
    std::mt19937 random(4);
    // No comment ends in this text.
    const std::vector<const char*> pieces = {"int x = 1;", "\"str\\\"ing\"", "// line", "#define A(b) b \\",
                                             "if (a) { f(\"x\"); }", "return 0;", "}", "{"};
    auto document = documentWith(linesOf(random, 12000, pieces));
    document->SetLanguage(cpp.language);
    settle(*document);
    StyleChangeRecorder recorder;
    // Added only after the first run has settled, so that only the effect of the edit is recorded
    // and not the initial colouring.
    ASSERT_TRUE(document->AddWatcher(&recorder));
    // Everything after an opened comment turns into comment.
    replaceInGroup(*document, 0, 0, "/*");
    settle(*document);
    auto ranges = recorder.taken();
    const int64_t length = document->Length();
    ASSERT_FALSE(ranges.empty());
    // Sorted by start, so one pass can find gaps without relying on the order in which the events
    // came.
    std::sort(ranges.begin(), ranges.end());
    int64_t covered = 0;
    // covered is the end of the text reached without a gap. After [0,100) the next range may start
    // at 100 or earlier; a start at 101 would mean one byte was never reported. Overlaps are
    // allowed.
    for (const auto& range : ranges) {
        EXPECT_LE(range.second - range.first, Lang::LexerAnalyzer::BatchLimit) << range.first;
        EXPECT_LE(range.first, covered) << "a gap before " << range.first;
        covered = std::max(covered, range.second);
    }
    // The text has become one comment up to its end, so the reports must reach the last byte. The
    // limit on their number leaves room for three times the full batches: a text of two and a half
    // batches may give up to 9.
    EXPECT_EQ(covered, length);
    // Adjacent stores are merged: not one report per token.
    EXPECT_LE(int64_t(ranges.size()), 3 * (length / Lang::LexerAnalyzer::BatchLimit + 1));
    // The recorder is destroyed before the document, as it was declared later, so it must be taken
    // off the list here.
    document->RemoveWatcher(&recorder);
}

} // namespace

// Every keyword of the languages' current standards is scoped by the shipped grammars: C++20 and
// C23 for C/C++, Python 3.12 with its soft keywords in the places they are keywords, JavaScript up
// to ES2023. Each keyword stands on a line of its own (Python's with what they need after them),
// so that no rule for a construct takes the next keyword for a name.
TEST(Tokenizer, ShippedGrammarsScopeEveryKeywordOfTheirLanguage)
{
    struct Case {
        const char* folder;
        const char* language;
        QByteArray text;
        QList<QByteArray> keywords;
    };
    const auto alone = [](const QList<QByteArray>& keywords) {
        QByteArray text;
        for (const QByteArray& keyword : keywords)
            text += keyword + "\n";
        return text;
    };
    const QList<QByteArray> cpp = QByteArray(
        "alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t "
        "class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield "
        "decltype default delete do double dynamic_cast else enum explicit export extern false float for friend "
        "goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private "
        "protected public register reinterpret_cast requires return short signed sizeof static static_assert "
        "static_cast struct switch template this thread_local throw true try typedef typeid typename union "
        "unsigned using virtual void volatile wchar_t while xor xor_eq").split(' ');
    const QList<QByteArray> c = QByteArray(
        "restrict typeof typeof_unqual _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128 _Decimal32 "
        "_Decimal64 _Generic _Imaginary _Noreturn _Static_assert _Thread_local").split(' ');
    const QList<QByteArray> javaScript = QByteArray(
        "await break case catch class const continue debugger default delete do else enum export extends false "
        "finally for function if import in instanceof let new null return static super switch this throw true "
        "try typeof var void while with yield async of get set implements interface package private protected "
        "public").split(' ');
    const QList<QByteArray> python = QByteArray(
        "False None True and as assert async await break class continue def del elif else except finally for "
        "from global if import in is lambda nonlocal not or pass raise return try while with yield").split(' ');
    QByteArray pythonText;
    // "def" and "class" need a name and a body to be read as definitions; the other words are
    // simply followed by a name.
    for (const QByteArray& keyword : python)
        pythonText += keyword == "def" ? "def f(): pass\n" : keyword == "class" ? "class C: pass\n" : keyword + " x\n";
    const std::vector<Case> cases = {
        {"Cpp", "C/C++", alone(cpp), cpp},
        {"Cpp", "C/C++", alone(c), c},
        {"JavaScript", "JavaScript", alone(javaScript), javaScript},
        {"Python", "Python", pythonText, python},
        // Soft keywords where they start their statements.
        {"Python", "Python", "match command:\n    case [x]:\n        pass\n    case _:\n        pass\ntype Point = tuple\n",
         {"match", "case", "_", "type"}},
    };
    // The cast to uchar is needed because std::isalnum is undefined for negative values, which a
    // plain char can have.
    const auto isWordByte = [](char byte) { return std::isalnum(uchar(byte)) || byte == '_'; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.language);
        // Every case loads its own profile, so no case depends on what an earlier one has
        // resolved. The document is declared later and is destroyed first.
        ShippedScheme scheme({QString::fromLatin1(k.folder)}, QString::fromLatin1(k.language));
        ASSERT_TRUE(scheme.language);
        auto document = documentWith(k.text);
        document->SetLanguage(scheme.language);
        settle(*document);
        // The search goes on from the end of the previous keyword, so the keywords must be listed
        // in the order in which they occur in the text.
        int from = 0;
        for (const QByteArray& keyword : k.keywords) {
            // The keyword as a whole word, after the previous one.
            int at = k.text.indexOf(keyword, from);
            while (at >= 0
                   && ((at > 0 && isWordByte(k.text[at - 1]))
                       || (at + keyword.size() < k.text.size() && isWordByte(k.text[at + keyword.size()]))))
                at = k.text.indexOf(keyword, at + 1);
            // Hits inside longer words were skipped, as with "or" in "for"; a search that runs out
            // gives -1 and fails here with the keyword's name.
            ASSERT_GE(at, 0) << keyword.constData();
            from = at + keyword.size();
            // Only the innermost scope counts, the last part of the path; outer ones describe the
            // construct around the word.
            const QByteArray scope = scopeAt(*document, at).split(' ').last();
            // Grammars put keywords under different roots, for example words like "true" under
            // constant.language, so each of the four prefixes is accepted.
            EXPECT_TRUE(scope.startsWith("keyword") || scope.startsWith("storage") || scope.startsWith("constant.language")
                        || scope.startsWith("variable.language"))
                << keyword.constData() << " is scoped " << scopeAt(*document, at).constData();
        }
    }
}

// Words that are keywords only in some places stay names in the others.
TEST(Tokenizer, PythonSoftKeywordsAreNamesOutsideTheirStatements)
{
    ShippedScheme scheme({QStringLiteral("Python")}, QStringLiteral("Python"));
    ASSERT_TRUE(scheme.language);
    // Uses "type" and "_" as variables: at the start of an assignment they look most like their
    // keyword forms, but no type statement or case follows.
    const QByteArray text = "type = 3\n_ = type\nprint(_)\n";
    auto document = documentWith(text);
    document->SetLanguage(scheme.language);
    settle(*document);
    // Expects the bare root scope, so any scope added by a keyword rule makes the check fail.
    EXPECT_EQ(scopeAt(*document, text.indexOf("type")), "source.python");
    EXPECT_EQ(scopeAt(*document, text.indexOf("_ =")), "source.python");
}
