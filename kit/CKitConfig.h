#pragma once
#include "kit/ActionItem.h"

#include <QString>
#include <QVariant>

// The configuration of one kit kind, shared by all windows of that kind: where the kit's data
// files are and the kit's menu and toolbar trees. Built-in files only: the trees come from
// "<kit>/Configs/Menu.config" and "<kit>/Configs/ToolBar.config" beside the "Global" folder.
// GUI thread only.
class CKitConfig
{
public:
    explicit CKitConfig(const QString& kitName);
    virtual ~CKitConfig();
    CKitConfig(const CKitConfig&) = delete;
    CKitConfig& operator=(const CKitConfig&) = delete;

    QString kitName() const { return m_kitName; }

    // The data folder of the application (the one that holds "Global"), "/", the kit name and
    // suffix: "/Configs/Menu.config" gives ".../Editor/Configs/Menu.config".
    QString kitDataPath(const QString& suffix) const;

    // Read the tree files; false (tree unchanged) when a file cannot be read or parsed.
    bool loadMenuConfig();
    bool loadToolBarConfig();

    // The named top-level trees, in byte order of their names.
    const ActionNode& menuTree() const { return m_menuTree; }
    const ActionNode& toolBarTree() const { return m_toolBarTree; }

    // The status-bar items (a list of maps), read afresh on every call; invalid when the file
    // is missing.
    QVariant statusBarConfig() const;

    // The configuration of a kit kind, created and loaded on first use of its folder; lives
    // until the process ends.
    static CKitConfig* forKit(const QString& kitName);

private:
    QString m_kitName;
    ActionNode m_menuTree;
    ActionNode m_toolBarTree;
};
