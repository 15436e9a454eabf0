#pragma once
#include <QString>
#include <QVariant>

#include <memory>

namespace Json {
class Value;
}

// One configuration kept in two JSON files: the built-in file (global folder) and the user's
// file (profile folder). A look-up asks the user's layer first, then the built-in one; a change
// goes to the user's layer only, and a value equal to the built-in one leaves the user's layer.
// Keys are flat member names of the root object ("text.wrapMode" is one name). Layers load
// lazily, at most once; a missing or broken file is an empty layer, and a broken user file is
// never written back (userProblem says why it did not load). GUI thread only.
class JsonSettings
{
public:
    JsonSettings();
    JsonSettings(const QString& globalPath, const QString& userPath);
    ~JsonSettings();
    JsonSettings(const JsonSettings&) = delete;
    JsonSettings& operator=(const JsonSettings&) = delete;

    // Setting a path forgets that its layer was loaded, so the next access reads that file.
    void setUserPath(const QString& path);
    void setGlobalPath(const QString& path);
    QString userPath() const { return m_userPath; }
    QString globalPath() const { return m_globalPath; }

    QVariant value(const char* key, const QVariant& defaultValue = QVariant());
    // value with the default stored under the key "None".
    QVariant valueOrNone(const char* key);

    // Stores value in the user layer; an invalid value or one equal to the built-in value
    // removes the key from the user layer. Marks the settings changed when the layer changed.
    void setValue(const char* key, const QVariant& value);
    // Stores value in the user layer as it is (a null value removes the key).
    void setUserValue(const char* key, const QVariant& value);

    bool loadUser();
    bool loadGlobal();

    // The whole layer, converted; invalid when the layer is absent.
    QVariant globalRoot();
    QVariant userRoot();

    // Set by a setValue that changed the user layer, never cleared: the owner writes the user
    // layer when it is set.
    bool isChanged() const { return m_changed; }
    // Why the user file, which exists, did not load (unreadable, too large, not JSON); empty
    // when it loaded or is missing.
    QString userProblem();
    // Writes the user layer to the user file (a null layer as an empty object); reports a
    // failure to the user and returns false. A user file that did not load is left alone (false).
    bool writeUser();

private:
    bool m_userLoaded = false;
    bool m_changed = false;
    bool m_globalLoaded = false;
    QString m_userPath;
    QString m_userProblem;
    QString m_globalPath;
    std::unique_ptr<Json::Value> m_user;
    std::unique_ptr<Json::Value> m_global;
};

// QVariant <-> jsoncpp conversions used for every configuration value.
QVariant jsonToVariant(const Json::Value& value);
Json::Value variantToJson(const QVariant& value);
