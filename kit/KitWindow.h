#pragma once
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

    // Key routing from the application's input filter; the base lets every event pass.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void closeEvent(QCloseEvent* event) override;

    // Runs once at the end of initialize.
    virtual void initialized() = 0;

private:
    bool m_initialized = false;
    // The layout bytes taken from "History" at initialisation; handed back by saveState until
    // the window has a layout of its own to save, so a stored layout survives the session.
    QByteArray m_restoredLayout;
};
