/*
 * Checks word indexing, completion lists, snippets and mark rules on real documents. A fixture
 * writes a grammar and its rule files into scheme folders and loads the language; documents opened
 * with it are returned only after their thread pool is idle, so the analyzer can be read at once.
 * Edits go through a helper that waits in the same way. One test instead cancels the background
 * work and steps the analyzer by hand. The shipped C++ scheme and a scheme with mark rules are
 * loaded by tests of their own.
 */
#include "SchemeFolders.h"

#include "document/CompletionList.h"
#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "lang/CompleteAnalyzer.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <random>

namespace {

// Text outside both patterns carries only "source.t", which is what the selector "source.t -
// (comment, string)" in the rules picks out as code. There is no line comment here, so "//" stays
// code.
const QByteArray Grammar = R"g({
 "scopeName": "source.t",
 "patterns": [
  {"begin": "/\\*", "end": "\\*/", "name": "comment.block.t"},
  {"begin": "\"", "end": "\"", "name": "string.quoted.t"}
 ]
})g";

// Region 0: identifiers of code, with a member-access trigger and a word trigger. Region 1:
// words of comments, which do not push into code. Region 2: a list-only region.
const QByteArray Rules = R"c({
 "repository": [{"name": "kw", "texts": ["while", "whilst"]}],
 "regions": [
  {"match": "[A-Za-z_]\\w*", "scope": "source.t - (comment, string)", "icon": "ident",
   "repository": [{"include": "#kw"}, {"texts": ["Call"], "prepend": "::", "append": "()"}],
   "triggers": [{"match": "(?<trigger>\\.)\\w*", "scope": "source.t - (comment, string)"},
                {"match": "\\b\\w+", "scope": "source.t - (comment, string)"}]},
  {"match": "[a-z]+", "scope": "comment", "push": false,
   "triggers": [{"match": "\\b\\w+", "scope": "comment"}]},
  {"repository": [{"texts": ["shared"]}]}
 ]
})c";

// "whilex" has no scope and may appear anywhere, while "wcomment" is bound to comments. "whilex"
// begins with "wh" so that it competes with the words and the keyword list for the same typed
// prefix.
const QByteArray Snippets = R"s([
 {"trigger": "whilex", "template": "while ($1) {$0}", "name": "loop"},
 {"trigger": "wcomment", "template": "x", "scope": "comment"}
])s";

// A document holding text in language, analysed to the end.
std::unique_ptr<Document> openIn(Lang::Language* language, const QByteArray& text)
{
    // The text goes in before the language is set, so the first analysis already sees all of it.
    // The pool must be idle before the return, because callers read analyzer results without
    // waiting again.
    auto document = std::make_unique<Document>();
    document->InsertText(0, text.constData(), text.size());
    document->SetLanguage(language);
    document->pool->waitForDone();
    return document;
}

// Holds the scheme folders together with the language loaded from them. Tests declare it before
// their documents, so the documents are destroyed first, while the folders still exist.
struct Fixture
{
    Fixture()
    {
        // All three files have to be on disk before loaded() is called, since the language is
        // built from what the folder holds at that time.
        folders.writeGrammarScheme("T", "source.t", Grammar);
        folders.writeFile("T", "T.complete", Rules);
        folders.writeFile("T", "T.snippet", Snippets);
        language = folders.loaded("T");
    }
    std::unique_ptr<Document> open(const QByteArray& text) const { return openIn(language, text); }
    SchemeFolders folders;
    Lang::Language* language = nullptr;
};

// The cast is unchecked and the pointer is dereferenced, so the document needs a completer: its
// language must have come with completion rules.
Lang::CompleteAnalyzer& completeAnalyzerOf(Document& document)
{
    return *static_cast<Lang::CompleteAnalyzer*>(document.completer.get());
}

// Replaces length bytes at position by text; a length of 0 is a plain insertion and an empty text
// a plain removal. Note the order in ReplaceRange: the size of the new text comes second and the
// removed length last.
void editAndSettle(Document& document, int64_t position, int64_t length, const QByteArray& text)
{
    {
        // The group sits in a block of its own so that it is closed before the wait below; results
        // are read only once the edit is complete.
        UndoGroupGuard group(document, "edit");
        document.ReplaceRange(position, text.size(), text.constData(), length);
    }
    document.pool->waitForDone();
}

// Display texts of a list in its order.
QStringList textsOf(const std::shared_ptr<CompletionList>& list)
{
    // A null list gives no texts, so callers may compare the result without checking the list
    // first.
    QStringList texts;
    if (list)
        for (const CompletionItem& item : list->items)
            texts << item.text;
    return texts;
}

