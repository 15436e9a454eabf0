/*
 * Shows the saved sessions as a two-level list and turns the user's choices into opened views or
 * changes to the store. Records flow from SessionStore into m_model, and the tree shows that model
 * through a sorting proxy, so a selected index must be mapped back before the model is touched.
 * setupUi has to run first, as the tree, model and label are null until then. After that, an
 * announced write of the store leads to followStore, which adjusts the existing rows instead of
 * building them anew. While nothing can be listed, a label stands in for the tree.
 */
#include "terminal/SessionPane.h"

#include "kit/KitFactories.h"
#include "kit/KitWindow.h"
#include "terminal/SessionDialog.h"
#include "terminal/SessionKeys.h"
#include "terminal/SessionStore.h"
#include "terminal/TerminalView.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/TreeView.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QLabel>
#include <QLayout>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStandardItemModel>
#include <QTimer>

namespace {

QString textOf(const Json::Value& session, const char* key)
{
    // Only an object may be indexed by key, so anything else is read as null. A missing key or a
    // value that is no string ends the same way, as empty text.
    const Json::Value& value = session.isObject() ? session[key] : Json::Value();
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

// The label wins over the target: an empty label with target "host1" gives "host1". An empty
// result means neither is set, which addSessionItem and followStore take as a record that cannot
// be listed.
QString displayName(const Json::Value& session)
{
    const QString label = textOf(session, SessionKeys::Label);
    return label.isEmpty() ? textOf(session, SessionKeys::Target) : label;
}

} // namespace

SessionPane::SessionPane(KitWindow* window) : KitPane(window), m_window(window) {}

SessionPane::~SessionPane()
{
    // Tree and model are both children of the pane and are destroyed only after this body, so the
    // tree lets go of the model while both still exist.
    if (m_tree)
        m_tree->setSourceModel(nullptr);
}

void SessionPane::setupUi()
{
    if (m_tree)
        return;
    setupLayout();
    m_model = new QStandardItemModel(this);
    m_tree = new TreeView(this);
    m_tree->setObjectName(QStringLiteral("SessionTree"));
    m_tree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setHeaderHidden(true);
    m_tree->hide();
    m_label = new QLabel(tr("No saved sessions"), this);
    m_label->setObjectName(QStringLiteral("SessionPlaceholder"));
    m_label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setBackgroundRole(QPalette::Base);
    m_label->setAutoFillBackground(true);
    layout()->addWidget(m_tree);
    layout()->addWidget(m_label);
    setFocusProxy(m_tree);
    // A double-click on a session, or Enter on it, opens it, as the open action does for the
    // selection (and reconnects its view when that session has ended).
    connect(m_tree, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        const QString uuid = index.data(SessionUuidRole).toString();
        if (!uuid.isEmpty())
            openSession(uuid);
    });
    // Sessions saved, changed or deleted anywhere (another window, the login page) show here.
    connect(SessionStore::notifier(), &SessionStoreNotifier::changed, this, &SessionPane::followStore);
    // The notifier speaks only after a write, so the sessions already stored are loaded here once.
    reloadSessions();
    showTreeOrLabel();
}

int SessionPane::preferredDockArea() const
{
    return KitWindow::LeftArea;
}

QList<QWidget*> SessionPane::focusChain() const
{
    return {m_tree};
}

QByteArray SessionPane::saveState() const
{
    return QByteArray();
}

bool SessionPane::restoreState(const QByteArray&)
{
    return true;
}

void SessionPane::showTreeOrLabel()
{
    // Both are set every time: a widget never hidden or shown explicitly shows with its parent,
    // so a pane built before its dock is shown would otherwise show both.
    const bool listed = m_tree->sourceModel() != nullptr && m_model->rowCount() > 0;
    m_tree->setVisible(listed);
    m_label->setVisible(!listed);
}

// Dynamic sorting keeps rows in order when they are added or renamed later. Only the proxy is
// sorted; m_model keeps its rows as they were appended.
void SessionPane::setSortedModel()
{
    m_tree->setSourceModel(m_model);
    m_tree->proxy()->setDynamicSortFilter(true);
    m_tree->proxy()->sort(0, Qt::AscendingOrder);
}

void SessionPane::addSessionItem(const Json::Value& session)
{
    if (!m_model)
        return;
    const QString uuid = textOf(session, SessionKeys::Uuid);
    const QString name = displayName(session);
    if (uuid.isEmpty() || name.isEmpty())
        return;
    auto* item = new QStandardItem(name);
    item->setData(uuid, SessionUuidRole);
    const QString group = textOf(session, SessionKeys::Group);
    QStandardItem* parent = nullptr;
    // A session without a group can bear the same text as a group, so a row counts as the group's
    // only when it holds no identifier.
    for (int row = 0; row < m_model->rowCount() && !parent; ++row) {
        QStandardItem* top = m_model->item(row);
        if (top->text() == group && !top->data(SessionUuidRole).isValid())
            parent = top;
    }
    if (!parent && !group.isEmpty()) {
        parent = new QStandardItem(group);
        m_model->appendRow(parent);
    }
    if (parent)
        parent->appendRow(item);
    else
        m_model->appendRow(item);
    // showTreeOrLabel keeps the tree hidden without a source model, so the first listed row must
    // attach it.
    if (!m_tree->sourceModel())
        setSortedModel();
    showTreeOrLabel();
}

