#include "TerminalKitFixture.h"

#include "ModalDriver.h"
#include "support/WaitUntil.h"
#include "terminal/SessionDialog.h"
#include "terminal/SessionStore.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"
#include "widgets/TreeView.h"

#include "app/SuperApplication.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

namespace {

using TerminalKitTest = TerminalKitFixture;

// A window as the program opens it: an editor kit, and a script engine for its actions.
MainWindow* editorWindow(SuperApplication* app)
{
    return app->openWindow();
}

} // namespace

TEST_F(TerminalKitTest, NewTerminalSessionAddsTheTerminalTabAndShowsTheDialog)
{
    MainWindow* window = editorWindow(app());
    EXPECT_EQ(window->property("terminal").value<QObject*>(), nullptr);

    QString shownTitle;
    ModalDriver<SessionDialog> driver([&](SessionDialog* dialog) {
        shownTitle = dialog->windowTitle();
        dialog->reject();
    });
    window->runAction("velm::newTerminalSession");
    EXPECT_TRUE(driver.seen());
    EXPECT_EQ(shownTitle, "New Session");

    auto* terminal = qobject_cast<TerminalWindow*>(window->property("terminal").value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    EXPECT_TRUE(terminal->isInitialized());
    EXPECT_EQ(window->kitGroup()->tabBar()->count(), 2);
    EXPECT_EQ(window->activeKit().value<QObject*>(), terminal);

    // A second run reuses the tab.
    ModalDriver<SessionDialog> again([](SessionDialog* dialog) { dialog->reject(); });
    window->runAction("velm::newTerminalSession");
    EXPECT_TRUE(again.seen());
    EXPECT_EQ(window->kitGroup()->tabBar()->count(), 2);
}

TEST_F(TerminalKitTest, ActiveKitAnswersWhicheverTabIsCurrent)
{
    MainWindow* window = editorWindow(app());
    window->addKit(QStringLiteral("Terminal"), QIcon(), true, true, QByteArray());
    EXPECT_NE(qobject_cast<TerminalWindow*>(window->activeKit().value<QObject*>()), nullptr);
    window->setActiveKit(QStringLiteral("Editor"));
    EXPECT_EQ(window->activeKit().value<QObject*>(), window->kit(QStringLiteral("Editor")));
}

TEST_F(TerminalKitTest, OnlyTheTerminalKitMakesTheSessionPane)
{
    MainWindow* window = editorWindow(app());
    window->addKit(QStringLiteral("Terminal"), QIcon(), true, true, QByteArray());
    EXPECT_EQ(createKitPane(window->kit(QStringLiteral("Editor")), QStringLiteral("SessionPane")), nullptr);
    KitWindow* terminal = window->kit(QStringLiteral("Terminal"));
    EXPECT_NE(qobject_cast<SessionPane*>(createKitPane(terminal, QStringLiteral("SessionPane"))), nullptr);
    // Its first layout shows the session pane.
    EXPECT_TRUE(terminal->findPane(QStringLiteral("SessionPane")) != nullptr);
}

TEST_F(TerminalKitTest, ConnectStoresTheSessionListsItAndOpensAView)
{
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    auto* pane = qobject_cast<SessionPane*>(createKitPane(terminal, QStringLiteral("SessionPane")));
    ASSERT_NE(pane, nullptr);
    pane->setupUi();

    ModalDriver<SessionDialog> driver([](SessionDialog* dialog) {
        dialog->switchProtocol(SessionDialog::SSH);
        QCoreApplication::processEvents();
        auto* host = dialog->page(SessionDialog::SSH, "Session")->findChildren<QLineEdit*>().value(0);
        QTest::keyClicks(host, "127.0.0.1");
        QCoreApplication::processEvents();
        QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
    });
    const QString uuid = terminal->newSession();
    ASSERT_FALSE(uuid.isEmpty());
    const Json::Value stored = SessionStore().find(uuid, false);
    EXPECT_EQ(stored["session.target"].asString(), "127.0.0.1");
    Json::Value written;
    ASSERT_TRUE(readJsonFile(config()->sessionsPath(), written));
    EXPECT_EQ(written, config()->sessions);
    EXPECT_EQ(openedUrls(terminal), QStringList({uuid}));
    EXPECT_EQ(pane->itemModel()->rowCount(), 1);
    EXPECT_EQ(pane->itemModel()->item(0)->text(), "127.0.0.1");
}

TEST_F(TerminalKitTest, SchemesNameTheShippedTerminalSchemes)
{
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    const QStringList schemes = terminal->schemes();
    EXPECT_TRUE(schemes.contains("linux")) << schemes.join(",").toStdString();
    EXPECT_FALSE(schemes.contains(QString()));
}

TEST_F(TerminalKitTest, OpenSessionFileStartsAtTheSavedSessionsAndOpensTheChosenFile)
{
    storeSessions("[]");
    const QString file = profile.path(QStringLiteral("work/router.session"));
    profile.write(QStringLiteral("work/router.session"), R"({"session.protocol": "Telnet", "session.target": "r1"})");
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);

    QString folder;
    QStringList filters;
    ModalDriver<QFileDialog> driver([&](QFileDialog* dialog) {
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    terminal->openSessionDialog();
    EXPECT_TRUE(driver.seen());
    EXPECT_EQ(folder, QFileInfo(config()->sessionsPath()).absolutePath());
    EXPECT_TRUE(filters.contains("Session Files (*.session)")) << filters.join(";").toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return !openedUrls(terminal).isEmpty(); }));
    EXPECT_EQ(openedUrls(terminal), QStringList({file}));
}

TEST_F(TerminalKitTest, KeysTypedInATerminalViewReachItButChordsReachTheKeymap)
{
    app()->installEventFilter(app());
    MainWindow* window = editorWindow(app());
    auto* terminal = qobject_cast<TerminalWindow*>(window->openKit(QStringLiteral("Terminal")).value<QObject*>());
    ASSERT_NE(terminal, nullptr);
    terminal->open(QStringLiteral("some-session"), true, QStringLiteral("Last"), nullptr);
    auto* view = dynamic_cast<StubView*>(terminal->currentView(true));
    ASSERT_NE(view, nullptr);
    window->activateWindow();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }, 5000));

    // Return and Backspace are editing keys of the keymap elsewhere; here the view takes them.
    QTest::keyClicks(view, "ab");
    QTest::keyClick(view, Qt::Key_Backspace);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->toPlainText(), "a\n");

    ModalDriver<SessionDialog> driver([](SessionDialog* dialog) { dialog->reject(); });
    QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(driver.seen());
    app()->removeEventFilter(app());
}
