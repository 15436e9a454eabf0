/*
 * Checks settings kept in two JSON layers, a built-in file and a user file, and the conversions
 * between QVariant and Json::Value beneath them. A lookup asks the user layer first, then the
 * built-in one, then the caller's default. setValue alters only the user layer in memory, and
 * writeUser puts that layer on disk. The fixture tests write their files before constructing
 * JsonSettings, since the layers are loaded from the paths given to it.
 */
#include "base/JsonFile.h"
#include "services/JsonSettings.h"
#include "support/TestProfile.h"

#include <QJSEngine>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <json/value.h>

namespace {

// A built-in and a user file in a temporary folder.
class JsonSettingsTest : public ::testing::Test
{
protected:
    // Replaces the whole file, so a test may call it again for the same name. A failed ASSERT only
    // leaves this helper, not the test that called it. The file is closed on return, before any
    // settings object reads it.
    void write(const char* name, const QByteArray& text)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QString globalPath() const { return dir.filePath("velm.config"); }
    QString userPath() const { return dir.filePath("user.config"); }

    // Googletest makes a new fixture object for each test, so no test sees files left by another;
    // the folder is removed with the object.
    QTemporaryDir dir;
};

} // namespace

TEST_F(JsonSettingsTest, UserLayerWinsAndNullFallsBackToBuiltIn)
{
    write("velm.config", R"({ "a" : 1, "b" : "built-in", "c" : [1, 2] })");
    // The user file starts with a comment, which the reader must accept. Its null for "b" counts
    // as no entry, so the built-in text shows through, while "a" gives 2 and hides the built-in 1.
    write("user.config", "// the user's\n{ \"a\" : 2, \"b\" : null }");
    JsonSettings settings(globalPath(), userPath());
    EXPECT_EQ(settings.value("a"), QVariant(qlonglong(2)));
    EXPECT_EQ(settings.value("b"), QVariant(QStringLiteral("built-in")));
    EXPECT_EQ(settings.value("c"), QVariant(QVariantList{qlonglong(1), qlonglong(2)}));
    EXPECT_FALSE(settings.value("missing").isValid());
}

