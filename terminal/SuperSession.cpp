/*
 * Runs a terminal session between a transport and an emulator. The bridge signals received bytes,
 * the parser cuts them up, and the control functions found are looked up by name once and then
 * called on the session; typed keys are encoded by the emulator's current modes and sent to the
 * bridge. The emulator reaches the session through a Host object, which turns screen changes into
 * signals and answers questions about the view. Options, codec and screen locator are read and
 * replaced under one lock. Writing needs a bridge, which createBridge makes anew for every
 * connection.
 */
#include "terminal/SuperSession.h"

#include "editkit/Encodings.h"
#include "regex/BoundedCharLength.h"
#include "regex/CallbackEncoding.h"
#include "services/JsonSettings.h"
#include "services/OptionNumber.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/ControlFunctions.h"
#include "terminal/EmulatorHost.h"
#include "terminal/KeyEncoder.h"
#include "terminal/ScreenLocator.h"
#include "terminal/SerialBridge.h"
#include "terminal/SerialSession.h"
#include "terminal/SessionKeys.h"
#include "terminal/ShellBridge.h"
#include "terminal/ShellSession.h"
#include "terminal/SshBridge.h"
#include "terminal/SshSession.h"
#include "terminal/TcpBridge.h"
#include "terminal/TelnetSession.h"

#include <QLoggingCategory>
#include <QTextCodec>
#include <QTimer>

#include <mutex>
#include <vector>

// Control functions no invokable takes; the category (off by default) is the emulator's.
Q_DECLARE_LOGGING_CATEGORY(lcTerminalUnsupported)

namespace {

struct Protocol {
    QByteArray name;
    SuperSession::Factory factory;
};

// The table is a local static, so it exists at the first call, even one made during static
// initialisation. Registering may move its entries, so no reference to one may be kept across a
// registration.
std::vector<Protocol>& protocols()
{
    static std::vector<Protocol> table = {
        {"Telnet", [](JsonSettings* options) -> SuperSession* { return new TelnetSession(options); }},
        {"Serial", [](JsonSettings* options) -> SuperSession* { return new SerialSession(options); }},
        {"Shell", [](JsonSettings* options) -> SuperSession* { return new ShellSession(options); }},
        {"SSH", [](JsonSettings* options) -> SuperSession* { return new SshSession(options); }},
    };
    return table;
}

// "[Not Supported] Terminal: name({"key": "value"}, ...)", for the log of unknown functions.
QString unsupportedText(const QByteArray& action, const QMap<QByteArray, QByteArray>& parameters)
{
    QStringList parts;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        QByteArray value = it.value();
        // Inner quotes get a backslash so the logged pair still shows where the value ends.
        value.replace('"', "\\\"");
        parts << QStringLiteral("{\"%1\": \"%2\"}").arg(QString::fromLatin1(it.key()), QString::fromLatin1(value));
    }
    return QStringLiteral("[Not Supported] Terminal: %1(%2)").arg(QString::fromLatin1(action), parts.join(", "));
}

// Integer text too large for an int stands for the largest one: parameters saturate.
QMap<QByteArray, QByteArray> saturated(QMap<QByteArray, QByteArray> parameters, bool& changed)
{
    // Tells the caller whether a second search for an overload can end differently from the first.
    changed = false;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        const QByteArray& v = it.value();
        // Nine digits reach 999999999 at most and fit an int, so shorter text needs no conversion.
        // Text with a sign, a separator or a letter is not plain digits and stays as it is.
        if (v.size() < 10 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        bool ok = false;
        v.toInt(&ok);
        if (ok) // a long zero such as "0000000000" is a number in range too
            continue;
        // Ten digits may still fit: "2000000000" was kept above, while "3000000000" ends here as
        // the largest int.
        it.value() = "2147483647";
        changed = true;
    }
    return parameters;
}

