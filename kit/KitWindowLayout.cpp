// The kit window's splitters, their layout bytes and the dock areas.
#include "kit/KitWindow.h"

#include "kit/KitDock.h"
#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitPane.h"
#include "widgets/Splitter.h"
#include "widgets/TabGroup.h"

#include <QDataStream>
#include <functional>
#include <QHash>
#include <QIODevice>
#include <QQueue>
#include <QSplitter>

namespace {

// Every stored blob is written and read in one fixed stream format.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_12;

// A pane by name, with the bytes that restoreState hands back to it through its "History"
// property.
struct PaneRecord
{
    QString name;
    QByteArray history;
};

struct DockRecord
{
    bool empty = true;
    // Index into panes of the one to make current; a value that matches no index makes none
    // current.
    qint32 current = 0;
    QList<PaneRecord> panes;
};

struct AreaRecord
{
    QList<DockRecord> docks;
    QByteArray state;
};

struct ChildRecord
{
    // 1 announces a nested splitter, whose own record comes later in the stream; 2 is a group,
    // whose state follows the tag directly. readLayoutRecord refuses any other value.
    qint8 tag = 0;
    QByteArray groupState;
};

// One splitter of the group area's tree. The id is its place in breadth-first order, with 0 for
// the group area itself, so a parent's record comes before those of the splitters nested in it.
struct TreeRecord
{
    qint32 id = 0;
    QByteArray state;
    QList<ChildRecord> children;
};

struct LayoutRecord
{
    // In the order left, right, bottom: saveState writes them so and restoreState indexes them so.
    AreaRecord areas[3];
    qint8 bottomAreaMode = 1;
    QByteArray central;
    QByteArray row;
    QByteArray column;
    QList<TreeRecord> tree;
};

// A count is consistent when each element could still take minBytes of what is left.
bool countFits(QDataStream& in, qint32 count, int minBytes)
{
    // The product is taken in 64 bits because a damaged count could overflow an int: 600,000,000
    // elements of 8 bytes make 4,800,000,000. Refusing such a count here keeps the reading loops
    // from running far past the data.
    return count >= 0 && qint64(count) * minBytes <= in.device()->bytesAvailable();
}

// Empty bytes are valid and give a dock without panes, which restoreState still creates. Otherwise
// the current index and the count come first, then a name and a history per pane. On false the
// record may be partly filled, so the caller must drop it.
bool readDockRecord(const QByteArray& bytes, DockRecord& dock)
{
    if (bytes.isEmpty())
        return true;
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    qint32 count = 0;
    in >> dock.current >> count;
    // A name and a history take at least four bytes each.
    if (in.status() != QDataStream::Ok || !countFits(in, count, 8))
        return false;
    dock.empty = false;
    for (qint32 i = 0; i < count; ++i) {
        PaneRecord pane;
        in >> pane.name >> pane.history;
        if (in.status() != QDataStream::Ok)
            return false;
        dock.panes.append(pane);
    }
    return true;
}

// Parses the stream in the exact order saveState writes it: three areas, the bottom mode, three
// splitter states, then tree records up to the end of the data. It touches no widget, so a false
// result costs nothing but the record. A new field has to be added at the same place in both
// methods.
bool readLayoutRecord(const QByteArray& bytes, LayoutRecord& layout)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    for (AreaRecord& area : layout.areas) {
        qint32 count = 0;
        in >> count;
        // A dock is stored as a byte array, which takes at least its four-byte length even when
        // empty.
        if (in.status() != QDataStream::Ok || !countFits(in, count, 4))
            return false;
        for (qint32 i = 0; i < count; ++i) {
            QByteArray dockBytes;
            in >> dockBytes;
            DockRecord dock;
            if (in.status() != QDataStream::Ok || !readDockRecord(dockBytes, dock))
                return false;
            area.docks.append(dock);
        }
        in >> area.state;
    }
    in >> layout.bottomAreaMode >> layout.central >> layout.row >> layout.column;
    if (in.status() != QDataStream::Ok)
        return false;
    // Splitters known so far: the group area, then one per nested splitter announced.
    qint32 known = 1;
    while (!in.atEnd()) {
        TreeRecord record;
        qint32 count = 0;
        in >> record.id >> count >> record.state;
        // An id must name a splitter that an earlier record announced, which is what lets
        // restoreState index its list without a check. As known starts at 1, the first record can
        // only be id 0. Each child needs at least its one tag byte.
        if (in.status() != QDataStream::Ok || record.id < 0 || record.id >= known || !countFits(in, count, 1))
            return false;
        for (qint32 i = 0; i < count; ++i) {
            ChildRecord child;
            in >> child.tag;
            if (child.tag == 2) {
                in >> child.groupState;
                if (!KitGroup::isValidState(child.groupState))
                    return false;
            } else if (child.tag == 1) {
                // The nested splitter gets the next free id without it being stored: the first one
                // announced is 1, the second 2, in the order saveState queues them.
                ++known;
            } else {
                return false;
            }
            if (in.status() != QDataStream::Ok)
                return false;
            record.children.append(child);
        }
        layout.tree.append(record);
    }
    // At least the group area's own record has to be there; a stream that ends before the tree is
    // refused.
    return !layout.tree.isEmpty();
}

} // namespace

