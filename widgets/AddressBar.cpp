/*
 * Fills the address bar's completion popup and reacts to the row picked in it. A completer request
 * leads to popupCompleter(), which builds a matcher from the edit's text, has collectCompletions()
 * gather and rank rows into a new model, and shows that model below the toolbar. The accept,
 * preview and cycle handlers then read path and kind back from the model's rows and act on
 * file-system kinds only. The listing memos live as long as the bar, so that a lengthened pattern
 * need not score whole folders again.
 */
#include "widgets/AddressBar.h"

#include "services/CGlobalConfig.h"
#include "regex/FuzzyMatcher.h"
#include "widgets/AddressCompletion.h"
#include "widgets/BreadEdit.h"
#include "widgets/Completer.h"
#include "widgets/KitHost.h"
#include "widgets/ListView.h"
#include "widgets/MountedVolumes.h"
#include "widgets/ViewGroupInterface.h"
#include "widgets/WindowHost.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QSet>
#include <QToolBar>

namespace {

bool isFileSystemKind(const QVariant& kind)
{
    // Only the low byte counts, so 0x101 passes as kind 1, while -1 gives 255 and fails. An unset
    // kind is refused first, since toInt() would turn it into 0, a file-system kind.
    return kind.isValid() && (kind.toInt() & 0xff) <= 3 && (kind.toInt() & 0xff) >= 0;
}

bool isOtherKit(const QString& kitName)
{
    return kitName == QLatin1String("Terminal") || kitName == QLatin1String("Browser");
}

// The folder part of location, up to and including its last separator; empty without one.
QString folderOf(const QString& location, QChar separator)
{
    // "/usr/lib/x" gives "/usr/lib/" and "abc" gives an empty string. The separator is kept so
    // that the root folder "/" does not become empty.
    const int last = location.lastIndexOf(separator);
    return last < 0 ? QString() : location.left(last + 1);
}

} // namespace

QVariant AddressListModel::data(const QModelIndex& index, int role) const
{
    const ListModelData* store = rows();
    if (!store)
        return QVariant();
    // Only file-system rows get special treatment: the title is the path and the icon is looked
    // up. Their subtitle and category, and everything of other rows, come from the store
    // unchanged.
    if (role == TitleRole || role == IconRole || role == SubtitleRole || role == CategoryRole) {
        const QVariant path = store->value(index, PathRole);
        const QVariant kind = store->value(index, KindRole);
        if (path.isValid() && isFileSystemKind(kind)) {
            if (role == TitleRole)
                return path;
            if (role == IconRole) {
                const QVariant icon = store->value(index, IconRole);
                // A stored value that is no icon yields an empty icon, without a file lookup.
                if (icon.isValid())
                    return icon.canConvert<QIcon>() ? icon.value<QIcon>() : QIcon();
                const QIcon fileIcon = CGlobalConfig::fileIcon(path.toString());
                // Stores the icon in the row, so the lookup is done once per row and only for rows
                // whose icon is asked for. data() is const, hence the cast.
                const_cast<AddressListModel*>(this)->setData(index, fileIcon, IconRole);
                return fileIcon;
            }
        }
    }
    return store->value(index, role);
}

QObject* findKitGroup(QObject* object)
{
    // The search starts at the object itself and climbs through its parents. The nearest group
    // wins when groups are nested; null when there is none.
    for (QObject* o = object; o; o = o->parent()) {
        if (qobject_cast<ViewGroupInterface*>(o))
            return o;
    }
    return nullptr;
}

// What the last keystrokes matched in the two folder listings.
struct AddressBar::ListingMemos {
    // Each gathering scores both listings. With a single memo the second listing would replace the
    // first, and neither could be narrowed at the next keystroke.
    ListingMatches current;
    ListingMatches typed;
};

AddressBar::AddressBar(QWidget* parent)
    : m_matches(std::make_unique<ListingMemos>())
{
    if (parent)
        setParent(parent);
    edit()->setPlaceholderText(QCoreApplication::translate("BreadCrumb", "Search or enter address"));
    edit()->updatePlaceHolderState();
    edit()->setCompleterButton(true);
    setObjectName(QStringLiteral("AddressBar"));
    connect(this, &BreadCrumb::completerRequested, this, [this](bool visible) {
        if (visible)
            popupCompleter();
        else if (completer())
            completer()->hidePopup();
    });
}

// Defined here because the unique_ptr must see the complete ListingMemos to delete it.
AddressBar::~AddressBar() = default;