// 7-bit introducers that go out as their 8-bit controls under S8C1T.
uint8_t c1For(char after)
{
    // Each control is its letter plus 0x40: 'D' (0x44) gives 0x84 and '[' (0x5b) gives 0x9b. 0
    // means there is no 8-bit form and the pair stays as it is.
    switch (after) {
    case 'D': return 0x84;
    case 'E': return 0x85;
    case 'H': return 0x88;
    case 'M': return 0x8d;
    case 'N': return 0x8e;
    case 'O': return 0x8f;
    case 'P': return 0x90;
    case 'X': return 0x98;
    case 'Z': return 0x9a;
    case '[': return 0x9b;
    case '\\': return 0x9c;
    case ']': return 0x9d;
    case '^': return 0x9e;
    case '_': return 0x9f;
    default: return 0;
    }
}

// The character lengths the session steps over the host's bytes with. Qt reads EUC-KR with its
// superset windows-949, which no pattern encoding matches by name; EUC-KR's lengths hold for
// every character the two share, and the codec decodes the rest.
const CallbackEncoding* sessionEncodingFor(QTextCodec* codec)
{
    if (const CallbackEncoding* held = onigEncodingFor(codec->name().constData()))
        return held;
    // Null makes useCodec refuse the codec and keep the one in use.
    return codec == QTextCodec::codecForName("EUC-KR") ? &CallbackEncodingEUC_KR : nullptr;
}

} // namespace

// What the emulator needs of the session.
class SuperSession::Host : public EmulatorHost
{
public:
    explicit Host(SuperSession* session) : session(session) {}
    // Replies and the keys the emulator makes are data to the remote host.
    void send(const QByteArray& bytes, int kind) override { Q_UNUSED(kind); session->sendReply(bytes); }
    QTextCodec* codec() const override { return session->codec(); }
    QVariant option(const QString& key) const override { return session->option(key); }
    void selectDefinition(const QByteArray& name) override { session->setTerm(name); }
    void windowResized(int rows, int columns) override { emit session->windowResized(rows, columns); }
    void windowTitleChanged(const QString& title) override { emit session->windowTitleChanged(title); }
    void screenChanged(const TerminalSnapshotRef& snapshot) override { emit session->screenChanged(snapshot); }
    void scrollbackCleared() override { emit session->scrollbackCleared(); }
    void setScrollBarVisible(bool visible) override { emit session->setScrollBarVisible(visible); }
    void setCursorShape(int shape) override { emit session->setCursorShape(shape); }
    void setCaretVisible(bool visible) override { emit session->setCaretVisible(visible); }
    void setCaretStyle(bool blink, int shape) override { emit session->setCaretStyle(blink, shape); }
    void screenReversed(bool reversed) override { emit session->screenReversed(reversed); }
    void setWindowState(int state) override { emit session->setWindowState(state); }
    void moveWindow(const QPoint& position) override { emit session->moveWindow(position); }
    void bell() override { emit session->bellRung(); }

    // Reports read the view's cache: the session thread never waits for the GUI thread.
    QColor styleColor(const QByteArray& style, bool background) const override
    {
        // The returned shared pointer keeps the locator alive for this call even if another thread
        // replaces it meanwhile. Each question below takes its own copy for the same reason, and
        // each has an answer for a session without a view; here it is an invalid colour.
        const auto found = session->screenLocator();
        return found ? found->styleColor(style, background) : QColor();
    }
    bool configuredCaretBlinks() const override
    {
        const auto found = session->screenLocator();
        // Without a view the caret counts as blinking.
        return !found || found->caretBlinks();
    }
    bool hasParentWidget() const override
    {
        const auto found = session->screenLocator();
        return found && found->window().present;
    }
    bool parentMinimised() const override { return window().minimised; }
    QPoint parentGlobalPosition() const override { return window().position; }
    QSize parentSize() const override { return window().size; }
    QSizeF cellSize() const override
    {
        const auto found = session->screenLocator();
        return found ? found->cellSize() : QSizeF();
    }
    QSize primaryScreenSize() const override { return window().screenSize; }
    QPoint globalCursorPosition() const override
    {
        const auto found = session->screenLocator();
        return found ? found->pointerPosition() : QPoint();
    }
    Qt::MouseButtons mouseButtons() const override
    {
        const auto found = session->screenLocator();
        return found ? found->pointerButtons() : Qt::NoButton;
    }
    int rowAt(const QPoint& global) const override
    {
        const auto found = session->screenLocator();
        // -1 says that no view could place the point; columnAt answers the same way.
        return found ? found->rowAt(global) : -1;
    }
    int columnAt(const QPoint& global) const override
    {
        const auto found = session->screenLocator();
        return found ? found->columnAt(global) : -1;
    }
    QPoint viewPoint(const QPoint& global) const override
    {
        const auto found = session->screenLocator();
        // Without a view the point comes back unconverted, still in global coordinates.
        return found ? found->screenPoint(global) : global;
    }

private:
    ScreenLocator::Window window() const
    {
        const auto found = session->screenLocator();
        return found ? found->window() : ScreenLocator::Window();
    }