// The group is part of the search because one text can occur twice, as "printf" does below, once
// as a word (group 0) and once as a snippet (group 2). The result points into the list and is
// valid only while the caller holds that list; it is null when the list is null or nothing fits.
const CompletionItem* itemOf(const std::shared_ptr<CompletionList>& list, const QString& text, uint32_t group)
{
    if (list)
        for (const CompletionItem& item : list->items)
            if (item.text == text && item.group() == group)
                return &item;
    return nullptr;
}

} // namespace

TEST(CompleteAnalyzer, IndexesWordsByRegionAndFollowsEdits)
{
    Fixture fixture;
    ASSERT_TRUE(fixture.language && fixture.language->complete);
    auto document = fixture.open("alpha beta /* gamma beta */ \"delta\"\n");
    ASSERT_TRUE(document->HasCompleteAnalyzer());
    Lang::CompleteAnalyzer& analyzer = completeAnalyzerOf(*document);
    // The analysis must have covered the text up to its end, or the word set below could be a
    // partial one.
    EXPECT_EQ(analyzer.ValidUpTo(), document->Length());
    auto keys = [&] {
        QStringList result;
        for (const auto& key : analyzer.words())
            result << QString("%1/%2").arg(QString::fromUtf8(key.word)).arg(key.region);
        return result;
    };
    // The keys are sorted by word and then by region. "beta" stands in code and in the comment and
    // therefore has two keys, while "delta" lies in a string, which neither region's scope
    // accepts.
    EXPECT_EQ(keys(), (QStringList{"alpha/0", "beta/0", "beta/1", "gamma/1"})) << "strings hold no words";

    // The five bytes of "alpha" are replaced, so its key goes and "omega" sorts to the end.
    editAndSettle(*document, 0, 5, "omega");
    EXPECT_EQ(keys(), (QStringList{"beta/0", "beta/1", "gamma/1", "omega/0"}));
    // Only a comment is put in front, which moves "omega" from offset 0 to 6. A word the edit did
    // not touch must survive the shift.
    editAndSettle(*document, 0, 0, "/*x*/ ");
    EXPECT_TRUE(keys().contains("omega/0"));
}

TEST(CompleteAnalyzer, OffersDocumentWordsListsAndSnippets)
{
    Fixture fixture;
    auto document = fixture.open("While whilom Whilom whilom\n/* whilom */\nwh\n\nx");
    Lang::CompleteAnalyzer& analyzer = completeAnalyzerOf(*document);
    // The text is 45 bytes long, so this is offset 42. Offset 43 is the empty line and offset 44
    // the start of the last line, in front of "x"; both are asked for at the end of the test.
    const int64_t typed = document->Length() - 3; // after "wh"

    const auto list = analyzer.completeAt(typed);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->position, typed);
    EXPECT_EQ(list->prefixLength, 2);
    EXPECT_EQ(list->prefix, "wh");
    const QStringList texts = textsOf(list);
    EXPECT_TRUE(texts.contains("While") && texts.contains("whilom") && texts.contains("Whilom"))
        << "texts differing in case stay separate: " << texts.join(',').toStdString();
    EXPECT_EQ(texts.count("whilom"), 1) << "the comment region does not push into code";
    EXPECT_FALSE(texts.contains("wh")) << "the word being typed is not offered to itself";
    // No "while" in lower case occurs in the text, so this item can only come from the keyword
    // list. The list has no icon of its own and shows that of its region.
    ASSERT_TRUE(itemOf(list, "while", 0));
    EXPECT_EQ(itemOf(list, "while", 0)->icon, "ident");
    const CompletionItem* snippet = itemOf(list, "whilex", 2);
    ASSERT_TRUE(snippet);
    EXPECT_TRUE(snippet->isSnippet());
    EXPECT_EQ(snippet->snippetTemplate, "while ($1) {$0}");
    EXPECT_EQ(snippet->detail, "loop");
    EXPECT_FALSE(texts.contains("wcomment")) << "a snippet is offered only in its scope";

    EXPECT_FALSE(analyzer.completeAt(document->Length() - 1)) << "at the start of a line";
    EXPECT_FALSE(analyzer.completeAt(0));
    EXPECT_FALSE(analyzer.completeAt(document->Length() - 2)) << "on an empty line no trigger reaches the caret";
}

