#include "widgets/CommandPalette.h"

#include "services/Orsk.h"
#include "services/SuperAction.h"
#include "services/SuperKeymap.h"
#include "theme/ThemeIcons.h"
#include "regex/FuzzyMatcher.h"
#include "widgets/ItemDelegate.h"
#include "widgets/KitHost.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"
#include "widgets/SortFilterProxyModel.h"
#include "widgets/ViewGroupInterface.h"
#include "widgets/WindowHost.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The palette's bonus table of the fuzzy scorer.
constexpr int kPaletteMatcherMode = 2;

// Gives the focus to the widget that had it before the palette, when that is a text input still
// shown in the same main window, else to the active view.
void focusPrevious(const QPointer<QWidget>& previous)
{
    QWidget* window = QApplication::activeWindow();
    WindowHost* host = window ? WindowHost::of(window) : WindowHost::all().value(0);
    if (!host)
        return;
    QWidget* mainWindow = host->hostWidget();
    if (previous && mainWindow->isAncestorOf(previous) && previous->testAttribute(Qt::WA_InputMethodEnabled)
        && previous->isVisibleTo(mainWindow)) {
        previous->setFocus(Qt::OtherFocusReason);
        return;
    }
    host->focusActiveView();
}

// After the palette is gone, unless the person has put the focus in another input meanwhile.
void restoreFocus(const QPointer<QWidget>& previous)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    focusPrevious(previous);
}

// A title made from an action id, for actions whose text names nothing a person would read:
// the "velm::" prefix goes, a kit prefix reads "Editor: ", words part before capitals and the
// first letter is a capital ("velm::encodingList" reads "Encoding List").
QString titleFromId(const QByteArray& id)
{
    QString title = QString::fromUtf8(id);
    if (title.startsWith(QLatin1String("velm::")))
        title.remove(0, 6);
    const int dot = title.indexOf(QLatin1Char('.'));
    if (dot >= 0 && title.mid(dot + 1, 1) != QLatin1String(" "))
        title.replace(dot, 1, QStringLiteral(": "));
    // Between a lower-case letter or digit and an upper-case letter: "copyLine" reads "copy Line".
    static const QRegularExpression wordStart(QStringLiteral("(?<=[a-z0-9])(?=[A-Z])"));
    title.replace(wordStart, QStringLiteral(" "));
    if (!title.isEmpty())
        title[0] = title.at(0).toUpper();
    return title;
}

// What the palette calls an action: the text its menu entry shows, without mnemonics and
// without a key that an open menu has put after a tab; the id made readable for a list
// action, whose text is the script that computes its entries, and for an action without text.
QString paletteTitle(const QByteArray& id, QAction* action)
{
    const QString text = action->text().section(QLatin1Char('\t'), 0, 0).trimmed();
    if (text.isEmpty() || action->property("dynamic").toBool() || isFunctionText(text))
        return titleFromId(id);
    static const QRegularExpression mnemonic(QStringLiteral("&(?!&)"));
    return QString(text).remove(mnemonic);
}

} // namespace

CommandListModel::CommandListModel(QObject* parent)
    : ListModel(parent)
{
    connect(this, &QAbstractItemModel::modelReset, this, [this] { m_tips.clear(); });
}

bool CommandListModel::event(QEvent* event)
{
    // "Window", "KeyMode" and "Kit" choose the keymap and the bindings the tips show.
    if (event->type() == QEvent::DynamicPropertyChange)
        m_tips.clear();
    return ListModel::event(event);
}

bool CommandListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if ((role == ActionRole || role == KindRole) && size_t(index.row()) < m_tips.size())
        m_tips[size_t(index.row())].reset();
    return ListModel::setData(index, value, role);
}

QString CommandListModel::keyTip(QAction* action, int row) const
{
    if (m_tips.size() != size_t(rowCount()))
        m_tips.assign(size_t(rowCount()), std::nullopt);
    std::optional<QString>& tip = m_tips[size_t(row)];
    if (tip)
        return *tip;
    WindowHost* window = WindowHost::of(property("Window").value<QWidget*>());
    const int keyMode = property("KeyMode").toInt();
    const auto* kit = dynamic_cast<KitHost*>(property("Kit").value<QWidget*>());
    SuperKeymap::KeyFilter usable;
    if (kit)
        usable = [kit](int code) { return kit->keyReachesCommands(code); };
    const QString kitName = kit ? kit->kitName() : QString();
    QString text = keySequenceDisplayText(window->keymap()->keysForAction(action, keyMode, usable, kitName));
    if (keyMode == Orsk::CommandMode && text.contains(QLatin1Char('\\'))) {
        static const QRegularExpression single(QStringLiteral("\\\\(?!\\\\)"));
        text.remove(single);
    }
    tip = text;
    return text;
}