// Builds the fixed frame that the other methods address by index. In the middle row 0 is the left
// area, 1 the column and 2 the right area; in m_central 1 is the bottom area. Changing the order
// of the addWidget calls would make setDockAreaVisible and isDockAreaShown act on the wrong part.
void KitWindow::createLayout()
{
    m_leftArea = new QSplitter(Qt::Vertical);
    m_rightArea = new QSplitter(Qt::Vertical);
    m_groupArea = new QSplitter(Qt::Horizontal);
    m_bottomArea = new QSplitter(Qt::Horizontal);
    m_middleRow = new Splitter;
    m_middleRow->setOrientation(Qt::Horizontal);
    m_middleRow->setMainIndex(1);
    m_middleColumn = new Splitter;
    m_middleColumn->setOrientation(Qt::Vertical);
    m_central = new Splitter;
    m_central->setOrientation(Qt::Vertical);
    for (Splitter* splitter : {m_middleRow, m_middleColumn, m_central})
        connect(splitter, &Splitter::showIndexRequested, this, &KitWindow::fillEmptyDockArea);
    m_leftArea->setObjectName(QStringLiteral("LeftArea"));
    m_rightArea->setObjectName(QStringLiteral("RightArea"));
    m_groupArea->setObjectName(QStringLiteral("GroupArea"));
    m_bottomArea->setObjectName(QStringLiteral("BottomArea"));
    m_middleColumn->addWidget(m_groupArea);
    m_middleRow->addWidget(m_leftArea);
    m_middleRow->addWidget(m_middleColumn);
    m_middleRow->addWidget(m_rightArea);
    m_central->addWidget(m_middleRow);
    m_central->addWidget(m_bottomArea);
    m_middleRow->setSizes({1000, 4000, 1000});
    m_middleColumn->setSizes({4000, 2000});
    m_central->setSizes({4000, 2000});
    setCentralWidget(m_central);
}

// Adds the first group to a frame that createLayout has already built; before that it does
// nothing.
void KitWindow::createDefaultLayout()
{
    if (!m_groupArea)
        return;
    if (KitGroup* group = createKitGroup(this, m_shareViews))
        m_groupArea->addWidget(group);
}

// PreferredArea and unknown values give null, so a caller has to resolve a pane's preference into
// a real area first, as addPaneTo does.
QSplitter* KitWindow::dockAreaSplitter(int area) const
{
    switch (area) {
    case LeftArea:
        return m_leftArea;
    case RightArea:
        return m_rightArea;
    case BottomArea:
        return m_bottomArea;
    default:
        return nullptr;
    }
}

// The reverse of dockAreaSplitter. Null, the group area and any other splitter give PreferredArea,
// which setDockAreaVisible ignores, so callers can pass the result on unchecked.
int KitWindow::dockAreaOf(QSplitter* splitter) const
{
    if (!splitter)
        return PreferredArea;
    if (splitter == m_leftArea)
        return LeftArea;
    if (splitter == m_rightArea)
        return RightArea;
    if (splitter == m_bottomArea)
        return BottomArea;
    return PreferredArea;
}

