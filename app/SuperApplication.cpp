/*
 * Carries the application from start-up to quit and keeps its list of main windows. Start-up
 * creates the configuration, applies the theme and reopens the recorded windows, or opens a fresh
 * one. A new window is registered and set up, then given its kits, shown and announced with
 * windowAdded, which starts its scripts. On the way out, rememberWindowState collects each
 * window's geometry and kit state in m_records, and saveReopenHistory writes them for the next
 * start. Once start-up is done, the object also filters application events, passing keys and
 * clicks to a kit and wheel turns to a list under the mouse.
 */
#include "app/SuperApplication.h"

#include "app/StartWindow.h"

#include "base/ConfigWrite.h"
#include "editkit/EditorWindow.h"
#include "services/CGlobalConfig.h"
#include "theme/GuiTheme.h"
#include "services/JsonSettings.h"
#include "services/OptionChanges.h"
#include "tools/OutputPane.h"
#include "services/ReopenHistory.h"
#include "services/Sound.h"
#include "kit/KitWindow.h"
#include "kit/RunningWork.h"
#include "widgets/ProxyStyle.h"

#include <QFile>
#include <QMessageBox>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include "widgets/TabGroup.h"
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace {

// The reopen history is a few kilobytes; anything far larger is not ours.
constexpr qint64 kMaxReopenHistorySize = 64 * 1024 * 1024;

// Empty when there is no configuration instance; restoring and saving both take an empty path as
// nothing to do.
QString reopenHistoryPath()
{
    CGlobalConfig* config = CGlobalConfig::instance();
    return config ? config->userPath(QStringLiteral("/Global/reopen.history")) : QString();
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// Four fifths of the available area of the window's screen, centred in it.
void placeCentred(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Dividing by 5.0 keeps the fraction for the rounding. An area of 1366 x 728 at the origin
    // gives 1092.8 x 582.4, so 1093 x 582; its centre is (682, 363), and the window goes to (135,
    // 72).
    const QSize size(roundHalfAway(area.width() * 4 / 5.0), roundHalfAway(area.height() * 4 / 5.0));
    // QRect::right() and bottom() are the last pixels inside the area, so an area 1366 wide from 0
    // ends at 1365.
    const QPoint centre((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    window->resize(size);
    window->move(centre.x() - roundHalfAway(size.width() / 2.0), centre.y() - roundHalfAway(size.height() / 2.0));
}

} // namespace

SuperApplication::SuperApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Main windows make the kits registered here.
    EditorWindow::registerKit();
    // An announced window is complete: it may build its scripts.
    connect(this, &SuperApplication::windowAdded, this, [](MainWindow* window) {
        // Connected in the constructor, so this runs before directly connected slots that are
        // added to windowAdded later.
        if (window)
            window->startScripting();
    });
    // Signal to signal: a change made through OptionChanges by other code is passed on here too,
    // and setOption needs no emit of its own.
    connect(OptionChanges::instance(), &OptionChanges::optionChanged, this, &SuperApplication::optionChanged);
}

SuperApplication::~SuperApplication() = default;

// The cast also gives null while no application object exists.
SuperApplication* SuperApplication::instance()
{
    return qobject_cast<SuperApplication*>(QCoreApplication::instance());
}

void SuperApplication::applyStartupSettings()
{
    setOrganizationName(QStringLiteral("Velmora"));
    setApplicationName(QStringLiteral("Velmora"));
    setApplicationVersion(QStringLiteral("0.9"));
    // The application takes ownership of the style object.
    setStyle(new ProxyStyle(QStringLiteral("fusion")));
    setProperty("Style", QStringLiteral("fusion"));
    setWindowIcon(QIcon(QStringLiteral(":Resource/Images/Application.ico")));
    // Connected before main enters the event loop, so the session files are also written when the
    // loop ends without exit() having run.
    connect(this, &QCoreApplication::aboutToQuit, this, &SuperApplication::onAboutToQuit);
}

// The order matters: the later steps read the configuration, and the history path comes from it.
// The theme is applied while no window exists yet, so windows are built under it and need no
// change event.
void SuperApplication::deferredStartup()
{
    CGlobalConfig* config = CGlobalConfig::createInstance();
    registerOutputPane();
    reportConfigurationProblems(config->loadProblems(), config->shadowedKeysNote());
    reportMissingBuiltIns(CGlobalConfig::missingBuiltInFolders());
    setTheme(config->option("application.themeGui", QStringLiteral("Default")).toString());
    if (!restoreReopenHistory())
        openStartWindow(this);
    // Installed on the application itself, so it sees events before the objects they are meant
    // for. Coming last, it stays out of the events sent while the first windows are built.
    installEventFilter(this);
}

// Both kinds of problem share one box; with neither, nothing is shown or logged.
void SuperApplication::reportConfigurationProblems(const QStringList& problems, const QString& shadowedKeys)
{
    QStringList parts;
    if (!problems.isEmpty())
        parts << tr("These configuration files could not be loaded, so the built-in settings are used "
                    "in their place. They are left as they are and will not be saved in this "
                    "session:\n\n%1")
                     .arg(problems.join(QStringLiteral("\n\n")));
    if (!shadowedKeys.isEmpty())
        parts << tr("These keys of your keymap run a built-in binding instead of yours, and menus show "
                    "them only beside what they run:\n\n%1")
                     .arg(shadowedKeys);
    if (parts.isEmpty())
        return;
    const QString text = parts.join(QStringLiteral("\n\n"));
    // The text goes through "%s" because a percent sign in a path would otherwise be read as a
    // format.
    qWarning("%s", qPrintable(text));
    // Not modal: start-up goes on, and the message stays until the user has read it.
    auto* box = new QMessageBox(QMessageBox::Warning, applicationName(), text, QMessageBox::Ok);
    // The box has no parent to delete it, so it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("configurationProblems"));
    // open() returns at once and makes the box window-modal, which is how routeInput knows to
    // leave its keys and clicks alone.
    box->open();
}

void SuperApplication::reportMissingBuiltIns(const QStringList& searched)
{
    if (searched.isEmpty())
        return;
    const QString text = tr("The built-in files (actions, keys, menus) were not found, so the window has no "
                            "menus. Velmora looked in:\n\n%1")
                             .arg(searched.join(QLatin1Char('\n')));
    qWarning("%s", qPrintable(text));
    auto* box = new QMessageBox(QMessageBox::Warning, applicationName(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("missingBuiltIns"));
    box->open();
}

// Reads and checks the whole history before making a window, so an unreadable one leaves nothing
// half opened and the caller can open a start window.
bool SuperApplication::restoreReopenHistory()
{
    QFile file(reopenHistoryPath());
    // The size is checked before readAll, so an oversized file is never loaded into memory.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxReopenHistorySize)
        return false;
    const QByteArray data = file.readAll();
    QVector<StoredWindow> records;
    if (data.isEmpty() || !readReopenHistory(data, records))
        return false;

    QList<MainWindow*> created;
    for (const StoredWindow& record : records) {
        MainWindow* window = createMainWindow(record.geometry);
        if (!window)
            continue;
        created.append(window);
        const StoredKits stored = readKitState(record.kitState);
        const bool several = stored.kits.size() > 1;
        for (int j = 0; j < stored.kits.size(); ++j) {
            const StoredKit& kit = stored.kits.at(j);
            const bool current = j == stored.current;
            // Only the current kit's tab change is announced; the others arrive silently.
            QWidget* group = window->kitGroup();
            // The earlier blocking state is kept and put back after the kit is added. With three
            // kits and the second current, the first and third are added with the group's signals
            // blocked; a single kit is never blocked.
            const bool wasBlocked = group && several && !current ? group->blockSignals(true) : false;
            window->addKit(kit.name, kit.icon, !kit.state.isEmpty(), current, kit.history);
            if (group && several && !current)
                group->blockSignals(wasBlocked);
        }
        // A record with no kit this program knows would open a blank window without a menu
        // bar or a way to close it: it opens the default kit instead.
        if (window->kits().isEmpty())
            window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
    }
    // A second pass, so each windowAdded slot already finds all the reopened windows registered
    // and filled with their kits.
    for (MainWindow* window : created) {
        window->show();
        emit windowAdded(window);
    }
    // Counts the records read, not the windows made; a valid history without records gives false,
    // and the caller opens a start window.
    return !records.isEmpty();
}

void SuperApplication::saveReopenHistory()
{
    const QString path = reopenHistoryPath();
    if (path.isEmpty())
        return;
    QVector<StoredWindow> windows;
    windows.reserve(m_records.size());
    // Only the saved bytes are used, never the window pointer, so windows deleted since they were
    // recorded are still written.
    for (const WindowRecord& record : m_records)
        windows.append({record.geometry, record.kitState});
    // Not written, the next start would open no window and no tab of this run, without a word.
    writeConfigFile(path, writeReopenHistory(windows));
}

// Adds the window's present state to the records. With A and B recorded, C with keep true gives A,
// B, C; with keep false only C remains.
void SuperApplication::rememberWindowState(QWidget* widget, bool keep)
{
    // A window without kits has nothing to reopen.
    auto* window = qobject_cast<MainWindow*>(widget);
    if (!window || window->kits().isEmpty())
        return;
    // The first record of a window wins, so a state taken by exit() before closing is not replaced
    // by a later call. The check comes before the clearing, so a repeated call with keep false
    // leaves the list alone too.
    for (const WindowRecord& record : qAsConst(m_records)) {
        if (record.window == window)
            return;
    }
    WindowRecord record{window, window->saveGeometry(), window->saveState()};
    if (!keep)
        m_records.clear();
    m_records.append(record);
}

void SuperApplication::forgetWindowStates()
{
    m_records.clear();
}

// The window is in m_windows before setup() runs, but without kits, hidden and not announced; the
// caller adds the kits, shows it and emits windowAdded, in that order.
MainWindow* SuperApplication::createMainWindow(const QByteArray& geometry)
{
    auto* window = new MainWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.append(window);
    // restoreGeometry returns false for bytes it cannot use, and such a window is centred like one
    // without a stored geometry.
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        placeCentred(window);
    window->setup();
    return window;
}

void SuperApplication::removeWindow(QWidget* widget)
{
    // Found by address, not by cast: a window may be taken out while it is being destroyed.
    for (int i = 0; i < m_windows.size(); ++i) {
        if (m_windows.at(i) == widget) {
            // The window leaves the list before the signal goes out, so slots that ask for
            // windows() no longer find it. A widget that is not listed emits nothing.
            emit windowRemoved(m_windows.takeAt(i));
            return;
        }
    }
}

MainWindow* SuperApplication::openWindow()
{
    MainWindow* window = createMainWindow(QByteArray());
    if (!window)
        return nullptr;
    // The kit must be there before windowAdded, since that signal starts the window's scripts.
    window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
    window->show();
    emit windowAdded(window);
    return window;
}

MainWindow* openStartWindow(SuperApplication* application)
{
    MainWindow* window = application->openWindow();
    auto* kit = window ? qobject_cast<KitWindow*>(window->kit(QStringLiteral("Editor"))) : nullptr;
    // An untitled view is opened only when the kit has none, so a kit that already shows something
    // gets no extra one.
    if (kit && kit->views(kit->kitName(), false).isEmpty())
        kit->openUrl(QString(), nullptr, true, QStringLiteral("Last"));
    return window;
}

void SuperApplication::exit()
{
    // Without windows the records stay as they are; clearing them would lose what the next start
    // should reopen.
    if (m_windows.isEmpty())
        return;
    // One question for every window before any closes: No keeps them all as they were.
    QList<KitWindow*> allKits;
    for (MainWindow* window : qAsConst(m_windows))
        allKits << window->kits();
    if (!confirmClosingKits(activeWindow(), allKits))
        return;
    // The windows' files fail alike (a read-only profile): one message, from the last window.
    ConfigWriteReport writes;
    // Old records must go first: rememberWindowState skips a window it already knows and would
    // keep its outdated state.
    m_records.clear();
    // All windows are recorded before the first one closes, because closing deletes them.
    for (MainWindow* window : qAsConst(m_windows))
        rememberWindowState(window, true);
    closeAllWindows();
    // A window that stayed (a save refused) asks again at its next close.
    for (MainWindow* window : qAsConst(m_windows))
        for (KitWindow* kit : window->kits())
            if (kit)
                kit->setCloseAgreed(false);
}

// Hides QApplication's function of the same name, which gives null while no window of this program
// is active; then the oldest open window is the answer.
MainWindow* SuperApplication::activeWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return findMainWindow(active);
    return m_windows.isEmpty() ? nullptr : m_windows.first();
}

QList<MainWindow*> SuperApplication::windows()
{
    return m_windows;
}

QList<QWidget*> SuperApplication::mainWindows() const
{
    return QList<QWidget*>(m_windows.begin(), m_windows.end());
}

// The signal comes back from OptionChanges through the connection made in the constructor.
bool SuperApplication::setOption(const QByteArray& name, const QVariant& value)
{
    return OptionChanges::instance()->setOption(name, value);
}

void SuperApplication::setTheme(const QString& theme)
{
    // False means the theme did not change, so no widget is made to refresh.
    if (!loadTheme(theme))
        return;
    // Walks a copy, so a handler that opens a window changes m_windows and not the list in use.
    const QList<MainWindow*> windows = m_windows;
    for (MainWindow* window : windows) {
        // findChildren goes down through all levels; the window itself is not among its results
        // and gets its event after them.
        const QList<QWidget*> widgets = window->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            // A fresh event for each widget, so whether one accepts it does not carry over to the
            // next.
            ThemeChangeEvent event;
            sendEvent(widget, &event);
        }
        ThemeChangeEvent event;
        sendEvent(window, &event);
    }
}

QString SuperApplication::theme()
{
    return currentGuiThemeName();
}

QStringList SuperApplication::themes()
{
    return listThemes();
}

// The :: in the call picks the free function; without it the method would call itself endlessly.
void SuperApplication::playSound(const QString& sound)
{
    ::playSound(sound);
}

// The history is written every time, settings and variables only when they have changed.
void SuperApplication::saveSessionFiles()
{
    saveReopenHistory();
    if (CGlobalConfig* config = CGlobalConfig::instance()) {
        if (config->settings()->isChanged())
            config->settings()->writeUser();
        if (config->variables()->isChanged())
            config->variables()->writeUser();
    }
}

void SuperApplication::onAboutToQuit()
{
    // Must be declared before the save: failures gather while it lives, and its destructor shows
    // them in one message.
    ConfigWriteReport report;
    saveSessionFiles();
}

bool SuperApplication::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Returning true ends delivery here, so status tips reach no status bar.
    case QEvent::StatusTip:
        event->accept();
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        // Menus handle their own keys and clicks. The isWidgetType test also makes the static_cast
        // valid, since Qt sends input to window objects that are not widgets as well.
        if (watched->isWidgetType() && !qobject_cast<QMenu*>(watched))
            return routeInput(static_cast<QWidget*>(watched), event);
        break;
    case QEvent::Wheel:
        if (watched->isWidgetType())
            return routeWheel(static_cast<QWidget*>(watched), event);
        break;
    default:
        break;
    }
    return QApplication::eventFilter(watched, event);
}

