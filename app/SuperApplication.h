#pragma once
#include "kit/MainWindow.h"
#include "theme/ThemeChangeEvent.h"
#include "services/WindowDirectory.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>

class KitWindow;

// One window of the application's reopen history.
struct WindowRecord
{
    // Only recognises a window that is already recorded; a deleted window no longer matches.
    QPointer<MainWindow> window;
    QByteArray geometry; // QWidget::saveGeometry
    QByteArray kitState; // MainWindow::saveState
};

// The application object: start-up and shutdown, the list of main windows and the records from
// which the next start reopens them, options and themes for scripts, and the process-wide input
// filter that routes keys and clicks to the kit window they belong to. Scripts see it as
// "application".
class SuperApplication : public QApplication, public WindowDirectory
{
    Q_OBJECT
public:
    SuperApplication(int& argc, char** argv);
    ~SuperApplication() override;

    // The running application object, or null when it is not a SuperApplication.
    static SuperApplication* instance();

    // Identity, the application style, the window icon and the quit hook.
    void applyStartupSettings();
    // Runs once on the first turn of the event loop: configuration, theme, the windows of the
    // last session (or one fresh window), the input filter.
    void deferredStartup();

    // Shows once, without blocking, which user configuration files did not load and why, and
    // which of the user's key bindings built-in ones shadow.
    void reportConfigurationProblems(const QStringList& problems, const QString& shadowedKeys = QString());
    // Says where the built-in files were looked for when none were found.
    void reportMissingBuiltIns(const QStringList& searched);
    // Reopens the windows recorded in the reopen history; true when at least one record was read.
    bool restoreReopenHistory();
    // Writes the window records to the reopen history; a failure is reported.
    void saveReopenHistory();
    void rememberWindowState(QWidget* window, bool keep) override;
    void forgetWindowStates() override;
    const QList<WindowRecord>& windowRecords() const { return m_records; }

    // Creates, registers, places and sets up a main window (not shown).
    MainWindow* createMainWindow(const QByteArray& geometry);
    void removeWindow(QWidget* window) override;

    // Changes an option of the user configuration; false (and no signal) when it already has
    // that value.
    bool setOption(const QByteArray& name, const QVariant& value);

    void saveSessionFiles() override;
    // Writes the session files again (a quit may come without a window closing last); a
    // failure the last window's close has told already is not told again.
    void onAboutToQuit();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void windowAdded(MainWindow* window);
    void windowRemoved(MainWindow* window);
    void optionChanged(const QByteArray& name, const QVariant& value);

public:
    // Closes every window so that all of them are reopened next time.
    Q_INVOKABLE void exit();
    Q_INVOKABLE MainWindow* activeWindow();
    // A new shown main window with one "Editor" kit.
    Q_INVOKABLE MainWindow* openWindow();
    Q_INVOKABLE QList<MainWindow*> windows();
    QList<QWidget*> mainWindows() const override;
    Q_INVOKABLE void setTheme(const QString& theme);
    Q_INVOKABLE QString theme();
    Q_INVOKABLE QStringList themes();
    // "beep" (any case) beeps; any other non-empty text is a sound file to play.
    Q_INVOKABLE void playSound(const QString& sound);

private:
    bool routeInput(QWidget* widget, QEvent* event);
    bool routeWheel(QWidget* widget, QEvent* event);

    QList<MainWindow*> m_windows; // creation order
    QList<WindowRecord> m_records;
};