QVariant CommandListModel::data(const QModelIndex& index, int role) const
{
    const ListModelData* store = rows();
    if (!store)
        return QVariant();
    if (role == TipRole || role == IconRole) {
        const QVariant kind = store->value(index, KindRole);
        const QVariant actionValue = store->value(index, ActionRole);
        auto* action = actionValue.value<QAction*>();
        if (kind.isValid() && actionValue.isValid() && kind.toInt() == 0 && action) {
            if (role == TipRole) {
                WindowHost* window = WindowHost::of(property("Window").value<QWidget*>());
                if (window && window->keymap())
                    return keyTip(action, index.row());
            } else if (action->isChecked()) {
                return iconByName(QStringLiteral("velm::checked"));
            }
        }
    }
    return store->value(index, role);
}

CommandPalette::CommandPalette(QWidget* parent)
    : QFrame(parent)
    , m_previousFocus(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("CommandPalette"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setFrameShadow(QFrame::Sunken);
    setFrameShape(QFrame::StyledPanel);
    setupUi();
    adjustGeometry();
    connectSignals();
    if (dynamic_cast<KitHost*>(parent))
        parent->installEventFilter(this);
    reload();
}

void CommandPalette::setupUi()
{
    const QFont menuFont = QApplication::font("QMenu");
    m_edit = new LineEdit(this);
    m_edit->setFont(menuFont);
    m_edit->setFocus(Qt::ActiveWindowFocusReason);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("CountLabel"));
    m_countLabel->setFont(menuFont);

    m_backwardButton = new SideButton(this);
    m_backwardButton->setObjectName(QStringLiteral("BackwardButton"));
    m_backwardButton->setIcon(iconByName(QStringLiteral("velm::navigateBackward")));
    m_backwardButton->setProperty("iconFile", QStringLiteral("velm::navigateBackward"));
    m_backwardButton->setToolTip(
        tr("Backward") + QStringLiteral(" (%1)").arg(QKeySequence(QKeySequence::Back).toString(QKeySequence::NativeText)));
    m_backwardButton->hide();

    m_backShortcut = new QShortcut(QKeySequence::Back, this);
    m_backShortcut->setContext(Qt::WidgetWithChildrenShortcut);

    m_edit->addSideWidget(m_backwardButton, true);
    m_edit->addSeparator(true);
    m_edit->addSideWidget(m_countLabel, true);

    m_list = new ListView(this, true);
    m_list->altShortcuts = true;
    // The tips show the keys bound to the actions; Alt+digit still runs a row.
    m_list->altShortcutTips = false;
    m_list->update();
    m_list->setFilterEdit(m_edit, false);
    // Ranking and highlighting share one matcher.
    m_list->proxy()->matcher().setMode(kPaletteMatcherMode);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_edit);
    layout->addWidget(m_list);
}

void CommandPalette::connectSignals()
{
    const auto queuedUnique = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    // The widget is looked at a turn later; by then it may be gone.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const QPointer<QWidget> guarded(now);
        QMetaObject::invokeMethod(
            this, [this, guarded] { onFocusChanged(guarded); }, Qt::QueuedConnection);
    });
    connect(m_backwardButton, &SideButton::clicked, this, &CommandPalette::goBack, queuedUnique);
    connect(m_backShortcut, &QShortcut::activated, m_backwardButton, &SideButton::click);
    connect(m_list, &ListView::filterFinished, this, &CommandPalette::onFilterFinished, queuedUnique);
    connect(m_list, &ListView::activated, this, [this](const QModelIndex& index) {
        // Runs once the key or click that chose the row has been handled completely.
        const QPersistentModelIndex row(index);
        QMetaObject::invokeMethod(
            this, [this, row] { runRow(row); }, Qt::QueuedConnection);
    });
    const QPointer<QWidget> previous = m_previousFocus;
    connect(this, &QObject::destroyed, [previous] { restoreFocus(previous); });
}

void CommandPalette::reload()
{
    auto* rows = new ListModelData;
    collectRows(rows);
    ListModel::sortRows(*rows, TitleRole);
    for (CommandListModel* model : qAsConst(m_models))
        model->deleteLater();
    m_models.clear();
    CommandListModel* model = pushModel(rows, false, QString());
    if (WindowHost* window = WindowHost::of(this)) {
        model->setProperty("Window", QVariant::fromValue(window->hostWidget()));
        auto* kit = dynamic_cast<KitHost*>(parentWidget());
        model->setProperty("KeyMode", kit ? kit->keyMode() : int(Orsk::NormalMode));
        if (kit)
            model->setProperty("Kit", QVariant::fromValue(parentWidget()));
    }
    m_list->setSourceModel(model, false);
}

void CommandPalette::collectRows(ListModelData* rows)
{
    WindowHost* window = WindowHost::of(this);
    SuperAction* registry = window ? window->actions() : nullptr;
    if (!registry)
        return;
    auto* kit = dynamic_cast<KitHost*>(parentWidget());
    const QString kitName = kit ? kit->kitName() : QString();
    QList<QByteArray> ids = registry->ids();
    ids.removeAll("Editor.RedoList");
    ids.removeAll("Editor.UndoList");
    for (const QByteArray& id : qAsConst(ids)) {
        QAction* action = registry->actionFor(id);
        if (isActionForKit(kitName, id, action))
            makeRow(rows, paletteTitle(id, action), action);
    }
}

