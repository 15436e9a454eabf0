/*
 * Builds the session dialog around a working copy of one record, with a tab, a category tree and a
 * set of pages for each protocol. Choosing a tab leads through switchProtocol, which builds the
 * tree at first use and selects its first category; that selection leads to showCategory, which
 * builds or reuses the page. Controls bound to the same property name mirror each other through
 * one signal and a store of last values, so pages built later start with what was already entered.
 * Accepting turns the working keys into the final ones before the record is compared and stored.
 */
#include "terminal/SessionDialog.h"

#include "terminal/CTerminalConfig.h"
#include "terminal/SessionKeys.h"
#include "terminal/SessionStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The category tree of each protocol: top-level names, each with its children.
QList<QPair<QString, QStringList>> categoriesOf(int protocol)
{
    switch (protocol) {
    case SessionDialog::SSH:
        return {{"Session", {}},
                {"Window", {}},
                {"SSH", {"Connection", "Authentication", "Ciphers", "Key Exchange", "MAC Hashes", "Public Keys"}}};
    case SessionDialog::Telnet:
        return {{"Session", {}}, {"Window", {}}, {"Connection", {}}};
    case SessionDialog::Serial:
        return {{"Session", {}}, {"Window", {}}, {"Serial", {}}};
    // The shell has no category of its own and lands here, as does an unknown protocol number.
    default:
        return {{"Session", {}}, {"Window", {}}};
    }
}

// The item role that keeps a category's untranslated name.
constexpr int CategoryNameRole = Qt::UserRole + 1;

// The array is indexed by the SessionProtocol values, so its order must follow the enum: 2 gives
// "serial.target". A number out of range falls back to the SSH key.
const char* targetKeyOf(int protocol)
{
    static const char* const keys[] = {"ssh.target", "telnet.target", "serial.target", "shell.target"};
    return protocol >= 0 && protocol < 4 ? keys[protocol] : keys[0];
}

// Null means that the protocol has no port; callers test for it before they use the key.
const char* portKeyOf(int protocol)
{
    return protocol == SessionDialog::SSH ? "ssh.port" : protocol == SessionDialog::Telnet ? "telnet.port" : nullptr;
}

} // namespace

void CategoryTree::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    TreeView::keyPressEvent(event);
}

// Anything but a JSON object is replaced by an empty object, so members can be set later. An empty
// record also marks a new session, which picks the starting tab and the text of the accept button.
// The synchronizing slot is connected before switchProtocol builds the first page, so changes made
// while its controls are set up are not lost.
SessionDialog::SessionDialog(const QString& title, const Json::Value& session, QWidget* parent)
    : QDialog(parent)
    , m_record(session.isObject() ? session : Json::Value(Json::objectValue))
    , m_recordProtocol(recordProtocol(session))
    , m_baudRateValidator(new QIntValidator(0, 99999999, this))
{
    setFont(QApplication::font("QMenu"));
    setWindowTitle(title);
    buildLayout();
    connect(this, &SessionDialog::properptySynchronized, this, &SessionDialog::onPropertySynchronized);
    switchProtocol(m_record.empty() ? newSessionProtocol() : m_recordProtocol);
}

// Wraps the remembered name in a small record so that recordProtocol does the mapping and both
// follow the same rules. With nothing remembered the name is "Shell", giving 3.
int SessionDialog::newSessionProtocol()
{
    const QString last = CTerminalConfig::instance()->lastSessionKind;
    Json::Value kind(Json::objectValue);
    kind[SessionKeys::Protocol] = last.isEmpty() ? "Shell" : last.toStdString();
    return recordProtocol(kind);
}

SessionDialog::~SessionDialog() = default;

QString SessionDialog::protocolName(int protocol)
{
    switch (protocol) {
    case Telnet:
        return QStringLiteral("Telnet");
    case Serial:
        return QStringLiteral("Serial");
    case Shell:
        return QStringLiteral("Shell");
    default:
        return QStringLiteral("SSH");
    }
}

// A missing, non-string or unknown name ends as SSH; the comparison is case-sensitive, so "telnet"
// is SSH too.
int SessionDialog::recordProtocol(const Json::Value& session)
{
    const Json::Value& value = session.isObject() ? session[SessionKeys::Protocol] : Json::Value();
    const QString name = value.isString() ? QString::fromStdString(value.asString()) : QString();
    if (name == QLatin1String("Serial"))
        return Serial;
    if (name == QLatin1String("Shell"))
        return Shell;
    if (name == QLatin1String("Telnet"))
        return Telnet;
    return SSH;
}

// Tabs stand in another order than the enum, so the protocol comes from the tab's data, not its
// index: the first tab has index 0 but holds Shell, 3.
int SessionDialog::currentProtocol() const
{
    return m_tabBar->tabData(m_tabBar->currentIndex()).toInt();
}

QAbstractButton* SessionDialog::acceptButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

// The key is the untranslated category name followed by the protocol number, such as "Session0"
// for SSH; showCategory builds the same key, so both must change together.
QWidget* SessionDialog::page(int protocol, const QString& category) const
{
    return m_pages.value(category + QString::number(protocol));
}

