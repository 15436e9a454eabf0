/*
 * Builds and runs one top-level window: tabs of kits, an action registry, a keymap and a script
 * engine, all owned by the window. setup() must come first, because it creates the registry,
 * keymap and tab group in that order; startScripting() later adds the engine and the timer that
 * refreshes action states. Most look-ups go through kits() and kit(), or through currentKitPage(),
 * and a kit is initialized when kit() or activeKit() hands it out. Closing is a sequence of its
 * own: record the state, ask once, close the kits, save the session, then leave the window
 * directory.
 */
#include "kit/MainWindow.h"

#include "services/CGlobalConfig.h"
#include "services/JsEngine.h"
#include "services/JsonSettings.h"
#include "services/ReopenHistory.h"
#include "services/SuperAction.h"
#include "services/OptionChanges.h"
#include "services/Orsk.h"
#include "services/SuperKeymap.h"
#include "services/Tools.h"
#include "services/VariableExpander.h"
#include "base/ConfigWrite.h"
#include "services/WindowDirectory.h"
#include "document/EncodingNames.h"
#include "kit/ActionPresentation.h"
#include "kit/ActionStateRest.h"
#include "kit/ScriptConversions.h"
#include "kit/KitFactories.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/RunningWork.h"
#include "widgets/CommandPalette.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Long enough to read a script error with its line.
constexpr int kScriptFailureShownMs = 15000;
const QString ScriptFailureId = QStringLiteral("ScriptFailureMessage");

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
}

MainWindow::~MainWindow()
{
    // This must happen in the destructor body. The engine is a child of the window and is deleted
    // only later, in the QObject base destructor, so here the timers' callbacks can still be
    // released while it exists.
    dropScriptTimers();
}

// The order matters: loadActions() creates the registry that the keymap is given, and
// loadKeymaps() uses m_keymap without a null check, so the keymap has to exist by then.
void MainWindow::setup()
{
    registerScriptTypes();
    loadActions();
    if (!m_keymap) {
        m_keymap = new SuperKeymap(this);
        m_keymap->setActions(m_actions);
        m_keymap->setStatusSink([this](const QString& message, int level, int delayMs, int timeoutMs) {
            showActiveKitStatus(message, level, delayMs, timeoutMs);
        });
    }
    loadKeymaps();
    loadToolShortcuts();

    // The kit tabs sit above everything the kits show; their pages fill the window.
    m_kitGroup = new TabGroup(this);
    m_kitGroup->setObjectName(QStringLiteral("KitGroup"));
    m_kitGroup->tabBar()->setExpanding(true);
    m_kitGroup->tabBar()->setSelectionBehaviorOnRemove(QTabBar::SelectLeftTab);
    // The tab group takes the place of the menu bar, while its page stack becomes the central
    // widget. QMainWindow then owns and lays out the two separately.
    setMenuWidget(m_kitGroup);
    setCentralWidget(m_kitGroup->stackedWidget());

    if (CGlobalConfig* config = CGlobalConfig::instance()) {
        if (Tools* tools = config->tools()) {
            // A change to one tool rebuilds the whole tool layer, so a removed tool's shortcut
            // needs no handling of its own.
            connect(tools, &Tools::toolAdded, this, &MainWindow::loadToolShortcuts);
            connect(tools, &Tools::toolRemoved, this, &MainWindow::loadToolShortcuts);
        }
    }
}

void MainWindow::loadActions()
{
    CGlobalConfig* config = CGlobalConfig::instance();
    JsonSettings settings(CGlobalConfig::globalPath(QStringLiteral("velm.actions")),
                          config ? config->userPath(QStringLiteral("user.actions")) : QString());
    // The registry and its failure connection are made once. A repeated call only loads the
    // settings again into the same object, so pointers handed to the keymap stay valid.
    if (!m_actions) {
        m_actions = new SuperAction(this);
        // A failed or stopped action would otherwise end without a word.
        connect(m_actions, &SuperAction::scriptFailed, this,
                [this](QAction*, const QString& message) { showScriptFailure(message); });
    }
    m_actions->load(settings.globalRoot().toMap());
    m_actions->load(settings.userRoot().toMap());
}