    SuperSession* session;
};

// The emulator receives the host as a raw pointer, so the host must be declared before it: members
// are built in the order of their declaration and destroyed in reverse.
SuperSession::SuperSession(JsonSettings* settings, const CTerminalConfig* kitConfig)
    : kit(kitConfig), host(std::make_unique<Host>(this)), emulator(std::make_unique<TerminalEmulator>(host.get()))
{
    // Queued connections copy their arguments into an event, which needs the type registered under
    // this name.
    qRegisterMetaType<Orsk::SessionState>("Orsk::SessionState");
    action.prefix = "terminal";
    boundCalls.setDirect(directControlCalls());
    if (kit != nullptr)
        sshFolder = kit->sshPath();
    applyOptions(settings);
    connect(this, &SuperSession::asyncMessage, this, &SuperSession::handleAsyncMessage, Qt::QueuedConnection);
    // The sender sleeps until the session's thread has handled the message. It must therefore emit
    // from another thread; from the session's own it would wait for itself.
    connect(this, &SuperSession::syncMessage, this, &SuperSession::handleSyncMessage, Qt::BlockingQueuedConnection);
    // The same requests without waiting: the handler runs on a later turn and its result goes out
    // as a signal carrying the request's code.
    connect(this, &SuperSession::postedMessage, this,
            [this](int code, const QVariant& wParam, const QVariant& lParam) {
                QVariant result;
                handleSyncMessage(code, wParam, lParam, result);
                emit requestAnswered(code, result);
            },
            Qt::QueuedConnection);
}

SuperSession::~SuperSession()
{
    // The bridge is a child object, but QObject would delete it only after this class's members
    // are gone. Here its destructor still finds the session's members in place.
    delete m_bridge;
    delete options;
}

void SuperSession::registerProtocol(const QByteArray& name, Factory factory)
{
    protocols().push_back({name, std::move(factory)});
}

SuperSession* SuperSession::create(JsonSettings* settings)
{
    if (settings == nullptr)
        return nullptr;
    // The record's own protocol only: a kit-wide default never opens a connection.
    const QByteArray protocol = settings->value(SessionKeys::Protocol).toByteArray();
    // The latest registration of a name wins (tests put their own kinds over the built-in ones).
    const std::vector<Protocol>& table = protocols();
    for (auto entry = table.rbegin(); entry != table.rend(); ++entry)
        if (!protocol.isEmpty() && entry->name.compare(protocol, Qt::CaseInsensitive) == 0)
            return entry->factory(settings);
    // No factory was called on this path, so the settings still belong to the caller.
    return nullptr;
}

const ActionHandler::MethodTable& SuperSession::methods() const
{
    // Collected once and shared by the sessions that do not override this; SshSession overrides it
    // to keep a table of its own.
    static const MethodTable table = collectMethods();
    return table;
}

QList<QByteArray> SuperSession::prefixes() const
{
    static const QList<QByteArray> names = {"session", "terminal"}; // asked on every dispatch
    return names;
}

