/*
 * Reads a kit's JSON menu and toolbar files into ActionNode trees and moves its reopen history to
 * and from a binary file. readTreeFile makes one top node per member of the root object, and
 * readItems fills it through the item reader it is given, so both kinds of file share one walk.
 * prepareForWindows rereads the history and both trees when the data or profile folder has
 * changed. forKit hands out one shared instance per data folder and loads only its trees, so the
 * history needs a later prepareForWindows or loadHistory.
 */
#include "kit/CKitConfig.h"

#include "base/ConfigWrite.h"
#include "services/CGlobalConfig.h"
#include "base/JsonFile.h"
#include "services/JsonSettings.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaEnum>

#include <json/value.h>

#include <memory>

namespace {

// A scalar member as bytes; anything else (objects, arrays, null) is empty.
QByteArray textOf(const Json::Value& value)
{
    // Tested first because jsoncpp's asString fails on arrays and objects. Numbers and booleans
    // come out as their text: 5 gives "5".
    if (value.isNull() || value.isArray() || value.isObject())
        return QByteArray();
    return QByteArray::fromStdString(value.asString());
}

int toolButtonStyle(const QByteArray& style)
{
    bool ok = false;
    // The file names a style by its enum key without the prefix: "TextBesideIcon" becomes
    // ToolButtonTextBesideIcon, value 2. Unknown or missing names give 0, which is
    // ToolButtonIconOnly.
    const int value =
        QMetaEnum::fromType<Qt::ToolButtonStyle>().keyToValue(QByteArray("ToolButton" + style).constData(), &ok);
    return ok ? value : 0;
}

using ItemReader = bool (*)(const Json::Value& element, ActionNode& node);

void readItems(const Json::Value& list, ActionNode& parent, ItemReader read)
{
    if (!list.isArray() || list.empty())
        return;
    for (const Json::Value& element : list) {
        // The readers call isMember, which jsoncpp allows only on objects, so a stray string or
        // number in the list is passed over here.
        if (!element.isObject())
            continue;
        ActionNode node;
        // An object with none of the known keys adds nothing.
        if (read(element, node))
            parent.children.push_back(std::move(node));
    }
}

bool readMenuItem(const Json::Value& element, ActionNode& node)
{
    // The first key found decides: an element with both "Action" and "Menu" becomes an action, and
    // its "Actions" list is not read.
    if (element.isMember("Action")) {
        node.item = {textOf(element["Action"]), QByteArray(), ActionItem::makeFlags(ActionItem::Action)};
    } else if (element.isMember("Menu")) {
        node.item = {textOf(element["Menu"]), QByteArray(), ActionItem::makeFlags(ActionItem::Menu)};
        readItems(element["Actions"], node, readMenuItem);
    } else if (element.isMember("Separator")) {
        node.item = {QByteArray(), QByteArray(), ActionItem::makeFlags(ActionItem::Separator)};
    } else {
        return false;
    }
    return true;
}

bool readToolBarItem(const Json::Value& element, ActionNode& node)
{
    if (element.isMember("Action")) {
        const bool hasMenu = element.isMember("Menu");
        // "Menu" wins over "Popup". Both put their name into the same field of the item; the
        // hasMenu flag below tells them apart.
        const bool hasPopup = !hasMenu && element.isMember("Popup");
        const QByteArray menu = hasMenu ? textOf(element["Menu"]) : hasPopup ? textOf(element["Popup"]) : QByteArray();
        const Json::Value& columnsValue = element["Columns"];
        // Only the low four bits are kept: 18 becomes 2, and 16 becomes 0, which then counts as
        // not given and takes the default below.
        int columns = columnsValue.isNumeric() && columnsValue.isConvertibleTo(Json::intValue)
            ? columnsValue.asInt() & 0xF
            : 0;
        if (columns == 0)
            columns = hasPopup ? 3 : 1;
        const int style = toolButtonStyle(textOf(element["Style"]));
        node.item = {textOf(element["Action"]), menu,
                     ActionItem::makeFlags(ActionItem::Action, columns, style, hasMenu)};
        return true;
    }
    struct Simple
    {
        const char* key;
        ActionItem::Kind kind;
        bool named;
    } simple[] = {
        {"ToolBar", ActionItem::Menu, true},         {"Label", ActionItem::Label, true},
        {"Separator", ActionItem::Separator, true},  {"Spacer", ActionItem::Spacer, false},
        {"AddressBar", ActionItem::AddressBar, false}, {"FilterEdit", ActionItem::FilterEdit, false},
    };
    // The table's order decides when an element has several of these keys. A named kind whose
    // value is no string, such as "Separator": true, still makes an item, with an empty name.
    for (const Simple& s : simple) {
        if (element.isMember(s.key)) {
            const Json::Value& value = element[s.key];
            const QByteArray name = s.named && value.isString() ? QByteArray::fromStdString(value.asString())
                                                                : QByteArray();
            node.item = {name, QByteArray(), ActionItem::makeFlags(s.kind)};
            return true;
        }
    }
    return false;
}

bool readTreeFile(const QString& path, ActionNode& tree, ItemReader read)
{
    Json::Value root;
    // The tree is untouched until the file has parsed, so a failure keeps the old one. A parsed
    // root that is neither null nor an object, such as an array, empties the tree and still counts
    // as read.
    if (!readJsonFile(path, root) || root.isNull())
        return false;
    tree.children.clear();
    if (!root.isObject())
        return true;
    // jsoncpp lists members in byte order of their names.
    for (const std::string& name : root.getMemberNames()) {
        ActionNode top;
        top.item = {QByteArray::fromStdString(name), QByteArray(), ActionItem::makeFlags(ActionItem::Menu)};
        readItems(root[name], top, read);
        tree.children.push_back(std::move(top));
    }
    return true;
}

} // namespace

