#pragma once
#include "app/Key.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class QCloseEvent;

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

protected:
    void closeEvent(QCloseEvent* event) override;

    // Runs once at the end of initialize.
    virtual void initialized() = 0;

private:
    void showLatestStatusMessage();

    bool m_initialized = false;
    bool m_statusMessagePending = false;
    // This kit's half-typed key sequence; only the keymap reads and writes it.
    PendingKeys m_pendingKeys;
    // The layout bytes taken from "History" at initialisation; handed back by saveState until
    // the window has a layout of its own to save, so a stored layout survives the session.
    QByteArray m_restoredLayout;
};
