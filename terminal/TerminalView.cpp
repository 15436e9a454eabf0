#include "terminal/TerminalView.h"

#include "editor/CellColumns.h"
#include "editor/EngineMessages.h"
#include "kit/KitFactories.h"
#include "kit/KitWindow.h"
#include "kit/RunningWork.h"
#include "platform/ChildProcesses.h"
#include "lang/Language.h"
#include "services/JsonSettings.h"
#include "services/OptionChanges.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/CharWidth.h"
#include "terminal/EmulatorHost.h"
#include "terminal/InputDialogPrompt.h"
#include "terminal/MasterPassword.h"
#include "terminal/ScreenLocator.h"
#include "terminal/SessionKeys.h"
#include "terminal/SessionFile.h"
#include "terminal/SessionRequests.h"
#include "terminal/SessionStore.h"
#include "terminal/ShellBridge.h"
#include "terminal/SuperBridge.h"
#include "terminal/SuperSession.h"
#include "editor/ViewMode.h"
#include "view/EngineEditBase.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWheelEvent>

namespace {

const QString SessionErrorId = QStringLiteral("SessionErrorMessage");
constexpr unsigned long StopWaitMs = 2000;
constexpr qint64 BellQuietMs = 100;

LoginPageMaker& loginPageMaker()
{
    static LoginPageMaker maker;
    return maker;
}

bool readsAsUuid(const QString& url)
{
    return !QUuid::fromString(QStringView(url)).isNull();
}

// The saved record of uuid as session options, counted as a use; null when the store has none.
JsonSettings* storedSession(CTerminalConfig* kit, const QString& uuid)
{
    if (kit == nullptr)
        return nullptr;
    const Json::Value record = SessionStore(kit).find(uuid, true);
    if (!record.isObject())
        return nullptr;
    auto* settings = new JsonSettings;
    for (const std::string& name : record.getMemberNames())
        settings->setUserValue(name.c_str(), jsonToVariant(record[name]));
    return settings;
}

// What a tab calls a session: its label, else the shell's name, else user@host (or the host).
QString sessionTitle(const std::function<QString(const char*)>& text)
{
    const QString label = text(SessionKeys::Label);
    if (!label.isEmpty())
        return label;
    const QString target = text(SessionKeys::Target);
    if (target.isEmpty())
        return QString();
    if (text(SessionKeys::Protocol).compare(QLatin1String("Shell"), Qt::CaseInsensitive) == 0) {
        const QStringList words = QProcess::splitCommand(target);
        return QFileInfo(words.isEmpty() ? target : words.first()).fileName();
    }
    const QString user = text(SessionKeys::User);
    return user.isEmpty() ? target : user + QLatin1Char('@') + target;
}

QString sessionTitle(JsonSettings* settings, const QString& url)
{
    const QString title = sessionTitle([settings](const char* key) { return settings->value(key).toString(); });
    return !title.isEmpty() ? title : QFileInfo(url).completeBaseName();
}

} // namespace

// ---- Construction ----

TerminalView::TerminalView(QWidget* parent)
    : TextView(parent), m_locator(std::make_shared<ScreenLocator>())
{
    qRegisterMetaType<TerminalView*>("TerminalView*");
    qRegisterMetaType<Orsk::SessionState>("Orsk::SessionState");
    registerTerminalSnapshotType();
    setObjectName(QStringLiteral("TerminalView"));
    send(Message::setViewMode, int(ViewMode::Terminal));
    send(Message::setVerticalBarVisible, true); // shown for good in a terminal
    // The rows are laid out with the emulator's own widths, so they never wrap where it did not.
    setCellColumns(&charColumns);
    setMayShare(false);
    auto config = std::make_shared<TerminalViewConfig>();
    config->view = this;
    config->setValue("State", QStringLiteral("Normal"), false);
    config->addHandler(this);
    setConfig(config);
    editor()->installEventFilter(this);
    editor()->viewport()->installEventFilter(this);
    connect(this, &TextView::aboutToPaste, this, &TerminalView::pasteBytes);
    // Margins turned on or off change the room for the screen once: its columns follow.
    connect(OptionChanges::instance(), &OptionChanges::optionChanged, this, [this](const QByteArray& name) {
        if (name.endsWith(".margins"))
            scheduleScreenFit();
        else if (name.endsWith(".caretBlink"))
            m_locator->setCaretBlinks(option("text.caretBlink", true).toBool());
    });
}

