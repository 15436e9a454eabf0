/*
 * Checks how the editor kit's configuration turns scheme folders into languages, and how it stores
 * the kit's history. Tests that need schemes write the files into a SchemeFolders profile first
 * and load the configuration afterwards, because the folders are read once. Loading fills each
 * language from its scheme file but leaves its grammars unread until loadSchemeParts is called.
 * Lookups by name and by file name then work on the resulting list, whose order follows the folder
 * names.
 */
#include "SchemeFolders.h"

#include "lang/Lexer.h"
#include "support/QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Keeps the order of the configuration's list, so comparing the result checks the order as well as
// the contents.
QList<QByteArray> namesOf(const CEditorConfig& config)
{
    QList<QByteArray> names;
    for (const Lang::Language* language : config.languages())
        names << language->name;
    return names;
}

TEST(CEditorConfig, ListsSchemeFoldersInCaseInsensitiveOrderAndSkipsUnreadableOnes)
{
    SchemeFolders folders;
    // The folders are written out of alphabetical order, so the expected list cannot simply follow
    // the order of creation.
    folders.writeScheme("beta", R"({"Language": "Beta"})");
    folders.writeScheme("Alpha", R"({"Language": "Alpha"})");
    folders.writeScheme("gamma", R"({"Language": "Gamma"})");
    // This text does not parse at all, while the "null" of the next folder is valid JSON but holds
    // no object. Both are left out without stopping the load.
    folders.writeScheme("broken", "{ not json");
    folders.writeScheme("Empty", "null");
    // A folder whose scheme file is named differently is not a scheme.
    folders.writeFile("delta", "Delta.scheme", R"({"Language": "Delta"})");
    // A folder whose name starts with a dot is passed over although its scheme file is valid.
    folders.writeScheme(".hidden", R"({"Language": "Hidden"})");

    CEditorConfig& config = folders.load();
    EXPECT_EQ(config.kitName(), QStringLiteral("Editor"));
    EXPECT_TRUE(config.isLoaded());
    EXPECT_EQ(namesOf(config), (QList<QByteArray>{"Alpha", "Beta", "Gamma"}));
    // Read once: a second call lists nothing twice.
    EXPECT_TRUE(config.loadKitData());
    EXPECT_EQ(config.languages().size(), 3);
    EXPECT_EQ(config.languages().at(0)->directory, QDir(folders.profile.path("Editor/Schemes/Alpha")).absolutePath().toUtf8());
    EXPECT_EQ(config.sharedConfig().value("selectionBehaviorOnRemove"), QVariant(0));
}

TEST(CEditorConfig, FindsByExactNameAndTheFirstFolderWinsADuplicate)
{
    SchemeFolders folders;
    // "b-second" is written first but sorts after "a-first", so it is the folder's name that
    // decides which description is found.
    folders.writeScheme("b-second", R"({"Language": "Same", "Description": "second"})");
    folders.writeScheme("a-first", R"({"Language": "Same", "Description": "first"})");
    folders.writeScheme("grep", R"({"Language": "::grep"})");
    folders.writeScheme("unicode", R"({"Language": "Ünïcode"})");
    CEditorConfig& config = folders.load();

    // A duplicate stays in the list, which makes four; only the lookup by name prefers the first.
    EXPECT_EQ(config.languages().size(), 4);
    ASSERT_NE(config.findLanguage("Same"), nullptr);
    EXPECT_EQ(config.findLanguage("Same")->description, "first");
    EXPECT_NE(config.findLanguage("::grep"), nullptr);
    EXPECT_NE(config.findLanguage(QStringLiteral("Ünïcode")), nullptr);
    // The lookup neither folds case nor trims blanks, and an empty name finds nothing.
    EXPECT_EQ(config.findLanguage("same"), nullptr);
    EXPECT_EQ(config.findLanguage("Same "), nullptr);
    EXPECT_EQ(config.findLanguage(""), nullptr);
}