void AddressBar::keyPressEvent(QKeyEvent* event)
{
    // Only a plain Escape hands the focus back to the view. Other keys go directly to QWidget's
    // handler, which ignores those it has no use for, so that they reach the parent widget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit focusViewRequest();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AddressBar::popupCompleter()
{
    FuzzyMatcher matcher(edit()->text().toStdString(), FuzzyMatcher::Lists);
    AddressListModel* model = collectCompletions(matcher);
    QRect rect;
    // The popup takes the size of the nearest enclosing toolbar's geometry and starts at its
    // bottom left corner in global coordinates. Outside a toolbar the rectangle stays null.
    for (QWidget* w = this; w; w = w->parentWidget()) {
        if (auto* toolbar = qobject_cast<QToolBar*>(w)) {
            rect = toolbar->geometry();
            rect.moveTopLeft(toolbar->mapToGlobal(QPoint(0, toolbar->height())));
            break;
        }
    }
    showCompleter(rect, model);
}

// The order of the sources matters: a location takes the kind of the first source that offers it,
// and equal scores keep the order offered. One both open and recent is therefore listed as opened,
// with that kind's higher weight.
AddressListModel* AddressBar::collectCompletions(FuzzyMatcher& matcher)
{
    auto* model = new AddressListModel(this);
    model->showCategory = true;
    model->showIcon = true;
    model->showSubtitle = true;
    model->setRows(new ListModelData);
    ListModelData& rows = *const_cast<ListModelData*>(model->rows());
    CompletionScorer scorer(matcher);
    // Locations offered so far, but for the current view's folder, which is remembered whole.
    QSet<QString> listed;
    const QChar native = QDir::separator();
    auto addNew = [&](const QStringList& locations, int kind) {
        for (const QString& location : locations) {
            if (listed.contains(location))
                continue;
            // The location is marked as listed even when it does not match, so a later source need
            // not score it again.
            scorer.add(location, kind);
            listed.insert(location);
        }
    };

    // Locations open in any window.
    const QList<WindowHost*> windows = WindowHost::all();
    for (WindowHost* window : windows) {
        for (KitHost* kit : window->kitHosts()) {
            if (!kit->isInitialized())
                continue;
            addNew(kit->openedUrls(), isOtherKit(kit->kitName()) ? OpenedOtherKind : OpenedKind);
        }
    }

    // Recent locations of the kits of the active window.
    QWidget* active = QApplication::activeWindow();
    WindowHost* main = active ? WindowHost::of(active) : nullptr;
    // The first window stands in only when the application has no active window. An active window
    // that belongs to no WindowHost leaves main null, and no recent locations are offered.
    if (!active && !windows.isEmpty())
        main = windows.first();
    if (main) {
        for (KitHost* kit : main->kitHosts())
            addNew(kit->recentUrls(), isOtherKit(kit->kitName()) ? RecentOtherKind : RecentKind);
    }

    // The folder of the current view.
    QStringList current;
    // Both casts accept null, so a bar outside any view group just has an empty current listing.
    if (auto* group = qobject_cast<ViewGroupInterface*>(findKitGroup(this))) {
        const QString folder = folderOf(group->currentViewUrl(true), native);
        if (!folder.isEmpty())
            current = folderEntries(folder);
    }
    auto isListed = [&](const QString& location) { return listed.contains(location); };
    scoreListing(scorer, matcher, current, CurrentDirKind, m_matches->current, isListed);
    QSet<QString> currentSet;
    auto isListedOrCurrent = [&](const QString& location) {
        if (listed.contains(location))
            return true;
        // The set is built on the first location that needs it and then reused, because hashing a
        // large folder at every keystroke would be wasted when nothing else matches.
        if (currentSet.isEmpty() && !current.isEmpty())
            currentSet = QSet<QString>(current.begin(), current.end());
        return currentSet.contains(location);
    };

    // The folder being typed, or the volumes while no folder is typed.
    const QString typed = QDir::fromNativeSeparators(edit()->text());
    // "us" contains no separator and offers the volumes; "/us" offers the entries of "/". The text
    // is brought to forward slashes first, so either separator counts.
    if (!typed.contains(QLatin1Char('/'))) {
        for (const QStorageInfo& volume : browsableVolumes()) {
            const QString root = QDir::toNativeSeparators(volume.rootPath());
            if (!isListedOrCurrent(root))
                scorer.add(root, DiskKind);
        }
    } else {
        const QStringList entries = folderEntries(folderOf(typed, QLatin1Char('/')));
        // The current view's folder typed again has all its entries listed already.
        if (!entries.isSharedWith(current))
            scoreListing(scorer, matcher, entries, DiskKind, m_matches->typed, isListedOrCurrent);
    }

    // Ranking has to wait until every source has been offered, as the best rows are chosen across
    // all of them.
    scorer.takeRows(rows);
    return model;
}

void AddressBar::acceptCompletion(const QModelIndex& index)
{
    if (!index.isValid() || !isFileSystemKind(index.data(KindRole)))
        return;
    emit committed(index.data(PathRole).toString());
}

void AddressBar::previewPath(const QString& path)
{
    // The cursor ends up behind the text with nothing selected, so typing on extends the path
    // instead of replacing it.
    edit()->setText(path);
    edit()->setEditMode(true);
    edit()->deselect();
    edit()->setCursorPosition(path.size());
}

void AddressBar::previewCompletion(const QModelIndex& index)
{
    if (!index.isValid() || !isFileSystemKind(index.data(KindRole)))
        return;
    previewPath(index.data(PathRole).toString());
}

// Works in two steps: if the edit does not show the row's path yet, it is only filled in; if it
// does, the selection moves on.
void AddressBar::cycleCompletion(const QModelIndex& index)
{
    if (!index.isValid() || !isFileSystemKind(index.data(KindRole)))
        return;
    const QString path = index.data(PathRole).toString();
    if (edit()->text() != path) {
        previewPath(path);
        return;
    }
    if (!completer())
        return;
    // One row down, from the last row back to the first, as the list's own cursor keys go.
    ListView* list = completer()->view();
    const int count = list->model() ? list->model()->rowCount() : 0;
    if (count == 0)
        return;
    // No current row counts as -1, so the step lands on row 0. With 3 rows, row 2 gives (2 + 1) %
    // 3 = 0.
    const int row = list->currentIndex().isValid() ? list->currentIndex().row() : -1;
    list->setCurrentIndex(list->model()->index((row + 1) % count, 0));
}