void SuperSession::applyOptions(JsonSettings* settings)
{
    {
        // The lock covers only the exchange of the object. It ends with this block because option,
        // numberOption and useCodec below take the same lock themselves.
        std::lock_guard<SpinLock> guard(lock);
        // An empty object stands in for null, so options can be used without a check afterwards,
        // as setOption does.
        if (settings == nullptr)
            settings = new JsonSettings;
        // The session owns its settings. Applying the object it already holds again, after its
        // values changed, must not delete it.
        if (settings != options) {
            delete options;
            options = settings;
        }
    }
    // The terminal type comes first because the erase default below is read from its definition.
    setTerm(option(SessionKeys::Term).toByteArray());
    QTextCodec* chosen = QTextCodec::codecForName(option(SessionKeys::Charset).toByteArray());
    // An unknown charset name falls back to ISO 8859-1, in which every byte is a character.
    useCodec(chosen != nullptr ? chosen : QTextCodec::codecForName("iso-8859-1"));
    // Without a setting of its own the session erases as its terminal type promises (bce).
    const QVariant eraseWithBackground = option(SessionKeys::EraseWithBackground);
    // An explicit false wins over a terminal type that erases with the background; only a missing
    // value asks the definition.
    emulator->setEraseWithBackground(eraseWithBackground.isValid() && !eraseWithBackground.isNull()
                                         ? eraseWithBackground.toBool()
                                         : definition && definition->eraseWithBackground);
    m_scrollbackLimit = numberOption(SessionKeys::ScrollbackLimit, 0, std::numeric_limits<int>::max(), 0);
    // The emulator gets at least two rows and one column: missing sizes come back as 0 and are
    // raised to 2 by 1.
    emulator->resize(std::max(2, numberOption(SessionKeys::Rows, 0, 65535, 0)),
                     std::max(1, numberOption(SessionKeys::Columns, 0, 65535, 0)));

    const int seconds = numberOption(SessionKeys::KeepAlive, 0, MaxKeepAliveSeconds, 0);
    if (seconds == 0) {
        // deleteLater keeps the object valid until the event loop runs again, in case its timeout
        // is being handled now. The null pointer already marks keep-alive as off.
        if (keepAliveTimer != nullptr)
            keepAliveTimer->deleteLater();
        keepAliveTimer = nullptr;
        return;
    }
    if (keepAliveTimer == nullptr) {
        keepAliveTimer = new QTimer(this);
        connect(keepAliveTimer, &QTimer::timeout, this, &SuperSession::keepAlive);
    }
    // Starting a running timer begins its interval anew, so applying unchanged options leaves it
    // alone and does not put off the next keep-alive. The option is in seconds, the timer in
    // milliseconds: 30 becomes 30000.
    if (keepAliveTimer->interval() != seconds * 1000 || !keepAliveTimer->isActive())
        keepAliveTimer->start(seconds * 1000);
}

int SuperSession::keepAliveInterval() const
{
    // In milliseconds; 0 means that keep-alive is off.
    return keepAliveTimer != nullptr && keepAliveTimer->isActive() ? keepAliveTimer->interval() : 0;
}

int SuperSession::numberOption(const char* key, int low, int high, int fallback) const
{
    std::lock_guard<SpinLock> guard(lock);
    QVariant value = options != nullptr ? options->value(key) : QVariant();
    // The kit's default also replaces a value that is present but that optionNumber rejects.
    // option() is stricter and falls back only for a null or invalid value.
    if (!optionNumber(value) && kit != nullptr)
        value = kit->defaultOption(key);
    return boundedOption(value, low, high, fallback);
}

quint16 SuperSession::portOption(quint16 standard) const
{
    // One beyond either end stands for every number out of range.
    const int port = numberOption(SessionKeys::Port, -1, 65536, -1);
    // -1 and 65536 both lead to the protocol's standard port, such as 22 for SSH. Port 0 counts as
    // in range and is passed on.
    return port >= 0 && port <= 65535 ? quint16(port) : standard;
}

QVariant SuperSession::option(const QString& name) const
{
    std::lock_guard<SpinLock> guard(lock);
    return optionLocked(name);
}

