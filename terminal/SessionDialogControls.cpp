// The pages of the session dialog and the controls bound to record keys.
#include "terminal/SessionDialog.h"

#include "editkit/Encodings.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SessionKeys.h"
#include "terminal/ShellBridge.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSerialPortInfo>
#include <QTextCodec>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Properties that several pages show: a change on one page shows on the others.
const QStringList& synchronizedProperties()
{
    // Built once, on first call. createLineEdit and createCheckBox consult this list to decide
    // whether to bind a control; the Term, System and Charset combos call bindProperty themselves.
    static const QStringList names = {SessionKeys::Label,   SessionKeys::Group,     SessionKeys::Term,
                                      SessionKeys::System,  SessionKeys::Charset,   SessionKeys::KeepAlive,
                                      SessionKeys::TcpLowDelay, SessionKeys::TcpKeepAlive};
    return names;
}

QFormLayout* formOf(QWidget* page, bool rightAligned)
{
    auto* form = new QFormLayout(page);
    if (rightAligned)
        form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return form;
}

// The first candidate that is an item's text exactly; -1 when none.
int firstListed(const QComboBox* combo, const QStringList& candidates)
{
    // The candidates' order decides, not the items' order. An empty candidate, such as a default
    // that is not configured, is passed over even if an item has empty text.
    for (const QString& candidate : candidates) {
        const int index = combo->findText(candidate, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (!candidate.isEmpty() && index >= 0)
            return index;
    }
    return -1;
}

} // namespace

QVariant SessionDialog::defaultValue(const char* key) const
{
    return CTerminalConfig::instance()->defaultOption(key);
}

QIntValidator* SessionDialog::portValidator()
{
    // Created on first use with the dialog as its parent, then shared by the port fields of the
    // SSH and Telnet pages.
    if (!m_portValidator)
        m_portValidator = new QIntValidator(0, 65535, this);
    return m_portValidator;
}

void SessionDialog::makeEditable(QComboBox* combo, bool editable, QIntValidator* validator)
{
    // Leaving early when the mode already fits keeps typed text: the clearing at the end runs just
    // on the switch from fixed to editable.
    if (combo->isEditable() == editable)
        return;
    combo->setEditable(editable);
    if (!editable)
        return;
    // Qt creates a new line edit each time a combo becomes editable, so the font and validator
    // have to be set again on every switch.
    combo->lineEdit()->setFont(QApplication::font("QMenu"));
    if (validator)
        combo->lineEdit()->setValidator(validator);
    // The new line edit starts with the current item's text, for example "Custom". Clearing it
    // leaves room for typing, and the change also reaches createComboBox's editTextChanged
    // handler.
    combo->clearEditText();
}

QWidget* SessionDialog::createPage(int protocol, const QString& category)
{
    if (category == QLatin1String("Session"))
        return createSessionPage(protocol);
    if (category == QLatin1String("Window"))
        return createWindowPage();
    if (category == QLatin1String("Connection") && (protocol == SSH || protocol == Telnet))
        return createConnectionPage();
    if (protocol == SSH) {
        if (category == QLatin1String("Authentication"))
            return createAuthenticationPage();
        // A plain page: nothing is added to it here and initialFocus is not set.
        if (category == QLatin1String("SSH"))
            return new CategoryPage(this);
        if (category == QLatin1String("Ciphers"))
            return createOrderListPage(tr("&Ciphers order:"), SessionKeys::Ciphers, SessionKeys::defaultCiphers());
        if (category == QLatin1String("Key Exchange"))
            return createOrderListPage(tr("&Key exchange order:"), SessionKeys::KeyExchange,
                                       SessionKeys::defaultKeyExchange());
        if (category == QLatin1String("MAC Hashes"))
            return createOrderListPage(tr("&MAC hashes order:"), SessionKeys::MacHashes, SessionKeys::defaultMacHashes());
        if (category == QLatin1String("Public Keys"))
            return createOrderListPage(tr("&Public keys order:"), SessionKeys::PublicKeys,
                                       SessionKeys::defaultPublicKeys());
    }
    if (category == QLatin1String("Serial") && protocol == Serial)
        return createSerialPage();
    // A category that does not fit the protocol, such as "Serial" with Telnet, gives null, so the
    // caller has to test the result.
    return nullptr;
}

