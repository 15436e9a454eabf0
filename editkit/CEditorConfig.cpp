/*
 * Builds the editor's list of languages from JSON scheme files and finds the one that fits a
 * language name or a file name. The first instance() call makes the object and runs loadKitData,
 * which reads the scheme folders one by one; readSchemeFolder fills a record for each through
 * readScheme. The conversions throw on a value of the wrong type, which drops that scheme alone
 * and lets the others load. Both lookups walk m_languages in order, so where two schemes claim the
 * same file, the one appended earlier wins.
 */
#include "editkit/CEditorConfig.h"

#include "base/JsonFile.h"
#include "lang/Language.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <json/value.h>

#include <cstdlib>

namespace {

// String members read with the JSON library's conversion: numbers and booleans give their
// text, null (absent) gives the empty text. Values it cannot convert (objects, arrays) throw.
QByteArray textOf(const Json::Value& object, const char* key)
{
    return QByteArray::fromStdString(object[key].asString());
}

// Absent and null both give -1, the "not set" value. Text is not converted even when it holds
// digits: "4" in quotes throws and so drops the whole scheme.
int32_t intOf(const Json::Value& object, const char* key)
{
    const Json::Value& value = object[key];
    return value.isNull() ? -1 : value.asInt();
}

// A trimmed, non-empty pattern compiled with the multiline option; null otherwise.
std::unique_ptr<QRegularExpression> matcherOf(const Json::Value& object, const char* key)
{
    // Null means that the scheme gives no pattern. A pattern with a syntax error still gives an
    // object, whose isValid() is false.
    const QString text = QString::fromUtf8(textOf(object, key)).trimmed();
    if (text.isEmpty())
        return nullptr;
    return std::make_unique<QRegularExpression>(text, QRegularExpression::MultilineOption);
}

// Touches only the bytes A to Z, so UTF-8 sequences, whose bytes all lie above them, stay whole
// and the result does not depend on the locale.
QByteArray lowerAscii(QByteArray text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// May throw halfway and leave the record partly filled, so the caller must discard it then.
void readScheme(const Json::Value& root, Lang::Language& language)
{
    language.name = textOf(root, "Language");
    // Only an absent key falls back on the name, which must be read first; a "Catalog" that is
    // present but empty stays empty.
    language.catalog = root.isMember("Catalog") ? textOf(root, "Catalog") : language.name;
    language.abbreviation = textOf(root, "Abbreviation");
    language.description = textOf(root, "Description");
    language.fileMatcher = lowerAscii(textOf(root, "FileMatcher"));
    language.lineMatcher = matcherOf(root, "LineMatcher");
    language.codecMatcher = matcherOf(root, "CodecMatcher");
    const Json::Value& caseSensitive = root["CaseSensitive"];
    language.caseSensitive = caseSensitive.isNull() ? true : caseSensitive.asBool();
    const QByteArray continuation = textOf(root, "LineContinuation");
    language.lineContinuation = continuation.isEmpty() ? 0 : continuation.at(0);
    const Json::Value& comment = root["Comment"];
    // The type is tested before a key is looked up, because the JSON library refuses a key on text
    // or a number. A "Comment" of another type thus counts as no comment settings instead of
    // dropping the scheme.
    if (comment.isObject()) {
        language.commentLine = textOf(comment, "SingleLine");
        const Json::Value& block = comment["MultiLines"];
        if (block.isObject() && block.size() > 0) {
            language.commentStart = textOf(block, "Start");
            language.commentMiddle = textOf(block, "Middle");
            language.commentEnd = textOf(block, "End");
        }
    }
    language.lexerName = textOf(root, "lexer");
    // The dot is part of the key: these are members of the top object, not of a nested "text"
    // object.
    language.tabSize = intOf(root, "text.tabSize");
    language.indentSize = intOf(root, "text.indentSize");
    language.useTabPosition = intOf(root, "text.useTabPosition");
    language.useTabStop = intOf(root, "text.useTabStop");
    // Any negative value means "not set".
    for (int32_t* setting : {&language.tabSize, &language.indentSize, &language.useTabPosition, &language.useTabStop})
        if (*setting < 0)
            *setting = -1;
}

// Whether the Unix wildcard pattern matches the whole of name, ignoring case.
bool wildcardMatches(const QString& pattern, const QString& name)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(QRegularExpression::wildcardToRegularExpression(pattern)),
                                        QRegularExpression::CaseInsensitiveOption);
    return expression.isValid() && expression.match(name).hasMatch();
}

