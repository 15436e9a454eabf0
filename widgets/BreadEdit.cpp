/*
 * Splits the text of a line edit into crumbs, fits them to the width and paints them in place of
 * the text until edit mode is entered. Changes to text, size or style start timers that end in
 * relayout(), which rebuilds the crumbs if needed and then shortens or hides them. Painting and
 * hit testing walk the same crumb list with the same widths. A press on a crumb is reported after
 * a delay, so that a double click can select text instead. The current crumb menu is shared by the
 * bars of the process.
 */
#include "widgets/BreadEdit.h"

#include "theme/ThemeIcons.h"
#include "widgets/BreadButton.h"
#include "widgets/SideButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMetaEnum>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyleOptionFrame>
#include <QStyleOptionToolButton>
#include <QTextOption>
#include <QTimer>
#include <QToolTip>

namespace {

const QChar kChevron(0x00AB);
const QChar kArrowRight(0x25B8);
const QChar kArrowDown(0x25BE);
// The timers using these delays are restarted by each new change, so a burst of changes is handled
// once, after the last of them.
const int kStyleDelayMs = 200;
const int kMagicDelayMs = 200;

// Shared by every bar of the process: the one crumb menu, its crumb and the context menu.
QPointer<BreadMenu> g_currentMenu;
// Outlives its menu for a moment: m_menuReleaseTimer clears it some time after the menu has
// hidden.
QPointer<BreadButton> g_currentMenuButton;
QPointer<QMenu> g_contextMenu;

// Null for types without a fixed icon; the magic button gets its icon from applyMagicIcon().
const char* iconNameForType(int type)
{
    switch (type) {
    case BreadCrumb::EditorButton: return "velm::gotoEditor";
    case BreadCrumb::TerminalButton: return "velm::gotoTerminal";
    case BreadCrumb::FilerButton: return "velm::gotoFiler";
    case BreadCrumb::PropertyButton: return "velm::property";
    default: return nullptr;
    }
}

// What a side button does, for its tooltip; the kit that shows the bar does it.
QString toolTipForType(int type)
{
    switch (type) {
    case BreadCrumb::EditorButton: return BreadEdit::tr("Go to the editor");
    case BreadCrumb::TerminalButton: return BreadEdit::tr("Open a terminal in the file's folder");
    case BreadCrumb::FilerButton: return BreadEdit::tr("Show the file in the file manager");
    case BreadCrumb::PropertyButton: return BreadEdit::tr("Properties of the file");
    default: return QString();
    }
}

QString toolTipForMagicState(int state)
{
    switch (state) {
    case BreadCrumb::GotoState: return BreadEdit::tr("Open the typed address");
    case BreadCrumb::StopState: return BreadEdit::tr("Stop");
    default: return BreadEdit::tr("Reload");
    }
}

} // namespace

BreadMenu::BreadMenu(BreadButton* button, QWidget* parent)
    : QMenu(parent)
    , m_button(button)
{
}

BreadButton* BreadMenu::button() const
{
    return m_button;
}

BreadEdit::BreadEdit(QWidget* parent)
    : LineEdit(parent)
{
    auto makeTimer = [this] {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        return timer;
    };
    // Holds back a click on a crumb until it can no longer become a double click.
    m_clickTimer = makeTimer();
    connect(m_clickTimer, &QTimer::timeout, this, &BreadEdit::onClickTimer);
    m_layoutTimer = makeTimer();
    connect(m_layoutTimer, &QTimer::timeout, this, &BreadEdit::relayout);
    m_styleTimer = makeTimer();
    // Goes through the layout timer, so a layout already due at that moment is merged with this
    // one.
    connect(m_styleTimer, &QTimer::timeout, this, [this] { m_layoutTimer->start(0); });
    m_menuReleaseTimer = makeTimer();
    connect(m_menuReleaseTimer, &QTimer::timeout, this, [] {
        // A menu that replaced this bar's menu meanwhile (hover switching, maybe in another
        // bar) keeps its crumb: forgetting it would draw the open crumb as closed.
        if (!g_currentMenu || !g_currentMenu->isVisible())
            g_currentMenuButton = nullptr;
    });
    // Typing merely marks the crumbs as outdated; they are split anew at the next relayout().
    connect(this, &QLineEdit::textChanged, this, [this] { m_rebuildPending = true; });
    // The margins decide the width left for crumbs. In edit mode no layout is needed, as leaving
    // that mode starts one.
    connect(this, &LineEdit::textMarginsChanged, this, [this] {
        if (!m_editMode)
            m_layoutTimer->start(0);
    });

    m_propertyButton = showKitButton(BreadCrumb::PropertyButton, false);
    m_propertyButton->setCheckable(true);
    addSeparator(false);
    // The button must exist before setMagicButtonState(), which reads and writes its "state"
    // property.
    m_magicButton = showKitButton(BreadCrumb::MagicButton, true);
    setMagicButtonState(BreadCrumb::ReloadState);
    setFont(QApplication::font("QMenu"));
    m_editMode = false;
    m_layoutTimer->start(0);
    setModeCursor();
    setMouseTracking(true);
    update();
}