// Shows or hides an area by its index in the splitter that holds it. For the bottom area
// m_bottomAreaMode picks that splitter: m_central for mode 1, m_middleColumn for the others.
// isDockAreaShown makes the same choice, so the two must change together.
void KitWindow::setDockAreaVisible(DockArea area, bool visible)
{
    if (!hasLayout())
        return;
    switch (area) {
    case LeftArea:
        m_middleRow->setIndexVisible(0, visible);
        break;
    case RightArea:
        m_middleRow->setIndexVisible(2, visible);
        break;
    case BottomArea:
        (m_bottomAreaMode == 1 ? m_central : m_middleColumn)->setIndexVisible(1, visible);
        break;
    default:
        break;
    }
}

bool KitWindow::isDockAreaShown(int area) const
{
    if (!hasLayout())
        return false;
    switch (area) {
    case LeftArea:
        return m_middleRow->isIndexVisible(0);
    case RightArea:
        return m_middleRow->isIndexVisible(2);
    case BottomArea:
        return (m_bottomAreaMode == 1 ? m_central : m_middleColumn)->isIndexVisible(1);
    default:
        return false;
    }
}

// A slot that relies on sender(), so it works only when a dock's signal calls it. A dock that
// comes back into an area reveals that area, which may have been hidden meanwhile.
void KitWindow::dockFloated(bool floating)
{
    auto* dock = qobject_cast<KitDock*>(sender());
    auto* splitter = dock ? qobject_cast<QSplitter*>(dock->parentWidget()) : nullptr;
    if (!floating && splitter)
        setDockAreaVisible(DockArea(dockAreaOf(splitter)), true);
}

// Runs when one of the frame's splitters asks to show an index, so that a revealed area isn't
// blank. An area that already has a child is left alone.
void KitWindow::fillEmptyDockArea(int index)
{
    auto* splitter = qobject_cast<Splitter*>(sender());
    auto* area = splitter ? qobject_cast<QSplitter*>(splitter->widget(index)) : nullptr;
    if (area && area->count() == 0) {
        if (KitDock* dock = createKitDock(this))
            area->addWidget(dock);
    }
}

// Groups in a nested splitter come after all groups that sit directly in its parent, wherever the
// nested one stands: a splitter holding [nested(A, B), C] gives C, A, B. currentGroup falls back
// on the first of this list, and adjacentGroup steps through it.
QList<KitGroup*> KitWindow::groups() const
{
    QList<KitGroup*> list;
    if (!m_groupArea)
        return list;
    // Breadth first: each splitter's sections in order, nested splitters queued.
    QQueue<QSplitter*> queue;
    queue.enqueue(m_groupArea);
    while (!queue.isEmpty()) {
        QSplitter* splitter = queue.dequeue();
        for (int i = 0; i < splitter->count(); ++i) {
            QWidget* child = splitter->widget(i);
            if (auto* group = qobject_cast<KitGroup*>(child))
                list.append(group);
            else if (auto* nested = qobject_cast<QSplitter*>(child))
                queue.enqueue(nested);
        }
    }
    return list;
}

bool KitWindow::hasLayout() const
{
    return m_leftArea && m_rightArea && m_groupArea && m_bottomArea && m_middleRow && m_middleColumn && m_central;
}

// Empties the four areas but keeps the frame. It uses the area pointers unchecked, so hasLayout
// must hold. Index 0 is taken each time because the remaining children move down as one leaves.
void KitWindow::clearLayout()
{
    for (QSplitter* area : {m_leftArea, m_rightArea, m_bottomArea, m_groupArea}) {
        while (area->count() > 0) {
            QWidget* child = area->widget(0);
            child->hide();
            child->setParent(nullptr);
            delete child;
        }
    }
}

