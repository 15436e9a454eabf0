#pragma once
// One loaded grammar file: its scope name, its rules by key (registered in the process-wide
// RuleRegistry), its named pattern fragments, and the table of scope stacks the tokenizer
// labels text with. Owned by the language that lists it.

#include "base/SpinLock.h"
#include "document/Bimap.h"
#include "lang/RuleRegex.h"

#include <QByteArray>
#include <QString>

#include <boost/unordered_map.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Language;
namespace Json {
class Value;
}

namespace Lang {

class Language;
struct Rule;

class Lexer
{
public:
    Lexer(Language* owner, const QString& path);
    ~Lexer();
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // Compiles one rule object under key and returns the name its parent refers to it by: the
    // include text for an include, else the key.
    std::string compileRule(const Json::Value& object, const std::string& key);
    // The next generated key of an anonymous rule ("^1", "^2", ... for the whole process).
    static std::string nextAnonymousKey();

    const QByteArray& scopeName() const { return scope; }
    void setScopeName(const QByteArray& name) { scope = name; }
    Language* ownerLanguage() const { return owner; }
    // The including language this copy was loaded for; null for the ordinary copy.
    Language* baseLanguage() const { return base; }
    void setBaseLanguage(Language* language) { base = language; }
    // The language rules of this grammar belong to: the base language when set, else the owner.
    Language* ruleLanguage() const { return base ? base : owner; }
    bool usesBase() const { return usesBaseFlag; }
    // The file name without folder and extension.
    const QString& fileBaseName() const { return baseName; }
    RefMap& refs() { return refMap; }
    const RefMap& refs() const { return refMap; }

    // The rule registered under key, null when none; the root rule's key is the scope name.
    Rule* rule(const std::string& key) const;
    // A repository entry that only includes another: its key and the include text. The first
    // entry of a key keeps it, and a rule of the key comes before an alias.
    void addAlias(const std::string& key, const std::string& include);
    // The include text a key stands for; null when the key is no alias.
    const std::string* aliasOf(const std::string& key) const;
    Rule* rootRule() const { return rule(scope.toStdString()); }
    int ruleCount() const { return int(rulesByName.size()); }

    // Scope stacks: the registry indices of the rules active at a place, outermost first, as
    // prefix varints. Interning is safe from any thread.
    int stackIdOf(const QByteArray& stack) const { return stacks.idOf(stack); }
    QByteArray stackOf(int id) const { return stacks.value(id); }
    int stackCount() const { return stacks.count(); }
    // The rules of a value's stack, outermost first; the walk ends at an index the registry
    // does not know.
    std::vector<const Rule*> stackRules(uint32_t value) const;

    // The space-separated scope path of a value ("source.x meta.y string.z"); empty below 8.
    QByteArray scopePath(uint32_t value) const;
    // 0 no stack, 1 code, 2 comment, 3 string: the innermost language's last comment or string
    // name decides. Cached per stack id.
    uint8_t scopeKind(uint32_t value) const;
    // The language of the innermost rule of a value's stack; for a value without stack this
    // grammar's rule language.
    const ::Language* languageOf(uint32_t value) const;

private:
    Language* owner;
    Language* base = nullptr;
    bool usesBaseFlag = false;
    QString baseName;
    QByteArray scope;
    RefMap refMap;
    // Written while the grammar is loaded, on one thread; read-only afterwards.
    boost::unordered_map<std::string, Rule*> rulesByName;
    boost::unordered_map<std::string, std::string> aliases; // the same
    mutable ByteArrayBimap stacks; // locks itself
    mutable SpinLock kindLock;     // guards kinds
    mutable std::vector<uint8_t> kinds;
};

} // namespace Lang
