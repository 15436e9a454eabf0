// Loading a language's grammar files and resolving the includes of their rules, across
// grammars and across schemes, the first time a rule is needed.

#include "base/JsonFile.h"
#include "lang/Language.h"
#include "lang/Lexer.h"
#include "lang/Rule.h"

#include <boost/algorithm/string/predicate.hpp>

#include <json/value.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Lang {

Lexer* Language::loadLexer(const QString& path)
{
    Json::Value root;
    if (!readJsonFile(path, root) || !root.isObject())
        return nullptr;
    auto grammar = std::make_unique<Lexer>(this, path);
    grammar->refs() = readRefs(root["refs"]);
    const Json::Value& scopeName = root["scopeName"];
    const std::string scope = scopeName.isString() ? scopeName.asString() : std::string();
    grammar->setScopeName(QByteArray::fromStdString(scope));

    Json::Value rootRule(Json::objectValue);
    rootRule["name"] = scope;
    rootRule["patterns"] = root["patterns"].isArray() ? root["patterns"] : Json::Value(Json::arrayValue);
    grammar->compileRule(rootRule, scope);
    const Json::Value& repository = root["repository"];
    if (repository.isObject()) {
        // Member names come sorted; a key already taken (the scope name) keeps its first rule.
        for (const std::string& key : repository.getMemberNames()) {
            const Json::Value& entry = repository[key];
            // An entry that only includes another stands for what that include reaches.
            if (entry.isObject() && entry.isMember("include"))
                grammar->addAlias(key, grammar->compileRule(entry, key));
            else
                grammar->compileRule(entry, key);
        }
    }
    // The main grammar is resolved at once, others when the tokenizer first needs them. While the
    // scheme's folder is being read, the main grammar waits for the folder's other grammars,
    // which its includes may name (loadSchemeParts resolves it then).
    if (grammar->scopeName() == lexerName && !partsLoading) {
        if (Rule* root = grammar->rootRule())
            resolveIncludes(root);
    }
    return grammar.release();
}

void Language::resolveIncludes(Rule* rule)
{
    if (!rule)
        return;
    std::lock_guard<std::recursive_mutex> guard(schemeMutex());
    if (rule->hasFlag(Rule::IncludesResolved))
        return;
    // Tokenizers on other threads read the children and captures without the lock as soon as
    // they see the flag, so it is set only once both are complete. Until then a scheme loaded
    // for one of the includes may come back to this rule on this thread: that call adds nothing.
    static std::vector<const Rule*> resolving; // guarded by schemeMutex()
    if (std::find(resolving.begin(), resolving.end(), rule) != resolving.end())
        return;
    resolving.push_back(rule);
    struct Done {
        Rule* rule;
        ~Done()
        {
            resolving.erase(std::find(resolving.begin(), resolving.end(), rule));
            rule->flags.fetch_or(Rule::IncludesResolved, std::memory_order_acq_rel);
        }
    } done{rule};
    RuleBody* body = rule->body;
    if (!body)
        return;
    // A container that reaches itself again adds nothing the second time.
    std::vector<Rule*> expanding;
    if (!rule->beginPattern)
        expanding.push_back(rule);
    expandChildren(rule, rule, expanding);

    auto bindCaptures = [&](const std::vector<RuleBody::Capture>& captures,
                            std::unique_ptr<std::vector<Rule*>>& bound) {
        for (const RuleBody::Capture& capture : captures) {
            Rule* target = findIncludedLexer(rule->lexer, QByteArray::fromStdString(capture.ruleName));
            if (!target)
                continue;
            uint32_t targetFlags = target->flags.load(std::memory_order_acquire);
            targetFlags = (targetFlags & ~uint32_t(Rule::CaptureBits | Rule::NotCapture)) | uint32_t(capture.group & 15);
            target->captureGroup = capture.group;
            target->flags.store(targetFlags, std::memory_order_release);
            if (!bound)
                bound = std::make_unique<std::vector<Rule*>>();
            bound->push_back(target);
        }
    };
    bindCaptures(body->beginCaptures, body->beginCaptureRules);
    bindCaptures(body->endCaptures, body->endCaptureRules);
}