// The caller must hold the lock, since nothing here takes it.
QVariant SuperSession::optionLocked(const QString& name) const
{
    const QByteArray key = name.toUtf8();
    QVariant value = options != nullptr ? options->value(key.constData()) : QVariant();
    if ((value.isNull() || !value.isValid()) && kit != nullptr)
        value = kit->defaultOption(key.constData());
    return value;
}

void SuperSession::setOption(const QString& name, const QVariant& value)
{
    {
        // Released before the bridge is told, so a transport that takes its time does not hold up
        // threads that read options.
        std::lock_guard<SpinLock> guard(lock);
        options->setUserValue(name.toUtf8().constData(), value);
    }
    if (m_bridge)
        m_bridge->setOption(name.toUtf8(), value);
}

SuperBridge* SuperSession::createBridge()
{
    // The bridge replaced here (a reconnect) is not a connection that ended on its own.
    if (m_bridge)
        QObject::disconnect(m_bridge, nullptr, this, nullptr);
    // m_live rises again when the new bridge reports a state other than Unconnected or Closing.
    // m_over, set when a connection ends, makes typeKey drop keys; clearing it lets them through
    // again.
    m_live = false;
    m_over = false;
    delete m_bridge;
    m_bridge = nullptr;
    const QString protocol = option(SessionKeys::Protocol).toString();
    SuperBridge* made = nullptr;
    if (protocol.compare(QLatin1String("Telnet"), Qt::CaseInsensitive) == 0)
        made = new TcpBridge(this);
    else if (protocol.compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0)
        made = makeSshBridge();
    else if (protocol.compare(QLatin1String("Serial"), Qt::CaseInsensitive) == 0)
        made = new SerialBridge(this);
    else if (protocol.compare(QLatin1String("Shell"), Qt::CaseInsensitive) == 0)
        made = new ShellBridge(this);
    // An unknown protocol leaves the session without a bridge, which callers must expect.
    if (made == nullptr)
        return nullptr;
    // Queued, so the session reacts after the bridge's own call has returned. A reaction that
    // replaces the bridge would otherwise delete it while its code is still running.
    connect(made, &SuperBridge::attached, this, &SuperSession::start, Qt::QueuedConnection);
    connect(made, &SuperBridge::error, this, &SuperSession::error, Qt::QueuedConnection);
    connect(made, &SuperBridge::readyRead, this, &SuperSession::onReadyRead, Qt::QueuedConnection);
    connect(made, &SuperBridge::stateChanged, this, &SuperSession::onBridgeState, Qt::QueuedConnection);
    connect(made, &SuperBridge::stepReached, this, &SuperSession::stepReached, Qt::DirectConnection);
    // Handed over before the caller opens the bridge, so they are known when the connection is
    // made.
    made->setOption(SessionKeys::TcpLowDelay, option(SessionKeys::TcpLowDelay));
    made->setOption(SessionKeys::TcpKeepAlive, option(SessionKeys::TcpKeepAlive));
    m_bridge = made;
    return made;
}

SshBridge* SuperSession::makeSshBridge()
{
    auto* made = new SshBridge(this, sshFolder);
    // The three lists have the same type, so the compiler would not notice two of them swapped:
    // ciphers, key exchange, then MACs.
    made->setAlgorithmOrders({SshAlgorithms::namesOf(option(SessionKeys::Ciphers)),
                              SshAlgorithms::namesOf(option(SessionKeys::KeyExchange)),
                              SshAlgorithms::namesOf(option(SessionKeys::MacHashes))});
    return made;
}

// Null without a bridge and also for a bridge of another protocol, so one check covers both.
SshBridge* SuperSession::sshBridge() const { return qobject_cast<SshBridge*>(m_bridge.data()); }

void SuperSession::onReadyRead()
{
    // The signal was queued, and the bridge may have been deleted before it arrived.
    if (!m_bridge)
        return;
    processData(m_bridge->readAll());
    refreshScreen();
}

void SuperSession::processData(const QByteArray& bytes)
{
    parser.processData(bytes, protocolPattern, definition ? definition->grammar : nullptr);
}