TEST(CompleteAnalyzer, WordListsWithFixedTextsInsertThem)
{
    Fixture fixture;
    // The trigger for words takes "Ca" as the prefix. The item is found and shown by its plain
    // text "Call", whereas the inserted text is put together as "::" + "Call" + "()".
    auto document = fixture.open("Ca");
    const auto list = completeAnalyzerOf(*document).completeAt(2);
    const CompletionItem* call = itemOf(list, "Call", 0);
    ASSERT_TRUE(call) << textsOf(list).join(',').toStdString();
    EXPECT_EQ(call->insertText, "::Call()");
    EXPECT_EQ(call->detail, "::Call()");
}

TEST(CompleteAnalyzer, PredictsWordsThatFollowedTheSameWordAndMark)
{
    Fixture fixture;
    // Only "field" and "other" follow "obj" and a dot. "zzz" follows "other" and "nope" follows
    // "objx", so neither a different word nor a longer one starting with "obj" may count.
    auto document = fixture.open("obj.field obj.other other.zzz objx.nope\nobj.");
    const auto list = completeAnalyzerOf(*document).completeAt(document->Length());
    EXPECT_EQ(textsOf(list), (QStringList{"field", "other"}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->prefixLength, 0) << "the mark is not completion text";

    // One typed letter after the mark becomes the prefix and narrows the predicted words: "field"
    // fits "f" and "other" does not.
    auto typed = fixture.open("obj.field obj.other other.zzz\nobj.f");
    const auto filtered = completeAnalyzerOf(*typed).completeAt(typed->Length());
    EXPECT_EQ(textsOf(filtered), (QStringList{"field"}));
    EXPECT_EQ(filtered->prefix, "f");
}

TEST(CompleteAnalyzer, NearFrequentAndAcceptedWordsRankHigher)
{
    Fixture fixture;
    // "valueNear" is both closer to the caret and present twice, so the comparison covers distance
    // and frequency together. The run of "x" words only creates the distance.
    auto document = fixture.open("valueFar x x x x x x x x x x x x x valueNear valueNear\nval");
    Lang::CompleteAnalyzer& analyzer = completeAnalyzerOf(*document);
    // Asks for a new list on each call, so that a text accepted in between is taken into account.
    // A missing item gives -1, which is why a score above 0 also proves that the word was offered.
    auto scoreOf = [&](const QString& text) {
        const auto list = analyzer.completeAt(document->Length());
        const CompletionItem* item = itemOf(list, text, 0);
        return item ? int(item->score()) : -1;
    };
    const int near = scoreOf("valueNear");
    const int far = scoreOf("valueFar");
    EXPECT_GT(near, far);
    EXPECT_GT(far, 0);

    // Only the accepted text may move: the score of "valueNear" has to be exactly what it was
    // before.
    analyzer.rememberAccepted("valueFar");
    EXPECT_GT(scoreOf("valueFar"), far) << "an accepted text is lifted";
    EXPECT_EQ(scoreOf("valueNear"), near);
}

TEST(CompleteAnalyzer, ACancelledRefreshPublishesNothing)
{
    Fixture fixture;
    auto document = fixture.open("alpha beta\n");
    Lang::CompleteAnalyzer& analyzer = completeAnalyzerOf(*document);
    // Background tasks are stopped first, so that the Step calls below decide when the refresh
    // happens. The text itself does not change; only the range of "alpha" is marked as out of
    // date, and the same two words must come back.
    document->CancelTasks();
    analyzer.Invalidate(0, 5);

    // A value other than 0 tells Step to give up. The set then counts as not current but can still
    // be read.
    const std::atomic<uint8_t> cancelled{1};
    analyzer.Step(cancelled);
    EXPECT_FALSE(analyzer.wordSetCurrent());
    const auto before = analyzer.words();
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].word, "alpha") << "the old set stays until a refresh completes";

    const std::atomic<uint8_t> running{0};
    // The refresh may take more than one step, so the result is checked only after the second
    // call.
    analyzer.Step(running);
    analyzer.Step(running);
    EXPECT_TRUE(analyzer.wordSetCurrent());
    const auto after = analyzer.words();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].word, "alpha");
    EXPECT_EQ(after[1].word, "beta");
}

