#pragma once
#include "services/SharedConfig.h"
#include "kit/ActionItem.h"
#include "kit/HistoryRecord.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The configuration of one kit kind, shared by all windows of that kind: where the kit's data
// files are and the kit's menu and toolbar trees. Built-in files only: the trees come from
// "<kit>/Configs/Menu.config" and "<kit>/Configs/ToolBar.config" beside the "Global" folder.
// A kit kind with data of its own (the editor kit's schemes) derives from it and overrides the
// virtual operations. GUI thread only.
class CKitConfig : public SharedConfigHandler
{
public:
    explicit CKitConfig(const QString& kitName);
    ~CKitConfig() override;
    CKitConfig(const CKitConfig&) = delete;
    CKitConfig& operator=(const CKitConfig&) = delete;

    // Told of changes of the kit's own shared configuration; does nothing here.
    void configChanged(const char* name, const QVariant& old, const QVariant& value) override;
    virtual QString kitName() const { return m_kitName; }
    // The "url" of every entry of the history record "recent", newest first.
    virtual QStringList recentUrls() const;
    // Reads the kit's own data once; true when the kit is usable. Here it only marks the
    // configuration loaded.
    virtual bool loadKitData();
    // A yes/no question of the kit framework to the kit; no here.
    virtual bool confirm(const QString& question);
    // The kit's reopen history in the profile ("<profile>/<kit>/reopen.history"): loadHistory
    // answers whether the file opened; a file with the history magic replaces the map (a damaged
    // one empties it), and "recent" then holds at most 999 entries whatever the file was.
    // saveHistory replaces the file through a temporary one and answers whether it did; a failed
    // write keeps the old file and is reported to the user as any configuration write is.
    virtual bool loadHistory();
    virtual bool saveHistory();

    // The profile folder, "/", the kit name and name: "/reopen.history" gives
    // ".../profiles/<profile>/Editor/reopen.history". Empty before the application's
    // configuration exists.
    QString kitProfilePath(const QString& name) const;

    // Whether loadKitData has run.
    bool isLoaded() const { return m_loaded; }
    // The kit's history records by name; a missing name makes an empty record.
    HistoryMap& history() { return m_history; }
    HistoryRecord& historyRecord(const QByteArray& name) { return m_history[name]; }
    // Values shared by every window of the kit.
    SharedConfig& sharedConfig() { return m_shared; }

    // The data folder of the application (the one that holds "Global"), "/", the kit name and
    // suffix: "/Configs/Menu.config" gives ".../Editor/Configs/Menu.config".
    QString kitDataPath(const QString& suffix) const;

    // For the kit's windows: reads the reopen history, then the menu and toolbar trees, on the
    // first call and again whenever the profile or the data folder moved since (a test gives
    // each case a profile and data folder of its own).
    void prepareForWindows();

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

protected:
    bool m_loaded = false;

private:
    QString m_kitName;
    HistoryMap m_history;
    SharedConfig m_shared;
    QString m_preparedFor; // the folders prepareForWindows read from last
    ActionNode m_menuTree;
    ActionNode m_toolBarTree;
};
