#include "services/CGlobalConfig.h"

#include "base/JsonFile.h"
#include "services/JsonSettings.h"
#include "services/ShadowedKeys.h"
#include "base/Mnemonic.h"
#include "services/Tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <json/value.h>

namespace {

const char kDefaultProfile[] = "default.v10";

// Set once by createInstance (tests may exchange it); read on the GUI thread only.
CGlobalConfig* gInstance = nullptr;
QString gApplicationFolder; // tests only; empty in the program

QString applicationFolder()
{
    return gApplicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : gApplicationFolder;
}

bool builtInsBesideExecutable()
{
    return QFileInfo(applicationFolder() + QStringLiteral("/Global")).isDir();
}

// A copy in a folder the user cannot write still reads its built-in files there; only the
// profile moves to the user's configuration folder.
bool profilesBesideExecutable()
{
    return builtInsBesideExecutable() && QFileInfo(applicationFolder()).isWritable();
}

// The installed data folders, in the order they are searched ("<data>/velmora/Global"): first
// the one of the installation prefix the executable sits in ("<prefix>/bin"), then the user's
// and the system's data folders.
QStringList installedGlobalFolders()
{
    QStringList folders{QDir::cleanPath(applicationFolder() + QStringLiteral("/../share/velmora/Global"))};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(data + QStringLiteral("/velmora/Global"));
    return folders;
}

QString globalFolder()
{
    if (builtInsBesideExecutable())
        return applicationFolder() + QStringLiteral("/Global");
    const QStringList installed = installedGlobalFolders();
    for (const QString& folder : installed) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return installed.isEmpty() ? applicationFolder() + QStringLiteral("/Global") : installed.first();
}

QString profilesFolder()
{
    if (profilesBesideExecutable())
        return applicationFolder() + QStringLiteral("/profiles");
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/velmora/profiles");
}

// The profile names a folder inside "profiles"; anything that is not one plain folder name
// (empty, "." or "..", or holding a separator) would put the user's files elsewhere.
bool isProfileName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/')
           && !name.contains('\\') && !name.contains('\0');
}

QByteArray profileFrom(const Json::Value& root)
{
    if (!root.isObject())
        return kDefaultProfile;
    static const char kDefaultKey[] = "default";
    const Json::Value* member = root.find(kDefaultKey, kDefaultKey + sizeof kDefaultKey - 1);
    if (!member || member->isArray() || member->isObject())
        return kDefaultProfile;
    const QByteArray name = QByteArray::fromStdString(member->asString());
    return isProfileName(name) ? name : QByteArray(kDefaultProfile);
}

// Icons by file suffix, shared by all files of a suffix. Emptied before the application object
// goes, since icons hold pixmaps.
QHash<QByteArray, QIcon>& iconCache()
{
    static QHash<QByteArray, QIcon> cache;
    static const bool registered = [] {
        qAddPostRoutine([] { iconCache().clear(); });
        return true;
    }();
    Q_UNUSED(registered);
    return cache;
}

QIcon copyIcon(const QIcon& icon)
{
    QIcon copy;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        for (QIcon::State state : {QIcon::On, QIcon::Off}) {
            for (const QSize& size : icon.availableSizes(mode, state))
                copy.addPixmap(icon.pixmap(size, mode, state), mode, state);
        }
    }
    return copy;
}

} // namespace

CGlobalConfig::CGlobalConfig()
    : m_iconProvider(std::make_unique<QFileIconProvider>())
    , m_tools(std::make_unique<Tools>())
    , m_settings(std::make_unique<JsonSettings>())
    , m_variables(std::make_unique<JsonSettings>())
{
}

// The pattern engine's global state is released by the pattern layer itself; nothing is
// written here (the quit handler writes changed user files).
CGlobalConfig::~CGlobalConfig() = default;

CGlobalConfig* CGlobalConfig::instance()
{
    return gInstance;
}

CGlobalConfig* CGlobalConfig::createInstance()
{
    if (gInstance)
        return gInstance;
    static CGlobalConfig config;
    static const bool loaded = config.load();
    Q_UNUSED(loaded);
    gInstance = &config;
    return gInstance;
}

void CGlobalConfig::setApplicationFolder(const QString& folder)
{
    gApplicationFolder = folder;
}

CGlobalConfig* CGlobalConfig::exchangeInstance(CGlobalConfig* config)
{
    std::swap(gInstance, config);
    return config;
}

bool CGlobalConfig::load()
{
    // With the profile still empty, this names "profiles/profiles.config".
    m_profile.clear();
    Json::Value profiles;
    const bool profilesRead = readJsonFile(userPath(QStringLiteral("profiles.config")), profiles);
    m_profile = profilesRead ? profileFrom(profiles) : QByteArray(kDefaultProfile);

    m_settings->setGlobalPath(globalPath(QStringLiteral("velm.config")));
    m_settings->setUserPath(userPath(QStringLiteral("user.config")));

    const bool globalTools = loadTools(globalPath(QStringLiteral("velm.tools")), QString());
    const bool userTools = loadTools(userPath(QStringLiteral("user.tools")), QString());

    m_variables->setGlobalPath(globalPath(QStringLiteral("velm.variables")));
    m_variables->setUserPath(userPath(QStringLiteral("user.variables")));
    return profilesRead && globalTools && userTools;
}

