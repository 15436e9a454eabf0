/*
 * Checks how the configuration finds its folders, picks a profile and merges built-in files with
 * the user's. Apart from the installed-copy test, which lays out its own XDG folders, the tests
 * work in a TestProfile: they write the files first, then load, then query options, variables,
 * tools, paths or icons. The order matters, since the files have to be there when load() reads
 * them. Built-in files go through writeGlobal, the user's through writeUser, and profiles.config
 * names the profile whose user files count.
 */
#include "services/CGlobalConfig.h"
#include "services/JsonSettings.h"
#include "services/Tools.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Starts without a profiles folder, so the folders found afterwards were made by load() or
// userPath().
TEST(GlobalConfig, FirstStartCreatesProfilesFolderAndUsesDefaultProfile)
{
    TestProfile profile;
    ASSERT_FALSE(QFileInfo::exists(profile.path("profiles")));
    CGlobalConfig* config = profile.load();
    EXPECT_TRUE(QFileInfo(profile.path("profiles")).isDir());
    EXPECT_EQ(config->profileName(), "default.v10");
    EXPECT_EQ(config->userPath("user.config"), profile.profilePath("user.config"));
    EXPECT_TRUE(QFileInfo(profile.profilePath("")).isDir());
    // A leading slash does not make the path absolute: it is still placed inside the profile, and
    // its subfolder exists afterwards.
    EXPECT_EQ(config->userPath("/Global/reopen.history"), profile.profilePath("Global/reopen.history"));
    EXPECT_TRUE(QFileInfo(profile.profilePath("Global")).isDir());
}

// The "default" entry must be usable as a plain folder name. A number is taken as its text, so 7
// becomes "7", and a comment in the file is accepted. A missing entry, an object, null, a list at
// the top level, a path that leads out of the folder or broken JSON all end in "default.v10".
TEST(GlobalConfig, ProfilesConfigChoosesTheProfile)
{
    struct Case
    {
        QByteArray profilesConfig;
        QByteArray profile;
    } cases[] = {
        {R"({ "default" : "work" })", "work"},
        {"// mine\n{ \"default\" : \"work\" }", "work"},
        {R"({ "default" : 7 })", "7"},
        {R"({ "other" : "x" })", "default.v10"},
        {R"({ "default" : { "a" : 1 } })", "default.v10"},
        {R"({ "default" : null })", "default.v10"},
        {R"([ "work" ])", "default.v10"},
        {R"({ "default" : "../outside" })", "default.v10"},
        {R"({ "default" : ".." })", "default.v10"},
        {"{ broken", "default.v10"},
    };
    for (const Case& c : cases) {
        // A new profile for each case, so no file or folder of the case before can affect the
        // choice.
        TestProfile profile;
        profile.write("profiles/profiles.config", c.profilesConfig);
        EXPECT_EQ(profile.load()->profileName(), c.profile) << c.profilesConfig.constData();
    }
}

TEST(GlobalConfig, UserFilesOfTheChosenProfileAreRead)
{
    TestProfile profile;
    profile.write("profiles/profiles.config", R"({ "default" : "work" })");
    profile.writeGlobal("velm.config", R"({ "text.tabSize" : 4 })");
    profile.writeUser("user.config", R"({ "text.tabSize" : 2 })", "work");
    profile.writeGlobal("velm.variables", R"({ "HOME" : { "value" : "'/home'" } })");
    CGlobalConfig* config = profile.load();
    // Both files set the tab size; the user's 2 wins over the built-in 4.
    EXPECT_EQ(config->option("text.tabSize").toInt(), 2);
    EXPECT_EQ(config->settings()->userPath(), profile.profilePath("user.config", "work"));
    // The inner single quotes are part of the stored value and come back unchanged.
    EXPECT_EQ(config->variables()->value("HOME").toMap().value("value").toString(), "'/home'");
}

TEST(GlobalConfig, GlobalPathNamesTheBuiltInFile)
{
    TestProfile profile;
    EXPECT_EQ(CGlobalConfig::globalPath("velm.config"), profile.path("Global/velm.config"));
    // A file name starting with "orsk." is mapped to the "velm." file, whereas "Orsk" as a theme
    // folder below keeps its name.
    EXPECT_EQ(CGlobalConfig::globalPath("orsk.keymaps"), profile.path("Global/velm.keymaps"));
    EXPECT_EQ(CGlobalConfig::globalPath("Themes/Orsk"), profile.path("Global/Themes/Orsk"));
}

