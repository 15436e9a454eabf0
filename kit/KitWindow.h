#pragma once
#include "app/Key.h"
#include "app/Tool.h"
#include "widgets/Splitter.h"

#include <QByteArray>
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
class KitView;
class QCloseEvent;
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
class KitWindow : public QMainWindow
{
    Q_OBJECT
public:
    enum DockArea { LeftArea = 0, RightArea = 1, BottomArea = 2, PreferredArea = 3 };

    explicit KitWindow(QWidget* parent = nullptr);
    ~KitWindow() override;

    // The object name without "Window": "Editor".
    QString kitName() const;

    bool isInitialized() const { return m_initialized; }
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

    // The groups of the group area, depth first in section order.
    QList<KitGroup*> groups() const;
    // The group being refreshed, else the one holding the focus, else the last active view's,
    // else the first.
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
    virtual void open(const QStringList& urls, KitGroup* group);

    // Input routed here by the application's filter. A key press is offered to the main
    // window's keymap in this kit's key mode; a key the keymap takes is accepted and filtered.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The kit's key mode (Orsk::KeyMode), from the option "<kit name in lower case>.keyMode".
    Q_INVOKABLE int keyMode() const;

    // Makes message the kit's status (level: Orsk::MessageLevel; timeoutMs below 1 keeps it)
    // and shows the latest one after delayMs. Messages that arrive while one is waiting
    // replace it without restarting the delay.
    void showStatusMessage(const QString& message, int level, int delayMs, int timeoutMs);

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
    Q_INVOKABLE virtual QStringList openedUrls() const;

    // Shows or hides the pane of a type name ("OutputPane"), creating it when needed. The base
    // kit has no panes.
    Q_INVOKABLE virtual void setPaneVisible(const QString& name, bool visible);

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

    // ---- Tools ----
    // The tool labelled label ("name" or "name - scheme"); 0 when there is none.
    qint64 startToolByLabel(const QString& label);
    // Stops the only run of the tool labelled name (of any tool when name is empty); nothing
    // when none or several run.
    Q_INVOKABLE void stopTool(const QString& name);
    Q_INVOKABLE void stopTool();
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
    void fillEmptyDockArea(int index);

signals:
    // Around closing a view, and when a view of the window gains or loses the focus.
    void viewClosing(KitView* view);
    void viewClosed(KitView* view);
    void viewActivated(KitView* view);
    void viewGotFocus(KitView* view);
    void viewLostFocus(KitView* view);

    // A text view asks the kit's search to find text again, forwards or backwards; an empty
    // text means the search's current text.
    void doSearch(bool forward, const QString& text);

protected:
    // Asks each document once (split views count once) whether to save, unless its view was
    // never loaded; a refusal ignores the event. Then the kit's reopen history is written.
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

    // Runs once at the end of initialize.
    virtual void initialized() = 0;

private:
    void showLatestStatusMessage();
    void createLayout();
    void clearLayout();
    bool hasLayout() const;
    void focusChanged(QWidget* old, QWidget* now);
    // A new view of url's type bound to url ("State" "Error" when it cannot be opened).
    KitView* createBoundView(const QString& url);

    bool m_initialized = false;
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
    // The widget of the view that last had the focus.
    QPointer<QWidget> m_lastActiveView;
    bool m_statusMessagePending = false;
    QList<ToolRunner*> m_toolRunners;
    // This kit's half-typed key sequence; only the keymap reads and writes it.
    PendingKeys m_pendingKeys;
};