void MainWindow::loadKeymaps()
{
    CGlobalConfig* config = CGlobalConfig::instance();
    JsonSettings settings(CGlobalConfig::globalPath(QStringLiteral("velm.keymaps")),
                          config ? config->userPath(QStringLiteral("user.keymaps")) : QString());
    // Only the keymap layer is emptied. Tool shortcuts live in a layer of their own and survive a
    // reload; the user's bindings go in after the global ones and are marked Key::User.
    m_keymap->clear(SuperKeymap::KeymapLayer);
    m_keymap->load(settings.globalRoot().toList(), SuperKeymap::KeymapLayer);
    m_keymap->load(settings.userRoot().toList(), SuperKeymap::KeymapLayer, Key::User);
}

void MainWindow::loadToolShortcuts()
{
    if (!m_keymap)
        return;
    // Clearing comes before the look-up of the tools, so without a configuration or tools the
    // layer ends up empty instead of keeping old shortcuts.
    m_keymap->clear(SuperKeymap::ToolLayer);
    CGlobalConfig* config = CGlobalConfig::instance();
    Tools* tools = config ? config->tools() : nullptr;
    if (!tools)
        return;
    for (const ToolPtr& tool : *tools) {
        const QString shortcut = tool->string("shortcut");
        // A shortcut of blanks counts as none. The trimming is for this test only; the keymap
        // receives the text as it was written.
        if (!shortcut.trimmed().isEmpty())
            m_keymap->addToolShortcut(tool->name(), tool->string("scheme"), shortcut);
    }
}

void MainWindow::resetJsEngine()
{
    // Deletion waits for the event loop, so a script of the old engine that is still on the call
    // stack does not lose its engine in the middle of a call.
    if (m_jsEngine)
        m_jsEngine->deleteLater();
    m_jsEngine = new JsEngine(this);
    // A stopped timer, key condition or status item would otherwise end without a word.
    connect(m_jsEngine, &JsEngine::runStopped, this, &MainWindow::showScriptFailure);
    if (m_actions)
        m_actions->setEngine(m_jsEngine);
}

// Does nothing when the current page is no kit window, so callers may report before any kit
// exists.
void MainWindow::showActiveKitStatus(const QString& message, int level, int delayMs, int timeoutMs)
{
    if (auto* kit = qobject_cast<KitWindow*>(currentKitPage()))
        kit->showStatusMessage(kit, message, level, delayMs, timeoutMs);
}

void MainWindow::showScriptFailure(const QString& message)
{
    // A bar stays until read: the keys that follow a stopped script (Escape itself) would clear
    // a status message at once.
    auto* kit = qobject_cast<KitWindow*>(currentKitPage());
    if (KitView* view = kit ? kit->currentView(false) : nullptr) {
        // The text is escaped because script errors often quote code: "a<b" is passed as "a&lt;b"
        // and does not turn into markup.
        view->showMessageBar({{QStringLiteral("id"), ScriptFailureId},
                              {QStringLiteral("level"), int(Orsk::ErrorMessage)},
                              {QStringLiteral("text"), message.toHtmlEscaped()}});
        return;
    }
    showActiveKitStatus(message, Orsk::ErrorMessage, 0, kScriptFailureShownMs);
}

JsEngine* MainWindow::jsEngine() const
{
    return m_jsEngine;
}

QVariant MainWindow::runAction(const QByteArray& name)
{
    return m_actions ? m_actions->executeAction(m_actions->actionFor(name)) : QVariant();
}

QVariant MainWindow::variable(const QString& name)
{
    return windowVariable(this, name);
}

void MainWindow::menuAboutToShow()
{
    // sender() is set only while a signal is being delivered. A direct call of this slot would
    // pass a null menu on.
    prepareMenuToShow(this, qobject_cast<QMenu*>(sender()));
}

void MainWindow::menuAboutToHide()
{
    restoreMenuAfterHide(qobject_cast<QMenu*>(sender()));
}

QObject* MainWindow::editorKit()
{
    return kit(QStringLiteral("Editor"));
}

QObject* MainWindow::terminalKit()
{
    return kit(QStringLiteral("Terminal"));
}

// The tab is added without being made current, since setActiveKit() does that for found and new
// kits alike. For a name that yields no kit window, the second look-up is null too, setActiveKit()
// returns false and the result is invalid.
QVariant MainWindow::openKit(const QString& name)
{
    KitWindow* found = kit(name);
    if (!found) {
        addKit(name, QIcon(), true, false, QByteArray());
        found = kit(name);
    }
    if (!setActiveKit(found))
        return QVariant();
    return kitWindowToVariant(found);
}

