/*
 * Checks what the loaders for completion rules, mark rules and snippets keep, drop and renumber
 * when they read a file. Each test writes JSON texts through a small helper that returns a path,
 * passes that path to a load method and inspects the resulting objects. No document is opened, so
 * scopes are examined only as stored selectors or with style 0. The last test loads the files of
 * the shipped schemes instead.
 */
#include "lang/CompleteRules.h"
#include "lang/Language.h"
#include "lang/ScopeSelector.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Owns a temporary directory that is deleted together with the object, so it has to live until the
// last of its files has been loaded.
class RuleFile
{
public:
    QString write(const QByteArray& text)
    {
        // The counter gives each text a file of its own, "rules1", "rules2" and so on, so a later
        // write does not change a path handed out before.
        const QString path = dir.filePath(QStringLiteral("rules%1").arg(++count));
        // The file is local: its destructor flushes and closes it before the caller can use the
        // returned path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return path;
    }

private:
    QTemporaryDir dir;
    int count = 0;
};

// Joins the texts of all lists of a region in list order, so a test can compare them without
// knowing which list gave which text.
std::vector<QByteArray> textsOf(const Lang::CompleteRegion& region)
{
    std::vector<QByteArray> texts;
    for (const Lang::WordList* list : region.lists)
        texts.insert(texts.end(), list->texts.begin(), list->texts.end());
    return texts;
}

} // namespace

TEST(CompleteRules, ReadsRegionsListsAndTriggers)
{
    RuleFile files;
    // Valid and faulty entries are mixed on purpose: "kw" is defined twice, "none" is empty, and
    // "(" is a pattern that does not compile. Of the three includes besides "#kw", one names the
    // dropped list, one lacks the "#" and one names no list at all.
    const QString path = files.write(R"j({
      "repository": [
        {"name": "kw", "texts": ["if", "else"]},
        {"name": "none", "texts": []},
        {"name": "kw", "texts": ["shadowed"]},
        {"texts": ["call"], "append": "()", "prepend": "::"}
      ],
      "regions": [
        {"triggers": [{"match": "\\w+"}], "repository": [{"include": "#kw"}, {"include": "#none"},
                                                        {"include": "kw"}, {"include": "#missing"}]},
        {"match": "(", "repository": [{"texts": ["dropped"]}]},
        {"match": "\\w+", "scope": ["source", "meta"], "pull": false, "icon": "word",
         "repository": [{"name": "own", "texts": ["x"]}],
         "triggers": [{"match": ""}, {"match": "(?<trigger>\\.)\\w*", "scope": "source"}, {"match": "("}]},
        {"repository": [{"include": "#own"}]}
      ]})j");
    const auto complete = Lang::Complete::load(path);
    ASSERT_TRUE(complete);
    ASSERT_EQ(complete->regions.size(), 3u) << "a region whose pattern fails is dropped and not counted";
    // Regions without a pattern are counted too: only one of these three has a "match".
    EXPECT_EQ(complete->wordRuleCount(), 3);

    const Lang::CompleteRegion& first = *complete->regions[0];
    EXPECT_FALSE(first.pattern) << "no match: lists and triggers only";
    EXPECT_EQ(textsOf(first), (std::vector<QByteArray>{"if", "else"}))
        << "an empty list is dropped, a taken name stays with the first list, only \"#name\" includes";
    EXPECT_TRUE(first.pulls() && first.pushes());

    const Lang::CompleteRegion& second = *complete->regions[1];
    EXPECT_EQ(second.index(), 1);
    EXPECT_TRUE(second.pattern);
    EXPECT_FALSE(second.pulls());
    EXPECT_TRUE(second.pushes());
    EXPECT_EQ(second.icon, "word");
    // The selectors run parallel to the regions, with null for a region without a scope. A scope
    // given as an array is joined with commas.
    ASSERT_TRUE(complete->regionSelectors[1]);
    EXPECT_EQ(complete->regionSelectors[1]->text, "source,meta");
    EXPECT_FALSE(complete->regionSelectors[0]);
    EXPECT_EQ(textsOf(*complete->regions[2]), (std::vector<QByteArray>{"x"})) << "lists of earlier regions are found";

    ASSERT_EQ(complete->triggers.size(), 2u) << "empty and failing trigger patterns are dropped";
    EXPECT_EQ(complete->triggers[0]->index(), 0);
    EXPECT_EQ(complete->triggers[0]->region(), 0);
    // Indices count what was kept. This trigger is the second of three in the third region of the
    // file, yet it has index 1 and region 1, because the region before it and the trigger before
    // it were dropped.
    EXPECT_EQ(complete->triggers[1]->index(), 1);
    EXPECT_EQ(complete->triggers[1]->region(), 1);
    EXPECT_FALSE(complete->triggerSelectors[0]);
    ASSERT_TRUE(complete->triggerSelectors[1]);

    const auto& lists = complete->wordLists;
    // The four lists are the first "kw", the second "kw", the "call" list and "own". The second
    // "kw" is still stored although its name leads to the first, which is why "call" has index 2.
    ASSERT_EQ(lists.size(), 4u) << "a dropped region reads no lists";
    EXPECT_EQ(lists[2]->prepend, "::");
    EXPECT_EQ(lists[2]->append, "()");
    EXPECT_TRUE(lists[2]->name.startsWith('^')) << "an unnamed list gets a generated name";
}