void SessionDialog::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_tabBar = new QTabBar(this);
    outer->addWidget(m_tabBar);

    auto* body = new QVBoxLayout;
    body->setSpacing(0);
    QStyle* style = this->style();
    body->setContentsMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin), style->pixelMetric(QStyle::PM_LayoutTopMargin),
                             style->pixelMetric(QStyle::PM_LayoutRightMargin),
                             style->pixelMetric(QStyle::PM_LayoutBottomMargin));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    m_treeStack = new QStackedWidget(this);
    m_pageStack = new QStackedWidget(this);
    row->addWidget(m_treeStack, 1);
    row->addWidget(m_pageStack, 2);
    body->addLayout(row);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    const bool isNew = m_record.empty();
    acceptButton()->setText(isNew ? tr("Connect") : tr("Save"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    for (QWidget* child : m_buttons->findChildren<QWidget*>())
        child->setFont(QApplication::font("QMenu"));
    body->addWidget(m_buttons);
    outer->addLayout(body);

    // The local shell runs on a pseudo-terminal everywhere this program runs, so its tab is there.
    for (int protocol : {int(Shell), int(SSH), int(Telnet), int(Serial)}) {
        const int index = m_tabBar->addTab(tr(protocolName(protocol).toUtf8().constData()));
        m_tabBar->setTabData(index, protocol);
    }

    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The size is fixed as a share of the usable screen: 1920 by 1080 gives 768 by 540.
    setFixedSize(int(available.width() * 0.4), int(available.height() * 0.5));
    setSizeGripEnabled(false);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &SessionDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &SessionDialog::reject);
    // Connected only after the tabs are added: the first added tab becomes current by itself, and
    // that must not build a page before the constructor picks the protocol.
    connect(m_tabBar, &QTabBar::currentChanged, this,
            [this](int index) { switchProtocol(m_tabBar->tabData(index).toInt()); });
}

// Also called from code, not just by the tab bar, so it first brings the tab bar in line. That has
// to come before the tree selection below, whose handler asks currentProtocol which page to show.
void SessionDialog::switchProtocol(int protocol)
{
    for (int i = 0; i < m_tabBar->count(); ++i) {
        if (m_tabBar->tabData(i).toInt() == protocol) {
            // Without the blocker, moving the tab here would emit currentChanged and enter this
            // method a second time.
            const QSignalBlocker blocker(m_tabBar);
            m_tabBar->setCurrentIndex(i);
        }
    }
    CategoryTree* tree = m_trees.value(protocol);
    if (!tree) {
        tree = new CategoryTree(this);
        tree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        tree->setTextElideMode(Qt::ElideNone);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setExpandsOnDoubleClick(true);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setHeaderHidden(true);
        auto* model = new QStandardItemModel(tree);
        const auto makeItem = [](const QString& name) {
            auto* item = new QStandardItem(tr(name.toUtf8().constData()));
            // The visible text may be translated, while page keys and createPage need the fixed
            // name.
            item->setData(name, CategoryNameRole);
            return item;
        };
        for (const auto& category : categoriesOf(protocol)) {
            QStandardItem* item = makeItem(category.first);
            for (const QString& child : category.second)
                item->appendRow(makeItem(child));
            model->appendRow(item);
        }
        tree->setSourceModel(model);
        tree->expandAll();
        m_treeStack->addWidget(tree);
        m_trees.insert(protocol, tree);
        connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    showCategory(currentProtocol(), current.isValid() ? current.data(CategoryNameRole).toString() : QString());
                });
    }
    m_treeStack->setCurrentWidget(tree);
    {
        const QSignalBlocker blocker(tree->selectionModel());
        // A tree shown before still has a current category, perhaps the first one. Clearing it
        // silently makes the selection below a real change, so currentChanged fires and the page
        // stack leaves the other protocol's page.
        tree->selectionModel()->clear();
    }
    const QModelIndex first = tree->model()->index(0, 0);
    tree->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    if (auto* current = qobject_cast<CategoryPage*>(m_pageStack->currentWidget()))
        if (current->initialFocus)
            current->initialFocus->setFocus(Qt::OtherFocusReason);
    updateAcceptButton();
}

// Pages are created on first demand and then kept, so what was typed survives moving between
// categories. If createPage returns null, the shown page stays and nothing is remembered, so the
// next selection tries again.
void SessionDialog::showCategory(int protocol, const QString& category)
{
    if (category.isEmpty())
        return;
    const QString key = category + QString::number(protocol);
    QWidget* shown = m_pages.value(key);
    if (!shown) {
        shown = createPage(protocol, category);
        if (!shown)
            return;
        for (QWidget* child : shown->findChildren<QWidget*>())
            child->setFont(QApplication::font("QMenu"));
        // A widget already in the stack is not added twice, which lets one page serve under
        // several keys.
        if (m_pageStack->indexOf(shown) < 0)
            m_pageStack->addWidget(shown);
        m_pages.insert(key, shown);
    }
    m_pageStack->setCurrentWidget(shown);
}

