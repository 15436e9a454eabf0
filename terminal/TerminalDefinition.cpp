/*
 * Loads terminal definitions from the JSON files of a folder, completes each from its chain of
 * bases and compiles its grammar. Loading takes two passes: all files are read first, so a base
 * may come later in the folder than the definition that names it, and only then is inheritance
 * resolved. Each grammar alternative is checked by itself, for its group count and the action it
 * names, before the whole list is compiled. A problem becomes a line in the error list and does
 * not stop the other files from loading.
 */
#include "terminal/TerminalDefinition.h"

#include "base/JsonFile.h"
#include "services/SuperKeymap.h"
#include "terminal/ControlFunctions.h"

#include <json/json.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>

// Must come before the include: PCRE2 uses it to select the 8-bit functions, which match the byte
// patterns used here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

// Bytes of a JSON string: each character stands for one byte (escapes such as \u009b too).
QByteArray bytesOf(const Json::Value& value)
{
    // A missing or non-string value gives an empty array, so a file without "base" simply has no
    // base.
    return value.isString() ? QString::fromStdString(value.asString()).toLatin1() : QByteArray();
}

// Checks one alternative and returns the problem as the end of a sentence, or an empty string when
// it passes. A group whose name, after aliases, starts with a capital is an action; other names
// are ignored here. The action is put to `allowed` with a lower-case first letter, so a group
// CursorUp is asked about as cursorUp.
QString checkAlternative(const QByteArray& alternative, const QHash<QByteArray, QByteArray>& aliases,
                         const std::function<bool(const QByteArray&)>& allowed)
{
    int errorCode = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_DUPNAMES permits the same group name more than once in a pattern, which would
    // otherwise fail to compile.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(alternative.constData()), PCRE2_SIZE(alternative.size()),
                                     PCRE2_DUPNAMES, &errorCode, &offset, nullptr);
    if (code == nullptr)
        return QStringLiteral("does not compile");
    uint32_t captures = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    QByteArrayList actions;
    for (const auto& entry : Pcre2::nameTable(code)) {
        const QByteArray spelt = QByteArray::fromStdString(entry.first);
        // A name without an alias stands for itself.
        const QByteArray name = aliases.value(spelt, spelt);
        if (!name.isEmpty() && name[0] >= 'A' && name[0] <= 'Z')
            actions.append(name);
    }
    // Released before the verdicts, so that none of the returns below leaks the pattern; the names
    // needed there have already been copied.
    pcre2_code_free(code);
    if (captures > 9)
        return QStringLiteral("spans more than nine groups");
    if (actions.size() != 1)
        return QStringLiteral("must name exactly one action");
    QByteArray invokable = actions.first();
    invokable[0] = char(invokable[0] - 'A' + 'a');
    if (!allowed(invokable))
        return QStringLiteral("names %1, which received data may not call").arg(QString::fromLatin1(actions.first()));
    return QString();
}

// A definition as read from its file, before inheritance. The flags tell a value that was given
// from one that was left out: an explicit false for eraseWithBackground, or an empty
// deviceAttributes array, still overrides the base.
struct RawDefinition {
    QString file;
    QByteArray base;
    TerminalDefinition definition;
    QByteArrayList grammar;
    QHash<QByteArray, QByteArray> aliases;
    bool hasGrammar = false;
    bool hasAttributes = false;
    bool hasEraseWithBackground = false;
};

// Adds the byte strings of a key table by key code. Names that do not parse to exactly one key are
// skipped without an error, and a missing table adds nothing.
void readKeys(const Json::Value& keys, QHash<int, QByteArray>& out)
{
    if (!keys.isObject())
        return;
    for (const std::string& name : keys.getMemberNames()) {
        const KeyCodes codes = keySequencePattern(QString::fromStdString(name));
        if (codes.size() == 1)
            out.insert(int(codes[0]), bytesOf(keys[name]));
    }
}

} // namespace

// Checking the alternatives one at a time lets the error name the culprit, counted from 1. The
// first failure ends the check with null; the joint compilation runs only when all have passed and
// can still fail with its own error.
TerminalGrammarRef compileCheckedGrammar(const QByteArrayList& alternatives, const QHash<QByteArray, QByteArray>& aliases,
                                         const std::function<bool(const QByteArray&)>& allowed, QString& error)
{
    for (int i = 0; i < alternatives.size(); ++i) {
        const QString problem = checkAlternative(alternatives[i], aliases, allowed);
        if (!problem.isEmpty()) {
            // Both texts go into one arg call, so a percent sign and digit inside the pattern are
            // not taken for a placeholder.
            error = QStringLiteral("alternative %1 (%2) %3").arg(i + 1).arg(QString::fromLatin1(alternatives[i]), problem);
            return nullptr;
        }
    }
    return TerminalGrammar::compile(alternatives, error, aliases);
}