TEST(CompleteRules, StopsAtTheRegionAndTriggerLimits)
{
    RuleFile files;
    QByteArray regions;
    // 520 regions with two triggers each make 1040 triggers. The numbers must stay above both
    // limits, or the test would no longer reach them.
    for (int i = 0; i < 520; ++i)
        regions += QByteArray(i ? "," : "") + R"j({"match": "a", "triggers": [{"match": "a"}, {"match": "b"}]})j";
    const auto complete = Lang::Complete::load(files.write("{\"regions\": [" + regions + "]}"));
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->regions.size(), size_t(Lang::Complete::MaxRegions));
    EXPECT_EQ(complete->triggers.size(), size_t(Lang::Complete::MaxTriggers));
    // Triggers are taken region by region, two from each, so the limit is reached at region 255
    // and later regions get none.
    EXPECT_EQ(complete->triggers.back()->region(), 255);
}

TEST(CompleteRules, UnreadableFilesLeaveThePartAbsent)
{
    RuleFile files;
    Lang::Language language;
    // The same language object is used for each failing load and for the good one at the end, so a
    // failure must not leave anything behind that gets in the way of a later load.
    for (const QByteArray& text : {QByteArray("{"), QByteArray("not json")}) {
        const QString path = files.write(text);
        EXPECT_FALSE(language.loadComplete(path));
        EXPECT_FALSE(language.loadMark(path));
        EXPECT_FALSE(language.loadSnippet(path));
    }
    // The appended word turns the path of an existing file into one that does not exist, so this
    // checks a file that cannot be opened rather than one that cannot be parsed.
    EXPECT_FALSE(language.loadComplete(files.write("{}") + "missing"));
    EXPECT_FALSE(language.complete);
    // The backslash is escaped twice, once for C++ and once for JSON, so the pattern that arrives
    // is \w+.
    const QString good = files.write("{\"regions\": [{\"match\": \"\\\\w+\"}]}");
    EXPECT_TRUE(language.loadComplete(good));
    ASSERT_TRUE(language.complete);
    EXPECT_EQ(language.complete->wordRuleCount(), 1);
}

