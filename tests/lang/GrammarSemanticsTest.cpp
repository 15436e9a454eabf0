// Grammars written for other editors colour as their authors meant: rules nested in
// themselves, begins that match empty text, begins that take the line end, repository entries
// that only include another entry, and includes between the grammars of one scheme folder.
#include "SchemeFolders.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/TokenValue.h"
#include "document/UndoGroupGuard.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Analysis runs on the document's pool, so a test that read tokens before this wait could see them
// unfinished or as they were before an edit.
void settle(Document& document) { document.pool->waitForDone(); }

// The text goes in before the language is set, so the tokens come from the finished text and not
// from later edits. That makes such a document fit as the reference for an edited one.
std::unique_ptr<Document> openWith(Lang::Language* language, const QByteArray& text)
{
    auto document = std::make_unique<Document>();
    document->InsertText(0, text.constData(), text.size());
    document->SetLanguage(language);
    settle(*document);
    return document;
}

// The scope path at a position, with "(end)" after it for an end delimiter.
QByteArray tokenAt(Document& document, int64_t position)
{
    // One value holds both the scope path and the kind of token, so the two are read from it
    // separately.
    const uint32_t value = document.lexer->valueAt(position);
    QByteArray token = document.lexer->scopePathText(value);
    if (TokenValue::kind(value) == TokenValue::End)
        token += " (end)";
    return token;
}

// Runs are compared by bounds and raw value, so two documents match only if their tokens are also
// cut at the same places. Both documents in a comparison are opened with the same language object.
std::vector<std::array<int64_t, 3>> runsOf(Document& document)
{
    std::vector<std::array<int64_t, 3>> runs;
    for (int i = 0; i < document.lexer->runCount(); ++i) {
        const auto run = document.lexer->run(i);
        runs.push_back({run.start, run.end, int64_t(run.value)});
    }
    return runs;
}

// The block's only pattern is the block itself, which lets braces nest. Capture 0 is the whole end
// match, so a closing brace carries punctuation.end.t on top of its block's scope.
const QByteArray NestedBlocks = R"g({"scopeName": "source.t", "patterns": [{"include": "#block"}],
 "repository": {"block": {"begin": "\\{", "end": "\\}", "name": "meta.block.t",
   "endCaptures": {"0": {"name": "punctuation.end.t"}}, "patterns": [{"include": "#block"}]}}})g";

// \s also matches a line end. On an empty line the begin takes the line end itself, which leaves
// no place on that line for the $ to match; on "  x" it takes just the two spaces, and $ matches
// after the x.
const QByteArray LineEndBegin =
    R"g({"scopeName": "source.t", "patterns": [{"begin": "^\\s+", "end": "$", "name": "meta.indent.t"}]})g";

struct Expected
{
    int position;
    // The full path, outermost scope first, with the suffix that tokenAt adds, so a missing or
    // extra level fails the comparison.
    const char* token;
};

