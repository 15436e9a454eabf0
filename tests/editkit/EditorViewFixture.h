#pragma once
// A main window with an editor kit whose "Editor" views are real editor views, files in a
// temporary folder, and the helpers the view and window tests share.

#include "ReaderTesting.h"
#include "services/CGlobalConfig.h"
#include "services/JsonSettings.h"
#include "app/SuperApplication.h"
#include "editkit/EditorView.h"
#include "editkit/EditorWindow.h"
#include "kit/KitGroup.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/FileConditions.h"
#include "support/ModalDialogCloser.h"
#include "widgets/MessageBar.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class EditorViewFixture : public AppWindowsFixture
{
protected:
    EditorViewFixture()
    {
        EditorView::registerViewType();
        MainWindow* window = app()->createMainWindow(QByteArray());
        window->addKit(QStringLiteral("Editor"), QIcon(), true, true, QByteArray());
        kit = qobject_cast<EditorWindow*>(window->kit(QStringLiteral("Editor")));
        // Announced as the program announces its windows: the window's script engine is made.
        emit app()->windowAdded(window);
    }
    ~EditorViewFixture() override
    {
        // Modified documents would ask whether to save: the question is cancelled, and the
        // fixture takes the windows down anyway.
        ModalDialogCloser closer;
        closeAllWindows();
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // Waits up to ms, running the event loop, until condition holds.
    static bool waitFor(const std::function<bool()>& condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    // Opens path through the kit window and waits until the view has read it.
    EditorView* open(const QString& path, KitGroup* group = nullptr)
    {
        auto* view = dynamic_cast<EditorView*>(kit->openUrl(path, group, true, QStringLiteral("Last")));
        if (view)
            waitFor([view] { return view->isLoaded(); });
        QTest::qWait(20); // the save-state and ready notices are queued
        return view;
    }

    // Writes path, opens it and gives the watcher a moment to take the new watch.
    EditorView* openNew(const QString& path, const QByteArray& bytes)
    {
        writeFile(path, bytes);
        EditorView* view = open(path);
        QTest::qWait(100);
        return view;
    }

    static QByteArray text(EditorView* view) { return view->subData(0, view->length()); }

    // Another program changes the file.
    static void shell(const QString& command)
    {
        QProcess sh;
        sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(sh.waitForFinished(20000));
        ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().constData();
    }

    // The view's own shown bars of that id.
    static QList<MessageBar*> bars(EditorView* view, const QString& id)
    {
        QList<MessageBar*> found;
        for (MessageBar* bar : view->findChildren<MessageBar*>()) {
            if (bar->id() == id && !bar->isClosing())
                found.append(bar);
        }
        return found;
    }

    // What a bar says (its labels' texts).
    static QString barText(MessageBar* bar)
    {
        QString all;
        for (QLabel* label : bar->findChildren<QLabel*>())
            all += label->text();
        return all;
    }

    // Clicks a standard button of a bar.
    static void click(MessageBar* bar, QDialogButtonBox::StandardButton which)
    {
        auto* box = bar->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        QPushButton* button = box->button(which);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // Whether this thread, without its power over file permissions, is refused opening path in
    // that mode; when it is not (an unusual runner), tests of refusals skip.
    static bool refused(const QString& path, QIODevice::OpenMode mode)
    {
        NoPermissionOverride user;
        QFile probe(path);
        const bool opened = probe.open(mode);
        if (opened && !QFileInfo(path).isDir())
            probe.close();
        return !opened;
    }

    static void setOption(const char* key, const QVariant& value)
    {
        CGlobalConfig::instance()->settings()->setValue(key, value);
    }

    QTemporaryDir dir;
    EditorWindow* kit = nullptr;
};

// Answers the next modal message boxes with a button, and rejects any other modal dialog.
class MessageBoxAnswer
{
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton answer)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                texts.append(box->text());
                if (QAbstractButton* button = box->button(answer)) {
                    button->click();
                    return;
                }
            } else {
                ++otherDialogs;
            }
            modal->close();
        });
        m_timer.start();
    }

    QStringList texts;
    int otherDialogs = 0;

private:
    QTimer m_timer;
};
