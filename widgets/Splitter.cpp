/*
 * Collapses and restores panes by moving a single splitter handle. Hiding stores the pane's share
 * as a "ratio" property on the handle with the pane's own index, and showing reads it back from
 * there. An event filter on the handles turns double clicks into the same two calls.
 */
#include "widgets/Splitter.h"

#include <QEvent>
#include <QVariant>
#include <numeric>

namespace {

// The share a pane gets when it has never been collapsed.
const float kDefaultRatio = 0.18f;

} // namespace

Splitter::Splitter(QWidget* parent)
    : QSplitter(parent)
{
}

bool Splitter::isIndexVisible(int index) const
{
    const QList<int> list = sizes();
    return index >= 0 && index < list.size() && list.at(index) > 0;
}

void Splitter::setIndexVisible(int index, bool visible)
{
    if (visible)
        showIndex(index);
    else
        hideIndex(index);
}

void Splitter::showIndex(int index)
{
    if (index >= 0 && isIndexVisible(index))
        return;
    // Sizes are read only after this signal, so a slot that changes them is taken into account.
    emit showIndexRequested(index);
    QSplitterHandle* h = handle(index);
    if (!h)
        return;
    float ratio = h->property("ratio").toFloat();
    // A property never set reads as 0.
    if (ratio == 0)
        ratio = kDefaultRatio;
    const QList<int> list = sizes();
    const int total = std::accumulate(list.begin(), list.end(), 0);
    const int size = int(ratio * total);
    const int before = std::accumulate(list.begin(), list.begin() + index, 0);
    // With main pane 0 and sizes 800 and 0, a ratio of 0.25 for pane 1 moves handle 1 back from
    // 800 to 600.
    const int position = index > 0 ? before - size : size;
    moveHandle(position, handleIndexFor(index));
}

void Splitter::hideIndex(int index)
{
    if (index < 0 || !isIndexVisible(index))
        return;
    emit hideIndexRequested(index);
    QSplitterHandle* h = handle(index);
    if (!h)
        return;
    const QList<int> list = sizes();
    const int total = std::accumulate(list.begin(), list.end(), 0);
    // Taken before the move, which changes the size. The visibility check above keeps total above
    // 0.
    h->setProperty("ratio", float(list.at(index)) / float(total));
    // With main pane 1 and sizes 200, 600 and 200, pane 0 collapses to position 0 and pane 2 to
    // 1000.
    const int end = index <= m_mainIndex ? index : index + 1;
    const int position = std::accumulate(list.begin(), list.begin() + end, 0);
    moveHandle(position, handleIndexFor(index));
}

void Splitter::moveHandle(int position, int handleIndex)
{
    // Pane sizes leave out the handles between them; without counting those a pane hidden
    // toward the end would keep a sliver as wide as the handles.
    moveSplitter(position + qMax(handleIndex - 1, 0) * handleWidth(), handleIndex);
}

QSplitterHandle* Splitter::createHandle()
{
    QSplitterHandle* h = QSplitter::createHandle();
    h->installEventFilter(this);
    return h;
}

bool Splitter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (auto* h = qobject_cast<QSplitterHandle*>(watched)) {
            int k = -1;
            for (int i = 0; i < count(); ++i) {
                if (handle(i) == h)
                    k = i;
            }
            // Undoes handleIndexFor: with main pane 1, handle 1 toggles pane 0 and handle 2
            // toggles pane 2.
            const int pane = k > 0 && k <= m_mainIndex ? k - 1 : k;
            if (pane < 0 || !isIndexVisible(pane))
                showIndex(pane);
            else
                hideIndex(pane);
        }
    }
    return QSplitter::eventFilter(watched, event);
}