// Copies the record's general target and port to the protocol's own keys, such as "ssh.target",
// which the controls of the session page are bound to. It has to run before those controls are
// created, because they test at creation whether their key is in the record.
void SessionDialog::copyTargetToWorkingKeys(int protocol, bool withPort)
{
    // The record's target belongs to one protocol. Without this test an SSH host would turn up as
    // the name of a serial port or a shell when another protocol's page is built.
    if (currentProtocol() != m_recordProtocol || protocol != m_recordProtocol)
        return;
    // Indexed by the protocol's number, so the entries must stay in the order of those numbers, 0
    // to 3.
    static const char* const targets[] = {"ssh.target", "telnet.target", "serial.target", "shell.target"};
    // Without the test the assignment would create the protocol's key, and later isMember checks
    // would take it for a stored value.
    if (m_record.isMember(SessionKeys::Target))
        m_record[targets[protocol]] = m_record[SessionKeys::Target];
    if (withPort && m_record.isMember(SessionKeys::Port))
        m_record[protocol == SSH ? "ssh.port" : "telnet.port"] = m_record[SessionKeys::Port];
}

CategoryPage* SessionDialog::createSessionPage(int protocol)
{
    auto* page = new CategoryPage(this);
    QFormLayout* form = formOf(page, true);
    if (protocol == SSH || protocol == Telnet) {
        copyTargetToWorkingKeys(protocol, true);
        QLineEdit* host = createLineEdit(protocol == SSH ? "ssh.target" : "telnet.target", page);
        QLineEdit* port = createLineEdit(protocol == SSH ? "ssh.port" : "telnet.port", page);
        port->setValidator(portValidator());
        form->addRow(tr("&Host:"), host);
        form->addRow(tr("&Port:"), port);
        page->initialFocus = host;
        // After the record's own port (queued before this), an empty field takes the protocol's port.
        const QString standardPort = protocol == SSH ? QStringLiteral("22") : QStringLiteral("23");
        // The text goes in through setText, so createLineEdit's handler also stores it: an SSH
        // page with neither a stored nor a default port ends up showing 22 and recording "22"
        // under "ssh.port".
        QTimer::singleShot(0, port, [port, standardPort] {
            if (port->text().isEmpty())
                port->setText(standardPort);
        });
        // Queued, so the button is updated after the handlers of the text change have run,
        // including the one that writes the record.
        for (QLineEdit* edit : {host, port})
            connect(edit, &QLineEdit::textChanged, this, &SessionDialog::updateAcceptButton, Qt::QueuedConnection);
    } else if (protocol == Serial) {
        copyTargetToWorkingKeys(protocol, false);
        QComboBox* port = createSerialPortCombo(page);
        form->addRow(tr("&Serial:"), port);
        page->initialFocus = port;
        connect(port, &QComboBox::currentTextChanged, this, &SessionDialog::updateAcceptButton);
    } else {
        copyTargetToWorkingKeys(protocol, false);
        QComboBox* shell = createShellCombo(page);
        form->addRow(tr("&Shell:"), shell);
        page->initialFocus = shell;
        // Picking an item emits currentTextChanged before activated, and activated is what stores
        // the pick. The queued call runs after both.
        connect(shell, &QComboBox::currentTextChanged, this, &SessionDialog::updateAcceptButton, Qt::QueuedConnection);
        connect(shell, &QComboBox::currentTextChanged, this,
                [this](const QString& text) {
                    // Runs from the event loop rather than inside the signal, so this text change
                    // is fully handled before the System combo and its record key change.
                    QTimer::singleShot(0, this, [this, text] { selectSystemForShell(text); });
                });
    }
    QLineEdit* label = createLineEdit(SessionKeys::Label, page);
    QLineEdit* group = createLineEdit(SessionKeys::Group, page);
    form->addRow(tr("&Label:"), label);
    form->addRow(tr("&Group:"), group);
    form->addRow(tr("&Term:"), createTermCombo(page));
    form->addRow(tr("&System:"), createSystemCombo(page));
    form->addRow(tr("&Charset:"), createCharsetCombo(page));
    return page;
}

