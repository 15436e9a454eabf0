#pragma once
#include "services/Tool.h"

#include <QList>
#include <QObject>

// The registry of external tools, in the order they were added: the built-in tool file's
// entries first, then the user's. GUI thread only.
class Tools : public QObject
{
    Q_OBJECT
public:
    explicit Tools(QObject* parent = nullptr);
    ~Tools() override;

    // Appends a tool holding a copy of definition, then announces it.
    void add(const Json::Value& definition);

    const QList<ToolPtr>& tools() const { return m_tools; }
    int count() const { return m_tools.size(); }
    QList<ToolPtr>::const_iterator begin() const { return m_tools.cbegin(); }
    QList<ToolPtr>::const_iterator end() const { return m_tools.cend(); }

signals:
    void toolAdded(const QString& name, const QString& scheme);
    // Declared for listeners that rebuild on any change; the registry itself never removes.
    void toolRemoved(const QString& name, const QString& scheme);

private:
    QList<ToolPtr> m_tools;
};