TEST(GrammarSemantics, TokensAreThoseTheGrammarDescribes)
{
    // In {{}} the brace at 1 lies in two blocks, the one at 2 closes the inner block and still
    // shows both, and the one at 3 shows one. If the inner instance replaced the outer one, the
    // path at 3 would have no block left.
    const struct {
        const char* what;
        // A begin such as \s* can match without moving forward, so a rule that includes itself
        // could open again and again at one position. The expected paths fix the limit: middle.t
        // appears once, and a.t and b.t once each. In "a fin b" the rule opens at 0, fin at 2 ends
        // it, and it is open again at the b, position 6.
        QByteArray grammar;
        QByteArray text;
        // In "y xx" the match starts at 2, reached through entries that hold nothing but an
        // include; #loop leads to no rule and must not disturb #a beside it. In "ab=1" capture 1
        // covers positions 0 and 1, so the = at 2 has only the name of the whole match.
        std::vector<Expected> expected;
    } cases[] = {
        {"a rule nested in itself keeps the outer instance below the inner one", NestedBlocks, "{{}}",
         {{0, "source.t meta.block.t"},
          {1, "source.t meta.block.t meta.block.t"},
          {2, "source.t meta.block.t meta.block.t punctuation.end.t (end)"},
          {3, "source.t meta.block.t punctuation.end.t (end)"}}},
        {"three deep", NestedBlocks, "{{{ }}}",
         {{3, "source.t meta.block.t meta.block.t meta.block.t"},
          {4, "source.t meta.block.t meta.block.t meta.block.t punctuation.end.t (end)"},
          {5, "source.t meta.block.t meta.block.t punctuation.end.t (end)"},
          {6, "source.t meta.block.t punctuation.end.t (end)"}}},
        {"a begin that matches empty opens where it matches empty",
         R"g({"scopeName": "source.t", "patterns": [{"begin": "\\s*", "end": "fin", "name": "middle.t"}]})g", "test\n",
         {{0, "source.t middle.t"}, {3, "source.t middle.t"}}},
        {"an empty-matching begin whose end is on the same line begins again after it",
         R"g({"scopeName": "source.t", "patterns": [{"begin": "\\s*", "end": "fin", "name": "middle.t"}]})g", "a fin b\n",
         {{0, "source.t middle.t"}, {2, "source.t middle.t (end)"}, {6, "source.t middle.t"}}},
        {"an empty-matching begin that includes itself opens once at a place",
         R"g({"scopeName": "source.t", "patterns": [{"begin": "\\s*", "end": "fin", "name": "middle.t",
             "patterns": [{"include": "$self"}]}]})g", "ab\n",
         {{0, "source.t middle.t"}, {1, "source.t middle.t"}}},
        {"two empty-matching begins that include each other open once each",
         R"g({"scopeName": "source.t", "patterns": [{"include": "#a"}], "repository": {
             "a": {"begin": "\\s*", "end": "fin", "name": "a.t", "patterns": [{"include": "#b"}]},
             "b": {"begin": "\\s*", "end": "fin", "name": "b.t", "patterns": [{"include": "#a"}]}}})g", "abc\n",
         {{0, "source.t a.t b.t"}, {2, "source.t a.t b.t"}}},
        {"a repository entry that only includes another stands for it",
         R"g({"scopeName": "source.t", "patterns": [{"include": "#a"}], "repository": {
             "a": {"include": "#b"}, "b": {"match": "x+", "name": "keyword.x.t"}}})g", "y xx",
         {{0, "source.t"}, {2, "source.t keyword.x.t"}}},
        {"a chain of such entries, and one that includes itself",
         R"g({"scopeName": "source.t", "patterns": [{"include": "#a"}, {"include": "#loop"}], "repository": {
             "a": {"include": "#c"}, "c": {"include": "#b"}, "loop": {"include": "#loop"},
             "b": {"match": "x+", "name": "keyword.x.t"}}})g", "y xx",
         {{0, "source.t"}, {2, "source.t keyword.x.t"}}},
        {"a capture that includes such an entry takes the rule it stands for",
         R"g({"scopeName": "source.t", "patterns": [{"match": "(\\w+)=", "name": "meta.assign.t",
             "captures": {"1": {"include": "#key"}}}], "repository": {
             "key": {"include": "#k"}, "k": {"name": "variable.k.t"}}})g", "ab=1",
         {{0, "source.t meta.assign.t variable.k.t"}, {2, "source.t meta.assign.t"}}},
        {"a begin that takes the line end stays open into the next line", LineEndBegin, "\nabc\n",
         {{1, "source.t meta.indent.t"}, {3, "source.t meta.indent.t"}}},
        {"a begin that leaves the line end ends on its line", LineEndBegin, "  x\nabc\n",
         {{2, "source.t meta.indent.t"}, {4, "source.t"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets folders of its own, since all of them write a scheme with the same name.
        SchemeFolders folders;
        folders.writeGrammarScheme("Test", "source.t", c.grammar);
        Lang::Language* language = folders.loaded("Test");
        ASSERT_NE(language, nullptr);
        auto document = openWith(language, c.text);
        ASSERT_TRUE(document->lexer);
        // The lexer must have reached the end of the text before any position is read, or a wrong
        // token could merely be a missing one.
        ASSERT_EQ(document->lexer->ValidUpTo(), document->Length());
        for (const Expected& expected : c.expected)
            EXPECT_EQ(tokenAt(*document, expected.position), QByteArray(expected.token)) << "at " << expected.position;
    }
}

// The document is kept open through all edits of a case, so each update starts from the tokens the
// previous one left, and a mistake that lingers can show up at a later step.
TEST(GrammarSemantics, EditsEndEqualToAFreshTokenization)
{
    struct Edit
    {
        QByteArray needle; // the edit is made where this text begins, plus offset
        int offset;
        // Bytes removed at the place; 0 makes a pure insertion, and an empty inserted text a pure
        // removal.
        int length;
        QByteArray inserted;
    };
    // The needles depend on the edits before them. The first turns "{{ }} }" into "{{ x}} }",
    // which is what the second looks for in order to take the x out again. Changing or reordering
    // one edit therefore means checking the needles after it.
    const struct {
        const char* what;
        QByteArray grammar;
        QByteArray text;
        std::vector<Edit> edits;
    } cases[] = {
        // Typed inside the innermost block and deleted again; then braces that open and close
        // one more level, each removed again.
        {"nested blocks", NestedBlocks, "{{ }}\n{ {{ }} }\n{\n{\n}\n}\n",
         {{"{{ }} }", 3, 0, "x"}, {"{{ x}} }", 3, 1, ""}, {"{{ }} }", 3, 0, "{"}, {"{{ }}\n", 2, 0, "}"},
          {"{{ {}} }", 3, 1, ""}, {"{{} }}", 2, 1, ""}, {"\n{\n}", 2, 0, "{"}}},
        {"a begin that takes the line end", LineEndBegin, "x\n\nabc\n  y\nz\n",
         {{"abc", 1, 0, "q"}, {"aqbc", 1, 1, ""}, {"\n\nabc", 1, 0, " "}, {"  y", 0, 2, ""}, {"y", 0, 0, "\t"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeFolders folders;
        folders.writeGrammarScheme("Test", "source.t", c.grammar);
        Lang::Language* language = folders.loaded("Test");
        ASSERT_NE(language, nullptr);
        auto document = openWith(language, c.text);
        // A plain copy of the text that gets the same edits as the document; it locates the
        // needles and supplies the text for the fresh document.
        QByteArray expected = c.text;
        for (const Edit& edit : c.edits) {
            SCOPED_TRACE(edit.needle.constData());
            // The first occurrence counts, so a needle must be long enough to single out its
            // place: "{{ }} }" passes over the "{{ }}" of the first line, which a line end
            // follows, and is found at 8.
            const int at = expected.indexOf(edit.needle);
            // indexOf answers -1 for a needle that is not there, which would give a wrong position
            // for the edit.
            ASSERT_GE(at, 0);
            const int position = at + edit.offset;
            {
                // The inner braces end the undo group before the wait and the comparison.
                UndoGroupGuard group(*document, "edit");
                document->ReplaceRange(position, edit.inserted.size(), edit.inserted.constData(), edit.length);
            }
            settle(*document);
            expected.replace(position, edit.length, edit.inserted);
            auto fresh = openWith(language, expected);
            // The test goes on after a mismatch here, so the later edits are reported as well.
            EXPECT_EQ(runsOf(*document), runsOf(*fresh));
        }
    }
}

// The C++ grammar includes the C one, so in one of the two orders it is read before the grammar it
// refers to. Both orders must give the same tokens.
TEST(GrammarSemantics, IncludesBetweenTheGrammarsOfAFolderDoNotDependOnTheirOrder)
{
    const QByteArray cGrammar = R"g({"scopeName": "source.c", "patterns": [
        {"begin": "^\\s*#\\s*include\\b", "end": "$", "name": "meta.preprocessor.include.c",
         "patterns": [{"match": "\"[^\"]*\"", "name": "string.quoted.include.c"}]}]})g";
    // The include names the other grammar by its scopeName, not by its file, which is why the
    // files can be renamed freely below.
    const QByteArray cppGrammar = R"g({"scopeName": "source.c++", "patterns": [
        {"match": "\\bclass\\b", "name": "storage.type.c++"}, {"include": "source.c"}]})g";
    // The C++ grammar's file read first, then last.
    for (const auto& files : {std::make_pair("a.lexer", "b.lexer"), std::make_pair("z.lexer", "c.lexer")}) {
        SCOPED_TRACE(files.first);
        SchemeFolders folders;
        // The scheme also picks its main grammar by scope name; with two grammars in the folder,
        // this decides that source.c++ is the root.
        folders.writeScheme("Cxx", R"({"Language": "Cxx", "lexer": "source.c++"})");
        folders.writeFile("Cxx", QString::fromLatin1(files.first), cppGrammar);
        folders.writeFile("Cxx", QString::fromLatin1(files.second), cGrammar);
        Lang::Language* language = folders.loaded("Cxx");
        ASSERT_NE(language, nullptr);
        const QByteArray text = "#include \"a.h\"\nclass X;\n";
        auto document = openWith(language, text);
        ASSERT_TRUE(document->lexer);
        // The rule comes from the C grammar, yet the path starts with source.c++: an included
        // grammar adds its rules but not its own root scope.
        EXPECT_EQ(tokenAt(*document, 0), QByteArray("source.c++ meta.preprocessor.include.c"));
        // The a of a.h lies inside the quotes, so the nested string rule of the included grammar
        // must have been brought along too.
        EXPECT_EQ(tokenAt(*document, text.indexOf("a.h")), QByteArray("source.c++ meta.preprocessor.include.c string.quoted.include.c"));
        // The include directive ends at its line end, so class on the next line is back at the top
        // level, where the C++ grammar's own rule matches it.
        EXPECT_EQ(tokenAt(*document, text.indexOf("class")), QByteArray("source.c++ storage.type.c++"));
    }
}

} // namespace