void CommandPalette::makeRow(ListModelData* rows, QString title, QAction* action)
{
    if (title.isEmpty()) {
        static const QRegularExpression mnemonic(QStringLiteral("&(?!&)"));
        title = action->text().remove(mnemonic);
        // A list entry that a menu shows in a submenu: the palette's flat list names the
        // submenu too, so it can be found by it.
        const QString submenu = action->property("submenu").toString();
        if (!submenu.isEmpty())
            title += QStringLiteral(" (%1)").arg(submenu);
    }
    ListModelRow& row = rows->append();
    row[TitleRole] = title;
    row[KindRole] = 0;
    row[ActionRole] = QVariant::fromValue(action);
    const QVariant dynamic = action->property("dynamic");
    if (WindowHost::of(this) && dynamic.isValid() && dynamic.toBool())
        row[ArrowRole] = true;
}

CommandListModel* CommandPalette::pushModel(ListModelData* rows, bool showIcon, const QString& placeholder)
{
    auto* model = new CommandListModel(this);
    if (rows)
        model->setRows(rows);
    model->showArrow = true;
    model->showSubtitle = true;
    model->showTip = true;
    model->showIcon = showIcon;
    model->placeholderText = placeholder;
    m_models.append(model);
    return model;
}

void CommandPalette::runRow(const QModelIndex& index)
{
    const QPointer<CommandPalette> self(this);
    const QVariant kind = index.data(KindRole);
    const QVariant actionValue = index.data(ActionRole);
    if (kind.isValid() && actionValue.isValid() && kind.toInt() == 0) {
        WindowHost* window = WindowHost::of(this);
        auto* action = actionValue.value<QAction*>();
        const QString title = index.data(TitleRole).toString();
        if (window && action && action->property("dynamic").toBool()) {
            const QList<QAction*> children = window->actions() ? window->actions()->dynamicActions(action)
                                                               : QList<QAction*>();
            auto* rows = new ListModelData;
            QList<QAction*> kept;
            bool checked = false;
            for (QAction* child : children) {
                if (child->text().trimmed().isEmpty()) {
                    delete child;
                    continue;
                }
                makeRow(rows, QString(), child);
                kept.append(child);
                checked = checked || child->isChecked();
            }
            ListModel::sortRows(*rows, TitleRole);
            CommandListModel* model = pushModel(rows, checked, title);
            // The entries are the palette's now; they go with their list.
            for (QAction* child : qAsConst(kept))
                child->setParent(model);
            m_list->setSourceModel(model, false);
            return;
        }
        if (window && action) {
            // An action of another kit ("Terminal.newSession") runs in that kit.
            const QByteArray id = window->actions() ? window->actions()->idOf(action) : QByteArray();
            window->activateKit(QString::fromUtf8(id.left(id.indexOf('.'))));
            action->trigger();
        }
    }
    if (self)
        close();
}

void CommandPalette::adjustGeometry()
{
    QWidget* kit = parentWidget();
    if (!dynamic_cast<KitHost*>(kit))
        return;
    const QScreen* screen = this->screen();
    const int available = screen ? screen->availableGeometry().width() : kit->width();
    const int width = qMin(kit->contentsRect().width(), qRound(0.44 * available));
    const int x = (kit->width() - width) / 2;
    int y = 0;
    for (QObject* child : kit->findChildren<QObject*>()) {
        auto* group = qobject_cast<ViewGroupInterface*>(child);
        QWidget* area = group ? group->viewArea() : nullptr;
        if (!area)
            continue;
        const int top = area->mapTo(kit, QPoint(0, 0)).y();
        if (y == 0 || top < y)
            y = top;
    }
    adjustSize();
    resize(width, height());
    move(x, y);
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        adjustGeometry();
    return false;
}

void CommandPalette::keyPressEvent(QKeyEvent* event)
{
    // Keys the edit and the list leave alone stop here instead of reaching the kit.
    if (event->key() == Qt::Key_Escape) {
        // Before the palette hides, which would hand the focus to the next input in the chain
        // (the left of two views side by side).
        focusPrevious(m_previousFocus);
        close();
        event->accept();
    }
}

void CommandPalette::onFocusChanged(QWidget* now)
{
    if (now && now != this && !isAncestorOf(now) && !qobject_cast<QMenuBar*>(now))
        close();
}

void CommandPalette::onFilterFinished(int count)
{
    m_countLabel->setText(QString::number(count));
    m_backwardButton->setVisible(m_models.size() > 1);
}

void CommandPalette::goBack()
{
    if (m_models.size() <= 1)
        return;
    CommandListModel* removed = m_models.takeLast();
    m_list->setSourceModel(m_models.last(), false);
    removed->deleteLater();
}
