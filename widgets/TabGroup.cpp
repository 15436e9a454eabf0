/*
 * Keeps a tab bar and a page stack in step by index, and turns mouse, key and theme events into
 * tab switches or requests to the owner. The stack leads: insertTab fills it before the bar, a
 * page that leaves it takes its tab along, and a change of current tab picks the page. Closing is
 * merely requested by signal; the tab stays until its page is taken out of the stack. The event
 * filter watches the bar, its built-in scroll buttons and the buttons from makeToolButton, so
 * double clicks, hover tracking and icon redrawing meet there.
 */
#include "widgets/TabGroup.h"

#include "theme/ThemeChangeEvent.h"
#include "theme/ThemeIcons.h"
#include "widgets/TabBar.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

// One corner button: name is both the key addButton looks up and the object name execButtonMenu
// searches for, and signal is what a click emits on the group.
struct CornerButton {
    const char* name;
    const char* label;
    const char* icon;
    void (TabGroup::*signal)();
};

const CornerButton kCornerButtons[] = {
    {"CloseButton", QT_TRANSLATE_NOOP("TabGroup", "Close"), "velm::close", &TabGroup::closeRequested},
    {"ConfigButton", QT_TRANSLATE_NOOP("TabGroup", "Config"), "velm::config", &TabGroup::configRequested},
    {"TabAddButton", QT_TRANSLATE_NOOP("TabGroup", "Add Tab"), "velm::addTab", &TabGroup::tabAddRequested},
    {"TabListButton", QT_TRANSLATE_NOOP("TabGroup", "List Tab"), "velm::listTab", &TabGroup::tabListRequested},
};

// How long the mouse must stay on one tab before the switch. Moves within the same tab do not
// restart the wait: entering tab 2 at 0 ms and tab 3 at 300 ms switches to tab 3 at 800 ms.
const int kHoverDelayMs = 500;

} // namespace

