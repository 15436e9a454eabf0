#pragma once
#include "services/Key.h"
#include "services/Tool.h"
#include "widgets/KitHost.h"
#include "widgets/Splitter.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class CKitConfig;
class KitDock;
class KitGroup;
class KitPane;
class KitView;
class QCloseEvent;
class QKeyEvent;
class QTimer;
class QSplitter;
class Splitter;
class StatusBar;
class ToolRunner;

// The base of every kit's window, one tab page of a MainWindow. Its object name is the kit
// name followed by "Window" ("EditorWindow"). A kit window sets itself up lazily, when first
// shown or first looked up; until then it keeps the layout bytes it was given in the dynamic
// property "History".
//
// Its central area is a fixed arrangement of splitters: a row of the left dock area, a middle
// column and the right dock area, above the bottom dock area; the middle column holds the
// group area, a tree of splitters whose leaves are kit groups of views.
class KitWindow : public QMainWindow, public KitHost
{
    Q_OBJECT
    Q_PROPERTY(int keyMode READ keyMode WRITE setKeyMode NOTIFY keyModeChanged)
public:
    enum DockArea { LeftArea = 0, RightArea = 1, BottomArea = 2, PreferredArea = 3 };

    explicit KitWindow(QWidget* parent = nullptr);
    ~KitWindow() override;

    // The object name without "Window": "Editor".
    QString kitName() const override;

    bool isInitialized() const override { return m_initialized; }
    // What closing this kit would end (one line each: a session and the program it runs);
    // empty when it may close unasked. Every kit names its running tools; the terminal kit adds
    // its busy sessions.
    virtual QStringList runningWork() const;
    // The user agreed to end the running work: the kit's close and its views' closes ask
    // about it no more. Dropped when a close is refused after all.
    bool isCloseAgreed() const { return m_closeAgreed; }
    void setCloseAgreed(bool agreed) { m_closeAgreed = agreed; }
    // What closing asks first: the running work, then each document once (views sharing one
    // count once); when all agree, writes the kit's reopen history. False when the user kept
    // the kit open. The kit's close event runs it; the main window sends its kits that event
    // without closing them, so they stay drawn until the window itself goes.
    bool prepareClose();
    // The first-time set-up; does nothing once done.
    void initialize();
    void setVisible(bool visible) override;
    bool event(QEvent* event) override;

    // The layout bytes stored in the main window's state (and so in the reopen history): the
    // three dock areas with their docks, the outer splitters, then the group tree breadth first.
    // Floating docks are docked back first. A window never set up gives its pending "History".
    QByteArray saveState() const;
    // Rebuilds the layout from saveState's bytes. False, with nothing changed, for an empty
    // array or bytes that do not hold a consistent layout (an id naming no splitter read so
    // far, a count beyond the remaining bytes, a cut-short record).
    bool restoreState(const QByteArray& state);

    // The splitters of the layout; null before the window is set up.
    QSplitter* groupArea() const { return m_groupArea; }
    Splitter* centralSplitter() const { return m_central; }
    Splitter* middleRow() const { return m_middleRow; }
    Splitter* middleColumn() const { return m_middleColumn; }
    // The splitter of area (0 left, 1 right, 2 bottom); null for others.
    QSplitter* dockAreaSplitter(int area) const;
    // 0 left, 1 right, 2 bottom, 3 for any other splitter.
    int dockAreaOf(QSplitter* splitter) const;
    void setDockAreaVisible(DockArea area, bool visible);
    bool isDockAreaShown(int area) const;

    // The groups of the group area, breadth first: the group area's sections in order, then
    // those of each nested splitter in the order the splitters were met.
    QList<KitGroup*> groups() const;
    // The group being refreshed, else the one holding the group area's focus widget (the last
    // widget there that had the focus), else the first.
    KitGroup* currentGroup() const;
    void setRefreshingGroup(KitGroup* group) { m_refreshingGroup = group; }
    // The current view of the current group (loaded first with load).
    KitView* currentView(bool load);
    void focusCurrentView();
    // Every view of every group whose type is typeName ignoring case (all for empty).
    QList<KitView*> views(const QString& typeName, bool load);
    // The views of typeName whose address names the same file as url.
    QList<KitView*> findViews(const QString& typeName, const QString& url);
    // A new view for url (its type: the address for "::" addresses, else the kit name) bound
    // to url and added to group at the end; "State" "Error" when the address cannot be opened.
    // Loaded at once when active and load is set. Null when no view of that type can be made.
    KitView* addView(const QString& url, KitGroup* group, bool active, bool load = true);
    // Shows url: a view already showing it is activated when views are reused; else, when
    // acceptUrl agrees, a new view goes into group (the current one for null) at position
    // ("First", "Last", "Before", "After" or a number).
    KitView* openUrl(const QString& url, KitGroup* group, bool active, const QString& position);
    Q_INVOKABLE virtual void open(const QStringList& urls, KitGroup* group);

