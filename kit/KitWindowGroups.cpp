// The kit window's group tree: splitting and closing groups, and split views.
#include "kit/KitWindow.h"

#include "kit/KitFactories.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/ScriptConversions.h"

#include <QSplitter>

namespace {

// Looks at direct children only, so a splitter nested deeper is not seen here.
bool holdsSplitter(const QSplitter* splitter)
{
    for (int i = 0; i < splitter->count(); ++i) {
        if (qobject_cast<QSplitter*>(splitter->widget(i)))
            return true;
    }
    return false;
}

} // namespace

KitGroup* KitWindow::splitGroup(Qt::Orientation orientation, KitGroup* group, bool newView)
{
    if (!group)
        group = currentGroup();
    auto* parent = group ? qobject_cast<QSplitter*>(group->parentWidget()) : nullptr;
    if (!parent)
        return nullptr;
    // With a single child the direction has no visible effect yet, so the splitter is turned
    // instead of nesting another one in it.
    if (parent->count() <= 1)
        parent->setOrientation(orientation);

    QSplitter* target = parent;
    // A splitter that already holds a nested one gets no further groups directly, even when the
    // direction matches. With A and a nested splitter side by side, splitting A horizontally puts
    // A and the new group into a nested splitter of their own.
    if (parent->orientation() != orientation || holdsSplitter(parent)) {
        // The group makes room for a splitter of the other direction, in the same place.
        const QList<int> sizes = parent->sizes();
        auto* nested = new QSplitter(orientation);
        parent->replaceWidget(parent->indexOf(group), nested);
        nested->addWidget(group);
        // Replacing the group took its parent away, which hides a widget.
        group->show();
        // The sizes were read before the swap, so the neighbours keep their extents.
        parent->setSizes(sizes);
        target = nested;
    }

    KitGroup* added = createKitGroup(this, m_shareViews);
    if (!added)
        return nullptr;
    target->addWidget(added);
    // QSplitter treats the sizes as relative weights, so equal values give equal shares: three
    // groups in a width of 900 each ask for 900 and get about 300. The minimum of 1 matters before
    // the first layout, as a size of 0 would collapse a group.
    const int extent = orientation == Qt::Horizontal ? target->width() : target->height();
    QList<int> sizes;
    for (int i = 0; i < target->count(); ++i)
        sizes.append(qMax(extent, 1));
    target->setSizes(sizes);
    if (newView)
        open(QString(), true, QStringLiteral("Last"), added);
    return added;
}

bool KitWindow::canCloseGroup(KitGroup*) const
{
    // The answer is the same for whichever group is asked about: the last one stays.
    return groups().size() > 1;
}

void KitWindow::closeGroup(KitGroup* group)
{
    if (!group)
        group = currentGroup();
    if (!group || !canCloseGroup(group))
        return;
    QWidget* child = group;
    // Climbs from the group to the nearest splitter with another child, which supplies the heir of
    // the views. For A beside a nested splitter holding only B, closing B drops the nested
    // splitter and hands B's views to A.
    for (auto* splitter = qobject_cast<QSplitter*>(group->parentWidget()); splitter;) {
        if (splitter->count() > 1) {
            const int at = splitter->indexOf(child);
            // The previous sibling inherits; the first child has none, so the one after it does.
            QWidget* neighbour = splitter->widget(at == 0 ? 1 : at - 1);
            auto* heir = qobject_cast<KitGroup*>(neighbour);
            if (!heir && neighbour)
                heir = neighbour->findChild<KitGroup*>();
            if (heir) {
                heir->takeViewsFrom(group);
                heir->focusCurrentView();
            }
            break;
        }
        // The root of the group tree is kept even when nothing else is in it.
        if (splitter == m_groupArea)
            break;
        // A splitter left with nothing but the closing group goes with it.
        splitter->deleteLater();
        child = splitter;
        splitter = qobject_cast<QSplitter*>(splitter->parentWidget());
    }
    group->hide();
    // Deletion is deferred, so detaching takes the group out of the tree before the current view
    // is checked.
    group->setParent(nullptr);
    group->deleteLater();
    checkCurrentView();
}

QVariant KitWindow::splitView(Qt::Orientation orientation, KitView* view)
{
    if (!view)
        view = currentView(true);
    KitGroup* group = view ? view->group() : nullptr;
    if (!group)
        return QVariant();
    KitGroup* target = nullptr;
    auto* parent = qobject_cast<QSplitter*>(group->parentWidget());
    // Past the last child widget() gives null, and a nested splitter fails the cast; both lead to
    // a split.
    if (parent && parent->orientation() == orientation)
        target = qobject_cast<KitGroup*>(parent->widget(parent->indexOf(group) + 1));
    if (!target)
        target = splitGroup(orientation, group, false);
    if (!target)
        return QVariant();
    KitView* clone = cloneKitView(view, this);
    if (!clone)
        return QVariant();
    target->insertView(clone, -1, true);
    return kitViewToVariant(clone);
}