TerminalView::~TerminalView()
{
    // A closed tab leaves no title of its host on the window.
    takeTitleFromWindow();
    stopSession();
    if (TerminalViewConfig* config = viewConfig())
        config->view = nullptr;
}

void TerminalView::registerViewType()
{
    registerKitView(QStringLiteral("Terminal"),
                    [](const QString&, KitWindow* window) -> KitView* { return new TerminalView(window); });
}

void TerminalView::setLoginPageMaker(LoginPageMaker maker)
{
    loginPageMaker() = std::move(maker);
}

TerminalViewConfig* TerminalView::viewConfig() const
{
    return dynamic_cast<TerminalViewConfig*>(config().get());
}

SuperSession* TerminalView::session() const
{
    TerminalViewConfig* config = viewConfig();
    return config ? config->session : nullptr;
}

void TerminalView::forgetSession()
{
    m_title = title();
    setUrl(QString());
}

QThread* TerminalView::sessionThread() const
{
    TerminalViewConfig* config = viewConfig();
    return config ? config->thread : nullptr;
}

// ---- Kit view ----

void TerminalView::configChanged(const char* name, const QVariant& old, const QVariant& value)
{
    KitView::configChanged(name, old, value);
}

bool TerminalView::load(const QString& url)
{
    openSession(url);
    return true;
}

bool TerminalView::bindUrl(const QString& url)
{
    setUrl(url);
    return true;
}

CKitConfig* TerminalView::kitConfig() const
{
    return CTerminalConfig::instance();
}

bool TerminalView::maybeSave()
{
    // Closing the whole kit asked once for all its sessions already.
    KitWindow* kit = findKitWindow(this);
    if (kit != nullptr && kit->isCloseAgreed())
        return true;
    const QString running = runningWork();
    return running.isEmpty() || confirmEndingRunningWork(this, {running});
}

QString TerminalView::runningWork() const
{
    SuperSession* current = session();
    if (current == nullptr || m_ended)
        return QString();
    const QString protocol = current->option(QString::fromLatin1(SessionKeys::Protocol)).toString();
    // A connection to another host or device (SSH, Telnet, a serial line) ends with the view
    // whatever runs at its other end.
    if (protocol.compare(QLatin1String("Shell"), Qt::CaseInsensitive) != 0)
        return title();
    // A local shell at its prompt has started nothing that closing would kill.
    const QStringList programs = childProcessNames(pid_t(current->localProcess()));
    if (programs.isEmpty())
        return QString();
    return QStringLiteral("%1 (%2)").arg(title(), programs.join(QStringLiteral(", ")));
}

QString TerminalView::title() const
{
    const QString host = hostTitle();
    if (!host.isEmpty())
        return host;
    if (!m_title.isEmpty())
        return m_title;
    const QString url = KitView::url();
    if (url.isEmpty())
        return KitView::title();
    // A view not opened yet (a tab brought back by a restart) reads the session it will open.
    if (readsAsUuid(url)) {
        CTerminalConfig* kit = CTerminalConfig::instance();
        const Json::Value record = kit != nullptr ? SessionStore(kit).find(url, false) : Json::Value();
        const QString title = sessionTitle([&record](const char* key) {
            const Json::Value& value = record.isObject() ? record[key] : Json::Value();
            return value.isString() ? QString::fromStdString(value.asString()) : QString();
        });
        return !title.isEmpty() ? title : tr("Missing session");
    }
    JsonSettings file;
    file.setUserPath(url);
    file.loadUser();
    return sessionTitle(&file, url);
}

void TerminalView::updateTitle()
{
    KitView::updateTitle();
}

QString TerminalView::hostTitle() const
{
    SuperSession* current = session();
    if (current == nullptr || m_hostTitle.isEmpty())
        return QString();
    return current->option(QString::fromLatin1(SessionKeys::AutoAdjustTabTitle)).toBool() ? m_hostTitle : QString();
}

