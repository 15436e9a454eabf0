/*
 * Hands addresses over to the desktop, to a terminal or a file manager, and toggles a property
 * balloon below a widget. launchFolderOf is the common step: openTerminalAt gives up on its empty
 * answer, and showInFileManager falls back on it when the D-Bus call cannot be sent. The balloon
 * code stands apart and deletes content that it does not show.
 */
#include "kit/KitLaunch.h"

#include "widgets/PopupWidget.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>

QString launchFolderOf(const QString& address)
{
    if (address.isEmpty())
        return QString();
    const QFileInfo info(address);
    if (!info.exists())
        return QString();
    // With /a/link pointing to the folder /b, both "/a/link" and "/a/link/x.txt" give "/b".
    const QString folder = info.isDir() ? info.canonicalFilePath() : info.canonicalPath();
    return QDir::toNativeSeparators(folder);
}

bool openTerminalAt(const QString& address)
{
    const QString folder = launchFolderOf(address);
    if (folder.isEmpty())
        return false;
    return QProcess::startDetached(QStringLiteral("x-terminal-emulator"), QStringList(), folder);
}

bool showInFileManager(const QString& address)
{
    const QFileInfo info(address);
    if (address.isEmpty() || !info.exists())
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service)) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                           service, QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // send waits for no reply: true means that the call was queued, not that the item is
        // shown.
        if (bus.send(call))
            return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(launchFolderOf(address)));
}

void showPropertiesPopup(QWidget* anchor, QWidget* content)
{
    if (!anchor) {
        delete content;
        return;
    }
    auto* toggle = qobject_cast<QAbstractButton*>(anchor);
    const QList<PopupWidget*> open = anchor->findChildren<PopupWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // A checkable anchor that is checked counts as a request to open, so its balloons stay. For
    // other anchors a second call closes the open balloon and drops the new content.
    if (!open.isEmpty() && !(toggle && toggle->isCheckable() && toggle->isChecked())) {
        qDeleteAll(open);
        delete content;
        return;
    }
    if (!content)
        return;
    if (!content->layout())
        new QVBoxLayout(content);
    auto* popup = new PopupWidget(anchor);
    popup->setObjectName(QStringLiteral("PropertyPopup"));
    popup->setWidget(content);
    popup->popup(1, 4);
}