// The word set is kept up to date by counting only the words an edit touched; after any run of
// edits it must equal the set of a document opened afresh on the same text.
TEST(CompleteAnalyzer, WordSetFollowsRandomEditsLikeAFreshIndex)
{
    Fixture fixture;
    // Few letters, so that words recur, change into each other and share hash values.
    const QByteArray pieces[] = {"ab", "ba", "abc", " ", "\n", "/*", "*/", "\"", "a", "b", "c_", ".", "ab ab"};
    QByteArray text = "ab ba abc /* ab cab */ \"ba\" c_ab\nab.ba ab\n";
    auto document = fixture.open(text);
    Lang::CompleteAnalyzer& analyzer = completeAnalyzerOf(*document);
    // A fixed seed gives the same edits on every run, so the step number in a failure message is
    // enough to reproduce it.
    std::mt19937 random(41);
    for (int step = 0; step < 100; ++step) {
        const int64_t length = document->Length();
        // The "+ 1" allows the position behind the last byte, so text is also appended, and it
        // avoids a modulus of 0 on an empty text.
        const int64_t at = int64_t(random() % uint32_t(length + 1));
        // About one step in three removes 0 to 5 bytes, cut off at the end of the text: with 40
        // bytes and a position of 38, at most 2 go.
        const int64_t removed = random() % 3 == 0 ? std::min<int64_t>(length - at, random() % 6) : 0;
        QByteArray inserted = pieces[random() % std::size(pieces)];
        // One step in four inserts nothing, which leaves a pure removal. If nothing is to be
        // removed either, the step is skipped, so fewer than 100 edits are made.
        if (random() % 4 == 0)
            inserted.clear();
        if (inserted.isEmpty() && removed == 0)
            continue;
        editAndSettle(*document, at, removed, inserted);
        text = document->TextBytes(0, document->Length());
        // The fresh document has never seen an edit, so its word set is the reference for the one
        // that was updated step by step.
        auto fresh = fixture.open(text);
        const auto expected = completeAnalyzerOf(*fresh).words();
        const auto actual = analyzer.words();
        ASSERT_EQ(actual.size(), expected.size()) << "step " << step << " text: " << text.toStdString();
        // Equal sizes were asserted above, so the index is valid in both sets. Two keys count as
        // equal when neither sorts before the other, which compares everything the ordering looks
        // at and not just the word.
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_TRUE(!(actual[i] < expected[i]) && !(expected[i] < actual[i]))
                << "step " << step << ": " << actual[i].word.toStdString() << " vs " << expected[i].word.toStdString();
    }
}

// Two words whose index values are equal (the same hash, region and language) are still told
// apart when one of them is removed: the set loses exactly the word that went.
TEST(CompleteAnalyzer, WordsSharingAnIndexValueLeaveTheSetOneByOne)
{
    using Lang::CompleteAnalyzer;
    // The precondition of the whole test: if the hash or the modulus changes so that these words
    // no longer collide, this fails, and another colliding pair has to be found.
    ASSERT_EQ(CompleteAnalyzer::wordHash("aaas") % CompleteAnalyzer::HashModulus,
              CompleteAnalyzer::wordHash("aarm") % CompleteAnalyzer::HashModulus);
    Fixture fixture;
    auto document = fixture.open("aaas aarm aaas\n");
    CompleteAnalyzer& analyzer = completeAnalyzerOf(*document);
    auto texts = [&] {
        std::string joined;
        for (const auto& key : analyzer.words())
            joined += key.word.toStdString() + " ";
        return joined;
    };
    ASSERT_EQ(texts(), "aaas aarm ");

    // The steps build on each other. The text goes from "aaas aarm aaas" to "aarm aaas", "aaas",
    // "aarmaaas" and back to "aarm aaas". The expected words are in sorted order, not in text
    // order, each followed by a space.
    struct Step
    {
        int64_t position;
        int64_t removed;
        const char* inserted;
        const char* words;
    } const steps[] = {
        {0, 5, "", "aaas aarm "},     // one "aaas" of two goes
        {0, 5, "", "aaas "},          // "aarm" goes, the word sharing its value stays
        {0, 0, "aarm", "aarmaaas "},  // typed against the word: one longer word
        {4, 0, " ", "aaas aarm "},    // split in two again
    };
    for (const Step& step : steps) {
        editAndSettle(*document, step.position, step.removed, step.inserted);
        EXPECT_EQ(texts(), step.words) << document->TextBytes(0, document->Length()).toStdString();
    }
}

TEST(CompleteAnalyzer, AWordTypedWhereItOccursNowhereElseIsNotOffered)
{
    Fixture fixture;
    auto document = fixture.open("zebra zeal\n");
    // By the time of the query "zeb" is part of the text itself, and its only occurrence ends at
    // the caret.
    editAndSettle(*document, document->Length(), 0, "zeb");
    const QStringList texts = textsOf(completeAnalyzerOf(*document).completeAt(document->Length()));
    EXPECT_TRUE(texts.contains("zebra"));
    EXPECT_FALSE(texts.contains("zeb")) << texts.join(',').toStdString();
}

