#pragma once
// Main windows of the program with the terminal kit registered as at start-up, a shell that
// starts in a folder of known content, xdotool for keys and clicks through the X server, and
// the look-ups the terminal window tests share (the current terminal view, its text, the tab
// and status texts of a kit).
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/OutlinePane.h"
#include "editkit/SearchPane.h"
#include "kit/KitGroup.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "terminal/ForgetSavedSessions.h"
#include "terminal/SessionPane.h"
#include "terminal/SessionStore.h"
#include "terminal/SuperLoginSession.h"
#include "terminal/TerminalView.h"
#include "terminal/TerminalWindow.h"
#include "widgets/StatusBar.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

constexpr int kTerminalWaitMs = 30000;
constexpr std::chrono::seconds TerminalWait(kTerminalWaitMs / 1000);
// Sets the shell's prompt to the one the window tests wait for.
constexpr const char* SetPrompt = "PS1='$ '";

class TerminalKitWindowFixture : public AppWindowsFixture
{
protected:
    TerminalKitWindowFixture()
    {
        // The kits' menus, toolbars, status bars and the terminal's definitions sit beside "Global".
        for (const QString& kit : {QStringLiteral("Editor"), QStringLiteral("Terminal")}) {
            const QString shipped = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kit;
            QDirIterator files(shipped, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString source = files.next();
                profile.write(kit + QLatin1Char('/') + QDir(shipped).relativeFilePath(source), TestProfile::read(source));
            }
        }
        // What the program registers at its start.
        EditorView::registerViewType();
        SearchPane::registerPaneType();
        registerOutlinePane();
        TerminalWindow::registerKit();
        registerSessionPane();
        TerminalView::registerViewType();
        forgetSavedSessions();
        app()->installEventFilter(app());
        // The shell starts in the home folder: one of known content.
        previousHome = qgetenv("HOME");
        QFile probe(work.filePath(QStringLiteral("probe-listed-by-ls.txt")));
        EXPECT_TRUE(probe.open(QIODevice::WriteOnly));
        qputenv("HOME", QFile::encodeName(work.path()));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    }

    ~TerminalKitWindowFixture() override
    {
        closeAllWindows();
        forgetSavedSessions();
        app()->removeEventFilter(app());
        qputenv("HOME", previousHome);
    }

    // Runs xdotool with arguments to its end; false when it could not or failed.
    bool xdo(const QStringList& arguments) const
    {
        QProcess run;
        run.start(xdotool, arguments);
        return run.waitForStarted(10000) && run.waitForFinished(kTerminalWaitMs) && run.exitCode() == 0;
    }
    bool clickAt(QWidget* widget, const QPoint& local) const
    {
        const QPoint global = widget->mapToGlobal(local);
        return xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
    }

    static TerminalView* terminalView(MainWindow* window)
    {
        auto* kit = window ? qobject_cast<TerminalWindow*>(window->terminalKit()) : nullptr;
        return kit ? dynamic_cast<TerminalView*>(kit->currentView(false)) : nullptr;
    }
    // The first visible field of an SSH view's login pages with the given echo mode; null when
    // none shows.
    static QLineEdit* field(TerminalView* view, QLineEdit::EchoMode mode)
    {
        QWidget* login = view->findChild<QWidget*>(QStringLiteral("LoginWizard"));
        for (QLineEdit* edit : login ? login->findChildren<QLineEdit*>() : QList<QLineEdit*>())
            if (edit->isVisible() && edit->echoMode() == mode)
                return edit;
        return nullptr;
    }
    static QString screenText(TerminalView* view) { return view ? view->subString(0, view->length()) : QString(); }
    // The tab texts of a kit's groups, in order.
    static QStringList tabTexts(KitWindow* kit)
    {
        QStringList texts;
        for (KitGroup* group : kit->groups())
            for (int i = 0; i < group->tabGroup()->tabBar()->count(); ++i)
                texts << group->tabGroup()->tabBar()->tabText(i);
        return texts;
    }
    // The texts of a kit's status bar.
    static QStringList statusTexts(KitWindow* kit)
    {
        QStringList texts;
        if (StatusBar* bar = kit->kitStatusBar())
            for (QLabel* label : bar->findChildren<QLabel*>())
                texts << label->text();
        return texts;
    }

    // Stores a session running shell under uuid; a main window with the Terminal kit.
    TerminalWindow* openShellKit(const char* uuid, MainWindow** window, const char* shell = "sh")
    {
        Json::Value record(Json::objectValue);
        record["session.uuid"] = uuid;
        record["session.protocol"] = "Shell";
        record["session.target"] = shell;
        SessionStore store;
        store.append(record);
        *window = app()->openWindow();
        (*window)->resize(1000, 700);
        return qobject_cast<TerminalWindow*>((*window)->openKit(QStringLiteral("Terminal")).value<QObject*>());
    }
    // The stored session uuid in a new view of terminal, in the active window, with the focus;
    // null when it did not load or the window did not become active.
    TerminalView* openFocusedView(MainWindow* window, TerminalWindow* terminal, const char* uuid)
    {
        terminal->open(QString::fromLatin1(uuid), true, QStringLiteral("Last"), nullptr);
        if (!QTest::qWaitFor([&] { return terminalView(window) && terminalView(window)->isLoaded(); }, kTerminalWaitMs))
            return nullptr;
        window->activateWindow();
        if (!QTest::qWaitFor([&] { return window->isActiveWindow(); }, kTerminalWaitMs))
            return nullptr;
        terminalView(window)->setFocus();
        return terminalView(window);
    }

    // Stores an SSH session to port on 127.0.0.1 under uuid and label and opens it in the
    // Terminal kit of a new window; its view once the login's host page shows, else null.
    TerminalView* openSshLogin(quint16 port, const char* uuid, const char* label, MainWindow** window)
    {
        if (openStoredSession(sshRecord(port, uuid, label), window) == nullptr)
            return nullptr;
        TerminalView* view = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            view = terminalView(*window);
            QWidget* login = view ? view->findChild<QWidget*>(QStringLiteral("LoginWizard")) : nullptr;
            return login != nullptr && login->isVisible();
        }, kTerminalWaitMs);
        return shown ? view : nullptr;
    }

    // The record of an SSH session to port on 127.0.0.1.
    static Json::Value sshRecord(quint16 port, const char* uuid, const char* label)
    {
        Json::Value record(Json::objectValue);
        record["session.uuid"] = uuid;
        record["session.protocol"] = "SSH";
        record["session.target"] = "127.0.0.1";
        record["session.port"] = QString::number(port).toStdString();
        record["session.label"] = label;
        return record;
    }
    // Stores record (with its "session.uuid") and opens it in the Terminal kit of a new window,
    // with login pages for SSH; the kit, null when it did not open.
    TerminalWindow* openStoredSession(const Json::Value& record, MainWindow** window)
    {
        SuperLoginSession::registerLoginPage();
        SessionStore().append(record);
        *window = app()->openWindow();
        (*window)->resize(1000, 700);
        auto* terminal = qobject_cast<TerminalWindow*>((*window)->openKit(QStringLiteral("Terminal")).value<QObject*>());
        if (terminal != nullptr)
            terminal->open(QString::fromStdString(record["session.uuid"].asString()), true, QStringLiteral("Last"), nullptr);
        return terminal;
    }

    QTemporaryDir work;
    QByteArray previousHome;
    QString xdotool;
};