CategoryPage* SessionDialog::createWindowPage()
{
    // All protocols share one window page. Its keys therefore have a single control each and need
    // no entry in synchronizedProperties.
    if (m_windowPage)
        return m_windowPage;
    m_windowPage = new CategoryPage(this);
    m_windowSizeValidator = new QIntValidator(0, 65535, this);
    QFormLayout* form = formOf(m_windowPage, false);
    QLineEdit* columns = createLineEdit(SessionKeys::Columns, m_windowPage);
    QLineEdit* rows = createLineEdit(SessionKeys::Rows, m_windowPage);
    columns->setValidator(m_windowSizeValidator);
    rows->setValidator(m_windowSizeValidator);
    form->addRow(tr("&Columns:"), columns);
    form->addRow(tr("&Rows:"), rows);
    form->addRow(new QLabel(tr("When window is resized:"), m_windowPage));
    QCheckBox* adjustColumns = createCheckBox(tr("&Adjust the window columns"), SessionKeys::AutoAdjustColumns, m_windowPage);
    QCheckBox* adjustRows = createCheckBox(tr("&Adjust the window rows"), SessionKeys::AutoAdjustRows, m_windowPage);
    form->addRow(adjustColumns);
    form->addRow(adjustRows);
    form->addRow(new QLabel(tr("When remote title is changed:"), m_windowPage));
    form->addRow(createCheckBox(tr("&Change the tab title"), SessionKeys::AutoAdjustTabTitle, m_windowPage));
    setTabOrder(columns, rows);
    setTabOrder(rows, adjustColumns);
    setTabOrder(adjustColumns, adjustRows);
    m_windowPage->initialFocus = columns;
    return m_windowPage;
}

// Built anew for SSH and for Telnet. Its three keys are in synchronizedProperties, which keeps the
// two pages showing the same values.
CategoryPage* SessionDialog::createConnectionPage()
{
    auto* page = new CategoryPage(this);
    QFormLayout* form = formOf(page, false);
    form->addRow(new QLabel(tr("Sends null packet to keep session alive:"), page));
    QLineEdit* interval = createLineEdit(SessionKeys::KeepAlive, page);
    form->addRow(tr("&Seconds Interval (0 to turn off):"), interval);
    form->addRow(new QLabel(tr("TCP connection options:"), page));
    form->addRow(createCheckBox(tr("&Disable Nagle's algorithm (TCP_NODELAY option)"), SessionKeys::TcpLowDelay, page));
    form->addRow(createCheckBox(tr("&Enable TCP keepalives (SO_KEEPALIVE option)"), SessionKeys::TcpKeepAlive, page));
    page->initialFocus = interval;
    return page;
}

CategoryPage* SessionDialog::createAuthenticationPage()
{
    auto* page = new CategoryPage(this);
    QFormLayout* form = formOf(page, false);
    form->addRow(new QLabel(tr("When session is successfully authenticated:"), page));
    QLineEdit* command = createLineEdit(SessionKeys::AutoExecution, page);
    form->addRow(tr("&Execute command:"), command);
    page->initialFocus = command;
    return page;
}

CategoryPage* SessionDialog::createSerialPage()
{
    auto* page = new CategoryPage(this);
    QFormLayout* form = formOf(page, true);
    QComboBox* baud = createBaudRateCombo(page);
    form->addRow(tr("&Baud Rate:"), baud);
    // The items carry no data, so the default is looked up by text and a pick is stored as text,
    // for example "8".
    form->addRow(tr("&Data Bits:"),
                 createChoiceCombo(SessionKeys::DataBits, {{"5", {}}, {"6", {}}, {"7", {}}, {"8", {}}}, true, page));
    form->addRow(tr("&Parity:"), createChoiceCombo(SessionKeys::Parity,
                                                   {{"None", "None"}, {"Even", "Even"}, {"Odd", "Odd"},
                                                    {"Mark", "Mark"}, {"Space", "Space"}},
                                                   false, page));
    // The items carry integers, and createComboBox stores the integer instead of the label:
    // picking "1.5" records 3. restoreComboBox has a matching step to turn 3 back into "1.5".
    form->addRow(tr("&Stop Bits:"),
                 createChoiceCombo(SessionKeys::StopBits, {{"1", 1}, {"1.5", 3}, {"2", 2}}, false, page));
    form->addRow(tr("&Flow Control:"), createChoiceCombo(SessionKeys::FlowControl,
                                                         {{"None", "None"}, {"RTS/CTS", "RTS/CTS"}, {"XON/XOFF", "XON/XOFF"}},
                                                         false, page));
    page->initialFocus = baud;
    return page;
}