qint64 SuperSession::writeToBridge(const QByteArray& input)
{
    if (!m_bridge)
        return 0;
    QByteArray bytes = input;
    if (emulator->mode(TerminalEmulator::EightBitControls)) {
        // ESC [ A goes out as the two bytes 0x9b A. The search resumes behind the byte just
        // written, and an ESC at the very end has no partner and stays.
        for (int i = bytes.indexOf('\x1b'); i >= 0 && i + 1 < bytes.size(); i = bytes.indexOf('\x1b', i + 1)) {
            const uint8_t c1 = c1For(bytes[i + 1]);
            if (c1 != 0)
                bytes.replace(i, 2, QByteArray(1, char(c1)));
        }
    }
    // The bridge sees the shortened bytes, so even a complete write can report fewer than the
    // input held.
    const qint64 written = m_bridge->write(bytes);
    const bool echo = emulator->mode(TerminalEmulator::LocalEcho);
    if (echo && !localEchoActive())
        emulator->print(bytes);
    if (localEchoActive() || echo) {
        refreshDelay = 0;
        refreshScreen();
    }
    return written;
}

void SuperSession::refreshScreen()
{
    if (refreshTimer == nullptr) {
        refreshTimer = new QTimer(this);
        refreshTimer->setSingleShot(true);
        refreshTimer->setTimerType(Qt::PreciseTimer);
        connect(refreshTimer, &QTimer::timeout, this, [this] { emulator->emitSnapshot(); });
    }
    const int delay = refreshDelay.load();
    // A pending refresh that is due no later than the new delay stands; restarting it for each
    // chunk would keep putting the picture off under steady output. A shorter delay, such as the 0
    // set by a key, does restart it.
    if (refreshTimer->isActive() && delay >= refreshTimer->interval())
        return;
    refreshTimer->start(delay);
    // Each start lengthens the next delay by 2 ms, from 0 over 2 and 4 up to 100, where it stays.
    // Bulk output is thus drawn less and less often, until a key or an echo sets it back to 0.
    if (delay < 100)
        refreshDelay = delay + 2;
}

QTextCodec* SuperSession::codec() const
{
    std::lock_guard<SpinLock> guard(lock);
    return m_codec;
}

void SuperSession::useCodec(QTextCodec* wanted)
{
    std::lock_guard<SpinLock> guard(lock);
    if (wanted == nullptr || wanted == m_codec)
        return;
    const CallbackEncoding* found = sessionEncodingFor(wanted);
    // Without known character lengths the received bytes could not be cut into characters, so the
    // old codec stays.
    if (found == nullptr)
        return;
    // Codec and encoding change together under the lock: the lengths used for stepping must fit
    // the codec that decodes.
    m_codec = wanted;
    encoding = found;
    emit charsetChanged(wanted->name());
}

// If the name resolves to null, useCodec changes nothing.
void SuperSession::setCodec(const QByteArray& name) { useCodec(resolveCodecName(name)); }

QString SuperSession::toUnicode(const QByteArray& text) const
{
    QTextCodec* current = codec();
    return current != nullptr ? current->toUnicode(text) : QString::fromUtf8(text);
}

void SuperSession::setTerm(const QByteArray& name)
{
    if (kit == nullptr)
        return;
    TerminalDefinitionRef found = kit->findDefinition(name);
    // An unknown name leaves the present definition, its key maps and its replies in force.
    if (!found)
        return;
    definition = found;
    emulator->setDefinitionName(found->name);
    emulator->setDeviceAttributeReplies(found->deviceAttributes);
    emulator->setKeyMaps(found->normalKeys, found->applicationKeys);
    // The comparison ignores case: "vt220" and "VT100" both pass.
    if (found->name.toUpper().startsWith("VT"))
        emulator->setProtectGuarded();
}

void SuperSession::answerBack()
{
    const QString text = option(SessionKeys::AnswerBack).toString();
    QTextCodec* current = codec();
    send(text.isEmpty() ? QByteArray("Velm") : current != nullptr ? current->fromUnicode(text) : text.toUtf8(), 0);
}