void TerminalView::onHostTitleChanged(const QString& title)
{
    // A title is one line: line ends and other controls the host left in it are not shown.
    static const QRegularExpression controls(QStringLiteral("[\\x00-\\x1f\\x7f-\\x9f]+"));
    const QString shown = QString(title).replace(controls, QStringLiteral(" ")).trimmed();
    if (shown == m_hostTitle)
        return;
    m_hostTitle = shown;
    const QVariant address = KitView::config()->value("Url");
    configChanged("Url", address, address);
    if (isVisible())
        showTitleInWindow();
}

namespace {

// The window's title of its own, kept on the window while terminal views title it: views of
// one window hand the title over to each other and give this back.
constexpr const char* OwnWindowTitle = "velmOwnWindowTitle";

} // namespace

void TerminalView::showTitleInWindow()
{
    QWidget* top = window();
    const QString host = hostTitle();
    if (host.isEmpty()) {
        takeTitleFromWindow();
        return;
    }
    if (!top->property(OwnWindowTitle).isValid())
        top->setProperty(OwnWindowTitle, top->windowTitle());
    m_windowTitleShown = host;
    top->setWindowTitle(host);
}

void TerminalView::takeTitleFromWindow()
{
    QWidget* top = window();
    // Another view may have titled the window since: its title stays.
    if (!m_windowTitleShown.isEmpty() && top->windowTitle() == m_windowTitleShown)
        top->setWindowTitle(top->property(OwnWindowTitle).toString());
    m_windowTitleShown.clear();
}

void TerminalView::showEvent(QShowEvent* event)
{
    TextView::showEvent(event);
    // A window the system maps again (after minimising) keeps its title as it is.
    if (!event->spontaneous())
        showTitleInWindow();
}

void TerminalView::hideEvent(QHideEvent* event)
{
    TextView::hideEvent(event);
    if (!event->spontaneous())
        takeTitleFromWindow();
}

QByteArray TerminalView::saveState() const
{
    return QByteArray();
}

bool TerminalView::restoreState(const QByteArray&, bool)
{
    return true;
}

MessageBar* TerminalView::createMessageBar(const QVariantMap& message)
{
    return TextView::createMessageBar(message);
}

void TerminalView::emitReady()
{
    emit ready();
}

void TerminalView::contextMenuEvent(QContextMenuEvent* event)
{
    showPopupMenu(event);
}

// ---- Sessions ----

bool TerminalView::openSession(const QString& url)
{
    JsonSettings* settings = nullptr;
    if (readsAsUuid(url)) {
        settings = storedSession(CTerminalConfig::instance(), url);
    } else {
        settings = readSessionFile(url);
        if (settings != nullptr && !mayRunSessionFile(url, settings->value(SessionKeys::Protocol), settings->value(SessionKeys::Target))) {
            delete settings;
            setLoaded(true);
            return false;
        }
    }
    // A reconnection logs in as the user of the last login here, unless the session names one.
    if (settings != nullptr && !m_loginUser.isEmpty() && settings->value(SessionKeys::User).toString().isEmpty())
        settings->setUserValue(SessionKeys::User, m_loginUser);
    SuperSession* made = settings != nullptr ? SuperSession::create(settings) : nullptr;
    if (made == nullptr) {
        // A record of no known protocol cannot run either: the user is told, as for a missing one.
        delete settings;
        showErrorMessage(SessionErrorId, tr("Open session failed!"),
                         QStringLiteral("%1\n%2").arg(url, tr("Session is missing or corrupt.")), 0);
        if (CKitConfig* kit = kitConfig())
            kit->historyRecord("recent").removeUrl(url);
        setLoaded(true);
        return false;
    }
    m_title = sessionTitle(settings, url);
    // A new session's dialog starts on the kind of the session used last.
    if (CTerminalConfig* kit = CTerminalConfig::instance())
        kit->lastSessionKind = settings->value(SessionKeys::Protocol).toString();
    setSession(made);
    return true;
}

bool TerminalView::mayRunSessionFile(const QString& path, const QVariant& protocol, const QVariant& target)
{
    if (protocol.toString().compare(QLatin1String("Shell"), Qt::CaseInsensitive) != 0)
        return true;
    const QString command = target.toString();
    for (const QVariant& entry : ShellBridge::configuredShells()) {
        const QVariantMap shell = entry.toMap();
        if (shell.value(QStringLiteral("name")).toString().compare(command, Qt::CaseInsensitive) == 0)
            return true;
    }
    return confirm(tr("Run Program"),
                   tr("The session file %1 runs \"%2\", which is not one of the configured shells.\n"
                      "Do you want to run it?")
                       .arg(path, command));
}