// Builds a list with up and down buttons. The list starts with the defaults or the record's order,
// and the key is written when a move succeeds, so an untouched order adds nothing to the record.
CategoryPage* SessionDialog::createOrderListPage(const QString& label, const char* key, const QStringList& defaults)
{
    auto* page = new CategoryPage(this);
    auto* column = new QVBoxLayout(page);
    auto* caption = new QLabel(label, page);
    column->addWidget(caption);
    auto* row = new QHBoxLayout;
    QListWidget* list = createOrderList(defaults, key, page);
    // Makes the caption's & shortcut move the focus to the list.
    caption->setBuddy(list);
    row->addWidget(list);
    auto* buttons = new QVBoxLayout;
    auto* up = new QToolButton(page);
    auto* down = new QToolButton(page);
    up->setObjectName(QStringLiteral("MoveUp"));
    down->setObjectName(QStringLiteral("MoveDown"));
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    row->addLayout(buttons);
    column->addLayout(row);
    // The handlers outlive this call, so they keep their own copy of the key instead of the
    // caller's pointer.
    const std::string name = key;
    const auto move = [this, list, name](int by) {
        const int from = list->currentRow();
        const int to = from + by;
        // currentRow is -1 when nothing is selected. Moving row 0 up gives -1 and moving the last
        // row down gives count, so both ends stop here.
        if (from < 0 || to < 0 || to >= list->count())
            return;
        // The item is taken out before it is inserted, and the target row counts in the shortened
        // list. With A, B, C, moving B down takes it from row 1, leaves A, C and inserts at row 2,
        // giving A, C, B.
        list->insertItem(to, list->takeItem(from));
        // Selecting the moved item again lets repeated clicks carry the same name further.
        list->setCurrentRow(to);
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        // The whole order is stored as one comma-separated string, the form restoreOrderList
        // splits, so a name must not contain a comma.
        setRecordValue(name.c_str(), names.join(QLatin1Char(',')).toStdString());
    };
    connect(up, &QToolButton::clicked, list, [move] { move(-1); });
    connect(down, &QToolButton::clicked, list, [move] { move(1); });
    return page;
}

QLineEdit* SessionDialog::createLineEdit(const char* key, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // Set before textChanged is connected, so showing a default does not write it to the record.
    edit->setText(defaultValue(key).toString());
    const std::string name = key;
    // Whether the key exists is tested now, but its value is read when the timer fires. By then
    // the handler below is connected, so restoring passes through it too. With the edit as
    // context, the call is dropped if the edit is destroyed first.
    if (m_record.isMember(key))
        QTimer::singleShot(0, edit, [this, edit, name] { edit->setText(recordText(name.c_str())); });
    // Stored as trimmed text even for numeric fields: " 80 " in a field without a validator is
    // recorded as "80".
    connect(edit, &QLineEdit::textChanged, this,
            [this, name](const QString& text) { setRecordValue(name.c_str(), text.trimmed().toStdString()); });
    if (synchronizedProperties().contains(QLatin1String(key)))
        bindProperty(edit, QLatin1String(key));
    return edit;
}