TEST(CompleteAnalyzer, KnownWordsAreIndexedWordsAndListTexts)
{
    Fixture fixture;
    auto document = fixture.open("alphabet abc whilst\n");
    Lang::CompleteAnalyzer& analyzer = completeAnalyzerOf(*document);
    // The arguments are the start and end offsets of a word: "alphabet" is 0 to 8, "abc" 9 to 12
    // and "whilst" 13 to 19. The range 0 to 5 is "alpha", a mere part of an indexed word, and is
    // not known.
    EXPECT_TRUE(analyzer.knowsWord(0, 8));
    EXPECT_FALSE(analyzer.knowsWord(9, 12)) << "three bytes or fewer never are";
    EXPECT_TRUE(analyzer.knowsWord(13, 19));
    EXPECT_FALSE(analyzer.knowsWord(0, 5));
}

TEST(CompleteAnalyzer, ShippedCppSchemeOffersLibraryNamesAndSnippets)
{
    SchemeFolders folders;
    // The shipped files are copied into the test's own scheme folders and loaded from there. The
    // folder is called "Cpp", but the language is looked up by its name "C/C++".
    const QDir source(QCoreApplication::applicationDirPath() + QStringLiteral("/Editor/Schemes/Cpp"));
    for (const QString& file : source.entryList(QDir::Files)) {
        QFile in(source.filePath(file));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        folders.writeFile("Cpp", file, in.readAll());
    }
    Lang::Language* cpp = folders.loaded("C/C++");
    ASSERT_TRUE(cpp && cpp->complete);
    EXPECT_FALSE(cpp->snippets.snippets.empty());
    EXPECT_FALSE(cpp->wordHighlightRules.empty());

    const QByteArray text = "int main() {\n    obj.field = 1;\n    pri\n    obj.\n}\n";
    auto document = openIn(cpp, text);
    ASSERT_TRUE(document->completer);
    const auto list = document->CompletionsAt(text.indexOf("pri") + 3);
    const CompletionItem* printf = itemOf(list, "printf", 0);
    ASSERT_TRUE(printf) << textsOf(list).join(',').toStdString();
    ASSERT_TRUE(itemOf(list, "printf", 2));
    EXPECT_TRUE(itemOf(list, "printf", 2)->isSnippet());
    // Searching with the line break finds the second "obj.", because the first is followed by
    // "field"; adding 4 puts the caret right behind the dot. "field" must come first since it
    // followed "obj." before.
    const auto member = document->CompletionsAt(text.indexOf("obj.\n") + 4);
    ASSERT_FALSE(textsOf(member).isEmpty());
    EXPECT_EQ(textsOf(member).front(), "field");
}

TEST(MarkRules, SelectorsFollowTheTokensAndPatternsMustCoverTheWord)
{
    SchemeFolders folders;
    folders.writeGrammarScheme("M", "source.t", Grammar);
    folders.writeFile("M", "M.mark", R"m({"marks": [{"match": "[a-z]+", "scope": "comment"}]})m");
    Lang::Language* language = folders.loaded("M");
    ASSERT_TRUE(language);
    ASSERT_EQ(language->wordHighlightRules.size(), 1u);
    const auto& rule = language->wordHighlightRules.front();

    // The offsets used below are 3 to 6 for "abc" and 7 to 11 for "abc1"; "def" lies outside the
    // comment.
    const QByteArray text = "/* abc abc1 */ def";
    auto document = openIn(language, text);
    ASSERT_TRUE(document->lexer);
    EXPECT_TRUE(rule.selects(document->StyleAt(text.indexOf("abc"))));
    EXPECT_FALSE(rule.selects(document->StyleAt(text.indexOf("def"))));

    // The engine takes a word when the pattern, matched at its start, ends at its end.
    auto covers = [&](int64_t start, int64_t end) {
        // The match end belongs to the search just made, so the search has to stand on the left of
        // the "&&".
        return document->SearchRegex(document->Length(), start, end, rule.regex) == start
            && document->RegexMatchEnd() == end;
    };
    const int64_t word = text.indexOf("abc1");
    EXPECT_TRUE(covers(3, 6));
    // The pattern [a-z]+ matches from 7 but stops at 10, before the digit, while the word ends at
    // 11.
    EXPECT_FALSE(covers(word, word + 4)) << "a pattern matching part of the word does not qualify it";
}