// Nothing is cleared here: a call on a filled list would add its sessions a second time.
void SessionPane::reloadSessions()
{
    // The temporary store may go at once, since the reference leads into the configuration and not
    // into the store.
    const Json::Value& sessions = SessionStore().sessions();
    if (!m_model || !sessions.isArray())
        return;
    for (const Json::Value& session : sessions)
        addSessionItem(session);
    if (m_tree->sourceModel() != m_model)
        setSortedModel();
    m_tree->expandAll();
    showTreeOrLabel();
}

void SessionPane::rebuild()
{
    if (!m_model)
        return;
    m_tree->setUpdatesEnabled(false);
    m_model->removeRows(0, m_model->rowCount());
    reloadSessions();
    // reloadSessions returns early when the store holds no array, so the switch from the emptied
    // tree to the label is made here.
    showTreeOrLabel();
    m_tree->setUpdatesEnabled(true);
}

void SessionPane::followStore()
{
    if (!m_model)
        return;
    // The listable records of the store by identifier, in the store's order.
    QHash<QString, Json::Value> stored;
    QStringList order;
    const Json::Value& sessions = SessionStore().sessions();
    // The conditional yields a copy, of the list or of an empty array, which lives as long as the
    // loop.
    for (const Json::Value& session : sessions.isArray() ? sessions : Json::Value(Json::arrayValue)) {
        const QString uuid = textOf(session, SessionKeys::Uuid);
        // Of several records with one identifier the first counts, as in SessionStore::find.
        if (uuid.isEmpty() || displayName(session).isEmpty() || stored.contains(uuid))
            continue;
        stored.insert(uuid, session);
        order << uuid;
    }
    // Rows stay where they are while their record stays in their group: renamed in place,
    // dropped when the record went or moved to another group.
    QSet<QString> listed;
    // Decides whether a row may stay under the given group, and notes it in listed if so. A record
    // moved from "A" to "B" fails the group test for its row under "A"; it stays out of listed, so
    // the last loop adds it again under "B". A second row with an identifier already noted is
    // refused too.
    const auto keep = [&](QStandardItem* row, const QString& group) {
        const QString uuid = row->data(SessionUuidRole).toString();
        const auto record = stored.constFind(uuid);
        if (record == stored.constEnd() || textOf(*record, SessionKeys::Group) != group || listed.contains(uuid))
            return false;
        if (row->text() != displayName(*record))
            row->setText(displayName(*record));
        listed.insert(uuid);
        return true;
    };
    // Both loops run from the last row to the first, so a removal does not shift the rows still to
    // be visited.
    for (int top = m_model->rowCount() - 1; top >= 0; --top) {
        QStandardItem* row = m_model->item(top);
        if (row->data(SessionUuidRole).isValid()) {
            if (!keep(row, QString()))
                m_model->removeRow(top);
            continue;
        }
        for (int child = row->rowCount() - 1; child >= 0; --child) {
            if (!keep(row->child(child), row->text()))
                row->removeRow(child);
        }
        // A group row stands only for its sessions and goes with the last of them.
        if (row->rowCount() == 0)
            m_model->removeRow(top);
    }
    for (const QString& uuid : order) {
        if (!listed.contains(uuid))
            addSessionItem(stored.value(uuid));
    }
    if (m_tree->sourceModel() != m_model && m_model->rowCount() > 0)
        setSortedModel();
    // This also opens groups the user had collapsed.
    m_tree->expandAll();
    showTreeOrLabel();
}

void SessionPane::openSession(const QString& uuid)
{
    // With the pane as context, the call is dropped if the pane is destroyed first. The window is
    // tested when the call runs, because it may have gone in the meantime.
    QTimer::singleShot(0, this, [this, uuid] {
        // Only the terminal kit opens sessions; in any other kit the pane lists them only.
        if (!m_window || m_window->kitName() != QLatin1String("Terminal"))
            return;
        // A view of the session that ended connects again where it is.
        for (KitView* view : m_window->views(QStringLiteral("Terminal"), false)) {
            auto* terminal = dynamic_cast<TerminalView*>(view);
            if (terminal != nullptr && view->url() == uuid && !view->isLazy() && !terminal->isConnected()) {
                view->activate();
                terminal->reconnect();
                return;
            }
        }
        // A session whose view is still connected gets here too and opens in a further view.
        m_window->open(uuid, true, QStringLiteral("Last"), nullptr);
    });
}