TEST(CEditorConfig, ReadsEveryKeyOfTheSchemeFile)
{
    SchemeFolders folders;
    // Sets the keys to values that differ from what a scheme without them gets, including blanks
    // around the line pattern and a negative number, so that conversions show up below.
    folders.writeScheme("full", R"J({
        "Language": "Full", "Catalog": "Family", "Abbreviation": "F", "Description": "text",
        "FileMatcher": "*.FUL; Makefile", "LineMatcher": "  ^#!.*full  ",
        "CodecMatcher": "coding[:=]\\s*(?<codec>[-\\w.]+)", "CaseSensitive": false,
        "LineContinuation": "\\", "lexer": "source.full",
        "Comment": {"SingleLine": "//", "MultiLines": {"Start": "/*", "Middle": "*", "End": "*/"}},
        "text.tabSize": 8, "text.indentSize": 0, "text.useTabPosition": 1, "text.useTabStop": -7
    })J");
    // Covers empty and odd values: an empty comment object, an empty continuation, a pattern of
    // blanks only, a fraction and a boolean where whole numbers are expected.
    folders.writeScheme("plain", R"({"Language": "Plain", "Comment": {"MultiLines": {}},
        "LineContinuation": "", "LineMatcher": "   ", "text.indentSize": 2.9, "text.tabSize": true})");
    folders.writeScheme("long", R"({"Language": "Long", "LineContinuation": "ab", "CaseSensitive": 0})");
    CEditorConfig& config = folders.load();

    const Lang::Language* full = config.findLanguage("Full");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->catalog, "Family");
    EXPECT_EQ(full->abbreviation, "F");
    // The patterns are stored in lower case, in line with file lookups that ignore case.
    EXPECT_EQ(full->fileMatcher, "*.ful; makefile");
    ASSERT_TRUE(full->lineMatcher);
    // The blanks around the pattern are trimmed; with them, the "^" would come after two spaces
    // and match nothing useful.
    EXPECT_EQ(full->lineMatcher->pattern(), QStringLiteral("^#!.*full"));
    EXPECT_TRUE(full->lineMatcher->patternOptions() & QRegularExpression::MultilineOption);
    ASSERT_TRUE(full->codecMatcher);
    EXPECT_EQ(full->codecMatcher->match("# coding: latin-1").captured("codec"), QStringLiteral("latin-1"));
    EXPECT_FALSE(full->caseSensitive);
    EXPECT_EQ(full->lineContinuation, '\\');
    EXPECT_EQ(full->lexerName, "source.full");
    EXPECT_EQ(full->commentLine, "//");
    EXPECT_EQ(full->commentStart, "/*");
    EXPECT_EQ(full->commentMiddle, "*");
    EXPECT_EQ(full->commentEnd, "*/");
    EXPECT_EQ(full->tabSize, 8);
    EXPECT_EQ(full->indentSize, 0); // follows the tab size, not "unset"
    EXPECT_EQ(full->useTabPosition, 1);
    // A negative number is reduced to -1, the value that a missing key also gives, as the Plain
    // scheme shows for useTabPosition.
    EXPECT_EQ(full->useTabStop, -1);
    EXPECT_EQ(full->flags, Lang::Language::AutoMark);
    ASSERT_EQ(full->includedLanguages.size(), 1u);
    // A language's list of included languages starts out with the language itself.
    EXPECT_EQ(full->includedLanguages[0], full);
    // This is the address of the configuration's own list, not of a copy, so the language depends
    // on the configuration staying alive.
    EXPECT_EQ(full->catalogue, &config.languages());
    EXPECT_FALSE(full->partsLoaded);

    const Lang::Language* plain = config.findLanguage("Plain");
    ASSERT_NE(plain, nullptr);
    // Without a "Catalog" key the language's own name is used.
    EXPECT_EQ(plain->catalog, "Plain");
    EXPECT_TRUE(plain->caseSensitive);
    EXPECT_EQ(plain->lineContinuation, 0);
    // A pattern that is empty after trimming gives no matcher at all, rather than one that matches
    // every line.
    EXPECT_FALSE(plain->lineMatcher);
    EXPECT_FALSE(plain->codecMatcher);
    EXPECT_TRUE(plain->commentStart.isEmpty() && plain->commentEnd.isEmpty());
    // Fractions are cut, not rounded, so 2.9 gives 2, and true counts as 1.
    EXPECT_EQ(plain->indentSize, 2);
    EXPECT_EQ(plain->tabSize, 1);
    EXPECT_EQ(plain->useTabPosition, -1);

    const Lang::Language* longer = config.findLanguage("Long");
    ASSERT_NE(longer, nullptr);
    // Only the first character of a longer text is kept, so "ab" gives 'a'. The number 0 counts as
    // false for "CaseSensitive".
    EXPECT_EQ(longer->lineContinuation, 'a');
    EXPECT_FALSE(longer->caseSensitive);
}

