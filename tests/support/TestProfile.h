#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class CGlobalConfig;

// A temporary application folder for one test: "Global" and "profiles" live in a fresh
// temporary folder instead of beside the test executable. Files are written before load();
// load() makes a configuration from them and installs it as the process-wide one. The
// destructor puts the previous configuration and folder back.
class TestProfile
{
public:
    // copyBuiltIns: start "Global" with a copy of the built-in files shipped with the program.
    explicit TestProfile(bool copyBuiltIns = false);
    ~TestProfile();
    TestProfile(const TestProfile&) = delete;
    TestProfile& operator=(const TestProfile&) = delete;

    QString folder() const { return m_dir.path(); }
    // Path of a file relative to the application folder ("Global/velm.config").
    QString path(const QString& relative) const;
    // The folder of the profile "default.v10" (or the one given), where user files go.
    QString profilePath(const QString& relative, const QString& profile = QStringLiteral("default.v10")) const;

    // Writes text to a file relative to the application folder, creating its folders.
    void write(const QString& relative, const QByteArray& text) const;
    void writeGlobal(const QString& name, const QByteArray& text) const;
    void writeUser(const QString& name, const QByteArray& text,
                   const QString& profile = QStringLiteral("default.v10")) const;
    // Inline, so that tests of the lower layers can read files without the configuration.
    static QByteArray read(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // Creates, loads and installs the process-wide configuration from this folder.
    CGlobalConfig* load();
    CGlobalConfig* config() const { return m_config.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CGlobalConfig> m_config;
    CGlobalConfig* m_previous = nullptr;
    bool m_installed = false;
};