void TerminalView::setSession(SuperSession* made)
{
    leaveSession();
    stopSession();
    if (made == nullptr)
        return;
    m_ended = false;
    send(Message::setTerminalCaretShown, true);
    // A new session starts under its own name until its host gives one.
    onHostTitleChanged(QString());

    made->setScreenLocator(m_locator);
    TerminalViewConfig* config = viewConfig();
    config->session = made;
    // Each session gets a thread of its own, without a parent: a thread stuck in a network call
    // outlives the view and deletes itself once it has finished.
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("TerminalSession"));
    config->thread = thread;
    made->moveToThread(thread);
    connect(thread, &QThread::finished, made, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::started, made, [made] { made->open(); });

    send(Message::setScrollbackLimit, made->scrollbackLimit());
    const qlonglong now = QDateTime::currentMSecsSinceEpoch();
    send(Message::setLocalBaseTime, now);
    send(Message::setRemoteBaseTime, now);
    send(Message::setTimestampFormat, made->option(SessionKeys::TimestampFormat).toByteArray());
    send(Message::setTimestampLongFormat, made->option(SessionKeys::TimestampLongFormat).toByteArray());
    m_rows = made->terminal().windowRows();
    m_columns = made->terminal().windowColumns();
    m_askedRows = 0;
    m_askedColumns = 0;
    wrapAtScreenWidth();

    connect(made, &SuperSession::error, this, &TerminalView::onSessionError);
    connect(made, &SuperSession::screenChanged, this, [this](TerminalSnapshotRef snapshot) {
        send(Message::applyTerminalSnapshot, QVariant::fromValue(snapshot));
        if (m_revealAfterResize) {
            m_revealAfterResize = false;
            send(Message::revealTerminalCaret);
        }
        refreshLocator();
    });
    connect(made, &SuperSession::scrollbackCleared, this, &TerminalView::clearScrollback);
    connect(made, &SuperSession::ended, this, [this] {
        m_ended = true;
        // Nothing takes input any more: no cursor invites typing. A login that was under way
        // gives way to the screen, whose last line says why the session ended.
        send(Message::setTerminalCaretShown, false);
        removeLoginPage();
    });
    connect(made, &SuperSession::bellRung, this, &TerminalView::ringBell);
    connect(made, &SuperSession::stateChanged, this, &TerminalView::onSessionStateChanged);
    connect(this, &TerminalView::write, made, &SuperSession::write);
    connect(this, &TerminalView::mouse, this, &TerminalView::forwardMouseToSession, Qt::DirectConnection);
    connect(made, &SuperSession::moveWindow, this, &TerminalView::moveWindow);
    connect(made, &SuperSession::screenReversed, this,
            [this](bool reversed) { send(Message::setTerminalColors, reversed); });
    connect(made, &SuperSession::setCaretStyle, this, [this](bool blink, int shape) {
        // The configured caret, or its shape blinking as a program asked.
        if (shape == EmulatorHost::ConfiguredCaret || shape == EmulatorHost::ConfiguredShape)
            applyCaretOptions();
        else
            setCaretShape(shape);
        if (shape != EmulatorHost::ConfiguredCaret)
            setCaretBlink(blink);
    });
    connect(made, &SuperSession::setCaretVisible, this,
            [this](bool visible) { send(Message::setTerminalCaretShown, visible && !m_ended); });
    connect(made, &SuperSession::setCursorShape, this,
            [this](int shape) { send(Message::setCursorOverride, shape != 0 ? -1 : 2); });
    connect(made, &SuperSession::setScrollBarVisible, this, [this](bool visible) {
        send(Message::setHorizontalBarVisible, visible);
        send(Message::setVerticalBarVisible, visible);
    });
    connect(made, &SuperSession::setWindowState, this, &TerminalView::applyWindowState);
    connect(made, &SuperSession::windowResized, this, [this](int rows, int columns) {
        m_rows = rows;
        m_columns = columns;
        wrapAtScreenWidth();
        refreshLocator();
    });
    connect(made, &SuperSession::windowTitleChanged, this, &TerminalView::onHostTitleChanged);
    connect(made, &SuperSession::stepReached, this, &TerminalView::onConnectStep);
    connect(thread, &QThread::started, this, &TerminalView::onThreadStarted, Qt::QueuedConnection);
    // An SSH login page shows what it waits for from the start, and its Cancel ends the attempt
    // at any step, however long the server keeps silent.
    if (runsSsh())
        onConnectStep(SuperBridge::TcpConnecting);

    refreshLocator();
    scheduleScreenFit();
    // A pointer resting over the view sends no move event until it moves: start from where it
    // is (once here, not on every screen refresh, where it would cost a display round trip).
    m_locator->setPointer(QCursor::pos(), QGuiApplication::mouseButtons());
    thread->start();
}