TEST_F(JsonSettingsTest, DefaultsComeBackConverted)
{
    JsonSettings settings(globalPath(), userPath()); // neither file exists
    // The default goes through the same conversion as stored values: the int 7 returns as a 64-bit
    // integer and a QStringList as a QVariantList. Callers thus see the same types whether or not
    // the key is set.
    const QVariant number = settings.value("n", 7);
    EXPECT_EQ(number.userType(), QMetaType::LongLong);
    EXPECT_EQ(number.toLongLong(), 7);
    const QVariant list = settings.value("l", QStringList{"x", "y"});
    EXPECT_EQ(list.userType(), QMetaType::QVariantList);
    EXPECT_EQ(list.toList(), (QVariantList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST_F(JsonSettingsTest, ValueOrNoneFallsBackToTheNoneKey)
{
    write("velm.config", R"({ "None" : "fallback", "set" : "value" })");
    JsonSettings settings(globalPath(), userPath());
    EXPECT_EQ(settings.valueOrNone("set").toString(), "value");
    // "unset" is in neither layer, so the answer is the value stored under the key "None".
    EXPECT_EQ(settings.valueOrNone("unset").toString(), "fallback");
}

TEST_F(JsonSettingsTest, BuiltInValueOrInvalidRemovesTheUserEntry)
{
    write("velm.config", R"({ "text.tabSize" : 4 })");
    write("user.config", R"({ "text.tabSize" : 8, "other" : true })");
    JsonSettings settings(globalPath(), userPath());
    // Loading a user file that differs from the built-in one is not a change; only setValue makes
    // one.
    EXPECT_FALSE(settings.isChanged());

    // 4 is the built-in value, so the user's 8 is dropped instead of being replaced by 4. The
    // lookup still gives 4, now from the built-in layer.
    settings.setValue("text.tabSize", 4);
    EXPECT_EQ(settings.userRoot().toMap(), (QVariantMap{{"other", true}}));
    EXPECT_EQ(settings.value("text.tabSize").toInt(), 4);
    EXPECT_TRUE(settings.isChanged());

    // An invalid variant removes the entry. "other" has no built-in value, so the user layer ends
    // up empty.
    settings.setValue("other", QVariant());
    EXPECT_EQ(settings.userRoot().toMap(), QVariantMap());

    // 2 differs from the built-in 4 and is therefore stored, as a 64-bit integer.
    settings.setValue("text.tabSize", 2);
    EXPECT_EQ(settings.userRoot().toMap(), (QVariantMap{{"text.tabSize", qlonglong(2)}}));
}

TEST_F(JsonSettingsTest, ChangedUserLayerIsWrittenInFileLayout)
{
    write("velm.config", R"({ "keep" : 1 })");
    JsonSettings settings(globalPath(), userPath());
    settings.setValue("keep", 1); // nothing to store: nothing changed
    EXPECT_FALSE(settings.isChanged());
    // Set in the order z, a but expected in the file as a, z: keys are written sorted. Maps take
    // one line per member with four spaces a level, the short list stays on one line, and the file
    // ends with a newline.
    settings.setValue("z.list", QVariantList{1, "two"});
    settings.setValue("a.map", QVariantMap{{"k", 1.5}});
    ASSERT_TRUE(settings.writeUser());
    EXPECT_EQ(TestProfile::read(userPath()),
              "{\n    \"a.map\" : {\n        \"k\" : 1.5\n    },\n    \"z.list\" : [ 1, \"two\" ]\n}\n");
}

TEST_F(JsonSettingsTest, ArrayRootsNeitherAnswerNorFail)
{
    write("velm.config", "[1, 2]");
    write("user.config", "[3]");
    JsonSettings settings(globalPath(), userPath());
    EXPECT_FALSE(settings.value("a").isValid());
    // An array has no keys, so lookups find nothing in it. Storing a key replaces the user's array
    // with an object holding just that key; the built-in array keeps its two elements.
    settings.setValue("a", 5);
    EXPECT_EQ(settings.value("a").toInt(), 5);
    EXPECT_EQ(settings.userRoot().toMap(), (QVariantMap{{"a", qlonglong(5)}}));
    EXPECT_EQ(settings.globalRoot().toList().size(), 2);
}

TEST_F(JsonSettingsTest, SettingAPathReloadsThatLayer)
{
    write("velm.config", R"({ "a" : 1 })");
    write("other.config", R"({ "a" : 2 })");
    JsonSettings settings(globalPath(), QString());
    EXPECT_EQ(settings.value("a").toInt(), 1);
    // The new file is read at once and takes the place of the old layer, so "a" goes from 1 to 2
    // on the same object.
    settings.setGlobalPath(dir.filePath("other.config"));
    EXPECT_EQ(settings.value("a").toInt(), 2);
    EXPECT_FALSE(settings.userRoot().isValid()); // no user path: no user layer
}

TEST(JsonConversion, VariantToJsonByType)
{
    // Pairs a variant with the JSON it must become. Json::Value equality also compares the type,
    // so 3u must give an unsigned number and -3 a signed one. The byte 0xFF must pass through
    // unchanged, and a type with no JSON form, here QSize, becomes an empty string.
    struct Case
    {
        QVariant variant;
        Json::Value json;
    } cases[] = {
        {QVariant(), Json::Value()},
        {QVariant(true), Json::Value(true)},
        {QVariant(-3), Json::Value(Json::Int64(-3))},
        {QVariant(qlonglong(1) << 40), Json::Value(Json::Int64(1) << 40)},
        {QVariant(3u), Json::Value(Json::UInt64(3))},
        {QVariant(2.5f), Json::Value(2.5)},
        {QVariant(QStringLiteral("ü")), Json::Value("\xC3\xBC")},
        {QVariant(QByteArray("raw\xff")), Json::Value("raw\xff")},
        {QVariant(QStringList{"a"}), [] {
             Json::Value v(Json::arrayValue);
             v.append("a");
             return v;
         }()},
        {QVariant(QSize(1, 2)), Json::Value("")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(variantToJson(c.variant), c.json) << c.variant.typeName();
}

TEST(JsonConversion, ScriptValuesAreConvertedThroughTheirVariant)
{
    QJSEngine engine;
    // The parentheses make the braces an object literal; without them the script would parse as a
    // block.
    const QJSValue object = engine.evaluate("({ n : 1, s : 'x', l : [true] })");
    const Json::Value json = variantToJson(QVariant::fromValue(object));
    ASSERT_TRUE(json.isObject());
    EXPECT_EQ(json["s"].asString(), "x");
    EXPECT_TRUE(json["l"][0].asBool());
}

TEST(JsonConversion, JsonToVariantRoundTrip)
{
    Json::Value json(Json::objectValue);
    json["i"] = Json::Int64(-1);
    // The largest unsigned 64-bit number does not fit a signed one, so it must arrive as
    // ULongLong; reading it as signed would lose the value.
    json["u"] = Json::UInt64(18446744073709551615ull);
    json["r"] = 0.5;
    json["s"] = "\xC3\xBC";
    json["n"] = Json::Value();
    const QVariantMap map = jsonToVariant(json).toMap();
    EXPECT_EQ(map["i"].userType(), QMetaType::LongLong);
    EXPECT_EQ(map["u"].userType(), QMetaType::ULongLong);
    EXPECT_EQ(map["u"].toULongLong(), 18446744073709551615ull);
    EXPECT_EQ(map["r"].toDouble(), 0.5);
    EXPECT_EQ(map["s"].toString(), QStringLiteral("ü"));
    // A null member keeps its key and gets an invalid value, so "present but null" can be told
    // from "absent".
    EXPECT_TRUE(map.contains("n"));
    EXPECT_FALSE(map["n"].isValid());
}

// A user file that exists but does not load is the user's to mend: it is never replaced by what
// this run made of it, and the reason is kept for the start-up report.
TEST_F(JsonSettingsTest, BrokenUserFileIsNeverWrittenBack)
{
    // Builds little-endian UTF-16 by hand: the byte-order mark, then each ASCII character followed
    // by a zero byte. The text would be valid JSON in UTF-8, so only the encoding makes it fail.
    QByteArray utf16("\xFF\xFE", 2);
    for (const char c : QByteArray("{\"text.tabSize\" : 8}")) {
        utf16.append(c);
        utf16.append('\0');
    }
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"missing comma", "{ \"text.tabSize\" : 8 \"text.wrapMode\" : 1 }"},
        {"deep nesting", QByteArray(3000, '[') + QByteArray(3000, ']')},
        {"binary bytes", QByteArray("\x00\x01\x02\xFF\xFE\x80garbage", 14)},
        {"UTF-16", utf16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("user.config", c.text);
        JsonSettings settings(globalPath(), userPath());
        EXPECT_FALSE(settings.userProblem().isEmpty());
        // Changing a setting still works in memory; it is writeUser that refuses, and the bytes on
        // disk must match what was there before.
        settings.setValue("application.themeScheme", QStringLiteral("Default"));
        EXPECT_FALSE(settings.writeUser());
        QFile file(userPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.text);
    }

    // Refused for its size, without reading it.
    {
        QFile file(userPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One byte past the limit is the smallest size that must be refused. The block closes the
        // file before the settings object looks at it.
        ASSERT_TRUE(file.resize(kMaxJsonFileSize + 1));
    }
    JsonSettings large(globalPath(), userPath());
    EXPECT_TRUE(large.userProblem().contains(QStringLiteral("larger than")));
    large.setValue("text.tabSize", 8);
    EXPECT_FALSE(large.writeUser());
    EXPECT_EQ(QFileInfo(userPath()).size(), kMaxJsonFileSize + 1);

    // A missing or empty file is simply an empty layer, written when something changes.
    for (const bool empty : {false, true}) {
        // Clears the oversized file on the first pass and the file written by the previous pass on
        // the second, so each pass starts from a missing file.
        QFile::remove(userPath());
        if (empty)
            write("user.config", "");
        JsonSettings fresh(globalPath(), userPath());
        EXPECT_TRUE(fresh.userProblem().isEmpty());
        fresh.setValue("text.tabSize", 8);
        EXPECT_TRUE(fresh.writeUser());
    }
}

TEST_F(JsonSettingsTest, SettingTheValueAlreadyThereChangesNothing)
{
    write("velm.config", R"({ "text.tabSize" : 4 })");
    write("user.config", R"({ "text.wrapMode" : 1 })");
    JsonSettings settings(globalPath(), userPath());
    settings.setValue("text.wrapMode", 1);   // the user's own value
    // The value equals what a lookup already gives, so no user entry is made and the layer stays
    // unchanged.
    settings.setValue("text.tabSize", 4);    // the built-in value, not in the user layer
    settings.setValue("text.missing", QVariant()); // nothing to remove
    EXPECT_FALSE(settings.isChanged());
    settings.setValue("text.wrapMode", 2);
    EXPECT_TRUE(settings.isChanged());
}
