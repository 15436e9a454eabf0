/*
 * Builds a throwaway application folder and swaps a configuration read from it into the process.
 * The constructor points CGlobalConfig at the folder, the write functions fill it, and load()
 * reads and installs the result. The profile owns that configuration, so it must outlive every use
 * of it.
 */
#include "support/TestProfile.h"

#include "services/CGlobalConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TestProfile::TestProfile(bool copyBuiltIns)
{
    QDir().mkpath(path(QStringLiteral("Global")));
    if (copyBuiltIns) {
        // The build copies the shipped "Global" folder beside every executable.
        const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/Global");
        QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = path(QStringLiteral("Global/") + QDir(shipped).relativeFilePath(source));
            // QFile::copy makes no folders, so the subfolder has to exist first.
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(source, target);
        }
    }
    CGlobalConfig::setApplicationFolder(m_dir.path());
}

TestProfile::~TestProfile()
{
    // Must come before m_config is destroyed, which follows this body; otherwise the process would
    // keep a pointer to a dead configuration.
    if (m_installed)
        CGlobalConfig::exchangeInstance(m_previous);
    CGlobalConfig::setApplicationFolder(QString());
}

QString TestProfile::path(const QString& relative) const
{
    return m_dir.filePath(relative);
}

QString TestProfile::profilePath(const QString& relative, const QString& profile) const
{
    return path(QStringLiteral("profiles/") + profile + QLatin1Char('/') + relative);
}

void TestProfile::write(const QString& relative, const QByteArray& text) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    // A failed assertion returns from this function only, so the calling test goes on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    ASSERT_EQ(out.write(text), text.size());
}

void TestProfile::writeGlobal(const QString& name, const QByteArray& text) const
{
    write(QStringLiteral("Global/") + name, text);
}

void TestProfile::writeUser(const QString& name, const QByteArray& text, const QString& profile) const
{
    write(QStringLiteral("profiles/") + profile + QLatin1Char('/') + name, text);
}

CGlobalConfig* TestProfile::load()
{
    m_config = std::make_unique<CGlobalConfig>();
    m_config->load();
    CGlobalConfig* previous = CGlobalConfig::exchangeInstance(m_config.get());
    // Only the first load() keeps what it replaced; on a later call that is this profile's own
    // earlier configuration, not the one to put back.
    if (!m_installed)
        m_previous = previous;
    m_installed = true;
    return m_config.get();
}