    // Input routed here by the application's filter. A key press is offered to the main
    // window's keymap in this kit's key mode; a key the keymap takes is accepted and filtered.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The kit's key mode (Orsk::KeyMode), from the option "<kit name in lower case>.keyMode".
    Q_INVOKABLE int keyMode() const override;

    // Attaches message to widget (its status tip, with "messageLevel" the Orsk::MessageLevel
    // key name of level and "messageTimeout" timeoutMs, none below 1) and shows it after
    // delayMs. A burst of calls is shown delayMs after its first call, with the last message.
    // A message with a timeout counts down in one-second ticks and then expires.
    void showStatusMessage(QWidget* widget, const QString& message, int level, int delayMs,
                           int timeoutMs) override;

    // Shows message in the status bar now, with its level (Orsk::MessageLevel) for style sheets;
    // a timeout above 0 clears it after that many ms.
    Q_INVOKABLE void setStatusMessage(const QString& message, int level = 0, int timeout = 0);
    // Adds a status item (see StatusBar::addItem); index -1 appends.
    Q_INVOKABLE QVariant addStatusIndicator(const QVariantMap& indicator, int index = -1);
    // The kit's status bar, installed on first use.
    StatusBar* kitStatusBar();

    // The configuration of this kit's kind: menu and toolbar trees, status-bar items.
    virtual CKitConfig* kitConfig();

    // The location of every view of the kit, in group and tab order.
    Q_INVOKABLE QStringList openedUrls() const override;

    // Shows or hides the pane of a type name ("OutputPane"), creating it when needed. The base
    // kit has no panes.
    Q_INVOKABLE void setPaneVisible(const QString& name, bool visible) override;
    // Emits doSearch.
    void requestSearch(bool forward, const QString& text) override;

    // Starts a run of tool in a new runner of this window and returns its process id (0 when
    // nothing started). A tool whose output replaces its earlier output ("showHtml",
    // "showOutput", "showTooltip") first stops its earlier runs.
    virtual qint64 startTool(ToolPtr tool);
    // The tool labelled name, or "name - scheme" for a scheme's tool; 0 when there is none.
    Q_INVOKABLE qint64 startTool(const QString& name, const QString& scheme = QString());
    // Runs a JSON tool definition, or a plain command line when config is no JSON.
    Q_INVOKABLE qint64 startExternalTool(const QString& config);
    // Asks for a command in the Run Tool dialog and runs it; 0 when the dialog was cancelled.
    Q_INVOKABLE qint64 runToolDialog();
    // Stops the run with that process id; nothing when none has it.
    Q_INVOKABLE void stopTool(qint64 processId);
    // The runs of this window, in start order.
    const QList<ToolRunner*>& toolRunners() const { return m_toolRunners; }

    // ---- Views and groups ----
    // The first group, in group order, whose rectangle holds the global point; null for none.
    KitGroup* groupAt(const QPoint& global) const;
    // The views of type whose address names path (trimmed); letter case counts.
    QList<KitView*> viewsByPath(const QString& type, const QString& path);
    KitView* viewByPath(const QString& type, const QString& path);
    // The views of this kit's type whose address holds a match of the regular expression
    // pattern, each loaded; every such view for an empty pattern, none for an invalid one.
    Q_INVOKABLE QVariantList views(const QString& pattern);
    // The group after (forward) or before the current one, wrapping; the first or last when
    // the current group is unknown.
    KitGroup* adjacentGroup(bool forward) const;
    // The tab after or before the current one, going on through the following groups (their
    // first or last tab) and wrapping; null when no group has a view.
    KitView* adjacentView(bool forward);
    // Shows url and answers its view (see openUrl); invalid when none.
    Q_INVOKABLE QVariant open(const QString& url, bool active, const QString& index, KitGroup* group);
    // Reopens the entry of the kit's "recent" history for url (an empty url takes the newest
    // entry out of the list); the view gets the entry's state bytes to restore when it loads.
    // Only editor and terminal kits reopen anything.
    Q_INVOKABLE QVariant reopen(const QString& url, bool active);
    Q_INVOKABLE QStringList recentUrls() const override;
    // Empties the "recent" entries; the record and its limit stay.
    Q_INVOKABLE void clearRecentUrls();
    // Splits group (the current one for null) in orientation and answers the new group, with
    // an empty view when newView; null when the group has no splitter around it.
    Q_INVOKABLE KitGroup* splitGroup(Qt::Orientation orientation, KitGroup* group, bool newView);
    // Hands group's views to a neighbour and removes group, when there is more than one group.
    Q_INVOKABLE void closeGroup(KitGroup* group);
    Q_INVOKABLE bool canCloseGroup(KitGroup* group) const;
    // A second view of view's document (the current view for null) in the next group in
    // orientation, split off when there is none; invalid when none was made.
    Q_INVOKABLE QVariant splitView(Qt::Orientation orientation, KitView* view);
    Q_INVOKABLE void activateNextView();
    Q_INVOKABLE void activatePreviousView();
    // Closes view (the current one for null) through its group, asking to save unless forced.
    Q_INVOKABLE void closeView(KitView* view, bool force);
    // Every view of the kit's type closes, each asked to save.
    Q_INVOKABLE void closeAllViews();
    Q_INVOKABLE void closeAllViewsButActive();
    // Puts the current group's address bar into edit mode with its text selected.
    Q_INVOKABLE void gotoAddressBar();
    // Emits viewActivated when the current group's current view is another one than last time.
    void checkCurrentView();

