#pragma once
#include <QString>
#include <QStringList>

#include <memory>

namespace Json {
class Value;
}

// One external tool: a private copy of its JSON definition. One Tool object is the identity of
// a tool; the registry, the keymap and the runners share it through ToolPtr.
class Tool
{
public:
    explicit Tool(const Json::Value& definition);
    ~Tool();
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // key from the "linux" override object when set there, else from the definition; null
    // when absent or when the definition is not an object.
    Json::Value value(const char* key) const;
    // The value as text: empty for null, arrays and objects; numbers and booleans as JSON text.
    QString string(const char* key) const;
    // Each element as text (as string does) when the value is an array; empty otherwise, so a
    // single string gives no elements.
    QStringList stringList(const char* key) const;
    // "name", or "command" when "name" is empty.
    QString name() const;
    // The name, then " - " and the scheme when there is one, without the mnemonic marker.
    QString label() const;

private:
    std::unique_ptr<Json::Value> m_definition;
};

using ToolPtr = std::shared_ptr<Tool>;