void MainWindow::addKit(const QString& name, const QIcon& icon, bool stateNormal, bool makeCurrent,
                        const QByteArray& history)
{
    if (!m_kitGroup)
        return;
    KitWindow* kit = createKitWindow(name, this);
    if (!kit)
        return;
    // Set before the tab is inserted, so the history is in place before kits() can find the kit
    // and kit() can initialize it.
    if (!history.isEmpty())
        kit->setProperty("History", history);
    // The name serves as the translation key for the tab's title. Look-ups compare kitName()
    // instead, so they work in any interface language.
    const QByteArray text = name.toUtf8();
    const int index = m_kitGroup->insertTab(-1, kit, QCoreApplication::translate("MainWindow", text.constData()),
                                            icon, QString());
    m_kitGroup->setTabState(index, stateNormal ? QStringLiteral("Normal") : QString());
    if (makeCurrent)
        m_kitGroup->tabBar()->setCurrentIndex(index);
}

// Hides QMainWindow::saveState, which is not virtual: a call through a QMainWindow pointer gives
// Qt's toolbar and dock layout instead of these kit records.
QByteArray MainWindow::saveState() const
{
    StoredKits stored;
    if (!m_kitGroup)
        return writeKitState(stored);
    const QStackedWidget* pages = m_kitGroup->stackedWidget();
    stored.current = m_kitGroup->tabBar()->currentIndex();
    // One index serves both the page stack and the tab bar, so their orders must stay the same.
    // Otherwise an entry would pair one kit's name with another tab's icon and state.
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        auto* kit = qobject_cast<KitWindow*>(page);
        StoredKit entry;
        // A page that is no kit window is still recorded, by object name and without history.
        // Leaving it out would shift the later entries against the stored current index.
        entry.name = kit ? kit->kitName() : page->objectName();
        entry.icon = m_kitGroup->tabBar()->tabIcon(i);
        entry.state = m_kitGroup->tabState(i);
        if (kit)
            entry.history = kit->saveState();
        stored.kits.append(entry);
    }
    return writeKitState(stored);
}

KitWindow* MainWindow::kit(const QString& name)
{
    for (KitWindow* kit : kits()) {
        if (kit && kit->kitName().compare(name, Qt::CaseInsensitive) == 0) {
            // Runs on every successful look-up, so initialize() has to tolerate being called again
            // on a kit that is already set up.
            kit->initialize();
            return kit;
        }
    }
    return nullptr;
}

// Null entries are kept so that positions match the tabs; callers have to check each pointer.
// Before setup() the list is empty.
QList<KitWindow*> MainWindow::kits() const
{
    QList<KitWindow*> list;
    for (int i = 0; m_kitGroup && i < m_kitGroup->stackedWidget()->count(); ++i)
        list.append(qobject_cast<KitWindow*>(m_kitGroup->stackedWidget()->widget(i)));
    return list;
}

QList<KitHost*> MainWindow::kitHosts() const
{
    QList<KitHost*> hosts;
    for (KitWindow* kit : kits()) {
        if (kit)
            hosts.append(kit);
    }
    return hosts;
}

QVariant MainWindow::activeKit()
{
    auto* kit = qobject_cast<KitWindow*>(currentKitPage());
    if (!kit)
        return QVariant();
    kit->initialize();
    return kitWindowToVariant(kit);
}

bool MainWindow::setActiveKit(KitWindow* kit)
{
    // indexOf() gives -1 for a widget outside this stack, so a kit of another window is refused in
    // the same way as null.
    const int index = kit && m_kitGroup ? m_kitGroup->stackedWidget()->indexOf(kit) : -1;
    if (index < 0)
        return false;
    m_kitGroup->tabBar()->ensureTabLayout();
    m_kitGroup->tabBar()->setCurrentIndex(index);
    return true;
}

void MainWindow::focusActiveView()
{
    if (!isActiveWindow())
        return;
    const QPointer<MainWindow> self(this);
    // Deferred so that the event being handled can finish its own focus changes first. The kit is
    // looked up when the timer fires, so a tab switch made in between is respected.
    QTimer::singleShot(0, this, [self] {
        auto* kit = self ? qobject_cast<KitWindow*>(self->currentKitPage()) : nullptr;
        if (!kit)
            return;
        QWidget* focus = kit->focusWidget();
        // focusWidget() names the child that last took the focus inside the kit, even if it does
        // not hold it now. If that child accepts text input, such as a search field, it is left
        // alone.
        if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
            return;
        if (kit->currentView(false)) {
            kit->focusCurrentView();
            return;
        }
        // A kit without a view still needs a focus target inside it, so the central widget is
        // used, or the kit itself when it has none.
        QWidget* area = kit->centralWidget() ? kit->centralWidget() : kit;
        area->setFocus(Qt::OtherFocusReason);
    });
}

