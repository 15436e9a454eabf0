// A terminal view in a real window running a real shell on a pseudo-terminal: what the shell
// prints appears in the view with its colours, and keys typed into the view reach the shell.
#include "editor/EngineMessages.h"
#include "support/LoopbackSession.h"
#include "support/ShippedThemes.h"
#include "support/WaitUntil.h"

#include "terminal/ShellSession.h"
#include "terminal/TerminalView.h"
#include "theme/Theme.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ShellWindow
{
public:
    ShellWindow()
    {
        EXPECT_TRUE(theme.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
        view.send(Message::setTheme, QVariant::fromValue(ThemeRef{&theme}));
        view.resize(900, 420);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        // A shell with no start-up files and a fixed prompt, in a folder of known content.
        EXPECT_TRUE(folder.isValid());
        const QString command = QStringLiteral("/bin/bash --norc --noprofile -i");
        view.setSession(new ShellSession(sessionRecord({{"session.protocol", "Shell"},
                                                           {"session.target", command},
                                                           {"session.term", "xterm-256color"},
                                                           {"session.charset", "UTF-8"},
                                                           {"window.rows", 20},
                                                           {"window.columns", 100}})));
        view.activateWindow();
        view.setFocus();
        type(QStringLiteral("PS1='$ '; cd '%1'\r").arg(folder.path()));
        EXPECT_TRUE(shows("$ ")) << text().toStdString();
    }

    ~ShellWindow() { view.disconnect(); }

    QString text() { return view.subString(0, view.length()); }
    bool shows(const QString& wanted)
    {
        return processEventsUntil([&] { return text().contains(wanted); });
    }
    void type(const QString& keys)
    {
        for (const QChar c : keys) {
            if (c == QLatin1Char('\r'))
                QTest::keyClick(view.editor(), Qt::Key_Return);
            else
                QTest::keyClicks(view.editor(), QString(c));
        }
    }

    QImage grab(const QString& name)
    {
        view.editor()->engine()->Redraw();
        QTest::qWait(50);
        QWidget* viewport = view.editor()->viewport();
        const QImage image = view.editor()->grab().toImage().copy(
            QRect(viewport->mapTo(view.editor(), QPoint(0, 0)), viewport->size()));
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        image.save(shots + QLatin1Char('/') + name);
        return image;
    }

    // How many pixels of the line that holds marker are close to colour.
    int pixelsOfColour(const QImage& image, const QString& marker, const QColor& colour)
    {
        EngineQt* engine = view.editor()->engine();
        const qlonglong position = text().toUtf8().indexOf(marker.toUtf8());
        if (position < 0)
            return 0;
        const QPointF at = engine->LocationFromPosition(SelectionPosition(position));
        const int top = int(at.y());
        const int bottom = std::min(image.height(), top + int(engine->LineHeight()));
        int count = 0;
        for (int y = std::max(0, top); y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
                    && std::abs(pixel.blue() - colour.blue()) < 40)
                    ++count;
            }
        return count;
    }

    Theme theme;
    QTemporaryDir folder;
    TerminalView view;
};

} // namespace

TEST(TerminalViewWindow, TypedCommandRunsInTheShellAndItsOutputShows)
{
    ShellWindow w;
    w.type(QStringLiteral("echo one$((40+2))\r"));
    EXPECT_TRUE(w.shows(QStringLiteral("one42"))) << w.text().toStdString();
    w.grab(QStringLiteral("terminal-echo.png"));
}