TEST(CEditorConfig, SkipsASchemeWhoseKeysCannotBeConverted)
{
    SchemeFolders folders;
    // An object cannot become a name, so this folder is dropped, while the one beside it still
    // loads.
    folders.writeScheme("bad", R"({"Language": {"nested": 1}})");
    folders.writeScheme("good", R"({"Language": "Good"})");
    CEditorConfig& config = folders.load();
    EXPECT_EQ(namesOf(config), (QList<QByteArray>{"Good"}));
}

TEST(CEditorConfig, FindsTheLanguageOfAFileNameByItsFirstMatchingPattern)
{
    SchemeFolders folders;
    // A leading "-" excludes: a.h meets "-a.h" first and is refused here, so the search moves on
    // to AnyH. The name b.h passes that pattern and matches "*.h". The blanks around the patterns
    // do not count.
    folders.writeScheme("a-header", R"({"Language": "Header", "FileMatcher": " -a.h ; *.h "})");
    folders.writeScheme("b-any", R"({"Language": "AnyH", "FileMatcher": "*.h;*.HPP"})");
    // The empty patterns before "Makefile" match nothing, not even the empty file name. A pattern
    // has to cover the whole name, so Makefile.am finds no language.
    folders.writeScheme("c-make", R"({"Language": "Make", "FileMatcher": ";;Makefile;GNUmakefile"})");
    CEditorConfig& config = folders.load();

    const struct {
        const char* file;
        const char* language; // null: none
    } cases[] = {
        {"b.h", "Header"},  {"B.H", "Header"},     {"a.h", "AnyH"}, {"x.hpp", "AnyH"},
        {"makefile", "Make"}, {"Makefile.am", nullptr}, {"", nullptr}, {"x.c", nullptr},
    };
    for (const auto& c : cases) {
        const Lang::Language* found = config.findLanguageForFile(QString::fromUtf8(c.file));
        EXPECT_EQ(found ? found->name : QByteArray("(none)"), QByteArray(c.language ? c.language : "(none)")) << c.file;
    }
}