void MainWindow::showCommandPalette()
{
    // Without a kit the palette is a frame of its own.
    auto* palette = new CommandPalette(activeKit().value<KitWindow*>());
    palette->show();
    palette->raise();
}

// With the kit "Editor" current, "text.wrapMode" becomes "editor.text.wrapMode".
// "text.zoomFactor", names without the "text." prefix, and any name while no kit is active pass
// unchanged. Since this asks activeKit(), reading a "text." option can initialize the current kit.
QByteArray MainWindow::kitOptionName(const QByteArray& name)
{
    if (!name.startsWith("text.") || name == "text.zoomFactor")
        return name;
    auto* kit = activeKit().value<KitWindow*>();
    return kit ? kit->kitName().toLower().toUtf8() + '.' + name : name;
}

QVariant MainWindow::option(const QByteArray& name, const QVariant& defaultValue)
{
    CGlobalConfig* config = CGlobalConfig::instance();
    return config ? config->option(kitOptionName(name), defaultValue) : defaultValue;
}

bool MainWindow::setOption(const QByteArray& name, const QVariant& value)
{
    // Writes go through OptionChanges, not straight to the configuration, but with the same name
    // mapping as option(), so a value is read back under the name it was stored under.
    return OptionChanges::instance()->setOption(kitOptionName(name), value);
}

// A second call replaces the engine but keeps the running timer, so refreshes are not connected
// twice.
void MainWindow::startScripting()
{
    resetJsEngine();
    if (!m_actionStateTimer) {
        m_actionStateTimer = new QTimer(this);
        m_actionStateTimer->setObjectName(QStringLiteral("ActionStateTimer"));
        m_actionStateTimer->setInterval(100);
        connect(m_actionStateTimer, &QTimer::timeout, this, &MainWindow::refreshKitActions);
        new ActionStateRest(this, m_actionStateTimer);
        m_actionStateTimer->start();
    }
}

QWidget* MainWindow::currentKitPage() const
{
    return m_kitGroup ? m_kitGroup->stackedWidget()->currentWidget() : nullptr;
}

// Until removeWindow() the close can still be called off, and both refusal paths ignore the event
// and forget the recorded window states. The kits are closed from a list taken once at the start,
// so the question and the closing cover the same kits.
void MainWindow::closeEvent(QCloseEvent* event)
{
    WindowDirectory* app = WindowDirectory::instance();
    // Recorded before anything closes, so the layout stored is the live one.
    if (app)
        app->rememberWindowState(this, false);
    // One question for all kits before any of them closes, so that No leaves every kit as it was.
    const QList<KitWindow*> windowKits = kits();
    if (!confirmClosingKits(this, windowKits)) {
        event->ignore();
        if (app)
            app->forgetWindowStates();
        return;
    }
    // Every file this close writes (the kits' histories and, for the last window, what the next
    // start needs) is written before the window goes, and what failed is told in one message
    // over it.
    ConfigWriteReport writes;
    for (KitWindow* kit : windowKits) {
        if (!kit)
            continue;
        // The kit's close event, without its hiding: the kits stay drawn until the window goes.
        QCloseEvent kitClose;
        // sendEvent() delivers at once, which allows the event to live on the stack and its answer
        // to be read on the next line. A close event starts out accepted, so a kit refuses only by
        // ignoring it.
        QCoreApplication::sendEvent(kit, &kitClose);
        if (!kitClose.isAccepted()) {
            // One refusal withdraws the agreement from every kit, including those that have
            // already accepted their close event, because the window stays open with all of them.
            for (KitWindow* open : windowKits) {
                if (open)
                    open->setCloseAgreed(false);
            }
            event->ignore();
            if (app)
                app->forgetWindowStates();
            return;
        }
    }
    if (app) {
        const QList<QWidget*> windows = app->mainWindows();
        // The session is saved only when this is the last window. The test needs the window still
        // listed, so removeWindow() has to come after it.
        if (windows.size() == 1 && windows.first() == this) {
            app->saveSessionFiles();
            ConfigWriteReport::showGathered(this);
        }
        app->removeWindow(this);
    }
    event->accept();
}

QStringList MainWindow::encodings(bool detail, bool separator)
{
    return encodingList(detail, separator);
}