// The write side of restoreState. It isn't free of effects despite being const: floating docks are
// put back first.
QByteArray KitWindow::saveState() const
{
    // Until the window is initialized its widgets don't yet reflect the stored layout, so the
    // bytes kept in the property are returned unchanged.
    if (!m_initialized)
        return property("History").toByteArray();
    if (!hasLayout())
        return QByteArray();
    // A floating dock isn't among its area's children and would be missing from the loops below.
    for (KitDock* dock : findChildren<KitDock*>()) {
        if (dock->isFloating())
            dock->setFloating(false);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    for (QSplitter* area : {m_leftArea, m_rightArea, m_bottomArea}) {
        out << qint32(area->count());
        for (int i = 0; i < area->count(); ++i) {
            if (auto* dock = qobject_cast<KitDock*>(area->widget(i)))
                out << dock->saveState();
        }
        out << area->saveState();
    }
    out << m_bottomAreaMode << m_central->saveState() << m_middleRow->saveState() << m_middleColumn->saveState();

    QQueue<QPair<qint32, QSplitter*>> queue;
    // Ids are handed out when a splitter is queued, and the queue keeps that order. If the group
    // area holds nested A, a group and nested B, A becomes 1 and B 2, and the records follow as 0,
    // 1, 2.
    queue.enqueue({0, m_groupArea});
    qint32 next = 1;
    while (!queue.isEmpty()) {
        const auto [id, splitter] = queue.dequeue();
        out << id << qint32(splitter->count()) << splitter->saveState();
        for (int i = 0; i < splitter->count(); ++i) {
            QWidget* child = splitter->widget(i);
            if (auto* group = qobject_cast<KitGroup*>(child)) {
                out << qint8(2) << group->saveState();
            } else if (auto* nested = qobject_cast<QSplitter*>(child)) {
                out << qint8(1);
                queue.enqueue({next++, nested});
            }
        }
    }
    return bytes;
}

// Replaces the whole content of the areas. False means that the state was empty or damaged, or
// that the frame doesn't exist, and in each case nothing has changed.
bool KitWindow::restoreState(const QByteArray& state)
{
    if (state.isEmpty() || !hasLayout())
        return false;
    // Read and checked whole before anything is built, so damage leaves the window as it was.
    LayoutRecord layout;
    if (!readLayoutRecord(state, layout))
        return false;
    clearLayout();

    QSplitter* areas[] = {m_leftArea, m_rightArea, m_bottomArea};
    for (int a = 0; a < 3; ++a) {
        for (const DockRecord& record : layout.areas[a].docks) {
            KitDock* dock = createKitDock(this);
            if (!dock)
                continue;
            TabGroup* tabs = dock->tabGroup();
            const bool wasBlocked = tabs->signalsBlocked();
            for (int i = 0; i < record.panes.size(); ++i) {
                const bool current = i == record.current;
                // With several panes, the tab group's signals pass only while the current pane
                // goes in, so listeners don't react to every intermediate tab. A lone pane is
                // never silenced, and a block set by someone else stays in force.
                tabs->blockSignals(wasBlocked || (record.panes.size() > 1 && !current));
                KitPane* pane = createKitPane(this, record.panes.at(i).name);
                if (pane) {
                    pane->setProperty("History", record.panes.at(i).history);
                    dock->addPane(pane->objectName(), current);
                }
            }
            tabs->blockSignals(wasBlocked);
            areas[a]->addWidget(dock);
        }
        // A splitter's state holds sizes for children that must already be there, so it is applied
        // after the docks are added.
        areas[a]->restoreState(layout.areas[a].state);
    }
    m_bottomAreaMode = layout.bottomAreaMode;
    m_central->restoreState(layout.central);
    m_middleRow->restoreState(layout.row);
    m_middleColumn->restoreState(layout.column);

    // Indexed by record id. Nested splitters are appended in the order they were announced, which
    // reproduces the numbering of saveState.
    QList<QSplitter*> splitters{m_groupArea};
    QHash<QString, KitView*> opened;
    for (const TreeRecord& record : layout.tree) {
        QSplitter* parent = splitters.at(record.id);
        for (const ChildRecord& child : record.children) {
            if (child.tag == 2) {
                KitGroup* group = createKitGroup(this, m_shareViews);
                parent->addWidget(group);
                group->restoreState(child.groupState, opened);
            } else {
                // It starts with the default orientation; its own record, later in the list,
                // brings the saved one through restoreState.
                auto* nested = new QSplitter;
                parent->addWidget(nested);
                splitters.append(nested);
            }
        }
        parent->restoreState(record.state);
    }
    return true;
}
