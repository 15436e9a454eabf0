#pragma once
#include "services/Tool.h"

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class JsonSettings;
class Tools;
class QFileIconProvider;

// The process-wide configuration: the current profile, the paths of built-in files (the
// "Global" folder) and of user files (the profile folder inside "profiles"), the layered
// configuration and variables, the tool registry, and option look-ups.
//
// Built-in files and profiles live beside the executable while that folder holds "Global" and
// is writable (a build or a portable copy). An installed copy keeps its profiles in the XDG
// configuration folder ("velmora/profiles") and finds its built-in files in the first XDG data
// folder that has "velmora/Global".
//
// One instance per process, created by the deferred start-up; GUI thread only.
class CGlobalConfig
{
public:
    CGlobalConfig();
    virtual ~CGlobalConfig();
    CGlobalConfig(const CGlobalConfig&) = delete;
    CGlobalConfig& operator=(const CGlobalConfig&) = delete;

    // The process-wide configuration; null until createInstance has run.
    static CGlobalConfig* instance();
    // Creates and loads the process-wide configuration on the first call; returns it.
    static CGlobalConfig* createInstance();

    // Reads the profile, sets up configuration and variables, loads both tool files. True when
    // "profiles.config" and both tool files were read.
    bool load();

    // The user files that exist but did not load (user.config, user.variables, user.tools,
    // user.actions, user.keymaps), each as "path\nreason", the reason with the line and column
    // of a syntax error; the built-in files stand in for them, and none is written back in this run.
    QStringList loadProblems() const;
    // The user's key bindings that built-in ones shadow, with the file and their lines; empty
    // when there are none.
    QString shadowedKeysNote() const;

    // The built-in file name ("orsk" in a name stands for "velm").
    static QString globalPath(const QString& name);
    // The folders searched for the built-in files when none were found there (the actions
    // file stands for them all); empty when they were found.
    static QStringList missingBuiltInFolders();
    // The user file name in the profile folder; the file's folder is created.
    QString userPath(const QString& name) const;
    QByteArray profileName() const { return m_profile; }

    // The configuration value of name, else default. A name like "editor.text.tabSize" that is
    // not set falls back to "text.tabSize".
    QVariant option(const QByteArray& name, const QVariant& defaultValue = QVariant()) const;

    // The first tool whose label equals label without its mnemonic marker; null when none.
    ToolPtr findTool(const QString& label) const;
    // The names (as written, with mnemonic markers) of the tools called name (any when empty)
    // that belong to scheme.
    QStringList toolNames(const QString& name, const QString& scheme) const;

    // The icon for a file; files of one suffix share one icon, made once per process.
    static QIcon fileIcon(const QString& path);

    JsonSettings* settings() const { return m_settings.get(); }
    JsonSettings* variables() const { return m_variables.get(); }
    Tools* tools() const { return m_tools.get(); }
    QFileIconProvider* iconProvider() const { return m_iconProvider.get(); }

    // Tests only: the folder that stands for the executable's folder (empty: the real one).
    static void setApplicationFolder(const QString& folder);
    // Tests only: makes config the process-wide configuration and returns the previous one.
    // The program itself creates the configuration once and never replaces it.
    static CGlobalConfig* exchangeInstance(CGlobalConfig* config);

private:
    bool loadTools(const QString& path, const QString& scheme);

    QByteArray m_profile;
    std::unique_ptr<QFileIconProvider> m_iconProvider;
    std::unique_ptr<Tools> m_tools;
    std::unique_ptr<JsonSettings> m_settings;
    std::unique_ptr<JsonSettings> m_variables;
};