QStringList MainWindow::encodings(bool detail)
{
    return encodings(detail, false);
}

QStringList MainWindow::encodings()
{
    return encodings(false, false);
}

QStringList MainWindow::encodingEntries(bool forSaving)
{
    // Builds one entry as compact JSON. A choice named A with common name B in group C gives
    // {"data":"A","menu":"C","text":"A – B"}; without a group the "menu" key is left out, and the
    // entry belongs to the top level.
    auto entry = [](const QString& text, const QString& data, const QString& menu) {
        QJsonObject object{{QStringLiteral("text"), text}, {QStringLiteral("data"), data}};
        if (!menu.isEmpty())
            object.insert(QStringLiteral("menu"), menu);
        return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    };
    QStringList entries;
    bool topLevel = true;
    for (const EncodingChoice& choice : encodingChoices()) {
        // The separator goes in once, before the first choice that has a group. This relies on
        // encodingChoices() listing the ungrouped choices first.
        if (topLevel && !choice.group.isEmpty()) {
            entries.append(QString());
            topLevel = false;
        }
        // The two-argument arg() fills both places in one pass, so a percent sign followed by a
        // digit in the name is not taken for a placeholder.
        const QString text = choice.commonName.isEmpty()
            ? choice.name
            : QStringLiteral("%1 \u2013 %2").arg(choice.name, choice.commonName);
        entries.append(entry(text, choice.name, choice.group));
        if (!forSaving && choice.name == QLatin1String("System"))
            entries.append(entry(QStringLiteral("Hexadecimal"), QStringLiteral("Hexadecimal"), QString()));
    }
    return entries;
}

QStringList MainWindow::fileDialog(QFileDialog::AcceptMode acceptMode, QFileDialog::FileMode fileMode,
                                   const QString& path, const QString& nameFilter, const QString& nameFilters,
                                   const QString& caption)
{
    // "*.*" would hide every file without a dot in its name.
    const QString allFiles = QStringLiteral("All Files (*)");
    // The folder of the first file of the last accepted dialog, for the whole process.
    static QString rememberedFolder;
    const QFileInfo info(path);
    QString folder;
    QString proposed = info.fileName();
    // An existing file gives its folder and its name, an existing folder gives itself and no name.
    // For a path that does not exist only the file name is kept: "/gone/a.txt" proposes "a.txt" in
    // a folder chosen below.
    if (!path.isEmpty() && info.exists()) {
        folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        if (info.isDir())
            proposed.clear();
    } else {
        auto* kit = activeKit().value<KitWindow*>();
        KitView* view = kit ? kit->currentView(false) : nullptr;
        const QString viewUrl = view ? view->url() : QString();
        if (!viewUrl.isEmpty())
            folder = QFileInfo(viewUrl).absolutePath();
        else if (!rememberedFolder.isEmpty())
            folder = rememberedFolder;
        else
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    static const QRegularExpression notInNames(QStringLiteral("[\\\\/:*?<>|]"));
    // A proposed name with one of these characters is dropped whole, not repaired: "a:b" leaves
    // the name field empty.
    if (proposed.contains(notInNames))
        proposed.clear();

    QFileDialog dialog(this);
    dialog.setFileMode(fileMode);
    dialog.setAcceptMode(acceptMode);
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    dialog.setDirectory(folder);
    // No default suffix: a typed "Makefile" must stay "Makefile".
    dialog.setNameFilter(nameFilter.isEmpty() ? allFiles : nameFilter);
    // Empty entries are kept as they are.
    dialog.setNameFilters(nameFilters.isEmpty() ? QStringList{allFiles} : nameFilters.split(QLatin1Char(';')));
    // After the filters: choosing a filter rewrites the suffix of the name shown.
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    const QStringList chosen = dialog.selectedFiles();
    // Reached only after an accepted dialog, so cancelling keeps the earlier folder.
    // canonicalFilePath() resolves symbolic links and is empty for a folder that does not exist;
    // the next dialog then falls through to the documents folder.
    if (!chosen.isEmpty())
        rememberedFolder = QFileInfo(QFileInfo(chosen.first()).absolutePath()).canonicalFilePath();
    return chosen;
}

MainWindow* findMainWindow(QObject* object)
{
    // The search starts at object itself and follows QObject parents, so it works for actions and
    // timers as well as widgets. A null object skips the loop and gives null.
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* window = qobject_cast<MainWindow*>(o))
            return window;
    }
    return nullptr;
}