    // ---- Panes ----
    // The pane below the window whose object name paneObjectName(name) gives; null for none.
    KitPane* findPane(const QString& name) const;
    // The same as a variant; invalid for none.
    Q_INVOKABLE QVariant pane(const QString& name) const;
    // Makes the pane name in a dock of area (PreferredArea: the pane's own): dock rowDock of
    // the area when that is a dock, else a new dock at the area's end. The area is shown.
    void addPaneTo(const QString& name, DockArea area, int rowDock);
    // Into dock, or the dock holding the focus widget for null; nothing without a dock.
    Q_INVOKABLE void addPane(const QString& name, KitDock* dock);
    Q_INVOKABLE void removePane(const QString& name, KitDock* dock);
    Q_INVOKABLE void togglePane(const QString& name, KitDock* dock);
    Q_INVOKABLE void showPane(const QString& name);
    Q_INVOKABLE void hidePane(const QString& name);
    // The pane, its dock and its dock area are all shown; false for no pane.
    Q_INVOKABLE virtual bool isPaneVisible(const QString& name);

    // ---- Keys and status ----
    // Stores the kit's key mode option; keyModeChanged when it changed.
    void setKeyMode(int mode);
    // The option name with a leading "kit." turned into this kit's lower-case name.
    QVariant option(const char* name, const QVariant& defaultValue = QVariant()) const;
    // An application option changed: "<kit>.keyMode" drops a half-typed key sequence.
    virtual void optionChanged(const QByteArray& name, const QVariant& value);
    // Shows message now; an empty one shows the message of the focus chain instead.
    void refreshStatusMessage(const QString& message, int level);
    void showInStatusBar(const QString& message, int level, int timeout);
    // The half-typed key sequence the keymap keeps for this window.
    const PendingKeys& pendingKeys() const { return m_pendingKeys; }
    void clearPendingKeys();

    // ---- Script interface ----
    // The shorter forms scripts call; each runs the longest one with the defaults.
    Q_INVOKABLE void addPane(const QString& name, int dockArea, int rowDock);
    Q_INVOKABLE void addPane(const QString& name, int dockArea);
    Q_INVOKABLE void addPane(const QString& name);
    Q_INVOKABLE void removePane(const QString& name);
    Q_INVOKABLE void togglePane(const QString& name);
    Q_INVOKABLE void closeGroup();
    Q_INVOKABLE bool canCloseGroup() const;
    Q_INVOKABLE KitGroup* splitGroup(Qt::Orientation orientation, KitGroup* group);
    Q_INVOKABLE KitGroup* splitGroup(Qt::Orientation orientation);
    // The first view of views(pattern); the current view (loaded) for an empty pattern.
    Q_INVOKABLE QVariant view(const QString& pattern);
    Q_INVOKABLE QVariant view();
    Q_INVOKABLE QVariantList views();
    Q_INVOKABLE QVariant splitView(Qt::Orientation orientation);
    Q_INVOKABLE void closeView(KitView* view);
    Q_INVOKABLE void closeView();
    Q_INVOKABLE QVariant open(const QString& url, bool active, const QString& index);
    Q_INVOKABLE QVariant open(const QString& url, bool active);
    Q_INVOKABLE QVariant open(const QString& url);
    Q_INVOKABLE QVariant open();
    Q_INVOKABLE void open(const QStringList& urls);
    Q_INVOKABLE QVariant reopen(const QString& url);
    Q_INVOKABLE QVariant reopen();

