#pragma once
// A temporary profile with the shipped terminal kit files, the program's application object, the
// terminal kit and its session pane registered, and an empty session list. Views of the kit are
// test doubles that record what they were asked to open.

#include "base/JsonFile.h"
#include "kit/KitStubs.h"
#include "kit/MainWindow.h"
#include "support/AppWindowsFixture.h"
#include "support/QtPrinters.h"
#include "support/SourceTree.h"
#include "terminal/CTerminalConfig.h"
#include "terminal/SessionPane.h"
#include "terminal/TerminalWindow.h"

#include <json/value.h>

#include <QDirIterator>
#include <QFile>

class TerminalKitFixture : public AppWindowsFixture
{
protected:
    TerminalKitFixture()
    {
        copyFolder(sourceTreePath(QStringLiteral("resources/Terminal")), profile.path(QStringLiteral("Terminal")));
        config()->sessions = Json::Value();
        config()->sessionUseCounts.clear();
        config()->lastSessionKind.clear();
        TerminalWindow::registerKit();
        registerSessionPane();
        registerKitView(QStringLiteral("Terminal"), [](const QString&, KitWindow* window) -> KitView* {
            auto* view = new StubView(window);
            view->setObjectName(QStringLiteral("TerminalView"));
            return view;
        });
    }
    ~TerminalKitFixture() override
    {
        closeAllWindows();
        registerKitView(QStringLiteral("Terminal"), nullptr);
        config()->sessions = Json::Value();
    }

    static CTerminalConfig* config() { return CTerminalConfig::instance(); }

    // Makes the stored list from JSON text and writes it to the profile.
    void storeSessions(const char* json)
    {
        config()->sessions = parseJson(QByteArray(json));
        ASSERT_TRUE(config()->sessions.isArray());
        profile.write(QStringLiteral("profiles/default.v10/Terminal/user.sessions"), QByteArray(json));
    }
    QByteArray sessionsFile() const { return TestProfile::read(config()->sessionsPath()); }

    // The urls the kit's views were opened with, in tab order.
    static QStringList openedUrls(KitWindow* kit)
    {
        QStringList urls;
        for (KitView* view : kit->views(QString(), false))
            if (auto* stub = dynamic_cast<StubView*>(view))
                urls << stub->loadedUrls;
        return urls;
    }

private:
    static void copyFolder(const QString& from, const QString& to)
    {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = to + source.mid(from.size());
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(source, target);
        }
    }
};