BreadEdit::~BreadEdit()
{
    for (BreadButton* button : m_buttons)
        button->deleteLater();
}

// Called by the BreadButton constructor, so creating a crumb is enough to enter it in the list.
// The chevron goes to index 0, and layout, painting and hit testing rely on that place: index 0 is
// never treated as hidden.
void BreadEdit::addButton(BreadButton* button)
{
    if (button->type() == BreadCrumb::ChevronButton)
        m_buttons.prepend(button);
    else
        m_buttons.append(button);
}

void BreadEdit::setPath(const QString& text, const QRegularExpression& separator)
{
    // Setting the same text emits no textChanged, so with an unchanged separator the existing
    // crumbs are kept, along with a pending click on one of them.
    setText(text);
    // Another separator splits the same text differently.
    if (!m_separator || m_separator->pattern() != separator.pattern()
        || m_separator->patternOptions() != separator.patternOptions())
        m_rebuildPending = true;
    m_separator = std::make_unique<QRegularExpression>(separator);
    m_editMode = false;
    // Runs from the event loop, so several paths set in one go lead to a single rebuild for the
    // last one.
    m_layoutTimer->start(0);
    setModeCursor();
    setMouseTracking(true);
    update();
}

void BreadEdit::setEditMode(bool on)
{
    m_editMode = on;
    // With the whole path selected, typing replaces it. The other way round, the crumbs need a new
    // fit because layoutCrumbs() does nothing in edit mode.
    if (on)
        selectAll();
    else
        m_layoutTimer->start(0);
    setModeCursor();
    setMouseTracking(!on);
    update();
}

void BreadEdit::setModeCursor()
{
    setCursor(m_editMode ? Qt::IBeamCursor : Qt::ArrowCursor);
}

QAbstractButton* BreadEdit::propertyButton() const
{
    return m_propertyButton;
}

QAbstractButton* BreadEdit::magicButton() const
{
    return m_magicButton;
}

QAbstractButton* BreadEdit::showKitButton(int type, bool rightSide)
{
    auto* button = new SideButton;
    // Stored as the enumerator's key, which BreadCrumb::buttonType() turns back into the value on
    // a click.
    button->setProperty("type", QString::fromLatin1(QMetaEnum::fromType<BreadCrumb::ButtonType>().valueToKey(type)));
    button->installEventFilter(this);
    button->setToolTip(toolTipForType(type));
    if (const char* name = iconNameForType(type)) {
        button->setIcon(iconByName(QLatin1String(name)));
        button->setProperty("iconFile", QLatin1String(name));
    }
    addSideWidget(button, rightSide);
    connect(button, &QAbstractButton::clicked, this, [this, button] { onKitButtonClicked(button); });
    return button;
}

void BreadEdit::onKitButtonClicked(QAbstractButton* button)
{
    const int type = BreadCrumb::buttonType(button);
    const int state = BreadCrumb::magicState(button);
    // In GotoState the click counts as Return in the edit. Other states and buttons report the
    // full text through buttonClicked.
    if (type == BreadCrumb::MagicButton && state == BreadCrumb::GotoState) {
        emit returnPressed();
        return;
    }
    emit buttonClicked(button, BreadCrumb::ButtonType(type), text());
}

