/*
 * Loads the terminal kit's shared data and the user's saved files into one process-wide object and
 * answers look-ups on what was loaded. instance() makes the object and runs loadKitData() before
 * handing it out, so its callers see it loaded. A part that cannot be read does not stop the rest:
 * loading goes on, and problems with the definitions or the Telnet pattern end up in m_errors.
 */
#include "terminal/CTerminalConfig.h"

#include "base/JsonFile.h"
#include "editkit/CEditorConfig.h"
#include "lang/Language.h"
#include "terminal/ControlFunctions.h"

#include <QCoreApplication>
#include <QDir>

CTerminalConfig::CTerminalConfig() : CKitConfig(QStringLiteral("Terminal")) {}

CTerminalConfig::~CTerminalConfig()
{
    qDeleteAll(m_schemes);
}

QString CTerminalConfig::kitName() const { return QStringLiteral("Terminal"); }

bool CTerminalConfig::loadKitData()
{
    if (m_loaded)
        return true;
    m_definitions = loadTerminalDefinitions(kitDataPath(QStringLiteral("/Terms")), m_errors);

    Json::Value pattern;
    QString problem;
    if (readJsonFile(kitDataPath(QStringLiteral("/Telnet.pattern")), pattern, &problem) && pattern.isObject()) {
        QByteArrayList alternatives;
        for (const Json::Value& alternative : pattern["grammar"])
            alternatives << QString::fromStdString(alternative.asString()).toLatin1();
        m_telnetPattern = compileCheckedGrammar(alternatives, {}, isProtocolFunction, problem);
    }
    // A null pattern stands for an unreadable file, one that is no JSON object, or a grammar that
    // was refused; loading goes on without it.
    if (!m_telnetPattern)
        m_errors << QStringLiteral("Telnet.pattern: %1").arg(problem);

    m_defaults.setGlobalPath(kitDataPath(QStringLiteral("/Terminal.config")));
    m_defaults.setUserPath(kitProfilePath(QStringLiteral("/user.config")));
    m_defaults.loadGlobal();
    m_defaults.loadUser();

    const QDir root(kitDataPath(QStringLiteral("/Schemes")));
    // Sorted without regard to case. findScheme() takes the first match, so this order also
    // decides between schemes of equal name.
    for (const QFileInfo& folder : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        CEditorConfig::readSchemeFolder(folder.absoluteFilePath(), folder.fileName(), m_schemes);

    Json::Value records;
    if (readJsonFile(sessionsPath(), records) && records.isArray())
        sessions = records;
    // Set even when parts failed, so a later call returns at once and does not append to the lists
    // again.
    m_loaded = true;
    return true;
}

TerminalDefinitionRef CTerminalConfig::findDefinition(const QByteArray& name) const
{
    for (const TerminalDefinitionRef& definition : m_definitions)
        if (definition->name.compare(name, Qt::CaseInsensitive) == 0)
            return definition;
    return nullptr;
}

QVariant CTerminalConfig::defaultOption(const char* key) const
{
    return m_defaults.value(key);
}

Lang::Language* CTerminalConfig::findScheme(const QString& name) const
{
    for (Lang::Language* scheme : m_schemes)
        if (QString::fromUtf8(scheme->name).compare(name, Qt::CaseInsensitive) == 0)
            return scheme;
    return nullptr;
}

CTerminalConfig* CTerminalConfig::instance()
{
    static CTerminalConfig* config = [] {
        auto* made = new CTerminalConfig; // lives until the process ends, like every kit configuration
        // Called through made, as instance() would enter this static's initialiser a second time.
        made->loadKitData();
        // The configuration is never destroyed, so the key is wiped when the application ends.
        qAddPostRoutine([] { CTerminalConfig::instance()->masterKey.clear(); });
        return made;
    }();
    return config;
}