QVector<TerminalDefinitionRef> loadTerminalDefinitions(const QString& folder, QStringList& errors)
{
    QMap<QByteArray, RawDefinition> raw; // by lower-case name
    QByteArrayList order;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.term")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        Json::Value root;
        QString problem;
        // An empty problem here means that the JSON was readable but its root is not an object.
        if (!readJsonFile(file.absoluteFilePath(), root, &problem) || !root.isObject()) {
            errors << QStringLiteral("%1: %2").arg(file.fileName(), problem.isEmpty() ? QStringLiteral("not a definition") : problem);
            continue;
        }
        RawDefinition entry;
        entry.file = file.fileName();
        entry.definition.name = file.completeBaseName().toLatin1();
        // Lower-cased like the map keys, so the base "VT100" finds vt100.term.
        entry.base = bytesOf(root["base"]).toLower();
        if (root["deviceAttributes"].isArray()) {
            entry.hasAttributes = true;
            for (const Json::Value& reply : root["deviceAttributes"])
                entry.definition.deviceAttributes << bytesOf(reply);
        }
        if (root["eraseWithBackground"].isBool()) {
            entry.hasEraseWithBackground = true;
            entry.definition.eraseWithBackground = root["eraseWithBackground"].asBool();
        }
        readKeys(root["keys"]["normal"], entry.definition.normalKeys);
        readKeys(root["keys"]["application"], entry.definition.applicationKeys);
        const Json::Value& aliases = root["aliases"];
        if (aliases.isObject())
            for (const std::string& name : aliases.getMemberNames())
                entry.aliases.insert(QByteArray::fromStdString(name), bytesOf(aliases[name]));
        if (root["grammar"].isArray()) {
            entry.hasGrammar = true;
            for (const Json::Value& alternative : root["grammar"])
                entry.grammar << bytesOf(alternative);
        }
        const QByteArray key = entry.definition.name.toLower();
        order << key;
        raw.insert(key, entry);
    }

    // A definition takes from its base what it does not say itself; its own alternatives come first.
    QVector<TerminalDefinitionRef> result;
    for (const QByteArray& key : order) {
        // Works on a copy, leaving the map as read, so the result does not depend on the order in
        // which definitions are completed.
        RawDefinition entry = raw.value(key);
        QByteArray base = entry.base;
        // Walks from the nearest base outwards, so a nearer value wins over a more distant one.
        // The limit of 16 steps ends the walk when bases refer to each other in a circle.
        for (int depth = 0; !base.isEmpty() && depth < 16; ++depth) {
            if (!raw.contains(base)) {
                errors << QStringLiteral("%1: unknown base %2").arg(entry.file, QString::fromLatin1(base));
                // The definition is still completed with what it has gathered so far.
                break;
            }
            const RawDefinition& parent = raw[base];
            if (!entry.hasEraseWithBackground && parent.hasEraseWithBackground) {
                entry.definition.eraseWithBackground = parent.definition.eraseWithBackground;
                // Marks the value as settled, or a more distant base would overwrite it.
                entry.hasEraseWithBackground = true;
            }
            if (!entry.hasAttributes && parent.hasAttributes) {
                entry.definition.deviceAttributes = parent.definition.deviceAttributes;
                entry.hasAttributes = true;
            }
            for (auto it = parent.definition.normalKeys.begin(); it != parent.definition.normalKeys.end(); ++it)
                if (!entry.definition.normalKeys.contains(it.key()))
                    entry.definition.normalKeys.insert(it.key(), it.value());
            for (auto it = parent.definition.applicationKeys.begin(); it != parent.definition.applicationKeys.end(); ++it)
                if (!entry.definition.applicationKeys.contains(it.key()))
                    entry.definition.applicationKeys.insert(it.key(), it.value());
            // Alternatives accumulate instead of being overridden: own ones first, then those of
            // each base in turn. Aliases are merged for the same list, so an alias redefined here
            // also applies to inherited alternatives.
            entry.grammar += parent.grammar;
            for (auto it = parent.aliases.begin(); it != parent.aliases.end(); ++it)
                if (!entry.aliases.contains(it.key()))
                    entry.aliases.insert(it.key(), it.value());
            entry.hasGrammar = entry.hasGrammar || parent.hasGrammar;
            base = parent.base;
        }
        // Guarantees at least three replies, the missing ones empty; longer lists are left as they
        // are.
        while (entry.definition.deviceAttributes.size() < 3)
            entry.definition.deviceAttributes << QByteArray();
        if (entry.hasGrammar) {
            QString error;
            entry.definition.grammar = compileCheckedGrammar(entry.grammar, entry.aliases, isTerminalControlFunction, error);
            if (!entry.definition.grammar) {
                errors << QStringLiteral("%1: %2").arg(entry.file, error);
                // Drops only this definition. Others based on it still inherit from the map and
                // are judged on their own combined grammar.
                continue;
            }
        }
        result.append(std::make_shared<const TerminalDefinition>(entry.definition));
    }
    return result;
}