void TerminalView::onThreadStarted()
{
    SuperSession* current = session();
    if (current == nullptr)
        return;
    // From here on the session answers requests.
    current->setAttached(true);
    setScheme(current->option(SessionKeys::System).toString());
}

void TerminalView::stopSession(bool showEnd, const QString& reason)
{
    TerminalViewConfig* config = viewConfig();
    if (config == nullptr)
        return;
    SuperSession* current = config->session;
    QThread* thread = config->thread;
    config->session = nullptr;
    config->thread = nullptr;
    if (current != nullptr) {
        QObject::disconnect(current, nullptr, this, nullptr);
        QObject::disconnect(this, nullptr, current, nullptr);
        QObject::disconnect(this, &TerminalView::mouse, this, &TerminalView::forwardMouseToSession);
        current->setScreenLocator(nullptr);
        // Only the screen stays connected while the session ends, so that its last image (the
        // line saying that it ended) still arrives; it goes once the thread is done.
        QMetaObject::Connection screen;
        if (showEnd)
            screen = connect(current, &SuperSession::screenChanged, this, [this](TerminalSnapshotRef snapshot) {
                send(Message::applyTerminalSnapshot, QVariant::fromValue(snapshot));
            });
        // Closing and quitting run on the session thread, after whatever it was doing; a step
        // waiting for a silent server gives up at once instead of at its time-out.
        if (thread != nullptr)
            thread->requestInterruption();
        QMetaObject::invokeMethod(current, [current, showEnd, reason] {
            if (showEnd) {
                current->hangUp(reason);
                current->terminal().emitSnapshot();
            }
            current->close();
            QThread::currentThread()->quit();
        }, Qt::QueuedConnection);
        if (thread != nullptr && thread->isRunning())
            thread->wait(StopWaitMs);
        QObject::disconnect(screen);
        if (showEnd)
            send(Message::setTerminalCaretShown, false);
    }
    if (thread == nullptr)
        return;
    // A thread still running is stuck in a blocking call and left to finish on its own:
    // deleting a running thread would end the program. It deletes itself and its session then.
    if (!thread->isRunning() && !thread->isFinished()) {
        // Never started: nothing will finish it.
        delete current;
        delete thread;
    }
}

void TerminalView::leaveSession()
{
    if (m_loginPage != nullptr)
        m_loginPage->detachSession();
    if (m_loginWidget) {
        m_loginWidget->deleteLater();
        QTimer::singleShot(0, this, [this] { setFocus(Qt::ActiveWindowFocusReason); });
    }
    m_loginPage = nullptr;
    m_loginWidget = nullptr;
    closeMessageBar(SessionErrorId);
}

void TerminalView::disconnect()
{
    endShownSession(QString());
}

void TerminalView::endShownSession(const QString& reason)
{
    // A login that cannot go on says why on the line that ends the session.
    const QString loginEnd = m_loginPage != nullptr ? m_loginPage->endReason() : QString();
    leaveSession();
    stopSession(true, loginEnd.isEmpty() ? reason : loginEnd);
}

bool TerminalView::isConnected() const
{
    return session() != nullptr && !m_ended;
}

void TerminalView::ringBell()
{
    // A burst of bells (binary output, a held key) sounds once.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lastBell < BellQuietMs)
        return;
    m_lastBell = now;
    QApplication::beep();
    emit bellRung();
}

