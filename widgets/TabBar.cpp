#include "widgets/TabBar.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

TabBar::TabBar(QWidget* parent)
    : QTabBar(parent)
{
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (!inBatch() || from < 0 || to < 0 || from >= m_pending.size() || to >= m_pending.size())
            return;
        m_pending.move(from, to);
    });
}

void TabBar::ensureTabLayout()
{
    // tabRect lays the tabs out when their geometry is stale.
    if (count() > 0)
        (void)tabRect(0);
}

void TabBar::placeTabButton(int index, ButtonPosition side, QWidget* widget)
{
    if (index < 0 || index >= count())
        return;
    if (!inBatch()) {
        placeNow(index, side, widget);
        return;
    }
    QWidget* previous = tabButtonOrPending(index, side);
    if (previous && previous != widget)
        previous->hide();
    if (widget)
        widget->setParent(this); // hidden until the batch places it
    PendingButtons& pending = m_pending[index];
    if (side == LeftSide) {
        pending.left = widget;
        pending.leftSet = true;
    } else {
        pending.right = widget;
        pending.rightSet = true;
    }
}

void TabBar::placeNow(int index, ButtonPosition side, QWidget* widget)
{
    QWidget* previous = tabButton(index, side);
    if (previous && previous != widget)
        previous->hide();
    if (widget) {
        widget->setParent(this);
        widget->lower();
    }
    setTabButton(index, side, widget);
    if (widget)
        widget->show();
    update();
}

QWidget* TabBar::tabButtonOrPending(int index, ButtonPosition side) const
{
    if (inBatch() && index >= 0 && index < m_pending.size()) {
        const PendingButtons& pending = m_pending.at(index);
        if (side == LeftSide && pending.leftSet)
            return pending.left;
        if (side != LeftSide && pending.rightSet)
            return pending.right;
    }
    return tabButton(index, side);
}

void TabBar::beginBatch()
{
    if (m_batchDepth++ == 0)
        m_pending = QVector<PendingButtons>(count());
}

void TabBar::endBatch()
{
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    placePending();
}

void TabBar::placePending()
{
    QVector<PendingButtons> pending;
    pending.swap(m_pending);
    const int tabs = qMin(count(), pending.size());
    // Each placement lays out every tab that has a button, measuring and eliding its label.
    // While the bar is hidden the labels step aside during the placements: setting a label on
    // a hidden bar only marks its layout stale, and it is computed once more, with the labels,
    // when the bar is shown or asked. A label with a mnemonic stays, as it owns a shortcut.
    const bool hidden = !isVisible();
    QVector<int> blanked;
    QStringList labels;
    if (hidden) {
        for (int i = 0; i < tabs; ++i) {
            if (!pending.at(i).leftSet && !pending.at(i).rightSet)
                continue;
            const QString label = tabText(i);
            if (label.isEmpty() || label.contains(QLatin1Char('&')))
                continue;
            blanked.append(i);
            labels.append(label);
            setTabText(i, QString());
        }
    }
    m_hints = QVector<QSize>(count());
    m_minimumHints = QVector<QSize>(count());
    m_rememberHints = true;
    for (int i = 0; i < tabs; ++i) {
        const PendingButtons& buttons = pending.at(i);
        if (!buttons.leftSet && !buttons.rightSet)
            continue;
        m_hints[i] = QSize();
        m_minimumHints[i] = QSize();
        if (buttons.leftSet)
            placeNow(i, LeftSide, buttons.left);
        if (buttons.rightSet)
            placeNow(i, RightSide, buttons.right);
    }
    m_rememberHints = false;
    m_hints.clear();
    m_minimumHints.clear();
    for (int k = 0; k < blanked.size(); ++k)
        setTabText(blanked.at(k), labels.at(k));
}

QSize TabBar::tabSizeHint(int index) const
{
    if (!m_rememberHints || index < 0 || index >= m_hints.size())
        return QTabBar::tabSizeHint(index);
    QSize& hint = m_hints[index];
    if (!hint.isValid())
        hint = QTabBar::tabSizeHint(index);
    return hint;
}

QSize TabBar::minimumTabSizeHint(int index) const
{
    if (!m_rememberHints || index < 0 || index >= m_minimumHints.size())
        return readableMinimum(index, QTabBar::minimumTabSizeHint(index));
    QSize& hint = m_minimumHints[index];
    if (!hint.isValid()) {
        // The minimum is the full hint of the elided text: measure it, not the remembered one.
        m_rememberHints = false;
        hint = readableMinimum(index, QTabBar::minimumTabSizeHint(index));
        m_rememberHints = true;
    }
    return hint;
}

QSize TabBar::readableMinimum(int index, QSize minimum) const
{
    // Titles of side tabs run along the bar: their length is the tab's height, left as it is.
    const bool across = shape() == RoundedNorth || shape() == RoundedSouth || shape() == TriangularNorth
                        || shape() == TriangularSouth;
    const QString text = tabText(index);
    if (!across || elideMode() == Qt::ElideNone)
        return minimum;
    const QSize full = QTabBar::tabSizeHint(index);
    // A short title is never elided.
    if (text.size() <= MinimumTitleCharacters) {
        minimum.setWidth(std::max(minimum.width(), full.width()));
        return minimum;
    }
    const QFontMetrics metrics = fontMetrics();
    const int padding = full.width() - metrics.horizontalAdvance(text);
    const int readable = padding + metrics.horizontalAdvance(QString(MinimumTitleCharacters, QLatin1Char('n')));
    minimum.setWidth(std::min(full.width(), std::max(minimum.width(), readable)));
    return minimum;
}

void TabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    if (inBatch() && index >= 0 && index <= m_pending.size())
        m_pending.insert(index, PendingButtons());
}

void TabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    if (!inBatch() || index < 0 || index >= m_pending.size())
        return;
    // A removed tab takes its buttons along, placed or not.
    const PendingButtons buttons = m_pending.takeAt(index);
    for (QWidget* widget : {buttons.left.data(), buttons.right.data()}) {
        if (widget) {
            widget->hide();
            widget->deleteLater();
        }
    }
}

bool TabBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::Move:
    case QEvent::DragMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        ensureTabLayout();
        break;
    default:
        break;
    }
    return QTabBar::event(event);
}

void TabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    emit tabLayoutChanged();
}

TabBatch::TabBatch(TabBar* bar)
    : m_bar(bar)
{
    if (m_bar)
        m_bar->beginBatch();
}

TabBatch::~TabBatch()
{
    if (m_bar)
        m_bar->endBatch();
}