int BreadEdit::magicButtonState() const
{
    return BreadCrumb::magicState(m_magicButton);
}

// The property and tooltip change at once, the icon after a delay. If StopState is set at 0 ms and
// ReloadState at 150 ms, the restarted timer fires at 350 ms and the stop icon is never shown.
void BreadEdit::setMagicButtonState(int state)
{
    if (!m_magicTimer) {
        m_magicTimer = new QTimer(this);
        m_magicTimer->setSingleShot(true);
        const QPointer<QAbstractButton> button(m_magicButton);
        connect(m_magicTimer, &QTimer::timeout, this, [this, button] {
            if (button)
                applyMagicIcon();
        });
    }
    m_magicButton->setToolTip(toolTipForMagicState(state));
    // A button without the property reads as -1, so the first state set passes this check and gets
    // its icon. Repeating a state does not postpone a pending icon.
    if (state == magicButtonState())
        return;
    m_magicButton->setProperty(
        "state", QString::fromLatin1(QMetaEnum::fromType<BreadCrumb::MagicButtonState>().valueToKey(state)));
    m_magicTimer->start(kMagicDelayMs);
}

void BreadEdit::applyMagicIcon()
{
    // Read when the timer fires, not when it was started, so the icon matches the latest state.
    const int state = magicButtonState();
    const QString name = state == BreadCrumb::GotoState   ? QStringLiteral("velm::goto")
                         : state == BreadCrumb::StopState ? QStringLiteral("velm::stopLoading")
                                                          : QStringLiteral("velm::reload");
    m_magicButton->setIcon(iconByName(name));
    m_magicButton->setProperty("iconFile", name);
    repolishWidget(m_magicButton);
    // The button had no icon until now: the text's room, and with it the bar's smallest width
    // that decides whether a toolbar shows the bar, follow its size.
    updateTextMargins();
}

// Includes the separator behind the crumb: in "/usr/lib" the crumb "usr" ends at 5 and gives
// "/usr/".
QString BreadEdit::textUpTo(const BreadButton* button) const
{
    return text().left(button->endPosition());
}

// The order matters, since the fit has to measure the crumbs of the current text.
void BreadEdit::relayout()
{
    rebuildCrumbs();
    layoutCrumbs();
}

void BreadEdit::rebuildCrumbs()
{
    // Without a change of text or separator the crumbs stay, so a resize only fits them again.
    if (!m_rebuildPending)
        return;
    m_rebuildPending = false;
    for (BreadButton* button : m_buttons)
        button->deleteLater();
    m_buttons.clear();
    // The old crumbs are still alive until the event loop deletes them, but they have left the
    // list, so pointers to them must go now.
    m_pressedButton = nullptr;
    m_hoveredButton = nullptr;

    new BreadButton(this, BreadCrumb::ChevronButton, 0, QString(kChevron), QIcon());
    const QString path = text();
    const int length = path.size();
    // Separator ranges as start and end, framed by an empty range at either end of the text. A
    // label lies between the end of one range and the start of the next. "/usr/lib" split at "/"
    // gives {0,0}, {0,1}, {4,5}, {8,8}, and from these the crumbs "/", "usr" and "lib" ending at
    // 1, 5 and 8.
    QList<QPair<int, int>> runs;
    runs.append({0, 0});
    if (m_separator && m_separator->isValid() && !m_separator->pattern().isEmpty()) {
        auto it = m_separator->globalMatch(path);
        bool first = true;
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const int start = match.capturedStart();
            const int end = match.capturedEnd();
            // Adjoining matches count as one separator: "a//b" gives the range {1,3}. The first
            // match is exempt, because joining a leading "/" to the opening {0,0} would lose the
            // root crumb.
            if (!first && start == runs.last().second)
                runs.last().second = end;
            else
                runs.append({start, end});
            first = false;
        }
    }
    runs.append({length, length});
    for (int i = 1; i < runs.size(); ++i) {
        const int s = runs.at(i).first;
        const int e = runs.at(i).second;
        const int p = runs.at(i - 1).second;
        if (s == 0 && e > 0 && path.startsWith(QLatin1Char('/'))) {
            // An absolute path gets a crumb for the root, so the root can be browsed too.
            new BreadButton(this, BreadCrumb::TextButton, e, QStringLiteral("/"), QIcon());
            // An arrow leads on to what follows, so the path "/" alone gets none.
            if (e != length)
                new BreadButton(this, BreadCrumb::ArrowButton, e, QString(kArrowRight), QIcon());
            continue;
        }
        // Nothing lies between the ranges here, as with the closing range of "usr/", where s and p
        // are both 4.
        if (s == 0 || s == p)
            continue;
        new BreadButton(this, BreadCrumb::TextButton, e, path.mid(p, s - p).trimmed(), QIcon());
        if (s < e && e != length)
            new BreadButton(this, BreadCrumb::ArrowButton, e, QString(kArrowRight), QIcon());
    }

    const int count = m_buttons.size();
    // Text crumbs normally sit at odd indexes, between arrows. The middle ones shrink first (group
    // 0), then the first and the last but one (group 1), and the last at the end (group 2). With
    // "/usr/lib/qt" there are 8 buttons: index 3 is in group 0, 1 and 5 in group 1, and 7 in group
    // 2.
    for (int i = 1; i < count; i += 2) {
        BreadButton* button = m_buttons.at(i);
        if (button->type() != BreadCrumb::TextButton)
            continue;
        if (i == 1 || i == count - 3)
            button->shrinkGroup = 1;
        else if (i == count - 1)
            button->shrinkGroup = 2;
        else
            button->shrinkGroup = 0;
    }
}