void SuperSession::onBridgeState(Orsk::SessionState state, const QVariant& info)
{
    if (state == Orsk::HostAuthed)
        autoLoginFailed = false;
    // An attempt that never came up ends as visibly as a connection that did (a refused port,
    // a device that cannot open, a login that timed out).
    if (state == Orsk::Unconnected)
        endConnection(info.toString());
    else if (state != Orsk::Closing)
        m_live = true;
    // Passed on last, so receivers find m_live and m_over settled and the closing line already
    // printed.
    emit stateChanged(state, info);
}

void SuperSession::endConnection(const QString& reason)
{
    // hangUp and the bridge's later Unconnected report can both arrive here; the first clears
    // m_live and the second stops. The Closing state in between does not raise m_live, so the line
    // appears once.
    if (!m_live)
        return;
    m_live = false;
    m_over = true;
    // Plain text on a line of its own, below whatever the host wrote last.
    emulator->selectGraphicRendition("0");
    if (emulator->screen().cursorColumn > 0) {
        emulator->carriageReturn();
        emulator->lineFeed();
    }
    const QString text = reason.isEmpty() ? tr("[Session ended]") : tr("[Session ended: %1]").arg(reason);
    QTextCodec* current = codec();
    emulator->print(current != nullptr ? current->fromUnicode(text) : text.toUtf8());
    emulator->carriageReturn();
    emulator->lineFeed();
    refreshDelay = 0;
    refreshScreen();
    emit ended(reason);
}

void SuperSession::hangUp(const QString& reason)
{
    // Comes before the bridge closes, so the line shows the caller's reason and not the one the
    // bridge would report.
    endConnection(reason.isEmpty() ? tr("disconnected") : reason);
    close();
    // The session's own close may do nothing, as SshSession's does, so the bridge is closed here
    // too.
    if (m_bridge)
        m_bridge->close();
}

void SuperSession::reopen()
{
    // With SSH the old bridge goes only when open calls createBridge, which cuts its signals
    // first, so its teardown is not shown as an ended session.
    close();
    open();
}

int SuperSession::state() const { return m_bridge ? int(m_bridge->state()) : int(Orsk::Unconnected); }
int SuperSession::lastError() const { return m_bridge ? m_bridge->errorCode() : -1; }
QString SuperSession::lastErrorString() const
{
    return m_bridge ? QString::fromUtf8(m_bridge->errorString()) : QString();
}

void SuperSession::printText(const QByteArray& bytes) { emulator->print(bytes); }

void SuperSession::printText(const char* bytes, int length) { emulator->print(bytes, length); }

void SuperSession::setScreenLocator(std::shared_ptr<const ScreenLocator> value)
{
    std::lock_guard<SpinLock> guard(lock);
    locator = std::move(value);
}

std::shared_ptr<const ScreenLocator> SuperSession::screenLocator() const
{
    std::lock_guard<SpinLock> guard(lock);
    return locator;
}

void SuperSession::typeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    KeyEncoderState state;
    if (definition) {
        // Pointers into the definition, good for this call only; setTerm may let go of that
        // definition later.
        state.normalKeys = &definition->normalKeys;
        state.applicationKeys = &definition->applicationKeys;
    }
    state.cursorKeysApplication = emulator->cursorKeysApplication();
    state.keypadApplication = emulator->keypadApplication();
    state.backspaceAsDelete = emulator->backspaceAsDelete();
    state.newLine = emulator->newLineMode();
    state.keyboardLocked = emulator->keyboardLocked();
    state.vt52 = emulator->vt52Mode();
    state.codec = codec();
    const QByteArray bytes = encodeKeyPress({key, modifiers, text}, state);
    // After the connection has ended keys are dropped until createBridge clears m_over. Keys that
    // encode to nothing do not touch the refresh delay.
    if (bytes.isEmpty() || m_over)
        return;
    // The echo of a key shows at once; bulk output stretches the refresh delay again.
    refreshDelay = 0;
    send(bytes, 0);
}