TEST(GlobalConfig, KitPrefixedTextOptionsFallBackToThePlainName)
{
    TestProfile profile;
    // "tabSize" and "x" are decoys: 99 would turn up if "editor." were dropped from any name, and
    // 3 if everything up to ".text." were dropped.
    profile.writeGlobal("velm.config", R"({
        "text.tabSize" : 4,
        "tabSize" : 99,
        "editor.keyMode" : 1,
        "x" : 3
    })");
    profile.writeUser("user.config", R"({ "editor.keyMode" : null })");
    CGlobalConfig* config = profile.load();

    struct Case
    {
        const char* name;
        QVariant expected;
    } cases[] = {
        {"editor.text.tabSize", qlonglong(4)}, // falls back to "text.tabSize"
        {"editor.tabSize", "none"},            // no fallback without ".text."
        {"a.b.text.x", "none"},                // the prefix is one word only
        {"editor.keyMode", qlonglong(1)},      // a user null falls back to the built-in value
        {"text.tabSize", qlonglong(4)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config->option(c.name, "none"), c.expected) << c.name;
    // Without a fallback argument an unknown option gives an invalid QVariant.
    EXPECT_FALSE(config->option("missing").isValid());
}

// Built-in tools come before the user's, and a built-in tool loses its scheme. An entry without a
// name goes by its command, and an entry that is not an object still takes a place in the list,
// with an empty name.
TEST(GlobalConfig, ToolsLoadBuiltInFirstWithTheirSchemeCleared)
{
    TestProfile profile;
    profile.writeGlobal("velm.tools", R"([
        { "name" : "&Build", "command" : "make", "scheme" : "cpp" },
        { "command" : "ls" }
    ])");
    profile.writeUser("user.tools", R"j([ { "name" : "Lint (&L)", "command" : "lint" }, "not an object" ])j");
    CGlobalConfig config;
    // The spy records only signals emitted after it is attached, so the configuration is created
    // here and loaded afterwards.
    QSignalSpy added(config.tools(), &Tools::toolAdded);
    // The false result does not mean that nothing was loaded: the four tools are there all the
    // same.
    EXPECT_FALSE(config.load()); // there is no profiles.config
    ASSERT_EQ(config.tools()->count(), 4);
    EXPECT_EQ(added.count(), 4);
    EXPECT_EQ(added.at(0).at(0).toString(), "&Build");

    const QList<ToolPtr>& tools = config.tools()->tools();
    EXPECT_EQ(tools[0]->string("scheme"), "");
    EXPECT_EQ(tools[0]->label(), "Build");
    EXPECT_EQ(tools[1]->name(), "ls");
    // The whole "(&L)" is removed from the label, which leaves the space before it.
    EXPECT_EQ(tools[2]->label(), "Lint ");

    EXPECT_EQ(config.toolNames(QString(), QString()), (QStringList{"&Build", "ls", "Lint (&L)", ""}));
    // "B&uild" finds "&Build", so the position of the ampersand does not count in this search.
    EXPECT_EQ(config.toolNames("B&uild", QString()), QStringList{"&Build"});
    // The file gave this tool the scheme "cpp", but loading cleared it, so asking for that scheme
    // finds nothing.
    EXPECT_TRUE(config.toolNames("&Build", "cpp").isEmpty());
    EXPECT_EQ(config.findTool("&Build"), tools[0]);
    EXPECT_EQ(config.findTool("Lint (&L)"), tools[2]);
    EXPECT_EQ(config.findTool("nothing"), ToolPtr());
}

// An empty list is enough for a tool file to count as read. Valid JSON of the wrong kind, here an
// object, makes load() return false and adds no tool.
TEST(GlobalConfig, LoadSucceedsWhenProfileAndBothToolFilesAreRead)
{
    TestProfile profile;
    profile.write("profiles/profiles.config", R"({ "default" : "default.v10" })");
    profile.writeGlobal("velm.tools", "[]");
    profile.writeUser("user.tools", "[]");
    EXPECT_TRUE(CGlobalConfig().load());
    profile.writeUser("user.tools", R"({ "name" : "an object, not a list" })");
    CGlobalConfig config;
    EXPECT_FALSE(config.load());
    EXPECT_EQ(config.tools()->count(), 0);
}

