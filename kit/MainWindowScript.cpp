// What scripts ask of the main window: the active kit's parts, the focus scope and options.
#include "kit/MainWindow.h"

#include "services/CGlobalConfig.h"
#include "services/OptionChanges.h"
#include "kit/KitDock.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/StatusItemFollower.h"
#include "view/TextEdit.h"
#include "view/TextView.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QMetaType>
#include <QRegExp>
#include <QRegularExpression>
#include <QSplitter>

namespace {

// obj as a QVariant of its own class's pointer type when that type is registered, so scripts
// and typed slots see the class; else as a QObject*.
QVariant objectVariant(QObject* obj)
{
    if (!obj)
        return QVariant();
    // The walk goes from the object's own class up through its bases, so the most derived
    // registered class wins. An object whose class is unregistered is handed out as its nearest
    // registered base.
    for (const QMetaObject* meta = obj->metaObject(); meta; meta = meta->superClass()) {
        const QByteArray pointerType = QByteArray(meta->className()) + '*';
        const int type = QMetaType::type(pointerType.constData());
        // This QVariant constructor copies the value found at the address it is given, so it gets
        // the address of the pointer, not the object. Reading a QObject* as the derived pointer
        // works because moc requires QObject to be the first base.
        if (type != QMetaType::UnknownType)
            return QVariant(type, &obj);
    }
    return QVariant::fromValue(obj);
}

QVariant textVariant(TextView* text)
{
    // The narrower class is tested first. An edit passed in here is a TextView too, and would
    // otherwise reach scripts under the more general type.
    if (auto* edit = qobject_cast<TextEdit*>(text))
        return QVariant::fromValue(edit);
    return QVariant::fromValue(text);
}

} // namespace

QVariant MainWindow::activeDock()
{
    auto* kit = activeKit().value<KitWindow*>();
    KitDock* dock = kit ? findKitDock(QApplication::focusWidget()) : nullptr;
    // The focus may lie in a dock of another window, which does not count as the active kit's.
    // Without a kit, dock is null and kit is never dereferenced.
    if (!dock || !kit->isAncestorOf(dock))
        return QVariant();
    return QVariant::fromValue(dock);
}

QVariant MainWindow::activeGroup()
{
    auto* kit = activeKit().value<KitWindow*>();
    // Without a kit this is a valid variant that holds a null pointer, whereas activeDock and
    // activeText return an invalid one.
    return QVariant::fromValue(kit ? kit->currentGroup() : nullptr);
}

QVariant MainWindow::activeText()
{
    auto* kit = activeKit().value<KitWindow*>();
    if (!kit)
        return QVariant();
    // The focus may be on a child inside a text view, so the parents are searched as well. If none
    // is a TextView, the kit's current view is tried instead.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* text = qobject_cast<TextView*>(w))
            return textVariant(text);
    }
    KitView* view = kit->currentView(true);
    if (auto* text = view ? qobject_cast<TextView*>(view->viewWidget()) : nullptr)
        return textVariant(text);
    return QVariant();
}

QVariant MainWindow::activeView()
{
    auto* kit = activeKit().value<KitWindow*>();
    KitView* view = kit ? kit->currentView(true) : nullptr;
    return view ? objectVariant(view->viewWidget()) : QVariant();
}

void MainWindow::followActiveView(QObject* item, const QStringList& viewSignals, const QJSValue& show)
{
    if (!item || !show.isCallable())
        return;
    // The item's own kit, found by walking up from the item itself, takes precedence over the
    // active one, so an item in a background kit follows its own views.
    KitWindow* kit = nullptr;
    for (QObject* o = item; o && !kit; o = o->parent())
        kit = qobject_cast<KitWindow*>(o);
    new StatusItemFollower(this, kit ? kit : activeKit().value<KitWindow*>(), item, viewSignals, show);
}

void MainWindow::refreshStatusItems()
{
    // Followers are found through the object tree, so one that is not a descendant of this window
    // is not refreshed.
    for (StatusItemFollower* follower : findChildren<StatusItemFollower*>())
        follower->refresh();
}

QString MainWindow::applicationDir() const
{
    return QCoreApplication::applicationDirPath();
}

bool MainWindow::setActiveKit(const QString& name)
{
    return setActiveKit(kit(name));
}

bool MainWindow::setActiveKit(const QVariant& kit)
{
    // An object is tried before a name. An object that is not a KitWindow is passed on as null,
    // and a value that is neither object nor string gives false.
    if (kit.canConvert<QObject*>())
        return setActiveKit(qobject_cast<KitWindow*>(kit.value<QObject*>()));
    if (kit.userType() == QMetaType::QString)
        return setActiveKit(kit.toString());
    return false;
}

bool MainWindow::toggleOption(const QByteArray& name)
{
    const QVariant value = option(name);
    // An option that is unset or holds another type is left as it is; there is nothing to negate.
    if (value.type() != QVariant::Bool)
        return false;
    return setOption(name, !value.toBool());
}

bool MainWindow::toggleOption(const QByteArray& name, const QVariant& value)
{
    const QByteArray key = kitOptionName(name);
    CGlobalConfig* config = CGlobalConfig::instance();
    const QVariant current = config ? config->option(key, QVariant()) : QVariant();
    // A missing config leaves current invalid, so it fails here too, and a toggle never creates a
    // list that was not there.
    if (current.type() != QVariant::List && current.type() != QVariant::StringList)
        return false;
    QVariantList list = current.toList();
    // With a and b in the list, toggling b leaves a, and toggling c gives a, b, c. Duplicates of
    // the value all go at once. A string list is passed on as a QVariantList.
    if (list.contains(value))
        list.removeAll(value);
    else
        list.append(value);
    return OptionChanges::instance()->setOption(key, list);
}