// Returns what the kit's own filter returns: true stops the event, false lets it go on to the
// widget.
bool SuperApplication::routeInput(QWidget* widget, QEvent* event)
{
    // A modal dialog and everything in it get their input unfiltered.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->windowModality() != Qt::NonModal)
            return false;
    }
    if (KitWindow* kit = findKitWindow(widget))
        return kit->eventFilter(widget, event);
    // A widget outside any kit but inside a main window falls to that window's active kit; value()
    // gives null when that is not a KitWindow.
    if (MainWindow* window = findMainWindow(widget)) {
        if (auto* kit = window->activeKit().value<KitWindow*>())
            return kit->eventFilter(widget, event);
    }
    return false;
}

bool SuperApplication::routeWheel(QWidget* widget, QEvent* event)
{
    // A wheel event already inside a list, including its viewport and scroll bars, needs no
    // rerouting and takes the normal way.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QListView*>(w))
            return false;
    }
    // A list under the mouse scrolls even when the wheel event went elsewhere (a popup list
    // beside the text that has no focus, for example).
    for (MainWindow* window : qAsConst(m_windows)) {
        const QList<QListView*> lists = window->findChildren<QListView*>();
        for (QListView* list : lists) {
            if (!list->isVisible() || !list->underMouse())
                continue;
            // The filter is off while the event is sent on, so the scroll bar gets it directly and
            // not through eventFilter a second time. It has to be installed again before
            // returning, or all routing would stop.
            removeEventFilter(this);
            QScrollBar* horizontal = list->horizontalScrollBar();
            // Holding any mouse button turns the wheel sideways, but only while the horizontal bar
            // is visible.
            const bool buttonHeld = static_cast<QWheelEvent*>(event)->buttons() != Qt::NoButton;
            QScrollBar* target = horizontal && horizontal->isVisible() && buttonHeld ? horizontal
                                                                                      : list->verticalScrollBar();
            if (target)
                sendEvent(target, event);
            installEventFilter(this);
            // Reported as handled, so the widget that first received the event does not scroll as
            // well.
            event->accept();
            return true;
        }
    }
    return false;
}