// Starts from full labels, shortens them group by group down to two characters, and hides crumbs
// from the front if that is not enough. Starting afresh makes the result depend on the current
// width and labels, not on earlier layouts, so crumbs grow back when the bar does.
void BreadEdit::layoutCrumbs()
{
    if (m_editMode)
        return;
    const int available = textRect().width();
    int total = 0;
    for (BreadButton* button : m_buttons) {
        if (button->shrinkGroup != 3)
            button->setDisplayLength(button->label().size());
        total += button->currentWidth();
    }
    // Two average characters are kept free beside the crumbs, where a click switches to edit mode.
    int excess = total + 2 * fontMetrics().averageCharWidth() - available;
    for (int group = 0; group <= 2 && excess > 0; ++group) {
        QList<BreadButton*> members;
        for (BreadButton* button : m_buttons) {
            if (button->shrinkGroup == group)
                members.append(button);
        }
        if (members.isEmpty())
            continue;
        // Longest first, so the loop below can stop at the first label shorter than n.
        std::stable_sort(members.begin(), members.end(), [](BreadButton* a, BreadButton* b) {
            return a->displayLength() > b->displayLength();
        });
        QList<int> lengths;
        for (BreadButton* button : members)
            lengths.append(button->displayLength());
        bool done = false;
        // Takes one character at a time from the labels that are n long, levelling the long ones
        // down before touching shorter ones. With lengths 9 and 6, the first drops to 6 alone;
        // from n = 6 on both lose a character per round, until the excess is gone or they reach 2.
        for (int n = lengths.first(); n > 2 && !done; --n) {
            for (int k = 0; k < members.size(); ++k) {
                if (lengths.at(k) < n)
                    break;
                const QList<int>& widths = members.at(k)->widths();
                lengths[k] = n - 1;
                // The widths begin at length 2, so n characters are at index n - 2 and one fewer
                // at n - 3. The loop's limit n > 2 keeps that second index from going below 0.
                excess -= widths.at(n - 2) - widths.at(n - 3);
                if (excess <= 0) {
                    done = true;
                    break;
                }
            }
        }
        // Applied once per crumb after the search, as changing the length may repolish the crumb.
        for (int k = 0; k < members.size(); ++k)
            members.at(k)->setDisplayLength(lengths.at(k));
    }
    m_hiddenCount = 0;
    if (excess > 0) {
        // Hides a text crumb together with the arrow behind it, starting nearest the root.
        // m_hiddenCount is the index of the last hidden button: after "/" and its arrow it is 2,
        // and indexes 1 and 2 are skipped while the chevron at 0 stays.
        for (int i = 0; i < m_buttons.size() && excess > 0; ++i) {
            BreadButton* button = m_buttons.at(i);
            if (button->type() != BreadCrumb::TextButton)
                continue;
            m_hiddenCount = i;
            excess -= button->currentWidth();
            if (i + 1 < m_buttons.size() && m_buttons.at(i + 1)->type() == BreadCrumb::ArrowButton) {
                ++i;
                m_hiddenCount = i;
                excess -= m_buttons.at(i)->currentWidth();
            }
        }
    }
    // A refit (the side buttons changed size, say) keeps a pending click unless its crumb hid.
    auto hidden = [this](BreadButton* button) {
        // A null pointer is not in the list and gives -1, which counts as not hidden.
        const int index = m_buttons.indexOf(button);
        return index > 0 && index <= m_hiddenCount;
    };
    if (hidden(m_pressedButton))
        m_pressedButton = nullptr;
    if (hidden(m_hoveredButton))
        m_hoveredButton = nullptr;
    update();
}