// Creates an empty combo whose changes reach the record in two ways: activated for picks by the
// user, editTextChanged for typed text. A setCurrentIndex from code emits no activated, so code
// that selects an item has to call setRecordValue itself if the choice is to be stored, as
// selectSystemForShell does.
QComboBox* SessionDialog::createComboBox(const char* key, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setFont(QApplication::font("QMenu"));
    const std::string name = key;
    connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, combo, name](int index) {
        const QVariant data = combo->itemData(index);
        // The type of the item's data decides what is stored: an integer is stored as it is,
        // anything else gives way to the item's text.
        if (data.type() == QVariant::Int)
            setRecordValue(name.c_str(), data.toInt());
        else
            setRecordValue(name.c_str(), combo->itemText(index).toStdString());
    });
    connect(combo, &QComboBox::editTextChanged, this, [this, combo, name](const QString& text) {
        // While finishTargetCombo makes its first selection, the line edit is cleared and
        // refilled. The flag keeps those passing texts out of the record.
        if (combo->isEditable() && !m_selectingInitially)
            setRecordValue(name.c_str(), text.trimmed().toStdString());
    });
    return combo;
}

// Shows the record's value in a combo that already has its items and default selection. Without a
// stored value the default stays selected.
void SessionDialog::restoreComboBox(QComboBox* combo, const char* key)
{
    if (!m_record.isMember(key))
        return;
    const std::string name = key;
    // Deferred until the page has been built and the callers have connected their signals, so
    // those handlers see the restored value.
    QTimer::singleShot(0, combo, [this, combo, name] {
        const QString value = recordText(name.c_str());
        int index = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        // These three keys may hold values that no item lists, such as an unusual speed or a port
        // that is not present now. For the other keys an unlisted value leaves both the selection
        // and the record as they are.
        const bool free = name == SessionKeys::BaudRate || name == "serial.target" || name == "shell.target";
        if (index < 0 && free)
            index = combo->findData(value);
        // Stop bits are stored as the item's integer. A stored 3 matches no label, so it is looked
        // up as data and finds "1.5"; 1 and 2 already match their labels.
        if (index < 0 && name == SessionKeys::StopBits)
            index = combo->findData(value.toInt());
        if (index >= 0) {
            combo->setCurrentIndex(index);
        } else if (free) {
            // The order matters: the combo must be editable to take free text, and setting the
            // index to -1 empties the line edit, so the value goes in last.
            makeEditable(combo, true, name == SessionKeys::BaudRate ? m_baudRateValidator : nullptr);
            combo->setCurrentIndex(-1);
            combo->setEditText(value);
        }
    });
}

QCheckBox* SessionDialog::createCheckBox(const QString& text, const char* key, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    // As in createLineEdit, the default is set before the signal is connected and the stored state
    // is applied after it.
    box->setChecked(defaultValue(key).toBool());
    const std::string name = key;
    if (m_record.isMember(key))
        QTimer::singleShot(0, box, [this, box, name] { box->setChecked(m_record[name].asBool()); });
    connect(box, &QCheckBox::stateChanged, this,
            [this, name](int state) { setRecordValue(name.c_str(), state == Qt::Checked); });
    if (synchronizedProperties().contains(QLatin1String(key)))
        bindProperty(box, QLatin1String(key));
    return box;
}

QListWidget* SessionDialog::createOrderList(const QStringList& defaults, const char* key, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->addItems(defaults);
    if (m_record.isMember(key))
        restoreOrderList(list, key);
    return list;
}

// Puts the stored names first, in their order, and leaves the defaults the record lacks behind
// them. With defaults A, B, C and a stored "C,A", removing A and C leaves B, and the list becomes
// C, A, B.
void SessionDialog::restoreOrderList(QListWidget* list, const char* key)
{
    const std::string name = key;
    QTimer::singleShot(0, list, [this, list, name] {
        const QStringList stored = recordText(name.c_str()).split(QLatin1Char(','));
        // Runs backwards because taking a row moves the later ones up. takeItem hands over
        // ownership, so the item has to be deleted here.
        for (int i = list->count() - 1; i >= 0; --i)
            if (stored.contains(list->item(i)->text(), Qt::CaseInsensitive))
                delete list->takeItem(i);
        list->insertItems(0, stored);
    });
}