void MainWindow::unsetOption(const QByteArray& name)
{
    OptionChanges::instance()->setOption(kitOptionName(name), QVariant());
}

QString MainWindow::scope()
{
    // The connection is made once, on the first call; without the flag each later call would add
    // another.
    if (!m_scopeWatched) {
        // The scope names where the focus is; any move makes it stale.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            connect(app, &QApplication::focusChanged, this, [this] { m_scopeCache.clear(); });
        m_scopeWatched = true;
    }
    // An empty cache means not built yet, so an empty scope, as when nothing has the focus, is
    // built again on each call.
    if (!m_scopeCache.isEmpty())
        return m_scopeCache;
    // Object names are preferred. Class names are used when no widget from the focus up to its
    // window has given a name.
    QString built = buildScope(false);
    if (built.isEmpty())
        built = buildScope(true);
    m_scopeCache = built;
    return built;
}

QString MainWindow::buildScope(bool useClassNames) const
{
    QStringList parts;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        QString part = w->objectName();
        // Nameless splitters are left out, as they only arrange other widgets. For the rest, a
        // leading Q before a capital is dropped, so QWidget becomes Widget.
        if (part.isEmpty() && useClassNames && !qobject_cast<QSplitter*>(w)) {
            part = QString::fromLatin1(w->metaObject()->className());
            if (part.size() > 1 && part.startsWith(QLatin1Char('Q')) && part.at(1).isUpper())
                part.remove(0, 1);
        }
        // The walk runs from the focus outwards, so prepending puts the window first and the
        // focused widget last.
        if (!part.isEmpty())
            parts.prepend(part);
        if (w->isWindow())
            break;
    }
    QString scope = parts.join(QLatin1Char('.'));
    if (useClassNames)
        return scope;
    static const QRegularExpression windowOrPane(QStringLiteral("Window|Pane"));
    static const QRegularExpression textWidget(QStringLiteral("Text(View|Edit)"));
    static const QRegularExpression anyView(QStringLiteral("\\w+View"));
    // The order matters: text and tree views are renamed before the general pattern would turn
    // them into View. EditorWindow.MyView becomes Editor.MyView, then Editor.View, and the suffix
    // below makes it Editor.View.Text.
    scope.remove(windowOrPane);
    scope.replace(textWidget, QStringLiteral("Text"));
    scope.replace(QStringLiteral("TreeView"), QStringLiteral("Tree"));
    scope.replace(anyView, QStringLiteral("View"));
    if (scope.endsWith(QLatin1String("View"))) {
        scope += QLatin1Char('.');
        if (scope.startsWith(QLatin1String("Editor")) || scope.startsWith(QLatin1String("Terminal")))
            scope += QStringLiteral("Text");
        else if (scope.startsWith(QLatin1String("Browser")) || scope.startsWith(QLatin1String("Commander")))
            scope += QStringLiteral("Page");
    }
    return scope;
}

bool MainWindow::isScope(const QString& pattern)
{
    const QString trimmed = pattern.trimmed();
    // A blank pattern holds everywhere and needs no scope; matchScope itself would return false
    // for it.
    return trimmed.isEmpty() || matchScope(trimmed, scope());
}

// A scope matches when at least one plain entry is found in it and no entry marked with a minus
// is. For Editor*,-Tree the scope Editor.View.Text matches and Editor.Tree does not. A pattern
// made of exclusions alone never matches.
bool MainWindow::matchScope(const QString& pattern, const QString& scope)
{
    static const QRegularExpression exclusionMark(QStringLiteral("^-\\s*"));
    bool included = false;
    for (const QString& entry : pattern.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString part = entry.trimmed();
        const bool exclusion = part.startsWith(QLatin1Char('-'));
        if (exclusion)
            part.remove(exclusionMark);
        if (part.isEmpty())
            continue;
        const QRegExp wildcard(part, Qt::CaseInsensitive, QRegExp::WildcardUnix);
        // The search is not anchored, so an entry may match in the middle of the scope; case is
        // ignored.
        const bool found = wildcard.indexIn(scope) >= 0;
        // An exclusion decides at once, wherever it stands in the list, while an inclusion must
        // wait for the entries after it.
        if (exclusion && found)
            return false;
        if (!exclusion && found)
            included = true;
    }
    return included;
}

void MainWindow::showAbout()
{
    const QString name = QApplication::applicationName();
    // The box text is HTML, hence the escaping; the title is plain text. Both values go into one
    // arg call, so a percent mark in the name is not taken for a placeholder.
    QMessageBox box(QMessageBox::Information, tr("About %1").arg(name),
                    QStringLiteral("<b>%1</b> %2").arg(name.toHtmlEscaped(), QApplication::applicationVersion().toHtmlEscaped()),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("AboutDialog"));
    box.setInformativeText(tr("A programmer's text editor, built with Qt %1.").arg(QString::fromLatin1(qVersion())));
    box.exec();
}

QVariant MainWindow::prompt(const QString& title, const QString& label, const QString& text)
{
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("prompt"));
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    // Cancelling gives an invalid variant, which a caller can tell from an empty text that was
    // accepted.
    if (dialog.exec() != QDialog::Accepted)
        return QVariant();
    return dialog.textValue();
}