TabGroup::TabGroup(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TabGroup"));

    m_scrollLeft = makeToolButton(QStringLiteral("TabScrollLeftButton"), tr("Scroll Left"), QStringLiteral("velm::arrowLeft"));
    m_scrollRight = makeToolButton(QStringLiteral("TabScrollRightButton"), tr("Scroll Right"), QStringLiteral("velm::arrowRight"));
    // Both start hidden and disabled: updateScrollButtons shows them on overflow, and the event
    // filter copies the enabled state of the built-in buttons. Auto-repeat keeps the bar scrolling
    // while a button is held down.
    for (QToolButton* button : {m_scrollLeft, m_scrollRight}) {
        button->hide();
        button->setEnabled(false);
        button->setAutoRepeat(true);
    }

    m_stack = new QStackedWidget(this);
    m_stack->setLineWidth(0);
    // The tab goes because its page went, at the index the page had, so bar and stack must match
    // until this runs. The lambda reads m_tabBar when called, which lets it be connected before
    // the bar exists.
    connect(m_stack, &QStackedWidget::widgetRemoved, this, [this](int index) {
        m_tabBar->removeTab(index);
        tabRemoved(index);
    });

    m_tabBar = new TabBar(this);
    m_tabBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tabBar->setElideMode(Qt::ElideMiddle);
    m_tabBar->setFont(QApplication::font("QMenu"));
    m_tabBar->setMouseTracking(true);
    m_tabBar->installEventFilter(this);
    // The index is checked because the bar reports -1 when its last tab goes.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index >= m_stack->count())
            return;
        m_stack->setCurrentIndex(index);
        emit tabChanged(index);
    });
    connect(m_tabBar, &QTabBar::tabBarClicked, this, &TabGroup::tabActivated);
    connect(m_tabBar, &QTabBar::tabMoved, this, [this](int from, int to) {
        // A move takes the page out and puts it back. Unblocked, widgetRemoved would reach the
        // handler above and remove the tab being moved.
        const QSignalBlocker blocker(m_stack);
        QWidget* page = m_stack->widget(from);
        if (!page)
            return;
        m_stack->removeWidget(page);
        m_stack->insertWidget(to, page);
    });
    connect(m_tabBar, &TabBar::tabLayoutChanged, this, &TabGroup::checkOverflow);

    // The bar's own scroll buttons are told apart by the names it gives them.
    const QString leftName = QTabBar::tr("Scroll Left");
    // Looked up in the bar's own translation context, so the names match in a translated
    // application too. A button that is not found leaves its pointer null, which later code
    // checks.
    const QString rightName = QTabBar::tr("Scroll Right");
    for (QToolButton* button : m_tabBar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->accessibleName() == leftName && !m_builtinLeft)
            m_builtinLeft = button;
        else if (button->accessibleName() == rightName && !m_builtinRight)
            m_builtinRight = button;
    }
    if (m_builtinLeft) {
        m_builtinLeft->installEventFilter(this);
        // Emitting clicked on the built-in button runs the bar's own scrolling, so no scroll
        // offset is kept here.
        connect(m_scrollLeft, &QToolButton::clicked, m_builtinLeft, [this] { emit m_builtinLeft->clicked(); });
    }
    if (m_builtinRight) {
        m_builtinRight->installEventFilter(this);
        connect(m_scrollRight, &QToolButton::clicked, m_builtinRight, [this] { emit m_builtinRight->clicked(); });
    }

    m_tabBar->setMovable(true);
    m_tabBar->setTabsClosable(false);
    m_tabBar->setDocumentMode(false);
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_tabBar->setUsesScrollButtons(true);

    m_ownScrollButtons = false;
    m_overflow = false;
    QTimer::singleShot(0, this, &TabGroup::updateScrollButtons);

    // There are no tabs yet, so this just records the side the style wants for later state
    // buttons.
    syncCloseButtonSide();

    m_layout = new QHBoxLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_tabBar);
    m_layout->addWidget(m_scrollLeft);
    m_layout->addWidget(m_scrollRight);
    setLayout(m_layout);
    setFocusPolicy(Qt::TabFocus);
    // Focus given to the group lands on the bar; keys the bar ignores come up to keyPressEvent
    // here.
    setFocusProxy(m_tabBar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Builds a button around a default action that supplies its text, tooltip and icon. The action is
// the button's child and dies with it; its iconFile property keeps the icon name so that the event
// filter can fetch the icon again after a theme change.
QToolButton* TabGroup::makeToolButton(const QString& name, const QString& label, const QString& iconName)
{
    auto* button = new QToolButton(this);
    auto* action = new QAction(button);
    action->setText(label);
    action->setToolTip(label);
    action->setIcon(iconByName(iconName));
    action->setProperty("iconFile", iconName);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    button->installEventFilter(this);
    return button;
}

// The page goes in first: adding the first tab makes the bar emit currentChanged at once, and the
// handler drops an index the stack does not hold yet.
int TabGroup::insertTab(int index, QWidget* page, const QString& label, const QIcon& icon, const QString& toolTip)
{
    if (!page)
        return -1;
    if (index < 0 || index > m_stack->count())
        index = m_stack->count();
    const int real = m_stack->insertWidget(index, page);
    m_tabBar->insertTab(real, icon, label);
    m_tabBar->setTabToolTip(real, toolTip);
    if (!m_heightFixed) {
        // The bar's height is taken once, when its first tabs have settled.
        const QPointer<TabGroup> self(this);
        // Several tabs may go in before the event loop runs, each queuing this call; the first to
        // run fixes the height and the rest stop at the flag.
        QTimer::singleShot(0, this, [self] {
            if (!self || self->m_heightFixed)
                return;
            self->m_tabBar->hide();
            self->m_tabBar->setFixedHeight(self->m_tabBar->sizeHint().height());
            self->m_tabBar->show();
            self->m_heightFixed = true;
        });
    }
    return real;
}

// A number is returned unchecked, since insertTab appends when it is out of range; -1 relies on
// the same rule. With tab 2 of 5 current, "After" gives 3; without tabs the current index is -1
// and it gives 0.
int TabGroup::insertIndex(const QString& position) const
{
    bool ok = false;
    const int number = position.toInt(&ok, 10);
    if (ok)
        return number;
    const int current = m_tabBar->currentIndex();
    if (position == QLatin1String("First"))
        return 0;
    if (position == QLatin1String("Last"))
        return -1;
    if (position == QLatin1String("Before"))
        return qMax(current - 1, 0);
    if (position == QLatin1String("After"))
        return qMin(current + 1, m_tabBar->count());
    return -1;
}

void TabGroup::setTabPosition(TabPosition position)
{
    m_tabPosition = position;
    updateTabShape();
}

void TabGroup::setTabShape(TabShape shape)
{
    m_tabShape = shape;
    updateTabShape();
}

void TabGroup::updateTabShape()
{
    // QTabBar::Shape lists the four rounded shapes, then the triangular ones in the same order,
    // and TabPosition follows that order: West (2) and Triangular give 2 + 4 = 6, TriangularWest.
    const int shape = int(m_tabPosition) + (m_tabShape != Rounded ? 4 : 0);
    m_tabBar->setShape(QTabBar::Shape(shape));
}

// Makes a new button on each call and appends it to the layout, so corner buttons stand in the
// order they were added.
QToolButton* TabGroup::addButton(const char* name)
{
    for (const CornerButton& row : kCornerButtons) {
        if (qstrcmp(row.name, name) != 0)
            continue;
        const QString label = tr(row.label);
        QToolButton* button = makeToolButton(QLatin1String(row.name), label, QLatin1String(row.icon));
        connect(button, &QToolButton::clicked, this, row.signal);
        m_layout->addWidget(button);
        return button;
    }
    return nullptr;
}

void TabGroup::execButtonMenu(const QString& name, QMenu* menu)
{
    auto* button = findChild<QToolButton*>(name, Qt::FindDirectChildrenOnly);
    if (!button || !menu)
        return;
    // exec blocks until the menu closes; with auto-raise off the button keeps its frame for that
    // time.
    button->setAutoRaise(false);
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    button->setAutoRaise(true);
    // The open menu takes the mouse, so the button can miss the pointer leaving and stay drawn as
    // hovered. The event queue owns and deletes the posted event.
    QCoreApplication::postEvent(button, new QEvent(QEvent::Leave));
}

// Counts a button still waiting for its batch, so setTabState updates that one instead of creating
// a second. Any other kind of widget on that side gives null.
QToolButton* TabGroup::stateButton(int index) const
{
    return qobject_cast<QToolButton*>(m_tabBar->tabButtonOrPending(index, m_closeSide));
}

namespace {

// The error colour of a state button: red enough on light and dark bars alike.
const QColor errorColour(220, 50, 47);

// The picture of a tab's state button: a dot while the document has changes not yet saved (so
// the tab shows it without being read), a cross otherwise; drawn in the bar's text colour so
// that light and dark themes both show it, and in the error colour when the state also says
// "Error" (its file could not be read, or vanished). A state holds one or more words.
QIcon stateIcon(const QString& state, const QColor& textColour)
{
    // Whole words are compared, in any order: "Changed Error" gives a dot in the error colour,
    // "Error" alone a cross in it.
    const QStringList marks = state.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QColor colour = marks.contains(QLatin1String("Error")) ? errorColour : textColour;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (marks.contains(QLatin1String("Changed"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(8, 8), 4, 4);
    } else {
        painter.setPen(QPen(colour, 1.5));
        painter.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        painter.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// Updates the tab's button, creates a missing one, or takes it away for an empty state. An index
// outside the bar is ignored, and an unchanged state returns before the icon is drawn again.
void TabGroup::setTabState(int index, const QString& state)
{
    if (index < 0 || index >= m_tabBar->count())
        return;
    QToolButton* button = stateButton(index);
    if (!state.isEmpty() && button) {
        if (button->property("state").toString() == state)
            return;
        button->setProperty("state", state);
        button->setIcon(stateIcon(state, m_tabBar->palette().color(QPalette::WindowText)));
        repolishWidget(button);
    } else if (!state.isEmpty()) {
        button = new QToolButton(this);
        button->setObjectName(QStringLiteral("TabCloseButton"));
        button->setToolTip(tr("Close Tab"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty("state", state);
        button->setIcon(stateIcon(state, m_tabBar->palette().color(QPalette::WindowText)));
        // The tab is looked up at click time, because insertions, removals and moves shift the
        // index it had when the button was made. The loop stops after the signal, since a receiver
        // may have removed the tab.
        connect(button, &QToolButton::clicked, this, [this] {
            for (int i = 0; i < m_tabBar->count(); ++i) {
                if (m_tabBar->tabButton(i, m_closeSide) == sender()) {
                    emit tabCloseRequested(i);
                    return;
                }
            }
        });
        m_tabBar->placeTabButton(index, m_closeSide, button);
    } else if (button) {
        m_tabBar->placeTabButton(index, m_closeSide, nullptr);
        // Taking the button off the tab merely hides it. Deletion is deferred because this can run
        // inside the button's own clicked signal, by way of tabCloseRequested.
        button->deleteLater();
    }
}

QString TabGroup::tabState(int index) const
{
    QToolButton* button = index >= 0 && index < m_tabBar->count() ? stateButton(index) : nullptr;
    return button ? button->property("state").toString() : QString();
}

// Moves the state buttons over when the style wants the other side. stateButton and the click
// handler search on m_closeSide, so it has to change along with the buttons, but after the loop,
// which still looks for them on the old side.
void TabGroup::syncCloseButtonSide()
{
    const auto side = QTabBar::ButtonPosition(
        m_tabBar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, m_tabBar));
    if (side == m_closeSide)
        return;
    for (int i = 0; i < m_tabBar->count(); ++i) {
        auto* button = qobject_cast<QToolButton*>(m_tabBar->tabButtonOrPending(i, m_closeSide));
        if (!button)
            continue;
        m_tabBar->placeTabButton(i, m_closeSide, nullptr);
        m_tabBar->placeTabButton(i, side, button);
    }
    m_closeSide = side;
}

// The timer's existence is the on switch: the event filter tracks the hovered tab once it is set.
void TabGroup::enableHoverSwitch()
{
    if (m_hoverTimer)
        return;
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setSingleShot(true);
    connect(m_hoverTimer, &QTimer::timeout, this, &TabGroup::hoverSwitch);
}

void TabGroup::hoverSwitch()
{
    // Moving onto the empty part of the bar starts the timer too, with -1 as the index.
    if (m_hoverIndex == -1)
        return;
    m_tabBar->ensureTabLayout();
    m_tabBar->setCurrentIndex(m_hoverIndex);
}

void TabGroup::setOwnScrollButtons(bool on)
{
    m_ownScrollButtons = on;
}

// Overflow is read from the built-in scroll buttons, which the bar shows when its tabs do not fit.
// The update is queued because this runs during the bar's layout, and showing buttons beside the
// bar changes its width and lays it out again.
void TabGroup::checkOverflow()
{
    if (!m_ownScrollButtons)
        return;
    const bool overflow = (m_builtinLeft && m_builtinLeft->isVisible()) || (m_builtinRight && m_builtinRight->isVisible());
    if (overflow == m_overflow)
        return;
    m_overflow = overflow;
    QTimer::singleShot(0, this, &TabGroup::updateScrollButtons);
}

void TabGroup::updateScrollButtons()
{
    const bool show = m_ownScrollButtons && m_overflow;
    m_scrollLeft->setVisible(show);
    m_scrollRight->setVisible(show);
}

// Gives -1 beside the tabs. tabAt reads stored geometry, so an outdated layout is renewed first.
int TabGroup::hitTest(const QPoint& pos) const
{
    m_tabBar->ensureTabLayout();
    return m_tabBar->tabAt(pos);
}

// A left double click on the bar is the one event consumed here; the others go on to the watched
// object after their side effects.
bool TabGroup::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress && qobject_cast<QToolButton*>(watched)) {
        setFocus(Qt::ActiveWindowFocusReason);
    } else if (type == ThemeChangeEvent::kType && qobject_cast<QToolButton*>(watched)) {
        // The buttons' icons come from the theme: draw them again from the new one.
        QAction* action = static_cast<QToolButton*>(watched)->defaultAction();
        const QString iconName = action ? action->property("iconFile").toString() : QString();
        if (!iconName.isEmpty())
            action->setIcon(iconByName(iconName));
    } else if (type == ThemeChangeEvent::kType && watched == m_tabBar) {
        // The state buttons are drawn in the bar's text colour: draw them in the new one.
        const QColor colour = m_tabBar->palette().color(QPalette::WindowText);
        // State buttons are not made by makeToolButton, so they have neither this filter nor an
        // iconFile; the bar's theme change redraws them, including those waiting in a batch.
        for (int i = 0; i < m_tabBar->count(); ++i) {
            if (QToolButton* button = stateButton(i))
                button->setIcon(stateIcon(button->property("state").toString(), colour));
        }
    } else if (watched == m_tabBar) {
        if (type == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                const int index = hitTest(mouse->pos());
                if (index < 0)
                    emit tabAddRequested();
                else
                    emit tabCloseRequested(index);
                return true;
            }
        } else if (type == QEvent::MouseMove && m_hoverTimer) {
            const int index = hitTest(static_cast<QMouseEvent*>(event)->pos());
            if (index != m_hoverIndex) {
                m_hoverIndex = index;
                m_hoverTimer->start(kHoverDelayMs);
            }
        } else if (type == QEvent::Leave && m_hoverTimer) {
            m_hoverIndex = -1;
            m_hoverTimer->stop();
        } else if (type == QEvent::StyleChange) {
            syncCloseButtonSide();
        }
    } else if (type == QEvent::EnabledChange && (watched == m_builtinLeft || watched == m_builtinRight)) {
        m_scrollLeft->setEnabled(m_builtinLeft && m_builtinLeft->isEnabled());
        m_scrollRight->setEnabled(m_builtinRight && m_builtinRight->isEnabled());
    }
    return QFrame::eventFilter(watched, event);
}

// Ctrl+Tab steps forward and Ctrl+Shift+Tab back; Shift+Tab can arrive as Key_Backtab, so either
// sign counts. Other keys, or fewer than two tabs, are ignored and pass to the parent.
void TabGroup::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int count = m_tabBar->count();
    if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) || !(event->modifiers() & Qt::ControlModifier) || count < 2) {
        event->ignore();
        return;
    }
    const int step = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
    int index = m_tabBar->currentIndex();
    // Wraps at both ends and skips disabled tabs: with four tabs, tab 3 current and tab 0
    // disabled, a step forward tries 0 and lands on 1. The limit of count steps ends the loop when
    // no tab is enabled.
    for (int i = 0; i < count; ++i) {
        index += step;
        if (index < 0)
            index = count - 1;
        else if (index >= count)
            index = 0;
        if (m_tabBar->isTabEnabled(index)) {
            m_tabBar->ensureTabLayout();
            m_tabBar->setCurrentIndex(index);
            break;
        }
    }
    if (!QApplication::focusWidget())
        m_tabBar->setFocus(Qt::OtherFocusReason);
}

void TabGroup::tabInserted(int)
{
}

// Hook for subclasses, called once the tab has left the bar, so the index names its former place.
void TabGroup::tabRemoved(int)
{
}