QComboBox* SessionDialog::createBaudRateCombo(QWidget* parent)
{
    QComboBox* combo = createComboBox(SessionKeys::BaudRate, parent);
    // The data repeats the text so that these items have valid data; "Custom" has none, and that
    // is how the handler below recognizes it.
    for (const char* rate : {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
        combo->addItem(QLatin1String(rate), QLatin1String(rate));
    combo->addItem(tr("Custom"));
    // Connected before the first selection, so a default that selects "Custom" also makes the
    // combo editable.
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, combo](int index) {
        makeEditable(combo, !combo->itemData(index).isValid(), m_baudRateValidator);
    });
    const QVariant configured = defaultValue(SessionKeys::BaudRate);
    const int listed = combo->findData(configured.toString());
    // A listed default such as 115200 selects its item, another positive number selects "Custom",
    // the last item, and zero, negative or non-numeric defaults select 9600.
    if (listed >= 0)
        combo->setCurrentIndex(listed);
    else if (configured.toLongLong() > 0)
        combo->setCurrentIndex(combo->count() - 1);
    else
        combo->setCurrentIndex(combo->findData(QStringLiteral("9600")));
    restoreComboBox(combo, SessionKeys::BaudRate);
    return combo;
}

// Completes a port or shell combo whose items are already added: appends "Custom", makes the first
// selection and queues the stored target. "Custom" must be the one item without data, since the
// handler treats missing data as free entry.
void SessionDialog::finishTargetCombo(QComboBox* combo, const char* key)
{
    combo->addItem(tr("Custom"));
    connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this, combo](int index) { makeEditable(combo, !combo->itemData(index).isValid(), nullptr); });
    m_selectingInitially = true;
    // Qt makes the first item added current by itself. Going to -1 first turns the later
    // setCurrentIndex(0) into a real change, so the handler runs and makes the combo fixed again.
    combo->setCurrentIndex(-1);
    makeEditable(combo, true, nullptr);
    // A count of 1 means "Custom" stands alone. The combo then stays editable and blank, ready for
    // a typed target.
    if (combo->count() > 1)
        combo->setCurrentIndex(0);
    m_selectingInitially = false;
    // What the combo shows is the target unless the record names another one: a listed port or
    // shell shown but not stored would leave Connect disabled for no reason the user can see.
    if (!combo->currentText().isEmpty() && !m_record.isMember(key))
        setRecordValue(key, combo->currentText().toStdString());
    // A target already in the record replaces the first item shown; if it is not listed, it
    // appears as editable text.
    restoreComboBox(combo, key);
}

QComboBox* SessionDialog::createSerialPortCombo(QWidget* parent)
{
    QComboBox* combo = createComboBox("serial.target", parent);
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        combo->addItem(port.portName(), port.portName());
    finishTargetCombo(combo, "serial.target");
    return combo;
}

QComboBox* SessionDialog::createShellCombo(QWidget* parent)
{
    QComboBox* combo = createComboBox("shell.target", parent);
    for (const QVariant& entry : ShellBridge::configuredShells()) {
        const QVariantMap shell = entry.toMap();
        const QString path = shell.value(QStringLiteral("path")).toString();
        const QString name = shell.value(QStringLiteral("name")).toString();
        // A path with a space is accepted without a file check, since it may be a command with
        // arguments; any other must name an existing file. The shell's name, not its path, is what
        // the record stores.
        if (!name.isEmpty() && (path.contains(QLatin1Char(' ')) || QFileInfo(path).isFile()))
            combo->addItem(name, name);
    }
    finishTargetCombo(combo, "shell.target");
    return combo;
}

QComboBox* SessionDialog::createTermCombo(QWidget* parent)
{
    QComboBox* combo = createComboBox(SessionKeys::Term, parent);
    const QDir terms(CTerminalConfig::instance()->kitDataPath(QStringLiteral("/Terms")));
    for (const QFileInfo& file : terms.entryInfoList({QStringLiteral("*.term")}, QDir::Files))
        combo->addItem(file.completeBaseName());
    // A value already set on another page takes precedence over the default and is the sole
    // candidate. If no item has that name, nothing is selected.
    const auto synced = m_synchronized.constFind(QLatin1String(SessionKeys::Term));
    const QStringList candidates = synced != m_synchronized.constEnd()
                                       ? QStringList{synced->toString()}
                                       : QStringList{defaultValue(SessionKeys::Term).toString(), "xterm-256color",
                                                     "xterm", "vt200", "vt100"};
    combo->setCurrentIndex(firstListed(combo, candidates));
    restoreComboBox(combo, SessionKeys::Term);
    bindProperty(combo, QLatin1String(SessionKeys::Term));
    return combo;
}

