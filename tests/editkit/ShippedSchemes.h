#pragma once
// The shipped language schemes and editor kit configuration for tests whose profile folder
// holds only the built-in "Global" files.

#include "editkit/CEditorConfig.h"
#include "support/SourceTree.h"
#include "support/TestProfile.h"

#include <QFile>

// Adds the shipped scheme of that folder to the process's catalogue unless a language of that
// name is there already (the catalogue is read once per process).
inline Lang::Language* ensureShippedScheme(const QString& folder, const QString& language)
{
    CEditorConfig* catalogue = CEditorConfig::instance();
    if (!catalogue)
        return nullptr;
    if (Lang::Language* known = catalogue->findLanguage(language))
        return known;
    catalogue->parseSchemeFile(sourceTreePath(QStringLiteral("resources/Editor/Schemes/")) + folder, folder);
    return catalogue->findLanguage(language);
}

// Gives the profile the shipped menus and toolbars of the editor kit (read when its first
// window asks for its configuration).
inline void writeShippedKitConfigs(const TestProfile& profile)
{
    for (const char* name : {"Menu.config", "ToolBar.config", "StatusBar.config"}) {
        QFile shipped(sourceTreePath(QStringLiteral("resources/Editor/Configs/")) + QLatin1String(name));
        if (shipped.open(QIODevice::ReadOnly))
            profile.write(QStringLiteral("Editor/Configs/") + QLatin1String(name), shipped.readAll());
    }
}