void TerminalView::reconnect()
{
    if (m_loginPage != nullptr)
        m_loginPage->detachSession();
    if (m_loginWidget)
        m_loginWidget->deleteLater();
    m_loginPage = nullptr;
    m_loginWidget = nullptr;
    closeMessageBar(SessionErrorId);
    send(Message::reconnect);
    openSession(KitView::url());
}

void TerminalView::onSessionError(int, const QString& info)
{
    if (m_loginPage != nullptr) {
        m_loginPage->showMessage(info, QStringLiteral("red"));
        return;
    }
    // The same cost for every error however many come: no pattern is built for one.
    QString text = info;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    showErrorMessage(SessionErrorId, tr("[Session Error]"), text, 0);
}

void TerminalView::onSessionStateChanged(Orsk::SessionState state, const QVariant& info)
{
    SuperSession* current = session();
    if (current == nullptr)
        return;
    const bool ssh = runsSsh();
    switch (state) {
    case Orsk::Connecting:
        // Reported once the handshake is over, which the steps have shown as it went: only a
        // page gone meanwhile (a new connection after a failed automatic login) comes back.
        if (ssh && m_loginPage == nullptr)
            onConnectStep(SuperBridge::TcpConnecting);
        break;
    case Orsk::Connected:
        if (ssh) {
            showLoginProgress(tr("Checking the host key of %1").arg(current->option(SessionKeys::Target).toString()));
            requestSession(SessionRequests::VerifyKnownHost);
        } else {
            setLoaded(true);
        }
        break;
    case Orsk::HostAuthed:
        if (m_autoLoginSent) {
            // The stored login decrypted: the key is right, so a profile set up before check
            // values existed gets one now.
            m_autoLoginSent = false;
            ApplicationMasterPasswordOptions options;
            InputDialogPrompt prompt(this);
            MasterPassword(options, prompt).recordCheck(CTerminalConfig::instance()->masterKey);
        }
        if (m_loginPage != nullptr) {
            if (m_loginWidget && m_loginWidget->isVisible())
                m_loginPage->saveLogin();
            // A session without a label is called by the user who logged in at its host.
            const QString user = m_loginPage->userName();
            if (!user.isEmpty())
                m_loginUser = user;
            if (!user.isEmpty() && current->option(SessionKeys::Label).toString().isEmpty()) {
                m_title = user + QLatin1Char('@') + current->option(SessionKeys::Target).toString();
                const QVariant address = KitView::config()->value("Url");
                configChanged("Url", address, address);
            }
            removeLoginPage();
        }
        requestSession(SessionRequests::OpenShell, QVariantList{QByteArray(), 0, 0});
        setLoaded(true);
        break;
    case Orsk::HostAuthing:
        if (LoginPage* page = loginPage()) {
            page->showAuthenticationPage(info);
            setCurrentWidget(page->widget());
        }
        break;
    case Orsk::HostVerified: {
        // An automatic login needs the credential key; without one the login page asks.
        const bool canAutoLogin = !current->option(SessionKeys::AutoLogin).toByteArray().isEmpty();
        m_autoLoginSent = false;
        if (canAutoLogin && info.toInt() == Orsk::ServerKnown && unlockCredentialKey()) {
            m_autoLoginSent = true;
            requestSession(SessionRequests::AutoLogin);
            if (m_loginPage != nullptr)
                m_loginPage->showProgress(tr("Logging in to %1").arg(current->option(SessionKeys::Target).toString()));
        } else if (LoginPage* page = loginPage()) {
            page->showHostPage(info);
            setCurrentWidget(page->widget());
        }
        break;
    }
    case Orsk::ShellOpened:
        runAutoExecution();
        break;
    default:
        break;
    }
}

bool TerminalView::runsSsh() const
{
    SuperSession* current = session();
    return current != nullptr
        && current->option(SessionKeys::Protocol).toString().compare(QLatin1String("SSH"), Qt::CaseInsensitive) == 0;
}