void Language::expandChildren(Rule* rule, Rule* container, std::vector<Rule*>& expanding)
{
    for (const std::string& childName : container->body->childNames) {
        Rule* target = findIncludedLexer(container->lexer, QByteArray::fromStdString(childName));
        if (!target)
            continue;
        if (target->beginPattern) {
            rule->body->children.push_back(target);
            uint32_t set = Rule::HasChildren;
            if (target->hasFlag(Rule::BeginUsesAnchor))
                set |= Rule::ChildUsesAnchor;
            rule->flags.fetch_or(set, std::memory_order_acq_rel);
        } else if (target->body) {
            // Containers stand in for their children, flattened into the includer.
            if (std::find(expanding.begin(), expanding.end(), target) != expanding.end())
                continue;
            expanding.push_back(target);
            expandChildren(rule, target, expanding);
            expanding.pop_back();
        }
    }
}

Lexer* Language::grammarOf(Lexer* including, const QByteArray& scopeName)
{
    for (Lexer* grammar : lexerList)
        if (grammar->scopeName() == scopeName)
            return grammar;
    Language* other = nullptr;
    if (catalogue) {
        for (Language* candidate : *catalogue) {
            if (candidate != this && candidate->lexerName == scopeName) {
                other = candidate;
                break;
            }
        }
    }
    if (!other)
        return including;
    const bool listed = std::find(includedLanguages.begin(), includedLanguages.end(), other) != includedLanguages.end();
    if (!listed) {
        // Language indices have 5 bits: a language that would need index 32 or more stays out.
        if (int(includedLanguages.size()) >= MaxIncludedLanguages)
            return nullptr;
        if (loadSchemeParts(other))
            includedLanguages.push_back(other);
    }
    Lexer* grammar = other->mainLexer();
    if (!grammar)
        return nullptr;
    if (grammar->usesBase() && other->catalog == catalog) {
        // "$base" in that grammar must reach this language: a copy of its own for this one.
        const QString path = QStringLiteral("%1/%2.lexer").arg(QString::fromUtf8(other->directory), grammar->fileBaseName());
        Lexer* copy = other->loadLexer(path);
        if (copy) {
            copy->setBaseLanguage(this);
            lexerList.push_back(copy);
            grammar = copy;
        }
    }
    if (grammar->ruleLanguage() != this)
        flags |= EmbedsLanguages;
    return grammar;
}

Rule* Language::findIncludedLexer(Lexer* including, const QByteArray& includeName)
{
    if (!including)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(schemeMutex());
    QByteArray name = includeName;
    // A repository entry that only includes another is followed, seen from its own grammar;
    // entries that include each other in a circle reach nothing.
    for (int hop = 0; hop < MaxAliasHops; ++hop) {
        const Language* owner = including->ownerLanguage();
        if (name == "$self") {
            name = owner ? owner->lexerName : including->scopeName();
        } else if (name == "$base") {
            name = owner && owner->catalog != catalog ? owner->lexerName : lexerName;
        }
        Lexer* grammar = including;
        QByteArray key = name;
        if (boost::algorithm::istarts_with(name.constData(), "source.") || boost::algorithm::istarts_with(name.constData(), "text.")) {
            const int hash = name.indexOf('#');
            const QByteArray scopeName = hash >= 0 ? name.left(hash) : name;
            if (hash >= 0)
                key = name.mid(hash + 1);
            grammar = grammarOf(including, scopeName);
            if (!grammar)
                return nullptr;
        }
        if (key.startsWith('#'))
            key.remove(0, 1);
        const std::string ruleKey = key.toStdString();
        if (Rule* rule = grammar->rule(ruleKey))
            return rule;
        const std::string* alias = grammar->aliasOf(ruleKey);
        if (!alias)
            return nullptr;
        including = grammar;
        name = QByteArray::fromStdString(*alias);
    }
    return nullptr;
}

} // namespace Lang