// Needs a non-empty target and, for SSH and Telnet, a non-empty port as well; a shell or serial
// session needs the target alone.
void SessionDialog::updateAcceptButton()
{
    const int protocol = currentProtocol();
    bool ready = !recordText(targetKeyOf(protocol)).isEmpty();
    if (const char* portKey = portKeyOf(protocol))
        ready = ready && !recordText(portKey).isEmpty();
    acceptButton()->setEnabled(ready);
}

// The order matters: final keys are filled from the working keys, the working keys are dropped,
// and only then is the record compared with saved ones and stored.
void SessionDialog::accept()
{
    const int protocol = currentProtocol();
    QString uuid = m_record.isMember(SessionKeys::Uuid) ? recordText(SessionKeys::Uuid) : QString();
    const bool newSession = uuid.isEmpty();
    if (newSession)
        uuid = SessionKeys::newUuid();
    m_uuid = uuid;
    m_record[SessionKeys::Protocol] = protocolName(protocol).toStdString();
    // For SSH, "ssh.port" is copied to the final port key. When the working key is absent, a final
    // value already in the record is left as it is.
    if (const char* portKey = portKeyOf(protocol))
        if (m_record.isMember(portKey))
            m_record[SessionKeys::Port] = m_record[portKey];
    if (m_record.isMember(targetKeyOf(protocol)))
        m_record[SessionKeys::Target] = m_record[targetKeyOf(protocol)];
    // Drops the keys of all protocols, not just the chosen one, so that values typed on other tabs
    // neither reach the store nor spoil the comparison below.
    for (const char* working : {"serial.target", "shell.target", "ssh.port", "ssh.target", "telnet.port", "telnet.target"})
        m_record.removeMember(working);

    CTerminalConfig::instance()->lastSessionKind = protocolName(protocol);
    SessionStore store;
    // A new session like a saved one (the same shell connected again) is the saved one.
    const Json::Value saved = newSession ? store.findEqual(m_record) : Json::Value();
    if (!saved.isNull()) {
        // Takes over the identifier of the saved session and closes without writing the list, as
        // there is nothing new to store.
        m_uuid = QString::fromStdString(saved[SessionKeys::Uuid].asString());
        m_record[SessionKeys::Uuid] = saved[SessionKeys::Uuid];
        QDialog::accept();
        return;
    }
    m_record[SessionKeys::Uuid] = uuid.toStdString();
    // Removing first makes the append a replacement; for a new identifier there is nothing to
    // remove.
    store.remove(uuid);
    store.append(m_record);
    // A failed write is shown; the record stays in the list, so the session can still be
    // opened and the next save writes it.
    store.saveOrWarn(this);
    QDialog::accept();
}

// Sets a value already known for this name before connecting the change signal, so taking it over
// is not announced as a new change. Afterwards every change of the control is sent out under the
// name. Controls other than line edits, combo boxes and check boxes are registered but neither set
// nor watched.
void SessionDialog::bindProperty(QWidget* control, const QString& name)
{
    const auto synced = m_synchronized.constFind(name);
    if (synced != m_synchronized.constEnd()) {
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(synced->toString());
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setCurrentText(synced->toString());
        else if (auto* box = qobject_cast<QCheckBox*>(control))
            box->setChecked(synced->toInt() != 0);
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textChanged, this, [this, name](const QString& text) { emit properptySynchronized(name, text); });
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        connect(combo, &QComboBox::currentTextChanged, this,
                [this, name](const QString& text) { emit properptySynchronized(name, text); });
    else if (auto* box = qobject_cast<QCheckBox*>(control))
        connect(box, &QCheckBox::stateChanged, this, [this, name](int state) { emit properptySynchronized(name, state); });
    m_bound.insert(name, control);
}

// Passes a change to every control of the same name, the sender included. Setting a control makes
// it emit the signal again, so each is set only when it differs; that ends the recursion once all
// agree. A check box sends its state, where 2 means checked, hence the comparison with 0 instead
// of 1.
void SessionDialog::onPropertySynchronized(const QString& property, const QVariant& value)
{
    for (QWidget* control : m_bound.values(property)) {
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            if (edit->text() != value.toString())
                edit->setText(value.toString());
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (combo->currentText() != value.toString())
                combo->setCurrentText(value.toString());
        } else if (auto* box = qobject_cast<QCheckBox*>(control)) {
            if (box->isChecked() != (value.toInt() != 0))
                box->setChecked(value.toInt() != 0);
        }
    }
    // Remembered even when no other control is bound yet: bindProperty reads it when a later page
    // is built.
    m_synchronized.insert(property, value);
}

void SessionDialog::setRecordValue(const char* key, const Json::Value& value)
{
    m_record[key] = value;
}

// Gives stored numbers and booleans as text too, so a port saved as 22 or as "22" reads the same.
// Absent, null, array and object values give an empty string, which updateAcceptButton takes as
// not filled in.
QString SessionDialog::recordText(const char* key) const
{
    const Json::Value& value = m_record.isMember(key) ? m_record[key] : Json::Value();
    if (value.isString())
        return QString::fromStdString(value.asString());
    if (value.isNumeric() || value.isBool())
        return QString::fromStdString(value.asString());
    return QString();
}