TEST(TerminalViewWindow, ReconnectKeepsTheOldScreenAsScrollback)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sh.session"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"session.protocol": "Shell", "session.target": "sh", "session.label": "Local"})");
    file.close();

    TerminalView view;
    view.resize(900, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.bindUrl(path);
    ASSERT_TRUE(view.openSession(path));
    EXPECT_EQ(view.title(), QStringLiteral("Local"));
    auto text = [&] { return view.subString(0, view.length()); };
    view.sendText(QStringLiteral("echo before_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("before_42")); })) << text().toStdString();

    view.reconnect();
    view.sendText(QStringLiteral("echo after_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("after_42")); })) << text().toStdString();
    EXPECT_TRUE(text().contains(QStringLiteral("before_42")));
    EXPECT_LT(text().indexOf(QStringLiteral("before_42")), text().indexOf(QStringLiteral("after_42")));
    EXPECT_TRUE(view.isLoaded());
    view.disconnect();
}

TEST(TerminalViewWindow, ColouredOutputShowsInItsColours)
{
    ShellWindow w;
    ASSERT_TRUE(QDir(w.folder.path()).mkdir(QStringLiteral("blue_folder")));
    w.type(QStringLiteral("ls --color=always; tput setaf 1; echo red_text; tput setaf 2; echo green_text; tput sgr0\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("green_text\n"))) << w.text().toStdString();
    const QImage image = w.grab(QStringLiteral("terminal-colours.png"));
    // Palette colours 1 and 2 and the bold blue of a folder.
    EXPECT_GT(w.pixelsOfColour(image, QStringLiteral("red_text\n"), QColor(0xCD, 0, 0)), 20);
    EXPECT_GT(w.pixelsOfColour(image, QStringLiteral("green_text\n"), QColor(0, 0xCD, 0)), 20);
    EXPECT_EQ(w.pixelsOfColour(image, QStringLiteral("green_text\n"), QColor(0xCD, 0, 0)), 0);
}

// A shell that ends says so on the screen with its exit status; Disconnect is then off and
// Reconnect brings a new shell. A disconnect by the user shows its end the same way.
TEST(TerminalViewWindow, SessionEndShowsOnTheScreenAndReconnectStartsAgain)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bash.session"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"session.protocol": "Shell", "session.target": "bash"})"); // a shell of the system's list
    file.close();

    TerminalView view;
    view.resize(900, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.bindUrl(path);
    ASSERT_TRUE(view.openSession(path));
    EXPECT_EQ(view.title(), QStringLiteral("bash")) << "the shell's name, not the file's";
    auto text = [&] { return view.subString(0, view.length()); };
    view.sendText(QStringLiteral("echo up_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("up_42")); })) << text().toStdString();
    EXPECT_TRUE(view.isConnected());

    view.sendText(QStringLiteral("exit 3\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("[Session ended: exit status 3]")); }))
        << text().toStdString();
    EXPECT_FALSE(view.isConnected());

    view.reconnect();
    EXPECT_TRUE(view.isConnected());
    view.sendText(QStringLiteral("echo again_$((6*7))\r"));
    ASSERT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("again_42")); })) << text().toStdString();

    view.disconnect();
    EXPECT_FALSE(view.isConnected());
    EXPECT_TRUE(processEventsUntil([&] { return text().contains(QStringLiteral("[Session ended: disconnected]")); }))
        << text().toStdString();
}

// Programs that ask for focus reports (mode 1004) get them without any mouse mode; the bell
// the program rings sounds.
TEST(TerminalViewWindow, FocusReportsAndTheBellReachTheirEnds)
{
    ShellWindow w;
    QSignalSpy bells(&w.view, &TerminalView::bellRung);
    w.type(QStringLiteral("printf 'bell\\a\\n'\r"));
    EXPECT_TRUE(processEventsUntil([&] { return bells.count() == 1; }));

    // cat echoes what arrives as ^[[I and ^[[O (the terminal's echo shows control characters so).
    w.type(QStringLiteral("printf '\\e[?1004h'; echo cat_''reads; cat\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("cat_reads"))) << w.text().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return w.view.editor()->hasFocus(); }));
    w.view.editor()->clearFocus();
    w.view.editor()->setFocus();
    EXPECT_TRUE(w.shows(QStringLiteral("^[[O^[[I"))) << w.text().toStdString();
    QTest::keyClick(w.view.editor(), Qt::Key_C, Qt::ControlModifier);
}

// A character outside the basic plane (an emoji) typed on the keyboard reaches the program as
// its UTF-8 bytes.
TEST(TerminalViewWindow, EmojiTypedReachesTheProgramAsUtf8)
{
    ShellWindow w;
    w.type(QStringLiteral("echo read_''waits; read -r x; printf 'hex:%s:end\\n' \"$(printf %s \"$x\" | od -An -tx1 | tr -d ' \\n')\"\r"));
    ASSERT_TRUE(w.shows(QStringLiteral("read_waits"))) << w.text().toStdString();
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    for (int key : {0, int(Qt::Key_unknown)}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, emoji);
        QApplication::sendEvent(w.view.editor(), &press);
    }
    QTest::keyClick(w.view.editor(), Qt::Key_Return);
    EXPECT_TRUE(w.shows(QStringLiteral("hex:f09f9880f09f9880:end"))) << w.text().toStdString();
}