TEST(MarkRules, ReadsTheSwitchAndTheMarks)
{
    RuleFile files;
    Lang::Language language;
    ASSERT_TRUE(language.loadMark(files.write(R"j({"autoMark": false})j")));
    EXPECT_FALSE(language.flags & Lang::Language::AutoMark);
    EXPECT_TRUE(language.wordHighlightRules.empty()) << "every word stays eligible";

    ASSERT_TRUE(language.loadMark(files.write(R"j({"marks": [{"match": ""}, {"match": "("}, {"match": "\\w+"},
                                                            {"match": "[a-z]+", "scope": "comment"}]})j")));
    // This file does not mention the switch, and the flag is on again although the file before
    // turned it off: a load starts from the default and not from the previous state.
    EXPECT_TRUE(language.flags & Lang::Language::AutoMark);
    ASSERT_EQ(language.wordHighlightRules.size(), 2u) << "empty and failing patterns are dropped";
    EXPECT_TRUE(language.wordHighlightRules[0].regex);
    EXPECT_TRUE(language.wordHighlightRules[0].selects(0));
    EXPECT_TRUE(language.wordHighlightRules[1].selects(0)) << "without a grammar the scope cannot exclude";
}

TEST(SnippetFiles, ReadsTheSnippetsInOrder)
{
    RuleFile files;
    Lang::Language language;
    ASSERT_TRUE(language.loadSnippet(files.write(R"j([
        {"trigger": "for", "template": ["for (", null, "$1) {\n", "}"], "name": "loop", "scope": ["source", "meta"]},
        {"template": "no trigger"},
        {"trigger": "empty", "template": ""},
        {"trigger": "empty2", "template": []},
        {"trigger": "if", "template": "if ($1)"},
        {"trigger": "num", "template": 42, "scope": "comment"}
    ])j")));
    const SnippetList& list = language.snippets;
    // Dropped are the entry without a trigger, the one with an empty template and the one with an
    // empty array. "for", "if" and "num" remain in file order.
    ASSERT_EQ(list.snippets.size(), 3u);
    EXPECT_EQ(list.snippets[0].trigger, "for");
    EXPECT_EQ(list.snippets[0].snippetTemplate, "for ($1) {\n}") << "an array is joined, null counts as empty";
    EXPECT_EQ(list.snippets[0].name, "loop");
    EXPECT_EQ(list.snippets[1].trigger, "if");
    // A snippet without a scope has -1 instead of an index into selectors, so the value must be
    // tested before it is used as one.
    EXPECT_EQ(list.snippets[1].selector, -1);
    EXPECT_EQ(list.snippets[2].snippetTemplate, "42") << "other values are read as text";
    // Three snippets share two selectors: "for" has 0, "if" has none and "num" has 1.
    ASSERT_EQ(list.selectors.size(), 2u);
    EXPECT_EQ(list.snippets[0].selector, 0);
    EXPECT_EQ(list.snippets[2].selector, 1) << "selector indices stay consecutive over dropped snippets";
    EXPECT_EQ(list.selectors[0]->text, "source,meta");

    // An empty array is a valid file: the load succeeds and leaves no snippets, unlike the
    // unreadable files above.
    ASSERT_TRUE(language.loadSnippet(files.write("[]")));
    EXPECT_TRUE(language.snippets.snippets.empty()) << "a new file replaces the old list";
}

TEST(CompleteRules, ShippedSchemesCarryCompletionMarkAndSnippetFiles)
{
    for (const char* folder : {"Cpp", "JavaScript", "CSS", "HTML", "Python"}) {
        // The one argument replaces both markers, as in "Cpp/Cpp", so each shipped folder and the
        // files in it must have the same base name.
        const QString base = QCoreApplication::applicationDirPath() + QStringLiteral("/Editor/Schemes/%1/%1").arg(folder);
        Lang::Language language;
        ASSERT_TRUE(language.loadComplete(base + ".complete")) << folder;
        ASSERT_TRUE(language.complete);
        EXPECT_GE(language.complete->wordRuleCount(), 1) << folder;
        EXPECT_TRUE(language.loadMark(base + ".mark")) << folder;
        EXPECT_FALSE(language.wordHighlightRules.empty()) << folder;
        EXPECT_TRUE(language.loadSnippet(base + ".snippet")) << folder;
        EXPECT_GE(language.snippets.snippets.size(), 2u) << folder;
    }
}