// 1 selected, -1 excluded, 0 no part matched.
int fileMatcherDecision(const QByteArray& matcher, const QString& fileName)
{
    // The first part that matches decides, so order matters. For "test.cpp", "-test.*;*.cpp" gives
    // -1, while "*.cpp;-test.*" gives 1 and never reaches the exclusion.
    for (const QByteArray& part : matcher.split(';')) {
        QString pattern = QString::fromUtf8(part).trimmed();
        if (pattern.isEmpty())
            continue;
        const bool exclusion = pattern.startsWith(QLatin1Char('-'));
        if (exclusion)
            pattern = pattern.mid(1).trimmed();
        if (!pattern.isEmpty() && wildcardMatches(pattern, fileName))
            return exclusion ? -1 : 1;
    }
    return 0;
}

// -1 once made, -2 once destroyed at exit: a request after that makes nothing again.
int g_lifeMarker = 0;
CEditorConfig* g_instance = nullptr;

// The marker becomes -2, not 0, so that instance() answers null from then on instead of making a
// second object during exit.
void destroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
    g_lifeMarker = -2;
}

} // namespace

CEditorConfig::CEditorConfig()
    : CKitConfig(QStringLiteral("Editor"))
{
    sharedConfig().setValue("selectionBehaviorOnRemove", 0);
}

// Ends the life of every record in m_languages, and with it all pointers the lookups gave out.
CEditorConfig::~CEditorConfig()
{
    qDeleteAll(m_languages);
    m_languages.clear();
}

QString CEditorConfig::kitName() const { return QStringLiteral("Editor"); }

bool CEditorConfig::loadKitData()
{
    if (!m_loaded) {
        // Set before the reading, so a nested call does not append the schemes twice. A scheme
        // folder that is missing or empty also counts as loaded and is not tried again.
        m_loaded = true;
        loadSchemes();
    }
    return true;
}

bool CEditorConfig::confirm(const QString&) { return true; }

bool CEditorConfig::loadHistory() { return CKitConfig::loadHistory(); }

bool CEditorConfig::saveHistory() { return CKitConfig::saveHistory(); }

// Appends without clearing, so loadKitData's flag is what keeps a scheme from being listed twice.
void CEditorConfig::loadSchemes()
{
    // QDir lists in case-insensitive name order by default; hidden folders are left out.
    const QDir root(kitDataPath(QStringLiteral("/Schemes")));
    const QFileInfoList folders = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& folder : folders)
        parseSchemeFile(folder.absoluteFilePath(), folder.fileName());
}

bool CEditorConfig::parseSchemeFile(const QString& folderPath, const QString& folderName)
{
    return readSchemeFolder(folderPath, folderName, m_languages) != nullptr;
}

Lang::Language* CEditorConfig::readSchemeFolder(const QString& folderPath, const QString& folderName,
                                                QVector<Lang::Language*>& catalogue)
{
    Json::Value root;
    if (!readJsonFile(QStringLiteral("%1/%2.scheme").arg(folderPath, folderName), root) || root.isNull())
        return nullptr;
    // Owned here until it is complete: a throw or an early return frees it, and the catalogue
    // never holds a half-read record.
    auto language = std::make_unique<Lang::Language>();
    language->directory = folderPath.toUtf8();
    // The record keeps the vector's address, so the vector must not move or go away while the
    // record is in use.
    language->catalogue = &catalogue;
    try {
        // A scheme file is one object; keys of other types give the defaults.
        if (root.isObject())
            readScheme(root, *language);
    } catch (const std::exception&) {
        // A key holding a value the JSON library cannot convert: the scheme is not listed.
        return nullptr;
    }
    language->includedLanguages.push_back(language.get());
    catalogue.append(language.release());
    return catalogue.last();
}

Lang::Language* CEditorConfig::findLanguage(const QString& name) const
{
    const QByteArray wanted = name.toUtf8();
    for (Lang::Language* language : m_languages)
        if (language->name == wanted)
            return language;
    return nullptr;
}

Lang::Language* CEditorConfig::findLanguageForFile(const QString& fileName) const
{
    // Without this test a scheme with the pattern "*" would claim the empty name.
    if (fileName.isEmpty())
        return nullptr;
    // An exclusion only rules out its own language; the search goes on with the next one.
    for (Lang::Language* language : m_languages)
        if (fileMatcherDecision(language->fileMatcher, fileName) > 0)
            return language;
    return nullptr;
}

CEditorConfig* CEditorConfig::instance()
{
    if (g_lifeMarker == 0) {
        g_instance = new CEditorConfig;
        g_lifeMarker = -1;
        // Registered after the construction: exit handlers and static destructors run in reverse
        // order, so statics completed by then outlive the instance.
        std::atexit(destroyInstance);
        // Comes after the marker is set, so a call to instance() during the reading gets this
        // object instead of making another.
        g_instance->loadKitData();
    }
    return g_instance;
}