void SessionPane::openSelectedSessions()
{
    if (!m_tree || m_tree->model() != m_tree->proxy())
        return;
    // With a group of sessions a and b selected together with its own row a, the identifiers
    // arrive as a, b and a again; the set lets each through once.
    QSet<QString> opened;
    const auto openOnce = [&](const QString& uuid) {
        if (uuid.isEmpty() || opened.contains(uuid))
            return;
        opened.insert(uuid);
        openSession(uuid);
    };
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows(0)) {
        const QString uuid = index.data(SessionUuidRole).toString();
        if (!uuid.isEmpty()) {
            openOnce(uuid);
            continue;
        }
        for (int row = 0; row < m_tree->model()->rowCount(index); ++row)
            openOnce(m_tree->model()->index(row, 0, index).data(SessionUuidRole).toString());
    }
}

void SessionPane::removeSelectedSessions()
{
    if (!m_tree || m_tree->model() != m_tree->proxy())
        return;
    QList<QPersistentModelIndex> selected;
    // Each removal shifts the rows after it, so the indexes are persistent and belong to the
    // source model, where rows are removed.
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows(0))
        selected.prepend(QPersistentModelIndex(m_tree->proxy()->mapToSource(index)));
    QStringList uuids;
    for (const QPersistentModelIndex& index : selected) {
        const QString uuid = index.data(SessionUuidRole).toString();
        if (!uuid.isEmpty())
            uuids << uuid;
        // Runs for group rows only, which have no identifier of their own and contribute those of
        // their children.
        for (int row = 0; uuid.isEmpty() && row < m_model->rowCount(index); ++row)
            uuids << m_model->index(row, 0, index).data(SessionUuidRole).toString();
    }
    if (selected.isEmpty())
        return;
    // The name is quoted only when the selected row is itself a session; a group holding a single
    // session is asked about by number.
    const bool oneSession = uuids.size() == 1 && !selected.first().data(SessionUuidRole).toString().isEmpty();
    const QString question = oneSession
        ? tr("Delete the saved session \"%1\"?").arg(selected.first().data().toString())
        : tr("Delete %1 saved sessions?").arg(uuids.size());
    if (QMessageBox::question(this, tr("Delete Sessions"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    SessionStore store;
    // Rows go before the store is written. The save announces the change and followStore runs
    // within it, finding these rows gone and dropping groups left empty.
    for (const QPersistentModelIndex& index : selected) {
        // Removing a group row takes its children along, so the index of a child selected with it
        // is invalid by now. Rows may also have gone while the question was open.
        if (index.isValid())
            m_model->removeRow(index.row(), index.parent());
    }
    for (const QString& uuid : uuids)
        store.remove(uuid);
    if (!uuids.isEmpty() && !store.sessions().isNull())
        store.saveOrWarn(this);
    showTreeOrLabel();
    // Views of a deleted session keep what they show, but no longer name it: their tabs do not
    // come back after a restart as sessions that cannot be found.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (TerminalView* view : top->findChildren<TerminalView*>())
            if (uuids.contains(view->url()))
                view->forgetSession();
}

void SessionPane::selectedSessionProperty()
{
    if (!m_tree)
        return;
    const QModelIndexList selected = m_tree->selectionModel()->selectedRows(0);
    if (selected.isEmpty())
        return;
    const QPersistentModelIndex row(m_tree->proxy()->mapToSource(selected.first()));
    const QString uuid = row.data(SessionUuidRole).toString();
    SessionStore store;
    // A copy, so it still holds the old values after the dialog has changed the store. Looking it
    // up does not count as a use. A group row has an empty identifier, finds null and ends here.
    const Json::Value before = store.find(uuid, false);
    if (before.isNull())
        return;
    SessionDialog dialog(tr("Session Property"), before, this);
    dialog.exec();
    const Json::Value after = store.find(uuid, false);
    if (after.isNull())
        return;
    // A new group means another parent row, which renaming cannot give, so the list is rebuilt
    // once control is back in the event loop.
    if (textOf(after, SessionKeys::Group) != textOf(before, SessionKeys::Group)) {
        QTimer::singleShot(0, this, &SessionPane::rebuild);
    } else if ((textOf(after, SessionKeys::Target) != textOf(before, SessionKeys::Target)
                || textOf(after, SessionKeys::Label) != textOf(before, SessionKeys::Label))
               && row.isValid()) {
        // The displayed name is derived again from both fields: clearing the label of a session
        // with target "host1" turns its row into "host1".
        m_model->setData(row, displayName(after), Qt::DisplayRole);
    }
}

void registerSessionPane()
{
    qRegisterMetaType<SessionPane*>("SessionPane*");
    registerKitPane(
        QStringLiteral("SessionPane"), [](KitWindow* window) -> KitPane* { return new SessionPane(window); },
        QStringLiteral("Terminal"));
}