const SuperSession::Dispatch& SuperSession::dispatchFor(const QByteArray& name)
{
    // Names that are neither kind are cached too, with no overloads, so a repeated unknown name is
    // classified only once.
    auto found = dispatchCache.constFind(name);
    if (found == dispatchCache.cend()) {
        Dispatch entry;
        entry.terminal = isTerminalControlFunction(name);
        entry.protocol = isProtocolFunction(name);
        if (entry.terminal || entry.protocol)
            entry.overloads = overloads(name);
        found = dispatchCache.insert(name, entry);
    }
    // The reference points into the cache and holds only until another name is inserted; whoever
    // calls out while using it needs a copy.
    return found.value();
}

void SuperSession::invokeAction(const QByteArray& name, const QMap<QByteArray, QByteArray>& parameters, bool protocol)
{
    const Dispatch dispatch = dispatchFor(name); // a copy: a call may add names to the cache
    // Received data reaches only the control functions (and, in-band, the protocol's own).
    if (!dispatch.terminal && !(protocol && dispatch.protocol))
        return;
    action.name = name;
    action.arguments = parameters;
    // The arguments are tried as received first, so an overload that accepts a long row of digits
    // gets it unchanged. Only when none fits are they saturated and tried again.
    if (invokeOverloads(dispatch.overloads, action, nullptr))
        return;
    bool changed = false;
    action.arguments = saturated(parameters, changed);
    if (changed && invokeOverloads(dispatch.overloads, action, nullptr))
        return;
    // The text is built only when the category is on, which spares the work for each unsupported
    // function.
    if (lcTerminalUnsupported().isDebugEnabled())
        qCDebug(lcTerminalUnsupported).noquote() << unsupportedText(name, parameters);
}

int SuperSession::bindAction(const ControlSequenceTable::Decoded& decoded)
{
    // Sequences the table decodes come from received data: control functions only.
    const Dispatch& dispatch = dispatchFor(*decoded.action);
    if (!dispatch.terminal)
        return TerminalParser::Target::kIgnored;
    const int handle = boundCalls.bind(dispatch.overloads, decoded, &SuperSession::staticMetaObject);
    // The binder and the parser each have their own constant for "no direct call", so one is
    // translated into the other; other handles pass unchanged.
    return handle == BoundControlCalls::kUnbound ? TerminalParser::Target::kUnbound : handle;
}

void SuperSession::callBound(int handle, const char* subject, const ControlSequenceTable::Decoded& decoded)
{
    boundCalls.call(this, handle, subject, decoded);
}

int SuperSession::prepareAction(const QByteArray& name, const QMap<QByteArray, QByteArray>& parameters)
{
    // As invokeAction chooses, from received data: control functions only.
    const Dispatch& dispatch = dispatchFor(name);
    if (!dispatch.terminal)
        return TerminalParser::Target::kIgnored;
    action.name = name;
    action.arguments = parameters;
    PreparedCall call;
    bool prepared = prepareCall(dispatch.overloads, action, call);
    // The same two attempts in the same order as in invokeAction, so a prepared call picks the
    // overload a direct one would.
    if (!prepared) {
        bool changed = false;
        action.arguments = saturated(parameters, changed);
        prepared = changed && prepareCall(dispatch.overloads, action, call);
    }
    if (!prepared) // invokeAction reports it as unsupported
        return TerminalParser::Target::kUnbound;
    // The handle is the index in this list: the first call gets 0, the next 1. Entries must not be
    // removed or reordered while a handle is still in use.
    preparedCalls.push_back(std::move(call));
    return int(preparedCalls.size() - 1);
}

void SuperSession::callPrepared(int handle)
{
    // The index is not checked: only a handle that prepareAction returned for a stored call may
    // come here, not kIgnored or kUnbound.
    ActionHandler::callPrepared(this, preparedCalls[size_t(handle)]);
}

bool SuperSession::eightBitControls() const { return emulator->mode(TerminalEmulator::EightBitControls); }

// Until useCodec has accepted a codec there is no encoding, and each byte counts as one character.
int SuperSession::characterLength(const char* bytes, int available) const
{
    // The rest of a character the read cut may come with the next one.
    return encoding != nullptr ? boundedCharLength(*encoding, bytes, available, true) : 1;
}