QStringList CGlobalConfig::loadProblems() const
{
    QStringList problems;
    const auto note = [&problems](const QString& path, const QString& problem) {
        if (!problem.isEmpty())
            problems.append(path + QLatin1Char('\n') + problem);
    };
    for (JsonSettings* settings : {m_settings.get(), m_variables.get()})
        note(settings->userPath(), settings->userProblem());
    // Read again by each window as it opens; checked here once, so that one message names them
    // all. A broken file leaves the built-in one alone in force.
    const struct
    {
        const char* name;
        QMetaType::Type root;
    } lists[] = {
        {"user.tools", QMetaType::QVariantList},
        {"user.actions", QMetaType::QVariantMap},
        {"user.keymaps", QMetaType::QVariantList},
    };
    for (const auto& list : lists) {
        JsonSettings file(QString(), userPath(QString::fromLatin1(list.name)));
        QString problem = file.userProblem();
        const QVariant root = file.userRoot();
        if (problem.isEmpty() && root.isValid() && int(root.type()) != int(list.root))
            problem = list.root == QMetaType::QVariantList ? QObject::tr("The file must hold a JSON array.")
                                                           : QObject::tr("The file must hold a JSON object.");
        note(file.userPath(), problem);
    }
    return problems;
}

QString CGlobalConfig::shadowedKeysNote() const
{
    return shadowedUserKeysNote(globalPath(QStringLiteral("velm.keymaps")), userPath(QStringLiteral("user.keymaps")));
}

bool CGlobalConfig::loadTools(const QString& path, const QString& scheme)
{
    Json::Value root;
    // A root object has no elements in order; such a file is refused like a broken one.
    if (!readJsonFile(path, root) || !root.isArray())
        return false;
    const QByteArray schemeText = scheme.toUtf8();
    for (Json::Value element : root) {
        if (element.isObject())
            element["scheme"] = Json::Value(schemeText.constData(), schemeText.constData() + schemeText.size());
        m_tools->add(element);
    }
    return true;
}

QStringList CGlobalConfig::missingBuiltInFolders()
{
    if (QFileInfo(globalPath(QStringLiteral("velm.actions"))).isFile())
        return {};
    return QStringList{applicationFolder() + QStringLiteral("/Global")} + installedGlobalFolders();
}

QString CGlobalConfig::globalPath(const QString& name)
{
    QString file = name;
    file.replace(QLatin1String("orsk"), QLatin1String("velm"));
    return QDir::cleanPath(globalFolder() + QLatin1Char('/') + file);
}

QString CGlobalConfig::userPath(const QString& name) const
{
    const QString path = QDir::cleanPath(profilesFolder() + QLatin1Char('/') + QString::fromUtf8(m_profile)
                                         + QLatin1Char('/') + name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QVariant CGlobalConfig::option(const QByteArray& name, const QVariant& defaultValue) const
{
    QVariant v = m_settings->value(name.constData());
    if (!v.isValid() && name.contains(".text.")) {
        static const QRegularExpression kitPrefix(QStringLiteral("^\\w+\\.(?=text\\.)"));
        QString shortName = QString::fromUtf8(name);
        shortName.remove(kitPrefix);
        v = m_settings->value(shortName.toUtf8().constData());
    }
    return v.isValid() ? v : defaultValue;
}

ToolPtr CGlobalConfig::findTool(const QString& label) const
{
    const QString wanted = withoutMnemonic(label);
    for (const ToolPtr& tool : *m_tools) {
        if (tool->label() == wanted)
            return tool;
    }
    return ToolPtr();
}

QStringList CGlobalConfig::toolNames(const QString& name, const QString& scheme) const
{
    const QString wanted = withoutMnemonic(name);
    QStringList names;
    for (const ToolPtr& tool : *m_tools) {
        const QString toolName = tool->name();
        if ((wanted.isEmpty() || wanted == withoutMnemonic(toolName)) && tool->string("scheme") == scheme)
            names.append(toolName);
    }
    return names;
}

QIcon CGlobalConfig::fileIcon(const QString& path)
{
    QFileIconProvider fallbackProvider;
    QFileIconProvider* provider = gInstance ? gInstance->iconProvider() : &fallbackProvider;

    const QFileInfo info(path);
    QIcon icon;
    if (!info.exists() || (info.isFile() && !info.isExecutable())) {
        const QByteArray suffix = info.suffix().toUtf8();
        QHash<QByteArray, QIcon>& cache = iconCache();
        auto hit = cache.constFind(suffix);
        if (hit != cache.constEnd()) {
            icon = hit.value();
        } else {
            QTemporaryFile sample(QDir::tempPath() + QStringLiteral("/XXXXXX.") + QString::fromUtf8(suffix));
            if (sample.open()) {
                icon = copyIcon(provider->icon(QFileInfo(sample.fileName())));
                cache.insert(suffix, icon);
            }
        }
    }
    return icon.isNull() ? provider->icon(info) : icon;
}