// The crumbs have no geometry of their own, so positions are added up from their widths. This walk
// must skip and advance exactly as paintEvent() and buttonPosition() do, or a click would hit
// another crumb than the one drawn there.
BreadButton* BreadEdit::buttonAt(const QPoint& pos) const
{
    if (!rect().contains(pos))
        return nullptr;
    int x = textRect().left();
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i != 0 && i <= m_hiddenCount)
            continue;
        BreadButton* button = m_buttons.at(i);
        const int width = button->currentWidth();
        // The right edge belongs to the next crumb: from x = 5, widths 20 and 30 cover 5 to 24 and
        // 25 to 54.
        if (pos.x() >= x && pos.x() < x + width)
            return button;
        x += width;
    }
    return nullptr;
}

// A null, hidden or unlisted button gives the position behind the last visible crumb.
QPoint BreadEdit::buttonPosition(BreadButton* button) const
{
    int x = textRect().left();
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i != 0 && i <= m_hiddenCount)
            continue;
        if (m_buttons.at(i) == button)
            break;
        x += m_buttons.at(i)->currentWidth();
    }
    return QPoint(x, pos().y());
}

// The crumb to draw as pressed. A visible menu takes precedence, and if its crumb belongs to
// another bar, no crumb matches here.
BreadButton* BreadEdit::openButton() const
{
    if (g_currentMenu && g_currentMenu->isVisible())
        return g_currentMenuButton;
    return m_pressedButton;
}

void BreadEdit::paintEvent(QPaintEvent* event)
{
    LineEdit::paintEvent(event);
    if (m_editMode)
        return;
    QPainter painter(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    // The frame is painted again over what the base class drew, so that the crumbs take the place
    // of the plain text.
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    BreadButton* open = openButton();
    const QRect area = textRect();
    int x = area.left();
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i != 0 && i <= m_hiddenCount)
            continue;
        BreadButton* button = m_buttons.at(i);
        QStyleOptionToolButton option;
        button->styleOption(&option);
        const int width = button->currentWidth();
        option.rect = QRect(x, 0, width, height());
        // These states come from the crumb widget, which is never shown; the bar's own open and
        // hovered pointers decide instead.
        option.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver);
        const QString arrow = button == open ? QString(kArrowDown) : QString(kArrowRight);
        // The symbol is chosen at painting time, while the width stays the one measured for the
        // label. The chevron shows its own sign when crumbs are hidden and otherwise acts as an
        // arrow.
        if (button->type() == BreadCrumb::ArrowButton)
            option.text = arrow;
        else if (button->type() == BreadCrumb::ChevronButton)
            option.text = m_hiddenCount > 0 ? QString(kChevron) : arrow;
        if (button == open) {
            option.state |= QStyle::State_Sunken;
        } else if (button == m_hoveredButton) {
            option.state |= QStyle::State_MouseOver;
            option.state &= ~QStyle::State_Raised;
        }
        button->style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, button);
        x += width;
    }
    if (text().isEmpty() && !placeholderText().isEmpty()) {
        const QRect rest(x, area.top(), area.right() - x, area.height());
        QColor colour = palette().color(QPalette::Text);
        colour.setAlpha(120);
        painter.setPen(colour);
        const QString elided = fontMetrics().elidedText(placeholderText(), Qt::ElideRight, rest.width());
        painter.drawText(rest, elided, QTextOption());
    }
}