QComboBox* SessionDialog::createSystemCombo(QWidget* parent)
{
    QComboBox* combo = createComboBox(SessionKeys::System, parent);
    // selectSystemForShell finds the combo by this name, so both must change together.
    combo->setObjectName(QStringLiteral("SystemCombo"));
    const QDir schemes(CTerminalConfig::instance()->kitDataPath(QStringLiteral("/Schemes")));
    // The folder name is added as data too, because selectSystemForShell reads the data.
    for (const QString& name : schemes.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        combo->addItem(name, name);
    combo->setCurrentIndex(firstListed(combo, {defaultValue(SessionKeys::System).toString(), "linux", "none"}));
    restoreComboBox(combo, SessionKeys::System);
    bindProperty(combo, QLatin1String(SessionKeys::System));
    return combo;
}

QComboBox* SessionDialog::createCharsetCombo(QWidget* parent)
{
    QComboBox* combo = createComboBox(SessionKeys::Charset, parent);
    QStringList names;
    // Qt lists codecs under their aliases as well. Names that resolveCodecName does not accept are
    // left out.
    for (const QByteArray& name : QTextCodec::availableCodecs())
        if (resolveCodecName(name))
            names << QString::fromLatin1(name);
    names.removeDuplicates();
    std::sort(names.begin(), names.end());
    combo->addItems(names);
    combo->setCurrentIndex(firstListed(combo, {defaultValue(SessionKeys::Charset).toString(), "UTF-8", "ISO-8859-1"}));
    restoreComboBox(combo, SessionKeys::Charset);
    bindProperty(combo, QLatin1String(SessionKeys::Charset));
    return combo;
}

// Needs at least one item. The default is matched against labels when byText is true and against
// item data otherwise.
QComboBox* SessionDialog::createChoiceCombo(const char* key, const QList<QPair<QString, QVariant>>& items, bool byText,
                                            QWidget* parent)
{
    QComboBox* combo = createComboBox(key, parent);
    for (const auto& item : items)
        combo->addItem(item.first, item.second);
    const QVariant configured = defaultValue(key);
    int index = byText ? combo->findText(configured.toString()) : combo->findData(configured);
    // A default held as text is tried again as an integer when the items carry integers, so "3"
    // finds the stop bits item "1.5".
    if (index < 0 && !byText && configured.canConvert<int>() && items.first().second.type() == QVariant::Int)
        index = combo->findData(configured.toInt());
    // The fallback is the last item by text and the first by data: 8 data bits, but 1 stop bit and
    // no parity.
    if (index < 0)
        index = byText ? combo->count() - 1 : 0;
    combo->setCurrentIndex(index);
    restoreComboBox(combo, key);
    return combo;
}

void SessionDialog::selectSystemForShell(const QString& shell)
{
    QWidget* shellPage = page(Shell, QStringLiteral("Session"));
    auto* system = shellPage ? shellPage->findChild<QComboBox*>(QStringLiteral("SystemCombo")) : nullptr;
    if (!system)
        return;
    int match = -1;
    for (int i = 0; i < system->count(); ++i) {
        const QString scheme = system->itemData(i).toString();
        // The loop goes on after a match, so the last one wins. QDir sorts folders by name, which
        // puts a longer name after its own prefix: for the shell "PowerShell 7", a scheme
        // "powershell" beats "power".
        if (!scheme.isEmpty() && shell.startsWith(scheme, Qt::CaseInsensitive))
            match = i;
    }
    if (match < 0)
        return;
    system->setCurrentIndex(match);
    // Selecting by code emits no activated, so the record is written here.
    setRecordValue(SessionKeys::System, system->itemText(match).toStdString());
}
