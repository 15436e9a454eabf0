/*
 * Reads one external tool's settings out of its JSON definition. The text, list, name and label
 * accessors all go through value(), so a platform override applies to each of them; textOf() then
 * gives text, empty for a missing setting.
 */
#include "services/Tool.h"

#include "base/Mnemonic.h"

#include <json/value.h>

#include <cstring>

Tool::Tool(const Json::Value& definition)
    : m_definition(std::make_unique<Json::Value>(definition))
{
}

Tool::~Tool() = default;

Json::Value Tool::value(const char* key) const
{
    if (!m_definition || !m_definition->isObject())
        return Json::Value();
    const char* keyEnd = key + std::strlen(key);
    static const char kLinuxKey[] = "linux";
    if (const Json::Value* overrides = m_definition->find(kLinuxKey, kLinuxKey + sizeof kLinuxKey - 1);
        overrides && overrides->isObject()) {
        // A null override counts as not set and falls through to the definition.
        if (const Json::Value* v = overrides->find(key, keyEnd); v && !v->isNull())
            return *v;
    }
    const Json::Value* v = m_definition->find(key, keyEnd);
    return v ? *v : Json::Value();
}

namespace {

QString textOf(const Json::Value& v)
{
    // asString() throws on arrays and objects, so they are sorted out first.
    if (v.isNull() || v.isArray() || v.isObject())
        return QString();
    return QString::fromStdString(v.asString());
}

} // namespace

QString Tool::string(const char* key) const
{
    return textOf(value(key));
}

QStringList Tool::stringList(const char* key) const
{
    QStringList list;
    const Json::Value v = value(key);
    if (!v.isArray())
        return list;
    // An element without a text form still adds an empty string, so positions match the array.
    for (const Json::Value& element : v)
        list << textOf(element);
    return list;
}

QString Tool::name() const
{
    const QString name = string("name");
    return name.isEmpty() ? string("command") : name;
}

QString Tool::label() const
{
    QString label = name();
    const QString scheme = string("scheme");
    if (!scheme.isEmpty())
        label += QStringLiteral(" - ") + scheme;
    stripMnemonic(label);
    return label;
}