TEST(CEditorConfig, LoadsPartsOnceEvenFromTwoThreads)
{
    SchemeFolders folders;
    folders.writeGrammarScheme("one", "source.one", R"({"scopeName": "source.one", "patterns": [{"match": "a", "name": "x"}]})");
    // Grammars are listed case-insensitively; part files are spelled like their folder.
    folders.writeFile("one", "Extra.LEXER", R"({"scopeName": "source.extra", "patterns": []})");
    folders.writeFile("one", "notes.txt", "not a grammar");
    CEditorConfig& config = folders.load();
    Lang::Language* one = config.findLanguage("one");
    ASSERT_NE(one, nullptr);
    // No grammar has been read yet, so there is no main lexer before loadSchemeParts runs.
    EXPECT_EQ(one->lexer(), nullptr);

    // Both threads ask for the same language at once and both must get true. If each of them read
    // the files, the two grammars would be listed more than once.
    std::thread other([one] { EXPECT_TRUE(loadSchemeParts(one)); });
    EXPECT_TRUE(loadSchemeParts(one));
    other.join();
    EXPECT_TRUE(one->partsLoaded);
    ASSERT_EQ(one->lexers().size(), 2u);
    EXPECT_EQ(one->lexers()[0]->scopeName(), "source.extra");
    EXPECT_EQ(one->lexers()[1]->scopeName(), "source.one");
    ASSERT_NE(one->lexer(), nullptr);
    // The main lexer is chosen by its scope name, not by its place: the extra grammar comes first
    // in the list but is not taken.
    EXPECT_EQ(one->lexer()->scopeName(), "source.one");
    EXPECT_EQ(one->lexerEntryCount(), 2);
    // Changed files are not read again.
    folders.writeFile("one", "more.lexer", R"({"scopeName": "source.more", "patterns": []})");
    EXPECT_TRUE(loadSchemeParts(one));
    EXPECT_EQ(one->lexers().size(), 2u);
    // A null language is accepted and reported as a failure.
    EXPECT_FALSE(loadSchemeParts(nullptr));
}

TEST(CEditorConfig, ASchemeWithoutItsMainGrammarHasNoLexer)
{
    SchemeFolders folders;
    folders.writeScheme("nolexer", R"({"Language": "NoLexer", "lexer": "source.missing"})");
    folders.writeFile("nolexer", "other.lexer", R"({"scopeName": "source.other", "patterns": []})");
    Lang::Language* language = folders.loaded("NoLexer");
    ASSERT_NE(language, nullptr);
    // Loading counts as done even though no grammar has the scope the scheme names. The other
    // grammar is kept in the list but does not take the main one's place.
    EXPECT_TRUE(language->partsLoaded);
    EXPECT_EQ(language->lexers().size(), 1u);
    EXPECT_EQ(language->lexer(), nullptr);
    EXPECT_EQ(language->lexerEntryCount(), 0);
}

TEST(CEditorConfig, KeepsTheKitHistoryInTheProfile)
{
    SchemeFolders folders;
    folders.profile.load();
    CEditorConfig& config = folders.load();
    EXPECT_EQ(config.kitProfilePath("/reopen.history"),
              folders.profile.profilePath("Editor/reopen.history"));
    // Nothing has been saved in this profile yet, so there is no history to load.
    EXPECT_FALSE(config.loadHistory());
    config.history()["find"].data = QStringList{"a.txt"};
    ASSERT_TRUE(config.saveHistory());

    // A second object shares no memory with the first, so what it finds must have come from the
    // file.
    CEditorConfig again;
    EXPECT_TRUE(again.loadHistory());
    EXPECT_EQ(again.history().value("find").data.toStringList(), QStringList{"a.txt"});
    EXPECT_TRUE(again.confirm("?"));

    // A file of another format opens but leaves the map as it was; one cut short empties it.
    // Either way "recent" holds at most 999 entries afterwards.
    const QString path = config.kitProfilePath("/reopen.history");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    // The first case starts with bytes that are not the saved format's; the second is a real file
    // without its last three bytes. Each is paired with the keys expected after loading.
    const QList<QPair<QByteArray, QList<QByteArray>>> cases = {
        {QByteArray("\x01\x02\x03\x04rest"), {"kept", "recent"}},
        {saved.left(saved.size() - 3), {"recent"}},
    };
    for (const auto& [damaged, keys] : cases) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        CEditorConfig reader;
        // Set before loading, this entry shows whether the load left the map alone or emptied it.
        reader.history()["kept"].data = 1;
        EXPECT_TRUE(reader.loadHistory());
        EXPECT_EQ(reader.history().keys(), keys);
        EXPECT_EQ(reader.history().value("recent").limit, 999);
    }
}

} // namespace