void BreadEdit::mousePressEvent(QMouseEvent* event)
{
    m_pressedButton = nullptr;
    if (m_editMode) {
        LineEdit::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (BreadButton* button = buttonAt(event->pos())) {
        m_pressedButton = button;
        update();
        // Reported by onClickTimer() once a double click is ruled out: with an interval of 400 ms,
        // after 500 ms.
        m_clickTimer->start(QApplication::doubleClickInterval() + 100);
    } else {
        setEditMode(true);
    }
}

void BreadEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_editMode) {
        LineEdit::mouseReleaseEvent(event);
        return;
    }
    // Releasing elsewhere cancels the click. A release on the same crumb leaves the timer running,
    // and the timer reports it.
    if (event->button() == Qt::LeftButton && m_pressedButton && buttonAt(event->pos()) != m_pressedButton) {
        m_clickTimer->stop();
        m_pressedButton = nullptr;
        update();
    }
}

void BreadEdit::onClickTimer()
{
    if (BreadButton* button = m_pressedButton) {
        // Cleared before the signal, so code reacting to it finds no click pending. If a layout
        // has already dropped the crumb, nothing is emitted.
        m_pressedButton = nullptr;
        emit buttonClicked(button, BreadCrumb::ButtonType(button->type()), textUpTo(button));
    }
    update();
}

void BreadEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    LineEdit::mouseDoubleClickEvent(event);
    // A running timer means that the first click hit a crumb and has not been reported yet.
    if (m_editMode || !m_clickTimer->isActive())
        return;
    m_clickTimer->stop();
    BreadButton* button = buttonAt(event->pos());
    if (!button || button != m_pressedButton)
        return;
    // Must come before setSelection(), because entering edit mode selects the whole text.
    setEditMode(true);
    m_pressedButton = nullptr;
    update();
    const int index = m_buttons.indexOf(button);
    // Selects from the start of the crumb to the end of the path. In "/usr/lib", "usr" has index 3
    // and the arrow before it ends at 1, so "usr/lib" is selected.
    const int start = index > 0 ? m_buttons.at(index - 1)->endPosition() : 0;
    setSelection(start, text().size() - start);
}

void BreadEdit::mouseMoveEvent(QMouseEvent* event)
{
    LineEdit::mouseMoveEvent(event);
    if (m_editMode)
        return;
    BreadButton* button = buttonAt(event->pos());
    // Moves within one crumb stop here, so buttonHovered is emitted once on entering it.
    if (button == m_hoveredButton)
        return;
    m_hoveredButton = button;
    update();
    QToolTip::hideText();
    // The tooltip supplies the full label of a shortened crumb, and stays away while a crumb menu
    // exists.
    if (!g_currentMenu && button && button->isPartial()) {
        const QPoint at(buttonPosition(button).x(), textRect().bottom());
        QToolTip::showText(mapToGlobal(at), button->label(), this);
    }
    if (button)
        emit buttonHovered(button, BreadCrumb::ButtonType(button->type()), textUpTo(button));
}

// Looks up the cursor itself, since the pointer may have moved without a move event reaching the
// bar while a menu was open.
void BreadEdit::updateHover()
{
    const QPoint pos = mapFromGlobal(QCursor::pos());
    m_hoveredButton = m_editMode ? nullptr : buttonAt(pos);
    update();
}

void BreadEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The standard actions work on the text and its selection, which are visible in edit mode
    // only.
    if (!m_editMode)
        setEditMode(true);
    g_contextMenu = createStandardContextMenu();
    g_contextMenu->exec(event->globalPos());
    // exec() runs an event loop in which the menu may already have been destroyed; the guarded
    // pointer is then null and deleting it does nothing.
    delete g_contextMenu.data();
}

void BreadEdit::resizeEvent(QResizeEvent* event)
{
    LineEdit::resizeEvent(event);
    if (!m_editMode)
        m_layoutTimer->start(0);
}

bool BreadEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Leave:
        if (m_hoveredButton) {
            m_hoveredButton = nullptr;
            update();
        }
        break;
    case QEvent::Enter:
        setModeCursor();
        break;
    case QEvent::StyleChange:
        // The fit waits until the crumbs have had their own style changes and measured their
        // labels anew.
        m_styleTimer->start(kStyleDelayMs);
        break;
    default:
        break;
    }
    return LineEdit::event(event);
}

