// The drop-down menus of the crumbs: directory listings read one level at a time.
#include "widgets/BreadButton.h"
#include "widgets/BreadCrumb.h"
#include "widgets/BreadEdit.h"
#include "widgets/MountedVolumes.h"

#include "services/CGlobalConfig.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QFileIconProvider* iconProvider()
{
    // Used when there is no config or the config has no provider, so callers get a non-null
    // pointer.
    static QFileIconProvider fallback;
    CGlobalConfig* config = CGlobalConfig::instance();
    return config && config->iconProvider() ? config->iconProvider() : &fallback;
}

// One trailing separator removed; the root "/" stays as it is.
QString withoutTrailingSeparator(const QString& text)
{
    // "/usr/" becomes "/usr", while "/" would become empty and is therefore returned unchanged.
    static const QRegularExpression trailing(QStringLiteral("[/\\\\]$"));
    const QString stripped = QString(text).remove(trailing);
    return stripped.isEmpty() ? text : stripped;
}

} // namespace

void BreadCrumb::fillDirectoryMenu(QMenu* menu, const QString& path, QDir::Filters filters)
{
    // A menu that already has entries keeps them, so showing a submenu again does not read the
    // directory a second time.
    if (!menu || !menu->actions().isEmpty())
        return;
    const QDir dir(path, QString(), QDir::Name | QDir::DirsFirst | QDir::IgnoreCase, filters);
    QFileIconProvider* provider = iconProvider();
    for (const QFileInfo& entry : dir.entryInfoList()) {
        const QIcon icon = provider->icon(entry);
        const QString title = entry.fileName();
        // Symbolic links are resolved here: the entry shows the link's name but carries the path
        // of its target.
        const QString entryPath = entry.canonicalFilePath();
        if (entry.isDir()) {
            addDirectoryMenu(menu, icon, title, entryPath);
        } else {
            QAction* action = menu->addAction(icon, title);
            action->setData(entryPath);
        }
    }
}

// The path travels in the submenu's own action, where fillMenuOnShow() finds it when the submenu
// opens; nothing is read before that. The edit filters the submenu's events so that mouse moves
// over the bar reach the crumbs from here as well.
QMenu* BreadCrumb::addDirectoryMenu(QMenu* menu, const QIcon& icon, const QString& title, const QString& path)
{
    QMenu* submenu = menu->addMenu(icon, title);
    submenu->menuAction()->setData(path);
    submenu->installEventFilter(m_edit);
    connect(submenu, &QMenu::aboutToShow, this, &BreadCrumb::fillMenuOnShow);
    return submenu;
}

void BreadCrumb::fillMenuOnShow()
{
    // One slot serves the submenus, so the sender tells which one is opening.
    auto* submenu = qobject_cast<QMenu*>(sender());
    if (!submenu)
        return;
    fillDirectoryMenu(submenu, submenu->menuAction()->data().toString(),
                      QDir::AllEntries | QDir::Drives | QDir::NoDotAndDotDot);
    // The placeholder also counts as an entry, so an empty directory is not read again on the next
    // show.
    if (submenu->actions().isEmpty())
        submenu->addAction(tr("Empty"));
}

QMenu* BreadCrumb::buildButtonMenu(QObject* object, const QString& path)
{
    auto* button = qobject_cast<BreadButton*>(object);
    // From here on this is the current menu in place of the previous one; an object that is not a
    // crumb gets it back empty.
    BreadMenu* menu = m_edit->createMenu(button);
    if (!button)
        return menu;
    switch (button->type()) {
    case ArrowButton:
        fillDirectoryMenu(menu, path, QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
        if (menu->actions().isEmpty())
            menu->addAction(tr("No Dirs"));
        break;
    case TextButton:
        fillDirectoryMenu(menu, path, QDir::Files);
        if (menu->actions().isEmpty())
            menu->addAction(tr("No Files"));
        break;
    case ChevronButton: {
        QFileIconProvider* provider = iconProvider();
        const QList<BreadButton*>& buttons = m_edit->buttons();
        const QString text = m_edit->text();
        bool added = false;
        // Counts down so that the deepest hidden folder comes first. For "/usr/lib/qt" with
        // hiddenCount() 4, the text crumbs at 3 and 1 give "/usr/" and then "/"; the arrows at 4
        // and 2 are skipped.
        for (int i = m_edit->hiddenCount(); i >= 1; --i) {
            BreadButton* hidden = buttons.value(i);
            if (!hidden || hidden->type() != TextButton)
                continue;
            // The prefix includes the separator behind the crumb, which leaves fileName() empty
            // for "/usr/"; the name is therefore taken from absoluteDir().
            const QString prefix = text.left(hidden->endPosition());
            const QFileInfo info(prefix);
            QString title = prefix;
            if (info.isRoot())
                title = withoutTrailingSeparator(info.absoluteFilePath());
            else if (info.isDir())
                title = info.absoluteDir().dirName();
            else if (info.isFile())
                title = info.fileName();
            addDirectoryMenu(menu, provider->icon(info), title, prefix);
            added = true;
        }
        if (added)
            menu->addSeparator();
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) {
            addDirectoryMenu(menu, provider->icon(QFileIconProvider::Desktop),
                             QStandardPaths::displayName(QStandardPaths::DesktopLocation), desktop);
            menu->addSeparator();
        }
        for (const QStorageInfo& volume : browsableVolumes()) {
            const QString root = withoutTrailingSeparator(volume.rootPath());
            QString name = withoutTrailingSeparator(volume.displayName());
            // A volume whose name is its root path is listed without repeating the path in
            // brackets.
            if (name != root)
                name += QStringLiteral(" (%1)").arg(root);
            addDirectoryMenu(menu, provider->icon(QFileInfo(volume.rootPath())), name, volume.rootPath());
        }
        break;
    }
    default:
        break;
    }
    return menu;
}
