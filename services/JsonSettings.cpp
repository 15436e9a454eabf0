#include "services/JsonSettings.h"

#include "base/JsonFile.h"

#include <QFileInfo>
#include <QJSValue>
#include <QObject>
#include <QStringList>

#include <json/value.h>

#include <cstring>

namespace {

// The member key of a layer, or null when the layer is absent, is not an object (a file whose
// root is an array has no named members) or has no such member.
const Json::Value* member(const std::unique_ptr<Json::Value>& layer, const char* key)
{
    if (!layer || !layer->isObject())
        return nullptr;
    return layer->find(key, key + std::strlen(key));
}

// Loads a layer once. A missing or empty file is an empty layer; a file that exists but could not
// be read or parsed leaves problem with the reason.
bool loadLayer(bool& attempted, const QString& path, std::unique_ptr<Json::Value>& layer, QString* problem)
{
    if (attempted)
        return true;
    attempted = true;
    if (problem)
        problem->clear();
    if (path.isEmpty())
        return true;
    layer = std::make_unique<Json::Value>();
    QString error;
    if (readJsonFile(path, *layer, &error))
        return true;
    const QFileInfo info(path);
    if (problem && info.exists() && !(info.isFile() && info.size() == 0))
        *problem = error.trimmed().isEmpty() ? QObject::tr("The file could not be read.") : error.trimmed();
    return false;
}

} // namespace

JsonSettings::JsonSettings() = default;

JsonSettings::JsonSettings(const QString& globalPath, const QString& userPath)
    : m_userPath(userPath)
    , m_globalPath(globalPath)
{
}

JsonSettings::~JsonSettings() = default;

void JsonSettings::setUserPath(const QString& path)
{
    m_userPath = path;
    m_userLoaded = false;
    m_userProblem.clear();
}

void JsonSettings::setGlobalPath(const QString& path)
{
    m_globalPath = path;
    m_globalLoaded = false;
}

bool JsonSettings::loadUser()
{
    return loadLayer(m_userLoaded, m_userPath, m_user, &m_userProblem);
}

bool JsonSettings::loadGlobal()
{
    return loadLayer(m_globalLoaded, m_globalPath, m_global, nullptr);
}

QVariant JsonSettings::value(const char* key, const QVariant& defaultValue)
{
    loadUser();
    if (const Json::Value* v = member(m_user, key); v && !v->isNull())
        return jsonToVariant(*v);
    loadGlobal();
    if (const Json::Value* v = member(m_global, key); v && !v->isNull())
        return jsonToVariant(*v);
    // A default comes back converted as well, so callers see one set of types.
    return defaultValue.isValid() ? jsonToVariant(variantToJson(defaultValue)) : QVariant();
}

QVariant JsonSettings::valueOrNone(const char* key)
{
    return value(key, value("None"));
}

void JsonSettings::setValue(const char* key, const QVariant& value)
{
    loadUser();
    loadGlobal();
    QVariant stored = value;
    if (m_global) {
        const Json::Value* builtIn = member(m_global, key);
        if ((builtIn ? *builtIn : Json::Value()) == variantToJson(value))
            stored = QVariant();
    }
    const Json::Value* before = member(m_user, key);
    const Json::Value old = before ? *before : Json::Value();
    setUserValue(key, stored);
    const Json::Value* after = member(m_user, key);
    if ((after ? *after : Json::Value()) != old)
        m_changed = true;
}

void JsonSettings::setUserValue(const char* key, const QVariant& value)
{
    if (!m_user)
        m_user = std::make_unique<Json::Value>();
    // A user file whose root is not an object cannot hold named values; it is replaced by an
    // object, so the change is kept and written like any other.
    if (!m_user->isObject() && !m_user->isNull())
        *m_user = Json::Value(Json::objectValue);
    if (value.isNull()) {
        if (m_user->isObject())
            m_user->removeMember(key);
        return;
    }
    (*m_user)[key] = variantToJson(value);
}

QVariant JsonSettings::globalRoot()
{
    loadGlobal();
    return m_global ? jsonToVariant(*m_global) : QVariant();
}

QVariant JsonSettings::userRoot()
{
    loadUser();
    return m_user ? jsonToVariant(*m_user) : QVariant();
}

QString JsonSettings::userProblem()
{
    loadUser();
    return m_userProblem;
}

bool JsonSettings::writeUser()
{
    // The user's own file did not load: writing the layer would replace it with what this run
    // made of it. The file stays for the user to mend.
    loadUser();
    if (!m_userProblem.isEmpty())
        return false;
    const Json::Value empty(Json::objectValue);
    return writeJsonFile(m_userPath, m_user && !m_user->isNull() ? *m_user : empty);
}

QVariant jsonToVariant(const Json::Value& value)
{
    switch (value.type()) {
    case Json::nullValue: return QVariant();
    case Json::intValue: return QVariant(qlonglong(value.asLargestInt()));
    case Json::uintValue: return QVariant(qulonglong(value.asLargestUInt()));
    case Json::realValue: return QVariant(value.asDouble());
    case Json::booleanValue: return QVariant(value.asBool());
    case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        value.getString(&begin, &end);
        return QVariant(QString::fromUtf8(begin, int(end - begin)));
    }
    case Json::arrayValue: {
        QVariantList list;
        list.reserve(int(value.size()));
        for (const Json::Value& element : value)
            list.append(jsonToVariant(element));
        return list;
    }
    case Json::objectValue: {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            map.insert(QString::fromUtf8(name, int(end - name)), jsonToVariant(*it));
        }
        return map;
    }
    }
    return QVariant();
}

Json::Value variantToJson(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        return variantToJson(value.value<QJSValue>().toVariant());
    switch (int(value.type())) {
    case QMetaType::UnknownType: return Json::Value();
    case QMetaType::Bool: return Json::Value(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong: return Json::Value(Json::Int64(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Json::Value(Json::UInt64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Json::Value(value.toDouble());
    case QMetaType::QVariantMap: {
        Json::Value object(Json::objectValue);
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const QByteArray name = it.key().toUtf8();
            object[std::string(name.constData(), size_t(name.size()))] = variantToJson(it.value());
        }
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json::Value array(Json::arrayValue);
        for (const QVariant& element : value.toList())
            array.append(variantToJson(element));
        return array;
    }
    case QMetaType::QString: {
        const QByteArray text = value.toString().toUtf8();
        return Json::Value(text.constData(), text.constData() + text.size());
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Json::Value(bytes.constData(), bytes.constData() + bytes.size());
    }
    default: {
        const QByteArray bytes = value.toByteArray();
        return Json::Value(bytes.constData(), bytes.constData() + bytes.size());
    }
    }
}