bool BreadEdit::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Crumbs are tested first because a BreadButton is a QAbstractButton as well and would
    // otherwise end up in the side button branch, missing its restyle.
    if (auto* crumb = qobject_cast<BreadButton*>(watched)) {
        if (type == QEvent::StyleChange) {
            crumb->computeWidths();
            m_styleTimer->start(kStyleDelayMs);
        }
    } else if (auto* menu = qobject_cast<QMenu*>(watched)) {
        if (type == QEvent::MouseMove) {
            // The open menu grabs the mouse: moves over the bar are handed on so that
            // hovering another crumb can switch menus.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (QApplication::widgetAt(mouse->globalPos()) == this) {
                // The position is converted to the bar's coordinates, which buttonAt() expects;
                // the rest is copied from the original event.
                QMouseEvent forwarded(type, mapFromGlobal(mouse->globalPos()), mouse->windowPos(), mouse->screenPos(),
                                      mouse->button(), mouse->buttons(), mouse->modifiers(), mouse->source());
                QApplication::sendEvent(this, &forwarded);
                event->ignore();
                return true;
            }
        }
        Q_UNUSED(menu)
    } else if (qobject_cast<QAbstractButton*>(watched)) {
        // While the pointer is over a side button the edit accepts no focus; leaving the button
        // restores it.
        if (type == QEvent::Enter)
            setFocusPolicy(Qt::NoFocus);
        else if (type == QEvent::Leave)
            setFocusPolicy(Qt::StrongFocus);
    }
    return LineEdit::eventFilter(watched, event);
}

BreadMenu* BreadEdit::currentMenu()
{
    return g_currentMenu;
}

BreadButton* BreadEdit::currentMenuButton()
{
    return g_currentMenuButton;
}

void BreadEdit::closeCurrentMenu()
{
    if (BreadMenu* menu = g_currentMenu) {
        // Cleared before hide(), which emits aboutToHide, so the code run by that signal no longer
        // finds a current menu.
        g_currentMenu = nullptr;
        menu->hide();
        menu->deleteLater();
    }
    g_currentMenuButton = nullptr;
}

// Makes an empty menu the current one without opening it; the caller fills it and then calls
// showMenu(). The previous menu is deleted from the event loop, even if it belonged to another
// bar.
BreadMenu* BreadEdit::createMenu(BreadButton* button)
{
    if (g_currentMenu)
        g_currentMenu->deleteLater();
    // A release still pending from an earlier menu could otherwise forget the crumb before the new
    // menu is visible.
    m_menuReleaseTimer->stop();
    auto* menu = new BreadMenu(button, qobject_cast<BreadCrumb*>(parentWidget()));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAttribute(Qt::WA_NoMouseReplay);
    menu->setFocusPolicy(Qt::NoFocus);
    menu->installEventFilter(this);
    g_currentMenu = menu;
    return menu;
}

void BreadEdit::showMenu()
{
    BreadMenu* menu = g_currentMenu;
    if (!menu)
        return;
    BreadButton* button = menu->button();
    // Set on opening, not on creation; from here openButton() can draw the crumb as pressed.
    g_currentMenuButton = button;
    QPoint at = buttonPosition(button);
    if (auto* bar = qobject_cast<BreadCrumb*>(parentWidget()))
        at.setY(bar->geometry().bottom());
    // A placeholder gives a menu without entries something to show.
    if (menu->actions().isEmpty()) {
        menu->addAction(button && button->type() == BreadCrumb::TextButton ? tr("No Files") : tr("No Dirs"));
    }
    menu->popup(mapToGlobal(at));
    connect(menu, &QMenu::aboutToHide, this, [this] {
        updateHover();
        // Outlasts the click delay of mousePressEvent(): with an interval of 400 ms it is 600
        // against 500 ms. A click started as the menu closes is thus reported while
        // currentMenuButton() still names the menu's crumb.
        m_menuReleaseTimer->start(QApplication::doubleClickInterval() + 200);
    });
}
