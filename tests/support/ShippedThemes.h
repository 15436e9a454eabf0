#pragma once
// The GUI themes shipped in the source tree, for tests that check them or run with them.
#include "support/SourceTree.h"
#include "support/TestProfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

// resources/Global/Themes of the source tree the tests were built from.
inline QString shippedThemesFolder()
{
    return sourceTreePath(QStringLiteral("resources/Global/Themes"));
}

// resources/Global: the other built-in files the themes go with (actions, configuration).
inline QString shippedGlobalFolder()
{
    return QDir::cleanPath(shippedThemesFolder() + QStringLiteral("/.."));
}

// Copies the shipped themes into the profile's "Global/Themes".
inline void copyShippedThemes(const TestProfile& profile)
{
    const QString source = shippedThemesFolder();
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = profile.path(QStringLiteral("Global/Themes/") + QDir(source).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}