// Apart from the theme name, the checks ask for content in general and not for exact entries, so
// tools or settings can be added to the shipped files without touching this test.
TEST(GlobalConfig, ShippedConfigurationLoads)
{
    TestProfile profile(true);
    CGlobalConfig* config = profile.load();
    EXPECT_EQ(config->option("application.themeGui").toString(), "Default");
    EXPECT_TRUE(config->settings()->globalRoot().toMap().size() > 0);
    EXPECT_TRUE(config->variables()->globalRoot().canConvert<QVariantMap>());
    EXPECT_GT(config->tools()->count(), 0);
}

// Equal cache keys mean that the icons share their data. The third path does not exist, so the
// icon has to come from the suffix and not from the file itself.
TEST(GlobalConfig, FilesOfOneSuffixShareOneIcon)
{
    TestProfile profile;
    profile.write("a.txt", "a");
    profile.write("b.txt", "b");
    const QIcon first = CGlobalConfig::fileIcon(profile.path("a.txt"));
    const QIcon second = CGlobalConfig::fileIcon(profile.path("b.txt"));
    const QIcon missing = CGlobalConfig::fileIcon(profile.path("never/created.txt"));
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(first.cacheKey(), missing.cacheKey());
    EXPECT_FALSE(CGlobalConfig::fileIcon(profile.folder()).isNull());
}

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    // The old value is read in the initialiser list, before the body overwrites it.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // qgetenv gives an empty array both for an unset and for an empty variable, so the separate
    // flag decides between restoring and removing it.
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used
    // below do.
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

TEST(GlobalConfig, InstalledCopyUsesTheXdgFolders)
{
    // An installed copy: no "Global" beside the executable.
    QTemporaryDir root;
    const QString xdg = root.path();
    ScopedEnvironment config("XDG_CONFIG_HOME", (xdg + "/config").toUtf8());
    ScopedEnvironment dataHome("XDG_DATA_HOME", (xdg + "/home-data").toUtf8());
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", (xdg + "/local:" + xdg + "/system").toUtf8());
    QDir().mkpath(xdg + "/bin");
    // Only the second folder of XDG_DATA_DIRS holds velmora/Global, so the search has to go past
    // home-data and local to find it.
    QDir().mkpath(xdg + "/system/velmora/Global");
    CGlobalConfig::setApplicationFolder(xdg + "/bin");

    CGlobalConfig installed;
    installed.load();
    EXPECT_EQ(CGlobalConfig::globalPath("velm.config"), xdg + "/system/velmora/Global/velm.config");
    EXPECT_EQ(installed.userPath("user.config"), xdg + "/config/velmora/profiles/default.v10/user.config");
    EXPECT_TRUE(QFileInfo(xdg + "/config/velmora/profiles/default.v10").isDir());
    // User files go below XDG_CONFIG_HOME; nothing is created beside the executable.
    EXPECT_FALSE(QFileInfo::exists(xdg + "/bin/profiles"));
    // The application folder is static and would outlast this test, while root is deleted at its
    // end. The checks above are EXPECTs, so this line is reached even when one of them fails.
    CGlobalConfig::setApplicationFolder(QString());
}

TEST(GlobalConfig, SaysWhereItLookedWhenTheBuiltInFilesAreMissing)
{
    TestProfile profile;
    profile.load();
    // The list names the folders that were searched, the one in the application folder first. It
    // is empty once the built-in files are found.
    const QStringList searched = CGlobalConfig::missingBuiltInFolders();
    ASSERT_FALSE(searched.isEmpty());
    EXPECT_EQ(searched.first(), profile.path("Global"));

    // One built-in file is enough to clear the list, and no second load() is needed, so the
    // folders are looked at again on each call.
    profile.writeGlobal("velm.actions", "{}");
    EXPECT_TRUE(CGlobalConfig::missingBuiltInFolders().isEmpty());
}