CKitConfig::CKitConfig(const QString& kitName)
    : m_kitName(kitName)
{
    m_shared.addHandler(this);
}

CKitConfig::~CKitConfig()
{
    // Undoes the constructor's addHandler; m_shared is a member and so still exists while this
    // body runs.
    m_shared.removeHandler(this);
}

void CKitConfig::configChanged(const char*, const QVariant&, const QVariant&) {}

QStringList CKitConfig::recentUrls() const
{
    QStringList urls;
    // Unlike operator[], constFind adds no empty "recent" record to the map.
    const auto it = m_history.constFind("recent");
    if (it == m_history.constEnd())
        return urls;
    for (const QVariantMap& entry : it->entries)
        urls.append(QString::fromUtf8(entry.value(QStringLiteral("url")).toByteArray()));
    return urls;
}

bool CKitConfig::loadKitData()
{
    m_loaded = true;
    return true;
}

bool CKitConfig::confirm(const QString&) { return false; }

namespace {

// The kit's history file: the history magic, then the map, in Qt 5.12's stream format.
constexpr quint32 kKitHistoryMagic = 0xB9E7E601;
constexpr int kRecentLimit = 999;

} // namespace

void CKitConfig::prepareForWindows()
{
    // The line break separates the two folders and also keeps the key from being empty, so the
    // first call never matches the initial m_preparedFor.
    const QString key = kitDataPath(QString()) + QLatin1Char('\n') + kitProfilePath(QString());
    if (key == m_preparedFor)
        return;
    m_preparedFor = key;
    // loadHistory leaves the map alone when the file does not open, so without this the records of
    // the previous profile would stay.
    m_history.clear();
    // A tree file missing from the new folders leaves its tree empty, not as the old folders had it.
    m_menuTree = ActionNode();
    m_toolBarTree = ActionNode();
    loadHistory();
    loadMenuConfig();
    loadToolBarConfig();
}

bool CKitConfig::loadHistory()
{
    QFile file(kitProfilePath(QStringLiteral("/reopen.history")));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_12);
    quint32 magic = 0;
    in >> magic;
    // A wrong or incomplete magic skips only the map. The limit is still set and the answer is
    // still true, since it tells just that the file opened.
    if (in.status() == QDataStream::Ok && magic == kKitHistoryMagic) {
        // A damaged map is dropped as a whole rather than half read.
        HistoryMap map;
        readHistoryMap(in, map);
        m_history = map;
    }
    // Makes the record if the file had none and overrides a limit stored in the file; addRecent
    // applies it at the next insertion.
    m_history["recent"].limit = kRecentLimit;
    return true;
}

bool CKitConfig::saveHistory()
{
    const QString path = kitProfilePath(QStringLiteral("/reopen.history"));
    if (path.isEmpty())
        return false;
    // Built in memory first, so writeConfigFile gets the complete content. Stream version and
    // field order must match loadHistory.
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << kKitHistoryMagic;
    writeHistoryMap(out, m_history);
    return writeConfigFile(path, data);
}

QString CKitConfig::kitProfilePath(const QString& name) const
{
    const CGlobalConfig* config = CGlobalConfig::instance();
    // Takes the virtual kitName(), whereas kitDataPath takes m_kitName: overriding kitName() moves
    // the profile path but not the data path.
    return config ? config->userPath(kitName() + name) : QString();
}

QString CKitConfig::kitDataPath(const QString& suffix) const
{
    // Kit folders sit beside "Global", wherever the built-in files were found.
    const QString dataFolder = QFileInfo(QFileInfo(CGlobalConfig::globalPath(QStringLiteral("x"))).absolutePath())
                                   .absolutePath();
    return dataFolder + QLatin1Char('/') + m_kitName + suffix;
}

bool CKitConfig::loadMenuConfig()
{
    return readTreeFile(kitDataPath(QStringLiteral("/Configs/Menu.config")), m_menuTree, readMenuItem);
}

bool CKitConfig::loadToolBarConfig()
{
    return readTreeFile(kitDataPath(QStringLiteral("/Configs/ToolBar.config")), m_toolBarTree, readToolBarItem);
}

QVariant CKitConfig::statusBarConfig() const
{
    JsonSettings settings(kitDataPath(QStringLiteral("/Configs/StatusBar.config")), QString());
    return settings.globalRoot();
}

CKitConfig* CKitConfig::forKit(const QString& kitName)
{
    // Keyed by the kit's folder too: the program has one data folder, tests one per test.
    static QHash<QString, std::shared_ptr<CKitConfig>> configs;
    // Built on each call because the key comes from its kitDataPath; it is dropped again when that
    // folder already has an instance.
    auto config = std::make_shared<CKitConfig>(kitName);
    std::shared_ptr<CKitConfig>& stored = configs[config->kitDataPath(QString())];
    if (!stored) {
        config->loadMenuConfig();
        config->loadToolBarConfig();
        stored = config;
    }
    return stored.get();
}
