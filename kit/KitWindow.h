#pragma once
#include "app/Key.h"
#include "app/Tool.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>
#include <QStringList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class CKitConfig;
class QCloseEvent;
class StatusBar;
class ToolRunner;

// The base of every kit's window, one tab page of a MainWindow. Its object name is the kit
// name followed by "Window" ("EditorWindow"). A kit window sets itself up lazily, when first
// shown or first looked up; until then it keeps the layout bytes it was given in the dynamic
// property "History".
class KitWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit KitWindow(QWidget* parent = nullptr);
    ~KitWindow() override;

    // The object name without "Window": "Editor".
    QString kitName() const;

    bool isInitialized() const { return m_initialized; }
    // The first-time set-up; does nothing once done.
    void initialize();
    void setVisible(bool visible) override;

    // The layout bytes stored in the main window's state (and so in the reopen history).
    QByteArray saveState() const;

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

    // The location of every view of the kit; none while the kit holds no views.
    Q_INVOKABLE virtual QStringList openedUrls() const { return QStringList(); }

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

signals:
    // A text view asks the kit's search to find text again, forwards or backwards; an empty
    // text means the search's current text.
    void doSearch(bool forward, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

    // A run ended with its output for action (the tool's "stdout" mode); the base shows
    // "showTooltip" output as a tooltip. Then the run is removed.
    virtual void toolCaptured(const QString& action, const QString& text);
    // A run failed: the error goes to the status bar for 15 seconds and the run is removed.
    virtual void toolErrored(const QString& error);
    // Takes a runner out of the list, cuts its connections and deletes it later, which stops
    // a process that still runs.
    void removeToolRunner(ToolRunner* runner);

    // Runs once at the end of initialize.
    virtual void initialized() = 0;

private:
    void showLatestStatusMessage();

    bool m_initialized = false;
    bool m_statusMessagePending = false;
    QList<ToolRunner*> m_toolRunners;
    // This kit's half-typed key sequence; only the keymap reads and writes it.
    PendingKeys m_pendingKeys;
    // The layout bytes taken from "History" at initialisation; handed back by saveState until
    // the window has a layout of its own to save, so a stored layout survives the session.
    QByteArray m_restoredLayout;
};