void TerminalView::onConnectStep(int step)
{
    SuperSession* current = session();
    if (current == nullptr)
        return;
    const QString target = current->option(SessionKeys::Target).toString();
    switch (step) {
    case SuperBridge::TcpConnecting: {
        const QString port = current->option(SessionKeys::Port).toString();
        showLoginProgress(port.isEmpty() ? tr("Connecting to %1").arg(target) : tr("Connecting to %1, port %2").arg(target, port));
        break;
    }
    case SuperBridge::AwaitingGreeting:
        showLoginProgress(tr("Connected to %1; waiting for the server's greeting").arg(target));
        break;
    case SuperBridge::ExchangingKeys:
        showLoginProgress(tr("Agreeing on keys with %1").arg(target));
        break;
    default:
        break;
    }
}

void TerminalView::showLoginProgress(const QString& text)
{
    if (LoginPage* page = loginPage()) {
        page->showProgress(text);
        setCurrentWidget(page->widget());
    }
}

void TerminalView::requestSession(int code, const QVariant& arguments)
{
    // The session's request signal carries the request to its own thread; the answer comes back
    // by signal, so the GUI thread never waits.
    if (SuperSession* current = session())
        current->postRequest(code, arguments);
}

LoginPage* TerminalView::loginPage()
{
    if (m_loginPage != nullptr)
        return m_loginPage;
    const LoginPageMaker& maker = loginPageMaker();
    if (!maker || session() == nullptr)
        return nullptr;
    QPointer<TerminalView> self(this);
    m_loginPage = maker(session(), this, [self] {
        if (self)
            QTimer::singleShot(0, self, [self] { self->endShownSession(tr("login canceled")); });
    });
    m_loginWidget = m_loginPage != nullptr ? m_loginPage->widget() : nullptr;
    return m_loginPage;
}

bool TerminalView::unlockCredentialKey()
{
    CTerminalConfig* kit = CTerminalConfig::instance();
    if (kit == nullptr)
        return false;
    ApplicationMasterPasswordOptions options;
    InputDialogPrompt prompt(this);
    MasterPassword(options, prompt).unlock(kit->masterKey);
    return !kit->masterKey.isEmpty();
}

void TerminalView::removeLoginPage()
{
    if (!m_loginWidget) {
        m_loginPage = nullptr;
        return;
    }
    connect(m_loginWidget, &QObject::destroyed, this, [this] { setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    setCurrentWidget(editor());
    // The screen shows again: it takes the view's size and shows the cursor's line.
    m_revealAfterResize = true;
    scheduleScreenFit();
    m_loginWidget->deleteLater();
    m_loginWidget = nullptr;
    m_loginPage = nullptr;
}

void TerminalView::runAutoExecution()
{
    SuperSession* current = session();
    if (current != nullptr)
        sendText(expandAutoExecution(current->option(SessionKeys::AutoExecution).toString()));
}

// ---- Script interface ----

int TerminalView::caretVirtualSpace() { return send(Message::caretVirtualSpace).toInt(); }
void TerminalView::clearScrollback() { send(Message::clearScrollback); }
void TerminalView::copyAndPaste()
{
    send(Message::copy);
    send(Message::paste);
}
int TerminalView::scrollbackLimit() { return send(Message::scrollbackLimit).toInt(); }
int TerminalView::scrollbackLines() { return send(Message::scrollbackLines).toInt(); }
void TerminalView::setLocalBaseTime(qlonglong localBaseTime) { send(Message::setLocalBaseTime, localBaseTime); }
void TerminalView::setRemoteBaseTime(qlonglong remoteBaseTime) { send(Message::setRemoteBaseTime, remoteBaseTime); }
void TerminalView::setScrollbackLimit(int limit) { send(Message::setScrollbackLimit, limit); }
void TerminalView::setTimestampFormat(const QByteArray& format) { send(Message::setTimestampFormat, format); }
void TerminalView::setTimestampLongFormat(const QByteArray& format) { send(Message::setTimestampLongFormat, format); }

void TerminalView::setScheme(const QString& name)
{
    CTerminalConfig* kit = CTerminalConfig::instance();
    Lang::Language* scheme = kit != nullptr ? kit->findScheme(name.toLower()) : nullptr;
    if (scheme == nullptr)
        return;
    loadSchemeParts(scheme);
    setLanguage(scheme);
    // A scheme's text settings must not undo the breaks at the screen's width.
    wrapAtScreenWidth();
}