    // ---- Tools ----
    // The tool labelled label ("name" or "name - scheme"); 0 when there is none.
    qint64 startToolByLabel(const QString& label);
    // Stops the only run of the tool labelled name (of any tool when name is empty); nothing
    // when none or several run.
    Q_INVOKABLE void stopTool(const QString& name);
    Q_INVOKABLE void stopTool();
    // Stops the latest started run whose process still runs; false when none runs.
    Q_INVOKABLE bool stopLatestTool();
    // True while a run's process runs (a detached start runs on its own and counts not).
    Q_INVOKABLE bool isToolRunning() const;
    // The process id of the first run of the tool labelled name; 0 when none runs.
    Q_INVOKABLE qint64 processId(const QString& name) const;
    // {"name": label, "pid": process id} for each run of the tool labelled name (every run for
    // an empty name), in start order.
    Q_INVOKABLE QVariantList runningTools(const QString& name) const;
    Q_INVOKABLE QVariantList runningTools() const;
    // The labels of the tools named name of scheme (empty: any).
    Q_INVOKABLE QStringList tools(const QString& name, const QString& scheme) const;
    Q_INVOKABLE QStringList tools(const QString& name) const;
    Q_INVOKABLE QStringList tools() const;

public slots:
    // A dock floated or docked; docking back shows its area.
    void dockFloated(bool floating);
    // A window splitter asks to reveal section index: an empty dock area gets an empty dock.
    virtual void fillEmptyDockArea(int index);

signals:
    // Around closing a view, and when a view of the window gains or loses the focus.
    void viewClosing(KitView* view);
    void viewClosed(KitView* view);
    void viewActivated(KitView* view);
    void viewGotFocus(KitView* view);
    void viewLostFocus(KitView* view);
    // ---- Keys and status ----
    void keyModeChanged(int keyMode);

    // A text view asks the kit's search to find text again, forwards or backwards; an empty
    // text means the search's current text.
    void doSearch(bool forward, const QString& text);
    // ---- Script view signals ----
    // The view signals above as scripts receive them: the view's widget as a pointer of its
    // own class (invalid when there is none). Emitted along with their C++ twins.
    void viewClosing(const QVariant& view);
    void viewClosed(const QVariant& view);
    void viewActivated(const QVariant& view);
    void viewGotFocus(const QVariant& view);
    void viewLostFocus(const QVariant& view);

protected:
    // Asks whether to end the running work (unless agreed before), then each document once
    // (split views count once) whether to save, unless its view was never loaded; a refusal
    // ignores the event. Then the kit's reopen history is written.
    void closeEvent(QCloseEvent* event) override;

    // Whether open may make a new view for url; every address here.
    virtual bool acceptUrl(const QString& url);
    // The layout when there is no stored one: one group.
    virtual void createDefaultLayout();
    // Runs once the splitters exist, before the layout is restored.
    virtual void layoutCreated();

    // A run ended with its output for action (the tool's "stdout" mode); the base shows
    // "showTooltip" output as a tooltip. Then the run is removed.
    virtual void toolCaptured(const QString& action, const QString& text);
    // A run failed: the error goes to the status bar for 15 seconds and the run is removed.
    virtual void toolErrored(const QString& error);
    // Takes a runner out of the list, cuts its connections and deletes it later, which stops
    // a process that still runs.
    void removeRunner(ToolRunner* runner);
    ToolRunner* latestRunningTool() const;

    // Runs once at the end of initialize.
    virtual void initialized() = 0;

private:
    // ---- Script view signals ----
    void forwardViewSignalsToScripts();
    // ---- Views, keys and status ----
    // The window's connections to the application (focus, options) and to its own signals.
    void connectWindowSlots();
    KitGroup* groupForNewView(KitGroup* group);
    bool filterShortcutOverride(QObject* watched, QKeyEvent* event);
    void countDownStatusMessages();
    QPointer<QTimer> m_statusDisplayTimer;
    QPointer<QTimer> m_statusCountdownTimer;
    // The dock each pane hidden by setPaneVisible left, by the pane's object name.
    QHash<QString, QPointer<KitDock>> m_paneDocks;

    void createLayout();
    void clearLayout();
    bool hasLayout() const;
    void focusChanged(QWidget* old, QWidget* now);
    // A new view of url's type bound to url ("State" "Error" when it cannot be opened).
    KitView* createBoundView(const QString& url);

    bool m_initialized = false;
    bool m_closeAgreed = false;
    bool m_shareViews = true;
    // Guarded: a kit may replace its central widget, and the splitters go with it.
    QPointer<QSplitter> m_leftArea;
    QPointer<QSplitter> m_rightArea;
    QPointer<QSplitter> m_groupArea;
    QPointer<QSplitter> m_bottomArea;
    QPointer<Splitter> m_middleRow;
    QPointer<Splitter> m_middleColumn;
    QPointer<Splitter> m_central;
    qint8 m_bottomAreaMode = 1;
    KitGroup* m_refreshingGroup = nullptr;
    // The widget of the view viewActivated last announced.
    QPointer<QWidget> m_lastActiveView;
    QList<ToolRunner*> m_toolRunners;
    // This kit's half-typed key sequence; only the keymap reads and writes it.
    PendingKeys m_pendingKeys;
};

// The nearest kit window among object and its parents; null when none.
KitWindow* findKitWindow(QObject* object);
